# Run by cpack after it has staged (and stripped) the Windows programs and before it packs
# them (CPACK_PRE_BUILD_SCRIPTS): signs both with Authenticode where a certificate is
# given, and does nothing otherwise. Unsigned is the default.
#
#   CPACK_QELT_SIGN_PKCS12         the PKCS#12 file with the code-signing key and its chain
#   CPACK_QELT_SIGN_PASSWORD_FILE  a file holding its password; without it the password
#                                  comes from the environment variable QELT_SIGN_PASSWORD
#   CPACK_QELT_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, optional
#
# The password never stands on a command line, where other users' `ps` would see it,
# nor in cpack's output: osslsigncode reads it from the file, or from a pipe that the
# shell fills from its own environment.
if(NOT CPACK_QELT_SIGN_PKCS12)
  return()
endif()
if(NOT EXISTS "${CPACK_QELT_SIGN_PKCS12}")
  message(FATAL_ERROR "sign: no PKCS#12 file ${CPACK_QELT_SIGN_PKCS12}")
endif()
if(CPACK_QELT_SIGN_PASSWORD_FILE)
  if(NOT EXISTS "${CPACK_QELT_SIGN_PASSWORD_FILE}")
    message(FATAL_ERROR "sign: no password file ${CPACK_QELT_SIGN_PASSWORD_FILE}")
  endif()
  set(password_from "${CPACK_QELT_SIGN_PASSWORD_FILE}")
elseif(DEFINED ENV{QELT_SIGN_PASSWORD})
  set(password_from /dev/stdin)
else()
  message(FATAL_ERROR "sign: the password of ${CPACK_QELT_SIGN_PKCS12} is not given: "
                      "CPACK_QELT_SIGN_PASSWORD_FILE or the environment variable QELT_SIGN_PASSWORD")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
  message(FATAL_ERROR "sign: osslsigncode is not installed (scripts/deps windows)")
endif()

set(timestamp)
if(CPACK_QELT_SIGN_TIMESTAMP_URL)
  set(timestamp -ts "${CPACK_QELT_SIGN_TIMESTAMP_URL}")
endif()
foreach(program mod_qelt.exe mod_qelt_cli.exe)
  set(unsigned "${CPACK_TEMPORARY_DIRECTORY}/${program}")
  if(NOT EXISTS "${unsigned}")
    message(FATAL_ERROR "sign: ${program} is not among the staged files in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
  set(signed "${unsigned}.signed")
  file(REMOVE "${signed}")
  set(sign ${OSSLSIGNCODE} sign -pkcs12 "${CPACK_QELT_SIGN_PKCS12}" -readpass "${password_from}" -h sha256
           -n "Sonderberechnungen in QELT32 eintragen" ${timestamp} -in "${unsigned}" -out "${signed}")
  if(password_from STREQUAL "/dev/stdin")
    # "$@" is the command above; the password reaches only its standard input.
    execute_process(COMMAND sh -c "printf '%s' \"$QELT_SIGN_PASSWORD\" | \"$@\"" sh ${sign}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  else()
    execute_process(COMMAND ${sign} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(NOT status EQUAL 0 OR NOT EXISTS "${signed}")
    file(REMOVE "${signed}")
    message(FATAL_ERROR "sign: osslsigncode could not sign ${program} (${status}):\n${output}")
  endif()
  file(RENAME "${signed}" "${unsigned}")
  message(STATUS "sign: ${program} signed with ${CPACK_QELT_SIGN_PKCS12}")
endforeach()

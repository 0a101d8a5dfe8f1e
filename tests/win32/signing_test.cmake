# Signing where a certificate is given: a throw-away code-signing certificate and its CA
# made with openssl, the package made by cpack with it, both programs of the unpacked zip
# checked with `osslsigncode verify` against that CA (and not against another one), a
# byte changed afterwards breaking the signature. With WINE, the signed companion runs.
# The password comes once from a file and once from the environment; a wrong one makes
# cpack fail rather than pack unsigned programs. No time-stamp server: no network.
#
#   cmake -DBUILD=... -DCPACK=... -DSYSTEM=win64|win32 -DVERSION=... -DPYTHON=... -DWORK=...
#         [-DWINE=...] -P signing_test.cmake
set(SCRIPT signing_test)
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
require_variables(BUILD CPACK SYSTEM VERSION PYTHON WORK)
find_program(OPENSSL openssl REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(password "Prüf geheim 7")
file(WRITE ${WORK}/password.txt "${password}\n")
file(WRITE ${WORK}/signer.cnf "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                              "extendedKeyUsage=codeSigning\n")
foreach(ca ca other_ca)
  run("making the ${ca}" ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout ${WORK}/${ca}.key
      -out ${WORK}/${ca}.pem -days 2 -subj "/CN=mod_qelt test ${ca}"
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign)
endforeach()
run("making the signer's request" ${OPENSSL} req -newkey rsa:2048 -nodes -keyout ${WORK}/signer.key
    -out ${WORK}/signer.csr -subj "/CN=mod_qelt test signer")
run("certifying the signer" ${OPENSSL} x509 -req -in ${WORK}/signer.csr -CA ${WORK}/ca.pem -CAkey ${WORK}/ca.key
    -set_serial 2 -days 2 -extfile ${WORK}/signer.cnf -out ${WORK}/signer.pem)
run("making the PKCS#12 file" ${OPENSSL} pkcs12 -export -inkey ${WORK}/signer.key -in ${WORK}/signer.pem
    -certfile ${WORK}/ca.pem -out ${WORK}/signer.p12 -passout file:${WORK}/password.txt)

# cpack with the certificate, the password from the file PASSWORD_FILE or (if it is
# empty) from the environment variable, set to ENVIRONMENT_PASSWORD; its status in `status`, its
# output in `output`, the zip it should have made in `zip`.
macro(pack name password_file environment_password)
  file(MAKE_DIRECTORY ${WORK}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "QELT_SIGN_PASSWORD=${environment_password}"
                          ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${WORK}/${name}
                          -D CPACK_QELT_SIGN_PKCS12=${WORK}/signer.p12
                          -D CPACK_QELT_SIGN_PASSWORD_FILE=${password_file}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${password}" shown)
  if(NOT shown EQUAL -1)
    message(FATAL_ERROR "cpack's output shows the password:\n${output}")
  endif()
  set(zip ${WORK}/${name}/mod_qelt-${VERSION}-${SYSTEM}.zip)
endmacro()

function(verify program ca expect_valid)
  execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile ${WORK}/${ca}.pem -in ${program}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_valid AND NOT (status EQUAL 0 AND output MATCHES "Signature verification: ok"))
    message(FATAL_ERROR "${program}: the signature does not verify against the ${ca} (${status}):\n${output}")
  elseif(NOT expect_valid AND status EQUAL 0)
    message(FATAL_ERROR "${program}: the signature verifies against the ${ca}, and should not:\n${output}")
  endif()
endfunction()

# Inverts one byte of the code (.text starts at 0x400 in both programs).
file(WRITE ${WORK}/change_byte.py "import sys\n"
                                  "path = sys.argv[1]\n"
                                  "data = bytearray(open(path, 'rb').read())\n"
                                  "data[0x1000] ^= 0xff\n"
                                  "open(path, 'wb').write(data)\n")

# The password from a file, as the cache option QELT_SIGN_PASSWORD_FILE gives it.
pack(from_file ${WORK}/password.txt "")
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack could not sign with the password file (${status}):\n${output}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked)
run("unpacking ${zip}" ${CMAKE_COMMAND} -E chdir ${WORK}/unpacked ${CMAKE_COMMAND} -E tar xf ${zip})
foreach(program mod_qelt.exe mod_qelt_cli.exe)
  set(signed ${WORK}/unpacked/${program})
  verify(${signed} ca TRUE)
  verify(${signed} other_ca FALSE)
  # One byte of the program's code changed after signing.
  set(changed ${WORK}/changed_${program})
  file(COPY_FILE ${signed} ${changed})
  run("changing ${program}" ${PYTHON} ${WORK}/change_byte.py ${changed})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${signed} ${changed} RESULT_VARIABLE same)
  if(same EQUAL 0)
    message(FATAL_ERROR "change_byte.py left ${changed} as it was")
  endif()
  verify(${changed} ca FALSE)
endforeach()

if(DEFINED WINE)
  execute_process(COMMAND ${WINE} ${WORK}/unpacked/mod_qelt_cli.exe --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output MATCHES "^mod_qelt_cli ${VERSION}\r?\n$")
    message(FATAL_ERROR "the signed companion gave ${status}: ${output}${errors}")
  endif()
endif()

# The password from the environment; a wrong one stops cpack.
pack(from_environment "" "${password}")
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack could not sign with the password from the environment (${status}):\n${output}")
endif()
file(MAKE_DIRECTORY ${WORK}/unpacked_from_environment)
run("unpacking ${zip}" ${CMAKE_COMMAND} -E chdir ${WORK}/unpacked_from_environment ${CMAKE_COMMAND} -E tar xf ${zip})
verify(${WORK}/unpacked_from_environment/mod_qelt_cli.exe ca TRUE)

pack(wrong_password "" "${password}x")
if(status EQUAL 0 OR EXISTS ${zip} OR NOT output MATCHES "could not sign")
  message(FATAL_ERROR "cpack with a wrong password gave ${status}:\n${output}")
endif()
message(STATUS "both programs signed, verified against the test CA, refused once changed")

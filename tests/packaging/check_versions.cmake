# One version everywhere: the project's version (VERSION) must be the one that the
# companion's --version prints, the Windows programs' version resources hold, the manual
# page's header names, the package's file name carries, LIESMICH.txt gives and
# AENDERUNGEN.txt starts with. A release that moves the version and forgets one of them
# fails here.
#
#   cmake -DVERSION=... -DMANUAL=... -DCHANGES=... -DCPACK_CONFIG=... [-DCLI=... [-DEMULATOR=...]]
#         [-DRESOURCES=prog.exe;... -DWINDRES=...] [-DLIESMICH=...] -P check_versions.cmake
foreach(name VERSION MANUAL CHANGES CPACK_CONFIG)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "check_versions: ${name} is not set")
  endif()
endforeach()
string(REPLACE "." "\\." version_pattern "${VERSION}")
set(problems)

if(DEFINED CLI)
  execute_process(COMMAND ${EMULATOR} ${CLI} --version RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL "mod_qelt_cli ${VERSION}\n")
    list(APPEND problems "mod_qelt_cli --version gave ${status}: \"${output}\" ${errors}")
  endif()
endif()

# Both version numbers of the resource (four parts, the last 0) and both strings.
foreach(program ${RESOURCES})
  execute_process(COMMAND ${WINDRES} -i ${program} -O rc RESULT_VARIABLE status OUTPUT_VARIABLE rc
                  ERROR_VARIABLE errors)
  string(REPLACE "." ", " quad "${VERSION}")
  set(expected "FILEVERSION ${quad}, 0\n" "PRODUCTVERSION ${quad}, 0\n" "\"FileVersion\", \"${VERSION}\""
               "\"ProductVersion\", \"${VERSION}\"")
  if(NOT status EQUAL 0)
    list(APPEND problems "cannot read the resources of ${program}: ${errors}")
  endif()
  foreach(line ${expected})
    string(FIND "${rc}" "${line}" at)
    if(at EQUAL -1)
      string(STRIP "${line}" line)
      list(APPEND problems "the version resource of ${program} lacks ${line}")
    endif()
  endforeach()
endforeach()

# .TH MOD_QELT_CLI 1 "date" "mod_qelt 1.2.3" "..."
file(STRINGS ${MANUAL} header REGEX "^\\.TH ")
if(NOT header MATCHES "\"mod_qelt ${version_pattern}\"")
  list(APPEND problems "the manual page's header is ${header}")
endif()

# The newest version stands first.
file(STRINGS ${CHANGES} versions REGEX "^Version [0-9]")
list(GET versions 0 newest)
if(NOT newest STREQUAL "Version ${VERSION}")
  list(APPEND problems "AENDERUNGEN.txt starts with \"${newest}\"")
endif()

include(${CPACK_CONFIG})
if(NOT CPACK_PACKAGE_VERSION STREQUAL VERSION OR NOT CPACK_PACKAGE_FILE_NAME MATCHES "^mod_qelt-${version_pattern}-")
  list(APPEND problems "the package is ${CPACK_PACKAGE_FILE_NAME}, version ${CPACK_PACKAGE_VERSION}")
endif()

# Every version LIESMICH.txt names, in its title and in the packages' names.
if(DEFINED LIESMICH)
  file(READ ${LIESMICH} text)
  string(REGEX MATCHALL "mod_qelt[- ][0-9]+\\.[0-9]+\\.[0-9]+" named "${text}")
  if(named STREQUAL "")
    list(APPEND problems "LIESMICH.txt names no version")
  endif()
  foreach(name ${named})
    if(NOT name MATCHES "${version_pattern}$")
      list(APPEND problems "LIESMICH.txt names ${name}")
    endif()
  endforeach()
endif()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "not everywhere version ${VERSION}:\n  ${problems}")
endif()
message(STATUS "version ${VERSION} everywhere")

# The Windows package: a zip holding both programs, LIESMICH.txt and AENDERUNGEN.txt, laid
# out as the operator copies them beside KLUVAGETSERVER.INI. `cpack` in the windows build makes
# mod_qelt-<version>-win64.zip, in the windows32 build mod_qelt-<version>-win32.zip.
# The companion installs itself (src/cli); the window here.
install(TARGETS mod_qelt RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/LIESMICH.txt ${PROJECT_BINARY_DIR}/LIESMICH.txt @ONLY
               NEWLINE_STYLE CRLF)
include(${CMAKE_CURRENT_LIST_DIR}/package_common.cmake)
configure_file(${QELT_CHANGES} ${PROJECT_BINARY_DIR}/AENDERUNGEN.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LIESMICH.txt ${PROJECT_BINARY_DIR}/AENDERUNGEN.txt DESTINATION .)

# Authenticode signatures on both programs, once cpack has stripped them and before it
# packs them, where a certificate is given (packaging/sign_programs.cmake; docs/packages.md).
# `cpack -D CPACK_QELT_SIGN_PKCS12=...` gives one for a single run.
set(QELT_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file to sign the Windows programs with (empty: unsigned)")
set(QELT_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File holding the PKCS#12 file's password (empty: the environment variable QELT_SIGN_PASSWORD at cpack time)")
set(QELT_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures (empty: none)")
set(CPACK_QELT_SIGN_PKCS12 ${QELT_SIGN_PKCS12})
set(CPACK_QELT_SIGN_PASSWORD_FILE ${QELT_SIGN_PASSWORD_FILE})
set(CPACK_QELT_SIGN_TIMESTAMP_URL ${QELT_SIGN_TIMESTAMP_URL})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/sign_programs.cmake)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME mod_qelt)
set(CPACK_PACKAGE_VENDOR mod_qelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME mod_qelt-${PROJECT_VERSION}-${QELT_PACKAGE_SYSTEM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The programs without their debug information.
set(CPACK_STRIP_FILES ON)
include(CPack)

# The package's tests and the import check (tests/win32 holds their scripts).
if(QELT_BUILD_TESTS)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 qelt_package_wine)
  # The package, unpacked beside a one-plant installation. It packs what the build made.
  # Where the programs do not run under the emulator here (the 32-bit build), the package's
  # contents are checked and the companion's run is left to tests/win32/run_32bit.sh.
  if(QELT_TESTS_UNDER_EMULATOR)
    set(package_wine -DWINE=${qelt_package_wine})
    set(package_labels wine package)
  else()
    set(package_wine)
    set(package_labels package)
  endif()
  add_test(NAME windows_package
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} ${package_wine}
            -DSYSTEM=${QELT_PACKAGE_SYSTEM} -DOBJDUMP=${CMAKE_OBJDUMP}
            -DFIXTURE=${PROJECT_SOURCE_DIR}/tests/win32/package_installation -DWORK=${PROJECT_BINARY_DIR}/tests/win32/package_test
            -P ${PROJECT_SOURCE_DIR}/tests/win32/package_test.cmake)
  qelt_test_labels(TESTS windows_package LABELS ${package_labels})

  # The package signed with a throw-away certificate: both programs verified against its
  # CA, and broken by a changed byte; the signed companion runs where the emulator does.
  add_test(NAME windows_signing
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND} ${package_wine}
            -DSYSTEM=${QELT_PACKAGE_SYSTEM} -DVERSION=${PROJECT_VERSION} -DPYTHON=${Python3_EXECUTABLE}
            -DWORK=${PROJECT_BINARY_DIR}/tests/win32/signing_test -P ${PROJECT_SOURCE_DIR}/tests/win32/signing_test.cmake)
  set_tests_properties(windows_signing PROPERTIES LABELS "${package_labels};signing")

  # Windows 7 SP1 is the oldest system both programs run on: every function they import
  # must be on the reviewed list in imports.txt, from one of the system's own DLLs and
  # there since Windows 7 at the latest. Read from the import tables, so it needs no Wine.
  add_test(NAME windows_imports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIST=${PROJECT_SOURCE_DIR}/tests/win32/imports.txt
            -DARCHITECTURE=${QELT_PACKAGE_SYSTEM} "-DPROGRAMS=$<TARGET_FILE:mod_qelt>;$<TARGET_FILE:mod_qelt_cli>"
            -P ${PROJECT_SOURCE_DIR}/tests/win32/check_imports.cmake)
  qelt_test_labels(TESTS windows_imports LABELS imports)
endif()

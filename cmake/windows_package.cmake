# The Windows package: a zip holding both programs and LIESMICH.txt, laid out as the
# operator copies them beside KLUVAGETSERVER.INI. `cpack` in the windows build makes
# mod_qelt-<version>-win64.zip, in the windows32 build mod_qelt-<version>-win32.zip.
# The companion installs itself (src/app); the window here.
install(TARGETS mod_qelt RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/LIESMICH.txt ${PROJECT_BINARY_DIR}/LIESMICH.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/LIESMICH.txt DESTINATION .)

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

  # Windows 7 SP1 is the oldest system both programs run on: every function they import
  # must be on the reviewed list in imports.txt, from one of the system's own DLLs and
  # there since Windows 7 at the latest. Read from the import tables, so it needs no Wine.
  add_test(NAME windows_imports
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIST=${PROJECT_SOURCE_DIR}/tests/win32/imports.txt
            -DARCHITECTURE=${QELT_PACKAGE_SYSTEM} "-DPROGRAMS=$<TARGET_FILE:mod_qelt>;$<TARGET_FILE:mod_qelt_cli>"
            -P ${PROJECT_SOURCE_DIR}/tests/win32/check_imports.cmake)
  qelt_test_labels(TESTS windows_imports LABELS imports)
endif()

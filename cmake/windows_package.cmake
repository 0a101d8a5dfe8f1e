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

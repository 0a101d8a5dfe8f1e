# The main window as a Win32 form and the program entry (included from CMakeLists.txt
# when building for Windows). No toolkit: user32, gdi32 and comctl32 only.
add_library(qelt_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt_u1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt_u1.h
)
target_link_libraries(qelt_window PUBLIC qelt_app qelt_platform_win32 comctl32 gdi32 user32 PRIVATE qelt_warnings)
# The Win32 calls take UTF-16 text: the wide variants throughout.
target_compile_definitions(qelt_window PUBLIC UNICODE _UNICODE)

# The resources: the button picture (the same file as the Qt window's), the manifest
# and a version resource. A program that shows the form must link them.
set(QELT_BUTTON_BITMAP ${CMAKE_CURRENT_LIST_DIR}/../resources/btOpen.bmp)
set(QELT_VERSION_QUAD ${PROJECT_VERSION}.0)
set(QELT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/mod_qelt.manifest ${QELT_MANIFEST} @ONLY)
set(QELT_PROGRAM mod_qelt)
set(QELT_FILE_DESCRIPTION "Sonderberechnungen in QELT32 eintragen")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mod_qelt.rc.in ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.rc @ONLY)
set(QELT_WINDOW_RESOURCES ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.rc CACHE INTERNAL "")

add_executable(mod_qelt WIN32 mod_qelt_main.cpp ${QELT_WINDOW_RESOURCES})
target_link_libraries(mod_qelt PRIVATE qelt_window qelt_warnings)

# The companion's version resource.
set(QELT_PROGRAM mod_qelt_cli)
set(QELT_FILE_DESCRIPTION "Sonderberechnungen in QELT32 eintragen, Kommandozeile")
file(READ ${CMAKE_CURRENT_LIST_DIR}/mod_qelt.rc.in companion_rc)
string(REGEX REPLACE "BTOPEN BITMAP[^\n]*\n" "" companion_rc "${companion_rc}")
string(REGEX REPLACE "CREATEPROCESS_MANIFEST_RESOURCE_ID[^\n]*\n" "" companion_rc "${companion_rc}")
string(CONFIGURE "${companion_rc}" companion_rc @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt_cli.rc CONTENT "${companion_rc}")
target_sources(mod_qelt_cli PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt_cli.rc)

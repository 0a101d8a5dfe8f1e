# The main window as a Win32 form and the program entry (included from CMakeLists.txt
# when building for Windows). No toolkit and no common controls: user32 and gdi32 only,
# and the shell's taskbar interface where the system has it.
# The form in its parts: the component table, where the components go and the order Tab
# takes, the classic controls and the bit button drawn with user32 and gdi32, and the
# form itself, which makes them and dispatches their messages to its handlers.
add_library(qelt_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bit_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bit_button.h
  ${CMAKE_CURRENT_LIST_DIR}/classic_controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classic_controls.h
  ${CMAKE_CURRENT_LIST_DIR}/form_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_components.h
  ${CMAKE_CURRENT_LIST_DIR}/form_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_layout.h
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt_u1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mod_qelt_u1.h
  ${CMAKE_CURRENT_LIST_DIR}/taskbar_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/taskbar_progress.h
  ${CMAKE_CURRENT_LIST_DIR}/window_objects.h
)
# uuid: the taskbar interface's identifiers, a static library; the COM library itself is
# loaded at the first batch (taskbar_progress.h).
target_link_libraries(qelt_window PUBLIC qelt_app qelt_platform_win32 gdi32 user32 uuid PRIVATE qelt_warnings)
# The Win32 calls take UTF-16 text: the wide variants throughout.
target_compile_definitions(qelt_window PUBLIC UNICODE _UNICODE)

# The resources: the button picture (the same file as the Qt window's), the manifest
# and a version resource. A program that shows the form must link
# qelt_window_resources; the compiled resources follow changes to the picture and the
# manifest, which the resource compiler's own dependencies do not name.
set(QELT_BUTTON_BITMAP ${CMAKE_CURRENT_LIST_DIR}/../resources/btOpen.bmp)
set(QELT_VERSION_QUAD ${PROJECT_VERSION}.0)
set(QELT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.manifest)
# The manifest names the build's architecture (QELT_PROCESSOR_ARCHITECTURE: amd64 or
# x86), for the program and for the common-controls assembly it asks for.
configure_file(${CMAKE_CURRENT_LIST_DIR}/mod_qelt.manifest.in ${QELT_MANIFEST} @ONLY)
set(QELT_PROGRAM mod_qelt)
set(QELT_FILE_DESCRIPTION "Sonderberechnungen in QELT32 eintragen")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mod_qelt.rc.in ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.rc @ONLY)
add_library(qelt_window_resources OBJECT ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/mod_qelt.rc PROPERTIES
  OBJECT_DEPENDS "${QELT_BUTTON_BITMAP};${QELT_MANIFEST}")

add_executable(mod_qelt WIN32 mod_qelt_main.cpp)
target_link_libraries(mod_qelt PRIVATE qelt_window qelt_window_resources qelt_warnings)

# The companion's version resource.
set(QELT_PROGRAM mod_qelt_cli)
set(QELT_FILE_DESCRIPTION "Sonderberechnungen in QELT32 eintragen, Kommandozeile")
file(READ ${CMAKE_CURRENT_LIST_DIR}/mod_qelt.rc.in companion_rc)
string(REGEX REPLACE "BTOPEN BITMAP[^\n]*\n" "" companion_rc "${companion_rc}")
string(REGEX REPLACE "CREATEPROCESS_MANIFEST_RESOURCE_ID[^\n]*\n" "" companion_rc "${companion_rc}")
string(CONFIGURE "${companion_rc}" companion_rc @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt_cli.rc CONTENT "${companion_rc}")
target_sources(mod_qelt_cli PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/mod_qelt_cli.rc)

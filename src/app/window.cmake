# The main window and the program entry (included from CMakeLists.txt when the GUI is
# built).
add_library(qelt_window STATIC
  mod_qelt.cpp
  mod_qelt.h
  mod_qelt_u1.cpp
  mod_qelt_u1.h
  mod_qelt_u1.ui
  resources/mod_qelt.qrc
)
set_target_properties(qelt_window PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
qelt_rcc_at_commit_time(qelt_window)
target_link_libraries(qelt_window PUBLIC qelt_app qelt_platform_qt Qt6::Widgets PRIVATE qelt_warnings)

add_executable(mod_qelt mod_qelt_main.cpp)
target_link_libraries(mod_qelt PRIVATE qelt_window qelt_warnings)
install(TARGETS mod_qelt RUNTIME DESTINATION .)

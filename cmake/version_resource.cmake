# The version resource of a Windows program (version.rc.in): its description, its name
# and the project's version, which the packaging tests read back.
set(QELT_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# Writes <program>_version.rc into the current binary folder. With APPEND_TO_TARGET (the
# default) the resource goes into the program; a resource file of the program's own may
# instead include it.
function(qelt_version_resource program description)
  set(QELT_PROGRAM ${program})
  set(QELT_FILE_DESCRIPTION ${description})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${program}_version.rc)
  configure_file(${QELT_VERSION_RESOURCE_TEMPLATE} ${output} @ONLY)
  if(NOT ARGN STREQUAL "INCLUDED")
    target_sources(${program} PRIVATE ${output})
  endif()
endfunction()

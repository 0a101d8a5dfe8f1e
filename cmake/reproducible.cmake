# The same commit builds the same bytes, wherever and whenever it is built. What a build
# would take from its time, its directory or its machine takes a fixed value instead:
#
# - the time is the commit's own: SOURCE_DATE_EPOCH where it is set, otherwise the
#   commit time of the checkout's HEAD (QELT_SOURCE_DATE_EPOCH). The linker writes it
#   into the Windows programs' headers, and the packages give it to every entry;
# - the source and build directories are written into the programs (debug information,
#   __FILE__) as /mod_qelt and /mod_qelt/build;
# - the archives' entries are sorted by name, owned by 0/0 and carry 0644 or 0755
#   (packaging/normalize_archive.py, run by cpack after it packs).
#
# Taken when CMake configures: the build configures itself again when HEAD moves, so
# that a commit made after the first configure still stamps its own time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QELT_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE qelt_git_status OUTPUT_VARIABLE QELT_SOURCE_DATE_EPOCH
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE qelt_head_log ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(qelt_head_log AND EXISTS ${qelt_head_log})
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qelt_head_log})
    endif()
  endif()
  if(NOT qelt_git_status EQUAL 0 OR NOT QELT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    # A tree outside git (an unpacked source archive) and no time given: still the same
    # bytes every time, dated 1 January 1980, the earliest a zip entry can carry.
    message(WARNING "Neither SOURCE_DATE_EPOCH nor a git commit: the packages are dated 1980-01-01")
    set(QELT_SOURCE_DATE_EPOCH 315532800)
  endif()
endif()
if(NOT QELT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not \"${QELT_SOURCE_DATE_EPOCH}\"")
endif()

# The mapping for the build directory comes last: GCC takes the last matching option and
# clang the longest prefix, and the build directory may lie inside the source tree.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/mod_qelt
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=/mod_qelt/build)

# The MinGW linker stamps the PE header with SOURCE_DATE_EPOCH where the environment
# has it, and with the time of the link otherwise; so does strip, when `cmake --install
# --strip` or cpack strips the programs. The installation sets it before its first rule
# (this file is included ahead of every install()).
if(WIN32)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QELT_SOURCE_DATE_EPOCH})
  set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_CXX_LINKER_LAUNCHER})
endif()
install(CODE "set(ENV{SOURCE_DATE_EPOCH} ${QELT_SOURCE_DATE_EPOCH})")

# Qt's resource compiler stamps each file's modification time into the resources (the
# time of the checkout, not the commit's), unless SOURCE_DATE_EPOCH is in its
# environment: AUTORCC runs it through a wrapper that sets it.
function(qelt_rcc_at_commit_time target)
  set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}_rcc)
  file(GENERATE OUTPUT ${wrapper}
       CONTENT "#!/bin/sh\nSOURCE_DATE_EPOCH=${QELT_SOURCE_DATE_EPOCH} exec '$<TARGET_FILE:Qt6::rcc>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set_target_properties(${target} PROPERTIES AUTORCC_EXECUTABLE ${wrapper})
endfunction()

# The same commit builds the same bytes: the shipped programs and the packages, built
# twice from SOURCE in two directories below WORK, one after the other, with another
# umask and time zone the second time, must be byte for byte the same. Fails naming the
# first file that differs; `diffoscope FIRST SECOND` then shows where (docs/packages.md).
# Only what ships is built: no tests, no benchmarks.
#
#   cmake -DSOURCE=... -DWORK=... -DCPACK=... -DBUILD_TYPE=... [-DTOOLCHAIN=...] -DGUI=ON|OFF
#         -DPROGRAMS=mod_qelt;mod_qelt_cli -DSUFFIX=.exe|"" [-DJOBS=3] -P build_twice.cmake
set(SCRIPT build_twice)
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
require_variables(SOURCE WORK CPACK BUILD_TYPE GUI PROGRAMS)
if(NOT DEFINED JOBS)
  set(JOBS 3)
endif()

set(configure_options -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=OFF
                      -DQELT_BUILD_GUI=${GUI} -DQELT_WERROR=ON
                      # cpack installs what the two programs need, not every target.
                      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
if(TOOLCHAIN)
  list(APPEND configure_options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()

file(REMOVE_RECURSE ${WORK})
# Directories of different lengths, so that a path written into a program shows; the
# second build also runs later, with a umask that keeps every bit from group and others
# and another time zone.
set(first ${WORK}/a)
set(second ${WORK}/second-build-elsewhere)
set(first_environment TZ=UTC)
set(second_environment TZ=Asia/Kolkata)
set(first_umask 022)
set(second_umask 077)
foreach(build first second)
  set(dir ${${build}})
  file(MAKE_DIRECTORY ${dir})
  set(in_environment sh -c "umask ${${build}_umask} && exec \"$@\"" sh ${CMAKE_COMMAND} -E env ${${build}_environment})
  run("configuring the ${build} build" ${in_environment} ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} ${configure_options})
  run("the ${build} build" ${in_environment} ${CMAKE_COMMAND} --build ${dir} -j ${JOBS} --target ${PROGRAMS})
  run("packing the ${build} build" ${in_environment} ${CPACK} --config ${dir}/CPackConfig.cmake -B ${dir}/packages)
endforeach()

# The programs as built and the packages with their checksums.
file(GLOB packages RELATIVE ${first}/packages ${first}/packages/*.zip ${first}/packages/*.tar.gz
     ${first}/packages/*.sha256)
file(GLOB second_packages RELATIVE ${second}/packages ${second}/packages/*.zip ${second}/packages/*.tar.gz
     ${second}/packages/*.sha256)
list(SORT packages)
list(SORT second_packages)
if(packages STREQUAL "" OR NOT packages STREQUAL second_packages)
  message(FATAL_ERROR "build_twice: the packages differ in name: ${packages} against ${second_packages}")
endif()
# Each checksum as `sha256sum -c` reads it.
foreach(package ${packages})
  if(package MATCHES "\\.sha256$")
    continue()
  endif()
  file(SHA256 ${first}/packages/${package} sum)
  if(NOT EXISTS ${first}/packages/${package}.sha256)
    message(FATAL_ERROR "build_twice: no ${package}.sha256 beside the package")
  endif()
  file(READ ${first}/packages/${package}.sha256 checksum_line)
  if(NOT checksum_line STREQUAL "${sum}  ${package}\n")
    message(FATAL_ERROR "build_twice: ${package}.sha256 holds \"${checksum_line}\", not ${sum}")
  endif()
endforeach()

set(files)
foreach(program ${PROGRAMS})
  list(APPEND files bin/${program}${SUFFIX})
endforeach()
foreach(package ${packages})
  list(APPEND files packages/${package})
endforeach()
foreach(file ${files})
  file(SHA256 ${first}/${file} first_sum)
  file(SHA256 ${second}/${file} second_sum)
  if(NOT first_sum STREQUAL second_sum)
    message(FATAL_ERROR "build_twice: ${file} differs between the two builds; see why with\n"
                        "  diffoscope ${first}/${file} ${second}/${file}")
  endif()
  message(STATUS "${first_sum}  ${file}")
endforeach()

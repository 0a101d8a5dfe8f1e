# The Windows package as an operator gets it (its checksum beside it): made by cpack, unpacked into a new
# directory beside a one-plant installation; the companion, run from there, updates the
# plant's file. The window program must need no DLL beyond Windows' own. SYSTEM is win64
# or win32, as the package's name ends; without WINE the companion is not run.
#
#   cmake -DBUILD=... -DCPACK=... [-DWINE=...] -DSYSTEM=... -DOBJDUMP=... -DFIXTURE=... -DWORK=...
#         -P package_test.cmake
foreach(name BUILD CPACK SYSTEM OBJDUMP FIXTURE WORK)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "package_test: ${name} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/package ${WORK}/unpacked)
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${WORK}/package
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB zips ${WORK}/package/mod_qelt-*-${SYSTEM}.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one mod_qelt-<version>-${SYSTEM}.zip, found: ${zips}")
endif()

# The checksum beside it, as `sha256sum -c` reads it: the hash, two spaces, the name.
get_filename_component(zip_name ${zips} NAME)
file(SHA256 ${zips} sum)
if(NOT EXISTS ${zips}.sha256)
  message(FATAL_ERROR "no ${zip_name}.sha256 beside the package")
endif()
file(READ ${zips}.sha256 checksum_line)
if(NOT checksum_line STREQUAL "${sum}  ${zip_name}\n")
  message(FATAL_ERROR "${zip_name}.sha256 holds \"${checksum_line}\", not the package's ${sum}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${zips}")
endif()
file(GLOB_RECURSE unpacked RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT unpacked)
if(NOT unpacked STREQUAL "AENDERUNGEN.txt;LIESMICH.txt;mod_qelt.exe;mod_qelt_cli.exe")
  message(FATAL_ERROR "the package holds: ${unpacked}")
endif()

# The build's architecture (a 32-bit package holds 32-bit programs), and only system
# DLLs: the programs are linked statically.
if(SYSTEM STREQUAL "win64")
  set(format pei-x86-64)
else()
  set(format pei-i386)
endif()
foreach(program mod_qelt.exe mod_qelt_cli.exe)
  execute_process(COMMAND ${OBJDUMP} -p ${WORK}/unpacked/${program} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT dump MATCHES "file format ${format}\n")
    message(FATAL_ERROR "${program} is not in the format ${format}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  if(NOT status EQUAL 0 OR imports STREQUAL "")
    message(FATAL_ERROR "cannot read the imports of ${program}")
  endif()
  foreach(import ${imports})
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    # Windows' own libraries only; not the common-controls library either, whose tab
    # control and image list the window draws itself for a quicker start.
    if(NOT dll MATCHES "^(kernel32|user32|gdi32|msvcrt|advapi32|shell32|ole32|api-ms-win-.*)\\.dll$")
      message(FATAL_ERROR "${program} needs ${dll}")
    endif()
  endforeach()
endforeach()

if(NOT DEFINED WINE)
  message(STATUS "package: ${unpacked}, ${format}; the companion is not run here")
  return()
endif()

# The installation beside the unpacked folder.
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/installation)
set(plant ${WORK}/installation/@_ANL1/QELT32.QDX)
file(SIZE ${plant} size_before)
execute_process(COMMAND ${WINE} ${WORK}/unpacked/mod_qelt_cli.exe --dir ..\\installation
                WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the companion ended with ${status}:\n${output}\n${errors}")
endif()
# Ten records before, the eight special calculations added; their labels are in it.
file(SIZE ${plant} size_after)
math(EXPR expected "${size_before} + 8 * 178")
if(NOT size_after EQUAL expected)
  message(FATAL_ERROR "the plant's file has ${size_after} bytes, expected ${expected}")
endif()
file(STRINGS ${plant} labels REGEX "Anz\\.TW/Sum\\.MW-Tage")
if(labels STREQUAL "")
  message(FATAL_ERROR "the special calculations are not in the plant's file")
endif()
message(STATUS "package: ${unpacked}; the companion updated the plant (${size_before} -> ${size_after} bytes)")

# Windows 7 SP1 as the oldest system: every function the programs import, read from
# their import tables, must be on the reviewed list (imports.txt) with its DLL, come
# from one of the system's own DLLs, and be documented for Windows 7 or earlier.
# Windows refuses a program whose import it lacks only when the program starts, with
# a missing entry point; the headers do not guard every newer function by version.
#
#   cmake -DOBJDUMP=... -DLIST=imports.txt -DARCHITECTURE=win64|win32 -DPROGRAMS="a.exe;b.exe"
#         -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
foreach(name OBJDUMP LIST ARCHITECTURE PROGRAMS)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "check_imports: ${name} is not set")
  endif()
endforeach()

# The system's own DLLs that a program of ours may import from (not the common-controls
# library either: the window draws its page controls itself).
set(system_dlls advapi32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll)
list(JOIN system_dlls ", " allowed)
# Windows 7 is Windows NT 6.1.
set(floor 6.1)

# The list: "DLL FUNCTION MINIMUM [ARCHITECTURE]", MINIMUM the first Windows version
# (NT version: 5.0 is Windows 2000, 5.1 XP, 6.0 Vista, 6.1 7, 6.2 8) that Microsoft's
# reference gives for it, or "crt" for msvcrt.dll's C runtime functions; ARCHITECTURE
# (win64 or win32) where only one build imports it.
file(STRINGS ${LIST} lines)
set(listed)
set(problems)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)([ \t]+([^ \t]+))?[ \t]*$")
    list(APPEND problems "imports.txt: cannot read the line \"${line}\"")
    continue()
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" dll)
  set(function "${CMAKE_MATCH_2}")
  set(minimum "${CMAKE_MATCH_3}")
  set(only "${CMAKE_MATCH_5}")
  if(NOT "${only}" STREQUAL "" AND NOT "${only}" MATCHES "^win(64|32)$")
    list(APPEND problems "imports.txt: ${function}: architecture \"${only}\" is neither win64 nor win32")
  endif()
  if(NOT "${only}" STREQUAL "" AND NOT "${only}" STREQUAL "${ARCHITECTURE}")
    continue()
  endif()
  if(NOT dll IN_LIST system_dlls)
    list(APPEND problems "imports.txt: ${dll} is not among the system DLLs the programs may use (${allowed})")
  elseif("${minimum}" STREQUAL "crt")
    if(NOT dll STREQUAL "msvcrt.dll")
      list(APPEND problems "imports.txt: ${dll}!${function}: \"crt\" is for msvcrt.dll's functions only")
    endif()
  elseif(NOT minimum MATCHES "^[0-9]+\\.[0-9]+$")
    list(APPEND problems "imports.txt: ${dll}!${function}: \"${minimum}\" is not a Windows version")
  elseif(minimum VERSION_GREATER floor)
    list(APPEND problems "imports.txt: ${dll}!${function} needs Windows ${minimum}, newer than Windows 7")
  endif()
  list(APPEND listed "${dll}!${function}")
endforeach()

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT dump MATCHES "The Import Tables")
    message(FATAL_ERROR "check_imports: cannot read the import table of ${program}")
  endif()
  # The subsystem version the header declares: Windows refuses a program that asks for
  # a newer one than itself, and this one must start on Windows 7.
  if(NOT dump MATCHES "MajorSubsystemVersion\t6\nMinorSubsystemVersion\t1\n")
    list(APPEND problems "${name}: the header does not declare subsystem version 6.1")
  endif()
  string(REPLACE ";" "\\;" dump "${dump}")
  string(REPLACE "\n" ";" dump_lines "${dump}")
  set(dll "")
  set(count 0)
  foreach(line IN LISTS dump_lines)
    if(line MATCHES "^\tDLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" dll)
      if(NOT dll IN_LIST system_dlls)
        list(APPEND problems "${name} imports from ${dll}, which is not among the system DLLs the programs may use (${allowed})")
      endif()
    elseif(line MATCHES "^\t$" OR line STREQUAL "")
      set(dll "")
    elseif(NOT dll STREQUAL "" AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)$")
      math(EXPR count "${count} + 1")
      if(NOT "${dll}!${CMAKE_MATCH_1}" IN_LIST listed)
        list(APPEND problems "${name} imports ${dll}!${CMAKE_MATCH_1}, which imports.txt does not list for ${ARCHITECTURE}")
      endif()
    elseif(NOT dll STREQUAL "" AND NOT line MATCHES "^\tvma: ")
      # An import by ordinal alone, or a line of the table this script cannot read.
      list(APPEND problems "${name}: cannot check the import \"${line}\" from ${dll}")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "check_imports: found no imported function in ${program}")
  endif()
  message(STATUS "${name}: ${count} imported functions")
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()

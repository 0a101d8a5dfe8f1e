# What both Windows cross builds share (included by mingw-w64-x86_64.cmake and
# mingw-w64-i686.cmake once they have set QELT_MINGW_TRIPLE): Debian's MinGW-w64 with
# the posix thread model (which has std::mutex and std::thread), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QELT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QELT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QELT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 SP1 is the oldest system the programs run on. The headers then leave out
# what came later (as far as they guard it by version; tests/win32/imports checks the
# rest), and the programs' headers declare subsystem 6.1, so that an older system
# refuses them outright instead of failing on a missing entry point.
set(QELT_WINDOWS_FLOOR "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_C_FLAGS_INIT "${QELT_WINDOWS_FLOOR}")
set(CMAKE_CXX_FLAGS_INIT "${QELT_WINDOWS_FLOOR}")
set(CMAKE_RC_FLAGS_INIT "${QELT_WINDOWS_FLOOR}")

# Linked statically: the programs need no DLL beside them beyond Windows' own
# (without it they would look for libstdc++-6.dll, libgcc_s and libwinpthread-1.dll
# and not start).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,1")

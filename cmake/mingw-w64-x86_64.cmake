# Cross build for 64-bit Windows (x86-64), run under Wine's 64-bit loader.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QELT_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Tests and test discovery run the programs under Wine's 64-bit loader, named by path:
# with Wine's 32-bit side installed, the `wine` wrapper starts the 32-bit one.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

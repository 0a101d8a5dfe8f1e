# Cross build for 32-bit Windows (i686): the programs that run on every Windows from 7
# on, 32- or 64-bit. They run under Wine's 32-bit loader, which this kernel starts only
# through qemu's user-mode emulator (tests/win32/run_32bit.sh sets that up).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QELT_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)

# cmake/mingw-i686.cmake: the 32-bit product build. Its tests run under Wine's 32-bit loader
# where the machine runs 32-bit code (scripts/test.sh probes for it).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

# cmake/mingw-x86_64.cmake: the 64-bit twin of the product, built from the same sources; runs under wine64 on any machine
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)

# Debian's i386 cross compiler; programs run under qemu-i386 (debian.cmake).
set(kelvra_cross_prefix i686-linux-gnu)
set(kelvra_cross_multiarch i386-linux-gnu)
set(kelvra_cross_qemu qemu-i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
# qemu 7.2 faults on AVX2 gathers in 32-bit code: the tests run on an
# emulated processor with SSE2 and no AVX2, the one the SSE2 kernel is for.
list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu coreduo)

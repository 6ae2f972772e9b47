# Debian's ppc64el cross compiler; programs run under qemu-ppc64le (debian.cmake).
set(kelvra_cross_prefix powerpc64le-linux-gnu)
set(kelvra_cross_multiarch powerpc64le-linux-gnu)
set(kelvra_cross_qemu qemu-ppc64le)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# Debian's i386 cross compiler; programs run under qemu-i386 (debian.cmake).
set(kelvra_cross_prefix i686-linux-gnu)
set(kelvra_cross_multiarch i386-linux-gnu)
set(kelvra_cross_qemu qemu-i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# Debian's arm64 cross compiler; programs run under qemu-aarch64 (debian.cmake).
set(kelvra_cross_prefix aarch64-linux-gnu)
set(kelvra_cross_multiarch aarch64-linux-gnu)
set(kelvra_cross_qemu qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# Debian's armhf cross compiler; programs run under qemu-arm (debian.cmake).
set(kelvra_cross_prefix arm-linux-gnueabihf)
set(kelvra_cross_multiarch arm-linux-gnueabihf)
set(kelvra_cross_qemu qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

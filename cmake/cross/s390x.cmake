# Debian's s390x cross compiler; programs run under qemu-s390x (debian.cmake).
set(kelvra_cross_prefix s390x-linux-gnu)
set(kelvra_cross_multiarch s390x-linux-gnu)
set(kelvra_cross_qemu qemu-s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# Debian's mips64el cross compiler; programs run under qemu-mips64el (debian.cmake).
set(kelvra_cross_prefix mips64el-linux-gnuabi64)
set(kelvra_cross_multiarch mips64el-linux-gnuabi64)
set(kelvra_cross_qemu qemu-mips64el)
set(CMAKE_SYSTEM_PROCESSOR mips64)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

# What every cross toolchain file of this folder shares: Debian's cross
# compiler for the architecture, the target's libraries where Debian puts
# them (or in a folder of unpacked target packages, KELVRA_CROSS_ROOT, as
# scripts/cross.sh makes), and qemu-user to run what is built, so that ctest
# and the test discovery run the target's programs.
#
# The file that includes this one sets:
#   kelvra_cross_prefix     the compiler's prefix (i686-linux-gnu)
#   kelvra_cross_multiarch  the multiarch folder of the target's libraries (i386-linux-gnu)
#   kelvra_cross_qemu       the qemu-user program (qemu-i386)
#   CMAKE_SYSTEM_PROCESSOR
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${kelvra_cross_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${kelvra_cross_prefix}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${kelvra_cross_multiarch})

# Given on the command line, and handed on to the compiler checks.
set(KELVRA_CROSS_ROOT "${KELVRA_CROSS_ROOT}" CACHE PATH "Unpacked target packages (empty: Debian's multiarch folders)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVRA_CROSS_ROOT)

# The exported static library's relocatable link needs the target's GNU ld
# (CMake finds the other binutils by the compiler's prefix).
set(KELVRA_GNU_LD /usr/bin/${kelvra_cross_prefix}-ld.bfd CACHE FILEPATH "")

# Programs of the build machine; libraries, headers and packages of the target.
set(CMAKE_FIND_ROOT_PATH /usr/${kelvra_cross_prefix})
if(KELVRA_CROSS_ROOT)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${KELVRA_CROSS_ROOT})
  set(ENV{PKG_CONFIG_LIBDIR} ${KELVRA_CROSS_ROOT}/usr/lib/${kelvra_cross_multiarch}/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KELVRA_CROSS_ROOT})
else()
  # The multiarch folders below / hold only the target's libraries.
  list(APPEND CMAKE_FIND_ROOT_PATH /)
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${kelvra_cross_multiarch}/pkgconfig:/usr/share/pkgconfig)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# binfmt need not be registered: qemu runs each program, with the target's C
# and C++ runtime from the cross compiler's folder, or with the folder of
# unpacked packages in front of the build machine's files (which holds the
# runtime too, as scripts/cross.sh makes it).
find_program(kelvra_qemu_path ${kelvra_cross_qemu} REQUIRED)
if(KELVRA_CROSS_ROOT)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kelvra_qemu_path} -L ${KELVRA_CROSS_ROOT})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${kelvra_qemu_path} -L /usr/${kelvra_cross_prefix})
endif()

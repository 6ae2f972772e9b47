# The library as other programs link it, shared and static, with the
# platform layer inside: only the orv_player_ functions of orv_player.h are
# external names, so a program may have its own Read, Lock or waves.
#
# Both forms are made from one set of objects, compiled position-independent
# with hidden visibility (ORV_API in orv_player.h gives its declarations
# default visibility). The shared library also has a version script for what the
# C++ runtime's templates would export. The static archive is one object:
# the objects linked together (`ld -r`, comdat groups dissolved, so each
# template copy is its own) and every other name made local (objcopy).
file(GLOB platform_base_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/src/base/*.cpp)
add_library(orv_replay_pic OBJECT ${replayer_sources} ${platform_base_sources})
target_include_directories(orv_replay_pic PRIVATE include internal ${replayer_stage_dirs}
                                                  ${PROJECT_SOURCE_DIR}/platform/include)
set_target_properties(orv_replay_pic PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden
                                                CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# Clang's sanitizer checks of C++ call and object types need a half of its
# runtime that a C program linking the library does not get.
if(KELVRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(orv_replay_pic PRIVATE -fno-sanitize=function,vptr)
endif()

set(ORV_REPLAY_SOVERSION 1)
set(public_dir ${CMAKE_CURRENT_BINARY_DIR}/public)
add_library(orv_replay_shared SHARED $<TARGET_OBJECTS:orv_replay_pic>)
set_target_properties(orv_replay_shared PROPERTIES OUTPUT_NAME orv_replay VERSION ${PROJECT_VERSION}.0
                                                   SOVERSION ${ORV_REPLAY_SOVERSION}
                                                   LIBRARY_OUTPUT_DIRECTORY ${public_dir})
target_include_directories(orv_replay_shared INTERFACE include)
target_link_options(orv_replay_shared PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
# Clang links the sanitizer runtimes into programs only, so a sanitized
# shared library leaves their names to the program that loads it.
if(NOT (KELVRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  target_link_options(orv_replay_shared PRIVATE -Wl,--no-undefined)
endif()
set_property(TARGET orv_replay_shared APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
target_link_libraries(orv_replay_shared PRIVATE m)

# The relocatable link needs GNU ld's --force-group-allocation, which lld
# (the linker clang may bring) lacks: GNU ld does it whatever the compiler.
find_program(KELVRA_GNU_LD NAMES ld.bfd REQUIRED)
set(archive ${public_dir}/liborv_replay.a)
set(merged ${CMAKE_CURRENT_BINARY_DIR}/orv_replay_merged.o)
add_custom_command(
  OUTPUT ${archive}
  COMMAND ${KELVRA_GNU_LD} -r --force-group-allocation -o ${merged} $<TARGET_OBJECTS:orv_replay_pic>
  COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=orv_player_* ${merged}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
  COMMAND ${CMAKE_AR} qcs ${archive} ${merged}
  DEPENDS $<TARGET_OBJECTS:orv_replay_pic>
  COMMAND_EXPAND_LISTS
  COMMENT "Making the exported static library liborv_replay.a")
add_custom_target(orv_replay_archive ALL DEPENDS ${archive})
add_dependencies(orv_replay_archive orv_replay_pic)

# The static form for in-tree programs that use only the public header
# (orvplay, the example): they see no other replayer header.
add_library(orv_replay_public INTERFACE)
target_include_directories(orv_replay_public INTERFACE include)
target_link_libraries(orv_replay_public INTERFACE ${archive} stdc++ m)
add_dependencies(orv_replay_public orv_replay_archive)

# Installed: the shared library (component lib), and for development the
# header, the static archive, the pkg-config file and the CMake package,
# which finds the rest relative to itself.
include(GNUInstallDirs)
install(TARGETS orv_replay_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib
                                  NAMELINK_COMPONENT dev)
install(FILES ${archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/orv_player.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
# The pkg-config file names the prefix as it is installed (prefix=/usr in
# the packages), so that pkg-config leaves the system's own folders out of
# the flags; it is written when it is installed, as `cmake --install
# --prefix` may choose another prefix than the build's.
set(ORV_PC_PREFIX @ORV_PC_PREFIX@)
configure_file(orv_replay.pc.in orv_replay.pc.in @ONLY)
set(pc_installed ${CMAKE_CURRENT_BINARY_DIR}/installed/orv_replay.pc)
install(CODE "set(ORV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
              configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/orv_replay.pc.in\" \"${pc_installed}\" @ONLY)"
        COMPONENT dev)
install(FILES ${pc_installed} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/orv_replay)
file(RELATIVE_PATH ORV_CMAKE_TO_PREFIX /prefix/${cmake_package_dir} /prefix)
configure_file(orv_replayConfig.cmake.in orv_replayConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(orv_replayConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orv_replayConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/orv_replayConfigVersion.cmake
        DESTINATION ${cmake_package_dir} COMPONENT dev)

add_subdirectory(man)

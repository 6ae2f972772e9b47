# The library as other programs link it, shared and static, with the
# platform layer inside: only the orv_player_ functions of orv_player.h are
# external names, so a program may have its own Read, Lock or waves.
#
# Targets, the same in this build tree (for add_subdirectory and
# FetchContent) as in the installed CMake package:
#   orv_replay::orv_replay         the shared library (a DLL on Windows)
#   orv_replay::orv_replay_static  the static library
#
# On ELF both forms (and the in-tree archive the tests link) are made from
# one set of objects, compiled
# position-independent with hidden visibility (ORV_API in orv_player.h gives
# its declarations default visibility). The shared library also has a
# version script, where the linker takes one, for what the C++ runtime's
# templates would export. Where GNU ld and objcopy are at hand, the static
# archive is one object: the objects linked together (`ld -r`, comdat groups
# dissolved, so each template copy is its own) and every other name made
# local; elsewhere it is a plain archive of the same objects, whose other
# names stay visible to a static link.
#
# On Windows the DLL exports what ORV_API marks dllexport; the static
# library (and the in-tree archive) is compiled apart with ORV_STATIC (no
# dllexport/dllimport) and is a plain archive.
include(${PROJECT_SOURCE_DIR}/platform/base_sources.cmake)
include(GNUInstallDirs)
set(ORV_REPLAY_SOVERSION 1)
set(public_dir ${CMAKE_CURRENT_BINARY_DIR}/public)
set(library_includes include internal ${replayer_stage_dirs} ${PROJECT_SOURCE_DIR}/platform/include ${platform_base_dir})

# orv_replay_objects(NAME DEFINITION): the library's objects, built apart:
# the replayer's in NAME (the in-tree archive is made of them too) and the
# platform layer's in NAME_platform; ${NAME}_objects lists both.
function(orv_replay_objects name definition)
  add_library(${name} OBJECT ${replayer_sources})
  add_library(${name}_platform OBJECT ${platform_base_sources})
  foreach(target ${name} ${name}_platform)
    target_include_directories(${target} PRIVATE ${library_includes})
    target_compile_definitions(${target} PRIVATE ${definition})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden
                                               CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Clang's sanitizer checks of C++ call and object types need a half of
    # its runtime that a C program linking the library does not get.
    if(KELVRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE -fno-sanitize=function,vptr)
    endif()
  endforeach()
  set(${name}_objects $<TARGET_OBJECTS:${name}> $<TARGET_OBJECTS:${name}_platform> PARENT_SCOPE)
endfunction()

orv_replay_objects(orv_replay_pic ORV_BUILD_DLL)
if(WIN32)
  orv_replay_objects(orv_replay_static_objects ORV_STATIC)
endif()

add_library(orv_replay_shared SHARED ${orv_replay_pic_objects})
set_target_properties(orv_replay_shared PROPERTIES OUTPUT_NAME orv_replay VERSION ${PROJECT_VERSION}.0
                                                   SOVERSION ${ORV_REPLAY_SOVERSION}
                                                   LIBRARY_OUTPUT_DIRECTORY ${public_dir}
                                                   RUNTIME_OUTPUT_DIRECTORY ${public_dir}
                                                   ARCHIVE_OUTPUT_DIRECTORY ${public_dir})
# orv_replay.dll, as Windows names DLLs; its import library keeps "lib".
if(WIN32)
  set_target_properties(orv_replay_shared PROPERTIES PREFIX "")
endif()
target_include_directories(orv_replay_shared INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
if(NOT WIN32)
  include(CheckLinkerFlag)
  set(exports_map ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  check_linker_flag(CXX "-Wl,--version-script=${exports_map}" KELVRA_LINKER_VERSION_SCRIPT)
  if(KELVRA_LINKER_VERSION_SCRIPT)
    target_link_options(orv_replay_shared PRIVATE -Wl,--version-script=${exports_map})
    set_property(TARGET orv_replay_shared APPEND PROPERTY LINK_DEPENDS ${exports_map})
  endif()
  # Clang links the sanitizer runtimes into programs only, so a sanitized
  # shared library leaves their names to the program that loads it.
  check_linker_flag(CXX -Wl,--no-undefined KELVRA_LINKER_NO_UNDEFINED)
  if(KELVRA_LINKER_NO_UNDEFINED AND NOT (KELVRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(orv_replay_shared PRIVATE -Wl,--no-undefined)
  endif()
  find_library(KELVRA_LIBM m)
  if(KELVRA_LIBM)
    target_link_libraries(orv_replay_shared PRIVATE m)
  endif()
endif()
add_library(orv_replay::orv_replay ALIAS orv_replay_shared)

# The hidden archive needs GNU ld's --force-group-allocation, which lld (the
# linker clang may bring) lacks: GNU ld does it whatever the compiler. The
# compiler names the one for its target (a cross compiler's, not the build
# machine's). -DKELVRA_GNU_LD=OFF makes the plain archive instead.
if(NOT WIN32 AND CMAKE_OBJCOPY AND NOT DEFINED KELVRA_GNU_LD)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=ld.bfd OUTPUT_VARIABLE gnu_ld
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_program(KELVRA_GNU_LD NAMES ${gnu_ld} ld.bfd NO_CMAKE_FIND_ROOT_PATH)
endif()
set(archive ${public_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}orv_replay${CMAKE_STATIC_LIBRARY_SUFFIX})
if(KELVRA_GNU_LD)
  set(merged ${CMAKE_CURRENT_BINARY_DIR}/orv_replay_merged.o)
  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${KELVRA_GNU_LD} -r --force-group-allocation -o ${merged} ${orv_replay_pic_objects}
    COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=orv_player_* ${merged}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${CMAKE_AR} qcs ${archive} ${merged}
    DEPENDS ${orv_replay_pic_objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Making the exported static library liborv_replay.a")
  add_custom_target(orv_replay_archive ALL DEPENDS ${archive})
  add_dependencies(orv_replay_archive orv_replay_pic orv_replay_pic_platform)

  # The static form for in-tree programs and vendoring projects that use
  # only the public header (orvplay, the example): they see no other
  # replayer header.
  add_library(orv_replay_public INTERFACE)
  target_include_directories(orv_replay_public INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  target_link_libraries(orv_replay_public INTERFACE ${archive} stdc++ m)
  add_dependencies(orv_replay_public orv_replay_archive)
  install(FILES ${archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
else()
  if(WIN32)
    add_library(orv_replay_public STATIC ${orv_replay_static_objects_objects})
  else()
    add_library(orv_replay_public STATIC ${orv_replay_pic_objects})
  endif()
  # Beside the DLL's import library orv_replay.lib, MSVC's static one needs
  # a name of its own.
  if(MSVC)
    set_target_properties(orv_replay_public PROPERTIES OUTPUT_NAME orv_replay_static)
  else()
    set_target_properties(orv_replay_public PROPERTIES OUTPUT_NAME orv_replay)
  endif()
  set_target_properties(orv_replay_public PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${public_dir})
  target_include_directories(orv_replay_public INTERFACE $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  target_compile_definitions(orv_replay_public INTERFACE ORV_STATIC)
  # The archive-making target of the ELF route, under the same name.
  add_custom_target(orv_replay_archive ALL DEPENDS orv_replay_public)
  install(TARGETS orv_replay_public ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  get_target_property(archive_name orv_replay_public OUTPUT_NAME)
  set(archive ${public_dir}/${CMAKE_STATIC_LIBRARY_PREFIX}${archive_name}${CMAKE_STATIC_LIBRARY_SUFFIX})
endif()
add_library(orv_replay::orv_replay_static ALIAS orv_replay_public)

# Installed: the shared library (component lib), and for development the
# header, the static archive, the pkg-config file and the CMake package,
# all of which find the rest relative to themselves.
install(TARGETS orv_replay_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
                                  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
                                  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/orv_player.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

# What the installed files are called, for the pkg-config file and the
# CMake package.
get_filename_component(ORV_STATIC_NAME ${archive} NAME)
if(WIN32)
  set(ORV_PC_STATIC_CFLAGS "Cflags.private: -DORV_STATIC")
  set(ORV_STATIC_DEFINITIONS ORV_STATIC)
  set(ORV_SHARED_LOCATION
      "${CMAKE_INSTALL_BINDIR}/orv_replay${CMAKE_SHARED_LIBRARY_SUFFIX}")
  set(ORV_SHARED_IMPLIB "${CMAKE_INSTALL_LIBDIR}/${CMAKE_IMPORT_LIBRARY_PREFIX}orv_replay${CMAKE_IMPORT_LIBRARY_SUFFIX}")
else()
  set(ORV_PC_STATIC_CFLAGS "")
  set(ORV_STATIC_DEFINITIONS "")
  set(ORV_SHARED_LOCATION "${CMAKE_INSTALL_LIBDIR}/liborv_replay${CMAKE_SHARED_LIBRARY_SUFFIX}.${ORV_REPLAY_SOVERSION}")
  set(ORV_SHARED_IMPLIB "")
endif()
if(MSVC)
  set(ORV_STATIC_LINK_LIBRARIES "")
elseif(WIN32)
  set(ORV_STATIC_LINK_LIBRARIES "stdc++")
else()
  set(ORV_STATIC_LINK_LIBRARIES "stdc++;m")
endif()
list(JOIN ORV_STATIC_LINK_LIBRARIES " -l" ORV_PC_LIBS_PRIVATE)
if(ORV_PC_LIBS_PRIVATE)
  set(ORV_PC_LIBS_PRIVATE "Libs.private: -l${ORV_PC_LIBS_PRIVATE}")
endif()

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

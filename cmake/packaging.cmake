# Debian packages of the replayer and orvplay. In a build folder configured
# with -DCMAKE_INSTALL_PREFIX=/usr (scripts/packages.sh does it all),
# `cpack -G DEB` makes one package per install component:
#   lib     liborv-replayN     the shared library liborv_replay.so.N
#   dev     liborv-replay-dev  header, static library, the shared library's
#                              link name, pkg-config file, CMake package
#   player  orvplay            the player, orvasm and orvdump, their man pages
# Dependencies on shared libraries come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VENDOR "Kelvra")
set(CPACK_PACKAGE_CONTACT "Kelvra developers <kelvra@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev player)
if(TARGET orv_replay_shared)
  list(PREPEND CPACK_COMPONENTS_ALL lib)
endif()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

if(TARGET orv_replay_shared)
  # Named after the soname's number, so two can be installed side by side.
  get_target_property(orv_soversion orv_replay_shared SOVERSION)
  set(CPACK_DEBIAN_LIB_PACKAGE_NAME liborv-replay${orv_soversion})
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_COMPONENT_LIB_DESCRIPTION "ORV and AHX module replayer - shared library
Plays ORV and AHX tracker modules to 16-bit stereo or float samples, for
programs built against orv_player.h.")
  set(CPACK_COMPONENT_DEV_DEPENDS lib)
endif()

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liborv-replay-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The static library is C++ inside: a C program that links it links the
# C++ runtime too (pkg-config --static names it), whose link-time files
# come with libstdc++-dev.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libstdc++-12-dev | libstdc++-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "pkgconf | pkg-config")
set(CPACK_COMPONENT_DEV_DESCRIPTION "ORV and AHX module replayer - development files
Headers, static libraries and a pkg-config file for programs that play
ORV and AHX tracker modules through orv_player.h.")

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME orvplay)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_PLAYER_DESCRIPTION "command-line player for ORV and AHX modules
orvplay plays ORV and AHX tracker modules on the sound device (ALSA),
renders them to WAV files and shows what is inside a module. orvasm and
orvdump turn a module into readable text and back, byte for byte.")

# What the packages hold, so that a build for packaging (scripts/packages.sh)
# builds no tests: every target with an install rule belongs here.
add_custom_target(package-contents)
add_dependencies(package-contents orvplay orvasm orvdump)
if(TARGET orv_replay_shared)
  add_dependencies(package-contents orv_replay_shared orv_replay_archive)
else()
  add_dependencies(package-contents orv_replay platform_base)
endif()

include(CPack)

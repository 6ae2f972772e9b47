# Debian packages of the replayer, orvplay and the GStreamer plugin. In a
# build folder configured with -DCMAKE_INSTALL_PREFIX=/usr (scripts/packages.sh
# does it all, with Debian's hardening flags), `cpack -G DEB` makes one
# package per install component:
#   lib        liborv-replayN     the shared library liborv_replay.so.N
#   dev        liborv-replay-dev  header, static library, the shared library's
#                                 link name, pkg-config file, CMake package
#   player     orvplay            the player, orvasm and orvdump, their man pages
#   gstreamer  gstreamer1.0-orv   the GStreamer plugin
# Dependencies on shared libraries come from dpkg-shlibdeps. Every package
# carries the copyright file and the changelog of cmake/debian.
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvra)
set(CPACK_PACKAGE_VENDOR "Kelvra")
set(CPACK_PACKAGE_CONTACT "Kelvra developers <kelvra@kelvra.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dev player)
if(TARGET orv_replay_shared)
  list(PREPEND CPACK_COMPONENTS_ALL lib)
endif()
if(TARGET gstorv)
  list(APPEND CPACK_COMPONENTS_ALL gstreamer)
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
  # The control files are ours: the shlibs and symbols files, and a trigger
  # for ldconfig instead of maintainer scripts that call it. (CPack writes
  # such scripts for every library in /usr/lib; scripts/packages.sh takes
  # them out again, and adds the Multi-Arch field CPack has no setting for.)
  set(debian_control ${CMAKE_BINARY_DIR}/debian-control)
  file(WRITE ${debian_control}/shlibs
       "liborv_replay ${orv_soversion} liborv-replay${orv_soversion} (>= ${PROJECT_VERSION})\n")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/liborv-replay1.symbols ${debian_control}/symbols COPYONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${debian_control}/triggers COPYONLY)
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${debian_control}/shlibs ${debian_control}/symbols
                                             ${debian_control}/triggers)
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENT_LIB_DESCRIPTION "ORV and AHX module replayer - shared library
Plays ORV and AHX tracker modules to 16-bit stereo or float samples, for
programs built against orv_player.h.")
  set(CPACK_COMPONENT_DEV_DEPENDS lib)
  # orvplay and the plugin link the library of the lib package, which the
  # dependency on that package stands for.
  get_target_property(orv_library_dir orv_replay_shared LIBRARY_OUTPUT_DIRECTORY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${orv_library_dir})
  # A cross build finds the target's libraries among its unpacked packages
  # (for which scripts/packages.sh --arch gathers their symbols files).
  if(KELVRA_CROSS_ROOT)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KELVRA_CROSS_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  if(KELVRA_SHARED_ORVPLAY)
    set(CPACK_COMPONENT_PLAYER_DEPENDS lib)
  endif()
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

set(CPACK_DEBIAN_GSTREAMER_PACKAGE_NAME gstreamer1.0-orv)
set(CPACK_DEBIAN_GSTREAMER_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_GSTREAMER_DEPENDS lib)
set(CPACK_COMPONENT_GSTREAMER_DESCRIPTION "GStreamer plugin for ORV and AHX modules
The orvdec element plays ORV and AHX tracker modules in every program built
on GStreamer (gst-play-1.0, Totem, Rhythmbox and all that use playbin), with
subsongs, loops, seeking and the song's title.")

# The copyright file and the changelog, in each package's documentation
# folder, as Debian's policy asks.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debian-changelog)
set(changelog_gz ${CMAKE_BINARY_DIR}/debian-changelog/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz} COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${changelog_gz}
                   DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${changelog_gz})
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# The module text reference that orvasm(1) and orvdump(1) point to, and the
# composer's reference of the effects it writes, beside them in the player's
# package.
install(FILES ${PROJECT_SOURCE_DIR}/docs/module-text.md ${PROJECT_SOURCE_DIR}/docs/effects.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PLAYER_PACKAGE_NAME} COMPONENT player)

# What the packages hold, so that a build for packaging (scripts/packages.sh)
# builds no tests: every target with an install rule belongs here.
add_custom_target(package-contents)
add_dependencies(package-contents orvplay orvasm orvdump man-pages debian-changelog)
if(TARGET gstorv)
  add_dependencies(package-contents gstorv)
endif()
if(TARGET orv_replay_shared)
  add_dependencies(package-contents orv_replay_shared orv_replay_archive)
else()
  add_dependencies(package-contents orv_replay platform_base)
endif()

include(CPack)

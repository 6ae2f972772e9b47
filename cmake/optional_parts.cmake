# What the build finds decides what it makes; each part left out gets one
# configure line. With KELVRA_REQUIRE_ALL (CI) a missing part stops it.
#   ALSA        orvplay's live play, and the intro's sound device
#   SDL 1.2     the intro (with ALSA)
#   GoogleTest  the tests (which run the intro and live play too), unless
#               BUILD_TESTING is off
#   GStreamer   the plugin: never required
find_package(Threads REQUIRED)
set(kelvra_missing "")

find_package(PkgConfig QUIET)
# Only Linux has these: a cross build for Windows must not take the
# build machine's.
if(PKG_CONFIG_FOUND AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(ALSA QUIET IMPORTED_TARGET alsa)
  pkg_check_modules(SDL QUIET IMPORTED_TARGET sdl)
  pkg_check_modules(GST QUIET IMPORTED_TARGET gstreamer-1.0 gstreamer-audio-1.0 gstreamer-bad-audio-1.0)
endif()
find_package(GTest QUIET)
# A cross build for Windows finds no GoogleTest of its own: it builds the
# one whose sources Debian's googletest package installs.
set(KELVRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for a Windows build")
if(WIN32 AND NOT GTest_FOUND AND EXISTS ${KELVRA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KELVRA_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_FOUND ON)
endif()

set(KELVRA_LIVE_PLAY ${ALSA_FOUND})
if(NOT ALSA_FOUND)
  message(STATUS "ALSA not found: orvplay renders but does not play live")
  list(APPEND kelvra_missing ALSA)
endif()

# KELVRA_INTRO (the option) asks for the intro; from here on it says whether
# there is one.
set(kelvra_want_intro ${KELVRA_INTRO})
set(KELVRA_INTRO OFF)
if(NOT kelvra_want_intro)
  message(STATUS "KELVRA_INTRO is off: no intro, nor the tests that need it")
elseif(NOT SDL_FOUND)
  message(STATUS "SDL 1.2 not found: no intro")
  list(APPEND kelvra_missing "SDL 1.2")
elseif(NOT ALSA_FOUND)
  message(STATUS "SDL 1.2 found but ALSA not: no intro, as it plays through the sound device")
else()
  set(KELVRA_INTRO ON)
endif()

set(KELVRA_TESTS OFF)
if(DEFINED BUILD_TESTING AND NOT BUILD_TESTING)
  message(STATUS "BUILD_TESTING is off: no tests")
elseif(NOT GTest_FOUND)
  message(STATUS "GoogleTest not found: no tests")
  list(APPEND kelvra_missing GoogleTest)
elseif(WIN32)
  # The tests of the replayer and the tools, which need nothing of Linux.
  set(KELVRA_TESTS ON)
elseif(NOT KELVRA_INTRO AND kelvra_want_intro)
  message(STATUS "GoogleTest found but no intro: no tests, as they test the intro and live play too")
else()
  set(KELVRA_TESTS ON)
endif()

# Windows has neither ALSA nor SDL 1.2 to require.
if(WIN32)
  list(REMOVE_ITEM kelvra_missing ALSA "SDL 1.2")
endif()
if(KELVRA_REQUIRE_ALL AND kelvra_missing)
  list(JOIN kelvra_missing ", " missing)
  message(FATAL_ERROR "Not found: ${missing} (KELVRA_REQUIRE_ALL is on, as in CI; scripts/setup.sh installs them)")
endif()
if(KELVRA_TESTS)
  include(GoogleTest)
endif()

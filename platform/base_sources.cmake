# The platform base layer (memory, files, the program's folder) for the
# system being built for: the POSIX form, or the Windows one beside it.
# Included by this folder and by the replayer's exported library.
if(WIN32)
  file(GLOB platform_base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/windows/base/*.cpp)
  list(APPEND platform_base_sources ${CMAKE_CURRENT_LIST_DIR}/src/base/memory.cpp)
else()
  file(GLOB platform_base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/base/*.cpp)
endif()

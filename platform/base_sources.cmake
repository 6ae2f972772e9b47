# The platform base layer (memory, files, the program's folder) for the
# system being built for: the POSIX form, or the Windows one beside it with
# the parts they share. Included by this folder and by the replayer's
# exported library.
set(platform_base_dir ${CMAKE_CURRENT_LIST_DIR}/src/base)
if(WIN32)
  file(GLOB platform_base_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/windows/base/*.cpp)
  list(APPEND platform_base_sources ${platform_base_dir}/memory.cpp ${platform_base_dir}/dos_objects.cpp
       ${platform_base_dir}/progdir_resolve.cpp)
else()
  file(GLOB platform_base_sources CONFIGURE_DEPENDS ${platform_base_dir}/*.cpp)
endif()

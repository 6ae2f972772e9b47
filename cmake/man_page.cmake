# kelvra_install_man_page(PAGE COMPONENT): installs the man page PAGE of the
# current folder, with the project's version filled in, compressed as Debian
# keeps them (gzip -9n: no name or time inside, so the bytes depend on the
# page alone). Where there is no gzip (a library built with nothing but CMake
# and a compiler) the page is installed as it is, which man reads as well.
include(GNUInstallDirs)
if(NOT TARGET man-pages)
  add_custom_target(man-pages ALL)
endif()
find_program(KELVRA_GZIP gzip)
function(kelvra_install_man_page page component)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${page})
  configure_file(${page} ${text} @ONLY)
  if(NOT KELVRA_GZIP)
    install(FILES ${text} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
    return()
  endif()
  set(gz ${text}.gz)
  add_custom_command(OUTPUT ${gz} COMMAND ${KELVRA_GZIP} -9n -c ${text} > ${gz} DEPENDS ${text} VERBATIM)
  add_custom_target(man-page-${page} DEPENDS ${gz})
  add_dependencies(man-pages man-page-${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

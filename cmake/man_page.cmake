# kelvra_install_man_page(PAGE COMPONENT): installs the man page PAGE of the
# current folder, with the project's version filled in, compressed as Debian
# keeps them (gzip -9n: no name or time inside, so the bytes depend on the
# page alone).
include(GNUInstallDirs)
if(NOT TARGET man-pages)
  add_custom_target(man-pages ALL)
endif()
function(kelvra_install_man_page page component)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  configure_file(${page} ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9n -c ${CMAKE_CURRENT_BINARY_DIR}/${page} > ${gz}
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page} VERBATIM)
  add_custom_target(man-page-${page} DEPENDS ${gz})
  add_dependencies(man-pages man-page-${page})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

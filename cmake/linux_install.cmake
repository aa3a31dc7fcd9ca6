# cmake --install for Linux: the man pages, and once the native saver is
# built, the saver's man page, its XScreenSaver config and the hack, which is
# the saver under the name XScreenSaver runs. Included last, so that the
# saver's target, wherever it is defined, already exists here.
# The pages carry the one version, project(VERSION).
# Their settings and algorithm lines come from the tables, by
# quorvane-face-texts at build time.
set(QUORVANE_MAN_PAGES)
foreach(page quorvane.1 quorvane-saver.6)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND quorvane-face-texts man ${CMAKE_SOURCE_DIR}/linux/${page}.in ${PROJECT_VERSION}
            ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS quorvane-face-texts ${CMAKE_SOURCE_DIR}/linux/${page}.in
    COMMENT "Making the man page ${page}")
  list(APPEND QUORVANE_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${QUORVANE_MAN_PAGES})
install(FILES ${CMAKE_BINARY_DIR}/man/quorvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET quorvane-saver)
  install(FILES ${CMAKE_BINARY_DIR}/man/quorvane-saver.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  # Made at build time, with the palette menu of the installed palettes.bin.
  install(FILES ${CMAKE_BINARY_DIR}/quorvane-saver.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  # Debian's XScreenSaver runs hacks from libexec/xscreensaver, and its
  # "Documentation..." button opens the man page of the hack's name: the hack
  # is quorvane-saver, whose page is quorvane-saver(6). The older name
  # quorvane stays as a second link, so that a hack list that still names it
  # runs on. Relative links keep the tree relocatable (DESTDIR, another
  # prefix) and the saver finds its palettes through its real path.
  file(RELATIVE_PATH QUORVANE_HACK_TARGET ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
       ${CMAKE_INSTALL_FULL_BINDIR}/quorvane-saver)
  install(CODE "
    set(hack_dir \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver\")
    file(MAKE_DIRECTORY \"\${hack_dir}\")
    foreach(hack quorvane-saver quorvane)
      file(CREATE_LINK \"${QUORVANE_HACK_TARGET}\" \"\${hack_dir}/\${hack}\" SYMBOLIC)
      message(STATUS \"Installing: \${hack_dir}/\${hack} -> ${QUORVANE_HACK_TARGET}\")
    endforeach()")
endif()

# cmake --install for Linux: the man pages, and once the native saver is
# built, the saver's man page, its XScreenSaver config and the hack, which is
# the saver under the name XScreenSaver runs. Included last, so that the
# saver's target, wherever it is defined, already exists here.
install(FILES ${CMAKE_SOURCE_DIR}/linux/quorvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET quorvane-saver)
  install(FILES ${CMAKE_SOURCE_DIR}/linux/quorvane-saver.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_SOURCE_DIR}/linux/quorvane.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
  # Debian's XScreenSaver runs hacks from libexec/xscreensaver. A relative
  # link keeps the tree relocatable (DESTDIR, another prefix) and the saver
  # finds its palettes through its real path.
  file(RELATIVE_PATH QUORVANE_HACK_TARGET ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
       ${CMAKE_INSTALL_FULL_BINDIR}/quorvane-saver)
  install(CODE "
    set(hack_dir \"\$ENV{DESTDIR}${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver\")
    file(MAKE_DIRECTORY \"\${hack_dir}\")
    file(CREATE_LINK \"${QUORVANE_HACK_TARGET}\" \"\${hack_dir}/quorvane\" SYMBOLIC)
    message(STATUS \"Installing: \${hack_dir}/quorvane -> ${QUORVANE_HACK_TARGET}\")")
endif()

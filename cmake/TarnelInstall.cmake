# Installation and the Debian package. `cmake --install BUILD --prefix DIR` puts:
#   bin/tarnelmail, bin/tarnel
#   lib/tarnelmail/libFerrow.so                 (private: only the program loads it)
#   libexec/tarnelmail/tarnelmail-launch        (the menu entry's starter: runs the program in
#                                                $XDG_DATA_HOME/tarnelmail)
#   share/applications/org.tarnel.TarnelMail.desktop, share/metainfo/...metainfo.xml
#   share/icons/hicolor/{scalable,NxN}/apps/tarnelmail.{svg,png}
#   share/man/man1/tarnel.1.gz, tarnelmail.1.gz
#   share/doc/tarnelmail/html (the help pages), share/doc/tarnelmail/strings.inc (the texts of
#   the program's messages), share/doc/tarnelmail/examples (scripts and the demo data directory)
# The pictures, help pages and texts are also built into the program, which needs no file of
# share/ to run.
include(GNUInstallDirs)

set(TARNEL_APP_ID org.tarnel.TarnelMail)
set(TARNEL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarnelmail)
set(TARNEL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tarnelmail)
set(TARNEL_DESKTOP_SRC ${CMAKE_SOURCE_DIR}/resources/desktop)

install(TARGETS tarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARNEL_GUI)
  set_target_properties(tarnelmail PROPERTIES INSTALL_RPATH "$ORIGIN/../${TARNEL_PRIVATE_LIBDIR}")
  install(TARGETS tarnelmail RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET Ferrow)
    install(TARGETS Ferrow LIBRARY DESTINATION ${TARNEL_PRIVATE_LIBDIR} NAMELINK_SKIP)
  endif()

  # The starter and the menu entry name the program by its full path, whatever PATH holds; the
  # prefix is the one installed to (a package's differs from the build's), so both are written
  # at install time.
  install(CODE "
    set(TARNEL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(TARNEL_LAUNCHER
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/tarnelmail/tarnelmail-launch\")
    configure_file(${TARNEL_DESKTOP_SRC}/tarnelmail-launch.in
                   ${CMAKE_BINARY_DIR}/install/tarnelmail-launch @ONLY)
    configure_file(${TARNEL_DESKTOP_SRC}/${TARNEL_APP_ID}.desktop
                   ${CMAKE_BINARY_DIR}/install/${TARNEL_APP_ID}.desktop @ONLY)")
  install(PROGRAMS ${CMAKE_BINARY_DIR}/install/tarnelmail-launch
          DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tarnelmail)
  install(FILES ${CMAKE_BINARY_DIR}/install/${TARNEL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TARNEL_DESKTOP_SRC}/${TARNEL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${TARNEL_DESKTOP_SRC}/tarnelmail.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${TARNEL_DESKTOP_SRC}/tarnelmail-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tarnelmail.png)
  endforeach()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/ DESTINATION ${TARNEL_DOCDIR}/html)
endif()

foreach(page tarnel tarnelmail)
  set(gz ${CMAKE_BINARY_DIR}/install/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/man/${page}.1 > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/man/${page}.1 VERBATIM)
  list(APPEND TARNEL_MAN_PAGES ${gz})
endforeach()
add_custom_target(tarnel_man_pages ALL DEPENDS ${TARNEL_MAN_PAGES})
install(FILES ${TARNEL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/strings.inc ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${TARNEL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${TARNEL_DOCDIR}/examples)

# scripts/package: cpack -G DEB in the build tree.
set(CPACK_PACKAGE_NAME tarnelmail)
set(CPACK_PACKAGE_VENDOR "Tarnel Mail developers")
set(CPACK_PACKAGE_CONTACT "Tarnel Mail developers <tarnelmail@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail client for dial-up mail services")
set(CPACK_PACKAGE_DESCRIPTION
    "Writes, reads and files letters and exchanges them with mail services reached through a\n"
    "modem or a serial line (XMODEM, YMODEM, ZMODEM, Kermit, text), with a command-line\n"
    "companion for unattended calls and a simulated modem and mail host for demonstrations.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lrzsz, gkermit")
set(CPACK_STRIP_FILES ON)
# Packaging installs what is built; it builds nothing of its own.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)

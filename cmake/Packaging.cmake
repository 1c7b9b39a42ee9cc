# What an installation holds besides the program and its plugin: the manual
# page, the shell completion, the desktop entry, the icons, the AppStream
# metainfo, the copyright and the demo package; and the Debian package made
# of it (cpack -G DEB in a release build).
set(QUILLON_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(QUILLON_APP_ID org.quillon.quillon)
set(QUILLON_GENERATED ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page carries the project's version; it and the changelog are
# installed compressed, without a time stamp in the gzip header.
configure_file(${QUILLON_PACKAGING}/quillon.1 ${QUILLON_GENERATED}/quillon.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(file quillon.1 changelog)
  if(file STREQUAL "quillon.1")
    set(from ${QUILLON_GENERATED}/quillon.1)
  else()
    set(from ${QUILLON_PACKAGING}/${file})
  endif()
  add_custom_command(OUTPUT ${QUILLON_GENERATED}/${file}.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${from} > ${QUILLON_GENERATED}/${file}.gz
    DEPENDS ${from} VERBATIM)
  list(APPEND QUILLON_COMPRESSED ${QUILLON_GENERATED}/${file}.gz)
endforeach()
add_custom_target(quillon_docs ALL DEPENDS ${QUILLON_COMPRESSED})

install(FILES ${QUILLON_GENERATED}/quillon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QUILLON_PACKAGING}/copyright ${QUILLON_GENERATED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${QUILLON_PACKAGING}/quillon.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillon)
install(FILES ${QUILLON_PACKAGING}/${QUILLON_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUILLON_PACKAGING}/${QUILLON_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48x48 256x256)
  install(FILES ${QUILLON_PACKAGING}/icons/${size}/quillon.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${QUILLON_PACKAGING}/icons/quillon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The demo package, modules executable as they are in the source tree.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${QUILLON_DEMO_DIR}
  USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VENDOR "The Quillon developers")
set(CPACK_PACKAGE_CONTACT "The Quillon developers <developers@quillon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "start-up front end of a cardiac life support training package")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quillon runs the start-up front end of a training package on advanced
cardiac life support: the timed title in 640 x 200 graphics, the 80 x 25
text menu with its highlight bar, the monitor and printer settings kept in
the package's DISK.INF, and the hand-over to the chosen training module.
It runs in a desktop window (SDL2), in a terminal (ncurses) or headless for
scripts and tests, and comes with a demo package.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)

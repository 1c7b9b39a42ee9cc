# What an installation holds besides the program and its plugins: the manual
# page, the shell completion, the desktop entry, the icons, the AppStream
# metainfo, the copyright and the demo package; and the Debian package made
# of it (cpack -G DEB in a release build).
set(QUILLON_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(QUILLON_GENERATED ${CMAKE_BINARY_DIR}/packaging)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page carries the project's version; it and the changelog are
# compressed, without a time stamp in the gzip header, when the project is
# configured (again whenever either changes), so that an install needs no
# build step for them.
configure_file(${QUILLON_PACKAGING}/quillon.1 ${QUILLON_GENERATED}/quillon.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLON_PACKAGING}/changelog)
foreach(from ${QUILLON_GENERATED}/quillon.1 ${QUILLON_PACKAGING}/changelog)
  get_filename_component(name ${from} NAME)
  execute_process(COMMAND ${GZIP_PROGRAM} -9nc ${from}
    OUTPUT_FILE ${QUILLON_GENERATED}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Two packages: quillon, the program with everything but the window (its
# terminal plugin too), and quillon-sdl, the window and speaker plugin with
# the SDL it needs.
install(FILES ${QUILLON_GENERATED}/quillon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT quillon)
install(FILES ${QUILLON_PACKAGING}/copyright ${QUILLON_GENERATED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT quillon)
install(FILES ${QUILLON_PACKAGING}/copyright ${QUILLON_GENERATED}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillon-sdl COMPONENT quillon-sdl)
install(FILES ${QUILLON_PACKAGING}/quillon.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quillon
  COMPONENT quillon)
install(FILES ${QUILLON_PACKAGING}/${QUILLON_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT quillon)
install(FILES ${QUILLON_PACKAGING}/${QUILLON_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT quillon)
foreach(size ${QUILLON_ICON_SIZES})
  install(FILES ${QUILLON_PACKAGING}/icons/${size}x${size}/quillon.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT quillon)
endforeach()
install(FILES ${QUILLON_PACKAGING}/icons/quillon.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT quillon)
# The demo package, modules executable as they are in the source tree.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${QUILLON_DEMO_DIR}
  USE_SOURCE_PERMISSIONS COMPONENT quillon)

# The time of the latest changelog entry, for the packages' file times.
execute_process(COMMAND ${Python3_EXECUTABLE} -c
  "import email.utils, re, sys; text = open(sys.argv[1]).read(); \
print(int(email.utils.parsedate_to_datetime(re.search(r'^ -- .+?  (.+)$', text, re.M)[1]).timestamp()))"
  ${QUILLON_PACKAGING}/changelog
  OUTPUT_VARIABLE QUILLON_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/CPackOptions.cmake.in
  ${CMAKE_BINARY_DIR}/CPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackOptions.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quillon quillon-sdl)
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
It runs in a terminal (ncurses) or headless for scripts and tests, and
comes with a demo package. The package quillon-sdl adds the desktop window
and the speaker.")
set(CPACK_DEBIAN_QUILLON_PACKAGE_NAME quillon)
set(CPACK_DEBIAN_QUILLON_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_QUILLON_PACKAGE_RECOMMENDS quillon-sdl)
# zlib is loaded when the first PNG is written, so the dependency on it is
# not one that dpkg-shlibdeps can see; those of the terminal plugin
# (ncursesw, tinfo) it finds.
set(CPACK_DEBIAN_QUILLON_PACKAGE_DEPENDS "zlib1g (>= 1:1.1.4)")
set(CPACK_DEBIAN_QUILLON-SDL_PACKAGE_NAME quillon-sdl)
set(CPACK_DEBIAN_QUILLON-SDL_DESCRIPTION
  "window and speaker for the Quillon start-up front end
This package adds to quillon its desktop window and the PC speaker's sound,
both on SDL2: the title in 640 x 200 graphics and the 80 x 25 text menu in
a window of their own, scaled to fit, and the speaker's tones through the
sound system. The program loads it only when it opens a window or plays
sound.")
set(CPACK_DEBIAN_QUILLON-SDL_PACKAGE_DEPENDS "quillon (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
include(CPack)

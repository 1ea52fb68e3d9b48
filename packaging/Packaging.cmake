# Installation into a prefix, as a Linux desktop expects it, and the Debian
# package made from it by CPack (cpack -G DEB in the build tree).
include(GNUInstallDirs)

install(TARGETS tavune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's relocations are resolved at start and then made read-only,
# as Debian builds its own programs.
target_link_options(tavune PRIVATE LINKER:-z,relro LINKER:-z,now)
# A stripped install (the package's) also loses the compilers' version notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavune\")
  endif()")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavune.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavune.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The icon at the fixed sizes menus and docks that read no SVG look for,
# drawn from the SVG by rsvg-convert (librsvg2-bin).
find_program(TAVUNE_RSVG_CONVERT rsvg-convert)
if(TAVUNE_RSVG_CONVERT)
  set(tavune_icons)
  foreach(size 48 64 128 256)
    set(icon ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}/tavune.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging/icons/${size}x${size}
      COMMAND ${TAVUNE_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${CMAKE_CURRENT_LIST_DIR}/tavune.svg
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tavune.svg
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    list(APPEND tavune_icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tavune_icons ALL DEPENDS ${tavune_icons})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) was not found: the package gets the SVG icon only")
endif()
# What software centres show of the player.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavune.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/packaging/io.github.tavune.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/io.github.tavune.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual page, compressed as Debian wants it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavune.1 ${PROJECT_BINARY_DIR}/packaging/tavune.1 @ONLY)
execute_process(
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/tavune.1
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/tavune.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/tavune.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The demo tracks the build synthesised; the player looks for them in
# share/tavune beside its bin folder.
install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/assets
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tavune)

# What Debian wants of every package: the copyright and a compressed changelog.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavune)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavune)
set(CPACK_PACKAGE_VENDOR "Tavune developers")
set(CPACK_PACKAGE_CONTACT "Tavune developers <tavune@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop player for a self-hosted music server")
set(CPACK_PACKAGE_DESCRIPTION
  "Tavune mirrors the library of your own music server, plays downloads or
streams, and keeps likes, playlists and listening history working offline
until the server is back. It answers media keys and the desktop's media
controls over MPRIS. Without a server it plays six demo tracks.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries come from dpkg-shlibdeps; libmpv, the QML modules the window
# loads and Qt's own translations (its dialogs in Russian) are read at run
# time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv${TAVUNE_MPV_MAJOR}, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qt6-translations-l10n")
# The keyring that keeps the access token, native Wayland windows, and the
# desktop's own file dialog on GTK desktops (Qt Quick's stand-in, used where
# the desktop offers none, picks one file at a time).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-wayland, qt6-gtk-platformtheme")
include(CPack)

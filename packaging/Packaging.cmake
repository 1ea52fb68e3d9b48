# Installation into a prefix, as a Linux desktop expects it, and the Debian
# package made from it by CPack (cpack -G DEB in the build tree).
include(GNUInstallDirs)

install(TARGETS tavune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavune.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavune.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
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
# Libraries come from dpkg-shlibdeps; libmpv and the QML modules the window
# loads are read at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libmpv${TAVUNE_MPV_MAJOR}, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window")
# The keyring that keeps the access token, native Wayland windows, and the
# desktop's own file dialog on GTK desktops (Qt Quick's stand-in, used where
# the desktop offers none, picks one file at a time).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, qt6-wayland, qt6-gtk-platformtheme")
include(CPack)

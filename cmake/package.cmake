# The Debian package of what `cmake --install` installs: scripts/package runs
# cpack with this in the build folder and gives zabo_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zabo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR VelmorCorp)
set(CPACK_PACKAGE_CONTACT "zabo maintainers <zabo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for huge text files and live logs")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "zabo opens a text file of any size at once: it reads the file one time to\n"
       "index where every line starts and from then on reads from disk only the\n"
       "lines it shows, searches or copies. It shows Shift_JIS (CP932) text with a\n"
       "line-number gutter, finds plain text and patterns, and copies to the\n"
       "clipboard. Its user interface is Japanese.\n"
       "\n"
       "Another program can drive it as a live log display through the D-Bus\n"
       "service Zabo.Server, as zabo-tail does with a command's output.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zabo_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in Japanese, and glyphs for the Japanese menus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk")
# Installed into /usr with DESTDIR, so that the install step sees the real
# prefix and the activation file names /usr/bin/zabo.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

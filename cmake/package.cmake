# The Debian package of what `cmake --install` installs: scripts/package runs
# cpack with this in the build folder and gives zabo_VERSION-RELEASE_ARCH.deb.

# Who answers for the package: the Maintainer field and the changelog's
# signature, as "Full Name <address>". A packager sets theirs; the first guess
# is what Debian's own tools read, DEBFULLNAME and DEBEMAIL.
set(_contact "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
if(NOT _maintainer MATCHES "${_contact}")
  set(_maintainer "$ENV{DEBEMAIL}")  # DEBEMAIL may hold both
endif()
if(NOT _maintainer MATCHES "${_contact}")
  set(_maintainer "zabo developers <zabo@example.org>")
endif()
set(ZABO_PACKAGE_MAINTAINER "${_maintainer}" CACHE STRING
    "Maintainer of the Debian package, as \"Full Name <address>\"")
if(NOT ZABO_PACKAGE_MAINTAINER MATCHES "${_contact}")
  message(FATAL_ERROR "ZABO_PACKAGE_MAINTAINER must read \"Full Name <user@host.domain>\", "
                      "not \"${ZABO_PACKAGE_MAINTAINER}\"")
endif()

# /usr/share/doc/zabo holds the copyright and the package's changelog, which
# Debian keeps gzipped (-n: no name or time stamp inside, so builds are alike).
set(_changelog ${PROJECT_BINARY_DIR}/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/res/changelog.in ${_changelog} @ONLY)
add_custom_command(OUTPUT ${_changelog}.gz
                   COMMAND gzip -9nc ${_changelog} > ${_changelog}.gz
                   DEPENDS ${_changelog})
add_custom_target(zabo_changelog ALL DEPENDS ${_changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/res/copyright ${_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zabo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The packaging's own revision: the changelog's latest entry names
# PROJECT_VERSION-RELEASE.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR VelmorCorp)
set(CPACK_PACKAGE_CONTACT "${ZABO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZABO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for huge text files and live logs")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "zabo opens a text file of any size at once: it reads the file one time to\n"
       "index where every line starts and from then on reads from disk only the\n"
       "lines it shows, searches or copies. It shows Shift_JIS (CP932) or UTF-8\n"
       "text with CR LF, LF or mixed line ends, long lines included, with a\n"
       "line-number gutter; finds plain text and patterns; lists every matching\n"
       "line of a text, a pattern or a PCRE2 regular expression and marks the\n"
       "matches; follows files that other programs write; and copies to the\n"
       "clipboard. Its user interface is Japanese.\n"
       "\n"
       "Another program can drive it as a live log display through the D-Bus\n"
       "service Zabo.Server, as zabo-tail does with a command's output.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zabo_VERSION-RELEASE_ARCH.deb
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

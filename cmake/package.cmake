# The Debian package of the installed programs (bash scripts/package). Its runtime
# dependencies come from the binaries themselves (dpkg-shlibdeps); the CJK font, which
# the caption and the window need and no binary links, is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmar)
set(CPACK_PACKAGE_VENDOR "Velmar")
set(CPACK_PACKAGE_CONTACT "Velmar maintainers <maintainers@velmar.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "product-picture harvester for marketplace sellers")
# The synopsis above is the first line; this is the long description beneath it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Velmar reads a list of product-page addresses, downloads the SKU, main and
description pictures of every product into a folder named after it, and stamps
a one-line caption across each picture. It has a window (velmar) and a command
line (velmar-harvest) over the same engine.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# The browser that reads today's client-rendered pages, Qt's own Chinese texts for the
# dialogs, the lookup of the Pictures folder, the opener of a job list in the seller's
# editor, the certificates for https pages and the
# faces a caption's Latin, Vietnamese, Thai and symbol characters fall back to; the
# programs start without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "chromium, qt6-translations-l10n, xdg-user-dirs, xdg-utils, ca-certificates, fonts-noto-core")
set(CPACK_STRIP_FILES ON)

# Debian wants a copyright file and a changelog in its own format, compressed without a
# timestamp, in the package's doc folder. The Debian changelog names the version and
# points to CHANGELOG.md, which lies beside it; its date is the build's
# (SOURCE_DATE_EPOCH when set, for a reproducible package).
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/velmar)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir})
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md COPYONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
         ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md.gz
  COMMAND gzip -9nkf changelog CHANGELOG.md
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/packaging
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
          ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz
              ${PROJECT_BINARY_DIR}/packaging/CHANGELOG.md.gz
        DESTINATION ${doc_dir})

include(CPack)

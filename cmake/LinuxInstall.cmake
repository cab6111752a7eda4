# Installing on Linux: the command line in bin/, the desktop application beside it in
# libexec/wordloom/ (where `wordloom` looks for it), the menu entry, the icons in the hicolor theme
# and the AppStream metainfo; `cpack` turns the same files into a .deb whose dependencies come from
# the shared libraries the executables link (dpkg-shlibdeps), not from a hand-kept list.

include(GNUInstallDirs)

install(TARGETS wordloom RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS wordloom-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/wordloom)
install(FILES packaging/linux/${WORDLOOM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 32 64 256)
  install(FILES icons/wordloom-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${WORDLOOM_APP_ID}.png)
endforeach()
install(FILES icons/wordloom.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${WORDLOOM_APP_ID}.svg)

configure_file(packaging/linux/${WORDLOOM_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/generated/${WORDLOOM_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${WORDLOOM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# ---- the .deb ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wordloom)
set(CPACK_PACKAGE_VENDOR "Wordloom")
set(CPACK_PACKAGE_CONTACT "Wordloom <support@wordloom.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rewrite the selected text in any application with an AI")
set(CPACK_PACKAGE_DESCRIPTION
    "Wordloom lives in the tray. Select text in any application, press the hotkey, and pick an action: fix the grammar, rewrite, shorten, lengthen, explain, search or embed links, or run your own prompt.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wordloom.app")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a shared library but needed all the same: the action icons, the tray's sparkle and the
# buttons' icons are emoji.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji")
# Quick to build and to install; the executables are most of the size.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_STRIP_FILES ON)
include(CPack)

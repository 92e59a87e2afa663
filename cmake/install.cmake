# Both programs installed as a Linux desktop expects them (freedesktop conventions): the programs, a
# menu entry that opens levels, the icon in the hicolor theme, a MIME type for Quake III levels, a
# thumbnailer and the manual pages. `cmake --install <build> --prefix DIR` installs them; `cpack -G DEB`
# in the build folder packs the same files into a .deb. Tests, benchmarks and the recording device
# are not installed.
include(GNUInstallDirs)

install(TARGETS bspview bsprender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/bspview.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/bspview-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME bspview.xml)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/bspview.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/bspview.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/man/bspview.1 ${CMAKE_SOURCE_DIR}/resources/man/bsprender.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bspview)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "bspview developers <bspview@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for Quake III levels, with an off-screen renderer and thumbnailer")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them. libepoxy opens libEGL and libGL at
# run time, out of its sight, so those two are named; the Mesa drivers behind them and the fonts are
# recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri, fonts-liberation")
set(CPACK_STRIP_FILES ON)
include(CPack)

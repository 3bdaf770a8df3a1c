# What the program brings to a Linux desktop beyond its binary: icons, the
# file types of its documents, AppStream metainfo, the manual, the man page,
# and the Debian package that carries them all (CPack's DEB generator, so
# that the package is made from the same install rules as `cmake --install`).
include(GNUInstallDirs)

set(KV_HOMEPAGE "https://orvanti.example/kestrov64" CACHE STRING "The program's home page (package, metainfo)")
set(KV_MAINTAINER "Orvanti <packages@orvanti.example>" CACHE STRING "The package's maintainer")

# Icons at the usual sizes beside the scalable one.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/res/icons/${size}x${size}/kestrov64.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The file types: the desktop's shared MIME database reads packages/*.xml.
install(FILES ${CMAKE_SOURCE_DIR}/res/kestrov64-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME kestrov64.xml)

configure_file(${CMAKE_SOURCE_DIR}/res/org.orvanti.Kestrov64.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/share/metainfo/org.orvanti.Kestrov64.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/metainfo/org.orvanti.Kestrov64.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual, which Help Topics and F1 show, with its pictures. A build tree
# finds it in the sources.
file(GLOB manual_pictures ${CMAKE_SOURCE_DIR}/docs/manual/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/docs/manual/manual.md ${manual_pictures}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrov64/manual)

# kestrov64(1), made from --help and --version so that the two never differ.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
  set(man_page ${CMAKE_BINARY_DIR}/share/man/man1/kestrov64.1)
  add_custom_command(
    OUTPUT ${man_page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
    # The settings paths of --help name the user's home as "~".
    COMMAND ${CMAKE_COMMAND} -E env HOME=~ --unset=XDG_CONFIG_HOME ASAN_OPTIONS=detect_leaks=0
            ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            --name=${KV_MAN_NAME} --section=1 --include=${CMAKE_SOURCE_DIR}/res/kestrov64.h2m
            --output=${man_page} $<TARGET_FILE:kestrov64>
    COMMAND ${GZIP} -9nf ${man_page}
    DEPENDS kestrov64 ${CMAKE_SOURCE_DIR}/res/kestrov64.h2m
    COMMENT "Writing the man page kestrov64(1)"
    VERBATIM)
  add_custom_target(kestrov64_man ALL DEPENDS ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man or gzip not found: no man page")
endif()

# Debian wants the copyright and its own changelog beside the package's docs.
configure_file(${CMAKE_SOURCE_DIR}/res/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(kestrov64_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/res/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrov64)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrov64)
set(CPACK_PACKAGE_VENDOR Orvanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KV_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive Modbus master for commissioning and testing devices")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrov64 is the tool an engineer uses to commission and test Modbus slave
devices over serial lines (RTU, ASCII), modems, Modbus/TCP, Modbus/TCP with
TLS, and TelNet or raw TCP device servers. Scan windows poll coils, inputs
and registers and show them live in many number formats; points and blocks
are written from a window; test scripts check replies and also run without
a window in build pipelines; values are captured to text files; custom
forms make operator screens; other programs reach the data over D-Bus.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KV_HOMEPAGE})
# The dependencies are read off the binary by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-dbus")
set(CPACK_STRIP_FILES ON)
# The installed desktop and D-Bus files name the program's final place
# (/usr/bin), not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
include(CPack)

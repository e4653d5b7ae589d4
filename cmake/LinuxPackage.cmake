# Installing the native program where the file-system hierarchy and the freedesktop specifications
# put things (`cmake --install`), and the .deb made from that install (`--target package`).
include(GNUInstallDirs)

set(_linux ${CMAKE_SOURCE_DIR}/assets/linux)
set(_out ${TAPPERO_GENERATED_DIR}/linux)

# The licence's paragraphs in the form of a Debian copyright file: each line indented by one space,
# an empty line written " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE _licence)
string(FIND "${_licence}" "Permission is hereby granted" _grant)
string(SUBSTRING "${_licence}" ${_grant} -1 _licence)
string(STRIP "${_licence}" _licence)
string(REPLACE "\n\n" "\n.\n" _licence "${_licence}")
string(REPLACE "\n" "\n " TAPPERO_LICENSE_PARAGRAPHS " ${_licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)

execute_process(COMMAND date -u -R -d "${TAPPERO_RELEASE_DATE} 12:00" OUTPUT_VARIABLE TAPPERO_RELEASE_DATE_RFC2822
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

configure_file(${_linux}/tappero.desktop.in ${_out}/${TAPPERO_APP_ID}.desktop @ONLY)
configure_file(${_linux}/tappero.metainfo.xml.in ${_out}/${TAPPERO_APP_ID}.metainfo.xml @ONLY)
configure_file(${_linux}/tappero.1.in ${_out}/tappero.1 @ONLY)
configure_file(${_linux}/copyright.in ${_out}/copyright @ONLY)
configure_file(${_linux}/changelog.in ${_out}/changelog @ONLY)

# Compressed as Debian ships them; -n leaves out the time stamp, so that the bytes are the same on
# every build.
add_custom_command(
    OUTPUT ${_out}/tappero.1.gz ${_out}/changelog.gz
    COMMAND gzip -9nfk ${_out}/tappero.1 ${_out}/changelog
    DEPENDS ${_out}/tappero.1 ${_out}/changelog
    COMMENT "Compressing the man page and the changelog")
add_custom_target(tappero_linux_docs ALL DEPENDS ${_out}/tappero.1.gz ${_out}/changelog.gz)

install(TARGETS tappero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_out}/${TAPPERO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_out}/${TAPPERO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 256)
    install(FILES ${TAPPERO_X11_ASSETS}/tappero-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TAPPERO_APP_ID}.png)
endforeach()
install(FILES ${TAPPERO_X11_ASSETS}/tappero.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TAPPERO_APP_ID}.svg)
install(FILES ${_out}/tappero.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_out}/copyright ${_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tappero)
# Access to /dev/input and /dev/uinput for the user at the seat, which the evdev input needs
# (udev reads rules from lib/udev/rules.d of the system prefix only: see the README).
install(FILES ${_linux}/70-tappero.rules DESTINATION lib/udev/rules.d)

# The .deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tappero)
set(CPACK_PACKAGE_VENDOR "Tappero developers")
set(CPACK_PACKAGE_VERSION ${TAPPERO_VERSION_TEXT})
set(CPACK_PACKAGE_CONTACT "${TAPPERO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TAPPERO_SUMMARY}")
# Lines of at most 80 characters, as dpkg and apt show them.
set(CPACK_PACKAGE_DESCRIPTION "\
While a chosen key is held, Tappero clicks the left mouse button again and
again with a chosen delay; a second channel does the same for the right button
with its own key and delay. A hotkey (F6 unless another is chosen) switches it
on and off from inside the game, with a short sound. Only the physical keyboard
and mouse start clicking. Runs on X11, and at Wayland desktops reads the keys
from /dev/input and clicks through /dev/uinput (its udev rule grants the user
at the seat access to both).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A tool beside games, not a game: Debian keeps "games" for what installs into /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAPPERO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)

# The one place the version is written: project(... VERSION) in CMakeLists.txt. Everything that
# names a version (the program's own text, the Windows version resource, the man page, the .deb,
# the release manifests) is made from it here.
#
# TAPPERO_VERSION_TEXT is the text the program announces itself with and compares with a
# release's: the four numbers without the trailing zeros past the second (1.10.0.0 is "1.10",
# 1.10.1.0 is "1.10.1").
set(TAPPERO_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
if(PROJECT_VERSION_TWEAK)
    string(APPEND TAPPERO_VERSION_TEXT ".${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")
elseif(PROJECT_VERSION_PATCH)
    string(APPEND TAPPERO_VERSION_TEXT ".${PROJECT_VERSION_PATCH}")
endif()
if(NOT TAPPERO_VERSION_TEXT MATCHES "^[0-9]+(\\.[0-9]+)(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "project VERSION must be two to four numbers (got ${PROJECT_VERSION})")
endif()
# The day this version is released: the man page, the AppStream release and the package's changelog
# carry it. Set it when the version is raised.
set(TAPPERO_RELEASE_DATE "2026-12-13")
string(SUBSTRING "${TAPPERO_RELEASE_DATE}" 0 4 TAPPERO_COPYRIGHT_YEAR)

foreach(part MAJOR MINOR PATCH TWEAK)
    if(NOT PROJECT_VERSION_${part})
        set(PROJECT_VERSION_${part} 0)
    endif()
endforeach()

# Who makes Tappero and where it lives: the desktop entry, the AppStream metadata, the .deb and the
# Windows manifests all take them from here. The app id is reverse DNS of the project's home and
# names the desktop entry, the metainfo and the X11 windows' class, so that docks match a running
# window to its menu entry.
set(TAPPERO_APP_ID "io.github.tappero.Tappero")
set(TAPPERO_HOMEPAGE "https://github.com/tappero/tappero")
set(TAPPERO_MAINTAINER "Tappero developers <tappero@users.noreply.github.com>")
set(TAPPERO_SUMMARY "Autoclicker for first-person-shooter players")
# Where the metainfo's screenshots are fetched from: the pictures in the repository's docs folder.
set(TAPPERO_DOCS_PICTURES "https://raw.githubusercontent.com/tappero/tappero/main/docs")

set(TAPPERO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/TapperoVersion.h.in ${TAPPERO_GENERATED_DIR}/TapperoVersion.h @ONLY)

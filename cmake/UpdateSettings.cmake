# Where the self-update finds a release, and the key its executables are signed with (see
# docs/releasing.md). Left empty, the program never looks for updates.
set(TAPPERO_UPDATE_MANIFEST_URL "" CACHE STRING "https URL of the update manifest (Update.ini format)")
set(TAPPERO_UPDATE_EXE_URL "" CACHE STRING "https URL of the newest Tappero executable")
set(TAPPERO_UPDATE_SIG_URL "" CACHE STRING "https URL of the executable's detached signature")
set(TAPPERO_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Release public key: 128 hex digits (P-256 X then Y), or the path of a file holding them")
set(_tappero_update_key "${TAPPERO_UPDATE_PUBLIC_KEY}")
if(_tappero_update_key AND EXISTS "${_tappero_update_key}")
    file(READ "${_tappero_update_key}" _tappero_update_key)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TAPPERO_UPDATE_PUBLIC_KEY}")
endif()
string(STRIP "${_tappero_update_key}" _tappero_update_key)
if(_tappero_update_key AND NOT _tappero_update_key MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "TAPPERO_UPDATE_PUBLIC_KEY is neither 128 hex digits nor a file holding them")
endif()
string(LENGTH "${_tappero_update_key}" _tappero_update_key_length)
if(_tappero_update_key AND NOT _tappero_update_key_length EQUAL 128)
    message(FATAL_ERROR "TAPPERO_UPDATE_PUBLIC_KEY must be 128 hex digits (the raw 64-byte P-256 point)")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/model/UpdateConfig.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    "TAPPERO_UPDATE_MANIFEST_URL=\"${TAPPERO_UPDATE_MANIFEST_URL}\""
    "TAPPERO_UPDATE_EXE_URL=\"${TAPPERO_UPDATE_EXE_URL}\""
    "TAPPERO_UPDATE_SIG_URL=\"${TAPPERO_UPDATE_SIG_URL}\""
    "TAPPERO_UPDATE_PUBLIC_KEY=\"${_tappero_update_key}\"")

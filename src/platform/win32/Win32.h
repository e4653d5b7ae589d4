// <windows.h> together with the platform seam, for the platform code; include it first.
//
// Windows defines as macros both A/W names that equal the seam's method names (MessageBox,
// CreateDirectory, DeleteFile, MapVirtualKey) and the constants that the seam defines itself
// with the same values (VK_LBUTTON, MB_OK, ...). The macros go, so that the seam reads the same
// here as in the portable program; the platform code calls the W functions by their full names
// and takes those constants from the seam.
#pragma once

#include <windows.h>

#undef MessageBox
#undef CreateDirectory
#undef DeleteFile
#undef MapVirtualKey

#undef VK_LBUTTON
#undef VK_RBUTTON
#undef MOUSEEVENTF_LEFTDOWN
#undef MOUSEEVENTF_LEFTUP
#undef MOUSEEVENTF_RIGHTDOWN
#undef MOUSEEVENTF_RIGHTUP
#undef KEYEVENTF_EXTENDEDKEY
#undef KEYEVENTF_KEYUP
#undef MB_OK
#undef MB_YESNOCANCEL
#undef MB_YESNO
#undef MB_ICONERROR
#undef MB_ICONWARNING
#undef MB_ICONINFORMATION
#undef MB_DEFBUTTON3
#undef MB_TOPMOST
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
#undef SW_SHOW
#undef SW_HIDE

#include "platform/Platform.h"  // IWYU pragma: export

// The seam's constants stand where the macros stood, under their Windows names.
namespace tappero::win32 {
using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::SW_HIDE;
using platform::SW_SHOW;
using platform::VK_LBUTTON;
using platform::VK_RBUTTON;
}  // namespace tappero::win32

// Xlib defines common words as macros (KeyPress, ButtonPress, None, Status): the project's own
// headers that use such words come first, then Xlib. Every file of this platform that meets both
// includes this one before any other header.
#pragma once

// clang-format off
#include "widgets/FormInput.h"
#include "widgets/Widgets.h"
#include "views/Program.h"

#include <X11/Xlib.h>
// clang-format on

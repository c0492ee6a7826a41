// XWindow, inside the layer: the input band kept over one of our windows,
// for the stacking calls that move that window (src/inputband.cpp).
#pragma once

#include <X11/Xlib.h>

namespace xwindow {

// The band over owner, or None.
Window bandOver(Window owner);

} // namespace xwindow

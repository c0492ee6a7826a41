// MainWindow, the sound, quality, frame-rate and camera menus: the drop-down
// menus of the main window's settings row and what choosing an item stores.
// None is built yet; each lands here with its slots.

#include "recording/mainwindow.h"

// MainWindow, account hooks: the login button, the user name and what the
// main window shows for a logged-in user. The login windows themselves live
// in account/; nothing is hooked up yet.

#include "recording/mainwindow.h"

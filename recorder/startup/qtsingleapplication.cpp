/*
 * Passes the arguments straight on; construction adds nothing to QApplication's.
 */
#include "startup/qtsingleapplication.h"

QtSingleApplication::QtSingleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

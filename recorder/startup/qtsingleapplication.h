#pragma once

#include <QApplication>

// The recorder's application object. The single-instance rule itself lives
// in SingleInstanceLock, taken before this object exists; no messages pass
// between instances.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(int &argc, char **argv);
};

#pragma once

// Keeps the desktop out of the tests: addresses handed to the desktop's
// default handler are recorded instead of opened.

#include "windowkit/desktopshell.h"

#include <QList>
#include <QUrl>

class FakeShell : public DesktopShell
{
public:
    FakeShell() { DesktopShell::setInstance(this); }
    ~FakeShell() override { DesktopShell::setInstance(nullptr); }

    QList<QUrl> opened;

protected:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

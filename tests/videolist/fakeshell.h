#pragma once

// Keeps the desktop out of the tests: addresses handed to the desktop's
// default handler or its default application are recorded instead of
// opened; a play then answers playResult.

#include "windowkit/desktopshell.h"

#include <QList>
#include <QUrl>

class FakeShell : public DesktopShell
{
public:
    FakeShell() { DesktopShell::setInstance(this); }
    ~FakeShell() override { DesktopShell::setInstance(nullptr); }

    QList<QUrl> opened;
    Launch playResult = Launch::Started;

protected:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    Launch openWithDefaultApplication(const QUrl &file) override
    {
        opened.append(file);
        return playResult;
    }
};

#pragma once

#include <QString>
#include <QUrl>

// The hand-over of recordings to the desktop: the default player and the file
// manager. One seam for both, so tests can keep the desktop out of the way.
//
//   DesktopShell::playFile(path)     the desktop's default application for
//                                    the file's type, and whether there is one
//   DesktopShell::showInFolder(path) the file manager, with the file selected
//                                    where it offers org.freedesktop.FileManager1,
//                                    else the folder opened with the default
//                                    application for folders, and whether
//                                    there is one
//   DesktopShell::openFolder(path)   the folder itself in the file manager
class DesktopShell
{
public:
    virtual ~DesktopShell();

    enum class Launch {
        Started,
        NoApplication, // no application is registered for the file's type
        Failed,        // the file could not be read, or the application not started
    };

    static Launch playFile(const QString &absolutePath);
    static Launch showInFolder(const QString &absolutePath);
    static bool openFolder(const QString &absolutePath);

    // The shell in use; tests install their own (not owned; nullptr restores
    // the real one).
    static DesktopShell *instance();
    static void setInstance(DesktopShell *shell);

protected:
    // Hands an address to the desktop's default handler (QDesktopServices).
    virtual bool openUrl(const QUrl &url);
    // Starts the default application for a local file's type (a folder's
    // too), as the desktop's file manager would (GIO: the shared MIME
    // database and the applications' desktop entries with the user's
    // choices). Unlike openUrl, it tells when no application takes the type.
    virtual Launch openWithDefaultApplication(const QUrl &file);
    // Asks the session's file manager to show the file selected. False when
    // no file manager offers that on the session bus; a call that fails later
    // opens the folder instead.
    virtual bool showItems(const QUrl &file);
};

#include "windowkit/desktopshell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

const char fileManagerService[] = "org.freedesktop.FileManager1";
const char fileManagerPath[] = "/org/freedesktop/FileManager1";

DesktopShell *&current()
{
    static DesktopShell *shell = nullptr;
    return shell;
}

bool fileManagerOffered(const QDBusConnection &bus)
{
    QDBusConnectionInterface *iface = bus.interface();
    if (!iface)
        return false;
    const QString name = QString::fromLatin1(fileManagerService);
    if (iface->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = iface->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(name);
}

} // namespace

DesktopShell::~DesktopShell() = default;

DesktopShell *DesktopShell::instance()
{
    static DesktopShell real;
    return current() ? current() : &real;
}

void DesktopShell::setInstance(DesktopShell *shell)
{
    current() = shell;
}

bool DesktopShell::playFile(const QString &absolutePath)
{
    return instance()->openUrl(QUrl::fromLocalFile(absolutePath));
}

bool DesktopShell::showInFolder(const QString &absolutePath)
{
    DesktopShell *shell = instance();
    const QUrl file = QUrl::fromLocalFile(absolutePath);
    if (shell->showItems(file))
        return true;
    return shell->openUrl(QUrl::fromLocalFile(QFileInfo(absolutePath).absolutePath()));
}

bool DesktopShell::openFolder(const QString &absolutePath)
{
    return instance()->openUrl(QUrl::fromLocalFile(absolutePath));
}

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::showItems(const QUrl &file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !fileManagerOffered(bus))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(fileManagerService), QString::fromLatin1(fileManagerPath),
                                       QString::fromLatin1(fileManagerService), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow file manager never stalls the window; when the
    // call fails after all, the folder is opened instead.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher *w) {
        if (w->isError()) {
            qDebug("file manager refused ShowItems: %s", qPrintable(w->error().message()));
            instance()->openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
        }
        w->deleteLater();
    });
    return true;
}

// The desktop hand-over of recordings (see desktopshell.h). GUI thread.
#include "windowkit/desktopshell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>

// GLib names a structure field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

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

DesktopShell::Launch DesktopShell::playFile(const QString &absolutePath)
{
    return instance()->openWithDefaultApplication(QUrl::fromLocalFile(absolutePath));
}

// Without a file manager on the session bus the folder goes to the default
// application for folders as GIO finds it, which, unlike QDesktopServices
// (or xdg-open behind it), tells when there is none.
DesktopShell::Launch DesktopShell::showInFolder(const QString &absolutePath)
{
    DesktopShell *shell = instance();
    const QUrl file = QUrl::fromLocalFile(absolutePath);
    if (shell->showItems(file))
        return Launch::Started;
    return shell->openWithDefaultApplication(QUrl::fromLocalFile(QFileInfo(absolutePath).absolutePath()));
}

bool DesktopShell::openFolder(const QString &absolutePath)
{
    return instance()->openUrl(QUrl::fromLocalFile(absolutePath));
}

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

DesktopShell::Launch DesktopShell::openWithDefaultApplication(const QUrl &file)
{
    const QByteArray uri = file.toEncoded();
    GFile *target = g_file_new_for_uri(uri.constData());
    GError *error = nullptr;
    GAppInfo *application = g_file_query_default_handler(target, nullptr, &error);
    Launch result = Launch::Started;
    if (!application) {
        // NOT_SUPPORTED: the type is known, but nothing is registered for it.
        result = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ? Launch::NoApplication : Launch::Failed;
    } else {
        GList uris = {const_cast<char *>(uri.constData()), nullptr, nullptr};
        if (!g_app_info_launch_uris(application, &uris, nullptr, &error))
            result = Launch::Failed;
        g_object_unref(application);
    }
    if (error) {
        qWarning("no application started for %s: %s", uri.constData(), error->message);
        g_error_free(error);
    }
    g_object_unref(target);
    return result;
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
            instance()->openWithDefaultApplication(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
        }
        w->deleteLater();
    });
    return true;
}

// Show in folder over a real session bus (the test runs inside
// dbus-run-session) with a stand-in file manager on its own connection.

#include "fakeshell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QtTest>

// Answers ShowItems on the FileManager1 interface. QDBusContext lets the slot send an error reply
// when refuse is set instead of the normal empty reply; shown keeps each call's URI list.
class FakeFileManager
    : public QObject
    , protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    bool refuse = false;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        if (refuse) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
            return;
        }
        shown.append(uris);
    }
};

class ShowInFolderTest : public QObject
{
    Q_OBJECT

    QDBusConnection fileManagerBus{
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"))};
    FakeFileManager fileManager;

    // Registers on a connection of its own, so the name belongs to another bus peer than the
    // session connection the code under test uses. QTRY waits until the bus itself reports the
    // name in the asked state, so the next call sees it.
    void offerFileManager(bool offered)
    {
        const QString name = QStringLiteral("org.freedesktop.FileManager1");
        if (offered) {
            QVERIFY(fileManagerBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                                  QDBusConnection::ExportAllSlots));
            QVERIFY(fileManagerBus.registerService(name));
        } else {
            fileManagerBus.unregisterService(name);
            fileManagerBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
        QTRY_COMPARE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value(), offered);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run this test inside dbus-run-session");
        QVERIFY(fileManagerBus.isConnected());
    }

    void fileManagerShowsTheFileSelected()
    {
        FakeShell shell;
        offerFileManager(true);
        fileManager.refuse = false;
        fileManager.shown.clear();
        const QString path = QStringLiteral("/home/u/Desktop/Tamberlyn/录屏 1.mp4");
        QCOMPARE(DesktopShell::showInFolder(path), DesktopShell::Launch::Started);
        QTRY_COMPARE(fileManager.shown.size(), 1);
        // The single URI is the fully encoded file URL; the next line checks that a path with a
        // space and non-ASCII characters comes back unchanged from it.
        QCOMPARE(fileManager.shown.at(0), QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
        QCOMPARE(QUrl(fileManager.shown.at(0).at(0)).toLocalFile(), path);
        // Gives a fallback open time to show up before checking that the shell was never asked.
        QTest::qWait(100);
        QVERIFY(shell.opened.isEmpty());
        offerFileManager(false);
    }

    // An error reply from the file manager must still count as Started, with the parent folder
    // opened through the desktop instead.
    void refusingFileManagerOpensTheFolder()
    {
        FakeShell shell;
        offerFileManager(true);
        fileManager.refuse = true;
        QCOMPARE(DesktopShell::showInFolder(QStringLiteral("/tmp/rec/x.mp4")), DesktopShell::Launch::Started);
        QTRY_COMPARE(shell.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/rec"))}));
        offerFileManager(false);
    }

    // Relies on the previous tests having unregistered the name, so nobody offers ShowItems here
    // and the folder opens at once.
    void withoutFileManagerTheFolderOpens()
    {
        FakeShell shell;
        fileManager.shown.clear();
        QCOMPARE(DesktopShell::showInFolder(QStringLiteral("/tmp/rec/x.mp4")), DesktopShell::Launch::Started);
        QCOMPARE(shell.opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/rec"))}));
        QVERIFY(fileManager.shown.isEmpty());
    }
};

QTEST_MAIN(ShowInFolderTest)
#include "tst_showinfolder.moc"

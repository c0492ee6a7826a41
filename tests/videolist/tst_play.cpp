// Playing a recording with the desktop's default application, found as the
// desktop finds it (GIO): the system's MIME database and, in place of the
// system's applications, a data folder of the test's own holding a stand-in
// player for MP4 only, which notes each file it is given. A type no
// application takes is told in the recorder's own box on a real X server.
// Showing a recording in its folder finds no file manager on the session bus
// (there is none) and none for folders in this world either, and says so in
// the same way; run with CORRABEC_TEST_FILE_MANAGER set, the world holds a
// stand-in file manager, which is given the folder.
#include "formchild.h"
#include "mediafixture.h"
#include "scnlibdouble.h"

#include "recording/loaddingfileinfothread.h"
#include "recording/mainwindow.h"
#include "recording/videolistitemwidget.h"
#include "store/settingsstore.h"
#include "windowkit/desktopshell.h"
#include "windowkit/messageboxdialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(DesktopShell::Launch)

namespace {

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestPlay : public QObject
{
    Q_OBJECT

    QTemporaryDir world;
    QString played; // one line per file the stand-in player was given
    QString mp4, flv;

    static bool withFileManager() { return qEnvironmentVariableIsSet("CORRABEC_TEST_FILE_MANAGER"); }
    // One line per folder the stand-in file manager was given.
    QString browsed() const { return world.filePath("browsed"); }

    // What a box of the main window said when a button of the list's only
    // row was clicked (the click runs to its end, box and all): its title
    // and text, and whether it reached the screen; empty when none showed.
    struct Told
    {
        QString title, text;
        bool painted = false;
    };
    static Told clickInList(MainWindow *window, const char *button)
    {
        QTest::mouseClick(formChild<QPushButton>(window, "btn_reclist"), Qt::LeftButton);
        auto *list = formChild<QListWidget>(window, "listWidget");
        Told told;
        if (!QTest::qWaitFor([list] { return list->count() == 1; }, 10000))
            return told;
        QWidget *row = list->itemWidget(list->item(0));
        auto *poll = new QTimer(window);
        QObject::connect(poll, &QTimer::timeout, window, [&] {
            for (auto *box : window->findChildren<MessageBoxDialog *>()) {
                if (!box->isVisible())
                    continue;
                poll->stop();
                auto *tips = formChild<QLabel>(box, "label_tips");
                told.painted = QTest::qWaitFor([tips] { return paintedAsShown(tips); }, 10000);
                told.title = formChild<QLabel>(box, "label")->text();
                told.text = tips->text();
                QTest::mouseClick(formChild<QPushButton>(box, "btn_ok"), Qt::LeftButton);
                return;
            }
        });
        poll->start(20);
        QTest::mouseClick(formChild<QPushButton>(row, button), Qt::LeftButton);
        poll->stop();
        return told;
    }

    static void closeWindow(std::unique_ptr<MainWindow> &window)
    {
        QVERIFY(!formChild<QWidget>(window.get(), "ShadowWindowObj")->isVisible());
        window.reset();
        // The region frame and the floating bar live for the process.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->inherits("regionWnd") || widget->inherits("recFloatWnd"))
                delete widget;
        LoaddingFileInfoThread::waitForReaders();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(world.isValid());
        played = world.filePath("played");
        // Only the system's MIME types; its applications stay out.
        QVERIFY(QDir(world.path()).mkpath("system"));
        QVERIFY(QFile::link("/usr/share/mime", world.filePath("system/mime")));
        qputenv("XDG_DATA_DIRS", world.filePath("system").toUtf8());

        const QString player = world.filePath("player.sh");
        QVERIFY(writeFile(player, QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(played).toUtf8()));
        QVERIFY(QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QVERIFY(QDir().mkpath(applications));
        QVERIFY(writeFile(applications + "/standin-player.desktop",
                          QString("[Desktop Entry]\nType=Application\nName=Stand-in player\nExec=%1 %f\n"
                                  "MimeType=video/mp4;\n")
                              .arg(player)
                              .toUtf8()));
        if (withFileManager()) {
            const QString manager = world.filePath("filemanager.sh");
            QVERIFY(writeFile(manager, QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(browsed()).toUtf8()));
            QVERIFY(QFile::setPermissions(manager, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(writeFile(applications + "/standin-files.desktop",
                              QString("[Desktop Entry]\nType=Application\nName=Stand-in files\nExec=%1 %f\n"
                                      "MimeType=inode/directory;\n")
                                  .arg(manager)
                                  .toUtf8()));
        }
        // The index of types to applications, as a package's installation makes it.
        QCOMPARE(QProcess::execute("update-desktop-database", {applications}), 0);

        QVERIFY(QDir(world.path()).mkpath("media"));
        mp4 = makeMedia(world.filePath("media"), "20210625_133421", "mp4", 1);
        flv = makeMedia(world.filePath("media"), "20210625_133500", "flv", 1);
        QVERIFY(!mp4.isEmpty() && !flv.isEmpty());
    }

    void init() { QFile::remove(played); }

    void defaultApplicationOfTheType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<DesktopShell::Launch>("launch");
        QTest::newRow("mp4: the stand-in") << mp4 << DesktopShell::Launch::Started;
        QTest::newRow("mp4 named with blanks and quotes")
            << world.filePath("media/my clip 'one' \"two\".mp4") << DesktopShell::Launch::Started;
        QTest::newRow("flv: no application") << flv << DesktopShell::Launch::NoApplication;
        QTest::newRow("a file gone") << world.filePath("media/gone.mp4") << DesktopShell::Launch::Failed;
    }

    void defaultApplicationOfTheType()
    {
        QFETCH(QString, file);
        QFETCH(DesktopShell::Launch, launch);
        if (!file.contains("gone") && !QFile::exists(file))
            QVERIFY(QFile::copy(mp4, file));
        QCOMPARE(DesktopShell::playFile(file), launch);
        if (launch == DesktopShell::Launch::Started)
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(played), QStringList{file}, 10000);
        else
            QVERIFY(!QFile::exists(played)); // told before anything could start
    }

    // The main window's list: 播放 plays what has a player and tells, in its
    // own box, what has none.
    void playFromTheList_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("told");
        QTest::newRow("mp4 plays") << "mp4" << false;
        QTest::newRow("flv has no player") << "flv" << true;
    }

    void playFromTheList()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, told);
        ScnLibDouble::reset();
        QTemporaryDir saved;
        const QString file = saved.filePath("20210625_133421." + suffix);
        QVERIFY(QFile::copy(suffix == "mp4" ? mp4 : flv, file));
        writeIni("rec", "recDir", saved.path());

        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const Told box = clickInList(window.get(), "btn_play");

        if (told) {
            QCOMPARE(box.title, QStringLiteral("无法播放"));
            QCOMPARE(box.text, QStringLiteral("电脑上没有可以播放 FLV 文件的程序，请安装视频播放器后再试。"));
            QVERIFY2(box.painted, "the box was never on the screen");
            QVERIFY(!QFile::exists(played));
        } else {
            QVERIFY(box.title.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(played), QStringList{file}, 10000);
        }
        closeWindow(window);
    }

    // 打开文件夹: without a file manager the recorder's own box says so, as
    // for a missing player; with one, the recording's folder opens in it.
    void openFolderFromTheList()
    {
        ScnLibDouble::reset();
        QFile::remove(browsed());
        QTemporaryDir saved;
        QVERIFY(QFile::copy(mp4, saved.filePath("20210625_133421.mp4")));
        writeIni("rec", "recDir", saved.path());
        QCOMPARE(DesktopShell::showInFolder(saved.filePath("20210625_133421.mp4")),
                 withFileManager() ? DesktopShell::Launch::Started : DesktopShell::Launch::NoApplication);
        if (withFileManager()) {
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(browsed()), QStringList{saved.path()}, 10000);
            QFile::remove(browsed());
        }

        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const Told box = clickInList(window.get(), "btn_openFolder");

        if (withFileManager()) {
            QVERIFY(box.title.isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(browsed()), QStringList{saved.path()}, 10000);
        } else {
            QCOMPARE(box.title, QStringLiteral("无法打开文件夹"));
            QCOMPARE(box.text, QStringLiteral("电脑上没有可以打开文件夹的程序，请安装文件管理器后再试。"));
            QVERIFY2(box.painted, "the box was never on the screen");
            QVERIFY(!QFile::exists(browsed()));
        }
        QVERIFY(!QFile::exists(played));
        closeWindow(window);
    }
};

QTEST_MAIN(TestPlay)
#include "tst_play.moc"

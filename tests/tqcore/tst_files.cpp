// The core library's folders and files: XDG folders, folder creation, the
// folder-tree removal with links, the progress-file tail (also of a real
// ffmpeg run) and the in-use test.

#include "tqfiles.h"
#include "tqpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tqtestutil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

// Qt Test runs the private slots in the order they are declared, and fills progressTail from the
// rows of progressTail_data, matched by name.
class TstFiles : public QObject
{
    Q_OBJECT

private slots:
    void xdgFolders();
    void desktopFromUserDirs();
    void makeDirectories();
    void deleteTreeKeepsOutsideOfLinks();
    void deleteTreeRefusals();
    void deleteTreeStopsAtFirstFailure();
    void progressTail_data();
    void progressTail();
    void progressOfRealFfmpeg();
    void fileInUse();
};

void TstFiles::xdgFolders()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // The expected paths below are built from these two variables, so the test environment must
    // set both.
    QVERIFY(!config.isEmpty() && !data.isEmpty());
    // Each row pairs what the library returns with the path expected from the XDG variables, the
    // home folder and the temporary folder.
    const struct
    {
        std::wstring got;
        QString expected;
    } cases[] = {
        {SpecialFolderPath(TqFolder::RoamingAppData), config},
        {LocalAppDataDir(), data},
        {SpecialFolderPath(TqFolder::Programs), data + "/applications"},
        {SpecialFolderPath(TqFolder::CommonPrograms), data + "/applications"},
        {SpecialFolderPath(TqFolder::ProgramFiles), QDir::homePath() + "/.local/opt"},
        {SpecialFolderPath(TqFolder::Temp), QDir::tempPath()},
        {DesktopDir(), QDir::homePath() + "/Desktop"},
        {DataDir(), data + "/tq/data"},
        {ImagesDir(), data + "/tq/data/images"},
        {LogsDir(), data + "/tq/data/logs"},
        {TqDataDir(), data + "/tq/data/tq"},
        {LogDir(), data + "/tq/data/tqlog"},
        {ConfigIniPath(), data + "/tq/data/tq/tq.ini"},
        {PaintingIniPath(), data + "/tq/data/tq/tqpainting.ini"},
        {RoamingDataDir(), config + "/Roaming/data/tq/data"},
        {UserIniPath(), config + "/Roaming/data/tq/data/user.ini"},
    };
    for (const auto &c : cases)
        QCOMPARE(q(c.got), c.expected);
    // user.ini sits in RoamingDataDir; nothing was created on the way.
    QCOMPARE(QFileInfo(q(UserIniPath())).path(), q(RoamingDataDir()));
    // Working out the paths must create no folders, so the Roaming folder under the config folder
    // is still absent.
    QVERIFY(!QFileInfo::exists(config + "/Roaming"));

    // An XDG variable that is not absolute counts as unset.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    // An empty variable also counts as unset, so the data folder falls back to .local/share under
    // the home folder.
    qputenv("XDG_DATA_HOME", "");
    QCOMPARE(q(SpecialFolderPath(TqFolder::RoamingAppData)), QDir::homePath() + "/.config");
    QCOMPARE(q(LocalAppDataDir()), QDir::homePath() + "/.local/share");
    // Restores both variables, so that later slots such as desktopFromUserDirs see the test
    // environment's folders again.
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_HOME", data.toUtf8());
}

void TstFiles::desktopFromUserDirs()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A user-dirs.dirs file in the config folder overrides the desktop folder, and the $HOME in
    // its value ends up as the home path.
    QVERIFY(writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"));
    QCOMPARE(q(DesktopDir()), QDir::homePath() + "/桌面");
    // Removed so that the config folder is left as it was found.
    QFile::remove(config + "/user-dirs.dirs");
}

void TstFiles::makeDirectories()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    // A backslash counts as a separator, so "a\b/c" makes a, a/b and a/b/c; the call returns 0
    // here and also on the failure below.
    QCOMPARE(MakeDirectories(w(base + "/a\\b/c")), 0);
    QVERIFY(QFileInfo(base + "/a/b/c").isDir());
    // New folders get no read permission for group or others.
    QCOMPARE(QFileInfo(base + "/a/b/c").permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QCOMPARE(MakeDirectories(w(base + "/a/b/c/d/")), 0); // existing parents left alone
    QVERIFY(QFileInfo(base + "/a/b/c/d").isDir());
    QVERIFY(writeFile(base + "/file", "x"));
    QCOMPARE(MakeDirectories(w(base + "/file/sub")), 0); // fails quietly
    QVERIFY(!QFileInfo::exists(base + "/file/sub"));
}

void TstFiles::deleteTreeKeepsOutsideOfLinks()
{
    QTemporaryDir tmp;
    const QString tree = tmp.path() + "/tree", outside = tmp.path() + "/outside";
    QVERIFY(writeFile(outside + "/keep/precious.txt", "data"));
    QVERIFY(writeFile(outside + "/single.txt", "data"));
    QVERIFY(writeFile(tree + "/a.txt", "1"));
    QVERIFY(writeFile(tree + "/sub/deeper/b.txt", "2"));
    QVERIFY(writeFile(tree + "/.hidden/c", "3"));
    // The tree holds links that must be removed without being followed: a folder link and a file
    // link whose targets must survive, a dangling link, and a link back to the tree itself that
    // would loop.
    QVERIFY(QFile::link(outside, tree + "/link-to-folder"));
    QVERIFY(QFile::link(outside + "/single.txt", tree + "/sub/link-to-file"));
    QVERIFY(QFile::link(tmp.path() + "/nowhere", tree + "/dangling"));
    QVERIFY(QFile::link(tree, tree + "/sub/loop"));
    // A FIFO is neither a file nor a folder, yet it must go too.
    QVERIFY(::mkfifo(QFile::encodeName(tree + "/fifo").constData(), 0600) == 0);

    // A trailing slash on the path is accepted.
    QVERIFY(DeleteDirectoryTree(w(tree + "/")));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(QFileInfo(outside + "/keep/precious.txt").isFile());
    QVERIFY(QFileInfo(outside + "/single.txt").isFile());
}

void TstFiles::deleteTreeRefusals()
{
    QTemporaryDir tmp;
    QVERIFY(writeFile(tmp.path() + "/real/file", "x"));
    QVERIFY(QFile::link(tmp.path() + "/real", tmp.path() + "/link"));
    const struct
    {
        QString path;
    } cases[] = {{""}, {"/"}, {"a"}, {tmp.path() + "/missing"}, {tmp.path() + "/real/file"}, {tmp.path() + "/link"}};
    for (const auto &c : cases)
        QVERIFY2(!DeleteDirectoryTree(w(c.path)), qPrintable(c.path));
    QVERIFY(QFileInfo(tmp.path() + "/real/file").isFile());
    // The refused link is still there as a link, not only its target.
    QVERIFY(QFileInfo(tmp.path() + "/link").isSymLink());
}

void TstFiles::deleteTreeStopsAtFirstFailure()
{
    // An entry in a folder without write permission cannot be removed. Root
    // ignores permissions, so the removal then runs as another user, in a
    // folder that user can reach.
    QTemporaryDir tmp("/tmp/tqcore-deltree-XXXXXX");
    QVERIFY(tmp.isValid());
    // Owner rwx and others execute only, so user 65534 can pass through this folder to the tree
    // without listing it.
    QVERIFY(
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
    const QString tree = tmp.path() + "/tree";
    QVERIFY(writeFile(tree + "/locked/stays.txt", "x"));
    const QByteArray treeNative = QFile::encodeName(tree);
    // The child process does the removal, so that the uid change never touches the test process
    // itself.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            // As root, the tree is handed to uid and gid 65534 before switching to them; exit code
            // 3 means this setup failed, 4 that the chmod failed, 1 that the removal claimed
            // success, and 0 that it reported failure.
            const QByteArray cmd = "chown -R 65534:65534 " + QFile::encodeName(tmp.path());
            if (std::system(cmd.constData()) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        }
        // Mode 0500 takes away write permission on locked, so stays.txt cannot be unlinked from
        // it.
        if (::chmod((treeNative + "/locked").constData(), 0500) != 0)
            ::_exit(4);
        // Mode 0700 is restored right after, so the temporary folder can be cleaned up afterwards.
        const bool removed = DeleteDirectoryTree(w(tree));
        ::chmod((treeNative + "/locked").constData(), 0700);
        ::_exit(removed ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // reported false
    // The removal stopped at the locked folder, and the file in it is still there.
    QVERIFY(QFileInfo(tree + "/locked/stays.txt").isFile());
}

void TstFiles::progressTail_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<qint64>("outTimeMs");
    QTest::addColumn<qint64>("totalSize");
    // Each block follows ffmpeg's -progress format: key=value lines, closed by a progress= line.
    const QByteArray block1 = "frame=10\nout_time_ms=1500000\ntotal_size=4096\nprogress=continue\n";
    const QByteArray block2 = "frame=20\nout_time_ms=2500000\ntotal_size=8192\nprogress=end\n";
    // The last block counts, and out_time_ms is in microseconds, so 2500000 gives 2500 ms.
    QTest::newRow("ended") << block1 + block2 << true << qint64(2500) << qint64(8192);
    QTest::newRow("still running") << block1 << false << qint64(1500) << qint64(4096);
    // A progress=end with total_size 0 is not reported as finished.
    QTest::newRow("ended with nothing written")
        << QByteArray("out_time_ms=0\ntotal_size=0\nprogress=end\n") << false << qint64(0) << qint64(0);
    // "N/A" reads as size 0, so the end is not reported as finished either; 40000 µs gives 40 ms.
    QTest::newRow("size not known yet") << QByteArray("total_size=N/A\nout_time_ms=40000\nprogress=end\n") << false
                                        << qint64(40) << qint64(0);
    // Only the last 230 bytes count: older blocks far above are not read.
    QByteArray long_;
    for (int i = 0; i < 200; ++i)
        long_ += "total_size=999999\nout_time_ms=999999000\nprogress=continue\n";
    // The last 230 bytes are 212 spaces, then "\nout_time_ms=3000\n" (18 bytes), so no earlier
    // block is read: 3000 µs gives 3 ms and the size stays 0.
    long_ += QByteArray(230, ' ') + "\nout_time_ms=3000\n";
    QTest::newRow("long file") << long_ << false << qint64(3) << qint64(0);
    // Reading stops at progress=end, so the size stays 10 and the later 20 is never read.
    QTest::newRow("lines after the end are not read")
        << QByteArray("total_size=10\nprogress=end\ntotal_size=20\n") << true << qint64(0) << qint64(10);
    // With no newline there is no line to parse, so every field stays zero.
    QTest::newRow("no line end at all") << QByteArray(5000, 'x') << false << qint64(0) << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << qint64(0);
}

void TstFiles::progressTail()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, finished);
    QFETCH(qint64, outTimeMs);
    QFETCH(qint64, totalSize);
    QTemporaryDir tmp;
    QVERIFY(writeFile(tmp.path() + "/progress.txt", content));
    const TqProgress p = ReadProgressFile(w(tmp.path() + "/progress.txt"));
    QCOMPARE(p.finished, finished);
    QCOMPARE(qint64(p.outTimeMs), outTimeMs);
    QCOMPARE(qint64(p.totalSize), totalSize);
}

void TstFiles::progressOfRealFfmpeg()
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out.mp4", progress = tmp.path() + "/progress.txt";
    QProcess ffmpeg;
    // Two seconds of the lavfi test source at 10 frames per second, 160x120, encoded to MP4;
    // -progress makes ffmpeg write key=value blocks to the progress file.
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:rate=10:size=160x120",
                  "-f", "mp4", out, "-progress", progress});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    const TqProgress p = ReadProgressFile(w(progress));
    QVERIFY(p.finished);
    // The last total_size ffmpeg reports is the size of the finished file.
    QCOMPARE(qint64(p.totalSize), QFileInfo(out).size());
    // ffmpeg's "out_time_ms" is in microseconds; the record holds milliseconds
    // and must agree with its "out_time" clock text.
    QFile f(progress);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QByteArray clock;
    for (const QByteArray &line : lines) {
        if (line.startsWith("out_time="))
            clock = line.mid(9);
    }
    // out_time looks like "00:00:01.900000", and left(12) keeps "00:00:01.900", which is 1900 ms.
    const QTime t = QTime::fromString(QString::fromLatin1(clock.left(12)), "hh:mm:ss.zzz");
    QVERIFY2(t.isValid(), clock.constData());
    QCOMPARE(qint64(p.outTimeMs), qint64(t.msecsSinceStartOfDay()));
    // The end time of the two-second source falls in (1000, 2000] ms.
    QVERIFY(p.outTimeMs > 1000 && p.outTimeMs <= 2000);
}

void TstFiles::fileInUse()
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/f.bin";
    QVERIFY(writeFile(file, "x"));
    // An unlocked file that exists counts as not in use.
    QVERIFY(!IsFileInUse(w(file)));
    // A missing file counts as in use.
    QVERIFY(IsFileInUse(w(tmp.path() + "/missing")));
    QVERIFY(IsFileInUse(w(tmp.path()))); // a folder cannot be opened for writing
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // An open descriptor alone does not make the file in use.
    QVERIFY(!IsFileInUse(w(file))); // open without a lock
    // An exclusive flock held by this same process, on its own descriptor, is enough for the file
    // to count as in use.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    QVERIFY(IsFileInUse(w(file)));
    QCOMPARE(::flock(fd, LOCK_UN), 0);
    QVERIFY(!IsFileInUse(w(file)));
    ::close(fd);
}

// Runs under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"

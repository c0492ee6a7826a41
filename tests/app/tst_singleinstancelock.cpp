// The one-recorder-per-user lock: held while its owner lives, free again
// however the owner ends, and never passed on to programs the recorder starts.

#include "startup/singleinstancelock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestSingleInstanceLock : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;

private slots:
    // Every lock in these tests must meet in one file, so the runtime folder is pointed at a
    // private temporary folder before any lock is made.
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QCOMPARE(QFileInfo(SingleInstanceLock::lockFilePath()).path(), m_runtime.path());
    }

    // Runtime folders that are not the user's own (the one named and Qt's
    // fallback in the temporary folder, planted by somebody else) are not
    // used: no lock file there nor anywhere else, and nobody kept out.
    void foreignRuntimeFolderIsNotUsed()
    {
        // Giving folders to another owner needs chown, which only root can do.
        if (::getuid() != 0)
            QSKIP("needs folders owned by another user");
        QTemporaryDir foreign, tmp;
        const QString fallback = tmp.filePath(QStringLiteral("runtime-root"));
        QVERIFY(QDir().mkpath(fallback));
        for (const QString &dir : {foreign.path(), fallback})
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(foreign.path()));
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const QString path = SingleInstanceLock::lockFilePath();
        SingleInstanceLock lock;
        const bool acquired = lock.acquire();
        // The environment is restored before any check, so a failing one cannot leave later tests
        // pointing at foreign folders.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qputenv("TMPDIR", oldTmp);
        // With no folder of its own, the path is empty and acquire still reports success. No lock
        // file is written anywhere, including the root folder.
        QCOMPARE(path, QString());
        QVERIFY(acquired);
        QVERIFY(QDir(foreign.path()).isEmpty());
        QVERIFY(QDir(fallback).isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("/{2E2CF0C3-2C14-4D18-9EC1-F1CB5CF086AA}.lock")));
    }

    void heldUntilDestroyed()
    {
        auto first = std::make_unique<SingleInstanceLock>();
        QVERIFY(first->acquire());
        SingleInstanceLock second;
        QVERIFY(!second.acquire());
        first.reset();
        QVERIFY(second.acquire());
    }

    // The child takes the lock and sends 'y' or 'n' through the pipe. The parent tests only after
    // that byte arrives, so it cannot race ahead of the child. pause keeps the child alive until
    // SIGKILL. waitpid reaps the child, so acquire is retried only after the kernel has ended it.
    void killedOwnerLetsTheNextIn()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            SingleInstanceLock lock;
            const char held = lock.acquire() ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(held, 'y');

        SingleInstanceLock next;
        QVERIFY(!next.acquire());
        ::kill(child, SIGKILL);
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        QVERIFY(next.acquire());
    }

    // The lock stays free for others after its owner ends, even though a process the owner started
    // is still running. That process must not hold the lock.
    void programsStartedByTheOwnerDoNotKeepIt()
    {
        auto owner = std::make_unique<SingleInstanceLock>();
        QVERIFY(owner->acquire());
        QProcess player;
        player.start("sleep", {"30"});
        QVERIFY(player.waitForStarted());
        owner.reset();

        SingleInstanceLock next;
        QVERIFY(next.acquire());
        player.kill();
        player.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstanceLock)
#include "tst_singleinstancelock.moc"

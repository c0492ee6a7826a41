// A started program kept in reach (StartedProgram), as the recorder keeps
// its tool program so that its exit ends it for certain: real processes
// (small shell scripts) that end when told, that end on SIGTERM, that ignore
// SIGTERM, or that are stopped; one that is let go runs on.
#include "toolprogram.h"

#include <QtTest>

#include <csignal>

namespace {

bool alive(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A zombie waiting for its parent (here: whoever adopted it) has ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

} // namespace

class TestStartedProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QList<qint64> m_started;

    // An executable shell script of that body, which finds its folder in
    // $dir; it marks there when it is "ready", and its SIGTERM handler, where
    // it has one, leaves the mark "term".
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\ndir=$(dirname \"$0\")\n" + body + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString termMark() const { return m_dir.filePath(QStringLiteral("term")); }

private slots:
    void cleanup()
    {
        for (qint64 pid : qAsConst(m_started))
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        m_started.clear();
        QFile::remove(termMark());
        QFile::remove(m_dir.filePath(QStringLiteral("ready")));
    }

    // What end() must do with each kind of program: ended in every case,
    // by the gentlest means that works.
    void endEndsIt_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("termed");
        const QByteArray marksTerm = "trap 'echo term > \"$dir/term\"; kill $child; exit 0' TERM\n"
                                     "sleep %1 & child=$!\n"
                                     ": > \"$dir/ready\"\n"
                                     "wait $child";
        const QByteArray ignoresTerm = "trap '' TERM\n: > \"$dir/ready\"\nexec sleep 60";
        // Told to end beforehand, it ends within the wait: no signal.
        QTest::newRow("ends by itself within the wait")
            << QByteArray(marksTerm).replace("%1", "0.3") << false << 20000 << false;
        // Not told (or not listening): SIGTERM first, which it takes.
        QTest::newRow("takes SIGTERM") << QByteArray(marksTerm).replace("%1", "60") << false << 0 << true;
        // Ignores SIGTERM, stopped or not: SIGKILL after the grace.
        QTest::newRow("ignores SIGTERM") << ignoresTerm << false << 0 << false;
        QTest::newRow("stopped and ignores SIGTERM") << ignoresTerm << true << 0 << false;
    }

    void endEndsIt()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, stop);
        QFETCH(int, waitMs);
        QFETCH(bool, termed);
        StartedProgram program;
        QVERIFY(program.start(script(QStringLiteral("program"), body)));
        const qint64 pid = program.processId();
        m_started << pid;
        QVERIFY(pid > 0);
        // Its trap is set once it has marked itself ready.
        QTRY_VERIFY(QFile::exists(m_dir.filePath(QStringLiteral("ready"))));
        if (stop)
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

        QVERIFY(program.end(waitMs));
        QVERIFY(!program.isRunning());
        QVERIFY(!alive(pid));
        QCOMPARE(QFile::exists(termMark()), termed);
    }

    // Let go (destroyed, or replaced by a new start), a program runs on:
    // the recorder's window going does not end its tool.
    void lettingGoLeavesItRunning()
    {
        const QString path = script(QStringLiteral("sleeper"), "exec sleep 60");
        qint64 first = 0, second = 0;
        {
            StartedProgram program;
            QVERIFY(program.start(path));
            first = program.processId();
            m_started << first;
            QVERIFY(program.start(path));
            second = program.processId();
            m_started << second;
            QVERIFY(first != second);
            QVERIFY(alive(first));
        }
        QVERIFY(alive(first));
        QVERIFY(alive(second));
    }

    void missingProgram()
    {
        StartedProgram program;
        QVERIFY(!program.start(m_dir.filePath(QStringLiteral("nothing-here"))));
        QCOMPARE(program.processId(), qint64(0));
        QVERIFY(!program.isRunning());
        QVERIFY(program.end());
    }
};

QTEST_MAIN(TestStartedProgram)
#include "tst_startedprogram.moc"

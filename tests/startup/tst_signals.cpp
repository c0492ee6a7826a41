// The real recorder ended by the signals a session's end sends (SIGTERM at a
// logout or a shut-down, SIGHUP when its terminal goes, SIGINT for Ctrl+C)
// while it records, on a real X server with a sound server: it ends as its
// exit does. The recording is finished (an AVI with its index and its frame
// count, which ffprobe and ffmpeg read whole), the program ends with status
// 0, and the tool program it started is gone. A start still in its countdown
// records nothing.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "toolprogram.h"
#include "xkeyboard.h"
// Xlib's macros last, after every Qt header.
#include "recorderprocess.h"

#include <csignal>

namespace {

const QString kToolName = QStringLiteral("CorrabecTool");

quint32 le32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// What a player needs of an AVI that was ended properly: the index chunk of
// its first RIFF and the frame count in its main header (both written at the
// end of a recording).
struct AviEnd
{
    bool index = false;
    quint32 totalFrames = 0;
};

AviEnd aviEnd(const QString &path)
{
    AviEnd end;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return end;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return end;
    const qint64 riffEnd = qMin<qint64>(8 + qint64(le32(head, 4)), file.size());
    for (qint64 at = 12; at + 8 <= riffEnd;) {
        file.seek(at);
        const QByteArray chunk = file.read(8);
        const quint32 size = le32(chunk, 4);
        if (chunk.startsWith("idx1"))
            end.index = true;
        if (chunk.startsWith("LIST") && file.read(4) == "hdrl") {
            const QByteArray avih = file.read(8 + 20);
            if (avih.size() == 28 && avih.startsWith("avih"))
                end.totalFrames = le32(avih, 8 + 16);
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return end;
}

double ffprobeDuration(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(30000))
        return -1;
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// ffmpeg's complaints while it decodes the whole file; empty for a clean one.
QByteArray decodeErrors(const QString &path)
{
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
                  QStringLiteral("null"), QStringLiteral("-")});
    if (!decode.waitForFinished(60000))
        return "ffmpeg did not end";
    return decode.readAllStandardError().trimmed() + (decode.exitCode() != 0 ? " (failed)" : "");
}

QFileInfoList recordings(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.avi")}, QDir::Files);
}

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void cleanup()
    {
        if (m_recorder.state() != QProcess::NotRunning) {
            m_recorder.kill();
            m_recorder.waitForFinished(5000);
        }
        // A tool program left by a failed case (processIds: this display's only).
        for (const qint64 pid : processIds(kToolName))
            ::kill(pid_t(pid), SIGKILL);
    }

    void sessionEndFinishesTheRecording_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM (a logout, a shut-down)") << int(SIGTERM);
        QTest::newRow("SIGHUP (the terminal went)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }

    void sessionEndFinishesTheRecording()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir saveRoot;
        const QString folder = saveRoot.filePath(QStringLiteral("Recordings"));
        startRecorderAndTool(folder, false);
        if (QTest::currentTestFailed())
            return;

        // Recording, started by its hotkey.
        QVERIFY(XKeyboard::press(QStringLiteral("ctrl+e")));
        QTRY_VERIFY_WITH_TIMEOUT(recordings(folder).size() == 1 && recordings(folder).first().size() > 0, 20000);
        QTest::qWait(2000); // two seconds of recording

        qint64 ended = 0, toolGone = 0;
        endBySignal(signalNumber, &ended, &toolGone);
        if (QTest::currentTestFailed())
            return;

        const QFileInfoList files = recordings(folder);
        QCOMPARE(files.size(), 1);
        const QString path = files.first().absoluteFilePath();
        const AviEnd end = aviEnd(path);
        QVERIFY2(end.index, "the AVI was finished with its index");
        QVERIFY2(end.totalFrames > 0, "the main header counts the frames");
        const double duration = ffprobeDuration(path);
        QVERIFY2(duration >= 1.5, qPrintable(QString::number(duration)));
        const QByteArray errors = decodeErrors(path);
        QVERIFY2(errors.isEmpty(), errors.constData());
        qInfo("%s: the recorder ended %lld ms after the signal, the tool program %lld ms after it; %s: %.2f s, "
              "%u frames, indexed",
              QTest::currentDataTag(), ended, toolGone, qPrintable(files.first().fileName()), duration,
              end.totalFrames);
    }

    // A start still counting down when the session ends records nothing.
    void sessionEndDuringTheCountdownRecordsNothing()
    {
        QTemporaryDir saveRoot;
        const QString folder = saveRoot.filePath(QStringLiteral("Recordings"));
        startRecorderAndTool(folder, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(XKeyboard::press(QStringLiteral("ctrl+e")));
        // The countdown (about 3 s) is on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!XKeyboard::visibleWindowsNamed(QStringLiteral("Dialog")).isEmpty(), 20000);
        endBySignal(SIGTERM);
        QVERIFY(recordings(folder).isEmpty());
    }

private:
    // The recorder, set to record AVI into folder, with its main window shown
    // (its hotkeys are registered by then) and the tool program it started,
    // which has stored its window.
    void startRecorderAndTool(const QString &folder, bool countDown)
    {
        writeIni(QStringLiteral("rec"), QStringLiteral("recDir"), folder);
        writeIni(QStringLiteral("rec"), QStringLiteral("recFileFormat"), QStringLiteral(".avi"));
        writeIni(QStringLiteral("control"), QStringLiteral("showCountDown"),
                 countDown ? QStringLiteral("1") : QStringLiteral("0"));
        writeIni(QStringLiteral("control"), QStringLiteral("hideMainWnd"), QStringLiteral("0"));
        writeIni(QStringLiteral("wnd"), QStringLiteral("vshwnd"), QString());
        startRecorder(m_recorder, m_service);
        QVERIFY(m_recorder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!XKeyboard::visibleWindowsNamed(QStringLiteral("Corrabec")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processIds(kToolName).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!readIni(QStringLiteral("wnd/vshwnd")).isEmpty(), 20000);
    }

    // Sends the signal: the recorder ends as its exit does, with status 0, and
    // the tool program goes; the milliseconds each took.
    void endBySignal(int signalNumber, qint64 *ended = nullptr, qint64 *toolGone = nullptr)
    {
        QElapsedTimer since;
        since.start();
        QCOMPARE(::kill(pid_t(m_recorder.processId()), signalNumber), 0);
        QVERIFY(m_recorder.waitForFinished(30000));
        if (ended)
            *ended = since.elapsed();
        QCOMPARE(m_recorder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_recorder.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processIds(kToolName).isEmpty(), 10000);
        if (toolGone)
            *toolGone = since.elapsed();
    }

    FakeWebService m_service;
    QProcess m_recorder;
};

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"

// The real recorder ended by the signals a session's end sends (SIGTERM at a
// logout or a shut-down, SIGHUP when its terminal goes, SIGINT for Ctrl+C),
// on a real X server with openbox and a sound server: one signal or a burst
// of ten in 100 ms, while it records, while it is paused, while it counts
// down, while its exit question is open, and just after its window maps. It
// ends as its exit does, with status 0 however many signals come; a
// recording is finished (an AVI with its index and its frame count, which
// ffprobe and ffmpeg read whole); a start still in its countdown records
// nothing; and no tool program is left when the recorder has ended, also
// when the tool had not stored its window yet or has stopped.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSet>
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

qint64 recordingSize(const QString &folder)
{
    const QFileInfoList files = recordings(folder);
    return files.size() == 1 ? files.first().size() : -1;
}

// The ids of the process's visible top-level windows that are at least
// minSize large: its dialogs, not its tooltips. Found by the process, not by
// title, so a dialog's title may change.
QSet<QString> visibleWindowsOf(qint64 pid, const QSize &minSize)
{
    QSet<QString> found;
    const QStringList ids =
        XKeyboard::searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &id : ids) {
        const QRect r = XKeyboard::windowGeometry(id);
        if (r.width() >= minSize.width() && r.height() >= minSize.height())
            found.insert(id);
    }
    return found;
}

bool light(QRgb c, int atLeast)
{
    return qRed(c) >= atLeast && qGreen(c) >= atLeast && qBlue(c) >= atLeast;
}

bool grey(QRgb c)
{
    return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) - qMin(qRed(c), qMin(qGreen(c), qBlue(c))) < 30;
}

// The close button of the main window's title row, read from its pixels:
// the rightmost light grey glyph of the row (the coloured line above it is
// no glyph). Global coordinates; null when there is none.
QPoint closeButtonOf(const QRect &window)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, window.x(), window.y(), window.width(), qMin(window.height(), 64))
                             .toImage();
    auto glyphRows = [&](int x, int *top, int *bottom) {
        bool any = false;
        for (int y = 4; y < image.height(); ++y) {
            const QRgb c = image.pixel(x, y);
            if (light(c, 140) && grey(c)) {
                *top = any ? qMin(*top, y) : y;
                *bottom = any ? qMax(*bottom, y) : y;
                any = true;
            }
        }
        return any;
    };
    int right = -1, left = -1, top = 0, bottom = 0;
    for (int x = image.width() - 1, gap = 0; x >= image.width() / 2; --x) {
        int t = 0, b = 0;
        if (glyphRows(x, &t, &b)) {
            if (right < 0) {
                right = x;
                top = t;
                bottom = b;
            }
            left = x;
            top = qMin(top, t);
            bottom = qMax(bottom, b);
            gap = 0;
        } else if (right >= 0 && ++gap > 4) {
            break;
        }
    }
    if (right < 0)
        return QPoint();
    return window.topLeft() + QPoint((left + right) / 2, (top + bottom) / 2);
}

// Whether the main window's pause button shows its resume look (a play
// triangle, light at the middle of its glyph) rather than its pause look
// (two bars with a dark gap there): the button is the one just left of the
// big red stop button. Read from the window's pixels.
bool showsPaused(const QRect &window)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                             .toImage();
    QRect stop;
    for (int y = 64; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 110 && qBlue(c) < 110)
                stop |= QRect(x, y, 1, 1);
        }
    if (stop.height() < 40)
        return false;
    const QRect band(stop.left() - stop.width() * 6 / 5, stop.top(), stop.width() * 6 / 5, stop.height());
    QRect glyph;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = qMax(0, band.left()); x <= band.right(); ++x)
            if (light(image.pixel(x, y), 215))
                glyph |= QRect(x, y, 1, 1);
    if (glyph.width() < 10)
        return false;
    const QPoint middle = glyph.center();
    int lightAround = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            lightAround += light(image.pixel(middle + QPoint(dx, dy)), 215) ? 1 : 0;
    return lightAround >= 7;
}

// Where each thread of a process stands (name, state, kernel wait), for a
// process that does not end.
QString threadStates(qint64 pid)
{
    QStringList threads;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        auto read = [&](const char *name) {
            QFile file(task + "/" + tid + "/" + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
        };
        const QString stat = read("stat");
        const int close = stat.lastIndexOf(')');
        threads << QStringLiteral("%1 %2 %3 (%4)").arg(tid, read("comm"), stat.mid(close + 2, 1), read("wchan"));
    }
    return threads.join(QStringLiteral("; "));
}

int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// Where the recorder stands when the session ends.
enum class Stage { Recording, Paused, CountingDown, ExitQuestionOpen };

} // namespace

Q_DECLARE_METATYPE(Stage)

class TestSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        XSetErrorHandler(ignoreXError);
        m_dpy = XOpenDisplay(nullptr);
        QVERIFY(m_dpy);
    }

    void cleanupTestCase()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    // Every case starts without a tool program on this display: the display
    // number may be one a finished suite used, whose stopped tool outlived
    // its X server (processIds: this display's only).
    void init() { killTools(); }

    void cleanup()
    {
        if (m_recorder.state() != QProcess::NotRunning) {
            m_recorder.kill();
            m_recorder.waitForFinished(5000);
        }
        killTools(); // left by a failed case, also a stopped one
    }

    void duringARecording_data() { signalRows(true); }
    void duringARecording() { endDuring(Stage::Recording); }

    void duringAPause_data() { signalRows(false); }
    void duringAPause() { endDuring(Stage::Paused); }

    void duringTheCountdown_data() { signalRows(true); }
    void duringTheCountdown() { endDuring(Stage::CountingDown); }

    void withTheExitQuestionOpen_data() { signalRows(false); }
    void withTheExitQuestionOpen() { endDuring(Stage::ExitQuestionOpen); }

    // One SIGTERM soon after the main window maps: the tool program the
    // window started may not have stored its window yet, so no message
    // reaches it; it must end all the same. A tool stopped (SIGSTOP) as soon
    // as it runs never stores it, nor answers.
    void justAfterTheWindowMaps_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("stopTool");
        QTest::newRow("at once") << 0 << false;
        QTest::newRow("0.1 s later") << 100 << false;
        QTest::newRow("0.2 s later") << 200 << false;
        QTest::newRow("the tool stopped from its start") << 0 << true;
    }

    void justAfterTheWindowMaps()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, stopTool);
        QTemporaryDir saveRoot;
        configure(saveRoot.filePath(QStringLiteral("Recordings")), false);
        startRecorder(m_recorder, m_service);
        QVERIFY(m_recorder.waitForStarted());

        qint64 stoppedTool = 0;
        QElapsedTimer clock;
        clock.start();
        Window window = 0;
        // Polled closely: the case is about the first tenths of a second.
        while (clock.elapsed() < 30000) {
            if (stopTool && !stoppedTool) {
                const QList<qint64> tools = processIds(kToolName);
                if (!tools.isEmpty() && ::kill(pid_t(tools.first()), SIGSTOP) == 0)
                    stoppedTool = tools.first();
            }
            window = Window(findWindowByTitle(QStringLiteral("Corrabec")));
            XWindowAttributes attributes;
            if (window && XGetWindowAttributes(m_dpy, window, &attributes) && attributes.map_state == IsViewable)
                break;
            window = 0;
            QThread::msleep(2);
        }
        QVERIFY2(window, "the main window mapped");
        if (delayMs > 0)
            QThread::msleep(ulong(delayMs)); // the case's moment, not a wait for something
        const bool toolStored = !readIni(QStringLiteral("wnd/vshwnd")).isEmpty();
        if (stopTool)
            QVERIFY2(stoppedTool, "the tool program was stopped before the main window mapped");
        endBySignal(SIGTERM, 1);
        qInfo("%s: the tool had %sstored its window when the signal came", QTest::currentDataTag(),
              toolStored ? "" : "not ");
    }

private:
    static void killTools()
    {
        for (const qint64 pid : processIds(kToolName))
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY(processIds(kToolName).isEmpty());
    }

    // The signals, each in a burst of ten; with singles, each alone too.
    static void signalRows(bool singles)
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<int>("count");
        const QList<QPair<const char *, int>> kinds = {
            {"SIGTERM (a logout, a shut-down)", SIGTERM},
            {"SIGINT (Ctrl+C)", SIGINT},
            {"SIGHUP (the terminal went)", SIGHUP},
        };
        for (int count : {1, 10}) {
            if (count == 1 && !singles)
                continue;
            for (const auto &kind : kinds)
                QTest::newRow(qPrintable(QStringLiteral("%1 x%2").arg(QLatin1String(kind.first)).arg(count)))
                    << kind.second << count;
        }
    }

    void endDuring(Stage stage)
    {
        QFETCH(int, signalNumber);
        QFETCH(int, count);
        QTemporaryDir saveRoot;
        const QString folder = saveRoot.filePath(QStringLiteral("Recordings"));
        startRecorderAndTool(folder, stage == Stage::CountingDown);
        if (QTest::currentTestFailed())
            return;
        const QRect window = rootGeometry(Window(findWindowByTitle(QStringLiteral("Corrabec"))));
        QVERIFY(!window.isEmpty());
        // The recorder's dialogs the stage may open: larger than a tooltip.
        const QSize dialogSize(200, 100);
        const QSet<QString> before = visibleWindowsOf(m_recorder.processId(), dialogSize);
        auto newDialogShown = [&] {
            return !(visibleWindowsOf(m_recorder.processId(), dialogSize) - before).isEmpty();
        };

        // Started by its hotkey.
        QVERIFY(XKeyboard::press(QStringLiteral("ctrl+e")));
        if (stage == Stage::CountingDown) {
            // The countdown (about 3 s) is on the screen.
            QTRY_VERIFY_WITH_TIMEOUT(newDialogShown(), 20000);
        } else {
            // Recording: the file is there and grows, for a recording of
            // at least two seconds.
            QTRY_VERIFY_WITH_TIMEOUT(recordingSize(folder) > 0, 20000);
            const qint64 first = recordingSize(folder);
            QElapsedTimer recorded;
            recorded.start();
            QTRY_VERIFY_WITH_TIMEOUT(recordingSize(folder) > first && recorded.elapsed() >= 2000, 20000);
        }
        if (stage == Stage::Paused) {
            QVERIFY(XKeyboard::press(QStringLiteral("ctrl+f")));
            QTRY_VERIFY_WITH_TIMEOUT(showsPaused(window), 10000);
        } else if (stage == Stage::ExitQuestionOpen) {
            const QPoint close = closeButtonOf(window);
            QVERIFY2(!close.isNull(), "the close button is on the screen");
            QVERIFY(XKeyboard::xdotool({QStringLiteral("mousemove"), QString::number(close.x()),
                                        QString::number(close.y()), QStringLiteral("click"), QStringLiteral("1")}));
            QTRY_VERIFY_WITH_TIMEOUT(newDialogShown(), 10000);
        }

        qint64 ended = 0;
        endBySignal(signalNumber, count, &ended);
        if (QTest::currentTestFailed())
            return;

        if (stage == Stage::CountingDown) {
            QVERIFY(recordings(folder).isEmpty());
            return;
        }
        const QFileInfoList files = recordings(folder);
        QCOMPARE(files.size(), 1);
        const QString path = files.first().absoluteFilePath();
        const AviEnd end = aviEnd(path);
        QVERIFY2(end.index, "the AVI was finished with its index");
        QVERIFY2(end.totalFrames > 0, "the main header counts the frames");
        const double duration = ffprobeDuration(path);
        QVERIFY2(duration >= 1.0, qPrintable(QString::number(duration)));
        const QByteArray errors = decodeErrors(path);
        QVERIFY2(errors.isEmpty(), errors.constData());
        qInfo("%s: the recorder ended %lld ms after the first signal; %s: %.2f s, %u frames, indexed",
              QTest::currentDataTag(), ended, qPrintable(files.first().fileName()), duration, end.totalFrames);
    }

    // A window's place on the screen and its size; empty when it is gone.
    QRect rootGeometry(Window window) const
    {
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        if (!window || !XGetWindowAttributes(m_dpy, window, &attributes)
            || !XTranslateCoordinates(m_dpy, window, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child))
            return QRect();
        return QRect(x, y, attributes.width, attributes.height);
    }

    // Set to record AVI into folder, the window kept on the screen.
    static void configure(const QString &folder, bool countDown)
    {
        writeIni(QStringLiteral("rec"), QStringLiteral("recDir"), folder);
        writeIni(QStringLiteral("rec"), QStringLiteral("recFileFormat"), QStringLiteral(".avi"));
        writeIni(QStringLiteral("control"), QStringLiteral("showCountDown"),
                 countDown ? QStringLiteral("1") : QStringLiteral("0"));
        writeIni(QStringLiteral("control"), QStringLiteral("hideMainWnd"), QStringLiteral("0"));
        writeIni(QStringLiteral("wnd"), QStringLiteral("vshwnd"), QString());
    }

    // The recorder with its main window shown (its hotkeys are registered by
    // then) and the tool program it started, which has stored its window.
    void startRecorderAndTool(const QString &folder, bool countDown)
    {
        configure(folder, countDown);
        startRecorder(m_recorder, m_service);
        QVERIFY(m_recorder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!XKeyboard::visibleWindowsNamed(QStringLiteral("Corrabec")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!processIds(kToolName).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!readIni(QStringLiteral("wnd/vshwnd")).isEmpty(), 20000);
    }

    // Sends the signal count times, 10 ms apart: the recorder ends as its
    // exit does, with status 0, and no tool program outlives it. ended: the
    // milliseconds from the first signal.
    void endBySignal(int signalNumber, int count, qint64 *ended = nullptr)
    {
        QElapsedTimer since;
        since.start();
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                QThread::msleep(10); // the burst's rhythm
            // A recorder that ended within the burst stays a zombie until
            // QProcess collects it in the event loop: its id is still ours.
            QCOMPARE(::kill(pid_t(m_recorder.processId()), signalNumber), 0);
        }
        if (!m_recorder.waitForFinished(30000))
            QFAIL(qPrintable("the recorder did not end; its threads: " + threadStates(m_recorder.processId())));
        if (ended)
            *ended = since.elapsed();
        QCOMPARE(m_recorder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_recorder.exitCode(), 0);
        QCOMPARE(processIds(kToolName), QList<qint64>());
    }

    FakeWebService m_service;
    QProcess m_recorder;
    Display *m_dpy = nullptr;
};

QTEST_MAIN(TestSignals)
#include "tst_signals.moc"

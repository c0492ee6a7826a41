// The setup program as a user meets it, on a real X server with a compositor:
// it opens its welcome page centred on the screen at 100 % and at 200 %; its
// close button brings the question box over the dimmed window (centred on the
// window across and on the screen down, even after the window was dragged);
// Cancel and the box's own close button keep the program running; OK ends it
// with status 0.
#include "xkeyboard.h"
#include "xpointer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

namespace {

QList<QRect> visibleWindows()
{
    QList<QRect> windows;
    for (const QString &id : XKeyboard::visibleWindowsNamed(QStringLiteral("Velmora")))
        windows << XKeyboard::windowGeometry(id);
    return windows;
}

QColor pixel(const QPoint &p)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixelColor(0, 0);
}

int brightness(const QColor &c)
{
    return c.red() + c.green() + c.blue();
}

bool waitForWindows(int count, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (visibleWindows().size() != count) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestInstallerProgram : public QObject
{
    Q_OBJECT
private slots:
    void closeQuestion_data();
    void closeQuestion();
};

void TestInstallerProgram::closeQuestion_data()
{
    QTest::addColumn<int>("k"); // scale: 1 = 100 %, 2 = 200 %
    QTest::addColumn<bool>("drag");
    QTest::newRow("100 %, window dragged down") << 1 << true;
    QTest::newRow("200 %") << 2 << false;
}

void TestInstallerProgram::closeQuestion()
{
    QFETCH(int, k);
    QFETCH(bool, drag);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_FONT_DPI"), QString::number(96 * k));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/installer"),
                  {QStringLiteral("/S"), QStringLiteral("/D=/tmp/elsewhere")});
    QVERIFY(program.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows().size(), 1, 20000);
    QRect main = visibleWindows().first();
    // Centred on the 1920 x 1080 screen.
    QCOMPARE(main, QRect(960 - 350 * k, 540 - 210 * k, 700 * k, 420 * k));
    QTest::qWait(500);

    if (drag) {
        // The caption area moves the window.
        const QPoint grip = main.topLeft() + QPoint(300, 25);
        QVERIFY(XPointer::moveTo(grip));
        QVERIFY(XPointer::press());
        QVERIFY(XPointer::moveTo(grip + QPoint(0, 200)));
        QVERIFY(XPointer::moveTo(grip + QPoint(0, 400)));
        QVERIFY(XPointer::release());
        QTRY_COMPARE(visibleWindows().value(0).topLeft(), main.topLeft() + QPoint(0, 400));
        main = visibleWindows().first();
        QTest::qWait(200);
    }
    const QPoint probe = main.topLeft() + QPoint(60, 200) * k;
    // Drawn when the probe holds for a second: a slow build (the sanitizers')
    // under load shows the window some time before it paints.
    QColor clear = pixel(probe);
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(1000);
        const QColor now = pixel(probe);
        if (now == clear)
            break;
        clear = now;
    }

    const auto openQuestion = [&]() -> QRect {
        if (!XPointer::clickAt(main.topLeft() + QPoint(679, 21) * k))
            return QRect();
        if (!waitForWindows(2))
            return QRect();
        for (const QRect &w : visibleWindows())
            if (w.size() == QSize(417, 212) * k)
                return w;
        return QRect();
    };
    const auto answer = [&](const QRect &box, const QPoint &at) {
        QVERIFY(XPointer::clickAt(box.topLeft() + at * k));
        QVERIFY(waitForWindows(1));
    };

    // Cancel, then the box's own close button: the program stays.
    for (const QPoint &button : {QPoint(347, 163), QPoint(394, 23)}) {
        const QRect box = openQuestion();
        QVERIFY(box.isValid());
        // Across on the window, down on the screen.
        QCOMPARE(box.topLeft(), QPoint(main.x() + 350 * k - 417 * k / 2, 540 - 106 * k));
        QTest::qWait(300);
        const QColor dimmed = pixel(probe);
        QVERIFY2(brightness(dimmed) < brightness(clear) * 0.9 && brightness(dimmed) > brightness(clear) * 0.7,
                 qPrintable(QStringLiteral("%1 -> %2").arg(clear.name(), dimmed.name())));
        answer(box, button);
        QCOMPARE(program.state(), QProcess::Running);
        QTRY_VERIFY(qAbs(brightness(pixel(probe)) - brightness(clear)) <= 3);
        QCOMPARE(visibleWindows().first(), main);
    }

    // OK ends the program with status 0.
    const QRect box = openQuestion();
    QVERIFY(box.isValid());
    QVERIFY(XPointer::clickAt(box.topLeft() + QPoint(243, 163) * k));
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(TestInstallerProgram)
#include "tst_program.moc"

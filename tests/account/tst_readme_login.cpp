// The README's road to a login: its two commands as written (the fake web
// service in the background, then the recorder of this build against it), on
// a real X display under a window manager. A click on the main window's
// "登录" opens the QR dialog; the service, with nothing scripted, serves a
// code, reports the scan and answers the user information, and the main
// window shows the user's nickname. Texts are found in the screen's pixels.

#include "readmecommands.h"
#include "slowbuild.h"
#include "store/settingsstore.h"
#include "windowkit/appfonts.h"
#include "xkeyboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QImage grab(const QRect &r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where a white text of the main window's head shows in picture: the place
// whose pixels are white wherever the text, rendered here in the same font,
// covers its pixel whole, and not white around the strokes. The centre of
// that place, or a null point.
QPoint findWhiteText(const QImage &picture, const QString &text, const QString &font)
{
    QLabel label(text);
    label.setStyleSheet(QStringLiteral("QLabel{font: %1; color:#FFFFFF; background:#000000;}").arg(font));
    label.adjustSize();
    const QImage rendered = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVector<QPoint> ink, bare;
    for (int y = 0; y < rendered.height(); ++y) {
        for (int x = 0; x < rendered.width(); ++x) {
            const int g = qGray(rendered.pixel(x, y));
            if (g >= 250)
                ink << QPoint(x, y);
            else if (g == 0)
                bare << QPoint(x, y);
        }
    }
    if (ink.size() < 10)
        return QPoint();
    for (int oy = 0; oy + rendered.height() <= picture.height(); ++oy) {
        for (int ox = 0; ox + rendered.width() <= picture.width(); ++ox) {
            const QPoint origin(ox, oy);
            bool covered = true;
            for (const QPoint &p : ink) {
                if (qGray(picture.pixel(origin + p)) < 245) {
                    covered = false;
                    break;
                }
            }
            if (!covered)
                continue;
            int whiteAround = 0;
            for (const QPoint &p : bare)
                whiteAround += qGray(picture.pixel(origin + p)) >= 245;
            if (whiteAround < bare.size() / 4)
                return origin + rendered.rect().center();
        }
    }
    return QPoint();
}

QString windowNamed(const QString &name)
{
    const QStringList ids = XKeyboard::visibleWindowsNamed(name);
    return ids.isEmpty() ? QString() : ids.first();
}

// The children of a process, from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> pids;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &entry : file.readAll().split(' ')) {
            if (entry.trimmed().toLongLong() > 0)
                pids << entry.trimmed().toLongLong();
        }
    }
    return pids;
}

} // namespace

class TestReadmeLogin : public QObject
{
    Q_OBJECT

private:
    QProcess m_road; // bash running the README's commands
    QTemporaryDir m_dir;

    // The service's request log: its standard output, which is this file.
    QString logFile() const { return m_dir.filePath(QStringLiteral("stdout")); }
    QString serviceLog() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() { AppFonts::install(); }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            // What the screen showed and what the service saw.
            const QString shot = QDir::temp().filePath(QStringLiteral("readme-login-failed.png"));
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            qWarning("screen at the failure: %s\nservice log:\n%s", qPrintable(shot), qPrintable(serviceLog()));
        }
        if (m_road.state() == QProcess::NotRunning)
            return;
        for (const qint64 pid : childrenOf(m_road.processId()))
            ::kill(pid_t(pid), SIGKILL);
        m_road.waitForFinished(10000);
    }

    void readmeCommandsLogIn()
    {
        // The block after "To try the recorder against the local fake
        // service", as written, with this build's folder and a free port.
        const ReadmeCommands commands =
            readmeCommands(QStringLiteral(".*the local fake service used by the tests:$"), QStringLiteral("8765"));
        QVERIFY2(commands.block.contains(QLatin1String("fake_web_service.py --port ") + commands.port)
                     && commands.block.contains(QLatin1String("/bin/Corrabec")),
                 qPrintable(commands.block));
        QVERIFY2(!commands.block.contains(QLatin1String("--script")), qPrintable(commands.block)); // nothing scripted
        m_road.setStandardOutputFile(logFile());
        m_road.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_road.setWorkingDirectory(qEnvironmentVariable("CORRABEC_SOURCE_DIR"));
        m_road.start(QStringLiteral("bash"), {QStringLiteral("-c"), commands.script()});
        QVERIFY(m_road.waitForStarted());

        // The main window, logged out, once the configuration was asked for
        // (a slow build's recorder starts that much later).
        QString main;
        QTRY_VERIFY_WITH_TIMEOUT(!(main = windowNamed(QStringLiteral("Corrabec"))).isEmpty(),
                                 30000 * slowBuildFactor());
        QTRY_VERIFY_WITH_TIMEOUT(serviceLog().contains(QLatin1String("\"/v1/config\"")), 20000);
        const QString loginFont = QStringLiteral("14px \"Microsoft YaHei UI\"");
        QRect window;
        QPoint login;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = XKeyboard::windowGeometry(main)).isEmpty()
                                     && !(login = findWhiteText(grab(window.adjusted(0, 0, 0, 100 - window.height())),
                                                                QStringLiteral("登录"), loginFont))
                                             .isNull(),
                                 20000);

        // The user clicks it: the QR dialog shows the service's code.
        QVERIFY(XKeyboard::xdotool({QStringLiteral("mousemove"), QString::number(window.x() + login.x()),
                                    QString::number(window.y() + login.y()), QStringLiteral("click"),
                                    QStringLiteral("1")}));
        QString dialog;
        QTRY_VERIFY_WITH_TIMEOUT(!(dialog = windowNamed(QStringLiteral("微信扫码登录"))).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceLog().contains(QRegularExpression(QStringLiteral("\"/qr/\\d+\\.png\""))),
                                 20000);
        // The code's picture is there: black modules on white in the
        // middle of the dialog.
        const auto codeShows = [&]() {
            const QRect d = XKeyboard::windowGeometry(dialog);
            const QImage middle = grab(QRect(d.center() - QPoint(60, 60), QSize(120, 120)));
            int dark = 0, light = 0;
            for (int y = 0; y < middle.height(); ++y)
                for (int x = 0; x < middle.width(); ++x) {
                    const int g = qGray(middle.pixel(x, y));
                    dark += g < 40;
                    light += g > 215;
                }
            return dark > 2000 && light > 2000;
        };
        // (The user-centre pop-up, shown while the pointer rests on the
        // logged-in portrait, bears the same title.)
        const auto dialogShown = [&]() {
            return XKeyboard::visibleWindowsNamed(QStringLiteral("微信扫码登录")).contains(dialog);
        };
        QTRY_VERIFY_WITH_TIMEOUT(codeShows() || !dialogShown(), 20000);

        // A few seconds later the service reports the scan; the dialog goes
        // and the main window shows the user's nickname instead of "登录".
        QTRY_VERIFY_WITH_TIMEOUT(!dialogShown(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!readIni(QStringLiteral("user/username")).isEmpty(), 20000);
        const QString nickname = readIni(QStringLiteral("user/username"));
        QVERIFY2(QRegularExpression(QStringLiteral("^扫码用户\\d+$")).match(nickname).hasMatch(), qPrintable(nickname));
        QVERIFY(readIni(QStringLiteral("user/token")).startsWith(QLatin1String("fake-qr-token-")));
        const QRect head = window.adjusted(0, 0, 0, 100 - window.height());
        QTRY_VERIFY_WITH_TIMEOUT(!findWhiteText(grab(head), nickname, QStringLiteral("14px \"微软雅黑\"")).isNull(),
                                 10000);
        QVERIFY(findWhiteText(grab(head), QStringLiteral("登录"), loginFont).isNull());

        // What the service saw: the code, its picture, the poll until the
        // scan, and the user information with the token it handed out.
        const QString token = QStringLiteral("[\"Authorization\", \"%1\"]").arg(readIni(QStringLiteral("user/token")));
        QTRY_VERIFY_WITH_TIMEOUT(serviceLog().contains(token), 10000);
        for (const char *path : {"/v1/user/getVxLoginQrcode", "/v1/user/checkScene", "/v1/user/info"})
            QVERIFY2(serviceLog().contains(QStringLiteral("\"%1\"").arg(QLatin1String(path))), path);
    }
};

QTEST_MAIN(TestReadmeLogin)
#include "tst_readme_login.moc"

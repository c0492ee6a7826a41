// The titles of the recorder's dialogs as the X server holds them, which is
// what taskbars, window lists and screen readers show: each is named in the
// recorder's language, never by its class. Opened as the user opens them,
// under a window manager (openbox).
#include "formchild.h"
#include "scnlibdouble.h"

#include "account/membercenterdialog.h"
#include "account/wechatlogindialog.h"
#include "recording/camerawindow.h"
#include "recording/countdowndialog.h"
#include "recording/mainwindow.h"
#include "settings/settingdialog.h"
#include "store/settingsstore.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/startdialog.h"

#include <QDialog>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

QString titleOnX(QWidget *window)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window->winId())});
    if (!name.waitForFinished(10000))
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

} // namespace

class TestWindowTitles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ScnLibDouble::reset();
        QFile::remove(appIniPath());
    }

    void openedFromTheMainWindow_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QByteArray>("dialogClass");
        QTest::addColumn<QString>("title");
        QTest::newRow("settings") << QByteArray("on_btn_settings_clicked") << QByteArray("SettingsDialog") << "设置";
        QTest::newRow("save folder") << QByteArray("on_btn_savepath_clicked") << QByteArray("SettingsDialog") << "设置";
        QTest::newRow("timed recording") << QByteArray("on_btn_rectimer_clicked") << QByteArray("TimerDialog")
                                         << "定时录制";
        QTest::newRow("exit question") << QByteArray("on_btn_close_clicked") << QByteArray("MessageBoxDialog")
                                       << "提示";
        QTest::newRow("about") << QByteArray("ShowAboutWnd") << QByteArray("AboutDialog") << "关于";
    }

    void openedFromTheMainWindow()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QByteArray, dialogClass);
        QFETCH(QString, title);
        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Read inside the dialog's modal run, once it is on the screen, then
        // closed without a choice.
        QString seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(top);
                if (!dialog || !dialog->inherits(dialogClass.constData()) || !dialog->isVisible())
                    continue;
                poll.stop();
                seen = QTest::qWaitForWindowExposed(dialog) ? titleOnX(dialog) : QStringLiteral("(never shown)");
                dialog->reject();
                return;
            }
        });
        poll.start(20);
        QVERIFY(QMetaObject::invokeMethod(window.get(), slot.constData()));
        poll.stop();
        QCOMPARE(seen, title);
        QVERIFY(window->isVisible()); // the exit question was declined
    }

    // The start splash, the timed end's notice, the older settings form, the
    // countdown, the webcam window and the account's windows.
    void builtAlone()
    {
        StartDialog splash;
        ExitTipsDialog notice;
        SettingDialog older;
        CountDownDialog countDown;
        CameraWindow camera;
        WechatLoginDialog login;
        MemberCenterDialog member;
        const QList<QPair<QWidget *, QString>> windows{
            {&splash, "启动中..."}, {&notice, "提示"},        {&older, "设置"},     {&countDown, "倒计时"},
            {&camera, "摄像头"},    {&login, "微信扫码登录"}, {&member, "个人中心"}};
        for (const auto &w : windows)
            QCOMPARE(titleOnX(w.first), w.second);
    }
};

QTEST_MAIN(TestWindowTitles)
#include "tst_windowtitles.moc"

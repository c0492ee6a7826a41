// MainWindow, hotkeys and the tool program: the three global hotkeys
// (platform/hotkey) and what they do, and the outside tool program (drawing,
// video cutting) with its window messages (platform/toolprogram). GUI thread;
// a message sent to the tool blocks it until the tool has handled it, or
// until the tool has been silent for two seconds (only the region frame's
// stacking is looked after meanwhile).

#include "recording/mainwindow.h"
#include "ui_mainwindow.h"

#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/dialogstacking.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

void MainWindow::shortKeyStartStop()
{
    if (controller->isRecording())
        on_btn_stop_clicked();
    else
        on_btn_start_clicked();
}

void MainWindow::shortKeyPauseResume()
{
    controller->togglePause();
}

namespace {

const QString kToolName = QStringLiteral("CorrabecTool");
QString toolProgramOverride;

// A hotkey's text: its modifier, "+", its key; each from the settings or its default.
QString hotkeyText(const QString &modifierKey, const QString &modifierDefault, const QString &keyKey,
                   const QString &keyDefault)
{
    QString modifier = readIni(modifierKey);
    if (modifier.isEmpty())
        modifier = modifierDefault;
    QString key = readIni(keyKey);
    if (key.isEmpty())
        key = keyDefault;
    return modifier + "+" + key;
}

// Creates the hotkey on first use, else gives it the new combination; a
// combination that cannot be registered leaves it unregistered.
void setHotkey(std::unique_ptr<QHotkey> &hotkey, const QString &text, MainWindow *window, void (MainWindow::*slot)())
{
    const QKeySequence sequence(text, QKeySequence::NativeText);
    if (!hotkey) {
        hotkey = std::make_unique<QHotkey>(sequence, true);
        QObject::connect(hotkey.get(), &QHotkey::activated, window, slot);
    } else {
        hotkey->setShortcut(sequence, true);
    }
}

} // namespace

void MainWindow::registerHotkeys()
{
    const QString startStop = hotkeyText("control/shortcut_RecStart", "Ctrl", "control/shortcut_RecStartAnd", "E");
    setHotkey(startStopHotkey, startStop, this, &MainWindow::shortKeyStartStop);
    ui->btn_start->setToolTip(QStringLiteral("开始录制： ") + startStop);
    ui->btn_stop->setToolTip(QStringLiteral("结束录制： ") + startStop);

    const QString pauseResume = hotkeyText("control/shortcut_RecEnd", "Ctrl", "control/shortcut_EndRecAnd", "F");
    setHotkey(pauseResumeHotkey, pauseResume, this, &MainWindow::shortKeyPauseResume);
    ui->btn_pulse->setToolTip(QStringLiteral("暂停录制： ") + pauseResume);
    ui->btn_resume->setToolTip(QStringLiteral(" 继续录制： ") + pauseResume);

    const QString paint = hotkeyText("control/shortcut_Paint", "Ctrl", "control/shortcut_PaintAnd", "G");
    setHotkey(paintHotkey, paint, this, &MainWindow::on_btn_paint_clicked);
}

void MainWindow::changeShortCutKeySlot()
{
    registerHotkeys();
}

QString MainWindow::toolProgram()
{
    return toolProgramOverride.isEmpty() ? appDirPath() + "/tool/" + kToolName : toolProgramOverride;
}

void MainWindow::setToolProgram(const QString &path)
{
    toolProgramOverride = path;
}

// At every start of the recorder the tool starts afresh.
void MainWindow::restartToolProgram()
{
    killProcess(QFileInfo(toolProgram()).fileName());
    toolProcess.start(toolProgram());
}

// A tool started here has not stored its window yet: the message waits for
// it (a few seconds at most), so the button that started the tool also
// reaches it. A tool that left a message unanswered is ended first.
void MainWindow::startToolIfNeeded()
{
    const QString name = QFileInfo(toolProgram()).fileName();
    if (toolUnresponsive) {
        toolUnresponsive = false;
        killProcessNow(name);
        QElapsedTimer ending;
        ending.start();
        while (isProcessRunning(name) && ending.elapsed() < 2000)
            QThread::msleep(20);
    }
    if (isProcessRunning(name))
        return;
    writeIni("wnd", "vshwnd", "");
    if (!toolProcess.start(toolProgram()))
        return;
    QElapsedTimer waited;
    waited.start();
    while (readIni("wnd/vshwnd").isEmpty() && waited.elapsed() < 5000)
        QThread::msleep(50);
}

// The tool's windows (its cutting window, the drawing covers) stay above the
// region frame, as the recorder's dialogs do. They show while this thread
// waits for the tool, so the wait restacks the frame whenever windows come
// or go; once the tool is done the frame goes as high as it may again.
void MainWindow::SendMessageToExe(USER_MSG msg, bool ispost)
{
    bool ok = false;
    const quint32 window = readIni("wnd/vshwnd").toUInt(&ok);
    DialogStacking::keepUnderProcess(ok ? toolProcessOf(window) : 0);
    bool silent = false;
    sendToolMessage(ok ? window : 0, msg, ispost ? MessageDelivery::Post : MessageDelivery::SendAndWait, &silent,
                    [] { DialogStacking::restack(); });
    if (silent)
        toolUnresponsive = true;
    DialogStacking::restack();
}

// The exit message reaches only a tool that has stored its window and
// answers. A tool not that far yet (the exit came just after the start),
// hung, or gone from its window is ended here, so none outlives the
// recorder; one that took the message gets a while to end by itself.
void MainWindow::endToolProgram()
{
    bool ok = false;
    const quint32 window = readIni("wnd/vshwnd").toUInt(&ok);
    const bool told = sendToolMessage(ok ? window : 0, USER_MSG_EXIT, MessageDelivery::SendAndWait);
    toolProcess.end(told ? kToolSilenceLimitMs : 0);
}

void MainWindow::on_btn_paint_clicked()
{
    startToolIfNeeded();
    SendMessageToExe(USER_MSG_PAINT);
}

void MainWindow::on_btn_paint2_clicked()
{
    on_btn_paint_clicked();
}

void MainWindow::showPaintSlot()
{
    on_btn_paint_clicked();
}

// The window stays hidden while the tool's cutting window is open; the send
// returns when that closes, or when the tool goes away.
void MainWindow::on_btn_cutVideo_clicked()
{
    startToolIfNeeded();
    hide();
    SendMessageToExe(USER_MSG_CUTVIDEO);
    show();
    // A login stored while the window was hidden shows at once.
    if (!readIni(QStringLiteral("user/token")).isEmpty())
        LoginSuccessSlot();
}

/*
 * Plays the countdown before a recording. A ticker thread signals every 42 ms, and each signal
 * reaches CloseMe on the GUI thread, which shows the next picture as widgeMain's border image. The
 * 71st tick stops the thread and closes the dialog. The window mask follows the compositor flag:
 * it is cleared while a compositing manager runs, and otherwise it is the painted region, taken
 * again on show, on each frame and when the compositor starts or stops.
 */
#include "recording/countdowndialog.h"
#include "ui_countdowndialog.h"

#include "recording/countdownthread.h"
#include "store/settingsstore.h"
#include "windowkit/paintedregion.h"
#include "xwindow.h"

namespace {

// Reads the stored hotkey part for key; an empty reading, meaning nothing is stored, gives
// fallback.
QString storedOr(const char *key, const char *fallback)
{
    const QString v = readIni(QLatin1String(key));
    return v.isEmpty() ? QLatin1String(fallback) : v;
}

} // namespace

CountDownDialog::CountDownDialog(QWidget *parent)
    : BaseDialog(parent, false)
    , ui(new Ui::CountDownDialog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    compositing = compositingManagerRunning();
    watchCompositor(this, [this](bool running) {
        compositing = running;
        updateShape();
    });

    ticker = new CountDownThread;
    ticker->setInterval(42);
    connect(ticker, &CountDownThread::countDownTimes, this, &CountDownDialog::CloseMe);
    ticker->start(QThread::InheritPriority);
    frameIndex = 1;

    ui->label_start->setText(QStringLiteral("开始 / 结束录制： ") + storedOr("control/shortcut_RecStart", "Ctrl")
                             + QLatin1Char('+') + storedOr("control/shortcut_RecStartAnd", "E"));
    ui->label_pause->setText(QStringLiteral("暂停 / 继续录制： ") + storedOr("control/shortcut_RecEnd", "Ctrl")
                             + QLatin1Char('+') + storedOr("control/shortcut_EndRecAnd", "F"));
}

CountDownDialog::~CountDownDialog()
{
    stopTicker();
    delete ui;
}

QWidget *CountDownDialog::dragWidget()
{
    return ui->widgeMain;
}

QString CountDownDialog::framePath(int index)
{
    return QStringLiteral(":/Resources")
        + QStringLiteral("/table_count_down/table_count_down%1.png").arg(index, 4, 10, QLatin1Char('0'));
}

void CountDownDialog::stopTicker()
{
    if (!ticker)
        return;
    // A null ticker means it is already stopped, so the last tick and the destructor can both call
    // this. The wait comes before the delete because destroying a running QThread is fatal.
    ticker->requestStop();
    // It only sleeps: done within one interval.
    ticker->wait();
    delete ticker;
    ticker = nullptr;
}

void CountDownDialog::CloseMe()
{
    // Ticks 1 to 70 each show one picture, so the dialog closes on the 71st tick, about 71 × 42 =
    // 2982 ms after the start.
    if (frameIndex > frameCount) {
        stopTicker();
        close();
        return;
    }
    ui->widgeMain->setStyleSheet(QStringLiteral("#widgeMain{border-image: url(%1);}").arg(framePath(frameIndex)));
    // The picture is drawn now rather than queued, so the shape below is taken from it.
    ui->widgeMain->repaint();
    updateShape();
    ++frameIndex;
}

void CountDownDialog::showEvent(QShowEvent *event)
{
    // Shaped before it maps, so not even a first black picture shows.
    updateShape();
    BaseDialog::showEvent(event);
}

void CountDownDialog::updateShape()
{
    // Other platforms keep no mask at all.
    if (!isX11Platform())
        return;
    if (compositing) {
        clearMask();
        return;
    }
    // Activating the layout settles the children's geometry before the region is taken.
    if (layout())
        layout()->activate();
    const QRegion painted = paintedRegion(this);
    // The mask is only set when the region changed, so an unchanged frame does not reshape the
    // window.
    if (painted != mask())
        setMask(painted);
}

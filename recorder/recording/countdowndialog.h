#pragma once

#include "windowkit/basedialog.h"

namespace Ui {
class CountDownDialog;
}
class CountDownThread;

// The countdown before a recording: 70 pictures 42 ms apart above a reminder
// of the start/stop and pause/resume hotkeys, then it closes itself.
//
// The main window runs it modally and destroys it, ignoring the result:
//   CountDownDialog countDown;
//   countDown.exec();
// Escape ends it early; its ticker thread is stopped either way.
//
// Translucent: without a compositing manager its shape is what it paints
// (the picture and the hint panel), so no black box shows around them; it
// follows a compositing manager that starts or stops.
class CountDownDialog : public BaseDialog
{
    Q_OBJECT
public:
    static const int frameCount = 70;

    explicit CountDownDialog(QWidget *parent = nullptr);
    ~CountDownDialog() override;

    QWidget *dragWidget() override;

    // The resource path of picture index (1 to 70).
    static QString framePath(int index);

    // Tests: the running ticker, null once stopped.
    CountDownThread *tickerThread() const { return ticker; }

public slots:
    // One tick: the next picture, or after the 70th the end.
    void CloseMe();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void stopTicker();
    void updateShape();

    Ui::CountDownDialog *ui;
    int frameIndex = 1;
    CountDownThread *ticker = nullptr;
    bool compositing = false; // a compositing manager runs: translucency shows
};

#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>
#include <QWidget>

namespace Ui {
class recFloatWnd;
}
class QPropertyAnimation;
class QSlider;

// The floating bar shown while recording: elapsed time, audio level, and
// pause/resume, stop, drawing tool and main-window buttons. It keeps no
// recording state beyond its look; every button only emits a signal.
//
// The main window makes one without parent and connects stopRec, pauseRec,
// resumeRec, showPaint and showMainWnd; it calls setTimeLabels every second,
// writes the level into volumeSlider(), switches setRecordingLook() /
// setPausedLook() on resume and pause, and resetTimeLabels() + hide() at the
// stop. Dragged to the left or right edge of its screen it docks there, when
// that edge is an edge of the whole desktop, and slides away (28 px stay
// visible) when the pointer leaves it; dockRightAndHide() docks it at the
// right edge of its monitor from code, a seam's too. It is not managed by the
// window manager, and it maps with its look already on the screen.
class recFloatWnd : public QWidget
{
    Q_OBJECT
public:
    enum DockSide { NotDocked = 0, DockedLeft = 2, DockedRight = 3 };

    explicit recFloatWnd(QWidget *parent = nullptr);
    ~recFloatWnd() override;

    // Shown, the bar maps with its look already on the screen.
    void setVisible(bool visible) override;

    void setTimeLabels(const QString &hours, const QString &minutes, const QString &seconds);
    void resetTimeLabels();
    QSlider *volumeSlider() const;

    void setRecordingLook();
    void setPausedLook();
    bool isRecordingLook() const { return recording; }

    // Takes the width (and left edge) of the screen that holds the bar and
    // lays the bar out afresh.
    void refreshScreenSize();

    // Docks at the right edge of the monitor holding the bar's left edge and
    // slides away, also when another monitor lies beyond that edge: then the
    // bar slid away shows on the neighbour, where the pointer reaches its
    // buttons without a slide.
    void dockRightAndHide();
    int dockState() const { return dockSide; }
    // Off its edge, as a bar placed for a new recording starts: the pointer
    // then leaves it where it was put. A slide under way ends first.
    void undock();

    // The screen (of screens) a bar at bar, docked at side, belongs to: the
    // one holding its visible part, so a bar slid away to the right edge of
    // the left monitor stays on the left monitor. Empty without screens.
    static QRect holdingScreen(const QRect &bar, int side, const QVector<QRect> &screens);
    // The screen that holds most of area (the nearest one when it overlaps
    // none). Empty without screens.
    static QRect mostlyOn(const QRect &area, const QVector<QRect> &screens);
    // bar moved wholly onto the screen that holds most of it (the nearest
    // one when it overlaps none).
    static QRect onScreen(const QRect &bar, const QVector<QRect> &screens);
    // Whether screen's left (DockedLeft) or right (DockedRight) edge, at
    // height y, is an edge of the whole desktop: no screen lies beyond it.
    static bool isOuterEdge(const QRect &screen, int side, int y, const QVector<QRect> &screens);
    // Where a bar of that size goes for a recording of region (logical,
    // inclusive edges), wholly on a monitor and clear of the region: on the
    // region's monitor (the one holding most of it) below it at its right
    // end, else above, else beside it right or left; where none of these is
    // clear, the place nearest the first on any monitor. A null rectangle
    // when no monitor has room (a region of the only monitor's whole size).
    static QRect besideRegion(const QSize &bar, const QRect &region, const QVector<QRect> &monitors);

    // Slides away to / back from the docked edge (250 ms); a slide under way
    // is never cut short.
    void hideToEdge();
    void showFromEdge();

signals:
    void stopRec();
    void resumeRec();
    void pauseRec();
    void showPaint();
    void showMainWnd();

public slots:
    void on_btn_rec_clicked();
    void on_btn_stop_clicked();
    void on_btn_paint_clicked();
    void on_btn_showwin_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void slideTo(bool away);
    // The pointer lies past the edge the bar is docked at (on the neighbour
    // of a seam).
    bool pointerBeyondDockedEdge() const;

    int screenWidth = 0;
    int screenLeft = 0;
    bool dragging = false;
    QPoint dragOffset;
    int dockSide = NotDocked;
    bool recording = false;
    Ui::recFloatWnd *ui;
    QPropertyAnimation *slideAnimation;
};

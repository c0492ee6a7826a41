#pragma once

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <memory>

namespace Ui {
class regionWnd;
}
class InputBand;
class QTimer;

// The frame that shows the capture rectangle of a region recording: a red
// dashed edge 4 px outside the rectangle stored in the recRegion keys, a tool
// row (record, size read-out, lock, close) and a move handle. Every mouse
// release on it writes the rectangle back into the recRegion keys.
//
// The main window makes one without parent, connects startRecordSignal to
// its start slot, calls loadRegion() after the keys changed (show it then),
// and setRecording(true/false) at the start and stop of a region recording.
//
// Only the edge band, the tool row and the move handle take pointer input;
// clicks anywhere else inside reach the windows underneath (X11 input shape),
// so the program being recorded stays usable. Without a compositing manager
// the window's shape keeps only its edge and what its tools paint, so the
// region shows what lies below, not black; an input-only window over the
// rest of the edge band gives it the pointer there (a shape cuts input too)
// and draws nothing, also in a recording. It follows a compositing manager
// that starts or stops. The recorder's dialogs stay above it.
class regionWnd : public QWidget
{
    Q_OBJECT
public:
    // The stored rectangle, physical pixels as in the recRegion keys; right
    // and bottom are inclusive (the last pixel column and row).
    struct Region
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Region &o) const
        {
            return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
        }
    };

    explicit regionWnd(QWidget *parent = nullptr);
    ~regionWnd() override;

    // Places the frame around the stored rectangle. A rectangle smaller than
    // the least region (an older version's, or one written by hand) is grown
    // to it first, within its monitor, and stored so, so that the recording
    // takes what the frame shows; one with a key missing or negative on the
    // left or right leaves the frame as it is.
    void loadRegion();
    // Recording look: only the dashed edge, whose dashes change every 200 ms.
    void setRecording(bool recording);

    bool isLocked() const { return locked; }
    // Tests: the input-only window over the edge band, null until the frame
    // has its native window.
    const InputBand *inputBand() const { return band.get(); }

    // The device-pixel ratio used for every conversion: the first screen's.
    static double firstScreenPixelRatio();
    // Zone code of a point: column 1/2/3 (left edge, middle, right edge) plus
    // row 10/20/30 (top edge, middle, bottom edge).
    static int zoneAt(const QPoint &pos, const QSize &size);
    // The pointer shape over a zone.
    static Qt::CursorShape cursorForZone(int zone);
    // The geometry after the pointer moved by delta while resizing from zone.
    static QRect resizedByZone(const QRect &geometry, int zone, const QPoint &delta);
    // The frame geometry (logical pixels) around a stored rectangle; false
    // when the rectangle is refused: negative on the left or right, or
    // smaller than the least region.
    static bool frameForRegion(const Region &region, double ratio, QRect *frame);
    // The least region grown to its least size within the monitor that
    // holds its top-left corner (the first when none does); any other
    // rectangle unchanged. monitors: capture rectangles, physical pixels.
    static Region leastRegionFor(const Region &region, const QVector<QRect> &monitors);
    // The size of the frame around the least region: the frame's own least
    // size, so that it never shows less than what it stores.
    static QSize leastFrameSize(double ratio);
    // The stored rectangle shown by a frame geometry; the inverse of
    // frameForRegion, in the same unit.
    static Region regionForFrame(const QRect &frame, double ratio);
    // The part of a frame of the given size that takes pointer input:
    // the edge band, plus the given tool areas.
    static QRegion inputRegion(const QSize &size, const QRegion &tools);
    // The part that is the window's shape without a compositing manager: the
    // 4 px edge around the stored rectangle, plus the given tool areas (what
    // the tools paint).
    static QRegion visibleRegion(const QSize &size, const QRegion &tools);

signals:
    void startRecordSignal();

public slots:
    void on_btn_rec_clicked();
    void on_btn_lock_clicked();
    void on_btn_close_clicked();
    void timeoutSlot();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyLockLook();
    void updateCursorShape(int zone);
    void updateShapes();
    void storeRegion();

    Ui::regionWnd *ui;
    QPoint startPos;
    QPoint pressGlobalPos;
    bool pressed = false;
    int dragZone = 22;
    bool locked = false;
    QTimer *dashTimer = nullptr;
    int dashLength = 2;
    bool compositing = false; // a compositing manager runs: the inside is see-through
    // Without one, the edge band the shape leaves out takes the pointer here.
    std::unique_ptr<InputBand> band;

    // The stored rectangle the frame stands for and the geometry it was shown
    // with; a release on an unmoved frame writes these numbers unchanged, so
    // no rounding at a fractional pixel ratio makes the rectangle creep.
    Region shownRegion;
    QRect shownFrame;
    bool hasShownRegion = false;
};

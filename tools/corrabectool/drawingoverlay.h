// The drawing tool: one full-screen, see-through cover per monitor on which
// the user draws freehand with the left mouse button. Esc, a right click or
// the drawing hotkey closes all of them. GUI thread.
#pragma once

#include <QKeySequence>
#include <QPixmap>
#include <QPolygon>
#include <QVector>
#include <QWidget>

class QScreen;

class DrawingOverlay : public QWidget
{
    Q_OBJECT

public:
    DrawingOverlay(QScreen *screen, const QKeySequence &closeKey);

    // The strokes drawn so far, in the overlay's coordinates.
    const QVector<QPolygon> &strokes() const { return m_strokes; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QVector<QPolygon> m_strokes;
    QKeySequence m_closeKey;
    // Without a compositing manager a see-through window shows black: the
    // screen as it was is drawn beneath the strokes instead.
    QPixmap m_backdrop;
};

// Opens and closes the covers as one drawing session.
class DrawingSession : public QObject
{
    Q_OBJECT

public:
    explicit DrawingSession(QObject *parent = nullptr);
    ~DrawingSession() override;

    bool isOpen() const { return !m_overlays.isEmpty(); }
    // Opens the covers, or raises them when they are open already.
    void open();
    void close();
    const QVector<DrawingOverlay *> &overlays() const { return m_overlays; }

private:
    void grabKeyboardSoon(int attemptsLeft);

    QVector<DrawingOverlay *> m_overlays;
};

#pragma once

#include "windowkit/windowdrag.h"

#include <QImage>
#include <QMainWindow>
#include <QVector>

// Base of the main window: frameless and translucent, with a soft drop shadow
// drawn in a band around the content, dragged by the child the subclass names,
// centred on the primary screen at the first show, moved back onto its
// monitor when it grows past the monitor's edge. The window paints the
// shadow itself: a graphics effect on a top-level window stops its painting
// for good after a modal dialog has run over it (under X11, with or without a
// compositor), until the window is mapped again.
class BaseMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Width of the transparent band in which the shadow is drawn. Without a
    // compositing manager the band stays in the geometry but is cut out of
    // the window's shape (decided again when one starts or stops).
    static constexpr int ShadowMargin = 9;

    explicit BaseMainWindow(QWidget *parent = nullptr);

    virtual QWidget *dragWidget() = 0;
    // A child that accepts dropped files; may be null.
    virtual QWidget *dropWidget() = 0;

    void maximizeWindow();
    void restoreWindow();

    // Top-left corner that centres a window of the given size on a screen
    // (the screen's own origin included).
    static QPoint centredPosition(const QRect &screenGeometry, const QSize &windowSize);
    // The available area of the monitor that holds most of window.
    static QRect monitorHolding(const QRect &window);
    // Where window goes to lie wholly on monitor, moved up and left by as
    // little as needed (its top-left corner kept on the monitor).
    static QPoint positionOnMonitor(const QRect &window, const QRect &monitor);

    // Addresses dropped on the drop widget, as texts without "file:///".
    QStringList droppedTexts() const { return m_droppedTexts; }

signals:
    void exitMaximized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setShadowBand(int margin);
    void applyShadowLook();

    QWidget *m_dragHandle = nullptr;
    QWidget *m_dropTarget = nullptr;
    WindowDrag m_drag;
    bool m_firstShow = true;
    bool m_shadowed = true;
    int m_band = 0; // the shadow band's width now (0 while maximised)
    // The band's pictures for the last two sizes (a window that opens and
    // closes a panel switches between two), newest first.
    QVector<QImage> m_shadowImages;
    QStringList m_droppedTexts;
};

#pragma once

#include "windowkit/windowdrag.h"

#include <QMainWindow>

// Base of the main window: frameless and translucent, with a soft drop shadow
// drawn in a band around the content, dragged by the child the subclass names,
// centred on the primary screen at the first show.
class BaseMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Width of the transparent band in which the shadow is drawn.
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

    // Addresses dropped on the drop widget, as texts without "file:///".
    QStringList droppedTexts() const { return m_droppedTexts; }

signals:
    void exitMaximized();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setShadowBand(int margin);

    QWidget *m_dragHandle = nullptr;
    QWidget *m_dropTarget = nullptr;
    WindowDrag m_drag;
    bool m_firstShow = true;
    QStringList m_droppedTexts;
};

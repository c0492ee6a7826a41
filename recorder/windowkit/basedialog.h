#pragma once

#include "windowkit/windowdrag.h"

#include <QDialog>

class CWndShadow;

// Base of the recorder's own dialogs and pop-ups: frameless, dragged by the
// child the subclass names, centred over its parent at the first show, with an
// optional layered drop shadow.
class BaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget *parent = nullptr, bool shadow = false);
    ~BaseDialog() override;

    // Switches the drop shadow on (once the form is built and the background
    // made translucent) or off.
    void setShadow(bool on);
    CWndShadow *shadow() const { return m_shadow; }

    // Opens where it was moved to rather than centred over its parent (a
    // notice kept clear of what a recording takes).
    void keepPlaceOnShow() { m_centreOnShow = false; }

    // The child by which the dialog is dragged; null: not draggable.
    virtual QWidget *dragWidget() = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_dragHandle = nullptr;
    WindowDrag m_drag;
    bool m_firstShow = true;
    bool m_centreOnShow = true;
    CWndShadow *m_shadow = nullptr;
};

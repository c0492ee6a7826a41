#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>

// A soft drop shadow for a frameless, translucent top-level window. The
// picture lives in a second top-level window: click-through, never activated,
// transient for the owner, exactly as large as the owner plus the shadow's
// spread. Qt event filters on the owner keep it in step (move, resize, show,
// hide, minimise, restore, destroy).
//
// Translucent top-level windows need a compositing manager on X11; without
// one the shadow window would show black, so none is made.
class CWndShadow : public QObject
{
    Q_OBJECT
public:
    enum StatusFlag : quint8 { Enabled = 1, Shown = 2, OwnerShown = 4 };

    struct Params
    {
        quint8 darkness = 150; // opacity of the solid part
        quint8 sharpness = 5;  // width of the fade-out
        qint8 size = 0;        // spread beyond the owner on each side
        qint8 offsetX = 5;
        qint8 offsetY = 5;
        quint32 color = 0; // red in the low byte, then green, then blue
    };

    // Largest picture side accepted; X11 windows cannot be larger.
    static constexpr int MaxPictureSide = 32767;

    CWndShadow();
    ~CWndShadow() override;

    // True when translucent top-level windows can be shown (a compositing
    // manager runs on X11; always on other platforms).
    static bool registerWindowClass();

    void attachTo(QWidget *owner);

    bool setShadowSize(qint8 size);
    bool setShadowSharpness(quint8 sharpness);
    bool setShadowDarkness(unsigned darkness);
    bool setShadowOffset(int x, int y);
    bool setShadowColor(quint32 colorref);

    // Builds the picture again from the owner's size and outline and shows it.
    void refresh();

    // The shadow picture for an owner of the given size and outline (its mask,
    // or the whole rectangle). Premultiplied ARGB, row 0 at the top. A null
    // image when the picture would be empty or larger than MaxPictureSide.
    static QImage paintShadow(const Params &params, const QRegion &ownerOutline, const QSize &ownerSize);

    const Params &params() const { return m_params; }
    quint8 status() const { return m_status; }
    bool redrawPending() const { return m_redrawPending; }
    QWidget *owner() const { return m_owner; }
    QWidget *shadowWindow() const { return m_shadowWindow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint shadowPosition() const;
    void showShadowWindow();
    void hideShadowWindow();
    void repaintIfShown();

    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_shadowWindow;
    quint8 m_status = 0;
    Params m_params;
    QSize m_lastSize;
    bool m_redrawPending = false;
};

// The window base of the setup program's windows (the kit's window base plus
// TqBase), the placement of a window over its owner and the primary monitor,
// and the helper that makes and shows a window. UI thread only.
#pragma once

#include "tqbase.h"

#include <DuiLib.h>

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class QScreen;

// One monitor as the centring sees it.
struct TqMonitor
{
    QScreen *handle = nullptr;
    QString deviceName;
    QString label; // "显示器 N", N from 1 in the system's screen order
    QRect enumRect;
    QRect monitorRect;
    QRect workRect;
    bool primary = false;
};

struct TqMonitorTable
{
    static constexpr int kMaxRecords = 63;
    std::vector<TqMonitor> records;
    int primaryIndex = -1;

    static TqMonitorTable FromScreens();
    const TqMonitor *Primary() const { return primaryIndex < 0 ? nullptr : &records[size_t(primaryIndex)]; }
};

// Where a window of the given size goes: centred on the clamp rectangle when
// it is not empty (and kept inside it); else horizontally on the owner
// (ownerRect: set when the owner exists, is visible and is not minimised)
// and vertically on the primary monitor; else on the primary monitor.
QPoint CenteredPosition(const QSize &size, const TqMonitorTable &monitors, const QRect *ownerRect, const QRect &clamp,
                        const QPoint &offset);

class CTqObjectWnd
    : public DuiLib::WindowImplBase
    , public TqBase
{
public:
    // The window icon every window of the setup program shows.
    static QString IconResource() { return QStringLiteral(":/installer/icon.png"); }

    virtual void PlaceCentered();
    void CenterOnOwner(const QRect &clamp, const QPoint &offset);

protected:
    QString GetWindowClassName() const override { return m_className; }
    QString GetSkinFolder() override { return QString(); }
    QString GetSkinFile() override { return m_skinFile; }
    void InitWindow() final { InitControls(); }
    // The window and its skin exist: bind the controls.
    virtual void InitControls() { }
    qintptr HandleCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled) final
    {
        return OnCustomMessage(msg, wParam, lParam, handled);
    }
    virtual qintptr OnCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled);
    virtual qintptr OnTimer(unsigned msg, quintptr timerId, qintptr lParam, bool &handled);

    QString m_skinFile;
    QString m_className;
};

// Makes a window of class T (it deletes itself when its window is
// destroyed), places it and either runs it modally (null is returned when the
// loop ends) or shows or hides it and returns it.
template <typename T>
T *CreateAndShowWindow(QWidget *parent, TqBase *owner, bool modal, const QString &caption, TqBase::Callback first,
                       TqBase::Callback second, quint32 style, quint32 exStyle, bool show, int tag)
{
    T *wnd = new T;
    wnd->SetFirstCallback(std::move(first));
    wnd->SetSecondCallback(std::move(second));
    wnd->SetTag(tag);
    wnd->Create(parent, caption, style, exStyle);
    wnd->SetIcon(CTqObjectWnd::IconResource());
    wnd->SetOwner(owner);
    wnd->PlaceCentered();
    if (modal) {
        wnd->ShowModal();
        return nullptr;
    }
    wnd->ShowWindow(show, true);
    return wnd;
}

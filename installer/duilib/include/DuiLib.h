// DuiLib: the setup program's window kit on Qt Widgets. Windows are described
// by XML skins read from a ZIP archive held in memory (or from plain files);
// controls are found by name through the window's paint manager and report
// user actions as notifications ("click", "selectchanged") that go first to
// the handler registered under the enclosing layout's virtual-window name and
// then to the window's own map. Skin sizes are unscaled pixels: every window
// scales them by the process-wide DPI (96 = 100 %).
//
// Threads: everything here belongs to the UI thread, except
// CWindowWnd::PostMessage, which any thread may call; the message is handled
// on the UI thread in the order of posting.
#pragma once

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QTimer;

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;
class CWindowWnd;

// Window messages the kit delivers to CWindowWnd::HandleMessage (the values
// the setup program's code was written against).
enum : unsigned {
    WM_CLOSE = 0x0010,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};
enum : quintptr {
    SC_MINIMIZE = 0xF020,
    SC_CLOSE = 0xF060,
};

#define DUI_MSGTYPE_CLICK QStringLiteral("click")
#define DUI_MSGTYPE_SELECTCHANGED QStringLiteral("selectchanged")

// ---------------------------------------------------------------- notifications

struct TNotifyUI
{
    QString sType;
    QString sVirtualWnd;
    CControlUI *pSender = nullptr;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

class INotifyUI
{
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI &msg) = 0;
};

// A map from notification type (and optionally sender name) to handler, with
// the virtual windows that take the notifications of their layouts first.
class CNotifyPump
{
public:
    using Handler = std::function<void(TNotifyUI &)>;
    virtual ~CNotifyPump() = default;

    // Names are compared without regard to case; false when the name is taken.
    bool AddVirtualWnd(const QString &name, CNotifyPump *pump);
    bool RemoveVirtualWnd(const QString &name);
    // The virtual window named by the message first, then this map.
    void NotifyPump(TNotifyUI &msg);
    // This map only; true when an entry took the message.
    bool LoopDispatch(TNotifyUI &msg);

protected:
    // An empty control name takes the type from any sender.
    void BindNotify(const QString &type, Handler handler, const QString &controlName = QString());

private:
    struct Entry
    {
        QString type;
        QString control;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    std::map<QString, CNotifyPump *> m_virtualWnds;
};

// ---------------------------------------------------------------- images

// A parsed image attribute: "name.png" or "file='a\b.png' corner='10,10,10,10'
// dest='..' source='..' fade='255' hole='true' xtiled='true' ytiled='true'".
// Rectangles are left, top, right, bottom; dest, source and corner are
// already scaled to the window that parsed the descriptor.
struct TDrawInfo
{
    QString sDrawString;
    QString sImageName;
    QString sResType;
    QRect rcDest;   // as left, top, right, bottom (see RectFromLTRB)
    QRect rcSource; // all zero: the whole image
    QMargins rcCorner;
    quint32 dwMask = 0;
    int uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;
    // The scale of the image picked for the name (1.0 unless a hook chose a
    // larger twin): the source corners are the corners / (UI scale / factor).
    double factor = 1.0;
};

struct TImageInfo
{
    QImage image;
    bool bAlpha = false;
};

// Left, top, right, bottom with right and bottom exclusive, as the skins
// write them.
inline QRect RectFromLTRB(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// The source insets that a descriptor's corners cut from an image of the
// given factor when the UI scale is uiScale: floor for left and top, ceil
// for right and bottom.
QMargins SourceCorners(const QMargins &corners, double uiScale, double factor);

// Draws an image into rc with nine-grid corners: the corners as they are in
// the destination, corners / (uiScale / factor) in the source.
void BlitImageScaled(QPainter &painter, const QImage &image, const QRect &rc, const QRect &paintRect,
                     const QRect &source, const QMargins &corners, double uiScale, double factor, int fade, bool hole,
                     bool tiledX, bool tiledY);

// ---------------------------------------------------------------- paint manager

class CPaintManagerUI
{
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI &) = delete;
    CPaintManagerUI &operator=(const CPaintManagerUI &) = delete;

    // Process-wide skin source: a folder, and a ZIP archive in memory that is
    // kept open for the life of the process (the caller keeps the bytes).
    static void SetResourcePath(const QString &folder);
    static QString GetResourcePath();
    // False (with the reason in *error) when the bytes are not a readable ZIP.
    static bool SetResourceZip(const void *data, size_t size, QString *error = nullptr);
    static void ClearResourceZip();
    // A skin file or image by its skin name ("\" or "/" separators): from the
    // archive, else as a file below the resource folder or as a plain path.
    // A resource larger than kMaxResourceSize (an archive entry or a file) is
    // refused: the skin's files and images are small.
    static constexpr qint64 kMaxResourceSize = 64 * 1024 * 1024;
    static bool LoadResource(const QString &name, QByteArray &bytes);
    // An image loaded afresh (no cache); null when it cannot be had.
    static std::shared_ptr<TImageInfo> LoadImage(const QString &name, const QString &type = QString(),
                                                 quint32 mask = 0);

    // Process-wide DPI: windows made afterwards adopt it.
    static void SetGlobalDPI(int dpi);
    static int GetGlobalDPI();
    static double GetUIScale();

    // Run at the end of each descriptor parse, for a window whose scale is
    // not 100 % (the program's twin choice hooks in here).
    using DrawInfoHook = std::function<void(CPaintManagerUI &, TDrawInfo &)>;
    static void SetDrawInfoHook(DrawInfoHook hook);

    void Init(CWindowWnd *window);
    CWindowWnd *GetWindow() const { return m_window; }
    QWidget *GetPaintWindow() const;

    int GetScale() const { return m_scale; } // percent
    int ScaleValue(int value) const;
    QRect ScaleRect(const QRect &rc) const;
    QMargins ScaleMargins(const QMargins &m) const;
    QSize ScaleSize(const QSize &s) const;

    void SetLayered(bool layered);
    bool IsLayered() const { return m_layered; }
    // While the builder fills the tree, containers leave their layout to the
    // one pass the builder makes at the end (a layout per added child made
    // wide trees quadratic).
    void SetBuilding(bool building) { m_building = building; }
    bool IsBuilding() const { return m_building; }
    void SetInitSize(const QSize &size) { m_initSize = size; }
    QSize GetInitSize() const { return m_initSize; }
    void SetCaptionRect(const QMargins &caption) { m_caption = caption; }
    QMargins GetCaptionRect() const { return m_caption; }
    void SetRoundCorner(const QSize &round) { m_roundCorner = round; }
    QSize GetRoundCorner() const { return m_roundCorner; }

    // Fonts by id; size in unscaled pixels.
    void AddFont(int id, const QString &face, int size, bool bold, bool underline, bool italic, bool isDefault);
    QFont GetFont(int id) const;
    QFont GetDefaultFont() const;

    // Images and descriptors, cached per window.
    const TImageInfo *GetImageEx(const QString &name, const QString &type = QString(), quint32 mask = 0);
    const TDrawInfo &GetDrawInfo(const QString &descriptor);

    void AttachDialog(CControlUI *root);
    CControlUI *GetRoot() const { return m_root; }
    CControlUI *FindControl(const QString &name) const;

    void AddNotifier(INotifyUI *notifier);
    void RemoveNotifier(INotifyUI *notifier);
    void SendNotify(CControlUI *control, const QString &type, quintptr wParam = 0, qintptr lParam = 0);
    void SendNotify(TNotifyUI &msg);

    void Invalidate();

private:
    struct Font
    {
        QString face;
        int size = 12;
        bool bold = false;
        bool underline = false;
        bool italic = false;
    };
    QFont makeFont(const Font &f) const;

    CWindowWnd *m_window = nullptr;
    QPointer<CControlUI> m_root;
    int m_scale = 100;
    bool m_layered = false;
    bool m_building = false;
    QSize m_initSize;
    QMargins m_caption;
    QSize m_roundCorner;
    std::map<int, Font> m_fonts;
    Font m_defaultFont;
    std::map<QString, std::shared_ptr<TImageInfo>> m_images;
    std::map<QString, TDrawInfo> m_drawInfos;
    std::vector<INotifyUI *> m_notifiers;
};

// ---------------------------------------------------------------- controls

// Placement by fractions of the parent (float controls): 0,0,1,1 covers it.
struct TPercentInfo
{
    double left = 0, top = 0, right = 0, bottom = 0;
};

class CControlUI : public QWidget
{
    Q_OBJECT
public:
    CControlUI();
    ~CControlUI() override;

    virtual QString GetClass() const { return QStringLiteral("Control"); }
    QString GetName() const { return objectName(); }
    void SetName(const QString &name) { setObjectName(name); }
    virtual QString GetText() const { return m_text; }
    virtual void SetText(const QString &text);
    QString GetToolTip() const { return toolTip(); }
    void SetToolTip(const QString &tip) { setToolTip(tip); }

    CControlUI *GetParent() const;
    CPaintManagerUI *GetManager() const { return m_manager; }
    virtual void SetManager(CPaintManagerUI *manager, CControlUI *parent);

    // The control's own visibility (a widget not yet shown counts as visible).
    bool IsVisible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    bool IsEnabled() const { return isEnabled(); }
    virtual void SetEnabled(bool enabled);

    bool IsFloat() const { return m_float; }
    void SetFloat(bool f);
    void SetFloatPercent(const TPercentInfo &p);
    TPercentInfo GetFloatPercent() const { return m_floatPercent; }
    bool HasFloatPercent() const { return m_hasFloatPercent; }
    // The "pos" attribute: left, top, right, bottom, unscaled.
    QRect GetFloatPos() const { return m_floatPos; }

    int GetFixedWidth() const { return m_fixedWidth; } // unscaled; 0 = fill
    int GetFixedHeight() const { return m_fixedHeight; }
    void SetFixedWidth(int w);
    void SetFixedHeight(int h);
    QMargins GetPadding() const { return m_padding; }
    void SetPadding(const QMargins &p);

    quint32 GetBkColor() const { return m_bkColor; }
    void SetBkColor(quint32 argb);
    QString GetBkImage() const { return m_bkImage; }
    void SetBkImage(const QString &descriptor);
    quint32 GetBorderColor() const { return m_borderColor; }
    void SetBorderColor(quint32 argb);
    int GetBorderSize() const { return m_borderSize; }
    void SetBorderSize(int size);
    QSize GetBorderRound() const { return m_borderRound; } // unscaled
    void SetBorderRound(const QSize &round);

    // The nearest virtual-window name on the way up, own first.
    QString GetVirtualWnd() const;
    void SetVirtualWnd(const QString &name) { m_virtualWnd = name; }

    virtual void SetAttribute(const QString &name, const QString &value);
    // Geometry in the parent's coordinates, scaled.
    virtual void SetPos(const QRect &rc);
    void NeedParentUpdate();
    void Invalidate() { update(); }

    virtual bool Activate();

    // Draws a skin image into this control (the whole control, or itemRect).
    bool DrawImage(QPainter &painter, const QString &descriptor, const QRect &itemRect = QRect());

protected:
    virtual void DoPaint(QPainter &painter, const QRect &paintRect);
    virtual void PaintBkColor(QPainter &painter);
    virtual void PaintBkImage(QPainter &painter);
    virtual void PaintStatusImage(QPainter &painter);
    virtual void PaintText(QPainter &painter);
    virtual void PaintBorder(QPainter &painter);
    void paintEvent(QPaintEvent *event) override;
    int scaled(int v) const { return m_manager ? m_manager->ScaleValue(v) : v; }
    QMargins scaled(const QMargins &m) const { return m_manager ? m_manager->ScaleMargins(m) : m; }

    CPaintManagerUI *m_manager = nullptr;
    QString m_text;

private:
    bool m_visible = true;
    bool m_float = false;
    bool m_hasFloatPercent = false;
    TPercentInfo m_floatPercent;
    QRect m_floatPos;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    QMargins m_padding;
    quint32 m_bkColor = 0;
    QString m_bkImage;
    quint32 m_borderColor = 0;
    int m_borderSize = 0;
    QSize m_borderRound;
    QString m_virtualWnd;
};

class CLabelUI : public CControlUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("Label"); }
    void SetAttribute(const QString &name, const QString &value) override;
    void SetFont(int id);
    int GetFont() const { return m_font; }
    void SetTextColor(quint32 argb);
    quint32 GetTextColor() const { return m_textColor; }
    // Qt::Alignment plus Qt::TextWordWrap; single line unless word break.
    void SetTextStyle(int flags);
    int GetTextStyle() const { return m_textStyle; }
    void SetEndEllipsis(bool on);
    void SetTextPadding(const QMargins &p);

protected:
    void PaintText(QPainter &painter) override;
    virtual quint32 currentTextColor() const;

    int m_font = -1;
    quint32 m_textColor = 0xFF000000;
    quint32 m_disabledTextColor = 0;
    int m_textStyle = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_endEllipsis = false;
    QMargins m_textPadding;
};

class CTextUI : public CLabelUI
{
    Q_OBJECT
public:
    CTextUI();
    QString GetClass() const override { return QStringLiteral("Text"); }
};

class CButtonUI : public CLabelUI
{
    Q_OBJECT
public:
    CButtonUI();
    QString GetClass() const override { return QStringLiteral("Button"); }
    void SetAttribute(const QString &name, const QString &value) override;
    bool Activate() override;
    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return m_pushed; }

protected:
    void PaintStatusImage(QPainter &painter) override;
    quint32 currentTextColor() const override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

    QString m_normalImage, m_hotImage, m_pushedImage, m_disabledImage;
    quint32 m_hotTextColor = 0, m_pushedTextColor = 0;
    bool m_hot = false;
    bool m_pushed = false;
};

class COptionUI : public CButtonUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("Option"); }
    void SetAttribute(const QString &name, const QString &value) override;
    bool Activate() override;
    bool IsSelected() const { return m_selected; }
    // Options of one group are radio buttons; without a group a check box.
    void Selected(bool selected, bool triggerEvent = true);
    QString GetGroup() const { return m_group; }
    void SetGroup(const QString &group) { m_group = group; }

protected:
    void PaintStatusImage(QPainter &painter) override;

    QString m_group;
    bool m_selected = false;
    QString m_selectedImage, m_selectedHotImage;
};

class CProgressUI : public CLabelUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("Progress"); }
    void SetAttribute(const QString &name, const QString &value) override;
    int GetValue() const { return m_value; }
    void SetValue(int value);
    void SetMinValue(int v);
    void SetMaxValue(int v);

protected:
    void PaintStatusImage(QPainter &painter) override;

    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    QString m_foreImage;
};

class CContainerUI : public CControlUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("Container"); }
    void SetAttribute(const QString &name, const QString &value) override;
    void SetManager(CPaintManagerUI *manager, CControlUI *parent) override;

    int GetCount() const { return int(m_items.size()); }
    CControlUI *GetItemAt(int index) const;
    int GetItemIndex(CControlUI *control) const;
    virtual bool Add(CControlUI *control);
    // Removes and disposes of the control.
    virtual bool Remove(CControlUI *control);
    QMargins GetInset() const { return m_inset; }
    void SetInset(const QMargins &inset);
    int GetChildPadding() const { return m_childPadding; }
    void SetChildPadding(int padding);

    virtual void Relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Places the float children; true for a float child handled.
    bool placeFloat(CControlUI *child, const QRect &area);
    // The area inside the inset, scaled.
    QRect insetRect() const { return rect().marginsRemoved(scaled(m_inset)); }
    // The vertical and horizontal layouts: the children one after another
    // along the axis, fixed sizes kept, the others sharing what is left.
    void relayoutLine(Qt::Orientation axis);

    std::vector<QPointer<CControlUI>> m_items;
    QMargins m_inset;
    int m_childPadding = 0;
};

class CVerticalLayoutUI : public CContainerUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("VerticalLayout"); }
    void Relayout() override;
};

class CHorizontalLayoutUI : public CContainerUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("HorizontalLayout"); }
    void Relayout() override;
};

class CTabLayoutUI : public CContainerUI
{
    Q_OBJECT
public:
    QString GetClass() const override { return QStringLiteral("TabLayout"); }
    void SetAttribute(const QString &name, const QString &value) override;
    bool Add(CControlUI *control) override;
    bool SelectItem(int index);
    int GetCurSel() const { return m_curSel; }
    void Relayout() override;

private:
    int m_curSel = 0;
};

// Builds a control tree (and the window attributes and fonts) from a skin
// file; null when the file cannot be read or parsed (the reason in *error).
// Builds a skin file into a control tree. The tree is built from the top
// down, each control attached to its parent before its children are read, so
// the time is linear in the number of elements; nesting deeper than
// kMaxDepth elements (the Window element counts) is refused.
class CDialogBuilder
{
public:
    static constexpr int kMaxDepth = 256;
    CControlUI *Create(const QString &skinFile, CPaintManagerUI *manager, QString *error = nullptr);
    CControlUI *CreateFromXml(const QByteArray &xml, CPaintManagerUI *manager, QString *error = nullptr);
};

// ---------------------------------------------------------------- windows

class CWindowWnd
{
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd &) = delete;
    CWindowWnd &operator=(const CWindowWnd &) = delete;

    // The window's top-level widget (the kit's window handle); null before
    // Create and after the window is destroyed.
    QWidget *GetHWND() const;
    // Makes the window (hidden) with an owner window, which it stays over and
    // which the modal loop blocks. Style bits are accepted for the callers'
    // sake; the kit always draws the whole window itself.
    bool Create(QWidget *parent, const QString &caption, quint32 style = 0, quint32 exStyle = 0);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window and runs a local event loop, with the owner blocked,
    // until the window is closed; returns the close's result.
    int ShowModal();
    // Posts WM_CLOSE with the result.
    void Close(int result = 0);
    void SetIcon(const QString &resource);
    void SetWindowPos(int x, int y);

    // Any thread: the message is handled on the UI thread, in posting order.
    void PostMessage(unsigned msg, quintptr wParam = 0, qintptr lParam = 0);
    qintptr SendMessage(unsigned msg, quintptr wParam = 0, qintptr lParam = 0);
    // A repeating window timer: WM_TIMER with the id as wParam.
    bool SetTimer(quintptr id, int elapseMs);
    bool KillTimer(quintptr id);

    virtual qintptr HandleMessage(unsigned msg, quintptr wParam, qintptr lParam);

protected:
    // The window has its widget; build its content here.
    virtual void OnCreate() { }
    // The window is gone; an object that owns itself deletes itself here.
    virtual void OnFinalMessage() { }
    // Whether a press at this point (window coordinates) moves the window.
    virtual bool HitCaption(const QPoint &) const { return false; }

private:
    friend class WindowHost;
    // hostAlive: the widget is still there and is deleted later.
    void destroyWindow(int result, bool hostAlive);
    // destroyWindow without the final message: drops the widget, its timers
    // and what other threads post through, and ends a modal loop.
    void releaseHost(int result, bool hostAlive);

    class WindowHost *m_host = nullptr;
    std::map<quintptr, QTimer *> m_timers;
    std::shared_ptr<struct ModalState> m_modal;
    // What other threads post through; cleared when the window goes.
    std::shared_ptr<struct HostLink> m_link;
};

// The base of the program's windows: builds the skin named by GetSkinFile
// when the window is made, and dispatches notifications and messages.
class WindowImplBase
    : public CWindowWnd
    , public CNotifyPump
    , public INotifyUI
{
public:
    WindowImplBase();
    ~WindowImplBase() override;

    CPaintManagerUI &PaintManager() { return m_pm; }

    void Notify(TNotifyUI &msg) override;
    qintptr HandleMessage(unsigned msg, quintptr wParam, qintptr lParam) override;

    // What a window that cannot build its skin does: the message on standard
    // error (and in a box where a display can show one), then exit status 1.
    [[noreturn]] static void FatalSkinError(const QString &skinFile, const QString &reason);

protected:
    virtual QString GetWindowClassName() const = 0;
    virtual QString GetSkinFolder() { return QString(); }
    virtual QString GetSkinFile() = 0;
    virtual void InitWindow() { }
    virtual void OnClick(TNotifyUI &msg);
    virtual qintptr HandleCustomMessage(unsigned msg, quintptr wParam, qintptr lParam, bool &handled);
    void OnCreate() override;
    void OnFinalMessage() override { }
    bool HitCaption(const QPoint &pos) const override;

    CPaintManagerUI m_pm;
};

} // namespace DuiLib

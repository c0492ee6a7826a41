// The kit's leaf controls: the plain control (colour, image, border, float
// placement), label and text, button, option (check box, or radio button in
// a group) and progress bar. Each is a widget that draws itself from its
// skin attributes, scaled by its window's paint manager. UI thread only.
#include "DuiLib.h"

#include "skinvalues.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

namespace DuiLib {

// ---------------------------------------------------------------- CControlUI

CControlUI::CControlUI() = default;
// Members are default-initialised in the class declaration. Any child widgets are deleted by Qt's
// parent-child ownership, not here.
CControlUI::~CControlUI() = default;

void CControlUI::SetText(const QString &text)
{
    // Equal text returns before update(), so setting the same string again schedules no repaint.
    if (m_text == text)
        return;
    m_text = text;
    update();
}

CControlUI *CControlUI::GetParent() const
{
    // The dynamic_cast yields null when the parent widget is not a CControlUI or there is no
    // parent. Walks up the tree, such as GetVirtualWnd, stop there.
    return dynamic_cast<CControlUI *>(parentWidget());
}

void CControlUI::SetManager(CPaintManagerUI *manager, CControlUI *)
{
    // The second parameter is ignored here. CContainerUI's override passes the manager on to each
    // of its items, with itself as the parent.
    m_manager = manager;
}

void CControlUI::SetVisible(bool visible)
{
    // m_visible records the skin's choice apart from Qt's flag, which setParent clears.
    // CContainerUI::Add restores the widget from it after reparenting.
    if (m_visible == visible)
        return;
    m_visible = visible;
    setVisible(visible);
    // Line layouts skip invisible items, so the parent container must redistribute the space.
    NeedParentUpdate();
}

void CControlUI::SetEnabled(bool enabled)
{
    // No own flag is kept. Qt's enabled state is read back through IsEnabled, and
    // CButtonUI::changeEvent reacts to the change.
    setEnabled(enabled);
    update();
}

void CControlUI::SetFloat(bool f)
{
    m_float = f;
    // A float child is taken out of its parent's line and placed by placeFloat, so the parent must
    // relayout.
    NeedParentUpdate();
}

void CControlUI::SetFloatPercent(const TPercentInfo &p)
{
    m_floatPercent = p;
    // Once set, placeFloat uses these fractions of the parent instead of the pos rectangle.
    m_hasFloatPercent = true;
    NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int w)
{
    // A negative width clamps to 0. The layouts treat 0 as no fixed size, so the child shares the
    // remaining space.
    m_fixedWidth = std::max(0, w);
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int h)
{
    m_fixedHeight = std::max(0, h);
    NeedParentUpdate();
}

void CControlUI::SetPadding(const QMargins &p)
{
    m_padding = p;
    NeedParentUpdate();
}

void CControlUI::SetBkColor(quint32 argb)
{
    // A colour whose top (alpha) byte is zero paints no background at all.
    m_bkColor = argb;
    update();
}

void CControlUI::SetBkImage(const QString &descriptor)
{
    m_bkImage = descriptor;
    update();
}

void CControlUI::SetBorderColor(quint32 argb)
{
    m_borderColor = argb;
    update();
}

void CControlUI::SetBorderSize(int size)
{
    // The size is in unscaled skin units and is scaled only when painted.
    m_borderSize = size;
    update();
}

void CControlUI::SetBorderRound(const QSize &round)
{
    // The values are full corner diameters. The paint code halves them into radii, so (8,8) gives
    // radius 4.
    m_borderRound = round;
    update();
}

QString CControlUI::GetVirtualWnd() const
{
    // Walks up the parents until one names a virtual window. The result is empty when none does.
    if (!m_virtualWnd.isEmpty())
        return m_virtualWnd;
    const CControlUI *parent = GetParent();
    return parent ? parent->GetVirtualWnd() : QString();
}

void CControlUI::SetAttribute(const QString &name, const QString &value)
{
    // Names not matched below are ignored. Subclasses test their own names first and fall back to
    // this method.
    if (name == QLatin1String("name")) {
        SetName(value);
    } else if (name == QLatin1String("text")) {
        SetText(value);
    } else if (name == QLatin1String("tooltip")) {
        SetToolTip(value);
    } else if (name == QLatin1String("width")) {
        SetFixedWidth(value.toInt());
    } else if (name == QLatin1String("height")) {
        SetFixedHeight(value.toInt());
    } else if (name == QLatin1String("padding")) {
        SetPadding(parseMargins(value));
    } else if (name == QLatin1String("pos")) {
        // pos is "left,top,right,bottom". For example, "10,20,110,50" gives QRect(10,20,100,30)
        // and fixed size 100×30. It does not make the control float on its own.
        const QVector<int> v = parseInts(value, 4);
        m_floatPos = QRect(v[0], v[1], v[2] - v[0], v[3] - v[1]);
        m_fixedWidth = std::max(0, v[2] - v[0]);
        m_fixedHeight = std::max(0, v[3] - v[1]);
    } else if (name == QLatin1String("float")) {
        // A comma list gives fractions of the parent's left, top, right and bottom. "0,0,0.5,1" in
        // a 400-wide parent spans x 0 to 200. m_float is set directly so that only SetFloatPercent
        // triggers a relayout.
        if (value.contains(QLatin1Char(','))) {
            const QStringList p = value.split(QLatin1Char(','));
            TPercentInfo info;
            info.left = p.value(0).toDouble();
            info.top = p.value(1).toDouble();
            info.right = p.value(2).toDouble();
            info.bottom = p.value(3).toDouble();
            m_float = true;
            SetFloatPercent(info);
        } else {
            SetFloat(parseBool(value));
        }
    } else if (name == QLatin1String("bkcolor")) {
        SetBkColor(parseColor(value));
    } else if (name == QLatin1String("bkimage")) {
        SetBkImage(value);
    } else if (name == QLatin1String("bordercolor")) {
        SetBorderColor(parseColor(value));
    } else if (name == QLatin1String("bordersize")) {
        SetBorderSize(value.toInt());
    } else if (name == QLatin1String("borderround")) {
        SetBorderRound(parseSize(value));
    } else if (name == QLatin1String("visible")) {
        SetVisible(parseBool(value));
    } else if (name == QLatin1String("enabled")) {
        SetEnabled(parseBool(value));
    } else if (name == QLatin1String("virtualwnd")) {
        SetVirtualWnd(value);
    }
    // Other attributes of the skin language are not used by our skins.
}

void CControlUI::SetPos(const QRect &rc)
{
    // Only moves and sizes the widget. A container's resizeEvent then lays out its own children.
    setGeometry(rc);
}

void CControlUI::NeedParentUpdate()
{
    // Only a CContainerUI parent relayouts. Under any other widget, the control just repaints.
    if (auto *parent = dynamic_cast<CContainerUI *>(parentWidget()))
        parent->Relayout();
    update();
}

bool CControlUI::Activate()
{
    // The base check shared by subclasses: CButtonUI calls it first and acts only when it passes.
    return IsVisible() && IsEnabled();
}

void CControlUI::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Antialiasing smooths the rounded backgrounds, clip paths and borders.
    p.setRenderHint(QPainter::Antialiasing);
    DoPaint(p, event->rect());
}

void CControlUI::DoPaint(QPainter &p, const QRect &)
{
    // Order matters: colour, then images clipped to the rounded shape, then text, with the border
    // last so it lies on top of everything.
    PaintBkColor(p);
    const QSize round = m_manager ? m_manager->ScaleSize(m_borderRound) : m_borderRound;
    if (round.width() > 0 && round.height() > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), round.width() / 2.0, round.height() / 2.0);
        p.save();
        p.setClipPath(clip);
        PaintBkImage(p);
        PaintStatusImage(p);
        p.restore();
    } else {
        PaintBkImage(p);
        PaintStatusImage(p);
    }
    PaintText(p);
    PaintBorder(p);
}

void CControlUI::PaintBkColor(QPainter &p)
{
    // The top byte is alpha. 0x00FFFFFF draws nothing, while 0xFFFFFFFF fills white.
    if (!(m_bkColor >> 24))
        return;
    const QSize round = m_manager ? m_manager->ScaleSize(m_borderRound) : m_borderRound;
    const QColor color = QColor::fromRgba(m_bkColor);
    if (round.width() > 0 && round.height() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(rect()), round.width() / 2.0, round.height() / 2.0);
    } else {
        p.fillRect(rect(), color);
    }
}

void CControlUI::PaintBkImage(QPainter &p)
{
    if (!m_bkImage.isEmpty())
        DrawImage(p, m_bkImage);
}

// These are empty hooks. Buttons, options and progress bars draw state images here, and labels
// draw text.
void CControlUI::PaintStatusImage(QPainter &) { }

void CControlUI::PaintText(QPainter &) { }

void CControlUI::PaintBorder(QPainter &p)
{
    // A border needs both a positive size and a non-zero alpha.
    if (m_borderSize <= 0 || !(m_borderColor >> 24))
        return;
    const int size = scaled(m_borderSize);
    const QSize round = m_manager ? m_manager->ScaleSize(m_borderRound) : m_borderRound;
    // A pen is centred on its path. Insetting by half its width keeps the whole stroke inside the
    // widget; size 2 insets by 1 on each side.
    const QRectF r = QRectF(rect()).adjusted(size / 2.0, size / 2.0, -size / 2.0, -size / 2.0);
    p.setPen(QPen(QColor::fromRgba(m_borderColor), size));
    p.setBrush(Qt::NoBrush);
    if (round.width() > 0 && round.height() > 0)
        p.drawRoundedRect(r, round.width() / 2.0, round.height() / 2.0);
    else
        p.drawRect(r);
}

// ---------------------------------------------------------------- CLabelUI

void CLabelUI::SetFont(int id)
{
    // The id is resolved through the manager's GetFont when painting, so an unknown id is not
    // rejected here.
    m_font = id;
    update();
}

void CLabelUI::SetTextColor(quint32 argb)
{
    m_textColor = argb;
    update();
}

void CLabelUI::SetTextStyle(int flags)
{
    m_textStyle = flags;
    update();
}

void CLabelUI::SetEndEllipsis(bool on)
{
    m_endEllipsis = on;
    update();
}

void CLabelUI::SetTextPadding(const QMargins &p)
{
    m_textPadding = p;
    update();
}

void CLabelUI::SetAttribute(const QString &name, const QString &value)
{
    if (name == QLatin1String("font")) {
        SetFont(value.toInt());
    } else if (name == QLatin1String("textcolor")) {
        SetTextColor(parseColor(value));
    } else if (name == QLatin1String("disabledtextcolor")) {
        m_disabledTextColor = parseColor(value);
    } else if (name == QLatin1String("align")) {
        // Matching is by substring, and "center" is tested before "right". Only the horizontal
        // bits of m_textStyle are replaced.
        int h = Qt::AlignLeft;
        if (value.contains(QLatin1String("center")))
            h = Qt::AlignHCenter;
        else if (value.contains(QLatin1String("right")))
            h = Qt::AlignRight;
        m_textStyle = (m_textStyle & ~Qt::AlignHorizontal_Mask) | h;
    } else if (name == QLatin1String("valign")) {
        // Anything that does not contain "top" or "bottom" means vertical centring.
        int v = Qt::AlignVCenter;
        if (value.contains(QLatin1String("top")))
            v = Qt::AlignTop;
        else if (value.contains(QLatin1String("bottom")))
            v = Qt::AlignBottom;
        m_textStyle = (m_textStyle & ~Qt::AlignVertical_Mask) | v;
    } else if (name == QLatin1String("wordbreak")) {
        m_textStyle = parseBool(value) ? (m_textStyle | Qt::TextWordWrap) : (m_textStyle & ~Qt::TextWordWrap);
    } else if (name == QLatin1String("endellipsis")) {
        SetEndEllipsis(parseBool(value));
    } else if (name == QLatin1String("textpadding")) {
        SetTextPadding(parseMargins(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

quint32 CLabelUI::currentTextColor() const
{
    // Zero means no disabled colour was given, so a disabled label falls back to its normal
    // colour.
    if (!IsEnabled() && m_disabledTextColor)
        return m_disabledTextColor;
    return m_textColor;
}

void CLabelUI::PaintText(QPainter &p)
{
    if (m_text.isEmpty())
        return;
    // Padding is scaled with the UI. A padding that leaves no room skips text entirely.
    const QRect r = rect().marginsRemoved(scaled(m_textPadding));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // Without a manager, the widget's own Qt font is used.
    const QFont font = m_manager ? m_manager->GetFont(m_font) : this->font();
    p.setFont(font);
    p.setPen(QColor::fromRgba(currentTextColor()));
    const QFontMetrics fm(font);
    // This keeps just the alignment bits, dropping the wrap flag from the flags passed to
    // drawText.
    const int align = m_textStyle & int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask);

    // Single line: with an end ellipsis the text is cut to the padded width with "…". Otherwise it
    // is drawn whole and may overrun.
    if (!(m_textStyle & Qt::TextWordWrap)) {
        const QString text = m_endEllipsis ? fm.elidedText(m_text, Qt::ElideRight, r.width()) : m_text;
        p.drawText(r, align | Qt::TextSingleLine, text);
        return;
    }
    // Wrapped: the lines that fit; with an end ellipsis the last one that
    // fits is cut short with "…" when text remains.
    QTextLayout layout(m_text, font);
    // Each entry holds a line's text and its vertical offset from the top of the block.
    QVector<QPair<QString, qreal>> lines;
    qreal height = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(r.width());
        // more is true when text remains after this line.
        const bool more = line.textStart() + line.textLength() < m_text.size();
        if (height + 2 * fm.lineSpacing() > r.height() && more) {
            // Newlines in the remainder become spaces, so the elided last line stays one line.
            QString rest = m_text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines.append({m_endEllipsis ? fm.elidedText(rest, Qt::ElideRight, r.width())
                                        : m_text.mid(line.textStart(), line.textLength()),
                          height});
            height += fm.lineSpacing();
            break;
        }
        // Trimming drops the break characters and spaces left at the line's end.
        lines.append({m_text.mid(line.textStart(), line.textLength()).trimmed(), height});
        height += fm.lineSpacing();
    }
    layout.endLayout();
    // The kept block is placed as a whole. For example, a 100-high rect with two 20-px lines is
    // offset 30 when centred.
    qreal top = r.top();
    if (align & Qt::AlignVCenter)
        top += (r.height() - height) / 2;
    else if (align & Qt::AlignBottom)
        top += r.height() - height;
    for (const auto &line : lines) {
        const QRectF lineRect(r.left(), top + line.second, r.width(), fm.lineSpacing());
        // Each line gets its own strip one line spacing high, centred in it and never re-wrapped.
        p.drawText(lineRect, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, line.first);
    }
}

CTextUI::CTextUI()
{
    // Text controls default to wrapped text at the top left. The skin's align, valign and
    // wordbreak then replace their own bits.
    m_textStyle = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

// ---------------------------------------------------------------- CButtonUI

CButtonUI::CButtonUI()
{
    // Button captions default to centred both ways.
    m_textStyle = Qt::AlignHCenter | Qt::AlignVCenter;
}

void CButtonUI::SetAttribute(const QString &name, const QString &value)
{
    // Image values are descriptors, resolved through DrawImage each time the button is painted.
    if (name == QLatin1String("normalimage"))
        m_normalImage = value;
    else if (name == QLatin1String("hotimage"))
        m_hotImage = value;
    else if (name == QLatin1String("pushedimage"))
        m_pushedImage = value;
    else if (name == QLatin1String("disabledimage"))
        m_disabledImage = value;
    else if (name == QLatin1String("hottextcolor"))
        m_hotTextColor = parseColor(value);
    else if (name == QLatin1String("pushedtextcolor"))
        m_pushedTextColor = parseColor(value);
    else
        CLabelUI::SetAttribute(name, value);
    update();
}

bool CButtonUI::Activate()
{
    if (!CControlUI::Activate())
        return false;
    // The click goes out through the manager's SendNotify. A hidden or disabled button returns
    // false without notifying.
    if (m_manager)
        m_manager->SendNotify(this, DUI_MSGTYPE_CLICK);
    return true;
}

quint32 CButtonUI::currentTextColor() const
{
    // Priority is pushed, then hot, then the label's colour (disabled or normal). A zero colour
    // means unset and is skipped.
    if (IsEnabled()) {
        if (m_pushed && m_pushedTextColor)
            return m_pushedTextColor;
        if (m_hot && m_hotTextColor)
            return m_hotTextColor;
    }
    return CLabelUI::currentTextColor();
}

void CButtonUI::PaintStatusImage(QPainter &p)
{
    // Each state falls through when its image is unset or DrawImage returns false, so a disabled
    // button with no disabled image still shows its normal one.
    if (!IsEnabled() && !m_disabledImage.isEmpty() && DrawImage(p, m_disabledImage))
        return;
    if (IsEnabled() && m_pushed && !m_pushedImage.isEmpty() && DrawImage(p, m_pushedImage))
        return;
    if (IsEnabled() && m_hot && !m_hotImage.isEmpty() && DrawImage(p, m_hotImage))
        return;
    if (!m_normalImage.isEmpty())
        DrawImage(p, m_normalImage);
}

void CButtonUI::enterEvent(QEvent *)
{
    m_hot = true;
    update();
}

void CButtonUI::leaveEvent(QEvent *)
{
    m_hot = false;
    update();
}

void CButtonUI::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so they reach the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pushed = true;
    update();
}

void CButtonUI::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release that ends a left press started here counts.
    if (event->button() != Qt::LeftButton || !m_pushed) {
        event->ignore();
        return;
    }
    m_pushed = false;
    update();
    // Releasing outside the button cancels the click.
    if (rect().contains(event->pos())) {
        // The handler may run a modal box or end the window.
        QPointer<CButtonUI> self(this);
        Activate();
        // If the button survives, hover is re-read, since the pointer may have moved while the
        // handler ran.
        if (self)
            self->m_hot = self->underMouse();
    }
}

void CButtonUI::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops any press in progress, so a later release cannot click. Hover is
        // recomputed for the new state.
        m_pushed = false;
        m_hot = isEnabled() && underMouse();
        update();
    }
    CLabelUI::changeEvent(event);
}

// ---------------------------------------------------------------- COptionUI

void COptionUI::SetAttribute(const QString &name, const QString &value)
{
    // Each attribute ends in update(), so the option repaints whether its state or only an image
    // changed.
    if (name == QLatin1String("group"))
        m_group = value;
    else if (name == QLatin1String("selected"))
        Selected(parseBool(value), false);
    else if (name == QLatin1String("selectedimage"))
        m_selectedImage = value;
    else if (name == QLatin1String("selectedhotimage"))
        m_selectedHotImage = value;
    else
        CButtonUI::SetAttribute(name, value);
    update();
}

bool COptionUI::Activate()
{
    // The QPointer shows whether the click handler destroyed this option; in that case it stops
    // before touching members.
    QPointer<COptionUI> self(this);
    if (!CButtonUI::Activate() || !self)
        return false;
    // In a group, clicking always selects, like a radio button. Without a group, it toggles like a
    // check box.
    Selected(m_group.isEmpty() ? !m_selected : true);
    return true;
}

void COptionUI::Selected(bool selected, bool triggerEvent)
{
    // Unchanged state returns early, so no duplicate notification or group pass occurs.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Peers are found anywhere under the root, not only among siblings. They are cleared, with the
    // same notify choice, before this option's own notification. Without a manager or root, peers
    // stay as they were.
    if (selected && !m_group.isEmpty() && m_manager && m_manager->GetRoot()) {
        for (COptionUI *other : m_manager->GetRoot()->findChildren<COptionUI *>())
            if (other != this && other->m_group == m_group)
                other->Selected(false, triggerEvent);
    }
    update();
    if (triggerEvent && m_manager)
        m_manager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
}

void COptionUI::PaintStatusImage(QPainter &p)
{
    // Selected-hot applies only when enabled. A selected option with neither selected image falls
    // back to the button images.
    if (m_selected) {
        if (IsEnabled() && m_hot && !m_selectedHotImage.isEmpty() && DrawImage(p, m_selectedHotImage))
            return;
        if (!m_selectedImage.isEmpty() && DrawImage(p, m_selectedImage))
            return;
    }
    CButtonUI::PaintStatusImage(p);
}

// ---------------------------------------------------------------- CProgressUI

void CProgressUI::SetAttribute(const QString &name, const QString &value)
{
    // Values are clamped to the range as it stands. A value set before a larger max is cut to the
    // old max and not restored later.
    if (name == QLatin1String("min"))
        SetMinValue(value.toInt());
    else if (name == QLatin1String("max"))
        SetMaxValue(value.toInt());
    else if (name == QLatin1String("value"))
        SetValue(value.toInt());
    else if (name == QLatin1String("foreimage"))
        m_foreImage = value;
    else
        CLabelUI::SetAttribute(name, value);
}

void CProgressUI::SetValue(int value)
{
    // For example, min 0, max 100 and value 150 give 100. If max is below min, the result is min.
    value = std::max(m_min, std::min(m_max, value));
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void CProgressUI::SetMinValue(int v)
{
    m_min = v;
    // Re-clamps the current value into the new range.
    SetValue(m_value);
    update();
}

void CProgressUI::SetMaxValue(int v)
{
    m_max = v;
    SetValue(m_value);
    update();
}

void CProgressUI::PaintStatusImage(QPainter &p)
{
    // An empty or inverted range, or a missing fore image, draws no fill.
    if (m_max <= m_min || m_foreImage.isEmpty())
        return;
    // Uses 64-bit arithmetic and truncates. For example, width 200 over a range of 0 to 100 at
    // value 37 gives 74 px.
    const int w = int(qint64(width()) * (m_value - m_min) / (m_max - m_min));
    if (w > 0)
        DrawImage(p, m_foreImage, QRect(0, 0, w, height()));
}

} // namespace DuiLib

// Containers and their placement rules: children with a fixed size keep it
// (scaled), the others share what is left; float children are placed
// absolutely ("pos") or by fractions of the parent; a tab layout shows one
// item. UI thread only.
#include "DuiLib.h"

#include "skinvalues.h"

#include <QResizeEvent>

namespace DuiLib {

void CContainerUI::SetAttribute(const QString &name, const QString &value)
{
    if (name == QLatin1String("inset"))
        SetInset(parseMargins(value));
    else if (name == QLatin1String("childpadding"))
        SetChildPadding(value.toInt());
    else
        CControlUI::SetAttribute(name, value);
}

void CContainerUI::SetManager(CPaintManagerUI *manager, CControlUI *parent)
{
    CControlUI::SetManager(manager, parent);
    for (const auto &item : m_items)
        if (item)
            item->SetManager(manager, this);
}

CControlUI *CContainerUI::GetItemAt(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].data() : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI *control) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i] == control)
            return int(i);
    return -1;
}

bool CContainerUI::Add(CControlUI *control)
{
    if (!control)
        return false;
    // A new child goes last among its siblings, on top. Only one that was a
    // child already needs raising: raise() looks the widget up among all its
    // siblings, which made a skin's build quadratic in its width.
    const bool wasChild = control->parentWidget() == this;
    control->setParent(this);
    control->SetManager(m_manager, this);
    m_items.emplace_back(control);
    // setParent hides a widget.
    control->setVisible(control->IsVisible());
    if (wasChild)
        control->raise();
    if (!m_manager || !m_manager->IsBuilding())
        Relayout();
    return true;
}

bool CContainerUI::Remove(CControlUI *control)
{
    const int index = GetItemIndex(control);
    if (index < 0)
        return false;
    m_items.erase(m_items.begin() + index);
    control->hide();
    control->deleteLater();
    Relayout();
    update();
    return true;
}

void CContainerUI::SetInset(const QMargins &inset)
{
    m_inset = inset;
    Relayout();
}

void CContainerUI::SetChildPadding(int padding)
{
    m_childPadding = padding;
    Relayout();
}

void CContainerUI::resizeEvent(QResizeEvent *event)
{
    CControlUI::resizeEvent(event);
    Relayout();
}

bool CContainerUI::placeFloat(CControlUI *child, const QRect &area)
{
    if (!child->IsFloat())
        return false;
    if (child->HasFloatPercent()) {
        const TPercentInfo p = child->GetFloatPercent();
        const int l = area.left() + int(area.width() * p.left), t = area.top() + int(area.height() * p.top);
        const int r = area.left() + int(area.width() * p.right), b = area.top() + int(area.height() * p.bottom);
        child->SetPos(QRect(l, t, r - l, b - t));
        return true;
    }
    const QRect pos = child->GetFloatPos();
    const int x = scaled(pos.x()), y = scaled(pos.y());
    const int w = scaled(child->GetFixedWidth()), h = scaled(child->GetFixedHeight());
    child->SetPos(QRect(area.left() + x, area.top() + y, w, h));
    return true;
}

// A plain container stacks its children on one another, each filling it.
void CContainerUI::Relayout()
{
    const QRect area = insetRect();
    for (const auto &item : m_items) {
        if (!item || placeFloat(item, rect()))
            continue;
        const QMargins pad = scaled(item->GetPadding());
        QRect rc = area.marginsRemoved(pad);
        if (item->GetFixedWidth())
            rc.setWidth(scaled(item->GetFixedWidth()));
        if (item->GetFixedHeight())
            rc.setHeight(scaled(item->GetFixedHeight()));
        item->SetPos(rc);
    }
}

// One routine for both lines: it places the children along x, and a vertical
// layout runs it on the transposed geometry (x and y, widths and heights, left
// and top margins swapped).
void CContainerUI::relayoutLine(Qt::Orientation axis)
{
    const bool transpose = axis == Qt::Vertical;
    const auto flip = [transpose](const QRect &r) {
        return transpose ? QRect(r.y(), r.x(), r.height(), r.width()) : r;
    };
    const auto flipMargins = [transpose](const QMargins &m) {
        return transpose ? QMargins(m.top(), m.left(), m.bottom(), m.right()) : m;
    };
    const auto fixedAlong = [transpose](const CControlUI *c) {
        return transpose ? c->GetFixedHeight() : c->GetFixedWidth();
    };
    const auto fixedAcross = [transpose](const CControlUI *c) {
        return transpose ? c->GetFixedWidth() : c->GetFixedHeight();
    };
    const auto padding = [this, &flipMargins](const CControlUI *c) { return flipMargins(scaled(c->GetPadding())); };

    const QRect area = flip(insetRect());
    const int childPadding = scaled(m_childPadding);
    int fixed = 0, autoCount = 0, count = 0;
    for (const auto &item : m_items) {
        if (!item || !item->IsVisible() || item->IsFloat())
            continue;
        const QMargins pad = padding(item);
        if (fixedAlong(item))
            fixed += scaled(fixedAlong(item));
        else
            ++autoCount;
        fixed += pad.left() + pad.right();
        ++count;
    }
    if (count > 1)
        fixed += childPadding * (count - 1);
    const int autoWidth = autoCount ? std::max(0, (area.width() - fixed) / autoCount) : 0;
    int x = area.left();
    for (const auto &item : m_items) {
        if (!item || placeFloat(item, rect()) || !item->IsVisible())
            continue;
        const QMargins pad = padding(item);
        const int w = fixedAlong(item) ? scaled(fixedAlong(item)) : autoWidth;
        const int h = fixedAcross(item) ? scaled(fixedAcross(item)) : area.height() - pad.top() - pad.bottom();
        x += pad.left();
        item->SetPos(flip(QRect(x, area.top() + pad.top(), w, std::max(0, h))));
        x += w + pad.right() + childPadding;
    }
}

void CVerticalLayoutUI::Relayout()
{
    relayoutLine(Qt::Vertical);
}

void CHorizontalLayoutUI::Relayout()
{
    relayoutLine(Qt::Horizontal);
}

void CTabLayoutUI::SetAttribute(const QString &name, const QString &value)
{
    if (name == QLatin1String("selectedid"))
        m_curSel = value.toInt();
    else
        CContainerUI::SetAttribute(name, value);
}

bool CTabLayoutUI::Add(CControlUI *control)
{
    if (!CContainerUI::Add(control))
        return false;
    control->SetVisible(GetItemIndex(control) == m_curSel);
    return true;
}

bool CTabLayoutUI::SelectItem(int index)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_curSel = index;
    for (int i = 0; i < GetCount(); ++i)
        if (CControlUI *item = GetItemAt(i))
            item->SetVisible(i == index);
    Relayout();
    return true;
}

void CTabLayoutUI::Relayout()
{
    const QRect area = insetRect();
    for (const auto &item : m_items) {
        if (!item || placeFloat(item, rect()))
            continue;
        const QMargins pad = scaled(item->GetPadding());
        item->SetPos(area.marginsRemoved(pad));
    }
}

} // namespace DuiLib

// Widens text buttons to their text in the installed fonts (see textfit.h).
#include "windowkit/textfit.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

void fitWidthToText(QPushButton *button)
{
    button->ensurePolished();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // What the style keeps for border and padding beside the text.
    const int frame =
        option.rect.width() - button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    int need = button->fontMetrics().horizontalAdvance(button->text()) + frame;
    if (!option.icon.isNull())
        need += option.iconSize.width() + 4;
    if (need <= button->minimumWidth())
        return;
    button->setMaximumWidth(qMax(button->maximumWidth(), need));
    button->setMinimumWidth(need);
}

/*
 * Maps each form font family, once per process, onto the installed CJK families in their order of
 * preference.
 */
#include "windowkit/appfonts.h"

#include <QFont>

QStringList AppFonts::formFamilies()
{
    return {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei")};
}

QStringList AppFonts::substituteFamilies()
{
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
            QStringLiteral("Droid Sans Fallback")};
}

void AppFonts::install()
{
    // The first call inserts the substitutions; every later call, one from each window base,
    // returns at once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const QString &family : formFamilies())
        QFont::insertSubstitutions(family, substituteFamilies());
}

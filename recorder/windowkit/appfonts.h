#pragma once

#include <QStringList>

// The forms name the Windows UI fonts "微软雅黑" and "Microsoft YaHei UI". On
// Linux these names are mapped onto an installed CJK font (WenQuanYi Micro Hei
// from fonts-wqy-microhei, else Noto Sans CJK), so that Chinese texts render
// with real glyphs and every window uses one face. Called by the program at
// start-up and by the window bases; repeated calls do nothing.
class AppFonts
{
public:
    static void install();

    // The family names the forms use.
    static QStringList formFamilies();
    // The installed families that stand in for them, best first.
    static QStringList substituteFamilies();
};

// The hotkey names and their combo-box positions.
#include "settings/shortcutkeys.h"

#include "store/settingsstore.h"

namespace {

// The letters and digits take their list positions (A is 0, 9 is 35). The modifiers take their own
// positions 0 to 2, which share numbers with A to C.
QMap<QString, int> buildIndex()
{
    QMap<QString, int> index;
    const QStringList keys = shortcutKeyNames();
    for (int i = 0; i < keys.size(); ++i)
        index.insert(keys.at(i), i);
    index.insert(QStringLiteral("Shift"), 0);
    index.insert(QStringLiteral("Ctrl"), 1);
    index.insert(QStringLiteral("Alt"), 2);
    return index;
}

} // namespace

const QMap<QString, int> shortcutKeyIndex = buildIndex();

// loadShortcuts pairs these entries with its boxes by position.
const ShortcutSetting shortcutSettings[6] = {
    {"shortcut_RecStart", "Ctrl"}, {"shortcut_RecStartAnd", "E"}, // start / stop
    {"shortcut_RecEnd", "Ctrl"},   {"shortcut_EndRecAnd", "F"},   // pause / resume
    {"shortcut_Paint", "Ctrl"},    {"shortcut_PaintAnd", "G"},    // drawing tool
};

// An unknown or empty name gives position 0.
int shortcutIndexOf(const QString &name)
{
    return shortcutKeyIndex.value(name, 0);
}

QStringList shortcutKeyNames()
{
    QStringList names;
    for (char c = 'A'; c <= 'Z'; ++c)
        names << QString(QLatin1Char(c));
    for (char c = '0'; c <= '9'; ++c)
        names << QString(QLatin1Char(c));
    return names;
}

// An empty key gives the fallback; with nothing stored for shortcut_RecStartAnd, that is "E",
// which is position 4.
QString storedShortcut(const ShortcutSetting &setting)
{
    const QString value = readIni(QStringLiteral("control/") + QLatin1String(setting.key));
    return value.isEmpty() ? QString::fromLatin1(setting.fallback) : value;
}

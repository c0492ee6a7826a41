#pragma once

// The names of the recorder's hotkeys as stored in APP.ini and shown in the
// settings dialog's combo boxes: "A".."Z" and "0".."9" for keys, "Shift",
// "Ctrl" and "Alt" for modifiers. Built before main runs and only read
// afterwards, so any thread may read it.

#include <QMap>
#include <QString>
#include <QStringList>

// Name -> position in its combo box: "A".."Z" 0..25, "0".."9" 26..35, and the
// modifiers "Shift" 0, "Ctrl" 1, "Alt" 2. Names are compared exactly.
extern const QMap<QString, int> shortcutKeyIndex;

// The index of a name; 0 for a name the map does not hold.
int shortcutIndexOf(const QString &name);

// "A".."Z" then "0".."9": the items of a key combo box.
QStringList shortcutKeyNames();

// The six hotkey keys of group "control" with the values used when they are
// empty.
struct ShortcutSetting
{
    const char *key;      // e.g. "shortcut_RecStart"
    const char *fallback; // e.g. "Ctrl"
};
extern const ShortcutSetting shortcutSettings[6];

// The stored name of "control/<key>", or its fallback when empty.
QString storedShortcut(const ShortcutSetting &setting);

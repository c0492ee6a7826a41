#pragma once

// The recorder's settings file "APP.ini". Every call opens the file afresh,
// so values written by other programs are seen by the next read. Group and
// key names are matched without regard to case.

#include <QList>
#include <QPair>
#include <QString>

// The per-user data folder, created (with missing parents) when missing.
QString appDataPath();
// appDataPath() + "/APP.ini".
QString appIniPath();
// The folder rule: the text before the last "Roaming" in location, then
// "/Roaming/Corrabec"; without "Roaming", location + "/Roaming/Corrabec".
QString roamingDataPath(const QString &location);

// "group/name" to its text; empty when absent.
QString readIni(const QString &key);
// The same, but fallback when the key is absent (an empty value is present).
QString readIniOr(const QString &key, const QString &fallback);
// Stores value under group/key; the file holds it when the call returns
// true. False when the file could not be read or written (what it held stays).
bool writeIni(const QString &group, const QString &key, const QString &value);
// For programs handed the path of an APP.ini (the region picker): stores the
// key/value pairs under group in that file, same rules, in one locked write.
bool writeIniFile(const QString &iniPath, const QString &group, const QList<QPair<QString, QString>> &values);

// "Install/channel", or "default" when empty.
QString installChannel();
// True (after writing "Install/active" = "1") unless it already was "1".
bool flagFirstStart();
// "user/uuid", created on first use as 32 lower-case hexadecimal digits.
QString deviceId();
// The recordings folder while "rec/recDir" is empty: "Tamberlyn" on the desktop.
QString defaultRecDir();
// The folder recordings go to and the list is read from: "rec/recDir", or
// defaultRecDir() while that reads empty (also when the file cannot be read).
QString recordingFolder();

// Readers kept for completeness; the recorder itself does not call them.
QString nativeInstallName();
bool isActivityRecent();

#pragma once

// What the library keeps between runs, in its own folder of the user's data
// folder ($XDG_DATA_HOME/Vantoril, mode 0700): the stored login (login.json,
// mode 0600, replaced atomically) and, where the machine has no machine id,
// a random device id (device-id, mode 0600). Safe to call from any thread.

#include <QByteArray>
#include <QString>

namespace vantoril::store {

QString folder();
// The stored login's token and account; false when none is stored.
bool readLogin(QString *token, QString *account);
bool writeLogin(const QString &token, const QString &account);
// True when no login is stored afterwards.
bool removeLogin();
// 32 hexadecimal digits: the machine id, keyed by the application's key
// (the machine id itself never leaves the library), or a stored random id.
QString deviceId(const QString &appKey);

} // namespace vantoril::store

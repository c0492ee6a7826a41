#pragma once

// Qt's own Chinese texts (standard dialogs, context menus) for every program
// of the product: the catalogue in the program folder's translations/.

#include "store/utils.h"

#include <QString>
#include <QTranslator>

#include <memory>

// The program folder's catalogue of Qt's texts: an index that names the
// module catalogues (qtbase_zh_CN.qm, ...) lying beside it.
QString qtTranslationPath(const QString &programDir);

// Loads that catalogue (with every module catalogue it names) and installs it
// in the running application. Null when it is missing or unreadable: Qt's
// texts then stay in English. The caller keeps the translator alive while the
// application runs and destroys it before the application.
std::unique_ptr<QTranslator> installQtTranslation(const QString &programDir = appDirPath());

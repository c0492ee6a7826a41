// Loading Qt's Chinese catalogues for the recorder and the setup program.
// GUI thread only (QCoreApplication::installTranslator).
#include "store/qttranslation.h"

#include <QCoreApplication>

QString qtTranslationPath(const QString &programDir)
{
    return programDir + QStringLiteral("/translations/qt_zh_CN.qm");
}

std::unique_ptr<QTranslator> installQtTranslation(const QString &programDir)
{
    auto translator = std::make_unique<QTranslator>();
    // The index loads the module catalogues it names from its own folder.
    if (!translator->load(qtTranslationPath(programDir)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

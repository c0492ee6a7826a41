// The second skin loader, on the window kit.

#include "tqskin.h"

#include <DuiLib.h>

#include <QCoreApplication>
#include <QFile>

namespace tq {

bool LoadInstallSkinResource()
{
    DuiLib::CPaintManagerUI::SetResourcePath(QCoreApplication::applicationDirPath() + QStringLiteral("/installSkin"));
    QFile resource(QStringLiteral(":/TqZIPRES/112"));
    if (!resource.exists() || !resource.open(QIODevice::ReadOnly))
        return false;
    // The kit reads the archive for the life of the process.
    static QByteArray archive;
    archive = resource.readAll();
    if (archive.isEmpty() || !DuiLib::CPaintManagerUI::SetResourceZip(archive.constData(), size_t(archive.size())))
        return false;
    QByteArray skin;
    return DuiLib::CPaintManagerUI::LoadResource(QStringLiteral("res.xml"), skin);
}

} // namespace tq

#include "skinresource.h"

#include "tqutils.h"

#include <DuiLib.h>

#include <QFile>

#include <cstdio>

using namespace DuiLib;

bool LoadSkinResource()
{
    CPaintManagerUI::SetResourcePath(ExeDirectory() + QStringLiteral("/skin"));
    CPaintManagerUI::SetDrawInfoHook(PickDpiImageVariant);
    // The kit reads the archive in place for the life of the process.
    static QByteArray archive;
    QFile resource(QStringLiteral(":/TqZIP_RES/113"));
    if (!resource.open(QIODevice::ReadOnly) || (archive = resource.readAll()).isEmpty()) {
        std::fprintf(stderr, "installer: the skin archive is missing from the program\n");
        return false;
    }
    QString error;
    if (!CPaintManagerUI::SetResourceZip(archive.constData(), size_t(archive.size()), &error)) {
        std::fprintf(stderr, "installer: the skin archive is damaged: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

void SetGlobalDpi(int dpi)
{
    CPaintManagerUI::SetGlobalDPI(dpi);
}

TwinChoice PickTwin(const QString &name, int scalePercent, const std::function<bool(const QString &)> &loads)
{
    int s = scalePercent;
    do {
        QString twin = name;
        twin.replace(QLatin1Char('.'), QStringLiteral("@%1x.").arg(s / 100.0, 0, 'g'));
        if (loads(twin))
            return {twin, s / 100.0};
        s -= 25;
    } while (s > 100);
    return {name, 1.0};
}

void PickDpiImageVariant(CPaintManagerUI &pm, TDrawInfo &info)
{
    if (pm.GetScale() == 100 || info.sImageName.isEmpty())
        return;
    // Each trial image is loaded and released at once; the window keeps the
    // descriptor, so the search runs once per descriptor.
    const TwinChoice choice = PickTwin(info.sImageName, pm.GetScale(), [&info](const QString &twin) {
        return CPaintManagerUI::LoadImage(twin, info.sResType, info.dwMask) != nullptr;
    });
    info.sImageName = choice.name;
    info.factor = choice.factor;
}

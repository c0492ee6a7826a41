// The skin source of the setup program: the skin archive compiled into the
// program, the process-wide DPI, and the choice of each image's scale twin
// ("name@1.25x.png" .. "name@2x.png") for windows above 100 %.
// Called on the UI thread before any window exists.
#pragma once

#include <QString>

#include <functional>

namespace DuiLib {
class CPaintManagerUI;
struct TDrawInfo;
} // namespace DuiLib

// The archive from the resource ":/TqZIP_RES/113"; false (with the reason on
// standard error) when it is missing or damaged: the first window then fails.
bool LoadSkinResource();
void SetGlobalDpi(int dpi);

struct TwinChoice
{
    QString name;
    double factor = 1.0;
};
// Tries the twin for scale% and then 25 % less while above 100 %; the plain
// name with factor 1.0 when none loads.
TwinChoice PickTwin(const QString &name, int scalePercent, const std::function<bool(const QString &)> &loads);
// The step added to the kit's descriptor parsing.
void PickDpiImageVariant(DuiLib::CPaintManagerUI &pm, DuiLib::TDrawInfo &info);

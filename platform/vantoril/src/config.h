#pragma once

// The configuration text that the host hands to the library: parsed once per
// Vantoril_LidInit (and per Vantoril_GetDeviceID call). Plain data, no threads.

#include <QString>

namespace vantoril {

struct Config
{
    QString loginUrl; // https only
    QString appKey;
    QString caFile;
    bool valid = false; // a JSON object with an https "loginUrl"

    static Config parse(const char *text);
};

} // namespace vantoril

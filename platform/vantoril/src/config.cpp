// Parsing of the configuration text (see Vantoril.h for its members).
#include "config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vantoril {

Config Config::parse(const char *text)
{
    Config config;
    if (!text)
        return config;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(text)).object();
    config.loginUrl = object.value(QStringLiteral("loginUrl")).toString();
    config.appKey = object.value(QStringLiteral("appKey")).toString();
    config.caFile = object.value(QStringLiteral("caFile")).toString();
    // The password travels to this address: never in the clear.
    const QUrl url(config.loginUrl, QUrl::StrictMode);
    config.valid = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
    return config;
}

} // namespace vantoril

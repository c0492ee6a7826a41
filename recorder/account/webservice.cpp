/*
 * Resolves the web-service settings one value at a time. A value comes from its environment
 * variable when that variable is set, and otherwise from the deployment file, which is loaded
 * afresh on every call. The bases lose their trailing slashes. Both timeouts fall back to 15000 ms
 * when the value is missing or not a positive whole number.
 */
#include "account/webservice.h"

#include "store/inidocument.h"
#include "store/utils.h"

namespace {

QString setting(const char *envName, const char *key, const char *group = "WebService")
{
    // A variable that is set but empty still wins, and the file is not consulted.
    if (qEnvironmentVariableIsSet(envName))
        return qEnvironmentVariable(envName).trimmed();
    IniDocument doc;
    // The file is loaded again for each value, so an edit takes effect at the next call without a
    // restart.
    doc.load(webServiceFilePath());
    return doc.value(QLatin1String(group), QLatin1String(key)).trimmed();
}

QString base(const char *envName, const char *key)
{
    QString text = setting(envName, key);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString webServiceFilePath()
{
    return appDirPath() + QStringLiteral("/service.ini");
}

QString webServiceHttpBase()
{
    return base("CORRABEC_HTTP_BASE", "HttpBase");
}

QString webServiceHttpsBase()
{
    return base("CORRABEC_HTTPS_BASE", "HttpsBase");
}

int webServiceTransferTimeoutMs()
{
    bool ok = false;
    const int ms = setting("CORRABEC_TRANSFER_TIMEOUT_MS", "TransferTimeoutMs").toInt(&ok);
    // Text such as "0", "-5" or "abc" gives the default of 15000 ms.
    return ok && ms > 0 ? ms : 15000;
}

int webServiceRequestDeadlineMs()
{
    bool ok = false;
    const int ms = setting("CORRABEC_REQUEST_DEADLINE_MS", "RequestDeadlineMs").toInt(&ok);
    return ok && ms > 0 ? ms : 15000;
}

QString webServiceSamplePostUrl()
{
    return setting("CORRABEC_SAMPLE_POST_URL", "SamplePostUrl");
}

QString webServiceSamplePostToken()
{
    return setting("CORRABEC_SAMPLE_POST_TOKEN", "SamplePostToken");
}

QString vantorilConfigText()
{
    return setting("CORRABEC_VANTORIL_CONFIG", "Config", "Vantoril");
}

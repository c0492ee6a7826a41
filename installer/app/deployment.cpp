#include "deployment.h"

#include "store/inidocument.h"
#include "tqutils.h"

namespace {

QString setting(const char *envName, const char *key)
{
    if (qEnvironmentVariableIsSet(envName))
        return qEnvironmentVariable(envName).trimmed();
    IniDocument doc;
    doc.load(setupDeploymentFilePath());
    return doc.value(QStringLiteral("Setup"), QLatin1String(key)).trimmed();
}

} // namespace

QString setupDeploymentFilePath()
{
    return ExeDirectory() + QStringLiteral("/installer.ini");
}

QString setupDownloadUrl()
{
    return setting("CORRABEC_SETUP_DOWNLOAD_URL", "DownloadUrl");
}

QString setupAgreementUrl()
{
    return setting("CORRABEC_SETUP_AGREEMENT_URL", "AgreementUrl");
}

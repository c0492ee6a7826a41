/*
 * Looks up the setup's deployment settings. The download and agreement addresses come from their
 * environment variable when it is set, and otherwise from the [Setup] section of installer.ini
 * beside the program. The package key is read only from the file, and an empty entry falls back to
 * the compiled-in key. Every value is trimmed.
 */
#include "deployment.h"

#include "packagesignature.h"
#include "store/inidocument.h"
#include "tqutils.h"

namespace {

QString setting(const char *envName, const char *key)
{
    // A variable that is set but empty still wins, so the result is empty text and the file is not
    // read.
    if (qEnvironmentVariableIsSet(envName))
        return qEnvironmentVariable(envName).trimmed();
    // The file is loaded again on every call, so nothing is kept between lookups.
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

QByteArray setupPackageKey()
{
    IniDocument doc;
    doc.load(setupDeploymentFilePath());
    const QString text = doc.value(QStringLiteral("Setup"), QStringLiteral("PackageKey")).trimmed();
    // The entry is trimmed first, so one made only of spaces also counts as absent.
    if (text.isEmpty())
        return BuiltInPackageKey();
    // A key that does not decode is kept as it is: it then matches no package.
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return key ? *key : text.toUtf8();
}

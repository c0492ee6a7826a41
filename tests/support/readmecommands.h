#pragma once

// The README's command blocks, run here as a user would run them: the
// indented block after the first line that matches a pattern, as written,
// with "build/" naming this build's folder and the block's port on
// 127.0.0.1 replaced by a free one (the README names a fixed port).

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTcpServer>

struct ReadmeCommands
{
    QString block; // empty when no line matched
    QString port;  // the free port put in place of the README's

    // What `bash -c` runs: the block, then the end of the service it started
    // in the background, with the block's own exit status.
    QString script() const { return block + QStringLiteral("status=$?; kill $!; exit $status\n"); }
};

inline ReadmeCommands readmeCommands(const QString &linePattern, const QString &readmePort)
{
    ReadmeCommands commands;
    QFile readme(qEnvironmentVariable("CORRABEC_SOURCE_DIR") + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return commands;
    const QStringList lines = QString::fromUtf8(readme.readAll()).split('\n');
    int i = lines.indexOf(QRegularExpression(linePattern));
    if (i < 0)
        return commands;
    while (++i < lines.size() && !lines[i].startsWith(QLatin1String("    ")))
        ;
    for (; i < lines.size() && lines[i].startsWith(QLatin1String("    ")); ++i)
        commands.block += lines[i].mid(4) + QLatin1Char('\n');
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost))
        commands.port = QString::number(probe.serverPort());
    probe.close();
    const QString build = QFileInfo(qEnvironmentVariable("CORRABEC_PROGRAM_DIR")).absolutePath();
    commands.block.replace(QStringLiteral("build/"), build + QLatin1Char('/')).replace(readmePort, commands.port);
    return commands;
}

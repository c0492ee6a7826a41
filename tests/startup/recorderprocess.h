#ifndef CORRABEC_TESTS_RECORDERPROCESS_H
#define CORRABEC_TESTS_RECORDERPROCESS_H

// Runs the real recorder from the program folder of the build, with both
// web-service bases on a fake service.

#include "fakewebservice.h"
#include "settingsstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

inline QString recorderProgram()
{
    return qEnvironmentVariable("CORRABEC_PROGRAM_DIR") + QStringLiteral("/Corrabec");
}

inline void startRecorder(QProcess &process, const FakeWebService &service, const QStringList &args = {},
                          const QProcessEnvironment &extra = QProcessEnvironment())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    service.applyTo(env);
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(recorderProgram(), args);
}

// Runs the recorder to its end; its exit status, or -1000 when it did not end.
inline int runRecorder(const FakeWebService &service, const QStringList &args = {}, int timeoutMs = 30000)
{
    QProcess process;
    startRecorder(process, service, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1000;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
}

inline QByteArray iniText()
{
    QFile file(appIniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList paths(const QList<FakeRequest> &requests)
{
    QStringList list;
    for (const FakeRequest &r : requests)
        list.append(r.path);
    return list;
}

#endif

#pragma once

// The test's own small file system (CORRABEC_SMALL_FS: a tmpfs in the test's
// own mount namespace) read-only for a while: a real read-only disk, which
// root's rights do not pass as they pass a folder without write permission.

#include <QProcess>
#include <QString>

class ReadOnlySmallFs
{
public:
    ReadOnlySmallFs()
        : m_ok(!path().isEmpty() && remount(QStringLiteral("remount,ro")))
    { }
    ~ReadOnlySmallFs()
    {
        if (m_ok)
            remount(QStringLiteral("remount,rw"));
    }
    ReadOnlySmallFs(const ReadOnlySmallFs &) = delete;
    ReadOnlySmallFs &operator=(const ReadOnlySmallFs &) = delete;

    // False when the test has no small file system or it stayed writable.
    bool isReadOnly() const { return m_ok; }
    static QString path() { return qEnvironmentVariable("CORRABEC_SMALL_FS"); }

private:
    static bool remount(const QString &options)
    {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), options, path()}) == 0;
    }

    bool m_ok;
};

// Times the settings store on a large APP.ini: one writeIni (a key that
// exists early in the file, one that exists in the last group, a new key in
// a new group) and one readIni, each a whole open-parse-close (and for a
// write, check-and-replace) of the file. Prints min, median and max per
// operation; a store that is linear in the file's size keeps them near the
// time of one parse.
// Each write also prints a digest of the bytes it left, the same for any
// store that writes the same bytes.
// Usage: storebench [keys [groups [rounds]]]
//        storebench make FILE keys [groups]   (writes such a file and ends)
// The store's files go to a temporary XDG_DATA_HOME of the run's own.
#include "store/settingsstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The keys a recorder writes, then filler: `keys` entries spread over
// `groups` groups after them, 13 bytes a line as in the bloated files met.
QByteArray bigIni(int keys, int groups)
{
    QByteArray text = "[Install]\nchannel=default\nactive=1\n\n[user]\nuuid=0123456789abcdef0123456789abcdef\n\n"
                      "[control]\nshowCountDown=1\nhideMainWnd=1\nshowFloatWnd=1\n\n[rec]\nrecAudioType=0\n"
                      "recFileFormat=mp4\nrecVideoQuality=1\nrecVideoFrameRate=30\n";
    text.reserve(text.size() + keys * 14 + groups * 16);
    groups = std::max(1, groups);
    const int perGroup = (keys + groups - 1) / groups;
    for (int i = 0; i < keys; ++i) {
        if (i % perGroup == 0)
            text += "\n[cache" + QByteArray::number(i / perGroup) + "]\n";
        char line[32];
        std::snprintf(line, sizeof line, "k%05d=%05d\n", i % 100000, i % 100000);
        text += line;
    }
    return text;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(no file)";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().left(16);
}

void printFigures(const char *what, QVector<double> ms, const QByteArray &digest = QByteArray())
{
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms.at(ms.size() / 2) : (ms.at(ms.size() / 2 - 1) + ms.at(ms.size() / 2)) / 2;
    std::printf("  %-34s min %9.1f  median %9.1f  max %9.1f ms  (%d rounds)%s%s\n", what, ms.first(), median, ms.last(),
                int(ms.size()), digest.isEmpty() ? "" : "  bytes ", digest.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "make") == 0) {
        const QByteArray text = bigIni(std::atoi(argv[3]), argc > 4 ? std::atoi(argv[4]) : 1);
        return writeFile(QString::fromLocal8Bit(argv[2]), text) ? 0 : 1;
    }
    const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32000;
    const int groups = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);

    const QByteArray text = bigIni(keys, groups);
    const QString path = appIniPath();
    std::printf("APP.ini of %d keys in %d groups, %lld bytes\n", keys, groups, (long long)text.size());
    const QString lastGroup = QStringLiteral("cache%1").arg(groups - 1);
    const QString lastKey = QStringLiteral("k%1").arg((keys - 1) % 100000, 5, 10, QLatin1Char('0'));

    struct Op
    {
        const char *what;
        QString group, key;
    };
    const Op writes[] = {{"writeIni, early key", "rec", "recAudioType"},
                         {"writeIni, key of the last group", lastGroup, lastKey},
                         {"writeIni, new key in a new group", "wnd", "qthwnd"}};
    for (const Op &op : writes) {
        QVector<double> ms;
        QByteArray digest;
        for (int r = 0; r < rounds; ++r) {
            if (!writeFile(path, text))
                return 1;
            const QString value = QString::number(r + 7);
            QElapsedTimer timer;
            timer.start();
            const bool ok = writeIni(op.group, op.key, value);
            ms.append(timer.nsecsElapsed() / 1e6);
            if (!ok || readIni(op.group + '/' + op.key) != value) {
                std::fprintf(stderr, "%s: the value was not stored\n", op.what);
                return 1;
            }
            if (r == 0)
                digest = digestOf(path);
        }
        printFigures(op.what, ms, digest);
    }

    if (!writeFile(path, text))
        return 1;
    QVector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QString value = readIni(lastGroup + '/' + lastKey);
        ms.append(timer.nsecsElapsed() / 1e6);
        if (value.isEmpty()) {
            std::fprintf(stderr, "readIni: the value was not found\n");
            return 1;
        }
    }
    printFigures("readIni, key of the last group", ms);
    return 0;
}

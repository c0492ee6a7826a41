/*
 * Small helpers shared by the programs: private and temporary folders, folder copying and
 * clearing, file-type tests, size and page-range texts, colour packing, a /proc scan for processes
 * by executable name, and a few widget and pixmap helpers. Only three statics hold state between
 * calls: the fallback folder of appTempDir, the wrapping counter of nextCounter and the monitor
 * table read by the no-argument monitorsUnionRect. The folder helpers build on one another:
 * appTempDir uses makePath and isPrivateDir, copyToTempIfCjk uses appTempDir, and both copy modes
 * go through copyEntries.
 */
#include "store/utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

QString appDirPath()
{
    // Converted to forward slashes so callers can append "/name" parts on every platform.
    return QDir::fromNativeSeparators(QCoreApplication::applicationDirPath());
}

namespace {

// A folder we may keep private files in: a real directory (not a link),
// owned by us and closed to group and others.
bool isPrivateDir(const QString &path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    // lstat, not stat, so a link to a folder fails the directory test instead of being followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Existing folders with group or other bits set are narrowed to 0700; if that chmod fails the
    // folder is refused.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString appTempDir()
{
    const QString temp = QDir::tempPath();
    if (temp.isEmpty())
        return temp;
    // Per user, so two users of one machine never share it; the owner test
    // keeps a folder planted by someone else from being used.
    const QString dir = temp + QStringLiteral("/Corrabec-%1").arg(::getuid());
    // EEXIST is accepted because an earlier run may have made the folder; isPrivateDir then
    // decides whether that existing folder may be used.
    if (makePath(temp) && (::mkdir(QFile::encodeName(dir).constData(), 0700) == 0 || errno == EEXIST)
        && isPrivateDir(dir))
        return dir + QLatin1Char('/');

    // The usual name is taken by someone else: a fresh private folder with an
    // unguessable name, kept for the rest of this run.
    static QString fallback;
    // The cached fallback is made again when it is gone, no longer private, or no longer under the
    // current temp path.
    if (fallback.isEmpty() || !fallback.startsWith(temp + QLatin1Char('/')) || !isPrivateDir(fallback)) {
        QTemporaryDir made(temp + QStringLiteral("/Corrabec-XXXXXX"));
        // Auto-remove is off, otherwise the folder would be deleted as soon as made goes out of
        // scope at the end of this block.
        made.setAutoRemove(false);
        fallback = made.isValid() ? made.path() : QString();
    }
    if (!fallback.isEmpty())
        return fallback + QLatin1Char('/');
    // Every successful return ends with '/', but this last resort returns the shared temp path
    // without one, so callers still check for the slash.
    return temp;
}

bool makePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    // An existing folder returns true without calling mkpath.
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path);
}

bool makePrivatePath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // Walk down from the root; every level that is missing is made 0700.
    const QStringList parts = clean.split(QLatin1Char('/'));
    // An absolute path starts from "/" so that, for "/a/b", the loop makes "/a" and then "/a/b",
    // each with mode 0700; levels that already exist keep their modes.
    QString current = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        if (!current.isEmpty() && !current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir reports EEXIST also when a plain file holds the name, so the final directory test is
    // what decides the result.
    return QFileInfo(clean).isDir();
}

QString newUuidHex()
{
    QString text = QUuid::createUuid().toString();
    // QUuid's text has the form {xxxxxxxx-xxxx-...}; dropping braces and hyphens leaves 32
    // hexadecimal digits.
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return text.toLower();
}

QString elideText(const QFont &font, const QString &text, int width)
{
    const QFontMetrics metrics(font);
    // Text strictly narrower than width comes back unchanged; otherwise it is cut at the right
    // with an ellipsis.
    if (metrics.horizontalAdvance(text) < width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void centerWidget(QWidget *widget, QWidget *reference, bool relative)
{
    if (!widget || !reference)
        return;
    // Offsets go negative when the widget is larger than the reference, placing it above or left
    // of the reference's origin.
    const int dx = (reference->width() - widget->width()) / 2;
    const int dy = (reference->height() - widget->height()) / 2;
    // Relative positions suit a child of reference; otherwise the offset is mapped to global
    // screen coordinates for a top-level widget.
    if (relative)
        widget->move(dx, dy);
    else
        widget->move(reference->mapToGlobal(QPoint(dx, dy)));
}

QString fileSizeText(qint64 bytes)
{
    // The shift drops the low bits before dividing: 1610612736 bytes gives 1536 >> to 1.5, so
    // "1.5GB". Below 1 MiB the text is in KB, so 512 bytes reads "0.5KB".
    if (bytes >= (qint64(1) << 30))
        return QString::number(double(bytes >> 20) / 1024.0, 'f', 1) + QStringLiteral("GB");
    if (bytes >= (qint64(1) << 20))
        return QString::number(double(bytes >> 10) / 1024.0, 'f', 1) + QStringLiteral("MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral("KB");
}

quint32 colorToColorref(const QColor &color)
{
    const QRgb rgb = color.rgba();
    // Red goes to the low byte, then green and blue; alpha is dropped. Pure red (255,0,0) gives
    // 0x0000FF.
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

QColor rgbaToColor(quint32 argb)
{
    return QColor::fromRgba(QRgb(argb));
}

bool makeDir(const QString &path)
{
    if (path.isEmpty())
        return false;
    // True when anything exists at path, a file included; only the last level is made.
    if (QFileInfo::exists(path))
        return true;
    return QDir().mkdir(path);
}

int levelToNumber(int level)
{
    // Levels 0 and 2 have their own numbers; every other level, 1 included, gives 40.
    switch (level) {
    case 0: return 60;
    case 2: return 20;
    default: return 40;
    }
}

QString sizeTextShort(qint64 bytes)
{
    const double b = double(bytes);
    // Two decimals in every unit above bytes: 1536 gives "1.50KB", 1023 gives "1023B".
    if (bytes >= (qint64(1) << 30))
        return QString::asprintf("%.2fG", b / double(qint64(1) << 30));
    if (bytes >= (qint64(1) << 20))
        return QString::asprintf("%.2fMB", b / double(1 << 20));
    if (bytes >= 1024)
        return QString::asprintf("%.2fKB", b / 1024.0);
    return QString::asprintf("%.0fB", b);
}

QString emptyText()
{
    return QString();
}

QString timestampText()
{
    // Local time down to milliseconds, with hyphens only, so the text can serve as a file name
    // part.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"));
}

namespace {

bool endsWithAny(const QString &path, const QStringList &suffixes, Qt::CaseSensitivity cs)
{
    for (const QString &s : suffixes) {
        if (path.endsWith(s, cs))
            return true;
    }
    return false;
}

} // namespace

bool isImageFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    static const QStringList suffixes = {".jpg", ".jpeg", ".gif", ".png", ".bmp", ".tif", ".tiff"};
    // The path is lowered first, so a case-sensitive compare against the lower-case suffixes
    // matches "PHOTO.JPG".
    return endsWithAny(path.toLower(), suffixes, Qt::CaseSensitive);
}

bool isOfficeFile(const QString &path)
{
    static const QStringList suffixes = {".xlsx", ".xls", ".et", ".docx", ".doc", ".wps", ".pptx", ".ppt", ".dps"};
    return endsWithAny(path, suffixes, Qt::CaseInsensitive);
}

bool isDriveRoot(const QString &path)
{
    // Matches "C:" and "C:\" or "C:/": two or three characters with a colon second.
    return (path.size() == 2 || path.size() == 3) && path.at(1) == QLatin1Char(':');
}

bool hasDriveLetter(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':');
}

int textWidthYaHei(const QString &text, int pixelSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(pixelSize);
    // The width depends on the font Qt resolves that family name to on this machine.
    return QFontMetrics(font).horizontalAdvance(text);
}

int nextCounter()
{
    static std::atomic<int> counter{0};
    int current = counter.load();
    int next;
    // On a failed exchange current is reloaded and next recomputed, so concurrent callers each get
    // a distinct value. The sequence from start is 1, 2, ..., 999, 0, 1, ...
    do {
        next = current + 1 >= 1000 ? 0 : current + 1;
    } while (!counter.compare_exchange_weak(current, next));
    return next;
}

void copyToTempIfCjk(const QString &source, QString &target, QString &name, QString &suffix)
{
    const QFileInfo info(source);
    target = source;
    name = info.fileName();
    suffix = info.suffix();
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fa5}]+"));
    // Paths without a character in that ideograph range are handed back as they are, with target
    // equal to source.
    if (!source.contains(cjk))
        return;
    QString dir = appTempDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString uuid = QUuid::createUuid().toString();
    // The copy is named by QUuid's braced text plus the original suffix; name receives that text
    // without the suffix.
    const QString copy = dir + uuid + QLatin1Char('.') + suffix;
    // When the copy fails, target, name and suffix keep the source's own values.
    if (QFile::copy(source, copy)) {
        target = copy;
        name = uuid;
    }
}

bool copyFileTo(const QString &source, const QString &target, bool overwrite)
{
    QString to = target;
    to.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only target has its backslashes turned into slashes, so the equality test is a plain text
    // compare against source as given.
    if (source == to)
        return true;
    if (!QFileInfo::exists(source))
        return false;
    if (overwrite && QFileInfo::exists(to))
        QFile::remove(to);
    return QFile::copy(source, to);
}

QString defaultPageRange()
{
    return QStringLiteral("1-3");
}

void setElidedLabelText(QLabel *label, const QString &text)
{
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    const int width = label->width();
    // The tooltip carries the full text only when it overflows, and is cleared otherwise; width is
    // the label's current width, so the call belongs after layout.
    label->setToolTip(metrics.horizontalAdvance(text) > width ? text : QString());
    label->setText(metrics.elidedText(text, Qt::ElideRight, width));
}

namespace {

// Entries of a folder without "." and "..", hidden ones included. Links are
// listed as themselves and never followed into.
QFileInfoList folderEntries(const QString &path)
{
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool isRealDir(const QFileInfo &info)
{
    // A link to a folder reports isDir too, so the link test keeps it from being treated as a real
    // folder.
    return info.isDir() && !info.isSymLink();
}

bool copyEntries(const QString &source, const QString &target, bool overwrite, bool skipConfig, bool stopAtFailure)
{
    if (!makePath(target))
        return false;
    for (const QFileInfo &entry : folderEntries(source)) {
        if (skipConfig && entry.fileName() == QLatin1String("CONFIG"))
            continue;
        const QString to = target + QLatin1Char('/') + entry.fileName();
        bool ok;
        if (isRealDir(entry)) {
            // Subfolders always go through copyDirSkippingConfig, so below the top level CONFIG
            // entries are skipped and failures do not stop the copy in either mode.
            ok = copyDirSkippingConfig(entry.filePath(), to, overwrite);
        } else if (entry.isDir()) {
            ok = true; // a linked folder is not followed
        } else {
            if (overwrite && QFileInfo::exists(to))
                QFile::remove(to);
            ok = QFile::copy(entry.filePath(), to);
        }
        // Without stopAtFailure a failed entry is passed over and the function still returns true
        // once target exists.
        if (!ok && stopAtFailure)
            return false;
    }
    return true;
}

} // namespace

bool clearDir(const QString &path, bool removeSelf)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path))
        return true;
    for (const QFileInfo &entry : folderEntries(path)) {
        if (isRealDir(entry))
            clearDir(entry.filePath(), removeSelf);
        else
            QFile::remove(entry.filePath());
    }
    if (removeSelf)
        return QDir().rmdir(path);
    return true;
}

void emptyDir(const QString &path)
{
    if (path.isEmpty())
        return;
    for (const QFileInfo &entry : folderEntries(path)) {
        if (isRealDir(entry))
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

bool copyDirSkippingConfig(const QString &source, const QString &target, bool overwrite)
{
    // Continues past failed entries and leaves out CONFIG.
    return copyEntries(source, target, overwrite, true, false);
}

bool copyDir(const QString &source, const QString &target, bool overwrite)
{
    // Stops at the first failed entry at the top level and copies CONFIG there.
    return copyEntries(source, target, overwrite, false, true);
}

QList<int> parsePageRanges(const QString &text, int count)
{
    QList<int> pages;
    // Parts split at ASCII or full-width semicolons and commas; a range uses '-' or '~'.
    static const QRegularExpression separators(QStringLiteral("[;\\x{ff1b},\\x{ff0c}]"));
    static const QRegularExpression dash(QStringLiteral("[-~]"));
    for (QString part : text.split(separators, Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        const int at = part.indexOf(dash);
        if (at < 0) {
            bool ok = false;
            const int page = part.toInt(&ok);
            if (ok && page >= 1 && page <= count)
                pages.append(page);
            continue;
        }
        // "a-b", "a~b"; an open end runs to the first or last page.
        const QString left = part.left(at).trimmed();
        const QString right = part.mid(at + 1).trimmed();
        bool okLeft = true, okRight = true;
        // With count 4, "3-1, 5, ~2" gives 1, 2, 3 from the swapped range, drops 5 as out of
        // range, and adds 1, 2 for the open start, returning 1, 2, 3, 1, 2 with repeats kept.
        int first = left.isEmpty() ? 1 : left.toInt(&okLeft);
        int last = right.isEmpty() ? count : right.toInt(&okRight);
        if (!okLeft || !okRight)
            continue;
        if (first > last)
            std::swap(first, last);
        first = qMax(first, 1);
        last = qMin(last, count);
        for (int page = first; page <= last; ++page)
            pages.append(page);
    }
    return pages;
}

QString normalisePageRanges(const QString &text, int count)
{
    QList<int> pages = parsePageRanges(text, count);
    std::sort(pages.begin(), pages.end());
    // Sorting and dropping repeats turns the example above into "1,2,3".
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    QStringList parts;
    for (int page : pages) {
        if (page >= 1 && page <= count)
            parts.append(QString::number(page));
    }
    if (parts.isEmpty())
        return QStringLiteral("1-%1").arg(count);
    return parts.join(QLatin1Char(','));
}

QMap<int, int> processParentMap(const QString &name)
{
    QMap<int, int> map;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : pids) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // The executable's file name; for processes of other users the link
        // is closed, so the first word of the command line stands in.
        QString exe = QFileInfo(QFile::symLinkTarget(base + QStringLiteral("/exe"))).fileName();
        if (exe.isEmpty()) {
            QFile cmdline(base + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly))
                exe = QFileInfo(QFile::decodeName(cmdline.readAll().split('\0').value(0))).fileName();
        }
        if (exe != name)
            continue;
        QFile stat(base + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (close < 0 || fields.size() < 2)
            continue;
        // Keys are the matching processes' pids and values their parent pids.
        map.insert(pid, fields.at(1).toInt());
    }
    return map;
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    // Missing paths and folders give 0 rather than an error.
    return info.isFile() ? info.size() : 0;
}

QPixmap roundedPixmap(const QPixmap &source, const QSize &size, int radius)
{
    if (source.isNull())
        return QPixmap();
    QPixmap result(size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
    painter.setClipPath(path);
    // The source is stretched to size without keeping its aspect, then clipped so the corners
    // outside the rounded rectangle stay transparent.
    painter.drawPixmap(0, 0, source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return result;
}

QRect monitorsUnionRect(int count, const QRect *monitors)
{
    QRect united;
    for (int i = 0; monitors && i < count; ++i)
        united = united.united(monitors[i]);
    return united;
}

namespace {
// The process-wide monitor table: cleared at start, never filled.
struct MonitorTable
{
    int count = 0;
    // Room for 64 monitors; count says how many entries are valid.
    QRect entries[64];
};
MonitorTable monitorTable;
} // namespace

QRect monitorsUnionRect()
{
    // Goes through the pointer overload with the table's own count.
    return monitorsUnionRect(monitorTable.count, monitorTable.entries);
}

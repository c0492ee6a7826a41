#pragma once

// Small stateless helpers shared by the recorder's windows.

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QLabel;
class QWidget;

// Folder of the running program, "/" separators, no trailing separator.
QString appDirPath();

// The user's private scratch folder below the system temporary folder,
// ending with "/". It is owned by the user and closed to everybody else
// (mode 0700); a folder of that name squatted by someone else is never used.
// When no private folder can be made, the plain temporary folder (without
// trailing separator).
QString appTempDir();

// False for the empty text; true when the folder exists; otherwise creates it
// with every missing parent.
bool makePath(const QString &path);

// Like makePath, but every folder it creates is private to the user (0700).
bool makePrivatePath(const QString &path);

// A new random UUID as 32 lower-case hexadecimal digits.
QString newUuidHex();

// The text shortened at its right end (with an ellipsis) to fit width pixels.
QString elideText(const QFont &font, const QString &text, int width);

// Moves widget by the offset that centres it on reference: to that point of
// the reference mapped to global coordinates, or (relative) to the offset
// itself.
void centerWidget(QWidget *widget, QWidget *reference, bool relative);

// "1.5GB", "1.0MB", "0.0KB": one decimal, unit by size.
QString fileSizeText(qint64 bytes);

// Red in the low byte, then green, then blue; the top byte zero.
quint32 colorToColorref(const QColor &color);

// 0xAARRGGBB to a colour with alpha.
QColor rgbaToColor(quint32 argb);

// Helpers kept for completeness; the recorder itself does not call them.
bool makeDir(const QString &path);
int levelToNumber(int level);
QString sizeTextShort(qint64 bytes);
QString emptyText();
QString timestampText();
bool isImageFile(const QString &path);
bool isOfficeFile(const QString &path);
bool isDriveRoot(const QString &path);
bool hasDriveLetter(const QString &path);
int textWidthYaHei(const QString &text, int pixelSize);
int nextCounter();
void copyToTempIfCjk(const QString &source, QString &target, QString &name, QString &suffix);
bool copyFileTo(const QString &source, const QString &target, bool overwrite);
QString defaultPageRange();
void setElidedLabelText(QLabel *label, const QString &text);
bool clearDir(const QString &path, bool removeSelf);
void emptyDir(const QString &path);
bool copyDirSkippingConfig(const QString &source, const QString &target, bool overwrite);
bool copyDir(const QString &source, const QString &target, bool overwrite);
QList<int> parsePageRanges(const QString &text, int count);
QString normalisePageRanges(const QString &text, int count);
// Process id -> parent process id of every running process whose executable
// file name is exactly name.
QMap<int, int> processParentMap(const QString &name);
qint64 fileSize(const QString &path);
QPixmap roundedPixmap(const QPixmap &source, const QSize &size, int radius);
// Union of count monitor rectangles; the form without arguments reads the
// process-wide monitor table, which nothing fills.
QRect monitorsUnionRect(int count, const QRect *monitors);
QRect monitorsUnionRect();

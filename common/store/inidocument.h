#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

// One INI file in the text form of Qt's settings class (IniFormat, no codec),
// with group and key names matched without regard to case.
//
// QSettings on Linux compares names with case and reads an unquoted value
// that holds a comma as a list (whose text is empty), so files touched by
// other programs would lose values. This class reads a value as its whole
// text and keeps every line it does not change byte for byte, so outside
// writers' spellings, comments and order survive our writes.
class IniDocument
{
public:
    // An absent or unreadable file gives an empty document.
    bool load(const QString &path);
    // Replaces the file atomically; it is readable by its owner only.
    bool save(const QString &path) const;

    void setText(const QByteArray &text);
    QByteArray text() const;

    // The value of group/key (empty group: keys outside any group); the
    // empty text when absent. Of several spellings the last in the file wins.
    QString value(const QString &group, const QString &key) const;
    // Every group/key pair that has a value, in folded form: group, then
    // key, to the value that value() gives. One pass over the file, for a
    // caller that compares every name (value() is a pass of its own).
    QHash<QString, QHash<QString, QString>> values() const;
    // Whether group/key is present (an empty value counts).
    bool contains(const QString &group, const QString &key) const;
    // Stores value under group/key: the first existing spelling is kept and
    // rewritten, every other spelling of the same name is removed.
    void setValue(const QString &group, const QString &key, const QString &value);

    // Text forms shared with QSettings' INI files.
    static QByteArray escapeValue(const QString &value);
    static QByteArray escapeName(const QString &name);
    static QString unescapeName(const QByteArray &raw);

private:
    void keepApartFromLoneBackslash(int before);

    struct Line
    {
        QByteArray raw; // as in the file, line ends included
        bool isSection = false;
        bool isEntry = false;
        QString group;     // folded group this line belongs to
        QString key;       // folded key of an entry
        QByteArray rawKey; // key as spelled in the file
        QString value;     // decoded value of an entry
    };
    QVector<Line> m_lines;
};

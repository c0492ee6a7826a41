#pragma once

// The settings store's INI reader and writer as they stood before names were
// looked up through an index, kept whole as the reference that the store's
// results are compared with (tst_inireference.cpp): every write of the store
// must leave the same bytes, and every read give the same text, as these.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

namespace reference {

class IniDocument
{
public:
    void setText(const QByteArray &text);
    QByteArray text() const;

    // The value of group/key (empty group: keys outside any group); the
    // empty text when absent. Of several spellings the last in the file wins.
    QString value(const QString &group, const QString &key) const;
    // Every group/key pair that has a value, in folded form, once each.
    QVector<QPair<QString, QString>> names() const;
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

// One write of the store to a file that held text (absent: null): what the
// store returned, whether it replaced the file, and the file's text after.
struct Outcome
{
    bool returned = false;
    bool written = false;
    QByteArray text;
};
Outcome storeValues(const QByteArray &text, const QString &group, const QList<QPair<QString, QString>> &values);
// The first-start flag's test-and-set on that text; flagged as it returns.
Outcome flagFirstStart(const QByteArray &text, bool &flagged);

} // namespace reference

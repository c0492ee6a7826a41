#include "referenceini.h"

#include <QTextCodec>

namespace reference {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Unescaped bytes: UTF-8 when they are valid UTF-8 (what programs on Linux
// write), otherwise Latin-1 so that no byte is lost.
QString decodeBytes(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes);
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Position after the line end at pos (or the end of the buffer).
int skipLineEnd(const QByteArray &buf, int pos)
{
    const int n = buf.size();
    if (pos < n && buf.at(pos) == '\r')
        ++pos;
    if (pos < n && buf.at(pos) == '\n')
        ++pos;
    return pos;
}

int findLineEnd(const QByteArray &buf, int pos)
{
    const int n = buf.size();
    while (pos < n && !isLineEnd(buf.at(pos)))
        ++pos;
    return pos;
}

// A line about to get a successor: the file's last line may lack its end.
void endLine(QByteArray &raw)
{
    if (!raw.endsWith('\n') && !raw.endsWith('\r'))
        raw += '\n';
}

// Whether a line ends in a backslash that is not itself escaped. We read it
// as the value's last character; Qt's reader takes it to continue the value
// on the next line.
bool endsInLoneBackslash(const QByteArray &raw)
{
    int end = raw.size();
    while (end > 0 && isLineEnd(raw.at(end - 1)))
        --end;
    int backslashes = 0;
    while (end - backslashes > 0 && raw.at(end - backslashes - 1) == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Position of c in [pos, end), or -1.
int findIn(const QByteArray &buf, int pos, int end, char c)
{
    for (; pos < end; ++pos) {
        if (buf.at(pos) == c)
            return pos;
    }
    return -1;
}

// Qt marks a few texts with a leading "@": "@@" stands for one "@", and
// "@String(...)" and "@ByteArray(...)" hold plain text. Other typed values
// are not text and read as empty.
QString unwrapTyped(const QString &value)
{
    if (!value.startsWith(QLatin1Char('@')))
        return value;
    if (value.startsWith(QLatin1String("@@")))
        return value.mid(1);
    for (const char *prefix : {"@String(", "@ByteArray("}) {
        const QLatin1String p(prefix);
        if (value.startsWith(p) && value.endsWith(QLatin1Char(')')))
            return value.mid(p.size(), value.size() - p.size() - 1);
    }
    if (value.startsWith(QLatin1String("@Variant(")) || value == QLatin1String("@Invalid()"))
        return QString();
    return value;
}

// Decodes the value that starts at pos, in the way Qt's INI reader does,
// except that an unquoted comma is an ordinary character. Returns the
// position after the value's line (continuations included).
int decodeValue(const QByteArray &buf, int pos, QString &out)
{
    const int n = buf.size();
    QByteArray pending;
    int trailingBlanks = 0; // unquoted blanks at the end of pending
    bool inQuotes = false;
    bool skipBlanks = true; // at the start and after a closing quote
    auto flush = [&]() {
        out += decodeBytes(pending);
        pending.clear();
        trailingBlanks = 0;
    };
    while (pos < n) {
        const char c = buf.at(pos);
        // A quote left open ends with its line: values never hold a raw
        // line end (writers escape it), and a stray quote must not swallow
        // every later line of the file.
        if (isLineEnd(c))
            break;
        if (c == '\\') {
            flush();
            skipBlanks = false;
            // A backslash that ends its line is the value's last character,
            // not a continuation: Qt never writes one, and other programs
            // write paths such as "C:\Users\me\" in which it would join
            // the next key to this value.
            if (pos + 1 >= n || isLineEnd(buf.at(pos + 1))) {
                pending += c;
                trailingBlanks = 0;
                ++pos;
                break;
            }
            const char e = buf.at(++pos);
            ++pos;
            switch (e) {
            case 'a': out += QChar('\a'); break;
            case 'b': out += QChar('\b'); break;
            case 'f': out += QChar('\f'); break;
            case 'n': out += QChar('\n'); break;
            case 'r': out += QChar('\r'); break;
            case 't': out += QChar('\t'); break;
            case 'v': out += QChar('\v'); break;
            case '"':
            case '\'':
            case '\\':
            case '?': out += QChar(e); break;
            case 'x': {
                uint code = 0;
                while (pos < n && isHexDigit(buf.at(pos)))
                    code = (code << 4) | uint(hexValue(buf.at(pos++)));
                out += QChar(ushort(code & 0xffff));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint code = uint(e - '0');
                    while (pos < n && buf.at(pos) >= '0' && buf.at(pos) <= '7')
                        code = (code << 3) | uint(buf.at(pos++) - '0');
                    out += QChar(ushort(code & 0xffff));
                } else {
                    // Not an escape Qt writes: the text as it stands
                    // ("C:\Users" keeps its backslash).
                    pending += c;
                    pending += e;
                }
                break;
            }
            continue;
        }
        if (c == '"') {
            flush();
            inQuotes = !inQuotes;
            skipBlanks = !inQuotes;
            ++pos;
            continue;
        }
        if (!inQuotes && c == ';') { // comment up to the line end
            pos = findLineEnd(buf, pos);
            break;
        }
        if (!inQuotes && (c == ' ' || c == '\t')) {
            if (!skipBlanks) {
                pending += c;
                ++trailingBlanks;
            }
            ++pos;
            continue;
        }
        pending += c;
        trailingBlanks = 0;
        skipBlanks = false;
        ++pos;
    }
    pending.chop(trailingBlanks);
    flush();
    out = unwrapTyped(out);
    return skipLineEnd(buf, pos);
}

QString fold(const QString &name)
{
    return name.toLower();
}

QString sectionGroup(const QByteArray &rawName)
{
    // Qt keeps keys outside any group in [General]; a group really named
    // so is written as [%General].
    if (rawName == "General")
        return QString();
    if (rawName == "%General")
        return QStringLiteral("General");
    return IniDocument::unescapeName(rawName);
}

} // namespace

QString IniDocument::unescapeName(const QByteArray &raw)
{
    QString name;
    QByteArray pending;
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        const char c = raw.at(i);
        if (c == '\\') {
            pending += '/';
        } else if (c == '%' && i + 5 < n && raw.at(i + 1) == 'U' && isHexDigit(raw.at(i + 2))
                   && isHexDigit(raw.at(i + 3)) && isHexDigit(raw.at(i + 4)) && isHexDigit(raw.at(i + 5))) {
            name += decodeBytes(pending);
            pending.clear();
            name += QChar(ushort(raw.mid(i + 2, 4).toUInt(nullptr, 16)));
            i += 5;
        } else if (c == '%' && i + 2 < n && isHexDigit(raw.at(i + 1)) && isHexDigit(raw.at(i + 2))) {
            name += decodeBytes(pending);
            pending.clear();
            name += QChar(ushort(raw.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 2;
        } else {
            pending += c;
        }
    }
    return name + decodeBytes(pending);
}

QByteArray IniDocument::escapeName(const QString &name)
{
    QByteArray out;
    for (const QChar ch : name) {
        const ushort u = ch.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '.') {
            out += char(u);
        } else if (u == '/') {
            out += '\\';
        } else if (u < 256) {
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

QByteArray IniDocument::escapeValue(const QString &value)
{
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextHex = false; // a hex escape would swallow a following digit
    if (value.startsWith(QLatin1Char('@')))
        out += '@';
    for (const QChar ch : value) {
        const ushort u = ch.unicode();
        if (u == ';' || u == ',' || u == '=')
            needsQuotes = true;
        if (escapeNextHex && u < 128 && isHexDigit(char(u))) {
            out += "\\x" + QByteArray::number(u, 16);
            continue;
        }
        escapeNextHex = false;
        switch (u) {
        case 0:
            out += "\\0";
            escapeNextHex = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (u <= 0x1f || u >= 0x7f) {
                out += "\\x" + QByteArray::number(u, 16);
                escapeNextHex = true;
            } else {
                out += char(u);
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

void IniDocument::setText(const QByteArray &buf)
{
    m_lines.clear();
    QString group;
    const int n = buf.size();
    int pos = 0;
    while (pos < n) {
        const int start = pos;
        Line line;
        int p = pos;
        while (p < n && (buf.at(p) == ' ' || buf.at(p) == '\t'))
            ++p;
        const int eol = findLineEnd(buf, p);
        const int eq = p < eol && buf.at(p) != ';' ? findIn(buf, p, eol, '=') : -1;
        if (p < n && buf.at(p) == '[') {
            int close = findIn(buf, p, eol, ']');
            if (close < 0)
                close = eol;
            group = fold(sectionGroup(buf.mid(p + 1, close - p - 1).trimmed()));
            line.isSection = true;
            pos = skipLineEnd(buf, eol);
        } else if (eq >= 0) {
            line.isEntry = true;
            line.rawKey = buf.mid(p, eq - p).trimmed();
            line.key = fold(unescapeName(line.rawKey));
            pos = decodeValue(buf, eq + 1, line.value);
        } else {
            pos = skipLineEnd(buf, eol); // blank line, comment, or text we keep as it is
        }
        line.group = group;
        line.raw = buf.mid(start, pos - start);
        m_lines.append(line);
    }
}

QByteArray IniDocument::text() const
{
    QByteArray out;
    for (const Line &line : m_lines)
        out += line.raw;
    return out;
}

QVector<QPair<QString, QString>> IniDocument::names() const
{
    QVector<QPair<QString, QString>> out;
    for (const Line &line : m_lines)
        if (line.isEntry && !out.contains({line.group, line.key}))
            out.append({line.group, line.key});
    return out;
}

QString IniDocument::value(const QString &group, const QString &key) const
{
    const QString g = fold(group), k = fold(key);
    for (int i = m_lines.size() - 1; i >= 0; --i) {
        const Line &line = m_lines.at(i);
        if (line.isEntry && line.group == g && line.key == k)
            return line.value;
    }
    return QString();
}

bool IniDocument::contains(const QString &group, const QString &key) const
{
    const QString g = fold(group), k = fold(key);
    for (const Line &line : m_lines) {
        if (line.isEntry && line.group == g && line.key == k)
            return true;
    }
    return false;
}

void IniDocument::setValue(const QString &group, const QString &key, const QString &value)
{
    const QString g = fold(group), k = fold(key);
    int kept = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (!line.isEntry || line.group != g || line.key != k)
            continue;
        if (kept < 0) {
            kept = i;
            const QByteArray ending = line.raw.endsWith("\r\n") ? "\r\n" : "\n";
            line.raw = line.rawKey + '=' + escapeValue(value) + ending;
            line.value = value;
        } else {
            m_lines.remove(i--);
        }
    }
    if (kept >= 0)
        return;

    Line entry;
    entry.isEntry = true;
    entry.group = g;
    entry.key = k;
    entry.rawKey = escapeName(key);
    entry.value = value;
    entry.raw = entry.rawKey + '=' + escapeValue(value) + '\n';

    // Into the group's last section, after its last entry or header.
    int after = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        if (line.group == g && (line.isEntry || line.isSection))
            after = i;
    }
    if (after >= 0) {
        endLine(m_lines[after].raw);
        m_lines.insert(after + 1, entry);
        keepApartFromLoneBackslash(after);
        return;
    }

    // A new section at the end, after a blank line.
    if (!m_lines.isEmpty()) {
        Line &last = m_lines.last();
        endLine(last.raw);
        // This blank line also ends a value continued by a lone backslash.
        Line blank;
        blank.group = last.group;
        blank.raw = "\n";
        m_lines.append(blank);
    }
    Line section;
    section.isSection = true;
    section.group = g;
    section.raw = '['
        + (group.isEmpty()                         ? QByteArray("General")
               : group == QLatin1String("General") ? QByteArray("%General")
                                                   : escapeName(group))
        + "]\n";
    m_lines.append(section);
    m_lines.append(entry);
}

// A line placed after one that ends in a lone backslash gets a blank line
// between them, which Qt's reader takes as the continuation; so Qt reads the
// new line as its own, as we do.
void IniDocument::keepApartFromLoneBackslash(int before)
{
    if (before < 0 || !endsInLoneBackslash(m_lines.at(before).raw))
        return;
    Line blank;
    blank.group = m_lines.at(before).group;
    blank.raw = "\n";
    m_lines.insert(before + 1, blank);
}

namespace {

// The store's read-modify-write of one file, on its text: a refused write
// leaves the text as it was.
template <typename Change>
Outcome changeText(const QByteArray &text, Change change)
{
    Outcome outcome{true, false, text};
    IniDocument doc;
    doc.setText(text);
    const IniDocument before = doc;
    QList<QPair<QString, QString>> changed; // group, key
    if (!change(doc, changed))
        return outcome;
    IniDocument check;
    check.setText(doc.text());
    for (const auto &name : before.names()) {
        bool isChanged = false;
        for (const auto &c : changed)
            isChanged |= c.first.toLower() == name.first && c.second.toLower() == name.second;
        if (!isChanged && check.value(name.first, name.second) != before.value(name.first, name.second))
            return Outcome{false, false, text};
    }
    for (const auto &c : changed)
        if (check.value(c.first, c.second) != doc.value(c.first, c.second))
            return Outcome{false, false, text};
    return Outcome{true, true, doc.text()};
}

} // namespace

Outcome storeValues(const QByteArray &text, const QString &group, const QList<QPair<QString, QString>> &values)
{
    return changeText(text, [&](IniDocument &doc, QList<QPair<QString, QString>> &changed) {
        for (const auto &v : values) {
            doc.setValue(group, v.first, v.second);
            changed.append({group, v.first});
        }
        return true;
    });
}

Outcome flagFirstStart(const QByteArray &text, bool &flagged)
{
    flagged = false;
    return changeText(text, [&](IniDocument &doc, QList<QPair<QString, QString>> &changed) {
        if (doc.value(QStringLiteral("Install"), QStringLiteral("active")) == QLatin1String("1"))
            return false;
        doc.setValue(QStringLiteral("Install"), QStringLiteral("active"), QStringLiteral("1"));
        changed.append({QStringLiteral("Install"), QStringLiteral("active")});
        flagged = true;
        return true;
    });
}

} // namespace reference

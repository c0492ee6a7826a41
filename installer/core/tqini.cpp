// Private-profile INI files: text values and checksummed structures.

#include "tqini.h"

#include "tqpaths.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <vector>

namespace tq {

namespace {

struct Document
{
    // There is one entry per line of the file; save writes each entry followed by "\n", so a file
    // that lacks a final line end gains one and "\r\n" files keep their "\r".
    std::vector<std::string> lines; // without "\n", a "\r" before it kept
};

Document load(const std::wstring &file)
{
    Document doc;
    QFile f(QString::fromStdWString(file));
    // A missing or unreadable file gives an empty document, which lets writeRaw create the file
    // from scratch.
    if (!f.open(QIODevice::ReadOnly))
        return doc;
    const QByteArray all = f.readAll();
    std::string text(all.constData(), static_cast<std::size_t>(all.size()));
    std::size_t start = 0;
    // A final "\n" adds no empty last line, because the loop ends as soon as start reaches the
    // size.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        doc.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return doc;
}

bool save(const Document &doc, const std::wstring &file)
{
    // QSaveFile writes to a temporary file and commit renames it over the target, so a failed or
    // short write leaves the old file as it was.
    QSaveFile f(QString::fromStdWString(file));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    std::string text;
    for (const std::string &line : doc.lines)
        text += line + '\n';
    return f.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && f.commit();
}

std::string trimmed(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool sameName(const std::string &a, const std::string &b)
{
    // The comparison goes through QString, so case is folded for non-ASCII UTF-8 letters too, not
    // only for A to Z.
    return QString::fromUtf8(a.data(), static_cast<int>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<int>(b.size())), Qt::CaseInsensitive)
        == 0;
}

// "[name]" gives name; anything else is no section line.
bool sectionName(const std::string &line, std::string &name)
{
    const std::string t = trimmed(line);
    // Text after the closing bracket is ignored: "[main] x" names "main", and "[ main ]" is
    // trimmed to "main" as well.
    if (t.size() < 2 || t.front() != '[')
        return false;
    const std::size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = trimmed(t.substr(1, close - 1));
    return true;
}

// Line indexes: the section's header (npos when absent), the matching key's
// line (npos when absent) and the last line that belongs to the section.
struct Place
{
    std::size_t header = std::string::npos;
    std::size_t entry = std::string::npos;
    std::size_t last = std::string::npos;
};

// One scan from the top searches only the first section with a matching name and stops at the next
// header after it, so a later section of the same name is never read or written.
Place find(const Document &doc, const std::string &section, const std::string &key)
{
    Place place;
    bool inside = false;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        std::string name;
        if (sectionName(doc.lines[i], name)) {
            if (inside)
                break; // the first section of that name holds the keys
            inside = sameName(name, section);
            if (inside)
                place.header = place.last = i;
            continue;
        }
        if (!inside)
            continue;
        // last follows the last non-blank line, so a new key goes after the section's content and
        // before any blank lines that separate it from the next header.
        if (!trimmed(doc.lines[i]).empty())
            place.last = i;
        const std::size_t eq = doc.lines[i].find('=');
        // Only the first matching key counts; a line without "=" is no entry, and the key is the
        // trimmed text before the first "=".
        if (place.entry == std::string::npos && eq != std::string::npos
            && sameName(trimmed(doc.lines[i].substr(0, eq)), key))
            place.entry = i;
    }
    return place;
}

std::string utf8(const std::wstring &text)
{
    return QString::fromStdWString(text).toUtf8().toStdString();
}

bool hasLineEnd(const std::string &s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

std::string readRaw(const std::wstring &section, const std::wstring &key, const std::wstring &file, bool &found)
{
    const Document doc = load(file);
    const Place place = find(doc, utf8(section), utf8(key));
    found = place.entry != std::string::npos;
    if (!found)
        return std::string();
    std::string value = trimmed(doc.lines[place.entry].substr(doc.lines[place.entry].find('=') + 1));
    // Only a matching pair of quotes is removed: a value of "a b" in double quotes gives a b,
    // while a value that opens with a quote but does not close with one stays as it is.
    if (value.size() >= 2
        && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return value;
}

bool writeRaw(const std::wstring &section, const std::wstring &key, const std::string &value, const std::wstring &file)
{
    const std::string s = utf8(section), k = utf8(key);
    // These checks keep the file's layout intact: a line end would split the entry, a "=" in the
    // key would move where the value starts, and a "]" in the section would end its header early.
    if (s.empty() || k.empty() || hasLineEnd(s) || hasLineEnd(k) || hasLineEnd(value)
        || k.find('=') != std::string::npos || s.find(']') != std::string::npos)
        return false;
    Document doc = load(file);
    const Place place = find(doc, s, k);
    const std::string line = k + "=" + value;
    if (place.entry != std::string::npos) {
        doc.lines[place.entry] = line;
    } else if (place.header != std::string::npos) {
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(place.last + 1), line);
    } else {
        doc.lines.push_back("[" + s + "]");
        doc.lines.push_back(line);
    }
    return save(doc, file);
}

} // namespace

std::wstring ReadProfileText(const std::wstring &section, const std::wstring &key, const std::wstring &defaultValue,
                             const std::wstring &file)
{
    bool found = false;
    const std::string value = readRaw(section, key, file, found);
    // A key that is found but empty returns an empty text, not defaultValue.
    return found ? QString::fromUtf8(value.data(), static_cast<int>(value.size())).toStdWString() : defaultValue;
}

bool WriteProfileText(const std::wstring &section, const std::wstring &key, const std::wstring &value,
                      const std::wstring &file)
{
    return writeRaw(section, key, utf8(value), file);
}

bool WriteProfileStruct(const std::wstring &section, const std::wstring &key, const void *data, std::size_t size,
                        const std::wstring &file)
{
    static const char kDigits[] = "0123456789ABCDEF";
    // A null pointer is accepted only with size 0, which stores just the checksum "00".
    if (!data && size > 0)
        return false;
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::string hex;
    hex.reserve(size * 2 + 2);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        hex.push_back(kDigits[bytes[i] >> 4]);
        hex.push_back(kDigits[bytes[i] & 15]);
        sum += bytes[i];
    }
    // Only the low byte of the sum is stored: the bytes 12 FF give "12FF" followed by "11", since
    // 0x12 + 0xFF = 0x111.
    hex.push_back(kDigits[(sum >> 4) & 15]);
    hex.push_back(kDigits[sum & 15]);
    return writeRaw(section, key, hex, file);
}

bool ReadProfileStruct(const std::wstring &section, const std::wstring &key, void *data, std::size_t size,
                       const std::wstring &file)
{
    bool found = false;
    const std::string hex = readRaw(section, key, file, found);
    // The exact length check rejects a value stored for a structure of another size before any
    // digit is decoded.
    if (!found || !data || hex.size() != size * 2 + 2)
        return false;
    // Lower-case digits are accepted too, although WriteProfileStruct writes upper case.
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    // Decoding goes into this separate buffer, so a bad digit found halfway or a checksum mismatch
    // leaves data unchanged.
    std::string bytes(size + 1, '\0');
    unsigned sum = 0;
    // The loop runs one step past size to decode the checksum byte into bytes[size], which is kept
    // out of the sum.
    for (std::size_t i = 0; i <= size; ++i) {
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<char>(hi * 16 + lo);
        if (i < size)
            sum += static_cast<unsigned char>(bytes[i]);
    }
    if (static_cast<unsigned char>(bytes[size]) != (sum & 0xFF))
        return false;
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), static_cast<char *>(data));
    return true;
}

} // namespace tq

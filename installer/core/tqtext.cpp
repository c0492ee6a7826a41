// Code-page conversions through iconv and the string helpers. Each call opens
// its own converter, so any thread may use them.

#include "tqtext.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace tq {

namespace {

// Converts between wide strings and byte encodings through iconv and supplies small string
// helpers. Public conversions pick a charset (the locale's, UTF-8, or one named by
// CodePageCharset), cut the input at its first zero, and hand it to decode or encode. Those open a
// fresh iconv descriptor through Converter for each call and close it on return. The locale's
// charset is worked out once and kept in a function-local static. Bytes or characters that cannot
// be converted are replaced, and the conversion goes on after them. kWide is iconv's name for the
// encoding of wchar_t.
constexpr const char kWide[] = "WCHAR_T";

// Owns one iconv descriptor for its lifetime; iconv_open reports failure as (iconv_t)-1, which
// ok() tests and the destructor does not close.
struct Converter
{
    iconv_t cd;
    Converter(const char *to, const char *from)
        : cd(iconv_open(to, from))
    { }
    ~Converter()
    {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

std::string systemCharset()
{
    // The user's locale from the environment, whatever this process has set
    // with setlocale.
    static const std::string charset = [] {
        std::string name;
        // newlocale with "" builds the locale named by the environment (LC_ALL, LC_CTYPE, LANG),
        // apart from any setlocale in this process; if it fails, the name stays empty and becomes
        // UTF-8.
        if (locale_t loc = newlocale(LC_CTYPE_MASK, "", nullptr)) {
            name = nl_langinfo_l(CODESET, loc);
            freelocale(loc);
        }
        // glibc names the "C"/"POSIX" codeset ANSI_X3.4-1968, so a plain ASCII locale is read as
        // UTF-8.
        if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII")
            name = "UTF-8";
        return name;
    }();
    return charset;
}

bool iconvKnows(const std::string &name)
{
    Converter c(kWide, name.c_str());
    return c.ok();
}

// Bytes of a charset to wide characters; a byte that starts no valid
// sequence becomes U+FFFD and the decoding goes on after it.
std::wstring decode(const char *bytes, std::size_t length, const std::string &charset)
{
    std::wstring out;
    if (length == 0 || charset.empty())
        return out;
    Converter conv(kWide, charset.c_str());
    if (!conv.ok())
        return out;
    char *in = const_cast<char *>(bytes);
    std::size_t inLeft = length;
    wchar_t chunk[256];
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(chunk);
        std::size_t outLeft = sizeof chunk;
        const std::size_t r = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        // What iconv wrote is appended before the result is judged, so text converted ahead of a
        // bad byte is kept.
        out.append(chunk, (sizeof chunk - outLeft) / sizeof(wchar_t));
        if (r != static_cast<std::size_t>(-1))
            break;
        // E2BIG only means the chunk filled; the loop goes on with the input left.
        if (errno == E2BIG)
            continue;
        // EILSEQ: one U+FFFD stands for the single byte skipped below, e.g. the UTF-8 bytes 61 FF
        // 62 decode to "a", U+FFFD, "b".
        out.push_back(L'\xFFFD');
        if (errno == EINVAL) // cut short at the end
            break;
        ++in;
        --inLeft;
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// Wide characters to a charset; a character the charset lacks becomes "?".
std::string encode(const wchar_t *text, std::size_t length, const std::string &charset)
{
    std::string out;
    if (length == 0 || charset.empty())
        return out;
    Converter conv(charset.c_str(), kWide);
    if (!conv.ok())
        return out;
    char *in = reinterpret_cast<char *>(const_cast<wchar_t *>(text));
    std::size_t inLeft = length * sizeof(wchar_t);
    char chunk[1024];
    while (inLeft > 0) {
        char *outPtr = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t r = iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, sizeof chunk - outLeft);
        // A result other than -1 means all input was converted, so inLeft is 0 and the loop ends.
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // Any other error writes one "?" and skips exactly one wide character, e.g. L"a€" encoded
        // to ASCII gives "a?".
        out.push_back('?');
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
    }
    // Ends a stateful charset's shift sequence.
    char *outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    iconv(conv.cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, sizeof chunk - outLeft);
    return out;
}

std::wstring decodeText(const std::string &text, const std::string &charset)
{
    return decode(text.c_str(), std::strlen(text.c_str()), charset);
}

std::string encodeText(const std::wstring &text, const std::string &charset)
{
    return encode(text.c_str(), std::wcslen(text.c_str()), charset);
}

bool isCSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // OR-ing 0x20 folds 'A' to 'F' onto 'a' to 'f', so 'C' gives 12; only characters that
    // isHexDigit accepted reach here.
    return (c | 0x20) - 'a' + 10;
}

} // namespace

std::string CodePageCharset(unsigned codePage)
{
    switch (codePage) {
    case 0: // the system's code page
    case 1: // its OEM twin
    case 3: // the thread's
        return systemCharset();
    case 936: return "GBK";
    case 54936: return "GB18030";
    case 950: return "BIG5";
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    default: break;
    }
    std::string name;
    // Example: 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15; 1252 falls to "CP1252".
    if (codePage >= 28591 && codePage <= 28606)
        name = "ISO-8859-" + std::to_string(codePage - 28590);
    else
        name = "CP" + std::to_string(codePage);
    // Only built names are checked with iconv; an unknown page gives the empty name, which decode
    // and encode turn into empty text.
    return iconvKnows(name) ? name : std::string();
}

std::wstring AnsiToWide(const std::string &text)
{
    return decodeText(text, systemCharset());
}

std::string WideToAnsi(const std::wstring &text)
{
    return encodeText(text, systemCharset());
}

std::string WideToUtf8(const std::wstring &text)
{
    return encodeText(text, "UTF-8");
}

std::wstring Utf8StringToWide(const std::string &text)
{
    return decodeText(text, "UTF-8");
}

std::string AnsiToUtf8(const std::string &text)
{
    // The round trip through wide text turns bytes that are invalid in the locale's charset into
    // U+FFFD, and then into its UTF-8 bytes.
    return WideToUtf8(AnsiToWide(text));
}

std::string Utf8ToAnsi(const std::string &text)
{
    return WideToAnsi(Utf8StringToWide(text));
}

std::wstring CodePageToWide(const std::string &text, unsigned codePage)
{
    return decodeText(text, CodePageCharset(codePage));
}

std::string WideToCodePage(const std::wstring &text, unsigned codePage)
{
    return encodeText(text, CodePageCharset(codePage));
}

std::string AnsiToCodePage(const std::string &text, unsigned codePage)
{
    // The bytes pass unchanged, even ones that would not decode; pages 1 and 3 name the same
    // charset but still make the round trip.
    if (codePage == 0)
        return text;
    return WideToCodePage(AnsiToWide(text), codePage);
}

std::string CodePageToAnsi(const std::string &text, unsigned codePage)
{
    if (codePage == 0)
        return text;
    return WideToAnsi(CodePageToWide(text, codePage));
}

int AnsiToWideBuffer(const char *bytes, int byteCount, wchar_t *buffer, int bufferLength)
{
    if (!bytes || byteCount == 0 || byteCount < -1 || bufferLength < 0 || (bufferLength > 0 && !buffer))
        return 0;
    // With -1 the terminating zero is counted and converted too, so "ab" gives three wide
    // characters, the last one L'\0'.
    const std::size_t length = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
    const std::wstring wide = decode(bytes, length, systemCharset());
    if (bufferLength == 0) // a size query
        return static_cast<int>(wide.size());
    if (wide.size() > static_cast<std::size_t>(bufferLength))
        return 0;
    std::wmemcpy(buffer, wide.data(), wide.size());
    return static_cast<int>(wide.size());
}

std::wstring CopyWideText(const std::wstring &text)
{
    return text;
}

int CopyWideBuffer(const wchar_t *source, std::size_t, wchar_t *target, std::size_t targetLength)
{
    if (!target || targetLength == 0)
        return EINVAL;
    if (!source) {
        target[0] = L'\0';
        return EINVAL;
    }
    const std::size_t length = std::wcslen(source);
    // One slot is left for the terminator: targetLength 4 and L"hello" copy "hel" and return
    // ERANGE.
    const std::size_t n = length < targetLength - 1 ? length : targetLength - 1;
    std::wmemcpy(target, source, n);
    target[n] = L'\0';
    return n == length ? 0 : ERANGE;
}

bool ContainsText(const std::wstring &text, const std::wstring &part)
{
    return text.find(part) != std::wstring::npos;
}

bool EndsWith(const std::wstring &text, const std::wstring &part)
{
    return part.size() <= text.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool EndsWithNarrow(const std::string &text, const std::string &part)
{
    return part.size() <= text.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool StartsWithNarrow(const std::string &text, const std::string &part)
{
    // compare limits the length to text's size, so a part longer than text compares unequal.
    return text.compare(0, part.size(), part) == 0;
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

char ToLowerAscii(char c)
{
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

char ToUpperAscii(char c)
{
    return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::wstring TrimLeft(const std::wstring &text)
{
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    return text.substr(i);
}

std::wstring TrimRight(const std::wstring &text)
{
    std::size_t n = text.size();
    while (n > 0 && isCSpace(text[n - 1]))
        --n;
    return text.substr(0, n);
}

std::wstring Trim(const std::wstring &text)
{
    return TrimLeft(TrimRight(text));
}

std::wstring ReplaceAll(const std::wstring &text, const std::wstring &searched, const std::wstring &replacement)
{
    if (searched.empty())
        return text;
    std::wstring out;
    std::size_t from = 0;
    // Each search starts after the last match, so inserted text is never searched. Replacing L"a"
    // with L"aa" in L"aa" gives L"aaaa", and L"aa" in L"aaa" is replaced once.
    for (std::size_t at = text.find(searched); at != std::wstring::npos; at = text.find(searched, from)) {
        out.append(text, from, at - from);
        out.append(replacement);
        from = at + searched.size();
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

std::string UrlDecode(const std::string &text)
{
    static const char kKeptEscaped[] = "!$&'()*+,-./:;=?@_";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            // Example: "%41" makes 'A' and stays "%41"; "%2F" gives '/', also kept; "%20" becomes
            // a blank and both digits are skipped.
            const char v = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // The zero test keeps strchr from matching the terminator of kKeptEscaped, so "%00"
            // decodes to a zero byte.
            if (IsAsciiDigit(v) || IsAsciiLower(v) || IsAsciiUpper(v) || (v != '\0' && std::strchr(kKeptEscaped, v))) {
                out.push_back('%'); // the digits follow as ordinary characters
            } else {
                out.push_back(v);
                i += 2;
            }
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace tq

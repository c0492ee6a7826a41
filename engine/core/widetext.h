// Wide (UTF-32 wchar_t) <-> UTF-8 conversion, shared by the engine and its test double.
#pragma once

#include <string>

namespace scnlib {

inline std::string toUtf8(const wchar_t *text)
{
    std::string out;
    if (!text)
        return out;
    // Each wchar_t is taken as one code point. Values above U+10FFFF and surrogate values become
    // U+FFFD, and each code point is then written as 1-4 bytes; for example, U+20AC gives E2 82
    // AC.
    for (; *text; ++text) {
        auto c = static_cast<char32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

inline std::wstring fromUtf8(const std::string &text)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the number of continuation bytes: 110xxxxx one,
        // 1110xxxx two, 11110xxx three. A stray continuation byte or F8-FF gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size()) { // unknown lead byte, or cut short
            out += L'\xFFFD';
            ++i;
            continue;
        }
        // 0x3F >> extra keeps the 5, 4 or 3 payload bits of the lead byte. For E2 82 AC, c becomes
        // 0x2, then 0x82, then 0x20AC.
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is replaced and skipped, so the bytes after it are read again;
            // each one that is a continuation byte becomes its own U+FFFD.
            out += L'\xFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

// The recorder hands paths with "\" separators; on Linux they become "/".
inline std::string toNativePath(const wchar_t *path)
{
    std::string p = toUtf8(path);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Copies text into a caller's buffer of capacity wide characters, NUL included.
inline void copyOut(const std::wstring &text, wchar_t *buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    // At most capacity - 1 characters are copied so that the NUL always fits; a capacity of 1
    // gives an empty string.
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    text.copy(buffer, n);
    buffer[n] = L'\0';
}

} // namespace scnlib

// Text conversions between code pages and small string helpers of the setup
// program's core library. Wide texts are std::wstring (UTF-32 on Linux),
// 8-bit texts are byte strings. Free functions without state: any thread.
#pragma once

#include <cstddef>
#include <string>

namespace tq {

// Code pages by their Windows numbers; iconv does the work. 0 (and 1) name
// the system code page: the character set of the user's locale, UTF-8 when
// that locale is plain ASCII ("C"/"POSIX"), as Linux file names and desktop
// texts are UTF-8.
constexpr unsigned kCodePageSystem = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

// The iconv name of a code page; empty for one this library does not know.
std::string CodePageCharset(unsigned codePage);

// Each conversion takes its input up to its first zero and replaces what
// cannot be converted (a broken sequence, a character the target lacks) by
// U+FFFD in wide texts and "?" in 8-bit ones. An unknown code page gives the
// empty text.
std::wstring AnsiToWide(const std::string &text);
std::string WideToAnsi(const std::wstring &text);
std::string WideToUtf8(const std::wstring &text);
std::wstring Utf8StringToWide(const std::string &text);
std::string AnsiToUtf8(const std::string &text);
std::string Utf8ToAnsi(const std::string &text);
std::wstring CodePageToWide(const std::string &text, unsigned codePage);
std::string WideToCodePage(const std::wstring &text, unsigned codePage);
// Code page 0 returns a copy of the text.
std::string AnsiToCodePage(const std::string &text, unsigned codePage);
std::string CodePageToAnsi(const std::string &text, unsigned codePage);

// Converts byteCount bytes (-1: up to and with the terminating zero) of the
// system code page into buffer. Returns the wide characters written, 0 when
// they do not fit in bufferLength (nothing is written then) or on bad
// arguments. Like the system call it stands for, it terminates the text only
// when the input's own zero was converted.
int AnsiToWideBuffer(const char *bytes, int byteCount, wchar_t *buffer, int bufferLength);

std::wstring CopyWideText(const std::wstring &text);

// Copies the zero-terminated source into target, at most targetLength - 1
// characters, always terminated. 0 when all of it fit, ERANGE when it was
// cut, EINVAL for a null pointer or a zero length (target emptied when it
// has room). The second argument is kept for the callers and not used.
int CopyWideBuffer(const wchar_t *source, std::size_t ignored, wchar_t *target, std::size_t targetLength);

bool ContainsText(const std::wstring &text, const std::wstring &part);
bool EndsWith(const std::wstring &text, const std::wstring &part);
bool EndsWithNarrow(const std::string &text, const std::string &part);
bool StartsWithNarrow(const std::string &text, const std::string &part);

bool IsAsciiDigit(char c);
bool IsAsciiLower(char c);
bool IsAsciiUpper(char c);
char ToLowerAscii(char c);
char ToUpperAscii(char c);

// White space is the C library's isspace in the "C" locale (blank, tab, line
// ends, vertical tab, form feed); no other character counts.
std::wstring TrimLeft(const std::wstring &text);
std::wstring TrimRight(const std::wstring &text);
std::wstring Trim(const std::wstring &text);

// Replaces every occurrence of searched once, from left to right, searching
// on after each inserted replacement; an empty searched text changes nothing.
std::wstring ReplaceAll(const std::wstring &text, const std::wstring &searched, const std::wstring &replacement);

// Decodes "%XY" escapes and "+" of a query text. An escape of a character
// that needs none (a letter, a digit or one of !$&'()*+,-./:;=?@_) stays as
// written; "%" without two hexadecimal digits after it stays too.
std::string UrlDecode(const std::string &text);

} // namespace tq

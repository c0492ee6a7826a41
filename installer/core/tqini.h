// The core library's INI layer, with the semantics of the Windows private-
// profile calls: section and key names match without regard to case, a value
// is the rest of its line with the blanks around it trimmed, lines the call
// does not change stay byte for byte. Files are UTF-8. Each call reads the
// file afresh and replaces it atomically; callers serialise writers of one file.
#pragma once

#include <cstddef>
#include <string>

namespace tq {

// The value of key in section; defaultValue when there is none.
std::wstring ReadProfileText(const std::wstring &section, const std::wstring &key, const std::wstring &defaultValue,
                             const std::wstring &file);
// Sets key in section, adding both as needed. The file is created when
// missing, its folder is not. Section, key and value must not hold line ends
// (nor key a "="): false then, and for a file that cannot be written.
bool WriteProfileText(const std::wstring &section, const std::wstring &key, const std::wstring &value,
                      const std::wstring &file);

// A structure as its bytes in upper-case hexadecimal followed by a checksum
// byte (the low byte of the sum of all bytes), two digits each.
bool WriteProfileStruct(const std::wstring &section, const std::wstring &key, const void *data, std::size_t size,
                        const std::wstring &file);
// Reads back what WriteProfileStruct stored: true only when the value holds
// exactly size bytes and its checksum matches; data is untouched otherwise.
bool ReadProfileStruct(const std::wstring &section, const std::wstring &key, void *data, std::size_t size,
                       const std::wstring &file);

} // namespace tq

// The core library's registry: a small key store of our own in the user's
// configuration folder ($XDG_CONFIG_HOME/tq-registry), with the registry
// helpers and the uninstall entry on top of it.
//
// Each hive and each key is a folder; a key's values are kept in order, with
// their types and raw bytes, in the file ".values" of its folder (written
// atomically). Key paths use "\" between their names; names match without
// regard to case. A path that could leave the store is refused: an absolute
// path, an empty name, ".", "..", a name holding "/" or a NUL, and the
// reserved name ".values". Every hive is the user's own: there is no
// machine-wide store and no 32/64-bit view.
//
// Threads: calls on different keys may run on any threads; an open key
// (TqRegKey, TqReg2) belongs to one thread at a time. Writers of one key in
// several processes: the last write wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

enum class TqRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users };

// Result codes, with the numbers of the Windows registry calls.
constexpr long kRegOk = 0;
constexpr long kRegNotFound = 2;
constexpr long kRegAccessDenied = 5;
constexpr long kRegWriteFault = 29;
constexpr long kRegInvalidParameter = 87;
constexpr long kRegBadPath = 161;
constexpr long kRegMoreData = 234;

// Value types.
constexpr unsigned kRegNone = 0;
constexpr unsigned kRegSz = 1;
constexpr unsigned kRegExpandSz = 2;
constexpr unsigned kRegBinary = 3;
constexpr unsigned kRegDword = 4;
constexpr unsigned kRegMultiSz = 7;
constexpr unsigned kRegQword = 11;

// Access masks; reading values needs kKeyQueryValue, changing them kKeySetValue.
constexpr unsigned kKeyQueryValue = 0x0001;
constexpr unsigned kKeySetValue = 0x0002;
constexpr unsigned kKeyCreateSubKey = 0x0004;
constexpr unsigned kKeyRead = 0x20019;
constexpr unsigned kKeyWrite = 0x20006;
constexpr unsigned kKeyAllAccess = 0xF003F;

// An open key.
struct TqRegKey
{
    std::string folder; // native path of the key's folder
    unsigned access = 0;
};

class TqRegistry
{
public:
    // The store's folder.
    static std::wstring StoreDir();

    // Opens subKey below root, creating the missing keys on the way.
    static long CreateKey(TqRegRoot root, const std::wstring &subKey, unsigned access, std::unique_ptr<TqRegKey> &out);
    // Opens an existing key; kRegNotFound when it is not there.
    static long OpenKey(TqRegRoot root, const std::wstring &subKey, unsigned access, std::unique_ptr<TqRegKey> &out);
    // Opens an existing key below an open one.
    static long OpenSubKey(const TqRegKey &parent, const std::wstring &subKey, unsigned access,
                           std::unique_ptr<TqRegKey> &out);

    static long SetValue(const TqRegKey &key, const std::wstring &name, unsigned type, const void *data,
                         std::size_t size);
    // As the system call: with data null, size receives the data's size; with
    // a size too small, kRegMoreData and the size needed; else the bytes.
    // type, when given, receives the value's type.
    static long QueryValue(const TqRegKey &key, const std::wstring &name, unsigned *type, void *data,
                           std::size_t *size);
    static long DeleteValue(const TqRegKey &key, const std::wstring &name);
    // Removes the key named by subKey (one name or a path) below parent with
    // its values; a key that still has sub-keys is not removed (kRegAccessDenied).
    static long DeleteKey(const TqRegKey &parent, const std::wstring &subKey);
};

// Registry text helpers: value data as 8-bit text in the system code page.
class CTqReg
{
public:
    // At most the first 32 bytes of the value, up to a zero byte, as wide
    // text; empty when the key or value cannot be read. type receives the
    // value's type when given.
    static std::wstring RegRead(TqRegRoot root, const std::wstring &subKey, const std::wstring &valueName,
                                unsigned *type);
    // Writes the text's bytes without a terminating zero. False, with a log
    // line, when the key cannot be created or the value not written.
    static bool RegWrite(TqRegRoot root, const std::wstring &subKey, const std::wstring &valueName, unsigned type,
                         const std::string &text);
};

std::wstring ReadThisValue();
bool WriteThisValue(const std::wstring &text);

// A registry-key wrapper.
class TqReg2
{
public:
    TqReg2() = default;
    virtual ~TqReg2();
    TqReg2(const TqReg2 &) = delete;
    TqReg2 &operator=(const TqReg2 &) = delete;

    long Create(TqRegRoot root, const std::wstring &subKey, unsigned access);
    // Opens an existing key for setting values.
    long Open(TqRegRoot root, const std::wstring &subKey);
    void Close();
    bool IsOpen() const { return key != nullptr; }

    long DeleteValue(const std::wstring &name);
    // value is set only on success.
    long ReadDword(const std::wstring &name, std::uint32_t &value);
    // Reads at most 512 bytes of UTF-16 text; text is set only on success.
    long ReadString(const std::wstring &name, std::wstring &text);
    long ReadBinary(const std::wstring &name, void *buffer, std::size_t &size);
    // REG_SZ as UTF-16 with its terminating zero: (length + 1) * 2 bytes.
    long WriteString(const std::wstring &name, const std::wstring &text);
    long WriteDword(const std::wstring &name, std::uint32_t value);
    long WriteBinary(const std::wstring &name, const void *bytes, std::size_t size);

    std::wstring subKey;
    std::unique_ptr<TqRegKey> key;
};

// The product's uninstall entry and its key below HKEY_LOCAL_MACHINE.
extern const wchar_t kUninstallListKey[];
extern const wchar_t kUninstallProductName[];
std::wstring UninstallEntryKey();
void WriteUninstallEntry(const std::wstring &installDir);
void RemoveUninstallEntry();

} // namespace tq

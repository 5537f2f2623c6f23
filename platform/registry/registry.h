#pragma once
// The registry. HKEY_LOCAL_MACHINE lives in $KELT_ROOT/registry/HKLM.reg, a UTF-8
// text file in the layout of a registry export (registry_text.h).
//  - Key and value names are compared without regard to case and keep the case
//    they were created with.
//  - Every operation returns 0 or a Win32 error number: 2 for a missing key or
//    value, 5 for an operation the handle's access does not allow, 234 for a
//    buffer that is too small, 1009 when the registry file cannot be parsed
//    (RegistryFileProblem() tells why), 1018 for a key deleted while open.
//  - Writes are atomic (temporary file, fsync, rename) under an exclusive flock of
//    the lock file beside it; every operation first picks up the changes of other
//    processes. The file and its lock file have mode 0640.
//  - Thread-safe: handles may be used from any thread; one handle is not meant to
//    be shared by threads that open, create or close it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RegistryFile;

enum class RegRoot { LocalMachine };
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

// Value types, as Windows numbers them.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr uint32_t REG_LINK = 6;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// Access rights of a handle.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Registry-specific Win32 numbers.
inline constexpr uint32_t kErrorBadPathname = 161;
inline constexpr uint32_t kErrorRegistryCorrupt = 1009;  // ERROR_BADDB
inline constexpr uint32_t kErrorKeyDeleted = 1018;

// One value as stored: its type and its raw bytes (texts are UTF-16LE with their
// terminating NUL, DWORDs and QWORDs little-endian).
struct RegValueData {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> bytes;
};

// The registry file of a root under the current $KELT_ROOT.
std::string RegistryFilePath(RegRoot root);

// Why the registry file of `root` cannot be used ("HKLM.reg line 7: ..."), or empty.
std::string RegistryFileProblem(RegRoot root);

// Groups the changes that the calling thread makes to `root` while it lives into
// one atomic write of the registry file, under the file lock for its whole life
// (other threads and processes wait for it). Each change returns 0 once made in
// memory; Commit() stores them and returns 0 or the Win32 error. The destructor
// commits what an early exit left (its error is lost then). Batches may nest:
// the outermost one stores.
class RegWriteBatch {
public:
    explicit RegWriteBatch(RegRoot root = HKEY_LOCAL_MACHINE);
    ~RegWriteBatch();
    RegWriteBatch(const RegWriteBatch&) = delete;
    RegWriteBatch& operator=(const RegWriteBatch&) = delete;

    uint32_t Commit();

private:
    RegistryFile* m_pFile;
};

// A handle on one open key. Closed when destroyed.
class RegKey {
public:
    RegKey() = default;
    ~RegKey();
    RegKey(RegKey&& other) noexcept;
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Opens an existing key ("Software\Halvik\Kelt"; "" is the root itself).
    // Closes the previous handle first. 2 when the key does not exist.
    uint32_t Open(RegRoot root, std::string_view path, uint32_t access = KEY_READ | KEY_WRITE);
    // Opens the key, creating it and its missing parents first.
    uint32_t Create(RegRoot root, std::string_view path, uint32_t access = KEY_READ | KEY_WRITE);
    void Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    uint32_t Access() const { return m_dwAccess; }
    // The path the key was opened with.
    const std::string& Path() const { return m_sPath; }

    // RegQueryValueEx: `size` holds the buffer size in bytes on entry and the
    // stored size on return; a null `data` only asks for the size; a buffer that
    // is too small gives 234 with the needed size. `type` may be null.
    uint32_t QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
    // The whole value.
    uint32_t QueryValue(std::string_view name, RegValueData& value) const;
    // Typed reads; a value of another type gives 13 (invalid data).
    uint32_t QueryDWORDValue(std::string_view name, uint32_t& value) const;
    uint32_t QueryQWORDValue(std::string_view name, uint64_t& value) const;
    // REG_SZ or REG_EXPAND_SZ (returned as stored), up to the first NUL.
    uint32_t QueryStringValue(std::string_view name, std::string& value) const;
    uint32_t QueryMultiStringValue(std::string_view name, std::vector<std::string>& values) const;
    uint32_t QueryBinaryValue(std::string_view name, std::vector<uint8_t>& value) const;

    // RegSetValueEx. Value names may not hold CR, LF or NUL (87).
    uint32_t SetValue(std::string_view name, uint32_t type, const void* data, std::size_t size);
    uint32_t SetDWORDValue(std::string_view name, uint32_t value);
    uint32_t SetQWORDValue(std::string_view name, uint64_t value);
    // Stored as UTF-16LE with its terminating NUL; `type` REG_SZ or REG_EXPAND_SZ.
    uint32_t SetStringValue(std::string_view name, std::string_view value, uint32_t type = REG_SZ);
    uint32_t SetMultiStringValue(std::string_view name, const std::vector<std::string>& values);
    uint32_t SetBinaryValue(std::string_view name, const void* data, std::size_t size);
    uint32_t DeleteValue(std::string_view name);

    // Deletes a sub-key (a relative path) with everything below it.
    uint32_t DeleteSubKey(std::string_view subKey);
    // Names of the direct sub-keys, in the order they were created.
    uint32_t EnumSubKeys(std::vector<std::string>& names) const;

private:
    uint32_t OpenOrCreate(RegRoot root, std::string_view path, uint32_t access, bool create);

    RegistryFile* m_pFile = nullptr;
    std::vector<std::string> m_Path;
    std::string m_sPath;
    uint32_t m_dwAccess = 0;
};

}  // namespace platform

/*
 * Implements registry handles as a path plus an access mask over a shared in-memory tree that
 * RegistryFile loads and stores. A RegKey holds no pointer into the tree: value and sub-key
 * operations check the handle and its rights, then pass a lambda to Read or Modify that walks the
 * path again from the root. A modifying lambda sets `changed` when it altered the tree, and that
 * flag decides whether a write follows. The typed queries and setters convert between C++ values
 * and stored bytes on top of QueryValue and SetValue.
 */
#include "platform/registry/registry.h"

#include <cstring>

#include "platform/registry/registry_file.h"
#include "platform/text.h"
#include "platform/win32_error.h"

namespace platform {

namespace {

bool ValidName(std::string_view name)
{
    // The explicit length 3 is needed: built from the pointer alone, the view would stop at the
    // NUL and the search would miss that character.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Follows `path` down from `root`, one name per level. An empty path gives the root itself; null
// means that some level is missing. The result points into the tree, so use it only inside the
// Read or Modify callback that supplied the tree.
const RegNode* Walk(const RegNode& root, const std::vector<std::string>& path)
{
    const RegNode* node = &root;
    for (const std::string& name : path) {
        node = node->FindSubKey(name);
        if (node == nullptr) return nullptr;
    }
    return node;
}

RegNode* Walk(RegNode& root, const std::vector<std::string>& path)
{
    // Casting const away is allowed because this overload received a tree that may be changed.
    return const_cast<RegNode*>(Walk(static_cast<const RegNode&>(root), path));
}

std::vector<uint8_t> Utf16Bytes(std::string_view text)
{
    std::vector<uint8_t> bytes;
    // Low byte first whatever the byte order of the machine: "A" (0x0041) becomes 41 00. A
    // character outside the basic plane is two units and so takes four bytes.
    for (char16_t unit : Utf8ToUtf16(text)) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

std::u16string Utf16Units(const std::vector<uint8_t>& bytes)
{
    std::u16string units;
    // Needs a whole pair each time, so an odd last byte is dropped: 5 bytes give 2 units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

template <class T>
uint32_t QueryLittleEndian(const RegKey& key, std::string_view name, uint32_t type, T& value)
{
    RegValueData data;
    if (uint32_t error = key.QueryValue(name, data)) return error;
    // The size is checked as well as the type, since SetValue accepts any number of bytes for any
    // type. `value` stays untouched on every error.
    if (data.type != type || data.bytes.size() != sizeof(T)) return kErrorInvalidData;
    T result = 0;
    // Byte i supplies bits 8*i and up: 01 02 00 00 gives 0x01 | 0x0200 = 513. The cast to T before
    // the shift matters for 64-bit values, where shifting an int by 32 or more would be undefined.
    for (std::size_t i = 0; i < sizeof(T); ++i) result |= static_cast<T>(data.bytes[i]) << (8 * i);
    value = result;
    return 0;
}

template <class T>
uint32_t SetLittleEndian(RegKey& key, std::string_view name, uint32_t type, T value)
{
    uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return key.SetValue(name, type, bytes, sizeof bytes);
}

}  // namespace

std::string RegistryFilePath(RegRoot root)
{
    return RegistryFileFor(root).FilePath().string();
}

std::string RegistryFileProblem(RegRoot root)
{
    return RegistryFileFor(root).Problem();
}

// The file object is looked up once and kept, so Commit ends the batch on the same object even if
// the current root folder has changed since. The batch holds that object's mutex until Commit,
// which must therefore run on the constructing thread.
RegWriteBatch::RegWriteBatch(RegRoot root) : m_pFile(&RegistryFileFor(root))
{
    m_pFile->BeginBatch();
}

RegWriteBatch::~RegWriteBatch()
{
    Commit();
}

uint32_t RegWriteBatch::Commit()
{
    // Makes Commit safe to repeat: the destructor calls it again after an explicit Commit, and a
    // second EndBatch would upset the nesting count and unlock a mutex no longer held.
    if (m_pFile == nullptr) return 0;
    uint32_t error = m_pFile->EndBatch();
    m_pFile = nullptr;
    return error;
}

RegKey::~RegKey()
{
    Close();
}

RegKey::RegKey(RegKey&& other) noexcept
{
    *this = std::move(other);
}

// The old target needs no clean-up, since a handle owns nothing outside its own fields. The source
// is closed afterwards, so IsOpen() is false there; the self-assignment test keeps that from
// wiping the handle.
RegKey& RegKey::operator=(RegKey&& other) noexcept
{
    if (this != &other) {
        m_pFile = other.m_pFile;
        m_Path = std::move(other.m_Path);
        m_sPath = std::move(other.m_sPath);
        m_dwAccess = other.m_dwAccess;
        other.Close();
    }
    return *this;
}

void RegKey::Close()
{
    m_pFile = nullptr;
    m_Path.clear();
    m_sPath.clear();
    m_dwAccess = 0;
}

uint32_t RegKey::Open(RegRoot root, std::string_view path, uint32_t access)
{
    return OpenOrCreate(root, path, access, false);
}

uint32_t RegKey::Create(RegRoot root, std::string_view path, uint32_t access)
{
    return OpenOrCreate(root, path, access, true);
}

uint32_t RegKey::OpenOrCreate(RegRoot root, std::string_view path, uint32_t access, bool create)
{
    // Closing first means that any failure below leaves the handle closed, not still on its former
    // key.
    Close();
    std::vector<std::string> names;
    if (!SplitRegPath(path, names)) return kErrorBadPathname;
    // All names are checked before the tree is touched, so a bad one deep in the path does not
    // leave its parents created.
    for (const std::string& name : names)
        if (!ValidName(name) || name.size() > 255) return kErrorInvalidParameter;
    RegistryFile& file = RegistryFileFor(root);
    // Looks with a plain read first, so opening an existing key takes no file lock and writes
    // nothing.
    uint32_t error = file.Read([&](const RegNode& tree) {
        return Walk(tree, names) ? 0u : static_cast<uint32_t>(kErrorFileNotFound);
    });
    if (error == kErrorFileNotFound && create) {
        // The walk starts again at the root because another thread or process may have created
        // some of these keys since the read. Levels that exist are reused, and if all do,
        // `changed` stays false and nothing is stored.
        error = file.Modify([&](RegNode& tree, bool& changed) {
            RegNode* node = &tree;
            for (const std::string& name : names) {
                RegNode* sub = node->FindSubKey(name);
                if (sub == nullptr) {
                    sub = &node->AddSubKey(name);
                    changed = true;
                }
                node = sub;
            }
            return 0u;
        });
    }
    // The handle is filled in only after success. `access` is just recorded here; the operations
    // test it later.
    if (error) return error;
    m_pFile = &file;
    m_Path = std::move(names);
    m_sPath = std::string(path);
    m_dwAccess = access;
    return 0;
}

uint32_t RegKey::QueryValue(std::string_view name, RegValueData& value) const
{
    if (!m_pFile) return kErrorInvalidHandle;
    if (!(m_dwAccess & KEY_QUERY_VALUE)) return kErrorAccessDenied;
    return m_pFile->Read([&](const RegNode& tree) {
        const RegNode* node = Walk(tree, m_Path);
        // The path was there when the handle was opened, so a failed walk means the key has been
        // deleted since. As the path is looked up by name, the handle works again if the key is
        // recreated.
        if (!node) return kErrorKeyDeleted;
        const RegNode::Value* found = node->FindValue(name);
        // The cast gives all returns of the lambda one type, which return type deduction requires.
        if (!found) return static_cast<uint32_t>(kErrorFileNotFound);
        value = found->data;
        return 0u;
    });
}

uint32_t RegKey::QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const
{
    // Without a size there is no way to tell how much fits in `data`.
    if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
    RegValueData value;
    if (uint32_t error = QueryValue(name, value)) return error;
    if (type) *type = value.type;
    if (size == nullptr) return 0;
    // Read before the next line replaces it with the stored size. With a 4-byte buffer and a
    // 10-byte value the caller gets kErrorMoreData, `size` 10 and an untouched buffer.
    uint32_t capacity = *size;
    *size = static_cast<uint32_t>(value.bytes.size());
    if (data == nullptr) return 0;
    if (capacity < value.bytes.size()) return kErrorMoreData;
    if (!value.bytes.empty()) std::memcpy(data, value.bytes.data(), value.bytes.size());
    return 0;
}

uint32_t RegKey::QueryDWORDValue(std::string_view name, uint32_t& value) const
{
    return QueryLittleEndian(*this, name, REG_DWORD, value);
}

uint32_t RegKey::QueryQWORDValue(std::string_view name, uint64_t& value) const
{
    return QueryLittleEndian(*this, name, REG_QWORD, value);
}

uint32_t RegKey::QueryStringValue(std::string_view name, std::string& value) const
{
    RegValueData data;
    if (uint32_t error = QueryValue(name, data)) return error;
    if (data.type != REG_SZ && data.type != REG_EXPAND_SZ) return kErrorInvalidData;
    std::u16string units = Utf16Units(data.bytes);
    // Without a NUL, find() returns npos and substr() takes the whole text, so an unterminated
    // value is still readable.
    value = Utf16ToUtf8(std::u16string_view(units).substr(0, units.find(u'\0')));
    return 0;
}

uint32_t RegKey::QueryMultiStringValue(std::string_view name, std::vector<std::string>& values) const
{
    RegValueData data;
    if (uint32_t error = QueryValue(name, data)) return error;
    if (data.type != REG_MULTI_SZ) return kErrorInvalidData;
    std::u16string units = Utf16Units(data.bytes);
    values.clear();
    std::size_t start = 0;
    // For the units a b 0 c 0 0 the texts are [0,2) and [3,4); at 5 the next NUL is at `start`
    // itself, which ends the list. A last text without its NUL runs to the end of the data.
    while (start < units.size()) {
        std::size_t end = units.find(u'\0', start);
        if (end == std::u16string::npos) end = units.size();
        if (end == start) break;  // the empty text that ends the list
        values.push_back(Utf16ToUtf8(std::u16string_view(units).substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}

uint32_t RegKey::QueryBinaryValue(std::string_view name, std::vector<uint8_t>& value) const
{
    RegValueData data;
    if (uint32_t error = QueryValue(name, data)) return error;
    if (data.type != REG_BINARY) return kErrorInvalidData;
    value = std::move(data.bytes);
    return 0;
}

uint32_t RegKey::SetValue(std::string_view name, uint32_t type, const void* data, std::size_t size)
{
    if (!m_pFile) return kErrorInvalidHandle;
    if (!(m_dwAccess & KEY_SET_VALUE)) return kErrorAccessDenied;
    if (!ValidName(name) || (size > 0 && data == nullptr)) return kErrorInvalidParameter;
    const auto* begin = static_cast<const uint8_t*>(data);
    // Copied before Modify, so the caller's buffer is not read while the locks are held.
    std::vector<uint8_t> bytes(begin, begin + size);
    return m_pFile->Modify([&](RegNode& tree, bool& changed) {
        RegNode* node = Walk(tree, m_Path);
        if (!node) return kErrorKeyDeleted;
        if (RegNode::Value* existing = node->FindValue(name)) {
            // Writing the same type and bytes again leaves `changed` false, which spares a rewrite
            // of the whole file.
            if (existing->data.type == type && existing->data.bytes == bytes) return 0u;
            existing->data = {type, std::move(bytes)};
        } else {
            // New values go at the end, so existing ones keep their order; a replaced value keeps
            // its place and the case of its name.
            node->values.push_back({std::string(name), {type, std::move(bytes)}});
        }
        changed = true;
        return 0u;
    });
}

uint32_t RegKey::SetDWORDValue(std::string_view name, uint32_t value)
{
    return SetLittleEndian(*this, name, REG_DWORD, value);
}

uint32_t RegKey::SetQWORDValue(std::string_view name, uint64_t value)
{
    return SetLittleEndian(*this, name, REG_QWORD, value);
}

uint32_t RegKey::SetStringValue(std::string_view name, std::string_view value, uint32_t type)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ) return kErrorInvalidParameter;
    std::vector<uint8_t> bytes = Utf16Bytes(value);
    // The terminating NUL is one UTF-16 unit, hence two zero bytes: "A" is stored as 41 00 00 00.
    bytes.insert(bytes.end(), {0, 0});
    return SetValue(name, type, bytes.data(), bytes.size());
}

uint32_t RegKey::SetMultiStringValue(std::string_view name, const std::vector<std::string>& values)
{
    std::vector<uint8_t> bytes;
    for (const std::string& text : values) {
        // An empty text or one holding NUL would end the list early.
        if (text.empty() || text.find('\0') != std::string::npos) return kErrorInvalidParameter;
        std::vector<uint8_t> item = Utf16Bytes(text);
        bytes.insert(bytes.end(), item.begin(), item.end());
        bytes.insert(bytes.end(), {0, 0});
    }
    // One more NUL unit ends the list: {"ab", "c"} takes 6 + 4 + 2 = 12 bytes. An empty list is
    // just these two bytes, which QueryMultiStringValue reads back as no texts.
    bytes.insert(bytes.end(), {0, 0});
    return SetValue(name, REG_MULTI_SZ, bytes.data(), bytes.size());
}

uint32_t RegKey::SetBinaryValue(std::string_view name, const void* data, std::size_t size)
{
    return SetValue(name, REG_BINARY, data, size);
}

uint32_t RegKey::DeleteValue(std::string_view name)
{
    if (!m_pFile) return kErrorInvalidHandle;
    if (!(m_dwAccess & KEY_SET_VALUE)) return kErrorAccessDenied;
    return m_pFile->Modify([&](RegNode& tree, bool& changed) {
        RegNode* node = Walk(tree, m_Path);
        if (!node) return kErrorKeyDeleted;
        for (auto it = node->values.begin(); it != node->values.end(); ++it) {
            if (RegNamesEqual(it->name, name)) {
                node->values.erase(it);
                changed = true;
                // Leave at once: erase() has invalidated `it`.
                return 0u;
            }
        }
        return static_cast<uint32_t>(kErrorFileNotFound);
    });
}

uint32_t RegKey::DeleteSubKey(std::string_view subKey)
{
    if (!m_pFile) return kErrorInvalidHandle;
    if (!(m_dwAccess & KEY_SET_VALUE)) return kErrorAccessDenied;
    std::vector<std::string> names;
    if (!SplitRegPath(subKey, names)) return kErrorBadPathname;
    // An empty path would mean the handle's own key, which has no parent at hand to erase it from.
    if (names.empty()) return kErrorInvalidParameter;
    return m_pFile->Modify([&](RegNode& tree, bool& changed) {
        RegNode* node = Walk(tree, m_Path);
        if (!node) return kErrorKeyDeleted;
        // Stops one level short, at the parent of the key to delete: for "A\B\C" it steps through
        // A and B, and the loop below removes C from B.
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            node = node->FindSubKey(names[i]);
            if (!node) return static_cast<uint32_t>(kErrorFileNotFound);
        }
        for (auto it = node->subKeys.begin(); it != node->subKeys.end(); ++it) {
            if (RegNamesEqual((*it)->name, names.back())) {
                node->subKeys.erase(it);
                changed = true;
                return 0u;
            }
        }
        return static_cast<uint32_t>(kErrorFileNotFound);
    });
}

uint32_t RegKey::EnumSubKeys(std::vector<std::string>& names) const
{
    if (!m_pFile) return kErrorInvalidHandle;
    if (!(m_dwAccess & KEY_ENUMERATE_SUB_KEYS)) return kErrorAccessDenied;
    return m_pFile->Read([&](const RegNode& tree) {
        const RegNode* node = Walk(tree, m_Path);
        if (!node) return kErrorKeyDeleted;
        // Cleared only once the key is found, so an error leaves the caller's list as it was.
        names.clear();
        for (const auto& sub : node->subKeys) names.push_back(sub->name);
        return 0u;
    });
}

}  // namespace platform

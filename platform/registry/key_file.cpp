#include "platform/registry/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/io/fd_io.h"
#include "platform/folders.h"
#include "platform/format.h"

namespace platform {

namespace {

constexpr mode_t kKeyFileMode = 0600;

std::mutex& KnownKeysMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<KeyDefinition>& KnownKeys()
{
    static std::vector<KeyDefinition> keys;
    return keys;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool ValidKeyName(std::string_view name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

std::string Lines(const std::vector<KeyDefinition>& keys)
{
    std::string text;
    for (const KeyDefinition& key : keys)
        text += std::string(key.name) + "=" + std::string(key.defaultValue) + "\n";
    return text;
}

}  // namespace

KeyRegistration::KeyRegistration(const KeyDefinition& key)
{
    std::lock_guard lock(KnownKeysMutex());
    KnownKeys().push_back(key);
}

KeyFile::KeyFile(std::filesystem::path file) : m_File(std::move(file)) {}

bool KeyFile::Load(const std::vector<KeyDefinition>& definitions)
{
    m_bLoaded = true;
    std::vector<KeyDefinition> known;
    for (const KeyDefinition& key : definitions) {
        bool seen = false;
        for (const KeyDefinition& other : known) seen = seen || other.name == key.name;
        if (!seen && ValidKeyName(key.name)) known.push_back(key);
    }
    const std::string fileName = m_File.filename().string();
    int fd = ::open(m_File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ignored;
        std::filesystem::create_directories(m_File.parent_path(), ignored);
        std::string text =
            "# Keys and passwords of the Kelt data server: name=value, one a line.\n" + Lines(known);
        std::string temp = m_File.string() + ".XXXXXX";
        int out = ::mkostemp(temp.data(), O_CLOEXEC);
        bool ok = out >= 0 && ::fchmod(out, kKeyFileMode) == 0 && WriteAll(out, text) && ::fsync(out) == 0 &&
                  ::rename(temp.c_str(), m_File.c_str()) == 0;
        int error = errno;
        if (out >= 0) ::close(out);
        if (!ok) {
            if (out >= 0) ::unlink(temp.c_str());
            m_sError = Format("%s cannot be written (%s)", fileName, std::strerror(error));
            return false;
        }
        for (const KeyDefinition& key : known) m_Keys.emplace(key.name, key.defaultValue);
        return true;
    }
    if (fd < 0) {
        m_sError = Format("%s cannot be read (%s)", fileName, std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, kKeyFileMode);
    std::string text;
    const bool read = ReadAll(fd, text);
    const int readError = errno;
    ::close(fd);
    if (!read) {
        m_sError = Format("%s cannot be read (%s)", fileName, std::strerror(readError));
        return false;
    }

    std::size_t pos = 0;
    for (int lineNumber = 1; pos < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            m_sError = Format("%s line %d: expected name=value", fileName, lineNumber);
            break;
        }
        std::string name(Trim(line.substr(0, equals)));
        if (!ValidKeyName(name)) {
            m_sError = Format("%s line %d: bad key name", fileName, lineNumber);
            break;
        }
        if (!m_Keys.emplace(name, Trim(line.substr(equals + 1))).second) {
            m_sError = Format("%s line %d: key '%s' is named twice", fileName, lineNumber, name);
            break;
        }
    }
    if (!m_sError.empty()) {
        m_Keys.clear();
        return false;
    }

    std::vector<KeyDefinition> missing;
    for (const KeyDefinition& key : known)
        if (m_Keys.find(key.name) == m_Keys.end()) {
            missing.push_back(key);
            m_Keys.emplace(key.name, key.defaultValue);
        }
    if (missing.empty()) return true;
    int out = ::open(m_File.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    std::string addition = (text.empty() || text.back() == '\n' ? "" : "\n") + Lines(missing);
    bool ok = out >= 0 && WriteAll(out, addition) && ::fsync(out) == 0;
    int error = errno;
    if (out >= 0) ::close(out);
    if (!ok) {
        m_sError = Format("%s cannot be written (%s)", fileName, std::strerror(error));
        m_Keys.clear();
        return false;
    }
    return true;
}

KeyLookup KeyFile::Get(const KeyDefinition& key)
{
    std::lock_guard lock(m_Mutex);
    if (!ValidKeyName(key.name)) return {false, {}, Format("bad key name '%s'", key.name)};
    if (!m_bLoaded) {
        std::vector<KeyDefinition> known;
        {
            std::lock_guard knownLock(KnownKeysMutex());
            known = KnownKeys();
        }
        known.push_back(key);
        Load(known);
    }
    if (!m_sError.empty()) return {false, {}, m_sError};
    auto found = m_Keys.find(key.name);
    if (found == m_Keys.end()) {
        // Defined after the file was read: add it now.
        m_bLoaded = false;
        m_Keys.clear();
        Load({key});
        if (!m_sError.empty()) return {false, {}, m_sError};
        found = m_Keys.find(key.name);
    }
    return {true, found->second, {}};
}

KeyLookup GetKey(const KeyDefinition& key)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<KeyFile>> files;
    std::filesystem::path path = KeltRoot() / "keys.conf";
    KeyFile* file = nullptr;
    {
        std::lock_guard lock(mutex);
        auto& slot = files[path.string()];
        if (!slot) slot = std::make_unique<KeyFile>(path);
        file = slot.get();
    }
    return file->Get(key);
}

}  // namespace platform

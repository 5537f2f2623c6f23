/*
 * Looks up named secrets in a text file that is parsed into a map on the first lookup and answered
 * from memory after that. GetKey picks the KeyFile object for the current path and calls its Get,
 * which runs Load once: copy the defaults if the file is missing, read, then parse. A name absent
 * from the map is searched in the shipped defaults, appended to the file on disk and then added to
 * the map. Errors travel as text, with an empty string meaning success.
 */
#include "platform/registry/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/fd_io.h"
#include "platform/shipped_data.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr mode_t kKeyFileMode = 0600;
constexpr const char* kKeyFileName = "keys.conf";

bool ValidKeyName(std::string_view name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

// Reads a file of keys whole; the key file itself (`protect`) is made owner-only
// when others could read it. "" or why not (named as `shownName`).
std::string ReadKeyText(const std::filesystem::path& file, const std::string& shownName, bool protect,
                        std::string& text)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Format("%s cannot be read (%s)", shownName, std::strerror(errno));
    struct stat info {};
    // 077 masks the group and other bits: mode 0644 leaves 044 and is cut to 0600, while 0600
    // leaves 0 and is not touched. Working on the descriptor makes sure the file changed is the
    // one being read.
    if (protect && ::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, kKeyFileMode);
    const bool read = ReadAll(fd, text);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return read ? "" : Format("%s cannot be read (%s)", shownName, std::strerror(error));
}

// Parses "name=value" lines into `keys`. "" or the first fault, by line.
std::string ParseKeys(std::string_view text, const std::string& shownName,
                      std::map<std::string, std::string, std::less<>>& keys)
{
    std::size_t pos = 0;
    for (int lineNumber = 1; pos < text.size(); ++lineNumber) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line = TrimBlanks(text.substr(pos, end - pos));
        // Without a final newline, `end` is the text size, so this steps past it and ends the
        // loop: "A=1" has size 3 and `pos` becomes 4.
        pos = end + 1;
        // Skipped lines still count, so error texts give the line an editor shows. A "#" further
        // along is part of the value.
        if (line.empty() || line.front() == '#') continue;
        // The first "=" splits the line, so a value may hold more of them: "A = x=y" gives the
        // name "A" and the value "x=y". "A=" is accepted with an empty value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return Format("%s line %d: expected name=value", shownName, lineNumber);
        std::string name(TrimBlanks(line.substr(0, equals)));
        if (!ValidKeyName(name)) return Format("%s line %d: bad key name", shownName, lineNumber);
        if (!keys.emplace(name, TrimBlanks(line.substr(equals + 1))).second)
            return Format("%s line %d: key '%s' is named twice", shownName, lineNumber, name);
    }
    return "";
}

// Copies the shipped defaults to the key file when it is missing. "" or why not.
std::string MakeFromDefaults(const std::filesystem::path& file, const std::filesystem::path& defaults)
{
    std::string error;
    if (CopyFileIfMissing(defaults, file, kKeyFileMode, error)) return "";
    return Format("%s is missing and cannot be made from the shipped defaults (%s)", file.filename().string(),
                  error);
}

std::filesystem::path KeyFilePath()
{
    return KeltRoot() / kKeyFileName;
}

std::filesystem::path ShippedKeyFilePath()
{
    return ShippedDataFolder() / kKeyFileName;
}

}  // namespace

KeyFile::KeyFile(std::filesystem::path file, std::filesystem::path defaults)
    : m_File(std::move(file)), m_Defaults(std::move(defaults))
{
}

void KeyFile::Load()
{
    // Set before the work, so a failure is remembered too: Get returns the stored error from then
    // on and does not try the file again.
    m_bLoaded = true;
    const std::string fileName = m_File.filename().string();
    std::string text;
    m_sError = MakeFromDefaults(m_File, m_Defaults);
    if (m_sError.empty()) m_sError = ReadKeyText(m_File, fileName, true, text);
    if (m_sError.empty()) m_sError = ParseKeys(text, fileName, m_Keys);
    // ParseKeys stops at the first fault with the earlier lines already in the map; drop them so
    // that a faulty file yields no keys.
    if (!m_sError.empty()) m_Keys.clear();
}

KeyLookup KeyFile::Get(std::string_view name)
{
    std::lock_guard lock(m_Mutex);
    if (!ValidKeyName(name)) return {false, {}, Format("bad key name '%s'", name)};
    if (!m_bLoaded) Load();
    if (!m_sError.empty()) return {false, {}, m_sError};
    auto found = m_Keys.find(name);
    if (found != m_Keys.end()) return {true, found->second, {}};

    // A key that this version added: from the shipped defaults, appended.
    const std::string fileName = m_File.filename().string();
    const std::string defaultsName = "the shipped " + fileName;
    std::string text;
    std::map<std::string, std::string, std::less<>> defaults;
    // `protect` is false here: the permissions of the shipped file are left alone.
    std::string error = ReadKeyText(m_Defaults, defaultsName, false, text);
    if (error.empty()) error = ParseKeys(text, defaultsName, defaults);
    if (!error.empty()) return {false, {}, Format("%s has no key '%s' and %s", fileName, name, error)};
    auto shipped = defaults.find(name);
    if (shipped == defaults.end())
        return {false, {}, Format("%s has no key '%s', nor has %s", fileName, name, defaultsName)};

    std::string current;
    const int out = ::open(m_File.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    bool ok = out >= 0 && ReadAll(out, current);
    // A last line without a newline must be closed first, or the new key would become part of its
    // value: after "A=1" the addition is "\nB=2\n", not "B=2\n".
    const std::string addition = (current.empty() || current.back() == '\n' ? "" : "\n") + shipped->first +
                                 "=" + shipped->second + "\n";
    ok = ok && WriteAll(out, addition) && ::fsync(out) == 0;
    const int writeError = errno;
    if (out >= 0) ::close(out);
    if (!ok) return {false, {}, Format("%s cannot be written (%s)", fileName, std::strerror(writeError))};
    // The map gets the key only after the write and fsync succeeded, so after a failed write the
    // next lookup tries to append it again.
    found = m_Keys.emplace(shipped->first, shipped->second).first;
    return {true, found->second, {}};
}

KeyLookup GetKey(std::string_view name)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<KeyFile>> files;
    const std::filesystem::path path = KeyFilePath();
    KeyFile* file = nullptr;
    {
        std::lock_guard lock(mutex);
        auto& slot = files[path.string()];
        if (!slot) slot = std::make_unique<KeyFile>(path, ShippedKeyFilePath());
        file = slot.get();
    }
    // The map's mutex is already released, so file work for one path does not hold up lookups for
    // another. The pointer stays valid because entries are not erased from the map.
    return file->Get(name);
}

std::string EnsureKeyFile()
{
    return MakeFromDefaults(KeyFilePath(), ShippedKeyFilePath());
}

}  // namespace platform

// Installing and removing services: systemd unit files in the unit folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/format.h"
#include "platform/service/service_manager.h"
#include "platform/win32_error.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// The name becomes part of a file name, so a slash is refused and ServiceUnitPath cannot leave the
// unit folder: "app@1" passes, "a/b" and "a b" do not. The limit of 200 leaves room for what
// CreateService adds around the name: with a 20-digit process number the temporary name has 1 +
// 200 + 1 + 20 + 4 = 226 bytes, under the usual 255 for a file name.
bool IsPlainUnitName(std::string_view name)
{
    if (name.empty() || name.size() > 200) return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.' || c == '@' || c == ':';
        if (!ok) return false;
    }
    return true;
}

bool HasControlCharacter(std::string_view text)
{
    // Read as unsigned char: with a signed char the bytes of UTF-8 letters (0x80 and up) would be
    // negative and count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// One word of ExecStart in double quotes: systemd removes C-style escapes inside
// the quotes, expands "%" specifiers and "$" variables, so those are doubled.
std::string QuoteExecWord(std::string_view word)
{
    // Example: the word a"b 5% becomes "a\"b 5%%", quotes included.
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%' || c == '$') quoted += c;
        quoted += c;
    }
    return quoted + "\"";
}

// An empty word is not bare: written without quotes it would vanish from the command line. The
// characters QuoteExecWord has to escape are not in this set either, so a bare word needs no
// change.
bool IsBareWord(std::string_view word)
{
    if (word.empty()) return false;
    for (char c : word) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.' || c == '/' || c == '=' || c == ',';
        if (!ok) return false;
    }
    return true;
}

// A value of a unit setting on one line: specifiers doubled, control characters
// already refused.
std::string UnitValue(std::string_view text)
{
    // Example: "50% load" becomes "50%% load", which systemd reads back as one percent sign.
    std::string value;
    for (char c : text) {
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

}  // namespace

fs::path ServiceUnitFolder()
{
    // The variable is read again at each call, and an empty value counts as not set.
    if (const char* folder = std::getenv("KELT_SYSTEMD_UNIT_DIR"); folder != nullptr && *folder != '\0')
        return folder;
    return "/etc/systemd/system";
}

fs::path ServiceUnitPath(std::string_view serviceName)
{
    return ServiceUnitFolder() / (std::string(serviceName) + ".service");
}

// Builds the text without touching the disk. Example: program "/opt/a b" with the arguments
// "--x=1" and "" gives ExecStart="/opt/a b" --x=1 "". The service name is not looked at here;
// CreateService checks it first.
std::optional<std::string> ServiceUnitText(const ServiceDefinition& service)
{
    const std::string program = service.program.string();
    // A newline in one of these texts would end its line and start another setting in the unit, so
    // the whole definition is refused, not cleaned up.
    bool bad = !service.program.is_absolute() || HasControlCharacter(program) ||
               HasControlCharacter(service.displayName) || HasControlCharacter(service.description);
    for (const std::string& argument : service.arguments) bad = bad || HasControlCharacter(argument);
    if (bad) {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    std::string command = QuoteExecWord(program);
    for (const std::string& argument : service.arguments)
        command += " " + (IsBareWord(argument) ? argument : QuoteExecWord(argument));
    const std::string description = service.description.empty() ? service.displayName : service.description;
    return Format(
        "# %s\n"
        "[Unit]\n"
        "Description=%s\n"
        "\n"
        "[Service]\n"
        "Type=notify\n"
        "ExecStart=%s\n"
        "\n"
        "[Install]\n"
        "WantedBy=multi-user.target\n",
        UnitValue(service.displayName), UnitValue(description), command);
}

// Only a check: nothing stays open, and the other functions here do not depend on it having run. A
// path that is missing or not a folder is told apart from a folder this process may not write to.
bool OpenServiceManager()
{
    const fs::path folder = ServiceUnitFolder();
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FailWith(kErrorPathNotFound);
    if (access(folder.c_str(), W_OK) != 0) return FailWith(kErrorAccessDenied);
    return true;
}

// Name and text are both checked before the first file is made, so a refused definition leaves
// nothing on disk.
bool CreateService(const ServiceDefinition& service)
{
    if (!IsPlainUnitName(service.serviceName)) return FailWith(kErrorInvalidName);
    const std::optional<std::string> text = ServiceUnitText(service);
    if (!text) return false;

    // Written under a temporary name, then linked to the unit name: the unit appears
    // whole or not at all, and an existing unit is never replaced.
    const fs::path unit = ServiceUnitPath(service.serviceName);
    // It lies in the unit's own folder because link() cannot cross file systems. The process
    // number keeps two processes apart, and the ending ".tmp" is no unit type, so systemd does not
    // load the file.
    const fs::path temporary =
        unit.parent_path() / Format(".%s.%lu.tmp", service.serviceName, static_cast<unsigned long>(getpid()));
    // O_TRUNC empties a leftover from an earlier process with the same number; O_NOFOLLOW makes
    // the open fail when the name is a symbolic link.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    fchmod(fd, 0644);  // whatever the umask
    std::size_t written = 0;
    int error = 0;
    // write() may take only part of the text, so each round goes on from the offset reached. An
    // interrupted call is repeated with the offset unchanged.
    while (written < text->size()) {
        const ssize_t n = write(fd, text->data() + written, text->size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The data is flushed before the unit name exists, so that the name does not reach the disk
    // ahead of its content. The error number is kept in a variable because close() and unlink()
    // below may change errno.
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    if (error == 0 && link(temporary.c_str(), unit.c_str()) != 0) error = errno;
    // Runs after success and failure alike: once linked, the file lives on under the unit name;
    // otherwise nothing is left behind.
    unlink(temporary.c_str());
    if (error == EEXIST) return FailWith(kErrorServiceExists);
    if (error != 0) {
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

bool OpenService(std::string_view serviceName)
{
    if (!IsPlainUnitName(serviceName)) return FailWith(kErrorInvalidName);
    struct stat info {};
    // lstat looks at the name itself, so a unit that is a symbolic link counts as present even
    // when its target is gone.
    if (lstat(ServiceUnitPath(serviceName).c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return FailWith(kErrorServiceDoesNotExist);
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool DeleteService(std::string_view serviceName)
{
    if (!IsPlainUnitName(serviceName)) return FailWith(kErrorInvalidName);
    // For a unit that is a symbolic link this removes the link and leaves its target.
    if (unlink(ServiceUnitPath(serviceName).c_str()) != 0) {
        if (errno == ENOENT) return FailWith(kErrorServiceDoesNotExist);
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

}  // namespace platform

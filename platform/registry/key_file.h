#pragma once
// The protected key file $KELT_ROOT/keys.conf (owner-only, mode 0600): every key,
// password or token secret the system uses, one "name=value" a line ("#" starts a
// comment line; blanks around name and value are dropped). The program holds no
// secret of its own: the values the system specifies ship as the data file
// "keys.conf" of the shipped data (platform/shipped_data.h), which is copied to
// the key file when that is missing; a key the key file lacks is taken from the
// shipped file and appended. The file is read once per process (the first
// lookup) and keys are never logged or shown: error texts name the file, the line
// and the key, never a value.
//
//   platform::KeyLookup key = platform::GetKey("ArmIdentityKey");
// Thread-safe.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

struct KeyLookup {
    bool ok = false;
    std::string value;  // the key, when ok
    std::string error;  // why not, when not ok; never holds a key
};

// The key `name` (letters, digits, "_", "-" and ".") from $KELT_ROOT/keys.conf.
KeyLookup GetKey(std::string_view name);

// Makes $KELT_ROOT/keys.conf from the shipped defaults when it is missing (the
// set-up step). "" when the file exists afterwards, else why not.
std::string EnsureKeyFile();

// One key file and the shipped defaults it is made from. GetKey() keeps one per path.
class KeyFile {
public:
    KeyFile(std::filesystem::path file, std::filesystem::path defaults);

    // Reads the file once, making it from the defaults (mode 0600) when missing;
    // a key it lacks is appended from the defaults. A file with a malformed line
    // or a key named twice is reported and left as it is.
    KeyLookup Get(std::string_view name);

private:
    void Load();

    const std::filesystem::path m_File;
    const std::filesystem::path m_Defaults;
    std::mutex m_Mutex;
    bool m_bLoaded = false;
    std::string m_sError;
    std::map<std::string, std::string, std::less<>> m_Keys;
};

}  // namespace platform

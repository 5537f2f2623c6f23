#pragma once
// The protected key file $KELT_ROOT/keys.conf (owner-only, mode 0600): every key,
// password or token secret the system uses, one "name=value" a line ("#" starts a
// comment line; blanks around name and value are dropped). The program holds no
// secret of its own: each owner defines its keys with the value the system
// specifies, and that value is written to the file when the file or the key is
// missing. The file is read once per process (the first lookup) and keys are never
// logged or shown: error texts name the file, the line and the key, never a value.
//
// Defining a key:
//   constexpr platform::KeyDefinition kArmIdentityKey{"ArmIdentityKey", "a7e35b90c2f46d18"};
//   static platform::KeyRegistration s_ArmIdentityKey(kArmIdentityKey);   // written at start
//   platform::KeyLookup key = platform::GetKey(kArmIdentityKey);
// Thread-safe.

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct KeyDefinition {
    std::string_view name;          // letters, digits, "_", "-" and "."
    std::string_view defaultValue;  // the value the system specifies
};

// Makes a key known before the file is first read, so that a missing file is
// written with it. Meant for namespace-scope objects in the owner's source file.
class KeyRegistration {
public:
    explicit KeyRegistration(const KeyDefinition& key);
};

struct KeyLookup {
    bool ok = false;
    std::string value;  // the key, when ok
    std::string error;  // why not, when not ok; never holds a key
};

// The key of `key` from $KELT_ROOT/keys.conf.
KeyLookup GetKey(const KeyDefinition& key);

// One key file. GetKey() keeps one per path.
class KeyFile {
public:
    explicit KeyFile(std::filesystem::path file);

    // Reads the file (once) and appends the known keys it lacks with their values,
    // creating it with mode 0600 when missing. A file with a malformed line or a
    // key named twice is reported and left as it is.
    KeyLookup Get(const KeyDefinition& key);

private:
    bool Load(const std::vector<KeyDefinition>& known);

    const std::filesystem::path m_File;
    std::mutex m_Mutex;
    bool m_bLoaded = false;
    std::string m_sError;
    std::map<std::string, std::string, std::less<>> m_Keys;
};

}  // namespace platform

#pragma once
// IIniReader: typed reads of an INI file, with the semantics of the system's INI
// reader (cIniFile): an empty value counts as missing; a missing mandatory value
// raises "Value '%s-%s' not found !" (section, key). The melody file is read
// through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class IIniReader {
public:
    virtual ~IIniReader() = default;
    // Reads at most 31 characters as an integer.
    virtual bool ReadLong(const std::string& section, const std::string& key, int32_t& value,
                          bool mandatory) = 0;
    // Reads at most 254 characters split at ";" and "," (runs of separators count
    // as one); stores at most values.size() integers and returns how many.
    virtual uint32_t ReadLongList(const std::string& section, const std::string& key,
                                  std::span<int32_t> values, bool mandatory) = 0;
    virtual bool ReadString(const std::string& section, const std::string& key, std::string& value,
                            bool mandatory) = 0;
};

// Opens the INI file at a path (the system's "\" form).
using IniReaderFactory = std::function<std::unique_ptr<IIniReader>(const std::string& path)>;

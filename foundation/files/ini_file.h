#pragma once
// cIniFile reads typed values from an INI file through the profile functions
// (platform/private_profile.h). An empty value counts as missing. A missing value
// makes a read return false, or, when the caller says the value is mandatory,
// raises "Value '%s-%s' not found !" (section, key) for the calling method to catch.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class cIniFile {
public:
    // `path` in the system's path form.
    explicit cIniFile(std::string_view path) : m_sPath(path) {}

    // At most 31 characters of the value, read as a number (_wtol).
    bool ReadLong(std::string_view section, std::string_view key, int32_t& value, bool mandatory) const;
    // At most 254 characters of the value, split at ";" and "," (runs of separators
    // count as one) and read as numbers into `values`, at most values.size() of
    // them; returns how many were stored.
    std::size_t ReadLongList(std::string_view section, std::string_view key, std::span<int32_t> values,
                             bool mandatory) const;
    // At most 254 characters of the value.
    bool ReadString(std::string_view section, std::string_view key, std::string& value, bool mandatory) const;

private:
    // The value cut to `size` - 1 characters; raises when it is empty and mandatory.
    std::string Read(std::string_view section, std::string_view key, std::size_t size, bool mandatory) const;

    std::string m_sPath;
};

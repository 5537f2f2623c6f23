#pragma once
// cFileVersionInfo reads the version record of a module file (a program or a
// shared library of the system, platform/version_resource.h) and turns its dotted
// version values into numbers and short texts. The system reads "FileVersion".
// The operations return false when the module has no record or the value is
// missing or incomplete; they never raise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/version_text.h"
#include "platform/version_resource.h"

class cFileVersionInfo {
public:
    // The module at `path` (the system's path form); with no path the running
    // program's own file.
    explicit cFileVersionInfo(std::optional<std::string_view> path = std::nullopt);

    // The named value: every language block of the translation table is asked in
    // order and each value found replaces the text (so the last block that holds it
    // wins). Empties `value` first; false when no block holds it.
    bool GetStringValue(std::string_view name, std::string& value) const;
    // The named value as a 32-bit packed version (0 first; an incomplete value
    // leaves the parts read so far).
    bool GetPackedVersion(std::string_view name, uint32_t& version) const;
    // The named value as a 64-bit version pair (both words 0 first; an incomplete
    // value leaves the parts read so far).
    bool GetVersion64(std::string_view name, sVersion64& version) const;
    // VersionPairToText of GetVersion64; empty and false when that fails.
    bool GetVersionText(std::string_view name, std::string& text) const;

private:
    std::optional<std::string> m_pVersionData;
    std::vector<platform::VersionTranslation> m_Translations;
    std::string m_sModulePath;
};

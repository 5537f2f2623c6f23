/*
 * Loads a module's version record once, in the constructor, and answers the queries from that
 * copy. GetVersionText builds on GetVersion64, which like GetPackedVersion takes its text from
 * GetStringValue and splits it with ParseVersionParts. Without a record the translation list stays
 * empty and the queries return false.
 */
#include "foundation/files/file_version_info.h"

#include <array>

#include "platform/folders.h"
#include "platform/format.h"

cFileVersionInfo::cFileVersionInfo(std::optional<std::string_view> path)
    : m_sModulePath(path ? std::string(*path) : platform::FromNativePath(platform::ProgramPath()))
{
    m_pVersionData = platform::GetFileVersionInfo(platform::ToNativePath(m_sModulePath));
    if (m_pVersionData) m_Translations = platform::VerQueryTranslations(*m_pVersionData);
}

bool cFileVersionInfo::GetStringValue(std::string_view name, std::string& value) const
{
    value.clear();
    if (!m_pVersionData || m_Translations.empty()) return false;
    bool found = false;
    std::string text;
    for (const auto& translation : m_Translations) {
        // Language 0x0409 with code page 0x04b0 and the name "FileVersion" asks for
        // "\StringFileInfo\040904b0\FileVersion".
        const std::string subBlock = platform::Format("\\StringFileInfo\\%04x%04x\\%s", translation.wLanguage,
                                                      translation.wCodePage, name);
        // The lookup fills `text`, not `value`, so a block without the name cannot disturb a value
        // found in an earlier one.
        if (platform::VerQueryValue(*m_pVersionData, subBlock, text)) {
            value = text;
            found = true;
        }
    }
    return found;
}

bool cFileVersionInfo::GetPackedVersion(std::string_view name, uint32_t& version) const
{
    version = 0;
    std::string value;
    if (!GetStringValue(name, value)) return false;
    std::array<int32_t, 4> parts{};
    const int read = ParseVersionParts(value, parts);
    // Each part is cut to 8 bits and placed from the top byte down: parts 1, 2, 3, 4 give
    // 0x01020304, and a part of 300 is stored as 44.
    for (int i = 0; i < read; ++i) version |= (static_cast<uint32_t>(parts[i]) & 0xFF) << (24 - 8 * i);
    return read == 4;
}

bool cFileVersionInfo::GetVersion64(std::string_view name, sVersion64& version) const
{
    version = sVersion64{};
    std::string value;
    if (!GetStringValue(name, value)) return false;
    std::array<int32_t, 4> parts{};
    const int read = ParseVersionParts(value, parts);
    uint32_t words[4] = {0, 0, 0, 0};
    // Here a part keeps 16 bits: 1, 2, 3, 4 give dwHigh 0x00010002 and dwLow 0x00030004. Parts not
    // read stay 0.
    for (int i = 0; i < read; ++i) words[i] = static_cast<uint32_t>(parts[i]) & 0xFFFF;
    version.dwHigh = words[0] << 16 | words[1];
    version.dwLow = words[2] << 16 | words[3];
    return read == 4;
}

bool cFileVersionInfo::GetVersionText(std::string_view name, std::string& text) const
{
    text.clear();
    sVersion64 version;
    if (!GetVersion64(name, version)) return false;
    text = VersionPairToText(version);
    return true;
}

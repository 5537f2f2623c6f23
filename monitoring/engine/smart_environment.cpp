// The computer environment of the sessions: its six texts, their hash and the
// SM_Environment row that holds them.
#include "foundation/error_raising.h"
#include "foundation/log/log.h"
#include "monitoring/database/monitoring_guard.h"
#include "monitoring/engine/smart_thread.h"
#include "monitoring/engine/smart_time.h"
#include "monitoring/statements/environment_statements.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// "name=value;" for each property in name order.
std::string PropertiesText(const cVariableList& list)
{
    std::string text;
    list.ToText(text, ";", false, "=");
    return text;
}

// A property that the later reading does not set then still shows up as "name=?;" instead of
// vanishing from the text.
void PrefillUnknown(cVariableList& list, std::span<const std::string_view> names)
{
    for (std::string_view name : names) list.SetString(name, "?");
}

}  // namespace

// Multiplies and adds byte by byte, wrapping at 32 bits, then folds the upper half into the lower.
// "AB" from 0 gives 65 * 65599 + 66 = 4264001, and the fold makes it 4263936. The cast to signed
// char makes byte 0xE9 add -23 on every platform, whether or not plain char is signed there.
// Hashes are stored, so any change here would stop existing rows from being found by them.
uint32_t ComputeHashCode(std::string_view text, uint32_t runningHash)
{
    uint32_t hash = runningHash;
    for (char c : text)
        hash = hash * 65599u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return hash ^ (hash >> 16);
}

ResultCode cSMARTThread::SelectEnvironment()
{
    static constexpr const char* kMethod = "cSMARTThread::SelectEnvironment";
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED(kMethod, result, kMonitoringGuard, [&]() -> ResultCode {
        if (RefuseUnlessInitialized(kMethod)) return ORX_ERROR_NOT_INITIALIZED;
        // Cleared first, so a failure further down leaves 0 and not the ID of an earlier
        // environment.
        m_iEnvironmentID = 0;
        IMonitoringEnvironment& environment = m_Context.environment;

        sEnvironmentTexts texts;
        std::vector<std::string> adapters;
        // A failure here ends the selection, unlike a failure to read the system properties below,
        // which is logged and leaves the "?" entries standing.
        if (const uint32_t code = environment.GetAdapterDescriptions(adapters); code != 0)
            RaiseErrorCode(result, code, "GetListOfAdapters -> 0x%lx (%s)", code, GetErrorText(code));
        // The entries are numbered from 0 in the order received, so a changed adapter order gives
        // another text and another hash. The spelling "Adaptator" is part of the stored text and
        // has to stay for known environments to match.
        for (std::size_t i = 0; i < adapters.size(); ++i)
            texts.Network += platform::Format("Adaptator%ld_Desc=%hs;", static_cast<long>(i), adapters[i]);

        cVariableList kelt;
        {
            // The lock covers just the copying of the settings; the slower system queries and
            // database work run without it.
            std::lock_guard lock(m_Settings.Lock());
            const sGeneralSettings& general = m_Settings.m_General;
            kelt.SetString("InstallerVersion", general.sKeltVersion);
            kelt.SetString("InstallerDate", general.sKeltDate);
            kelt.SetInt("UserClass", general.eClass);
            kelt.SetInt("Brand", general.bBrand ? 1 : 0);
            kelt.SetString("Language", general.sLanguage);
            texts.KeltInstallationGUID = general.sKeltInstallationGUID;
        }
        kelt.SetString("KeltServiceVersion", m_Context.sServiceVersion);

        cVariableList operatingSystem;
        cVariableList computer;
        cVariableList videoController;
        PrefillUnknown(operatingSystem, kOperatingSystemProperties);
        PrefillUnknown(computer, kComputerProperties);
        PrefillUnknown(videoController, kVideoControllerProperties);
        if (const ResultCode code =
                environment.ReadSystemProperties(operatingSystem, computer, videoController);
            code != 0)
            LogError("GetFromWMI -> 0x%lx (%s)", code, GetErrorText(code));
        texts.OperatingSystem = PropertiesText(operatingSystem);
        texts.Computer = PropertiesText(computer);
        texts.VideoController = PropertiesText(videoController);
        texts.Kelt = PropertiesText(kelt);

        // The hash runs over the texts in the ANSI code page, as they were always hashed.
        uint32_t hash = 0;
        // Each result seeds the next call, so the order of the six texts is part of the hash. A
        // text that cannot be converted is hashed as an empty one.
        for (const std::string* text : {&texts.Network, &texts.OperatingSystem, &texts.Computer,
                                        &texts.VideoController, &texts.Kelt, &texts.KeltInstallationGUID})
            hash = ComputeHashCode(platform::Utf8ToAnsi(*text).value_or(std::string()), hash);
        // The hash is handed to the database as a signed value, so those from 0x80000000 upwards
        // become negative.
        const auto hashCode = static_cast<int32_t>(hash);

        // The texts decide: two environments whose hashes collide keep rows of their own.
        cMonitoringDB& db = DB();
        std::optional<int32_t> id = FindEnvironment(db, texts, hashCode);
        // A row is added when no stored one matches; otherwise the existing ID is used again and
        // its row stays as it is.
        if (!id) id = InsertEnvironment(db, m_iLocalDBID, texts, hashCode, FormatSmartDateTime(Now()));
        m_iEnvironmentID = *id;
        if (IsLoggingLevelAtLeast40()) LogTrace("m_iEnvironmentID=%ld", *id);
        return 0;
    });
}

/*
 * Loads tab-separated translation files into memory and answers text look-ups from them. AddFile
 * passes lines to ReadLine, which keeps one entry object per text, owned by the id map and also
 * reachable by reference text. SetLanguageID picks the index into an entry's texts that look-ups
 * use by default, so it has to follow the loading of the header that lists the languages. Menus
 * and windows are translated through GetStringFromRefText. Errors are raised inside guarded
 * lambdas, and the guard returns a preset fallback to the caller.
 */
#include "foundation/translation/trans_engine.h"

#include "foundation/error_raising.h"
#include "foundation/files/base_file.h"
#include "foundation/log/log.h"
#include "foundation/result_codes.h"
#include "foundation/text/number_text.h"
#include "foundation/translation/trans_line.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/user_locale.h"
#include "platform/win32_error.h"

namespace {

constexpr uint32_t kErrorBadArguments = 160;
constexpr uint32_t kErrorNotFound = 1168;
constexpr std::string_view kDefaultLanguage = "en-US";
// A menu item's text is read into and written from 2,050 characters.
constexpr std::size_t kMaxMenuTextChars = 2049;

const std::string& TranslationNotFound()
{
    // Static because GetString returns a reference to it, which has to stay valid after the call.
    static const std::string text = "Translation not found";
    return text;
}

// A failed call that left no error number still must not read as success.
uint32_t FailureCode(uint32_t error, uint32_t fallback)
{
    return error != 0 ? error : fallback;
}

}  // namespace

cTransEngine& GlobalTransEngine()
{
    // Built on the first call; C++ makes that initialisation happen once even when threads race
    // for it.
    static cTransEngine engine;
    return engine;
}

uint32_t cTransEngine::AddFile(std::string_view path, bool bMakeConstantNames)
{
    // The value returned for a plain RaiseError; RaiseErrorCode is given `result` as well, so that
    // a specific code can replace it.
    uint32_t result = kTransError;
    uint32_t lineNumber = 0;
    // The number is taken here but recorded only after the last line, so a file that fails leaves
    // its number to the next one.
    const auto fileNumber = static_cast<uint32_t>(m_LoadedFiles.size());
    return RunGuarded(cGuardSite("cTransEngine::AddFile", &lineNumber), result, [&]() -> uint32_t {
        cBaseFile file;
        if (!file.Open(path, true, true)) {
            const uint32_t error = platform::GetLastError();
            RaiseErrorCode(result, FailureCode(error, platform::kErrorInvalidData),
                           "File.Open('%s') -> 0x%lx (%s)", path, error, GetErrorText(error));
        }
        // The last id used in this file, carried from line to line by ReadLine; every file starts
        // again at 0.
        int64_t lastId = 0;
        // One unit more than a line may hold, so that a longer line is seen.
        std::vector<char16_t> buffer(kMaxLineChars + 2);
        for (;;) {
            std::size_t length = 0;
            if (!file.ReadString(buffer, length)) {
                const uint32_t error = platform::GetLastError();
                // The end of the file arrives as a failed read with this error, and it is the one
                // normal way out of the loop.
                if (error == platform::kErrorHandleEof) break;
                RaiseErrorCode(result, FailureCode(error, platform::kErrorReadFault),
                               "File.ReadString('%s') -> 0x%lx (%s)", path, error, GetErrorText(error));
            }
            // Counted before any check, so that an error names the line that caused it. Comment
            // lines count too.
            ++lineNumber;
            // `length` is in bytes, the limit below in UTF-16 units.
            const std::size_t units = length / sizeof(char16_t);
            if (units > kMaxLineChars) RaiseError("Line is longer than %lu characters", kMaxLineChars);
            const std::string line = platform::Utf16ToUtf8(std::u16string_view(buffer.data(), units));
            ReadLine(line, lineNumber, fileNumber, bMakeConstantNames, lastId);
        }
        m_LoadedFiles[fileNumber] = std::string(path);
        return 0;
    });
}

void cTransEngine::ReadLine(std::string_view line, uint32_t lineNumber, uint32_t fileNumber,
                            bool bMakeConstantNames, int64_t& lastId)
{
    if (IsTransComment(line)) return;
    const std::vector<std::string_view> columns = SplitTransColumns(line);
    if (lineNumber == 1) {
        ReadHeader(columns, fileNumber);
        return;
    }
    // Also guarantees that Texts has an element 0 for the reference check further down.
    if (m_Languages.empty()) RaiseError("No language IDs found");
    const bool hasConstantName = !columns[0].empty();
    if (!hasConstantName && !bMakeConstantNames) RaiseError("Constant not set");
    if (columns.size() < 2) RaiseError("Translation has no value");
    const int32_t id = ReadLong(columns[1]);
    // An id of 0 continues the numbering: ids 100, 0, 0 give 100, 101, 102. A file cannot begin
    // that way, as there is no earlier id to count from.
    if (id != 0) {
        lastId = id;
    } else {
        if (lastId < 1) RaiseError("Translation has no value");
        ++lastId;
    }
    const auto entryId = static_cast<uint32_t>(lastId);

    auto entry = std::make_unique<sTransEntry>();
    entry->Texts.resize(m_Languages.size());
    // Texts start at the third column. Languages beyond the last column stay unset, and columns
    // beyond the last language are ignored.
    for (std::size_t j = 0; j < m_Languages.size() && 2 + j < columns.size(); ++j) {
        std::string text = UnescapeTransText(columns[2 + j]);
        if (!text.empty()) entry->Texts[j] = std::move(text);
    }
    // Look-ups fall back to Texts[0] without testing it, so no entry may be stored without one.
    if (!entry->Texts[0]) RaiseError("Reference translation missing");
    entry->sConstantName =
        hasConstantName ? std::string(columns[0]) : MakeTransConstantName(*entry->Texts[0]);
    // The map spans all files, so an id used in an earlier file is refused as well.
    if (m_EntriesById.count(entryId) != 0) RaiseError("A translation is already using value %lu", entryId);

    entry->dwFileNumber = fileNumber;
    entry->dwId = entryId;
    entry->dwLanguageCount = static_cast<uint32_t>(m_Languages.size());
    entry->dwLine = lineNumber;
    // Taken before the move below. Moving the unique_ptr does not move the entry, so the pointer
    // stays good for the second map.
    const sTransEntry* stored = entry.get();
    m_EntriesById.emplace(entryId, std::move(entry));
    // An entry loaded later replaces one with the same reference text.
    m_EntriesByRefText.insert_or_assign(*stored->Texts[0], stored);
}

// The first file sets the language list and later files must repeat it exactly, including order
// and letter case, because a text is found by its language's position in that list.
void cTransEngine::ReadHeader(const std::vector<std::string_view>& columns, uint32_t fileNumber)
{
    // The size check also keeps begin() + 2 below within the columns; with exactly two columns the
    // list is empty.
    if (columns.size() < 2 || !platform::EqualsNoCase(columns[0], "id")) RaiseError("Header is invalid");
    const std::vector<std::string> languages(columns.begin() + 2, columns.end());
    if (fileNumber == 0)
        m_Languages = languages;
    else if (languages != m_Languages)
        RaiseError("List of languages is not the same as existing one");
}

uint32_t cTransEngine::SetLanguageID(std::optional<std::string_view> languageId)
{
    // Cleared first, so that every failure below leaves no language selected.
    m_iCurrentLanguage = -1;
    uint32_t result = kTransError;
    return KELT_GUARDED("cTransEngine::SetLanguageID", result, [&]() -> uint32_t {
        if (languageId && !languageId->empty()) {
            const int index = FindLanguage(*languageId);
            if (index < 0) RaiseError("Language '%s' not found", *languageId);
            m_iCurrentLanguage = index;
            return 0;
        }
        // From here on a failure returns "not found" instead of kTransError.
        result = kErrorNotFound;
        std::string userLanguage(kDefaultLanguage);
        if (const auto names = platform::GetUserDefaultLocaleNames())
            userLanguage = platform::Format("%s-%s", names->language, names->country);
        // For example "de-AT" is tried as a whole; if it is not loaded, the next attempt is
        // "en-US", not another "de" language.
        int index = FindLanguage(userLanguage);
        if (index < 0) index = FindLanguage(kDefaultLanguage);
        if (index < 0) RaiseError("Language '%s' not found", kDefaultLanguage);
        m_iCurrentLanguage = index;
        return 0;
    });
}

// Every failed look-up is logged while error logging is on, else only the first
// failure of each id.
class cTransEngine::cLookUpLog final : public IGuardLog {
public:
    cLookUpLog(const cTransEngine& engine, uint32_t id) : m_engine(engine), m_id(id) {}
    void LogLine(const std::string& line) override
    {
        // FirstFailureOf comes first so that the id is remembered even while error logging is on;
        // turning logging off later does not report it again.
        if (m_engine.FirstFailureOf(m_id) || m_engine.m_bErrorLogging)
            LogMessageTo(GlobalZenlog(), "Error", line);
    }
    // The policy points back to this object, which therefore has to outlive the guarded call.
    sGuardPolicy Policy()
    {
        sGuardPolicy policy;
        policy.log = this;
        return policy;
    }

private:
    const cTransEngine& m_engine;
    uint32_t m_id;
};

// Works with pointers so that the guard can hand back either an entry's text or the fixed fallback
// without copying. The reference stays valid as long as the engine keeps the entry.
const std::string& cTransEngine::GetString(uint32_t id, int languageIndex) const
{
    const std::string* text = &TranslationNotFound();
    cLookUpLog log(*this, id);
    return *RunGuarded(
        cGuardSite("cTransEngine::GetString", static_cast<long>(id)), text, log.Policy(),
        [&]() -> const std::string* {
            // Also catches the -1 that stands for no selected language.
            if (languageIndex < 0 || static_cast<std::size_t>(languageIndex) >= m_Languages.size())
                RaiseError("Bad language index");
            if (m_EntriesById.empty()) RaiseError("List is empty");
            const sTransEntry* entry = FindEntry(id);
            if (entry == nullptr) RaiseError("Translation not found");
            const auto index = static_cast<std::size_t>(languageIndex);
            // The index is checked against this entry's own texts, then an unset text gives way to
            // the reference text.
            if (index < entry->Texts.size() && entry->Texts[index]) return &*entry->Texts[index];
            return &*entry->Texts[0];
        });
}

std::string cTransEngine::GetStringFromRefText(const char* refText) const
{
    // Doubles as the guard's fallback, so it is made before the guarded part; a null pointer must
    // not reach the std::string constructor.
    std::string lookedUp = refText != nullptr ? refText : "";
    return RunGuarded(cGuardSite("cTransEngine::GetString", std::string_view(lookedUp)), lookedUp,
                      LoggingPolicy(), [&]() -> std::string {
                          if (refText == nullptr) RaiseError("strRefText is null");
                          // An empty text is returned before the language check, so it is not
                          // reported as a failure.
                          if (lookedUp.empty()) return lookedUp;
                          if (m_iCurrentLanguage < 0) RaiseError("Destination language not selected");
                          const auto it = m_EntriesByRefText.find(lookedUp);
                          // A text without an entry is an ordinary result, returned unchanged and
                          // not logged.
                          if (it == m_EntriesByRefText.end()) return lookedUp;
                          const auto index = static_cast<std::size_t>(m_iCurrentLanguage);
                          const auto& texts = it->second->Texts;
                          if (index < texts.size() && texts[index]) return *texts[index];
                          return lookedUp;
                      });
}

// Translates the items in order and descends into each submenu after its item is written. A
// failure stops the walk, and items already written keep their new text.
uint32_t cTransEngine::TranslateMenu(ITransMenu* pMenu) const
{
    uint32_t result = kTransError;
    return KELT_GUARDED("cTransEngine::TranslateMenu", result, LoggingPolicy(), [&]() -> uint32_t {
        if (pMenu == nullptr) RaiseErrorCode(result, kErrorBadArguments, "hSubMenu is null");
        const int count = pMenu->GetMenuItemCount();
        for (int position = 0; position < count; ++position) {
            sTransMenuItem item;
            if (!pMenu->GetMenuItemInfo(position, item))
                RaiseError("GetMenuItemInfo -> %ld", platform::GetLastError());
            item.sText = platform::CutToUtf16Units(std::move(item.sText), kMaxMenuTextChars);
            if (item.bString && !item.sText.empty())
                item.sText =
                    platform::CutToUtf16Units(GetStringFromRefText(item.sText.c_str()), kMaxMenuTextChars);
            // Written back even when the item has no text to translate.
            if (!pMenu->SetMenuItemInfo(position, item))
                RaiseError("SetMenuItemInfo -> %ld", platform::GetLastError());
            if (item.pSubMenu != nullptr) {
                const uint32_t subResult = TranslateMenu(item.pSubMenu);
                // The submenu's own code goes only into the message; this level returns
                // kTransError.
                if (subResult != 0) RaiseError("TranslateMenu -> %ld", static_cast<int32_t>(subResult));
            }
        }
        return 0;
    });
}

uint32_t cTransEngine::TranslateWindow(ITransWindow* pWindow) const
{
    uint32_t result = kTransError;
    return KELT_GUARDED("cTransEngine::TranslateWindow", result, LoggingPolicy(), [&]() -> uint32_t {
        if (pWindow == nullptr) RaiseErrorCode(result, kErrorBadArguments, "pWindow is null");
        auto translate = [this](ITransWindow& window) {
            const std::string text = window.GetWindowText();
            const std::string translated = GetStringFromRefText(text.c_str());
            // Windows whose text does not change are not written to.
            if (translated != text) window.SetWindowText(translated);
        };
        translate(*pWindow);
        // Covers just the windows that GetChildWindows lists; unlike the menu walk, this does not
        // recurse.
        for (ITransWindow* child : pWindow->GetChildWindows())
            if (child != nullptr) translate(*child);
        return 0;
    });
}

// Built anew for each call, so a change of the logging switch takes effect from the next look-up.
sGuardPolicy cTransEngine::LoggingPolicy() const
{
    sGuardPolicy policy;
    policy.bLog = m_bErrorLogging;
    return policy;
}

bool cTransEngine::FirstFailureOf(uint32_t id) const
{
    // Look-ups may run on several threads, and this set is the one thing they modify.
    const std::lock_guard<std::mutex> lock(m_FailedIdsLock);
    return m_FailedIds.insert(id).second;
}

int cTransEngine::FindLanguage(std::string_view languageId) const
{
    // The position returned also serves as the index into an entry's Texts. Of two equal ids the
    // first wins.
    for (std::size_t i = 0; i < m_Languages.size(); ++i)
        if (platform::EqualsNoCase(m_Languages[i], languageId)) return static_cast<int>(i);
    return -1;
}

const sTransEntry* cTransEngine::FindEntry(uint32_t id) const
{
    const auto it = m_EntriesById.find(id);
    return it == m_EntriesById.end() ? nullptr : it->second.get();
}

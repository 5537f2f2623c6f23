#pragma once
// cTransEngine: the user-visible texts of the system, looked up by numeric id in
// the selected language. The texts come from translation files (".trans"):
// UTF-16LE with the byte-order mark, one line per text, TAB-separated columns
//   line 1:      id <TAB> (ignored) <TAB> language id <TAB> language id ...
//   data lines:  constant name <TAB> id <TAB> text <TAB> text ...
// with comment lines (empty, blank or "//") anywhere after the header. The first
// language is the reference language: every entry has a reference text, and a
// missing text of another language falls back to it. Menus and windows are
// translated by their reference-language texts.
// The service start fills the one global engine before other threads run; it is
// only read afterwards, so its look-ups take no lock. Look-ups never raise: a
// failed one gives "Translation not found" (by id) or the looked-up text (by
// reference text) and is logged while error logging is on. With error logging
// off, the first failed look-up of each id is still logged, so that a text the
// system asks for and no file holds is named once (only that path takes a lock).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/translation/trans_ui.h"

struct sGuardPolicy;

// One text of a translation file.
struct sTransEntry {
    uint32_t dwFileNumber = 0;
    std::string sConstantName;
    uint32_t dwId = 0;
    uint32_t dwLanguageCount = 0;
    std::vector<std::optional<std::string>> Texts;  // one per language; none when missing or empty
    uint32_t dwLine = 0;
};

class cTransEngine {
public:
    // AddFile's result for a format error, SetLanguageID's for a language not loaded.
    static constexpr uint32_t kTransError = 0xFFFFFFFF;
    // Longest line of a translation file, in UTF-16 units.
    static constexpr std::size_t kMaxLineChars = 16384;

    cTransEngine() = default;
    cTransEngine(const cTransEngine&) = delete;
    cTransEngine& operator=(const cTransEngine&) = delete;

    // Loads one file (the system's path form). 0 on success; the Win32 error when
    // the file cannot be opened (13 when it lacks the byte-order mark) or read;
    // kTransError for a format error, logged with the file's line number. Entries
    // read before an error stay loaded; only files loaded whole are recorded. With
    // `bMakeConstantNames` a line without a constant name gets one made from its
    // reference text.
    uint32_t AddFile(std::string_view path, bool bMakeConstantNames);

    // Selects a language by its id (without regard to case): 0, or kTransError
    // when it is not loaded. With no id or an empty one, the user's language
    // ("language-COUNTRY" of the user's locale, "en-US" when that cannot be had),
    // else "en-US": 0, or 1168 (not found) when neither is loaded. Failures are
    // always logged and leave no language selected.
    uint32_t SetLanguageID(std::optional<std::string_view> languageId);

    // The text of `id` in the current language, or in `languageIndex`; the
    // reference text when that language has none. Safe from any thread once the
    // engine is filled.
    const std::string& GetString(uint32_t id) const { return GetString(id, m_iCurrentLanguage); }
    const std::string& GetString(uint32_t id, int languageIndex) const;
    // The current language's text of the entry whose reference text is `refText`;
    // `refText` itself when there is none or no language is selected ("" for null).
    std::string GetStringFromRefText(const char* refText) const;

    // Replace reference texts by their translations: 0; 160 (bad arguments) for a
    // null menu or window; kTransError for another failure.
    uint32_t TranslateMenu(ITransMenu* pMenu) const;
    uint32_t TranslateWindow(ITransWindow* pWindow) const;

    // Index of the language id (without regard to case), or -1.
    int FindLanguage(std::string_view languageId) const;
    int GetCurrentLanguage() const { return m_iCurrentLanguage; }
    const std::vector<std::string>& GetLanguages() const { return m_Languages; }
    const std::map<uint32_t, std::string>& GetLoadedFiles() const { return m_LoadedFiles; }
    // The entry of `id`, or null.
    const sTransEntry* FindEntry(uint32_t id) const;

    void SetErrorLogging(bool bErrorLogging) { m_bErrorLogging = bErrorLogging; }
    bool GetErrorLogging() const { return m_bErrorLogging; }

private:
    class cLookUpLog;

    // One line of the file being loaded; raises on a format error.
    void ReadLine(std::string_view line, uint32_t lineNumber, uint32_t fileNumber, bool bMakeConstantNames,
                  int64_t& lastId);
    void ReadHeader(const std::vector<std::string_view>& columns, uint32_t fileNumber);
    // The guard of the lookups and translations: silent while error logging is off.
    sGuardPolicy LoggingPolicy() const;
    // True the first time a look-up of `id` fails.
    bool FirstFailureOf(uint32_t id) const;

    std::map<uint32_t, std::unique_ptr<sTransEntry>> m_EntriesById;
    std::map<std::string, const sTransEntry*> m_EntriesByRefText;
    std::map<uint32_t, std::string> m_LoadedFiles;
    std::vector<std::string> m_Languages;
    int m_iCurrentLanguage = -1;
    bool m_bErrorLogging = true;
    mutable std::mutex m_FailedIdsLock;  // guards m_FailedIds only
    mutable std::set<uint32_t> m_FailedIds;
};

// The process-wide engine that the service start fills.
cTransEngine& GlobalTransEngine();

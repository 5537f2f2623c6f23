/*
 * Turns a macro command line into a program and its arguments, or refuses it. The line is split
 * into words, the first word is resolved within the macros folder, and the rest become the
 * arguments. A macro about to start must also pass the trust test on folder and program; one that
 * is only to be kept does not, so a kept macro can still be refused when it is started.
 */
#include "references/components/macro_program.h"

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/process/process_launcher.h"
#include "platform/process/trusted_path.h"
#include "platform/win32_error.h"
#include "references/files/reference_folders.h"

// For example, "a b" c""d "" gives three words: a b, then cd, then an empty one. A quote left open
// runs to the end of the line.
std::vector<std::string> SplitMacroCommandLine(std::string_view commandLine)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty(), so that a pair of quotes with nothing between them still
    // counts as a word.
    bool inWord = false;
    bool quoted = false;
    for (const char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is gathered.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

ResultCode ResolveMacro(std::string_view commandLine, sMacroProgram& macro)
{
    const std::filesystem::path folder = MacrosFolder();
    std::vector<std::string> words = SplitMacroCommandLine(commandLine);
    std::filesystem::path program;
    // The empty test must come first, since front() needs at least one word. On refusal `macro`
    // stays unchanged.
    if (!words.empty() &&
        platform::ResolveProgramInFolder(folder, platform::ToNativePath(words.front()), program)) {
        macro.program = std::move(program);
        macro.arguments.assign(words.begin() + 1, words.end());
        return 0;
    }
    // Without words no lookup was made and the last system error would be unrelated, so access
    // denied is logged instead.
    LogError("Reference macro '%s' refused: only programs of the macros folder '%s' are started (%lu)",
             commandLine, folder.string(),
             words.empty() ? uint32_t{platform::kErrorAccessDenied} : platform::GetLastError());
    return ORX_ERROR_ACCESS_DENIED;
}

ResultCode ResolveMacroToRun(std::string_view commandLine, sMacroProgram& macro)
{
    if (const ResultCode refused = ResolveMacro(commandLine, macro); refused != 0) return refused;
    // The program is canonical: with the folder free of links, it lies in that very folder.
    for (const std::filesystem::path& path : {MacrosFolder(), macro.program}) {
        // The first problem ends the check. `macro` is already filled by then, so callers must go
        // by the returned code.
        if (const std::string problem = platform::TrustedPathProblem(path); !problem.empty()) {
            LogError("Reference macro '%s' refused: '%s' is not trusted: %s", commandLine, path.string(),
                     problem);
            return ORX_ERROR_ACCESS_DENIED;
        }
    }
    return 0;
}

ResultCode CheckMacroToKeep(std::string_view commandLine)
{
    sMacroProgram macro;
    // Only the empty text means no macro: a line of blanks has no words and is refused.
    return commandLine.empty() ? 0 : ResolveMacro(commandLine, macro);
}

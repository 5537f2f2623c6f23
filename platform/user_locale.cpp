/*
 * Takes language and country from the locale environment variables by cutting the text at its
 * separators: "fr_FR.UTF-8" gives "fr" and "FR".
 */
#include "platform/user_locale.h"

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// Compares ASCII ranges, so the answer does not depend on the C locale; empty text fails, which
// rejects "_FR" and "fr_".
bool IsLetters(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}  // namespace

std::optional<LocaleNames> GetUserDefaultLocaleNames()
{
    std::string_view locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = locale.find('_');
    // "C", "POSIX" and an empty locale have no underscore and end here.
    if (underscore == std::string_view::npos) return std::nullopt;
    const std::string_view language = locale.substr(0, underscore);
    const std::string_view country = locale.substr(underscore + 1);
    if (!IsLetters(language) || !IsLetters(country)) return std::nullopt;
    return LocaleNames{std::string(language), std::string(country)};
}

}  // namespace platform

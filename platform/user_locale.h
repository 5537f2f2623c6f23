#pragma once
// The user's default locale as ISO names: the language (ISO 639, "fr") and the
// country (ISO 3166, "FR"), the way the user's locale settings give them. Read at
// every call from LC_ALL, LC_MESSAGES, then LANG (the first one set and not empty),
// in the form language_COUNTRY[.codeset][@modifier].

#include <optional>
#include <string>

namespace platform {

struct LocaleNames {
    std::string language;
    std::string country;
};

// std::nullopt when no locale is set, for "C" and "POSIX", and when the locale
// names no country or holds something else than letters where the names stand.
std::optional<LocaleNames> GetUserDefaultLocaleNames();

}  // namespace platform

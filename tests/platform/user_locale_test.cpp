/*
 * Runs GetUserDefaultLocaleNames against a table of environments and compares the language and
 * country it returns with the expected pair. Each case sets LC_ALL, LC_MESSAGES and LANG through a
 * scoped object that lives for one loop pass, so the call has to come while that object exists.
 * The environment is shared by the whole process, so the old values go back before the next case.
 */
#include "platform/user_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Sets the three locale variables for one case and restores them after.
class ScopedLocaleVariables {
public:
    ScopedLocaleVariables(const char* all, const char* messages, const char* lang)
    {
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
    }
    ~ScopedLocaleVariables()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    ScopedLocaleVariables(const ScopedLocaleVariables&) = delete;
    ScopedLocaleVariables& operator=(const ScopedLocaleVariables&) = delete;

private:
    void Set(const char* name, const char* value)
    {
        // Copied into a string before the change below, which may invalidate the pointer from
        // getenv. An empty optional means the variable was unset, which is not the same as set to
        // "".
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(UserLocale, NamesComeFromTheFirstLocaleVariableThatIsSet)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::optional<std::string> expected;  // "language-COUNTRY"
    };
    // An empty value is passed over like an unset one: LC_ALL "" with LC_MESSAGES "de_DE.UTF-8"
    // gives "de-DE". "C" in LC_ALL ends the search without names, although de_DE follows.
    const std::vector<Case> cases = {
        {"fr_FR.UTF-8", "de_DE", "it_IT", "fr-FR"},
        {"", "de_DE.UTF-8", "it_IT", "de-DE"},
        {nullptr, nullptr, "pt_BR.ISO-8859-1@latin", "pt-BR"},
        {nullptr, nullptr, "es_ES@euro", "es-ES"},
        {"C", "de_DE", "it_IT", std::nullopt},
        {"POSIX", nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "de", std::nullopt},
        {nullptr, nullptr, "C.UTF-8", std::nullopt},
        {nullptr, nullptr, "x1_FR", std::nullopt},
        {nullptr, nullptr, "fr_", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedLocaleVariables variables(c.all, c.messages, c.lang);
        const auto names = platform::GetUserDefaultLocaleNames();
        const std::optional<std::string> got =
            names ? std::optional<std::string>(names->language + "-" + names->country) : std::nullopt;
        EXPECT_EQ(got, c.expected) << (c.lang ? c.lang : "(no LANG)");
    }
}

}  // namespace

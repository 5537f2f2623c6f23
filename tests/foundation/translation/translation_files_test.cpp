// The translation files that ship with the service load in the service's order,
// with every language complete.
#include <gtest/gtest.h>

#include <string>

#include "foundation/translation/trans_engine.h"
#include "tests/foundation/global_log_capture.h"

namespace {

const std::string kFolder = std::string(KELT_SOURCE_DIR) + "/data/Translations";

TEST(TranslationFiles, TheFiveServiceFilesLoadInOrder)
{
    // Created before the engine, so that lines logged while the files load are still there for the
    // check below that nothing was logged.
    testsupport::GlobalLogCapture log;
    cTransEngine engine;
    for (const char* name : {"common", "service", "datacollector", "specsmanagement", "pellkit"})
        EXPECT_EQ(engine.AddFile(kFolder + "\\" + name + ".trans", false), 0u) << name;
    EXPECT_EQ(engine.GetLoadedFiles().size(), 5u);
    EXPECT_TRUE(log.Lines().empty());

    // Every text has every language.
    for (std::size_t language = 0; language < engine.GetLanguages().size(); ++language)
        for (uint32_t id = 90001; engine.FindEntry(id) != nullptr; ++id)
            EXPECT_TRUE(engine.FindEntry(id)->Texts.at(language).has_value()) << id << " " << language;

    ASSERT_EQ(engine.SetLanguageID("de-DE"), 0u);
    EXPECT_EQ(engine.GetString(90002), "Abbrechen");
    // The literal is cut after \x9F because a hex escape takes every hex digit that follows it:
    // the "e" of "en" would otherwise join the escape. This look-up goes by the reference text
    // instead of an id.
    EXPECT_EQ(engine.GetStringFromRefText("Close"),
              "Schlie\xC3\x9F"
              "en");
    ASSERT_EQ(engine.SetLanguageID("fr-FR"), 0u);
    EXPECT_EQ(engine.GetString(90002), "Annuler");
}

}  // namespace

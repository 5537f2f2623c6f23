// Every translation id that the system's sources ask for has a text in the
// translation files that ship with the service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/translation/trans_engine.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/foundation/translation/source_text_ids.h"

namespace {

using ::testing::IsEmpty;

const char* const kEngineInclude = "#include \"foundation/translation/trans_engine.h\"\n";

// Drops the places and folds repeated uses into one, so a comparison depends neither on the scan's
// order nor on how often an id is used.
std::set<uint32_t> IdsOf(const testsupport::sTextIdScan& scan)
{
    std::set<uint32_t> ids;
    for (const auto& use : scan.uses) ids.insert(use.id);
    return ids;
}

// One set of made-up sources, keyed by file name, with the ids the scan must find and the
// "file:line" places where it must report an id it cannot work out.
struct sScanCase {
    const char* what;
    std::map<std::string, std::string> sources;
    std::set<uint32_t> ids;
    std::vector<std::string> computed;
};

TEST(SourceTextIds, FindsTheIdsTheSourcesAskFor)
{
    const std::string engine = kEngineInclude;
    const std::vector<sScanCase> cases = {
        {"constants named as texts",
         {{"a.cpp",
           "constexpr uint32_t kTextNoProbe = 10134;\n"
           "enum { TEXT_PAUSED = 30012, kCmdQuit = 40009 };\n"
           "constexpr std::array<uint32_t, 2> kModeTexts = {11005, 30061};\n"
           "constexpr uint32_t kIndicatorDays = 30100;\n"
           "constexpr std::size_t kMaxTextChars = 2047;\n"
           "constexpr int kIdText = 22173;  // a dialog control\n"}},
         {10134, 30012, 11005, 30061},
         {}},
        {"look-ups of the engine only",
         {{"a.cpp", engine + "void f() { Show(GlobalTransEngine().GetString(known ? 30030 : 30031)); }\n"},
          {"b.cpp", "void g() { settings.GetString(30040); }\n"}},
         {30030, 30031},
         {}},
        {"comments and literals are not read",
         {{"a.cpp", engine + "// GetString(30001)\n/* GetString(30002) */\nauto s = \"GetString(30003)\";\n"
                             "auto r = R\"x(GetString(30004))x\";\n"}},
         {},
         {}},
        {"a named number in a look-up, a header's constant and a local variable",
         {{"a.h", "inline constexpr uint32_t kUnknown = 10003;\n"},
          {"a.cpp", engine + "constexpr uint32_t kConnected = 30128;\n"
                             "void f(bool on) {\n  uint32_t textId = 30036;\n  if (on) textId = 30035;\n"
                             "  Show(trans.GetString(textId), trans.GetString(kConnected), "
                             "trans.GetString(kUnknown));\n}\n"}},
         {10003, 30128, 30035, 30036},
         {}},
        {"functions and lambdas that hand their parameter on to a look-up",
         {{"texts.cpp", engine +
                            "std::string Text(uint32_t id) { return GlobalTransEngine().GetString(id); }\n"
                            "void f() { auto fail = [&](uint32_t textId) { Raise(Text(textId)); };\n"
                            "  fail(30052); }\n"},
          {"widget.cpp",
           "Button* AddButton(int id, uint32_t icon, int size, uint32_t tooltip)\n"
           "{ b->SetTooltip(Text(tooltip)); }\n"
           "void Build() { AddButton(7, 20204, 32, 10887); Show(Text(30086)); fail(30099); }\n"}},
         {30052, 10887, 30086},
         {}},
        {"an array handed to a look-up",
         {{"a.cpp",
           engine + "constexpr uint32_t kNames[] = {10116, 10174};\n"
                    "template <std::size_t N> std::string TextOf(const std::array<uint32_t, N>& ids, int i)\n"
                    "{ return GlobalTransEngine().GetString(ids[i]); }\n"
                    "void f() { Use(GlobalTransEngine().GetString(kNames[i])); Use(TextOf(kStates, 1)); }\n"
                    "constexpr std::array<uint32_t, 2> kStates = {30044, 30045};\n"}},
         {10116, 10174, 30044, 30045},
         {}},
        {"rows of tables, but not lists of other numbers",
         {{"a.cpp",
           "const sButtons sets[] = {{{10029, 20106, 1}, {}, {10017, 20104, 2}, 395}};\n"
           "constexpr uint32_t kPeriods[] = {0, 86400, 10000};\n"
           "void f() { m_thread.Stop(15000, true); }\n"
           "Entries Modes() { return {{0, 10181}}; }\n"}},
         {10029, 10017, 10181},
         {}},
        {"a computed id is reported",
         {{"a.cpp", engine + "constexpr uint32_t kTextFirst = 15600;\n"
                             "void f(int i) {\n  Use(GlobalTransEngine().GetString(kTextFirst + i));\n}\n"}},
         {15600},
         {"a.cpp:4"}},
    };
    for (const sScanCase& c : cases) {
        // The sources of a case are scanned in one call, since a constant or function may be
        // declared in one file and used in another.
        const testsupport::sTextIdScan scan = testsupport::ScanTextIds(c.sources);
        EXPECT_EQ(IdsOf(scan), c.ids) << c.what;
        EXPECT_EQ(scan.computed, c.computed) << c.what;
    }
}

TEST(SourceTextIds, EveryIdTheSystemAsksForIsInTheShippedFiles)
{
    testsupport::GlobalLogCapture log;
    cTransEngine engine;
    const std::string folder = std::string(KELT_SOURCE_DIR) + "/data/Translations";
    // ASSERT stops at the first file that fails to load; going on would report its ids as missing.
    for (const char* name : {"common", "service", "datacollector", "specsmanagement", "pellkit"})
        ASSERT_EQ(engine.AddFile(folder + "\\" + name + ".trans", false), 0u) << name;

    // With no sources read, the checks on missing and computed ids would pass without testing
    // anything; the known ids asked for first rule that out.
    const testsupport::sTextIdScan scan =
        testsupport::ScanTextIds(testsupport::ReadSystemSources(KELT_SOURCE_DIR));
    // The status widget, the probe types and the tracker's texts at least.
    EXPECT_THAT(IdsOf(scan),
                ::testing::IsSupersetOf({10161u, 10042u, 10043u, 10141u, 10233u, 10052u, 30009u}));
    // One line per missing id, with the first place that asks for it.
    std::map<uint32_t, std::string> missing;
    // emplace leaves an existing entry alone, so an id used in several places keeps the first one
    // in the scan's order.
    for (const auto& use : scan.uses)
        if (engine.FindEntry(use.id) == nullptr) missing.emplace(use.id, use.where);
    std::string lines;
    for (const auto& [id, where] : missing) lines += std::to_string(id) + " (" + where + ")\n";
    // Comparing the joined text makes a failure print the whole list at once, in rising id order.
    EXPECT_EQ(lines, "") << "ids without a text in data/Translations";
    // An id that is only known at run time cannot be checked against the files here, so such a
    // place fails the test even if its text exists.
    EXPECT_THAT(scan.computed, IsEmpty()) << "look-ups whose id is computed: keep their ids in a table";
}

}  // namespace

// The status widget's fields with the translation files that ship with the
// service: the connection, temperature, probe, status and power fields show
// their texts, never "Translation not found".
#include <filesystem>

#include "foundation/translation/trans_engine.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/status/status_widget.h"

namespace {

constexpr uint32_t kTextConnected = 30010;  // the main loop's state while it reads the mover
constexpr uint32_t kTextNotAvailable = 10161;

class StatusWidgetShippedTexts : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        cTransEngine& engine = GlobalTransEngine();
        if (engine.FindEntry(kTextNotAvailable) == nullptr) {
            const std::filesystem::path folder = std::filesystem::path(KELT_SOURCE_DIR) / "data/Translations";
            for (const char* name : {"common", "service", "datacollector", "specsmanagement", "pellkit"})
                ASSERT_EQ(engine.AddFile((folder / (std::string(name) + ".trans")).string(), false), 0u)
                    << name;
            ASSERT_EQ(engine.SetLanguageID("en-US"), 0u);
        }
        // Another suite of this program filled the engine with texts of its own
        // (ctest runs each test in a process of its own).
        if (engine.GetLoadedFiles().size() != 5) GTEST_SKIP() << "the engine holds other texts";
    }

    ui::sStatusFacts Read()
    {
        ui::sStatusFacts facts;
        facts.configuredMoverType = 2;  // an older arm: no power field
        facts.moverExists = true;
        facts.armInfoFilled = true;
        facts.probeFlags = 2;  // forced
        facts.lastErrorText = "Link lost";
        facts.connectionState = GlobalTransEngine().GetString(kTextConnected);
        return facts;
    }
    std::string Shown(ui::eStatusField field)
    {
        std::string text;
        OnUi([&] {
            if (auto* frame = widget.Frame()) text = frame->Bar()->Field(field)->text().toStdString();
        });
        return text;
    }

    ui::cStatusWidget widget{&ui, clock, [this] { return Read(); }};
};

TEST_F(StatusWidgetShippedTexts, FieldsShowTheShippedTexts)
{
    OnUi([&] { EXPECT_EQ(widget.Toggle(), 0u); });
    ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    EXPECT_EQ(Shown(ui::kFieldConnection), "Connected");
    EXPECT_EQ(Shown(ui::kFieldTemperature), "Not available");
    EXPECT_EQ(Shown(ui::kFieldProbe), "No probe (forced)");
    EXPECT_EQ(Shown(ui::kFieldStatus), "Error: Link lost");
    EXPECT_EQ(Shown(ui::kFieldPower), "Not available");
    OnUi([&] { widget.Close(); });
}

}  // namespace

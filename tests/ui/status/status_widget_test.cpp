#include "ui/status/status_widget.h"

#include <QProgressBar>
#include <atomic>

#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_edit.h"

namespace {

class StatusWidget : public uitest::UiFixture {
protected:
    ui::sStatusFacts Read()
    {
        ++reads;
        ui::sStatusFacts facts;
        facts.configuredMoverType = 21;
        facts.boardTemperature = 64;
        facts.rate = reads.load();
        facts.statusMessageKind = 3;
        facts.statusMessageProgress = 40;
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

    std::atomic<int> reads{0};
    ui::cStatusWidget widget{&ui, clock, [this] { return Read(); }};
};

TEST_F(StatusWidget, RefreshesEvery200MillisecondsFromItsSource)
{
    OnUi([&] { EXPECT_EQ(widget.Toggle(), 0u); });
    ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    EXPECT_EQ(Shown(ui::kFieldMachine), "Ventrel tracker (QBK)");
    EXPECT_EQ(Shown(ui::kFieldTemperature),
              "32.0 \xC2\xB0"
              "C");
    EXPECT_EQ(Shown(ui::kFieldRate), "1.00 Hz");
    OnUi([&] {
        EXPECT_TRUE(widget.Frame()->Bar()->Progress()->isVisible());
        EXPECT_EQ(widget.Frame()->Bar()->Progress()->value(), 40);
        EXPECT_EQ(widget.Frame()->windowTitle(), "Kelt Status");
    });
    clock.Advance(std::chrono::milliseconds(200));
    OnUi([&] { ui.Timers().Poll(); });
    EXPECT_EQ(Shown(ui::kFieldRate), "2.00 Hz");
    OnUi([&] { EXPECT_EQ(widget.Toggle(), 0u); });
    OnUi([&] { EXPECT_FALSE(widget.IsRunning()); });
}

TEST_F(StatusWidget, TheCloseBoxEndsItThroughItsOwner)
{
    OnUi([&] { widget.Toggle(); });
    ASSERT_TRUE(Eventually([&] { return widget.Frame() != nullptr; }));
    OnUi([&] { widget.Frame()->close(); });
    EXPECT_TRUE(Eventually([&] { return !widget.IsRunning(); }));
    OnUi([&] { widget.Toggle(); });
    EXPECT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    OnUi([&] { widget.Close(); });
}

}  // namespace

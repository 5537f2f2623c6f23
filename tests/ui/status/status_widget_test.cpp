/*
 * Drives the status widget on the user-interface thread and reads back what its frame shows. A
 * callback supplies the facts, the widget puts them into the fields of its bar, and a click on the
 * probe field goes out through a second callback that answers whether the control panel opened.
 * Toggle starts and ends the widget; tests wait with Eventually for the frame, then touch it
 * inside OnUi. The last test needs no window and compares the bar's labels with the shipped
 * translations.
 */
#include "ui/status/status_widget.h"

#include <QProgressBar>
#include <QTest>
#include <atomic>
#include <set>
#include <vector>

#include "foundation/settings/sections/settings_fonts.h"
#include "foundation/translation/trans_engine.h"
#include "platform/shipped_data.h"
#include "tests/ui/support/ui_fixture.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/skin_static.h"
#include "ui/dialogs/kelt_message_box.h"
#include "ui/helpers/program_fonts.h"

namespace {

class StatusWidget : public uitest::UiFixture {
protected:
    // Reports its own call count as the rate, so the rate field tells how many times the widget
    // has read: 1.00 Hz after the first read, 2.00 Hz after the second.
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
    // Copies the text out while on the user-interface thread. With no frame the result is empty,
    // which fails a comparison rather than reaching a null pointer.
    std::string Shown(ui::eStatusField field)
    {
        std::string text;
        OnUi([&] {
            if (auto* frame = widget.Frame()) text = frame->Bar()->Field(field)->text().toStdString();
        });
        return text;
    }

    // Declared before the widget, whose callback uses it, so that it is destroyed after the
    // widget.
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
    // Exactly one read so far: opening fills the fields at once, and no refresh falls due until
    // the clock is advanced.
    EXPECT_EQ(Shown(ui::kFieldRate), "1.00 Hz");
    OnUi([&] {
        EXPECT_TRUE(widget.Frame()->Bar()->Progress()->isVisible());
        EXPECT_EQ(widget.Frame()->Bar()->Progress()->value(), 40);
        EXPECT_EQ(widget.Frame()->windowTitle(), "Kelt Status");
    });
    // Moving the clock only makes the refresh due; the poll on the user-interface thread carries
    // it out. One interval must bring one read, so the rate goes from 1.00 to 2.00.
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
    // Closes the frame itself, as the operator would, not the widget. The widget may learn of it
    // later, hence the wait.
    OnUi([&] { widget.Frame()->close(); });
    EXPECT_TRUE(Eventually([&] { return !widget.IsRunning(); }));
    // Toggle must start a new frame here; had the widget still counted itself as running, this
    // call would end it instead.
    OnUi([&] { widget.Toggle(); });
    EXPECT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
    OnUi([&] { widget.Close(); });
}

}  // namespace

namespace {

class StatusWidgetFrame : public uitest::UiFixture {
protected:
    // The base is set up first because OnUi depends on it, and the fonts are made before a test
    // opens a frame that shows them.
    void SetUp() override
    {
        UiFixture::SetUp();
        OnUi([] { ui::CreateProgramFonts(DefaultFonts()); });
    }
    // The widget closes before the program fonts are replaced by an empty set, so no open frame is
    // left without them.
    void TearDown() override
    {
        OnUi([&] { widget.Close(); });
        OnUi([] { ui::CreateProgramFonts({}); });
    }
    // An ASSERT cannot be used in a function that returns a value, so a failed wait is only
    // recorded here and each caller checks the pointer for null.
    ui::cStatusWidgetFrame* Start()
    {
        OnUi([&] { widget.Toggle(); });
        EXPECT_TRUE(Eventually([&] { return widget.Frame() != nullptr && widget.Frame()->isVisible(); }));
        return widget.Frame();
    }

    // This list and the flag below are used by the widget's callback and so are declared ahead of
    // it.
    std::vector<uint32_t> sections;
    bool controlPanelRuns = true;
    ui::cStatusWidget widget{&ui, clock, [] { return ui::sStatusFacts{}; },
                             [this](uint32_t section) {
                                 sections.push_back(section);
                                 return controlPanelRuns;
                             }};
};

TEST_F(StatusWidgetFrame, HasACaptionWithTheCloseBoxOnly)
{
    ui::cStatusWidgetFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    OnUi([&] {
        const Qt::WindowFlags flags = frame->windowFlags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Only the hints given are shown.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    });
}

TEST_F(StatusWidgetFrame, LabelsShowInTinyAndFieldsInTinyBold)
{
    ui::cStatusWidgetFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    OnUi([&] {
        // An ASSERT inside the lambda leaves only the lambda. It still keeps the comparisons below
        // from following a null font.
        ASSERT_NE(ui::ProgramFont("Tiny"), nullptr);
        const QList<ui::CSkinStatic*> labels = frame->Bar()->findChildren<ui::CSkinStatic*>();
        // The number is checked first because an empty list would let the loop pass without
        // comparing anything.
        ASSERT_EQ(labels.size(), 9);
        for (const ui::CSkinStatic* label : labels) EXPECT_EQ(label->font(), *ui::ProgramFont("Tiny"));
        for (int field = 0; field < ui::kStatusFieldCount; ++field)
            EXPECT_EQ(frame->Bar()->Field(static_cast<ui::eStatusField>(field))->font(),
                      *ui::ProgramFont("TinyBold"))
                << field;
    });
}

// A click on the probe field opens the control panel at its section 3; when it
// cannot, the bar says so.
TEST_F(StatusWidgetFrame, AClickOnTheProbeFieldOpensTheControlPanelAtSectionThree)
{
    ui::cStatusWidgetFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const auto click = [&] {
        ui::CSkinEdit* probe = frame->Bar()->Field(ui::kFieldProbe);
        QTest::mouseClick(probe, Qt::LeftButton);
    };
    OnUi(click);
    ASSERT_TRUE(Eventually([&] { return sections.size() == 1; }));
    EXPECT_EQ(sections, std::vector<uint32_t>{3});
    OnUi([&] { EXPECT_EQ(uitest::Shown<ui::CKeltMessageBox>(), nullptr); });

    // The callback still records the section but now answers false, which is what brings up the
    // message box.
    controlPanelRuns = false;
    OnUi(click);
    ui::CKeltMessageBox* box = nullptr;
    // The wait also keeps the box it found, for the checks that follow.
    ASSERT_TRUE(Eventually([&] { return (box = uitest::Shown<ui::CKeltMessageBox>()) != nullptr; }));
    OnUi([&] {
        EXPECT_EQ(box->TextControl()->text(), "Unable to launch control panel");
        EXPECT_EQ(box->windowTitle(), "KeltService");
        EXPECT_EQ(box->Layout().bIcon, true);
        // Dismissed here so that the box is gone before TearDown closes the widget; the next test
        // covers the opposite order.
        box->reject();
    });
    // The failed attempt asked for section 3 as well. The extra parentheses keep the macro from
    // splitting the list at its comma.
    OnUi([&] { EXPECT_EQ(sections, (std::vector<uint32_t>{3, 3})); });
}

// The widget may end while its box waits for the operator: the box goes with it.
TEST_F(StatusWidgetFrame, TheWidgetEndsWhileItsBoxIsOpen)
{
    ui::cStatusWidgetFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    controlPanelRuns = false;
    OnUi([&] { QTest::mouseClick(frame->Bar()->Field(ui::kFieldProbe), Qt::LeftButton); });
    ASSERT_TRUE(Eventually([&] { return uitest::Shown<ui::CKeltMessageBox>() != nullptr; }));
    OnUi([&] { widget.Close(); });
    EXPECT_TRUE(Eventually([&] { return uitest::Shown<ui::CKeltMessageBox>() == nullptr; }));
    OnUi([&] { EXPECT_FALSE(widget.IsRunning()); });
}

// The shipped translations hold every label of the bar, in each language.
TEST(StatusWidgetLabels, AreTranslated)
{
    cTransEngine engine;
    ASSERT_EQ(
        engine.AddFile((platform::ShippedDataFolder() / "Translations" / "service.trans").string(), false),
        0u);
    // Gathers the first text of each entry, the reference text by which translations are looked
    // up. Numbers without an entry or without that text are skipped.
    std::set<std::string> references;
    for (uint32_t id = 0; id < 40000; ++id)
        if (const sTransEntry* entry = engine.FindEntry(id); entry != nullptr && entry->Texts[0])
            references.insert(*entry->Texts[0]);
    for (const char* label : ui::kStatusLabels) EXPECT_EQ(references.count(label), 1u) << label;
    // The same reference text is asked for after each switch of language, so a switch without
    // effect would fail one of the two rounds.
    for (const char* language : {"fr-FR", "de-DE"}) {
        ASSERT_EQ(engine.SetLanguageID(language), 0u);
        EXPECT_EQ(engine.GetStringFromRefText("Battery"),
                  std::string(language) == "fr-FR" ? "Batterie" : "Akku");
    }
}

}  // namespace

/*
 * Checks how plain status facts become the strings and progress values an operator sees. Each test
 * fills a sStatusFacts by hand, passes it to StatusTexts and compares single members of the
 * result, often changing one fact and asking again to show which one decides. Names of connections
 * and arm models are checked by tables of their own. Translated texts appear as T and their
 * number, so the expectations do not depend on a language.
 */
#include "ui/status/status_texts.h"

#include <gtest/gtest.h>

#include "tests/support/test_translations.h"

namespace {

class StatusTexts : public testing::Test {
protected:
    // Runs once before the first test of this suite. The numbers loaded are the ones whose T texts
    // the tests below expect; the two table suites expect no such text and load nothing.
    static void SetUpTestSuite()
    {
        testsupport::LoadTestTranslations({10161, 10134, 10042, 10043}, "status.txt");
    }
};

TEST_F(StatusTexts, TemperatureInHalfDegrees)
{
    // The value counts half degrees: 64 / 2 gives 32.0. The literal is split before the C because
    // a hex escape takes every hex digit that follows, and C is one.
    EXPECT_EQ(ui::TemperatureText(64),
              "32.0 \xC2\xB0"
              "C");
    EXPECT_EQ(ui::TemperatureText(1),
              "0.5 \xC2\xB0"
              "C");
    // Both ends of the byte range mean no reading: text 10161 appears instead of 0.0 or 127.5.
    EXPECT_EQ(ui::TemperatureText(0), "T10161");
    EXPECT_EQ(ui::TemperatureText(255), "T10161");
}

TEST_F(StatusTexts, PositionHasTwoBlanksAndRateTwoDecimals)
{
    ui::sStatusFacts facts;
    // Rounding works on the stored binary value. 1.005 is held slightly below itself and gives
    // 1.00; 300.125 is held exactly, and the tie goes to the even digit, 300.12. The rate 99.996
    // rounds up to 100.00.
    facts.x = 1.005;
    facts.y = -2;
    facts.z = 300.125;
    facts.rate = 99.996;
    const auto shown = ui::StatusTexts(facts);
    EXPECT_EQ(shown.position, "X=1.00  Y=-2.00  Z=300.12 (mm)");
    EXPECT_EQ(shown.rate, "100.00 Hz");
    EXPECT_EQ(shown.clients, "0");
}

struct sConnectionCase {
    int32_t moverType, brandFlag;
    const char* text;
};

class ConnectionTypes : public testing::TestWithParam<sConnectionCase> {};

TEST_P(ConnectionTypes, NameTheConfiguredMover)
{
    EXPECT_EQ(ui::ConnectionTypeName(GetParam().moverType, GetParam().brandFlag), GetParam().text);
}

// The flag matters for some types only: 0 and 7 turn into NA with it, while 2 keeps its name. Type
// 8 has no name and gives an empty text, unlike 6, which has a text of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionTypes,
    testing::Values(sConnectionCase{0, 0, "Orx USB"}, sConnectionCase{0, 1, "NA"},
                    sConnectionCase{1, 0, "Orx WiFi"}, sConnectionCase{7, 0, "Orx TCP"},
                    sConnectionCase{7, 1, "NA"}, sConnectionCase{2, 1, "Quolla Ethernet"},
                    sConnectionCase{3, 0, "Quolla WiFi"}, sConnectionCase{4, 0, "Tavero USB"},
                    sConnectionCase{5, 0, "Tavero WiFi"}, sConnectionCase{6, 0, "No arm found"},
                    sConnectionCase{20, 0, "Ventrel tracker (Morlex)"},
                    sConnectionCase{21, 0, "Ventrel tracker (QBK)"}, sConnectionCase{8, 0, ""}));

struct sModelCase {
    int32_t model, brandKind;
    const char* text;
};

class ArmModels : public testing::TestWithParam<sModelCase> {};

TEST_P(ArmModels, NameTheModelByBrandKind)
{
    EXPECT_EQ(ui::ArmModelName(GetParam().model, GetParam().brandKind), GetParam().text);
}

// One model number can carry several names: 2 is TPVx for kind 2, Helio3DBar for kind 3 and KX7
// for kind 0. A model outside the table, such as 10, gives an empty text.
INSTANTIATE_TEST_SUITE_P(Table, ArmModels,
                         testing::Values(sModelCase{1, 2, "Tri-Vane"}, sModelCase{2, 2, "TPVx"},
                                         sModelCase{2, 3, "Helio3DBar"}, sModelCase{2, 0, "KX7"},
                                         sModelCase{3, 2, "TPVx"}, sModelCase{3, 3, "KX7si"},
                                         sModelCase{4, 1, "KX7se"}, sModelCase{5, 3, "Tavero"},
                                         sModelCase{6, 0, "Tavero7"}, sModelCase{7, 2, "Palver"},
                                         sModelCase{8, 3, "Spindrel"}, sModelCase{8, 2, "TPVx"},
                                         sModelCase{9, 0, "KX7sei"}, sModelCase{10, 0, ""}));

TEST_F(StatusTexts, AnOrxArmShowsItsModelAndATrackerNoPower)
{
    ui::sStatusFacts facts;
    facts.moverExists = true;
    facts.configuredMoverType = 7;
    facts.armInfoFilled = true;
    facts.snapshotMoverType = 7;
    facts.armModel = 2;
    facts.brandKind = 3;
    facts.powerText = "Battery 80%";
    EXPECT_EQ(ui::StatusTexts(facts).machine, "Helio3DBar");
    EXPECT_EQ(ui::StatusTexts(facts).power, "Battery 80%");

    // The power text still holds the battery reading, so T10161 shows that it is passed over for a
    // tracker. The machine name now comes from the connection type instead of the arm model.
    facts.configuredMoverType = 21;
    facts.armInfoFilled = false;
    EXPECT_EQ(ui::StatusTexts(facts).machine, "Ventrel tracker (QBK)");
    EXPECT_EQ(ui::StatusTexts(facts).power, "T10161");
}

TEST_F(StatusTexts, AMoverErrorReplacesTheStatus)
{
    ui::sStatusFacts facts;
    facts.moverExists = true;
    facts.armStatusText = "Arm data valid";
    EXPECT_EQ(ui::StatusTexts(facts).status, "Arm data valid");
    // The arm status stays set, so this shows the error winning over it, led by text 10043.
    facts.lastErrorText = "Encoder 3";
    EXPECT_EQ(ui::StatusTexts(facts).status, "T10043: Encoder 3");
}

TEST_F(StatusTexts, TheMoverStatusTextFillsAnEmptyStatusWhenItSaysSo)
{
    ui::sStatusFacts facts;
    facts.moverExists = true;
    facts.moverStatusText = "Warming up";
    // The mover's own text is not enough by itself; the flag set next lets it through.
    EXPECT_EQ(ui::StatusTexts(facts).status, "");
    facts.statusTextShown = true;
    EXPECT_EQ(ui::StatusTexts(facts).status, "Warming up");
}

TEST_F(StatusTexts, ProbeNameWithoutAProbeAndWithItsFlag)
{
    ui::sStatusFacts facts;
    EXPECT_EQ(ui::StatusTexts(facts).probe, "");
    facts.armInfoFilled = true;
    EXPECT_EQ(ui::StatusTexts(facts).probe, "T10134");
    // Until a name is set, filled arm info gives text 10134. With flags at 2, text 10042 follows
    // the name in brackets.
    facts.probeName = "Ball 6 mm";
    facts.probeFlags = 2;
    EXPECT_EQ(ui::StatusTexts(facts).probe, "Ball 6 mm (T10042)");
}

TEST_F(StatusTexts, ProgressShowsOnlyForALongOperation)
{
    ui::sStatusFacts facts;
    facts.statusMessageKind = 3;
    facts.statusMessageProgress = 40;
    EXPECT_TRUE(ui::StatusTexts(facts).progressShown);
    EXPECT_EQ(ui::StatusTexts(facts).progress, 40);
    // The progress stays at 40, so the kind alone hides it.
    facts.statusMessageKind = 2;
    EXPECT_FALSE(ui::StatusTexts(facts).progressShown);
}

}  // namespace

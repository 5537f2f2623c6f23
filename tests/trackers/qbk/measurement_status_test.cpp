/*
 * Covers the small decisions the mover takes from tracker state: measurement status to state and
 * message, probe condition to a text id, record type to position flags, and button changes to a
 * press. All are called as plain functions whose results depend on their arguments, so tables of
 * cases are enough.
 */
#include "trackers/qbk/measurement_status.h"

#include <gtest/gtest.h>

#include "trackers/qbk/position_flags.h"

namespace {

std::vector<sQBKPrecondition> OnePrecondition()
{
    return {sQBKPrecondition{u"Laser warming up", 7, u"second", u"Warm-up"}};
}

TEST(QBKMeasurementStatus, StatusToStateAndText)
{
    struct Case {
        int32_t status;
        bool withPrecondition;
        uint32_t state;
        std::string text;
    };
    // Status 0, 1 and 2 map to states 2, 3 and 1. Status 5 is unknown: it keeps the caller's state
    // (99) but still rewrites the text.
    const Case cases[] = {
        {0, true, 2, ""},
        {1, true, 3, ""},
        {2, true, 1, "Laser warming up\r\n"},
        {2, false, 1, ""},
        {5, true, 99, "Laser warming up\r\n"},
        {5, false, 99, ""},
    };
    for (const auto& c : cases) {
        // Both outputs start with marker values, so a text that is not cleared or a state that is
        // not written shows up.
        std::string text = "old";
        uint32_t state = 99;
        MeasurementStatusToState(
            c.status, c.withPrecondition ? OnePrecondition() : std::vector<sQBKPrecondition>{}, text, state);
        EXPECT_EQ(state, c.state) << c.status;
        EXPECT_EQ(text, c.text) << c.status;
    }
}

TEST(QBKStatusText, PriorityTable)
{
    struct Case {
        uint64_t probeId;
        bool identified;
        uint32_t flags;
        std::optional<uint32_t> id;
    };
    // The checks rank in order: no probe id, then not identified, then flag 4 missing, then flag 8
    // missing. Flags 8 therefore give 60036, flags 4 give 60037, and 12 leaves nothing to report.
    const Case cases[] = {
        {0, false, 0, 30023}, {0, true, 12, 30023}, {5, false, 12, 30057},       {5, true, 0, 60036},
        {5, true, 8, 60036},  {5, true, 4, 60037},  {5, true, 12, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeStatusTextId(c.probeId, c.identified, c.flags), c.id)
            << c.probeId << " " << c.identified << " " << c.flags;
}

TEST(QBKStatusText, NotReadyShowsTheFirstPreconditionsStatusText)
{
    EXPECT_EQ(PreconditionStatusText(OnePrecondition()), u"Warm-up");
    EXPECT_EQ(PreconditionStatusText({}), std::nullopt);
}

TEST(QBKPositionFlags, FlagsTable)
{
    struct Case {
        int32_t probeType;
        uint32_t type;
        uint8_t dro;
        uint32_t flags;
    };
    // Type 20 accepts record types 0 and 2, type 21 accepts 1 and 3, and type 23 only 1. A record
    // with bDRO set gets no flags even where its type fits.
    const Case cases[] = {
        {20, 0, 0, 3}, {20, 2, 0, 3},
        {20, 1, 0, 0}, {20, 3, 0, 0},
        {20, 0, 1, 0}, {21, 1, 0, 3},
        {21, 3, 0, 3}, {21, 0, 0, 0},
        {23, 1, 0, 3}, {23, 2, 0, 0},
        {22, 0, 0, 0}, {24, 1, 0, 0},
        {20, 4, 0, 0}, {20, sQBKMeasurementRecord::kNoRecord, 0, 0},
    };
    for (const auto& c : cases) {
        sQBKMeasurementRecord r;
        r.Type = c.type;
        r.bDRO = c.dro;
        EXPECT_EQ(MeasurementPositionFlags(c.probeType, r), c.flags)
            << c.probeType << " " << c.type << " " << int(c.dro);
    }
    EXPECT_TRUE(ProbeTypeKeepsValidBit(20));
    EXPECT_TRUE(ProbeTypeKeepsValidBit(23));
    EXPECT_FALSE(ProbeTypeKeepsValidBit(22));
    EXPECT_FALSE(ProbeTypeKeepsValidBit(24));
}

TEST(QBKPositionFlags, OnlyANewPressOfAOrBCounts)
{
    using B = std::array<uint8_t, 4>;
    // The first array is the current state, the second the previous one; a press is a change from
    // 0 to 1.
    EXPECT_TRUE(IsButtonPress(B{1, 0, 0, 0}, B{0, 0, 0, 0}));
    EXPECT_TRUE(IsButtonPress(B{0, 1, 0, 0}, B{0, 0, 0, 0}));
    EXPECT_FALSE(IsButtonPress(B{1, 0, 0, 0}, B{1, 0, 0, 0}));  // held
    EXPECT_FALSE(IsButtonPress(B{0, 0, 1, 1}, B{0, 0, 0, 0}));  // C and D do not measure
}

}  // namespace

/*
 * Checks how the tracker state hands its records on: as serialised bytes in fixed text areas of
 * the private arm information, and as codes sent to a callback. A test sets records through the
 * state, calls WriteSerialisedForms where it looks at bytes, and compares the areas or the
 * collected codes. Setting a record sends its code at once, while the areas change only when the
 * forms are written.
 */
#include "trackers/qbk/tracker_state.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

class QBKTrackerState : public ::testing::Test {
protected:
    // Declared before state, whose callback appends to it.
    std::vector<uint32_t> codes;
    cQBKTrackerState state{[this](uint32_t code) { codes.push_back(code); }};
    sPrivArmInfo info{};
};

TEST_F(QBKTrackerState, SerialisedFormsGoToTheirAreasOfThePrivateArmInformation)
{
    state.SetTrackerInfo(u"Name", u"Product", u"1234", u"", u"1.0");
    state.SetCompensation(u"a", u"b", u"c", 1.25);
    state.SetEnvironment(sQBKEnvironment(20, 1013, 40));
    state.WriteSerialisedForms(info);

    const std::string tracker = state.TrackerInfo().GetSerialised();
    // The length is given explicitly because the form contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(std::string(info.szTrackerText1, tracker.size()), tracker);
    EXPECT_EQ(info.szTrackerText1[tracker.size()], '\0');
    const std::string environment = state.Environment().GetSerialised();
    ASSERT_EQ(environment.size(), 60u);
    EXPECT_EQ(std::string(info.szTrackerText3, 60), environment);
    // The compensation form: header, "a", "b", "c" and the double.
    EXPECT_EQ(std::memcmp(info.szTrackerText2 + 36, "\x01\0\0\0a\0", 6), 0);
    // Code 0 comes from the tracker information and 3 from the environment; the compensation set
    // between them adds none.
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 3}));
}

TEST_F(QBKTrackerState, AFormLongerThanItsAreaIsNotCopied)
{
    // Filled with a visible character, so that an area left alone can be told from one that was
    // cleared.
    std::memset(info.szTrackerText1, 'x', sizeof(info.szTrackerText1));
    // 36 + 5 * 4 + 2 * 73 = 202 bytes: above 200.
    state.SetTrackerInfo(std::u16string(73, u'n'), u"", u"", u"", u"");
    state.WriteSerialisedForms(info);
    EXPECT_EQ(info.szTrackerText1[0], 'x');
    EXPECT_EQ(info.szTrackerText1[200], 'x');

    // 36 + 5 * 4 + 2 * 72 = 200 still fits, and the terminating zero goes to index 200.
    state.SetTrackerInfo(std::u16string(72, u'n'), u"", u"", u"", u"");  // exactly 200
    state.WriteSerialisedForms(info);
    // 22 is the first byte of the header, so the form was copied from its start.
    EXPECT_EQ(info.szTrackerText1[0], 22);
    EXPECT_EQ(info.szTrackerText1[200], '\0');
}

TEST_F(QBKTrackerState, ClearedCompensationIsAnEmptyRecordsForm)
{
    state.SetCompensation(u"a", u"b", u"c", 1.25);
    state.ClearCompensation();
    state.WriteSerialisedForms(info);
    sQBKCompensation empty;
    const std::string form = empty.GetSerialised();
    EXPECT_EQ(std::string(info.szTrackerText2, form.size()), form);
    EXPECT_TRUE(codes.empty());  // the compensation tells the widget nothing
}

TEST_F(QBKTrackerState, PreconditionsReplaceTheListAndTellTheWidget)
{
    state.SetPreconditions({sQBKPrecondition{u"a", 1, u"b", u"c"}});
    // An empty list is a change like any other: it replaces the entry set before and sends code 1
    // again.
    state.SetPreconditions({});
    EXPECT_TRUE(state.Preconditions().empty());
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, 1}));
}

}  // namespace

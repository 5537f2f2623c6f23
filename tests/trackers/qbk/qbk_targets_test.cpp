// The target map and the selection rule of the QBK mover's targets, on a fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "platform/clock.h"
#include "trackers/qbk/qbk_targets.h"

namespace {

// The identifier repeats the key under which the tests store the target; fields other than the
// type keep their defaults.
sQBKTarget TargetOfType(const std::u16string& guid, int32_t type)
{
    sQBKTarget target;
    target.Set(&sQBKTarget::mIdentifier, guid);
    target.Set(&sQBKTarget::mProbeType, type);
    return target;
}

// The scanner "wvn" is the applied probe of `targets` (besides the targets `more` adds).
void ScannerApplied(cQBKTargets& targets, const std::function<void(QBKTargetMap&)>& more = {})
{
    targets.Rebuild([&](QBKTargetMap& map) {
        map[u"wvn"] = TargetOfType(u"wvn", 24);
        // `more` is empty by default, and calling an empty std::function would throw
        // std::bad_function_call.
        if (more) more(map);
    });
    const std::u16string scanner = u"wvn";
    // With false the selection takes effect at once instead of waiting. Marking the same key as
    // applied next means that ChangeRequested starts out false.
    targets.Select(&scanner, false);
    targets.SetApplied(scanner);
}

struct sSelectionCase {
    // Also the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool scannerCurrent;
    std::optional<std::u16string> key;  // none: no target
    eQBKSelection expected;
    // An empty key stands for no target.
    std::u16string selectedAfter;
    bool pendingAfter;
};

void PrintTo(const sSelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class QBKTargetSelection : public ::testing::TestWithParam<sSelectionCase> {
protected:
    QBKTargetSelection()
    {
        ScannerApplied(targets,
                       [](QBKTargetMap& map) { map[u"reflector"] = TargetOfType(u"reflector", 20); });
        // A change away from the scanner is waiting.
        targets.Select(nullptr, true);
    }
    // Declared before `targets`, which is constructed from it: members are initialised in the
    // order of declaration.
    platform::FakeClock clock;
    cQBKTargets targets{clock};
};

TEST_P(QBKTargetSelection, Table)
{
    const sSelectionCase& c = GetParam();
    ASSERT_TRUE(targets.IsPending());
    // A null pointer is how Select is told that no target is seen.
    const std::u16string* key = c.key ? &*c.key : nullptr;
    EXPECT_EQ(targets.Select(key, c.scannerCurrent), c.expected);
    EXPECT_EQ(targets.SelectedKey(), c.selectedAfter);
    EXPECT_EQ(targets.IsPending(), c.pendingAfter);
}

// While the scanner is current, only an unknown or a missing target waits, and the selection stays
// on "wvn" meanwhile. Seeing "wvn" again cancels the wait, and the known "reflector" replaces it
// at once. With another probe current nothing waits, and each selection also drops the change that
// was pending.
INSTANTIATE_TEST_SUITE_P(
    Cases, QBKTargetSelection,
    ::testing::Values(
        sSelectionCase{"SameScannerCancels", true, u"wvn", eQBKSelection::PendingCancelled, u"wvn", false},
        sSelectionCase{"KnownOtherIsImmediate", true, u"reflector", eQBKSelection::Selected, u"reflector",
                       false},
        sSelectionCase{"UnknownWaits", true, u"new", eQBKSelection::PendingRecorded, u"wvn", true},
        sSelectionCase{"NoTargetWaits", true, std::nullopt, eQBKSelection::PendingRecorded, u"wvn", true},
        sSelectionCase{"OtherProbeUnknownIsImmediate", false, u"new", eQBKSelection::Selected, u"new", false},
        sSelectionCase{"OtherProbeNoTargetIsImmediate", false, std::nullopt, eQBKSelection::Selected, u"",
                       false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(QBKTargetChange, PendingAppliedStrictlyAfterTheDelay)
{
    platform::FakeClock clock;
    cQBKTargets targets(clock);
    ScannerApplied(targets);
    const std::u16string unknown = u"unknown";
    ASSERT_EQ(targets.Select(&unknown, true), eQBKSelection::PendingRecorded);
    // The unknown target got a default record.
    EXPECT_EQ(targets.Record(unknown).mProbeType, 0);
    // Exactly the delay is not enough. One millisecond more makes the change due, which shows that
    // the comparison is strict.
    clock.Advance(std::chrono::milliseconds(cQBKTargets::kTargetChangeDelayMs));
    EXPECT_FALSE(targets.ApplyDuePending(false));
    EXPECT_FALSE(targets.ChangeRequested());
    clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(targets.ApplyDuePending(false));
    EXPECT_EQ(targets.SelectedKey(), unknown);
    EXPECT_FALSE(targets.IsPending());
    EXPECT_TRUE(targets.ChangeRequested());
}

TEST(QBKTargetChange, NotAppliedWhileCapturing)
{
    platform::FakeClock clock;
    cQBKTargets targets(clock);
    const std::u16string scanner = u"wvn";
    ScannerApplied(targets);
    targets.Select(nullptr, true);
    clock.Advance(std::chrono::milliseconds(20000));
    // Capturing holds the change back without dropping it: the next call, with false and no
    // further clock advance, applies it.
    EXPECT_FALSE(targets.ApplyDuePending(true));
    EXPECT_EQ(targets.SelectedKey(), scanner);
    EXPECT_TRUE(targets.ApplyDuePending(false));
    EXPECT_EQ(targets.SelectedKey(), u"");
}

TEST(QBKTargetChange, ScannerSeenAgainWithinTheDelayCancels)
{
    platform::FakeClock clock;
    cQBKTargets targets(clock);
    const std::u16string scanner = u"wvn";
    ScannerApplied(targets);
    targets.Select(nullptr, true);
    clock.Advance(std::chrono::milliseconds(3000));
    // The cancelled change does not come back: after another 3000 ms nothing is due, and the
    // selection still equals the applied target.
    EXPECT_EQ(targets.Select(&scanner, true), eQBKSelection::PendingCancelled);
    clock.Advance(std::chrono::milliseconds(3000));
    EXPECT_FALSE(targets.ApplyDuePending(false));
    EXPECT_FALSE(targets.ChangeRequested());
}

TEST(QBKTargetForm, CopiedWithoutTerminatorOnlyWhenItFits)
{
    platform::FakeClock clock;
    cQBKTargets targets(clock);
    const std::u16string key = u"reflector";
    sQBKTarget reflector = TargetOfType(key, 20);
    targets.Rebuild([&](QBKTargetMap& map) { map[key] = reflector; });
    char area[801];
    // The filler shows which bytes a copy has written.
    std::fill(std::begin(area), std::end(area), 'x');
    targets.CopySelectedForm(area);  // nothing selected: untouched
    EXPECT_EQ(area[0], 'x');
    targets.Select(&key, false);
    targets.CopySelectedForm(area);
    const std::string form = reflector.GetSerialised();
    EXPECT_EQ(std::string(area, form.size()), form);
    // The byte after the form keeps its filler, so a reader of the area gets no terminating zero
    // to find the end by.
    EXPECT_EQ(area[form.size()], 'x');

    // A form longer than the area is not copied at all.
    std::fill(std::begin(area), std::end(area), 'x');
    sQBKTarget big = reflector;
    // The 500-character name pushes the form over 800 bytes; the ASSERT_GT below confirms this, so
    // that the test cannot pass with a form that fits.
    big.Set(&sQBKTarget::mName, std::u16string(500, u'n'));
    targets.Rebuild([&](QBKTargetMap& map) { map[key] = big; });
    ASSERT_GT(big.GetSerialised().size(), 800u);
    targets.CopySelectedForm(area);
    EXPECT_EQ(area[0], 'x');
}

}  // namespace

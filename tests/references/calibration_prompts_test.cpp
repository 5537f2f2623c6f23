/*
 * Drives the two calibration prompts by calling their handlers directly, without a window. The
 * method prompt turns a probe type and three arm values into enabled buttons, a recommended one
 * and, after a click, a method code. The reminder prompt turns the operator's choice into a
 * keep-silent policy, which it writes through CKeltSettings; the tests read it back with a second
 * object. In both, OnInitDialog comes before the clicks, and a handler that returns 0 leaves the
 * prompt open. Test translations give "T" and the text's number, so the checks name texts by
 * number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "foundation/operator/ui_services.h"
#include "foundation/settings/kelt_settings.h"
#include "references/calibration_method_prompt.h"
#include "references/calibration_reminder_prompt.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/support/test_translations.h"

namespace {

using testing::HasSubstr;

// Loads the texts once per process, however many tests call it. The flag is set before the load,
// so a load that fails is not tried again.
void LoadPromptTranslations()
{
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    testsupport::LoadTestTranslations(
        {10003u, 15600u, 15601u, 15602u, 15603u, 15604u, 15605u, 15606u, 31107u}, "prompts_test.trn");
}

// ---- The method prompt --------------------------------------------------------------

std::set<int> EnabledMethods(const cProbeCalibrationConfigDlg& prompt)
{
    // A set, so the order in which the prompt lists its buttons does not matter.
    std::set<int> enabled;
    for (const auto& button : prompt.Buttons())
        if (button.bEnabled && button.bVisible) enabled.insert(button.nId);
    return enabled;
}

// Runs a table of inputs through OnInitDialog and checks the enabled buttons, the recommended one,
// its caption mark and the default button.
TEST(CalibrationMethodPrompt, ProbeTypeAndArmValuesGiveTheEnabledAndRecommendedMethods)
{
    LoadPromptTranslations();
    using D = cProbeCalibrationConfigDlg;
    struct Case {
        int32_t type, value1, value2, value3;
        std::set<int> enabled;
        int recommended;
    };
    // Two conditions shrink the choice, and they add up. Value 1 equal to 1 with value 2 of 2 or
    // more removes the methods with a reference. For types 12 and 13 some values 3 remove the
    // plane methods: 8 for type 12 and 1 for type 13, while 3 leaves them for type 13. So {12, 1,
    // 2, 8} keeps the sphere alone. Types 12 and 13 recommend the sphere with reference while it
    // is enabled, and the plain sphere otherwise.
    const Case cases[] = {
        {2,
         0,
         0,
         0,
         {D::kIdSinglePoint, D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphere},
        // The probe adapter is in use (value 2 >= 2 and value 1 == 1): no reference-probe methods.
        {2, 1, 2, 0, {D::kIdSinglePoint, D::kIdSphere, D::kIdPlane}, D::kIdSphere},
        {2,
         1,
         1,
         0,
         {D::kIdSinglePoint, D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphere},
        {2,
         2,
         3,
         0,
         {D::kIdSinglePoint, D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphere},
        // Arm value 3 only matters to scanners.
        {2,
         0,
         0,
         8,
         {D::kIdSinglePoint, D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphere},
        {10,
         0,
         0,
         0,
         {D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphere},
        {12,
         0,
         0,
         0,
         {D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphereWithReference},
        {12, 0, 0, 8, {D::kIdSphere, D::kIdSphereWithReference}, D::kIdSphereWithReference},
        {12, 1, 2, 8, {D::kIdSphere}, D::kIdSphere},
        {13, 0, 0, 1, {D::kIdSphere, D::kIdSphereWithReference}, D::kIdSphereWithReference},
        {13, 1, 3, 0, {D::kIdSphere, D::kIdPlane}, D::kIdSphere},
        {13,
         0,
         0,
         3,
         {D::kIdSphere, D::kIdPlane, D::kIdSphereWithReference, D::kIdPlaneWithReference},
         D::kIdSphereWithReference},
        {24, 0, 0, 0, {D::kIdSphere}, D::kIdSphere},
        {24, 0, 0, 2, {D::kIdSphere}, D::kIdSphere},
        {0, 0, 0, 0, {}, 0},
        {1, 0, 0, 0, {}, 0},
        {11, 0, 0, 0, {}, 0},
        {20, 0, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        D prompt;
        prompt.m_nProbeType = c.type;
        prompt.m_nArmValue1 = c.value1;
        prompt.m_nArmValue2 = c.value2;
        prompt.m_nArmValue3 = c.value3;
        // The inputs are set before this call, which works out the buttons from them. It succeeds
        // also for types that have no method.
        ASSERT_TRUE(prompt.OnInitDialog());
        const std::string name = "type " + std::to_string(c.type) + " values " + std::to_string(c.value1) +
                                 "," + std::to_string(c.value2) + "," + std::to_string(c.value3);
        EXPECT_EQ(EnabledMethods(prompt), c.enabled) << name;
        EXPECT_EQ(prompt.m_nRecommended, c.recommended) << name;
        // This button exists but stays disabled and hidden for every type in the table.
        const auto* hidden = prompt.Button(D::kIdSinglePointWithReference);
        EXPECT_FALSE(hidden->bEnabled || hidden->bVisible) << name;
        for (const auto& button : prompt.Buttons()) {
            const bool marked = button.strCaption.ends_with(" T31107");
            // Checks both directions: the recommended button has the mark and the others lack it.
            // With a recommendation of 0 no button may have it.
            EXPECT_EQ(marked, button.nId == c.recommended) << name << " button " << button.nId;
        }
        // The default button is set in OnShown, not in OnInitDialog, so it is still 0 here.
        EXPECT_EQ(prompt.DefaultButton(), 0) << name;
        prompt.OnShown();
        EXPECT_EQ(prompt.DefaultButton(), c.recommended) << name;
    }
}

TEST(CalibrationMethodPrompt, AMethodButtonEndsWithItsCodeAndCancelLeavesNoMethod)
{
    LoadPromptTranslations();
    using D = cProbeCalibrationConfigDlg;
    // A method with a reference has the code of the plain one plus 1: sphere 20 and 21, plane 30
    // and 31.
    const std::pair<int, int32_t> codes[] = {{D::kIdSinglePoint, 10},
                                             {D::kIdSphere, 20},
                                             {D::kIdPlane, 30},
                                             {D::kIdSphereWithReference, 21},
                                             {D::kIdPlaneWithReference, 31}};
    for (const auto& [id, code] : codes) {
        D prompt;
        // Type 2 with arm values left alone enables all five methods, so each click is accepted.
        prompt.m_nProbeType = 2;
        prompt.OnInitDialog();
        EXPECT_EQ(prompt.OnBnClickedMethod(id), D::kIdOk) << id;
        EXPECT_EQ(prompt.m_nMethod, code) << id;
    }
    // Type 24 enables the sphere alone, which leaves the plane button to be refused.
    D scanner;
    scanner.m_nProbeType = 24;
    scanner.OnInitDialog();
    EXPECT_EQ(scanner.OnBnClickedMethod(D::kIdPlane), 0);  // disabled: the prompt stays open
    EXPECT_EQ(scanner.OnBnClickedMethod(D::kIdSinglePointWithReference), 0);
    // An id that belongs to no button is refused in the same way as a disabled one.
    EXPECT_EQ(scanner.OnBnClickedMethod(4711), 0);
    // A refused click must not leave its code behind, since the caller would take it for a chosen
    // method.
    EXPECT_EQ(scanner.m_nMethod, 0);
    EXPECT_EQ(scanner.OnBnClickedCancel(), D::kIdCancel);
    EXPECT_EQ(scanner.m_nMethod, 0);
}

// ---- The reminder prompt --------------------------------------------------------------

class RecordingBox : public ui::IMessageBox {
public:
    // Records the text, caption and flags as one string, with the flags in decimal, and returns at
    // once, so no test waits for an operator.
    int Show(const std::string& text, const std::string& caption, uint32_t flags) override
    {
        shown.push_back(text + "|" + caption + "|" + std::to_string(flags));
        return 1;
    }
    std::vector<std::string> shown;
};

// Gives the tests a known stored policy, a fixed clock and a recording message box.
class ReminderPrompt : public ::testing::Test {
protected:
    ReminderPrompt()
    {
        LoadPromptTranslations();
        // "Indefinitely" is the starting point so that a write shows as a change and a refused
        // write shows as this value still standing.
        settings.m_Arm.eKeepSilentPolicyValue = KEEP_SILENT_INDEFINITELY;
        EXPECT_TRUE(settings.WriteArm(ARM_SETTINGS_ALL));
    }

    // The Arm area as stored.
    sArmSettings Stored()
    {
        // Reads with a fresh object, so the result is what was stored and not what the prompt left
        // in the settings object in memory.
        CKeltSettings read;
        EXPECT_TRUE(read.Read(SETTINGS_AREA_ARM));
        return read.m_Arm;
    }

    // Local time is UTC + 2 hours: 2026-03-04 11:05:07.042 local.
    platform::FakeClock clock{1772615107042, 1000, 120};
    CKeltSettings settings;
    RecordingBox box;
};

TEST_F(ReminderPrompt, OpensWarningEveryTimeAndCalibrateStoresPolicyZero)
{
    cOrlantCalibrateDlg prompt(settings, clock, &box);
    ASSERT_TRUE(prompt.OnInitDialog());
    EXPECT_EQ(prompt.QuestionText(), "T15605");
    EXPECT_THAT(prompt.Entries(), testing::ElementsAre("T15600", "T15601", "T15602", "T15603", "T15604"));
    // The prompt opens on "warn every time" even though the stored policy is to keep silent
    // indefinitely.
    EXPECT_TRUE(prompt.IsWarnEveryTimeChecked());
    EXPECT_FALSE(prompt.IsKeepQuietChecked());
    EXPECT_FALSE(prompt.IsEntryListEnabled());
    // The two choices exclude each other, and the entry list can be used only while "keep quiet"
    // is chosen.
    prompt.OnBnClickedKeepQuiet();
    EXPECT_TRUE(prompt.IsEntryListEnabled());
    EXPECT_FALSE(prompt.IsWarnEveryTimeChecked());
    prompt.OnBnClickedWarnEveryTime();
    EXPECT_FALSE(prompt.IsEntryListEnabled());

    EXPECT_EQ(prompt.OnBnClickedCalibrate(), cOrlantCalibrateDlg::kIdCalibrate);
    // The policy must change in the caller's settings object as well as in storage.
    EXPECT_EQ(settings.m_Arm.eKeepSilentPolicyValue, KEEP_SILENT_NO);
    EXPECT_EQ(Stored().eKeepSilentPolicyValue, KEEP_SILENT_NO);
    EXPECT_TRUE(box.shown.empty());
}

TEST_F(ReminderPrompt, EachEntryStoresItsPolicyAndDatesFollowTheClock)
{
    // The fields of the date are year, month, day of week, day, hour, minute, second and
    // millisecond. From 4 March 11:05:07.042 local time, entry 2 reaches 5 March and entry 3
    // reaches 11 March, at the same time of day.
    struct Case {
        int entry;
        eKeepSilentPolicy policy;
        platform::SystemTime until;  // for policy 3
    };
    const Case cases[] = {
        {0, KEEP_SILENT_UNTIL_NEW_PROBE, {}},
        {1, KEEP_SILENT_UNTIL_NEW_ARM, {}},
        {2, KEEP_SILENT_UNTIL_DATE, {2026, 3, 4, 5, 11, 5, 7, 42}},
        {3, KEEP_SILENT_UNTIL_DATE, {2026, 3, 3, 11, 11, 5, 7, 42}},
        {4, KEEP_SILENT_INDEFINITELY, {}},
    };
    // The stored policy carries over from case to case. Neighbouring cases differ in policy or
    // date, so the last one proves a write although it equals the starting value.
    for (const Case& c : cases) {
        cOrlantCalibrateDlg prompt(settings, clock, &box);
        prompt.OnInitDialog();
        prompt.OnBnClickedKeepQuiet();
        prompt.SelectEntry(c.entry);
        EXPECT_EQ(prompt.OnBnClickedContinue(), cOrlantCalibrateDlg::kIdContinue) << c.entry;
        const sArmSettings stored = Stored();
        EXPECT_EQ(stored.eKeepSilentPolicyValue, c.policy) << c.entry;
        if (c.policy == KEEP_SILENT_UNTIL_DATE) {
            platform::SystemTime expected = c.until;
            platform::SystemTime got = stored.stKeepSilentUntil;
            // Cleared on both sides, so the day of week is left out of the comparison.
            expected.wDayOfWeek = got.wDayOfWeek = 0;
            EXPECT_EQ(got, expected) << c.entry;
        }
    }
    EXPECT_TRUE(box.shown.empty());
}

// Covers a choice that is not complete: "keep quiet" is on but no entry is picked, so there is no
// policy to store.
TEST_F(ReminderPrompt, KeepQuietWithoutAnEntryShowsWhyAndStaysOpen)
{
    cOrlantCalibrateDlg prompt(settings, clock, &box);
    prompt.OnInitDialog();
    prompt.OnBnClickedKeepQuiet();
    testsupport::GlobalLogCapture log;
    EXPECT_EQ(prompt.OnBnClickedCalibrate(), 0);
    EXPECT_TRUE(prompt.EntryListHasFocus());
    EXPECT_THAT(box.shown, testing::ElementsAre("T15606|KeltService|65584"));
    EXPECT_THAT(log.Text(), HasSubstr("cOrlantCalibrateDlg::StoreSettings("));
    // Still the value from the fixture, so nothing was written before the refusal.
    EXPECT_EQ(Stored().eKeepSilentPolicyValue, KEEP_SILENT_INDEFINITELY);
    // The operator picks an entry and tries again.
    prompt.SelectEntry(0);
    // The same prompt accepts a second try, and Calibrate stores the picked policy, not policy
    // zero, while "keep quiet" is chosen.
    EXPECT_EQ(prompt.OnBnClickedCalibrate(), cOrlantCalibrateDlg::kIdCalibrate);
    EXPECT_EQ(Stored().eKeepSilentPolicyValue, KEEP_SILENT_UNTIL_NEW_PROBE);
}

// Sets two failures side by side: a write that fails still closes the prompt, but a date that
// cannot be worked out keeps it open with a message.
TEST_F(ReminderPrompt, AFailedWriteIsOnlyLoggedAndADateOutOfRangeKeepsThePromptOpen)
{
    cOrlantCalibrateDlg prompt(settings, clock, &box);
    prompt.OnInitDialog();
    {
        testsupport::GlobalLogCapture log;
        settings.m_Arm.eType = static_cast<eMoverType>(99);  // the area cannot be written
        EXPECT_EQ(prompt.OnBnClickedContinue(), cOrlantCalibrateDlg::kIdContinue);
        EXPECT_THAT(log.Text(), HasSubstr("Error|KeltSettings.WriteArm -> FALSE"));
        EXPECT_TRUE(box.shown.empty());
        // Restored so that the refusal below comes from the date and not from the arm type.
        settings.m_Arm.eType = MOVER_ORX_USB;
    }
    // A clock before the calendar's first year gives a local time that does not convert.
    clock.SetNow(platform::SystemTimeToUnixMillis({1600, 6, 0, 1, 12, 0, 0, 0}));
    prompt.OnBnClickedKeepQuiet();
    // Entry 3 needs a date counted from the clock, which brings the failing conversion into play.
    prompt.SelectEntry(3);
    EXPECT_EQ(prompt.OnBnClickedContinue(), 0);
    EXPECT_THAT(box.shown, testing::ElementsAre("bretcode != FALSE|KeltService|65584"));
    // Neither attempt changed the store: the first write failed, and the second stopped at the
    // date.
    EXPECT_EQ(Stored().eKeepSilentPolicyValue, KEEP_SILENT_INDEFINITELY);
}

}  // namespace

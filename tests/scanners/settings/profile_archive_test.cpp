// The profile files: element names and order, class versions, arrays, every
// default table row through a file and back, and files of the earlier version.
#include <functional>
#include <memory>
#include <regex>
#include <string_view>

#include "scanners/settings/mover_scanner.h"
#include "scanners/settings/profile_brx.h"
#include "scanners/settings/profile_names.h"
#include "scanners/settings/profile_qzx.h"
#include "tests/scanners/settings/scanning_settings_fixture.h"

namespace {

// A deleted profile object must take its family's members with it.
static_assert(std::has_virtual_destructor_v<cScanner>);

// The names of the direct children of the first element named `parent`.
std::vector<std::string> ChildElements(const std::string& xml, const std::string& parent)
{
    std::vector<std::string> names;
    std::smatch match;
    // The space or bracket after the name keeps a prefix from matching: "cScanner" must not find
    // "<cScannerBrx". If the parent is absent, the list stays empty.
    if (!std::regex_search(xml, match, std::regex("<" + parent + "[ >]"))) return names;
    std::size_t at = static_cast<std::size_t>(match.position(0));
    at = xml.find('>', at) + 1;
    // Number of elements open below the parent. For LatchParameters, "count" is recorded at depth
    // 0 and closed again, then "item" is recorded at depth 0, while the "iType" inside it is met
    // at depth 1 and skipped.
    int depth = 0;
    while (true) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string::npos) break;
        const std::size_t close = xml.find('>', open);
        const std::string tag = xml.substr(open + 1, close - open - 1);
        at = close + 1;
        // A closing tag met at depth 0 belongs to the parent itself and ends the scan. Any other
        // closing tag goes back up one level.
        if (tag[0] == '/') {
            if (depth == 0) break;
            --depth;
            continue;
        }
        // Cuts off attributes and the slash of a self-closing tag. Without either, find_first_of
        // gives npos and the whole tag is the name.
        const std::string name = tag.substr(0, tag.find_first_of(" /"));
        if (depth == 0) names.push_back(name);
        // A self-closing tag has no closing partner, so counting it would leave the depth too high
        // for the rest of the scan.
        if (tag.back() != '/') ++depth;
    }
    return names;
}

// The value of `attribute` on the first element named `element`.
std::string Attribute(const std::string& xml, const std::string& element, const std::string& attribute)
{
    std::smatch match;
    // The space after the element name excludes longer names with the same start, and [^>]* keeps
    // the match inside one start tag.
    const std::regex pattern("<" + element + " [^>]*" + attribute + "=\"([^\"]*)\"");
    // The fallback text separates a missing attribute from one that is present but empty.
    return std::regex_search(xml, match, pattern) ? match[1].str() : "<none>";
}

// Adds a mover for each branch used here and a helper that saves through WriteProfile, so the
// tests examine and damage the same text that ReadProfile later loads. The movers are members and
// therefore outlive the profiles that the test bodies build on them.
class ProfileArchiveTest : public ScanningSettingsTest {
protected:
    // Saves `profile` under `name` and returns the file's text.
    std::string Saved(cScanner& profile, const std::string& name)
    {
        // WriteProfile takes the file name from this member. It is set here, after the caller's
        // SetDefaults, because SetDefaults can clear it.
        profile.sSelectedProfileName = name;
        // A fatal ASSERT is not possible in a function that returns a value, so a failed write is
        // reported and the helper goes on.
        EXPECT_EQ(profile.WriteProfile(), 0u);
        return FileText(File(profile, name));
    }
    static std::filesystem::path File(const cScanner& profile, const std::string& name)
    {
        // GetProfilesFolder gives a path with backslashes, which has to be converted before the
        // file system of the test platform can use it.
        return platform::ToNativePath(profile.GetProfilesFolder() + "\\" + name + ".xml");
    }

    cMoverScanner m_Qz{0, 12};
    cMoverScanner m_Brx{0, 13};
    cMoverScanner m_Wvn{21, 24};
};

TEST_F(ProfileArchiveTest, BrxElementsInTheirOrderAndVersions)
{
    cScannerBrx profile(&m_Brx, 41);
    profile.SetDefaults(41, BUILTIN_PROFILE_SURFACE);
    const std::string xml = Saved(profile, "BuiltIn.Surface");
    // The order belongs to the format: a Boost XML archive is loaded in the sequence in which it
    // was saved. Moving a member, or adding one without a new class version, makes existing files
    // unreadable. The base class comes first, as a nested element.
    EXPECT_EQ(ChildElements(xml, "cScannerBrx"),
              (std::vector<std::string>{"cScanner", "iScanMode", "iScanSensitivity", "iAcquisitionMode",
                                        "iEFMBufferSize", "iGravityRevision", "iPointFiltering",
                                        "iLineFiltering", "DataCombinationMethod", "LatchParameters",
                                        "bGiveProbeMatrixToAddLatchPoint", "iQualityFilterIfNormalGain",
                                        "iQualityFilterIfHighGain", "iGravityRevisionAveraging", "iHDScale",
                                        "iIndicatorType", "iZMoverFilterNumber", "dZMoverFilterZLimit"}));
    EXPECT_EQ(
        ChildElements(xml, "cScanner"),
        (std::vector<std::string>{"iInterpolationUpScaling", "dInterpolationTolerance0",
                                  "dInterpolationTolerance1", "dInterpolationTolerance2", "dMaxProbeSpeed"}));
    // An array is stored as its count followed by one item per element, so six latches give seven
    // children.
    EXPECT_EQ(ChildElements(xml, "LatchParameters"),
              (std::vector<std::string>{"count", "item", "item", "item", "item", "item", "item"}));
    EXPECT_EQ(ChildElements(xml.substr(xml.find("<item")), "item"),
              (std::vector<std::string>{"iType", "iFrequency"}));
    EXPECT_NE(xml.find("<count>6</count>"), std::string::npos);
    // Base and derived class carry separate versions. The two newest BRX members raised only the
    // derived one, so the base stays at 0.
    EXPECT_EQ(Attribute(xml, "cScannerBrx", "version"), "1");
    EXPECT_EQ(Attribute(xml, "cScanner", "version"), "0");
}

TEST_F(ProfileArchiveTest, QzxElementsInTheirOrderAndVersions)
{
    cScannerQzx profile(&m_Qz, 0);
    profile.SetDefaults(0, BUILTIN_PROFILE_DEFAULT);
    const std::string xml = Saved(profile, "BuiltIn.Default");
    // The list is compared with its order, since loading depends on it. Both work distance arrays
    // come right after the member that counts their used entries.
    EXPECT_EQ(ChildElements(xml, "cScannerQzx"), (std::vector<std::string>{"cScanner",
                                                                           "iScanMode",
                                                                           "dwExposureTimeMode",
                                                                           "dwExposureTimeValue",
                                                                           "dwLineLaserPowerMode",
                                                                           "dwLineLaserPowerValue",
                                                                           "dwSpotLaserPowerMode",
                                                                           "dwSpotLaserPowerValue",
                                                                           "sLUTFilename",
                                                                           "TriggerGeneratorFrequencies",
                                                                           "ScannerFrameFrequencies",
                                                                           "dwCountMaxWiredMode",
                                                                           "dwCountMaxWifiMode",
                                                                           "OutsideButtonsFunction",
                                                                           "bScannerProvidesTriggerCounter",
                                                                           "bRejectPointsIfOutsideZFOV",
                                                                           "iNbWorkDistanceLEDColors",
                                                                           "WorkDistanceLEDColors",
                                                                           "iNbWorkDistanceThresholds",
                                                                           "WorkDistanceThresholds",
                                                                           "FOV",
                                                                           "SensorSize"}));
    EXPECT_EQ(ChildElements(xml, "TriggerGeneratorFrequencies"),
              (std::vector<std::string>{"iWired", "iWireless"}));
    EXPECT_EQ(ChildElements(xml, "FOV"),
              (std::vector<std::string>{"dZDepthMin", "dZDepthMax", "dYMin", "dYMax"}));
    EXPECT_EQ(ChildElements(xml, "SensorSize"), (std::vector<std::string>{"dwWidth", "dwHeight"}));
    // One count element and nine items make ten.
    EXPECT_EQ(ChildElements(xml, "WorkDistanceThresholds").size(), 10u);
    // The tabs and the line break are part of the match, which ties this count of 9 to the colour
    // array and not to another array in the file.
    EXPECT_NE(xml.find("<WorkDistanceLEDColors>\n\t\t<count>9</count>"), std::string::npos) << xml;
    // SetDefaults sets this flag, but it is not saved, so a loaded file cannot supply it.
    EXPECT_EQ(xml.find("bUseIntensityCorrectionLUT"), std::string::npos);
    EXPECT_EQ(Attribute(xml, "cScannerQzx", "version"), "1");
    EXPECT_EQ(Attribute(xml, "cScanner", "version"), "0");
}

// Compares member by member with EXPECT, so one run reports every difference. A new saved member
// needs a line here, or the round trip will not notice its loss. Doubles are compared exactly, so
// the file has to keep their full precision.
void ExpectSameBrx(const cScannerBrx& a, const cScannerBrx& b)
{
    EXPECT_EQ(a.iInterpolationUpScaling, b.iInterpolationUpScaling);
    EXPECT_EQ(a.dInterpolationTolerance0, b.dInterpolationTolerance0);
    EXPECT_EQ(a.dInterpolationTolerance1, b.dInterpolationTolerance1);
    EXPECT_EQ(a.dInterpolationTolerance2, b.dInterpolationTolerance2);
    EXPECT_EQ(a.dMaxProbeSpeed, b.dMaxProbeSpeed);
    EXPECT_EQ(a.iScanMode, b.iScanMode);
    EXPECT_EQ(a.iScanSensitivity, b.iScanSensitivity);
    EXPECT_EQ(a.iAcquisitionMode, b.iAcquisitionMode);
    EXPECT_EQ(a.iEFMBufferSize, b.iEFMBufferSize);
    EXPECT_EQ(a.iGravityRevision, b.iGravityRevision);
    EXPECT_EQ(a.iPointFiltering, b.iPointFiltering);
    EXPECT_EQ(a.iLineFiltering, b.iLineFiltering);
    EXPECT_EQ(a.DataCombinationMethod, b.DataCombinationMethod);
    for (std::size_t i = 0; i < kBRXScanModeCount; ++i) EXPECT_EQ(a.LatchParameters[i], b.LatchParameters[i]);
    EXPECT_EQ(a.bGiveProbeMatrixToAddLatchPoint, b.bGiveProbeMatrixToAddLatchPoint);
    EXPECT_EQ(a.iQualityFilterIfNormalGain, b.iQualityFilterIfNormalGain);
    EXPECT_EQ(a.iQualityFilterIfHighGain, b.iQualityFilterIfHighGain);
    EXPECT_EQ(a.iGravityRevisionAveraging, b.iGravityRevisionAveraging);
    EXPECT_EQ(a.iHDScale, b.iHDScale);
    EXPECT_EQ(a.iIndicatorType, b.iIndicatorType);
    EXPECT_EQ(a.iZMoverFilterNumber, b.iZMoverFilterNumber);
    EXPECT_EQ(a.dZMoverFilterZLimit, b.dZMoverFilterZLimit);
}

// The counterpart for the other family. It leaves out bUseIntensityCorrectionLUT, which is not in
// the file and so cannot be expected to survive the round trip.
void ExpectSameQzx(const cScannerQzx& a, const cScannerQzx& b)
{
    EXPECT_EQ(a.iInterpolationUpScaling, b.iInterpolationUpScaling);
    EXPECT_EQ(a.dInterpolationTolerance0, b.dInterpolationTolerance0);
    EXPECT_EQ(a.dInterpolationTolerance1, b.dInterpolationTolerance1);
    EXPECT_EQ(a.dInterpolationTolerance2, b.dInterpolationTolerance2);
    EXPECT_EQ(a.dMaxProbeSpeed, b.dMaxProbeSpeed);
    EXPECT_EQ(a.iScanMode, b.iScanMode);
    EXPECT_EQ(a.dwExposureTimeMode, b.dwExposureTimeMode);
    EXPECT_EQ(a.dwExposureTimeValue, b.dwExposureTimeValue);
    EXPECT_EQ(a.dwLineLaserPowerMode, b.dwLineLaserPowerMode);
    EXPECT_EQ(a.dwLineLaserPowerValue, b.dwLineLaserPowerValue);
    EXPECT_EQ(a.dwSpotLaserPowerMode, b.dwSpotLaserPowerMode);
    EXPECT_EQ(a.dwSpotLaserPowerValue, b.dwSpotLaserPowerValue);
    EXPECT_EQ(a.sLUTFilename, b.sLUTFilename);
    EXPECT_EQ(a.TriggerGeneratorFrequencies, b.TriggerGeneratorFrequencies);
    EXPECT_EQ(a.ScannerFrameFrequencies, b.ScannerFrameFrequencies);
    EXPECT_EQ(a.dwCountMaxWiredMode, b.dwCountMaxWiredMode);
    EXPECT_EQ(a.dwCountMaxWifiMode, b.dwCountMaxWifiMode);
    EXPECT_EQ(a.OutsideButtonsFunction, b.OutsideButtonsFunction);
    EXPECT_EQ(a.bScannerProvidesTriggerCounter, b.bScannerProvidesTriggerCounter);
    EXPECT_EQ(a.bRejectPointsIfOutsideZFOV, b.bRejectPointsIfOutsideZFOV);
    EXPECT_EQ(a.iNbWorkDistanceLEDColors, b.iNbWorkDistanceLEDColors);
    EXPECT_EQ(a.iNbWorkDistanceThresholds, b.iNbWorkDistanceThresholds);
    // Goes over all the slots, not just the number given by the two iNb members, so unused entries
    // must come back unchanged as well.
    for (std::size_t i = 0; i < kQZWorkDistanceSteps; ++i) {
        EXPECT_EQ(a.WorkDistanceLEDColors[i], b.WorkDistanceLEDColors[i]);
        EXPECT_EQ(a.WorkDistanceThresholds[i], b.WorkDistanceThresholds[i]);
    }
    EXPECT_EQ(a.FOV, b.FOV);
    EXPECT_EQ(a.SensorSize, b.SensorSize);
}

TEST_F(ProfileArchiveTest, EveryBrxDefaultRowRoundTrips)
{
    // The models are paired with the mover whose branch holds them here: 12 and 41 under Orx.Brx,
    // 51 and 61 under Qbk.Wvn. With six built-in profiles each, that makes 24 files.
    const struct {
        cMoverScanner* owner;
        int32_t model;
    } models[] = {{&m_Brx, 12}, {&m_Brx, 41}, {&m_Wvn, 51}, {&m_Wvn, 61}};
    for (const auto& m : models) {
        for (int32_t index = 0; index < 6; ++index) {
            SCOPED_TRACE(testing::Message() << m.model << "/" << index);
            cScannerBrx written(m.owner, m.model);
            written.SetDefaults(m.model, index);
            Saved(written, GetBuiltInProfileName(index));
            // A second object without SetDefaults is used, so no value can be left over from the
            // one that was written.
            cScannerBrx read(m.owner, m.model);
            read.sSelectedProfileName = GetBuiltInProfileName(index);
            ASSERT_EQ(read.ReadProfile(), 0u);
            ExpectSameBrx(read, written);
        }
    }
}

TEST_F(ProfileArchiveTest, EveryQzxDefaultRowRoundTrips)
{
    for (int32_t generation = 0; generation < 5; ++generation) {
        for (int32_t index = 0; index < 6; ++index) {
            SCOPED_TRACE(testing::Message() << generation << "/" << index);
            cScannerQzx written(&m_Qz, generation);
            written.SetDefaults(generation, index);
            // The name holds characters that XML must escape. It is also no default value, and
            // SetDefaults leaves this member alone, so it can only come back if the file itself
            // was loaded.
            written.sLUTFilename = "lut <&> \"1\".bin";
            Saved(written, GetBuiltInProfileName(index));
            cScannerQzx read(&m_Qz, generation);
            read.sSelectedProfileName = GetBuiltInProfileName(index);
            ASSERT_EQ(read.ReadProfile(), 0u);
            ExpectSameQzx(read, written);
        }
    }
}

TEST_F(ProfileArchiveTest, LatchParametersCountOf7MakesTheFileUnreadableAndItIsRewritten)
{
    cScannerBrx profile(&m_Brx, 12);
    profile.SetDefaults(12, BUILTIN_PROFILE_EDGE);
    // A marker that is no default. If 77 were still there after the read, the damaged file would
    // have been accepted.
    profile.iScanSensitivity = 77;
    std::string xml = Saved(profile, "BuiltIn.Edge");
    const std::size_t count = xml.find("<count>6</count>");
    ASSERT_NE(count, std::string::npos);
    // 16 is the length of "<count>6</count>". The array has room for six latches, so a count of 7
    // cannot be loaded into it.
    xml.replace(count, 16, "<count>7</count>");
    WriteText(File(profile, "BuiltIn.Edge"), xml);

    cScannerBrx read(&m_Brx, 12);
    read.sSelectedProfileName = "BuiltIn.Edge";
    // The read still succeeds, because the defaults replace the unreadable content and are written
    // to the file.
    ASSERT_EQ(read.ReadProfile(), 0u);
    EXPECT_EQ(read.iScanSensitivity, 0);
    // Mode 4 is the default of model 12 for the Edge profile. Only the name was set on this
    // object, so the name is enough to find the right defaults.
    EXPECT_EQ(read.iScanMode, 4);
    EXPECT_NE(FileText(File(read, "BuiltIn.Edge")).find("<count>6</count>"), std::string::npos);
    EXPECT_NE(m_Log.Text().find("Error|Can't read '"), std::string::npos);
    EXPECT_NE(m_Log.Text().find("BuiltIn.Edge.xml': array size too short. Recreate it..."), std::string::npos)
        << m_Log.Text();
    // A built-in profile is rewritten in place, not kept aside.
    EXPECT_FALSE(std::filesystem::exists(File(read, "BuiltIn.Edge").string() + ".bad"));
}

TEST_F(ProfileArchiveTest, UnreadableCustomProfileIsKeptAsideBeforeTheDefaultsAreWritten)
{
    cScannerQzx profile(&m_Qz, 2);
    const std::filesystem::path file = File(profile, "Custom.Wheel");
    // The folder and file are prepared by hand, with text that is no XML at all. Since a user's
    // file cannot be recreated from defaults, its exact content must be found again under the
    // added ".bad" ending.
    WriteText(file, "user's own notes, not an archive");
    profile.sSelectedProfileName = "Custom.Wheel";
    ASSERT_EQ(profile.ReadProfile(), 0u);
    EXPECT_EQ(FileText(file.string() + ".bad"), "user's own notes, not an archive");
    EXPECT_NE(FileText(file).find("<cScannerQzx"), std::string::npos);
    // Loading defaults must not rename the profile, or the next write would go to another file.
    EXPECT_EQ(profile.sSelectedProfileName, "Custom.Wheel");
    // This member is 0 in a new profile, so 153 shows that the defaults of generation 2 were
    // really applied.
    EXPECT_EQ(profile.dwExposureTimeValue, 153u);
    EXPECT_NE(m_Log.Text().find("Warn|Unreadable profile '"), std::string::npos);
}

// Files whose end is cut or damaged, of both families: nothing in them ends the
// process; each is set aside, the defaults are used and written, and the log names
// the file.
TEST_F(ProfileArchiveTest, ProfileWithoutItsClosingTagIsSetAsideAndTheDefaultsAreUsed)
{
    constexpr std::string_view kTrailer = "</boost_serialization>";
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"trailer missing", [&](std::string& xml) { xml.erase(xml.rfind(kTrailer)); }},
        {"trailer cut in its middle", [&](std::string& xml) { xml.erase(xml.rfind(kTrailer) + 11); }},
        {"trailer cut before its end", [&](std::string& xml) { xml.erase(xml.rfind(kTrailer) + 21); }},
        {"trailer misspelt", [&](std::string& xml) { xml.replace(xml.rfind(kTrailer), 5, "</box"); }},
        {"trailer and the root's closing tag missing",
         [&](std::string& xml) { xml.erase(xml.rfind("</cScanner")); }},
        {"file cut in the last member", [&](std::string& xml) { xml.erase(xml.rfind("</cScanner") - 9); }},
    };
    for (const auto& c : cases) {
        for (const bool brx : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (brx ? " (BRX)" : " (QZx)"));
            // The base pointer lets both families run through the same steps. Deleting through it
            // relies on the virtual destructor asserted at the top.
            std::unique_ptr<cScanner> profile;
            if (brx)
                profile = std::make_unique<cScannerBrx>(&m_Brx, 12);
            else
                profile = std::make_unique<cScannerQzx>(&m_Qz, 2);
            profile->SetDefaults(brx ? 12 : 2, brx ? BUILTIN_PROFILE_EDGE : 0);
            // A marker that no default row uses; the default speeds are 300, 500 and 3000.
            profile->dMaxProbeSpeed = 123.5;
            std::string xml = Saved(*profile, "Custom.Cut");
            ASSERT_NE(xml.rfind(kTrailer), std::string::npos);
            c.damage(xml);
            const std::filesystem::path file = File(*profile, "Custom.Cut");
            WriteText(file, xml);
            // The cases of one family share this file name, so a copy set aside by the previous
            // case would still be there. Removing it makes the later check see only this case's
            // copy; removing a file that does not exist is no error.
            std::filesystem::remove(file.string() + ".bad");

            profile->sSelectedProfileName = "Custom.Cut";
            ASSERT_EQ(profile->ReadProfile(), 0u);
            // The object still holds 123.5 from before the save, so the fallback has to overwrite
            // the member and not merely skip loading it.
            EXPECT_NE(profile->dMaxProbeSpeed, 123.5) << "not the defaults";
            EXPECT_EQ(profile->sSelectedProfileName, "Custom.Cut");
            EXPECT_EQ(FileText(file.string() + ".bad"), xml);
            // The new file must be complete again, otherwise the next read would set it aside once
            // more.
            EXPECT_NE(FileText(file).rfind(kTrailer), std::string::npos);
            EXPECT_NE(m_Log.Text().find("Custom.Cut.xml': "), std::string::npos) << m_Log.Text();
        }
    }
}

TEST_F(ProfileArchiveTest, Version0BrxFileLoadsAndKeepsTheNewerMembers)
{
    cScannerBrx profile(&m_Brx, 41);
    profile.SetDefaults(41, BUILTIN_PROFILE_FEATURE);
    // A marker that differs from the default scales of 1 and 5, used below to prove that the
    // values come from the file and not from a fallback.
    profile.iHDScale = 9;
    std::string xml = Saved(profile, "Custom.Old");
    // The file as the first version wrote it: without the last two elements.
    const std::size_t version = xml.find("version=\"1\"");
    ASSERT_NE(version, std::string::npos);
    // The first match is the version of the derived class, since the base is saved with version 0.
    // The text replaced is 11 characters long.
    xml.replace(version, 11, "version=\"0\"");
    const std::size_t first = xml.find("\t<iZMoverFilterNumber>");
    // Adding 23, the length of the closing tag with its line break, puts the end after the whole
    // line. The erased range thus covers both newer elements.
    const std::size_t end = xml.find("</dZMoverFilterZLimit>\n") + 23;
    ASSERT_NE(first, std::string::npos);
    xml.erase(first, end - first);
    WriteText(File(profile, "Custom.Old"), xml);

    cScannerBrx read(&m_Brx, 41);
    // Model 41 has 0 and 0.0 as defaults for these two members. If 3 and 7.5 survive, the loader
    // neither reset them nor fell back to the defaults when it found version 0.
    read.iZMoverFilterNumber = 3;
    read.dZMoverFilterZLimit = 7.5;
    read.sSelectedProfileName = "Custom.Old";
    ASSERT_EQ(read.ReadProfile(), 0u);
    EXPECT_EQ(read.iHDScale, 9);
    EXPECT_EQ(read.iScanMode, 3);
    EXPECT_EQ(read.iZMoverFilterNumber, 3);
    EXPECT_EQ(read.dZMoverFilterZLimit, 7.5);
    // An older version is a valid file, so nothing may be set aside.
    EXPECT_FALSE(std::filesystem::exists(File(read, "Custom.Old").string() + ".bad"));
}

}  // namespace

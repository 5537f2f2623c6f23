/*
 * Checks how probe template files are named, found by a description and offered to an operator.
 * Fixture tests fill a temporary Probes folder and a map from file name to common data. The
 * mover's kinematics factory hands that map to a fake model, so the map, not the text in a file,
 * decides which probe a file stands for. Results are read from the returned code, the path, the
 * boxes shown and the log.
 */
#include <gmock/gmock.h>

#include <fstream>

#include "movers/probes/probe_templates.h"
#include "tests/foundation/global_log_capture.h"
#include "tests/movers/mover_fixture.h"
#include "tests/support/temp_folder.h"

namespace moverstest {
namespace {

using ::testing::HasSubstr;

// Writes the sensor type as one byte at offset 6 and the description into bytes 12 to 43. The
// offsets are literals, so they have to follow the layout of the block.
sProbeCommonDataBytes Common(uint8_t sensorType, const char* description)
{
    sProbeCommonDataBytes common;
    // The two writes touch at most 33 bytes; clearing first gives the rest of the block a known
    // content.
    common.Clear();
    probe_bytes::Write<uint8_t>(common.bytes, 6, sensorType);
    platform::WriteAnsiField(description, std::span<std::byte>(common.bytes).subspan(12, 32));
    return common;
}

TEST(ProbeTemplateOffers, FromFileNames)
{
    struct Case {
        const char* file;
        long number;
        const char* name;
    };
    // A number is taken from two digits before " - ". One digit or letters leave the whole stem as
    // the name with -1. Just the last extension goes, so "12 - A.b.txt" gives 12 and "A.b".
    const Case cases[] = {
        {"07 - Surface probe.txt", 7, "Surface probe"},
        {"Surface.txt", -1, "Surface"},
        {"12 - A.b.txt", 12, "A.b"},
        {"7 - Short.txt", -1, "7 - Short"},
        {"ab - Letters.txt", -1, "ab - Letters"},
        {"NoExtension", -1, "NoExtension"},
    };
    for (const Case& c : cases) {
        const sProbeTemplateOffer offer = ProbeTemplateOfferFromFileName(c.file);
        EXPECT_EQ(offer.nNumber, c.number) << c.file;
        EXPECT_EQ(offer.strName, c.name) << c.file;
    }
    // The way back pads the number to two digits, 7 to "07 - ", and -1 leaves the prefix out.
    EXPECT_EQ(ProbeTemplatePath("C:\\Specs", {7, "Surface probe"}),
              "C:\\Specs\\Probes\\07 - Surface probe.txt");
    EXPECT_EQ(ProbeTemplatePath("C:\\Specs", {-1, "Surface"}), "C:\\Specs\\Probes\\Surface.txt");
}

class ProbeTemplatesTest : public MoverFixture {
protected:
    ProbeTemplatesTest()
    {
        // An ofstream creates no directories, so the folder has to exist before the first
        // AddTemplate.
        std::filesystem::create_directories(m_folder.Path() / "Probes");
        settings.m_Directories.sFactorySpecs = m_folder.Path().string();
        // The map is read when a model is made, so templates added after this constructor still
        // count if they come before the call under test.
        context.makeKinematics = [this] {
            auto model = std::make_unique<FakeKinematics>();
            model->templates = templates;
            return model;
        };
    }
    // The file is there for the folder search and the map entry for the fake model; both use the
    // bare file name as the key.
    void AddTemplate(const std::string& file, sProbeCommonDataBytes common)
    {
        std::ofstream(m_folder.Path() / "Probes" / file) << "probe\n";
        templates[file] = common;
    }
    std::string Folder() const { return m_folder.Path().string(); }

    testsupport::TempFolder m_folder{"templates"};
    std::map<std::string, sProbeCommonDataBytes> templates;
};

TEST_F(ProbeTemplatesTest, FindsTheTemplateOfADescription)
{
    AddTemplate("01 - Ball.txt", Common(0, "Ball 6mm"));
    AddTemplate("02 - Line.txt", Common(4, "Line QZ3"));
    std::string path;
    // The stored description is "Line QZ3", so the match ignores case.
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, "line qz3"), 0u);
    EXPECT_EQ(path, Folder() + "\\Probes\\02 - Line.txt");
}

TEST_F(ProbeTemplatesTest, AnUnknownDescriptionIsNotFound)
{
    AddTemplate("01 - Ball.txt", Common(0, "Ball 6mm"));
    // A preset value shows that a failed search leaves the caller's path alone.
    std::string path = "unchanged";
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, "Line QZ3"), ORX_ERROR_NO_MORE_ELEMENT);
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(messageBox.shown.empty());
}

TEST_F(ProbeTemplatesTest, AnEmptyFolderFailsTheFirstSearch)
{
    testsupport::GlobalLogCapture log;
    std::string path;
    // With no file at all the search itself fails and its code 2 is returned, with a message box.
    // An unmatched description, by contrast, stays silent.
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, "Ball"), 2u);
    EXPECT_THAT(log.Text(), HasSubstr("FindFirstFile -> 0x2 ("));
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_THAT(messageBox.shown[0].text, HasSubstr("FindFirstFile -> 0x2"));
}

TEST_F(ProbeTemplatesTest, ABadFileIsPassedOver)
{
    // This file has no map entry, so the model refuses it. Its name sorts before the good one, and
    // the log line below proves it was tried and skipped.
    std::ofstream(m_folder.Path() / "Probes" / "00 - Broken.txt") << "garbage";
    AddTemplate("01 - Ball.txt", Common(0, "Ball 6mm"));
    testsupport::GlobalLogCapture log;
    std::string path;
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, "Ball 6mm"), 0u);
    EXPECT_EQ(path, Folder() + "\\Probes\\01 - Ball.txt");
    EXPECT_THAT(log.Text(), HasSubstr("pProbeModel->Init -> 0x25145e16"));
}

TEST_F(ProbeTemplatesTest, TheOperatorChoosesAmongScannerTemplates)
{
    AddTemplate("07 - Surface probe.txt", Common(4, "Surface"));
    AddTemplate("Wide.txt", Common(6, "Wide"));
    AddTemplate("01 - Ball.txt", Common(0, "Ball"));
    inputBoxes.script = {{7, "Surface probe"}};
    std::string path;
    // A null description asks the operator instead of searching. Sensor types 4 and 6 are offered,
    // type 0 is not.
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, nullptr), 0u);
    EXPECT_EQ(path, Folder() + "\\Probes\\07 - Surface probe.txt");
    ASSERT_EQ(inputBoxes.rows.size(), 1u);
    EXPECT_EQ(inputBoxes.rows[0].first, "T10038");
    EXPECT_THAT(inputBoxes.rows[0].second, HasSubstr("7=Surface probe, "));
    EXPECT_THAT(inputBoxes.rows[0].second, HasSubstr("-1=Wide, "));
    EXPECT_THAT(inputBoxes.rows[0].second, ::testing::Not(HasSubstr("Ball")))
        << "contact probes are not offered";
    EXPECT_EQ(inputBoxes.captions[0], "T30069");
}

TEST_F(ProbeTemplatesTest, UnnumberedChoiceAndChoicesOutsideTheOffersAreAskedAgain)
{
    AddTemplate("Wide.txt", Common(6, "Wide"));
    // The number -1 fits the only offer each time, so the name decides. An empty name and a
    // relative path match no offer and the box comes up again; the third answer ends it.
    inputBoxes.script = {{-1, ""}, {-1, "..\\..\\etc\\passwd"}, {-1, "Wide"}};
    std::string path;
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, nullptr), 0u);
    EXPECT_EQ(path, Folder() + "\\Probes\\Wide.txt");
    EXPECT_EQ(inputBoxes.captions.size(), 3u);
}

TEST_F(ProbeTemplatesTest, CancellingIsAborted)
{
    AddTemplate("Wide.txt", Common(6, "Wide"));
    std::string path;
    // No answer is scripted, which the fake input box reports as a cancel.
    EXPECT_EQ(mover->GetProbeTemplateFilePath(path, nullptr), ORX_ERROR_ABORTED);
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, "T10136");
}

}  // namespace
}  // namespace moverstest

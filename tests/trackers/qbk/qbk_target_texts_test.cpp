// The texts of the QBK mover's targets: translations with a name, the status line
// and the scanner's faces.
#include <gtest/gtest.h>

#include <ostream>

#include "trackers/qbk/qbk_target_texts.h"

namespace {

// A translation and the text it must give once the name "P1" is put into it.
struct sTranslatedCase {
    const char* translated;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and names the failing case by its
// translation.
void PrintTo(const sTranslatedCase& c, std::ostream* os)
{
    *os << '"' << c.translated << '"';
}

class QBKTranslatedText : public ::testing::TestWithParam<sTranslatedCase> {};

TEST_P(QBKTranslatedText, FormatsOnlyOneTextConversion)
{
    EXPECT_EQ(FormatTranslatedWithText(GetParam().translated, "P1"), GetParam().expected);
}

// A translation is formatted only if its sole conversion is one %s; %% does not count and becomes
// a single percent sign. Otherwise the translation stays as it is and the name follows after a
// space, so "Target: %d" gives "Target: %d P1". The empty translation gives the name without a
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, QBKTranslatedText,
    ::testing::Values(sTranslatedCase{"Target: %s", "Target: P1"}, sTranslatedCase{"100%% %s", "100% P1"},
                      sTranslatedCase{"Target: %d", "Target: %d P1"},
                      sTranslatedCase{"%s and %s", "%s and %s P1"}, sTranslatedCase{"%s %n", "%s %n P1"},
                      sTranslatedCase{"Target: %ls", "Target: %ls P1"},
                      sTranslatedCase{"Target: %", "Target: % P1"}, sTranslatedCase{"Target", "Target P1"},
                      sTranslatedCase{"", "P1"}));

TEST(QBKTargetStatus, NameAndFaceNumber)
{
    sQBKTarget target;
    // With neither name nor face set, the status is empty, without the fixed words of the
    // translations.
    EXPECT_EQ(QBKTargetStatusText(target, "Target %s", "Face %s"), "");
    target.Set(&sQBKTarget::mIdentifier, std::u16string(u"{G}"));
    target.Set(&sQBKTarget::mName, std::u16string(u"WVN 1"));
    EXPECT_EQ(QBKTargetStatusText(target, "Target %s", "Face %s"), "Target WVN 1");
    target.Set(&sQBKTarget::mFaceText, std::u16string(u"Top"));
    target.Set(&sQBKTarget::mFaceId, 2);
    // The number is shown, not the face text "Top".
    EXPECT_EQ(QBKTargetStatusText(target, "Target %s", "Face %s"), "Target WVN 1 Face 2");
    // Face 7 has no number to show, so a question mark takes its place, here and in the next
    // check.
    target.Set(&sQBKTarget::mFaceId, 7);
    EXPECT_EQ(QBKTargetStatusText(target, "Target %s", "Face %s"), "Target WVN 1 Face ?");
    // A faulty translation is never used as a format.
    EXPECT_EQ(QBKTargetStatusText(target, "Target %d", "Face %s%s"), "Target %d WVN 1 Face %s%s ?");
}

struct sFaceCase {
    int32_t sensorType;
    int32_t index;
    const char* name;
};

void PrintTo(const sFaceCase& c, std::ostream* os)
{
    *os << c.sensorType << "/" << c.index;
}

class QBKScannerFaces : public ::testing::TestWithParam<sFaceCase> {};

TEST_P(QBKScannerFaces, NameBySensorTypeAndIndex)
{
    std::string name;
    std::string error;
    ASSERT_TRUE(QBKScannerFaceName(GetParam().sensorType, GetParam().index, name, error)) << error;
    EXPECT_EQ(name, GetParam().name);
}

// Both sensor types share the order left, top, back, right for the indexes 0 to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, QBKScannerFaces,
    ::testing::Values(sFaceCase{51, 0, "WVN - Left Face"}, sFaceCase{51, 1, "WVN - Top Face"},
                      sFaceCase{51, 2, "WVN - Back Face"}, sFaceCase{51, 3, "WVN - Right Face"},
                      sFaceCase{61, 0, "WVN-XL - Left Face"}, sFaceCase{61, 1, "WVN-XL - Top Face"},
                      sFaceCase{61, 2, "WVN-XL - Back Face"}, sFaceCase{61, 3, "WVN-XL - Right Face"}));

TEST(QBKScannerFaceErrors, IndexAndSensorType)
{
    std::string name;
    std::string error;
    // Index 4 is the first one past the four faces.
    EXPECT_FALSE(QBKScannerFaceName(51, 4, name, error));
    EXPECT_EQ(error, "Invalid probe index");
    // Index 0 is valid for the supported types, so this failure comes from the sensor type alone.
    EXPECT_FALSE(QBKScannerFaceName(33, 0, name, error));
    EXPECT_EQ(error, "Probe type 33 is not supported");
}

}  // namespace

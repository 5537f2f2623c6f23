/*
 * Follows an armspecs header through two steps: ReadTaveroModelNumber takes the model number out
 * of the text, and ChooseTaveroArm combines it with the type to give the arm kind, model, type
 * code and one-wire flag. Each table row holds the input and the expected result of both steps. A
 * further test covers headers without a usable digit.
 */
#include <gtest/gtest.h>

#include "legacyarms/tavero_model_number.h"

namespace {

struct sCase {
    const char* header;
    double specsType;
    int32_t model;
    uint8_t armKind;
    int32_t armModel;
    // Equals specsType for some models, such as 2 for model 3000, while 4150 turns type 1 into 19
    // and 5050 to 5150 turn it into 18.
    int32_t armTypeCode;
    bool oneWire;
};

class TaveroModelNumberTest : public ::testing::TestWithParam<sCase> {};

TEST_P(TaveroModelNumberTest, ChoosesArmKindModelCodeAndOneWire)
{
    const sCase& c = GetParam();
    const sTaveroModelNumber model = ReadTaveroModelNumber(c.header, {});
    EXPECT_EQ(model.nModel, c.model);
    const sTaveroArmChoice choice = ChooseTaveroArm(model, c.specsType, sTaveroArmChoice{});
    EXPECT_EQ(choice.btArmKind, c.armKind);
    EXPECT_EQ(choice.nArmModel, c.armModel);
    EXPECT_EQ(choice.nArmTypeCode, c.armTypeCode);
    EXPECT_EQ(choice.bOneWire, c.oneWire);
}

INSTANTIATE_TEST_SUITE_P(Models, TaveroModelNumberTest,
                         ::testing::Values(sCase{"Arm 4050-0001\n", 1, 4050, 1, 7, 1, false},
                                           sCase{"Arm 4150-0001\n", 1, 4150, 1, 7, 19, false},
                                           sCase{"Arm 5050-0001\n", 1, 5050, 2, 5, 18, false},
                                           sCase{"Arm 5150-0001\n", 1, 5150, 3, 5, 18, true},
                                           sCase{"Arm 5200-0001\n", 1, 5200, 3, 5, 1, true},
                                           // 5100 is neither kind 2 nor above 5100.
                                           sCase{"Arm 5100-0001\n", 1, 5100, 1, 5, 18, false},
                                           sCase{"Arm 3000\n", 2, 3000, 1, 5, 2, false},
                                           // The digits start at the first of 1-6; blanks and dashes trimmed.
                                           sCase{"Serie: 41- \n", 1, 41, 1, 5, 1, false}));

TEST(TaveroModelNumber, AHeaderWithoutDigitsKeepsThePreviousModel)
{
    const sTaveroModelNumber previous{5050, "5050"};
    const sTaveroModelNumber model = ReadTaveroModelNumber("Tavero arm\nno number\n", previous);
    EXPECT_EQ(model.nModel, 5050);
    EXPECT_EQ(model.strText, "5050");
    // With no previous model to keep, the text stays empty.
    EXPECT_TRUE(ReadTaveroModelNumber("Tavero arm\n", {}).strText.empty());
}

}  // namespace

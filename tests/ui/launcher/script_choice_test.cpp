/*
 * Feeds ChooseScript plain values and compares the result code, the error text and the argument
 * list it returns. One table holds accepted combinations, where the result is 0 and the arguments
 * name a script or ask for a list. A second table holds refused combinations, where a shared error
 * code comes with a text and no arguments. The last test sets a position and size in the request
 * and passes true for the flag that both tables leave false.
 */
#include "ui/launcher/script_choice.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// Rows are filled by position and the first four fields share one type, so two swapped numbers
// still compile. Only kind travels inside the request; the next four go to ChooseScript as
// separate parameters.
struct sCase {
    int32_t kind, method, probeType, subType;
    uint32_t modeFlags;
    Arguments arguments;
};

class ScriptChoiceTable : public testing::TestWithParam<sCase> {};

TEST_P(ScriptChoiceTable, PlaysTheScriptOrShowsTheList)
{
    const sCase& c = GetParam();
    ui::sScriptRequest request;
    request.nKind = c.kind;
    const ui::sScriptChoice choice =
        ui::ChooseScript(request, c.method, c.probeType, c.subType, false, c.modeFlags);
    // The error text is printed on failure, so a row refused by mistake tells which rule turned it
    // down.
    EXPECT_EQ(choice.result, 0u) << choice.error;
    // Vector equality also checks the order, so the script or list argument must come first and
    // nothing may follow the expected entries.
    EXPECT_EQ(choice.arguments, c.arguments);
}

// Neighbouring rows differ in the value that decides. With kind 1 and probe type 1, mode flag 1
// gives the Double script and 0 the Single one; with type 24, sub type 61 gives the list and 5 a
// script. Kind 3 accepts even probe type 99.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptChoiceTable,
    testing::Values(
        sCase{1,
              0,
              1,
              0,
              1,
              {"-script=Accessories\\NonContact probe calibration - Double mode.sc", "-playscript"}},
        sCase{1,
              0,
              1,
              0,
              0,
              {"-script=Accessories\\NonContact probe calibration - Single mode.sc", "-playscript"}},
        sCase{1,
              10,
              2,
              0,
              0,
              {"-script=Accessories\\Contact probe calibration - Single point.sc", "-playscript"}},
        sCase{1,
              21,
              2,
              0,
              0,
              {"-script=Accessories\\Contact probe calibration - Sphere with reference.sc", "-playscript"}},
        sCase{1,
              31,
              10,
              0,
              0,
              {"-script=Accessories\\Contact probe calibration - Plane with reference.sc", "-playscript"}},
        sCase{1, 30, 12, 0, 0, {"-script=Accessories\\Scanner calibration - Plane.sc", "-playscript"}},
        sCase{1, 20, 13, 0, 0, {"-script=Accessories\\Scanner calibration - Sphere.sc", "-playscript"}},
        sCase{1, 0, 24, 61, 0, {"-showAccessoriesList"}},
        sCase{1, 0, 24, 5, 0, {"-script=Accessories\\WVN Alignment.sc", "-playscript"}},
        sCase{3, 0, 99, 0, 0, {"-script=Accessories\\Leapfrog.sc", "-playscript"}},
        sCase{4,
              0,
              1,
              0,
              1,
              {"-script=Diagnostics\\NonContact probe - Quick Check - Double mode.sc", "-playscript"}},
        sCase{4, 0, 10, 0, 0, {"-script=Diagnostics\\Probing - quick check.sc", "-playscript"}},
        sCase{4, 0, 12, 0, 0, {"-script=Certification\\Scanner - Checkout.sc", "-playscript"}},
        sCase{4, 0, 24, 61, 0, {"-showDiagnosticsList"}},
        sCase{4, 0, 24, 1, 0, {"-script=Diagnostics\\WVN Sphere Check.sc", "-playscript"}}));

struct sRefusal {
    int32_t kind, method, probeType;
    const char* error;
};

class ScriptRefusals : public testing::TestWithParam<sRefusal> {};

TEST_P(ScriptRefusals, AreUnknownErrorsWithTheirText)
{
    ui::sScriptRequest request;
    request.nKind = GetParam().kind;
    const ui::sScriptChoice choice =
        ui::ChooseScript(request, GetParam().method, GetParam().probeType, 0, false, 0);
    // Each refusal shares this code, so only the text tells the reasons apart.
    EXPECT_EQ(choice.result, 0x25145E00u);
    EXPECT_EQ(choice.error, GetParam().error);
    EXPECT_TRUE(choice.arguments.empty());
}

// Method and probe type are judged as a pair: method 10 is accepted with type 2 above but is
// unrecognized with type 12. Method 20 is accepted with type 13, so with type 7 the complaint is
// about the probe.
INSTANTIATE_TEST_SUITE_P(Refusals, ScriptRefusals,
                         testing::Values(sRefusal{2, 0, 2, "Script type not supported"},
                                         sRefusal{0, 0, 2, "Script type not supported"},
                                         sRefusal{1, 11, 2, "Unrecognized method"},
                                         sRefusal{1, 10, 12, "Unrecognized method"},
                                         sRefusal{1, 20, 7, "Unsupported probe type"},
                                         sRefusal{4, 0, 7, "Unsupported probe type"}));

TEST(ScriptChoice, ChildModePlacesTheDataCollectorWithIntegers)
{
    ui::sScriptRequest request;
    request.nKind = 4;
    request.nX = -10;
    request.nY = 20;
    request.nWidth = 800;
    request.nHeight = 600;
    const ui::sScriptChoice choice = ui::ChooseScript(request, 0, 2, 0, true, 0);
    // The negative x keeps its sign inside the comma-separated position, and -playscript now
    // follows -nosplash and -notoolbar instead of coming straight after the script.
    EXPECT_EQ(choice.arguments,
              (Arguments{"-script=Diagnostics\\Probing - quick check.sc", "-nosplash", "-notoolbar",
                         "-playscript", "-exitifscriptover", "-position=-10,20,800,600", "-childmode"}));
}

}  // namespace

// The artefact catalogue and its index by procedure name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "references/calibdata/artefact_procedures.h"

namespace {

// Looks the name up in the shared index, whose values point into the catalogue. An unknown name
// makes at() throw, which fails the calling test instead of dereferencing a bad pointer.
const sArtefactProcedure& Procedure(const char* name)
{
    return *ArtefactIndex().at(name);
}

// Collects the prompts in step order, so one comparison covers their number, order and text.
std::vector<std::string> Prompts(const sArtefactProcedure& procedure)
{
    std::vector<std::string> prompts;
    for (const sArtefactStep& step : procedure.steps) prompts.push_back(step.prompt);
    return prompts;
}

// Collects the point counts in step order, for comparison against a whole expected list.
std::vector<int32_t> Points(const sArtefactProcedure& procedure)
{
    std::vector<int32_t> points;
    for (const sArtefactStep& step : procedure.steps) points.push_back(step.points);
    return points;
}

// Does the same for param2, which the bar test checks next to the point counts.
std::vector<int32_t> Param2(const sArtefactProcedure& procedure)
{
    std::vector<int32_t> values;
    for (const sArtefactStep& step : procedure.steps) values.push_back(step.param2);
    return values;
}

// Pins the position of every entry, so inserting or moving a procedure means updating this table
// in the same place. Several entries share the id -1, so the id does not identify a procedure; the
// name does.
TEST(ArtefactCatalogue, HoldsTheProceduresInOrderAndEndsWithAnUnnamedEntry)
{
    const struct {
        const char* name;
        int32_t id, flag, steps;
    } expected[] = {
        {"shelbow", 1, 0, 6},
        {"ISO Length Step Bar", 11, 0, 17},
        {"ISO Length Ball Bar", 12, 0, 30},
        {"VDEVDI Length Step Bar", 13, 0, 20},
        {"VDEVDI Length Ball Bar", 14, 0, 18},
        {"ISO Length Cone Bar", 15, 0, 30},
        {"VDEVDI Length Cone Bar", 16, 0, 18},
        {"B89 Length Step Bar", -1, 0, 4},
        {"B89 Length Ball Bar", -1, 0, 2},
        {"B89 Length Cal Bar", -1, 0, 2},
        {"ScanCalSphere5", 26, 0, 5},
        {"ScanCalPlane3", 27, 0, 3},
        {"B89 Length Scanner", -1, 0, 2},
        {"B89 Sphere Scanner US", -1, 0, 5},
        {"B89 Sphere Scanner", -1, 0, 5},
        {"Scanner - 22 planes test", -1, 0, 22},
        {"HardCalSphere4x9", -1, 0, 4},
        {"HardCalPlane5x3", -1, 0, 5},
        {"HardCalSingle4x5", -1, 0, 4},
        {"Length Ball Bar", 9, 1, 2},
        {"Length Cone Bar", 10, 1, 2},
        {"ZBar (Double precision)", 17, 0, 8},
        {"ZBar (Simple precision)", 18, 0, 8},
        {"NCCalTBar (Double precision)", 19, 0, 12},
        {"NCCalTBar (Simple precision)", 20, 0, 12},
        {"TBar (Double precision)", 21, 0, 4},
        {"TBar (Simple precision)", 22, 0, 4},
        {"ISO 10360-12 Length Step Bar", 23, 0, 32},
        {"ISO 10360-12 Length Ball Bar", 24, 0, 30},
        {"ISO 10360-12 Length Cone Bar", 25, 0, 30},
        {"ScanCalSphereFOV", 29, 0, 1},
        {"ScanCalSphereFree", 30, 0, 1},
        {"ScanCalSphereRef", 31, 0, 1},
        {"ScanSphereCheckCertification", 32, 0, 1},
        {"ScanSphereCheckCertificationRtf", 33, 0, 1},
        {"ScanPlaneCheckCertification", 34, 0, 9},
        {"ScanSphereCheck", 35, 0, 1},
        {"ScanSphereCheckRtf", 36, 0, 1},
        {"ScanSphere", 37, 0, 1},
        {"ScanPlane", 38, 0, 1},
        {"ScanPlaneScaling", 28, 0, 1},
    };
    const auto catalogue = ArtefactCatalogue();
    // The extra one is the unnamed end entry: 41 named procedures make 42. The check is fatal
    // because the loop below indexes the catalogue by the table's length.
    ASSERT_EQ(catalogue.size(), std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const sArtefactProcedure& entry = catalogue[i];
        // A null name must stop the test here, before the string comparison reads it.
        ASSERT_NE(entry.name, nullptr);
        EXPECT_STREQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.id, expected[i].id);
        EXPECT_EQ(entry.flag, expected[i].flag);
        // The step count is stored separately from the step list, so both are compared with the
        // table to keep them in agreement.
        EXPECT_EQ(entry.count, expected[i].steps);
        EXPECT_EQ(entry.steps.size(), static_cast<std::size_t>(expected[i].steps));
        for (const sArtefactStep& step : entry.steps) EXPECT_EQ(step.param3, 0);
    }
    // The end entry is recognised by its null name, which is also where BuildArtefactIndex stops.
    const sArtefactProcedure& last = catalogue.back();
    EXPECT_EQ(last.name, nullptr);
    EXPECT_EQ(last.id, -1);
    EXPECT_TRUE(last.steps.empty());
}

// Checks the short procedure in full and the generated-looking lists at chosen indices, mostly
// first and last steps and the places where a sequence or length changes.
TEST(ArtefactCatalogue, LengthBarPromptsFollowTheirSequencesAndLengths)
{
    const auto prompts = [](const char* name) { return Prompts(Procedure(name)); };
    EXPECT_EQ(prompts("shelbow"),
              (std::vector<std::string>{"Sequence 1, Position 1", "Sequence 1, Position 2",
                                        "Sequence 1, Position 3", "Sequence 2, Position 1",
                                        "Sequence 2, Position 2", "Sequence 2, Position 3"}));

    // In "ISO Length Step Bar" two plan steps come first, then 3 sequences of 5 lengths: 2 + 5 = 7
    // opens sequence 2, and 2 + 2 * 5 + 4 = 16 is the last step. The ball and cone bars have two
    // steps per length, one for each end, hence 3 * 5 * 2 = 30. The "ISO 10360-12" procedures put
    // the length outermost, so index 4 moves on to sequence 2 while still at length 1-2.
    const struct {
        const char* name;
        std::size_t index;
        const char* prompt;
        int32_t points;
    } cases[] = {
        {"ISO Length Step Bar", 0, "Top plan", 4},
        {"ISO Length Step Bar", 1, "Side plan", 4},
        {"ISO Length Step Bar", 2, "Sequence 1, Length 1-2", 2},
        {"ISO Length Step Bar", 6, "Sequence 1, Length 1-6", 2},
        {"ISO Length Step Bar", 7, "Sequence 2, Length 1-2", 2},
        {"ISO Length Step Bar", 16, "Sequence 3, Length 1-6", 2},
        {"ISO Length Ball Bar", 0, "Sequence 1, Length 1-2, Sphere 1", 5},
        {"ISO Length Ball Bar", 1, "Sequence 1, Length 1-2, Sphere 2", 5},
        {"ISO Length Ball Bar", 29, "Sequence 3, Length 1-6, Sphere 6", 5},
        {"ISO Length Cone Bar", 3, "Sequence 1, Length 1-3, Cone 3", 1},
        {"VDEVDI Length Step Bar", 2, "Sequence 1, Position 1", 1},
        {"VDEVDI Length Step Bar", 19, "Sequence 3, Position 6", 1},
        {"VDEVDI Length Ball Bar", 6, "Sequence 2, Sphere 1", 5},
        {"VDEVDI Length Cone Bar", 17, "Sequence 3, Cone 6", 1},
        {"ISO 10360-12 Length Step Bar", 2, "Length 1-2, Sequence 1, Position 1", 1},
        {"ISO 10360-12 Length Step Bar", 3, "Length 1-2, Sequence 1, Position 2", 1},
        {"ISO 10360-12 Length Step Bar", 4, "Length 1-2, Sequence 2, Position 1", 1},
        {"ISO 10360-12 Length Step Bar", 31, "Length 1-6, Sequence 3, Position 6", 1},
        {"ISO 10360-12 Length Ball Bar", 0, "Length 1-2, Sequence 1, Sphere 1", 5},
        {"ISO 10360-12 Length Cone Bar", 29, "Length 1-6, Sequence 3, Cone 6", 1},
        {"B89 Length Step Bar", 3, "Step 2, 5 points", 5},
        {"Scanner - 22 planes test", 0, "P1 near", 0},
        {"Scanner - 22 planes test", 17, "P6 far", 0},
        {"Scanner - 22 planes test", 21, "Arm Right/Scanner Right - middle", 0},
        {"HardCalSphere4x9", 3, "270°", 9},
        {"ScanPlaneCheckCertification", 8, "Around Plane Axis 2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
        // The index is not range-checked, so each case must lie below the step count that the
        // catalogue test expects for that procedure.
        const sArtefactStep& step = Procedure(c.name).steps[c.index];
        EXPECT_EQ(step.prompt, c.prompt);
        EXPECT_EQ(step.points, c.points);
    }
}

// The double and simple variants differ only in the points of their side steps, 8 against 4; their
// end steps and param2 values are the same. Comparing whole lists also catches a missing or extra
// step.
TEST(ArtefactCatalogue, BarStepsCarryTheirPointsAndSideParameters)
{
    const struct {
        const char* name;
        std::vector<int32_t> points, param2;
    } cases[] = {
        {"ZBar (Double precision)", {8, 8, 8, 8, 8, 8, 4, 4}, {25, 0, 25, 0, 25, 0, 26, 26}},
        {"ZBar (Simple precision)", {4, 4, 4, 4, 4, 4, 4, 4}, {25, 0, 25, 0, 25, 0, 26, 26}},
        {"NCCalTBar (Double precision)",
         {8, 8, 8, 8, 8, 8, 8, 8, 20, 20, 20, 20},
         {25, 0, 25, 0, 25, 0, 25, 0, 26, 26, 26, 26}},
        {"NCCalTBar (Simple precision)",
         {4, 4, 4, 4, 4, 4, 4, 4, 20, 20, 20, 20},
         {25, 0, 25, 0, 25, 0, 25, 0, 26, 26, 26, 26}},
        {"TBar (Double precision)", {8, 8, 4, 4}, {25, 0, 26, 26}},
        {"TBar (Simple precision)", {4, 4, 4, 4}, {25, 0, 26, 26}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Points(Procedure(c.name)), c.points);
        EXPECT_EQ(Param2(Procedure(c.name)), c.param2);
    }
    // Read with the table above, these prompts show the param2 pattern: the right side has 25, the
    // left side 0 and both ends 26.
    EXPECT_EQ(
        Prompts(Procedure("TBar (Double precision)")),
        (std::vector<std::string>{"Straight - Right side", "Straight - Left side", "Right End", "Left End"}));
}

// Boxes are held by pointer, so comparing two box lists tests whether they refer to the same
// objects, not merely to equal ones.
TEST(ArtefactCatalogue, ScannerStepsAimAtTheirBoxes)
{
    const sArtefactProcedure& sphere5 = Procedure("ScanCalSphere5");
    const std::vector<const sArtefactBox*> zeroBoxes = sphere5.steps[0].boxes;
    // Fatal, so that an empty or shorter list cannot let the comparisons below pass without
    // proving anything.
    ASSERT_EQ(zeroBoxes.size(), 3u);
    for (std::size_t i = 0; i < 5; ++i) {
        // The first three steps carry 11 and the last two 10, although all five aim at the same
        // boxes.
        EXPECT_EQ(sphere5.steps[i].param1, i < 3 ? 11 : 10);
        EXPECT_EQ(sphere5.steps[i].boxes, zeroBoxes);  // the same three boxes
    }
    for (const sArtefactBox* box : zeroBoxes) EXPECT_EQ(box->corners, (std::array<float, 8>{}));
    EXPECT_EQ(Procedure("ScanCalSphereFOV").steps[0].boxes, zeroBoxes);
    EXPECT_EQ(Procedure("ScanCalSphereFOV").steps[0].prompt, "Aim the boxes");

    // Uses at(), so a step with too few boxes throws and fails the test instead of reading past
    // the list.
    const auto corners = [](const sArtefactStep& step, std::size_t i) { return step.boxes.at(i)->corners; };
    const sArtefactProcedure& plane3 = Procedure("ScanCalPlane3");
    // Read as pairs, the eight numbers are four corners: (2, 2), (98, 2), (2, 72), (98, 72). The
    // three steps keep this 96 by 70 box and shift it by 13 each time, from 2-72 to 15-85 to
    // 28-98. Whole numbers this small are exact in float, so plain equality works.
    EXPECT_EQ(corners(plane3.steps[0], 0), (std::array<float, 8>{2, 2, 98, 2, 2, 72, 98, 72}));
    EXPECT_EQ(corners(plane3.steps[1], 0), (std::array<float, 8>{2, 15, 98, 15, 2, 85, 98, 85}));
    EXPECT_EQ(corners(plane3.steps[2], 0), (std::array<float, 8>{2, 28, 98, 28, 2, 98, 98, 98}));
    const sArtefactStep& scaling = Procedure("ScanPlaneScaling").steps[0];
    ASSERT_EQ(scaling.boxes.size(), 3u);
    // The three boxes are all 9 high and centred on 50 horizontally, while their width grows from
    // 52 to 74 to 96.
    EXPECT_EQ(corners(scaling, 0), (std::array<float, 8>{24, 8, 76, 8, 24, 17, 76, 17}));
    EXPECT_EQ(corners(scaling, 1), (std::array<float, 8>{13, 46, 87, 46, 13, 55, 87, 55}));
    EXPECT_EQ(corners(scaling, 2), (std::array<float, 8>{2, 84, 98, 84, 2, 93, 98, 93}));
    for (const sArtefactBox* box : scaling.boxes) EXPECT_EQ(box->reserved, (std::array<float, 14>{}));

    // Steps without boxes: every other procedure.
    std::size_t stepsWithBoxes = 0;
    for (const sArtefactProcedure& procedure : ArtefactCatalogue())
        for (const sArtefactStep& step : procedure.steps) stepsWithBoxes += step.boxes.empty() ? 0 : 1;
    // The terms stand for ScanCalSphere5, ScanCalPlane3, ScanCalSphereFOV and ScanPlaneScaling.
    // The total of 10 covers the whole catalogue, so giving boxes to a step of another procedure
    // requires changing this sum.
    EXPECT_EQ(stepsWithBoxes, 5u + 3u + 1u + 1u);
}

// Compares the addresses of the first steps, so equal content in two separate lists would not pass
// as sharing. A change to a shared list affects both twins.
TEST(ArtefactCatalogue, TwinProceduresShareOneStepList)
{
    const auto steps = [](const char* name) { return Procedure(name).steps.data(); };
    EXPECT_EQ(steps("B89 Sphere Scanner US"), steps("B89 Sphere Scanner"));
    EXPECT_EQ(steps("ScanSphereCheckCertification"), steps("ScanSphereCheckCertificationRtf"));
    EXPECT_EQ(steps("ScanSphereCheck"), steps("ScanSphereCheckRtf"));
    // These pairs have the same number of steps but must keep separate lists, as their prompts can
    // differ.
    EXPECT_NE(steps("ScanSphereCheck"), steps("ScanSphere"));
    EXPECT_NE(steps("ScanCalSphereFree"), steps("ScanCalSphereRef"));
    EXPECT_EQ(Procedure("ScanSphere").steps[0].prompt, "Please measure the Sphere");
    EXPECT_EQ(Procedure("ScanCalSphereRef").steps[0].prompt, "Cover the sphere");
}

// The total size together with one hit per catalogue name shows that the index holds these names
// and no others.
TEST(ArtefactIndex, FindsEveryProcedureByItsExactName)
{
    const tArtefactIndex& index = ArtefactIndex();
    EXPECT_EQ(index.size(), 41u);
    for (const sArtefactProcedure& procedure : ArtefactCatalogue()) {
        // The end entry has no name to look up, so the loop must stop before using it.
        if (procedure.name == nullptr) break;
        ASSERT_EQ(index.count(procedure.name), 1u) << procedure.name;
        // Compares addresses: the index has to refer to the catalogue's own entries, not to copies
        // of them.
        EXPECT_EQ(index.at(procedure.name), &procedure);
    }
    EXPECT_EQ(index.count("scanplane"), 0u);  // case-sensitive
    EXPECT_EQ(index.count("ScanPlane "), 0u);
    // A second call has to return the same object, so references and pointers taken from the index
    // by earlier callers still refer to the one in use.
    EXPECT_EQ(&ArtefactIndex(), &index);  // built once
}

// Uses a small hand-made catalogue, because the real one has neither repeated names nor entries
// after its end.
TEST(ArtefactIndex, StopsAtTheUnnamedEntryAndKeepsTheLastOfTwinNames)
{
    const sArtefactProcedure catalogue[] = {
        {"Bar", 1, 0, {}, 0},    {"Sphere", 2, 0, {}, 0},        {"Bar", 3, 0, {}, 0},
        {nullptr, -1, 0, {}, 0}, {"After the end", 4, 0, {}, 0},
    };
    // The index stores pointers into the array it is given, so that array has to outlive it; here
    // both last until the end of the test.
    const tArtefactIndex index = BuildArtefactIndex(catalogue);
    // Five entries leave two names: the second "Bar" replaces the first, giving id 3, and "After
    // the end" is never reached because the null name comes before it.
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at("Bar")->id, 3);
    EXPECT_EQ(index.at("Sphere")->id, 2);
}

}  // namespace

/*
 * Builds a fixed table of step lists, hands it out as a span and maps its names to its entries.
 * Small helpers turn prompt patterns into step vectors, which sCatalogue keeps as members. Its
 * constructor first attaches boxes and param1 values to some steps, then adds entries whose spans
 * view those vectors, so the vectors must not change size or move afterwards. ArtefactCatalogue
 * creates the one instance on its first call; ArtefactIndex builds the map from it, and the map's
 * pointers lead to the same entries.
 */
#include "references/calibdata/artefact_procedures.h"

#include <initializer_list>

#include "platform/format.h"

namespace {

using tSteps = std::vector<sArtefactStep>;

// The arguments are the x range, then the y range, unlike the stored corner order: MakeBox(2, 98,
// 2, 72) stores 2,2, 98,2, 2,72, 98,72.
sArtefactBox MakeBox(float x1, float x2, float y1, float y2)
{
    sArtefactBox box;
    box.corners = {x1, y1, x2, y1, x1, y2, x2, y2};
    return box;
}

// Leaves boxes, param1 and param3 at their defaults; the sCatalogue constructor fills in boxes and
// param1 where a step needs them.
sArtefactStep Step(std::string prompt, int32_t points, int32_t param2 = 0)
{
    sArtefactStep step;
    step.prompt = std::move(prompt);
    step.points = points;
    step.param2 = param2;
    return step;
}

tSteps Prompts(std::initializer_list<const char*> prompts, int32_t points)
{
    tSteps steps;
    for (const char* prompt : prompts) steps.push_back(Step(prompt, points));
    return steps;
}

tSteps PlanSteps()
{
    return {Step("Top plan", 4), Step("Side plan", 4)};
}

// "Sequence s, Position p" (or another item than Position) for s = 1 to `sequences`, p = 1 to `items`.
tSteps SequenceItems(int sequences, const char* item, int items, int32_t points)
{
    // SequenceItems(2, "Position", 3, 1) gives 2 x 3 = 6 one-point steps, from "Sequence 1,
    // Position 1" to "Sequence 2, Position 3".
    tSteps steps;
    for (int s = 1; s <= sequences; ++s)
        for (int p = 1; p <= items; ++p)
            steps.push_back(Step(platform::Format("Sequence %d, %s %d", s, item, p), points));
    return steps;
}

// s = 1 to 3 (outer), k = 2 to 6: "Sequence s, Length 1-k", or with `item` the two
// steps "..., <item> 1" and "..., <item> k".
tSteps SequenceLengths(const char* item, int32_t points)
{
    // There are 3 x 5 = 15 combinations, hence 15 steps without an item and 30 with one. For s =
    // 1, k = 3 and "Sphere" the two prompts end in "Sphere 1" and "Sphere 3".
    tSteps steps;
    for (int s = 1; s <= 3; ++s)
        for (int k = 2; k <= 6; ++k) {
            const std::string base = platform::Format("Sequence %d, Length 1-%d", s, k);
            if (item == nullptr) {
                steps.push_back(Step(base, points));
                continue;
            }
            steps.push_back(Step(platform::Format("%s, %s 1", base, item), points));
            steps.push_back(Step(platform::Format("%s, %s %d", base, item, k), points));
        }
    return steps;
}

// k = 2 to 6 (outer), s = 1 to 3: "Length 1-k, Sequence s, <item> 1" and "... <item> k".
tSteps LengthSequences(const char* item, int32_t points)
{
    // Covers the same 15 combinations as SequenceLengths, but with the length in the outer loop,
    // so the three sequences of one length follow each other.
    tSteps steps;
    for (int k = 2; k <= 6; ++k)
        for (int s = 1; s <= 3; ++s) {
            steps.push_back(Step(platform::Format("Length 1-%d, Sequence %d, %s 1", k, s, item), points));
            steps.push_back(Step(platform::Format("Length 1-%d, Sequence %d, %s %d", k, s, item, k), points));
        }
    return steps;
}

tSteps Concat(tSteps first, const tSteps& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Pairs of straight-side steps (param2 25 on the first of each pair) and end steps (param2 26).
tSteps PairsAndEnds(std::initializer_list<const char*> pairs, int32_t pairPoints,
                    std::initializer_list<const char*> ends, int32_t endPoints)
{
    tSteps steps;
    bool first = true;
    for (const char* prompt : pairs) {
        // The flag flips on every prompt, so pairs exist by position alone: six prompts get 25, 0,
        // 25, 0, 25, 0. A single prompt added or removed would shift the 25 to the other side in
        // the pairs after it.
        steps.push_back(Step(prompt, pairPoints, first ? 25 : 0));
        first = !first;
    }
    for (const char* prompt : ends) steps.push_back(Step(prompt, endPoints, 26));
    return steps;
}

// `points` applies to the six side steps only, and the two ends keep 4 points: ZBar(8) asks for 6
// x 8 + 2 x 4 = 56 points, ZBar(4) for 32.
tSteps ZBar(int32_t points)
{
    return PairsAndEnds({"Straight 1 - Side A", "Straight 1 - Side B", "Straight 2 - Side A",
                         "Straight 2 - Side B", "Straight 3 - Side A", "Straight 3 - Side B"},
                        points, {"End 1", "End 2"}, 4);
}

// Eight side steps and four end steps of 20 points make 8 x 8 + 4 x 20 = 144 points for
// NCCalTBar(8) and 112 for NCCalTBar(4). "Rotate wrist - 5 orientations" occurs twice, so a step
// is told apart by its position, not by its prompt.
tSteps NCCalTBar(int32_t points)
{
    return PairsAndEnds({"Vertical tube - Elbow at right - Upper", "Vertical tube - Elbow at right - Lower",
                         "Vertical tube - Elbow at left - Upper", "Vertical tube - Elbow at left - Lower",
                         "Top tube - Right side", "Top tube - Left side",
                         "Top tube - Rotate wrist - Right side", "Top tube - Rotate wrist - Left side"},
                        points,
                        {"Right end - 5 orientations", "Rotate wrist - 5 orientations",
                         "Left end - 5 orientations", "Rotate wrist - 5 orientations"},
                        20);
}

tSteps TBar(int32_t points)
{
    return PairsAndEnds({"Straight - Right side", "Straight - Left side"}, points, {"Right End", "Left End"},
                        4);
}

// Every step list, built once; the catalogue's entries point into it.
struct sCatalogue {
    std::array<sArtefactBox, 3> zeroBoxes{};
    // Each box is 96 wide and 70 high; they differ by a shift of 13 in y (2, 15, 28).
    std::array<sArtefactBox, 3> planeBoxes{MakeBox(2, 98, 2, 72), MakeBox(2, 98, 15, 85),
                                           MakeBox(2, 98, 28, 98)};
    // Each is 9 high and centred on x = 50, with widths of 52, 74 and 96.
    std::array<sArtefactBox, 3> scalingBoxes{MakeBox(24, 76, 8, 17), MakeBox(13, 87, 46, 55),
                                             MakeBox(2, 98, 84, 93)};

    tSteps shelbow = SequenceItems(2, "Position", 3, 1);
    tSteps isoStepBar = Concat(PlanSteps(), SequenceLengths(nullptr, 2));
    tSteps isoBallBar = SequenceLengths("Sphere", 5);
    tSteps vdiStepBar = Concat(PlanSteps(), SequenceItems(3, "Position", 6, 1));
    tSteps vdiBallBar = SequenceItems(3, "Sphere", 6, 5);
    tSteps isoConeBar = SequenceLengths("Cone", 1);
    tSteps vdiConeBar = SequenceItems(3, "Cone", 6, 1);
    tSteps b89StepBar = Concat(PlanSteps(), Prompts({"Step 1, 5 points", "Step 2, 5 points"}, 5));
    tSteps b89BallBar = Prompts({"Sphere 1, 5 points", "Sphere 2, 5 points"}, 5);
    tSteps b89CalBar = Prompts({"Step 1, 5 points", "Step 2, 5 points"}, 5);
    // The order matters: the constructor gives param1 by index, 11 to the first three steps and 10
    // to the two "Up" steps.
    tSteps scanCalSphere5 = Prompts({"0° - Aim the boxes", "120° - Aim the boxes", "240° - Aim the boxes",
                                     "Up 0° - Aim the boxes", "Up 90° - Aim the boxes"},
                                    0);
    tSteps scanCalPlane3 = Prompts(
        {"Rotate around the plane center at short range", "Rotate around the plane center at middle range",
         "Rotate around the plane center at long range"},
        0);
    tSteps b89LengthScanner = Prompts({"Sphere 1", "Sphere 2"}, 0);
    tSteps b89SphereScanner =
        Prompts({"Elbow Left/Down", "Elbow Left/Up", "Elbow Up", "Elbow Right/Up", "Elbow Right/Down"}, 0);
    tSteps scanner22Planes = Scanner22Planes();
    tSteps hardCalSphere = Prompts({"0°", "90°", "180°", "270°"}, 9);
    tSteps hardCalPlane = Prompts({"Top", "Left side", "Right side", "Front", "Back"}, 3);
    tSteps hardCalSingle =
        Prompts({"Right to left", "Flip - Left to right", "Back to front", "Flip - front to back"}, 5);
    tSteps lengthBallBar = Prompts({"Sphere 1", "Sphere 2"}, 0);
    tSteps lengthConeBar = Prompts({"Cone 1", "Cone 2"}, 0);
    tSteps zBarDouble = ZBar(8);
    tSteps zBarSimple = ZBar(4);
    tSteps ncCalTBarDouble = NCCalTBar(8);
    tSteps ncCalTBarSimple = NCCalTBar(4);
    tSteps tBarDouble = TBar(8);
    tSteps tBarSimple = TBar(4);
    tSteps iso12StepBar = Concat(PlanSteps(), LengthSequences("Position", 1));
    tSteps iso12BallBar = LengthSequences("Sphere", 5);
    tSteps iso12ConeBar = LengthSequences("Cone", 1);
    tSteps scanCalSphereFov = Prompts({"Aim the boxes"}, 0);
    tSteps scanCalSphereFree = Prompts({"Cover the sphere"}, 0);
    tSteps scanCalSphereRef = Prompts({"Cover the sphere"}, 0);
    tSteps scanSphereCheckCertification = Prompts({"Measure with all faces"}, 0);
    tSteps scanPlaneCheckCertification =
        Prompts({"Standoff", "Near End", "Far End", "To Tracker", "From Tracker", "Around Beam 1",
                 "Around Beam 2", "Around Plane Axis 1", "Around Plane Axis 2"},
                0);
    tSteps scanSphereCheck = Prompts({"Please measure the Sphere"}, 0);
    tSteps scanSphere = Prompts({"Please measure the Sphere"}, 0);
    tSteps scanPlane = Prompts({"Please measure the Plane"}, 0);
    tSteps scanPlaneScaling = Prompts({"Aim the Plane"}, 0);

    std::vector<sArtefactProcedure> entries;

    static tSteps Scanner22Planes()
    {
        tSteps steps;
        // 6 x 3 = 18 steps, "P1 near" to "P6 far", plus the four below make 22.
        for (int n = 1; n <= 6; ++n)
            for (const char* range : {"near", "middle", "far"})
                steps.push_back(Step(platform::Format("P%d %s", n, range), 0));
        return Concat(std::move(steps),
                      Prompts({"P5 Z moving with elbow at upper", "P5 Z moving with elbow at right side",
                               "Arm Left/Scanner Left - middle", "Arm Right/Scanner Right - middle"},
                              0));
    }

    sCatalogue()
    {
        for (std::size_t i = 0; i < scanCalSphere5.size(); ++i) {
            scanCalSphere5[i].param1 = i < 3 ? 11 : 10;
            scanCalSphere5[i].boxes = {&zeroBoxes[0], &zeroBoxes[1], &zeroBoxes[2]};
        }
        scanCalSphereFov[0].boxes = {&zeroBoxes[0], &zeroBoxes[1], &zeroBoxes[2]};
        // Box i goes to step i, so planeBoxes needs as many boxes as scanCalPlane3 has steps.
        for (std::size_t i = 0; i < scanCalPlane3.size(); ++i) scanCalPlane3[i].boxes = {&planeBoxes[i]};
        scanPlaneScaling[0].boxes = {&scalingBoxes[0], &scalingBoxes[1], &scalingBoxes[2]};

        const auto add = [&](const char* name, int32_t id, const tSteps& steps, int32_t flag = 0) {
            // The entry's span views the member vector's storage without copying it, so a list
            // must have its final length before it is added.
            entries.push_back({name, id, flag, steps, static_cast<int32_t>(steps.size())});
        };
        add("shelbow", 1, shelbow);
        add("ISO Length Step Bar", 11, isoStepBar);
        add("ISO Length Ball Bar", 12, isoBallBar);
        add("VDEVDI Length Step Bar", 13, vdiStepBar);
        add("VDEVDI Length Ball Bar", 14, vdiBallBar);
        add("ISO Length Cone Bar", 15, isoConeBar);
        add("VDEVDI Length Cone Bar", 16, vdiConeBar);
        // Several entries share the id -1, so only the name can serve as a key.
        add("B89 Length Step Bar", -1, b89StepBar);
        add("B89 Length Ball Bar", -1, b89BallBar);
        add("B89 Length Cal Bar", -1, b89CalBar);
        add("ScanCalSphere5", 26, scanCalSphere5);
        add("ScanCalPlane3", 27, scanCalPlane3);
        add("B89 Length Scanner", -1, b89LengthScanner);
        // This entry and the next view the same step list; an edit to it changes both procedures.
        add("B89 Sphere Scanner US", -1, b89SphereScanner);
        add("B89 Sphere Scanner", -1, b89SphereScanner);
        add("Scanner - 22 planes test", -1, scanner22Planes);
        add("HardCalSphere4x9", -1, hardCalSphere);
        add("HardCalPlane5x3", -1, hardCalPlane);
        add("HardCalSingle4x5", -1, hardCalSingle);
        add("Length Ball Bar", 9, lengthBallBar, 1);
        add("Length Cone Bar", 10, lengthConeBar, 1);
        add("ZBar (Double precision)", 17, zBarDouble);
        add("ZBar (Simple precision)", 18, zBarSimple);
        add("NCCalTBar (Double precision)", 19, ncCalTBarDouble);
        add("NCCalTBar (Simple precision)", 20, ncCalTBarSimple);
        add("TBar (Double precision)", 21, tBarDouble);
        add("TBar (Simple precision)", 22, tBarSimple);
        add("ISO 10360-12 Length Step Bar", 23, iso12StepBar);
        add("ISO 10360-12 Length Ball Bar", 24, iso12BallBar);
        add("ISO 10360-12 Length Cone Bar", 25, iso12ConeBar);
        add("ScanCalSphereFOV", 29, scanCalSphereFov);
        add("ScanCalSphereFree", 30, scanCalSphereFree);
        add("ScanCalSphereRef", 31, scanCalSphereRef);
        add("ScanSphereCheckCertification", 32, scanSphereCheckCertification);
        add("ScanSphereCheckCertificationRtf", 33, scanSphereCheckCertification);
        add("ScanPlaneCheckCertification", 34, scanPlaneCheckCertification);
        add("ScanSphereCheck", 35, scanSphereCheck);
        add("ScanSphereCheckRtf", 36, scanSphereCheck);
        add("ScanSphere", 37, scanSphere);
        add("ScanPlane", 38, scanPlane);
        // Ids do not rise along the catalogue (28 follows 38), so a search by id must not assume
        // sorted entries.
        add("ScanPlaneScaling", 28, scanPlaneScaling);
        // BuildArtefactIndex stops at this null name, so the entry has to stay last.
        entries.push_back({nullptr, -1, 0, {}, 0});
    }
    // A copy's spans and box pointers would still lead into the original object.
    sCatalogue(const sCatalogue&) = delete;
    sCatalogue& operator=(const sCatalogue&) = delete;
};

}  // namespace

std::span<const sArtefactProcedure> ArtefactCatalogue()
{
    // Initialisation of a local static runs once even when several threads arrive together; the
    // others wait for it.
    static const sCatalogue catalogue;
    return catalogue.entries;
}

tArtefactIndex BuildArtefactIndex(std::span<const sArtefactProcedure> catalogue)
{
    tArtefactIndex index;
    for (const sArtefactProcedure& procedure : catalogue) {
        if (procedure.name == nullptr) break;
        // The index stores pointers into the span, so the catalogue must outlive it; the names are
        // copied into the std::string keys.
        index.insert_or_assign(procedure.name, &procedure);
    }
    return index;
}

const tArtefactIndex& ArtefactIndex()
{
    // ArtefactCatalogue() completes its own static inside this initialiser, so at exit the
    // catalogue is destroyed after the index that points into it.
    static const tArtefactIndex index = BuildArtefactIndex(ArtefactCatalogue());
    return index;
}

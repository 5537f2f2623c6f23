#pragma once
// The built-in catalogue of measuring artefacts and their test procedures (length
// bars, Z, T and calibration bars, calibration spheres and planes, scanner tests)
// and its index by procedure name. Each procedure is a list of operator steps: the
// prompt to show, the number of points to take and a few step parameters.
// The catalogue and its index are constant once built and live until the process
// ends; reading them from several threads is safe.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "foundation/text/utf16_order.h"

// A target box of a step, in percent of the view: four corners (x1, y1), (x2, y1),
// (x1, y2), (x2, y2), then fourteen values that are 0 in every box.
struct sArtefactBox {
    std::array<float, 8> corners{};
    std::array<float, 14> reserved{};
};

struct sArtefactStep {
    std::string prompt;
    int32_t points = 0;  // 0 where the step fixes none
    std::vector<const sArtefactBox*> boxes;
    int32_t param1 = 0;
    int32_t param2 = 0;
    int32_t param3 = 0;
};

struct sArtefactProcedure {
    const char* name;  // null for the entry that ends the catalogue
    int32_t id;        // -1 when the procedure has none
    int32_t flag;
    std::span<const sArtefactStep> steps;
    int32_t count;  // number of steps
};

// Procedure names, compared by UTF-16 code units (case-sensitive), to entries.
using tArtefactIndex = std::map<std::string, const sArtefactProcedure*, cUtf16OrderLess>;

// The 41 procedures in catalogue order, followed by the unnamed entry (id -1, no
// steps) that ends the catalogue.
std::span<const sArtefactProcedure> ArtefactCatalogue();

// Indexes the entries of `catalogue` up to the first unnamed one; an entry whose
// name is already present replaces the earlier one.
tArtefactIndex BuildArtefactIndex(std::span<const sArtefactProcedure> catalogue);

// The index of ArtefactCatalogue(), built on first use.
const tArtefactIndex& ArtefactIndex();

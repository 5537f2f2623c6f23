/*
 * Maps a kind number to a new, empty object of the matching class, and finds out what a file holds
 * by trial: each kind in a fixed order gets to load the file until one accepts it.
 */
#include "references/files/reference_factory.h"

#include "references/components/leapfrog.h"
#include "references/components/vaq.h"

std::unique_ptr<cReference> MakeReferenceOfKind(int32_t kind)
{
    switch (kind) {
        case REFERENCE_GRID_LOCATOR:
            return std::make_unique<cGridVAQ>();
        case REFERENCE_SPACE_LOCATOR:
            return std::make_unique<cSpaceVAQ>();
        case REFERENCE_TOOL_LOCATOR:
            return std::make_unique<cTooVAQ>();
        case REFERENCE_PART_LOCATOR:
            return std::make_unique<cPartVAQ>();
        case REFERENCE_LEAPFROG:
            return std::make_unique<cLeapfrog>();
        default:
            return nullptr;
    }
}

std::unique_ptr<cReference> CreateReferenceFromFile(std::string_view path)
{
    for (const int32_t kind : {REFERENCE_GRID_LOCATOR, REFERENCE_SPACE_LOCATOR, REFERENCE_TOOL_LOCATOR,
                               REFERENCE_PART_LOCATOR, REFERENCE_LEAPFROG}) {
        // A fresh object for each try keeps leftovers of a failed load out of the next one. Each
        // kind listed needs a case in the switch, or this pointer is null when used.
        std::unique_ptr<cReference> candidate = MakeReferenceOfKind(kind);
        bool ok = false;
        if (candidate->LoadAndCheckKind(path, &ok) == 0 && ok) return candidate;
    }
    return nullptr;
}

#pragma once
// What a reference's per-reading check works with: the lock results it reports,
// the reading's shared values, and the actions a lock change may start.

#include <cstdint>
#include <string>

#include "references/geometry/geometry_types.h"

// Results of cReference::Check.
enum eReferenceLockResult : int32_t {
    REFERENCE_NO_CHANGE = 0,
    REFERENCE_LOCKED = 1,        // locked at this reading
    REFERENCE_UNLOCKED = 2,      // unlocked at this reading
    REFERENCE_ACTIVE = 3,        // a locked locator or the active leapfrog, unchanged
    REFERENCE_REST_REACHED = 4,  // the probe has rested long enough for a seat
};

// Where a reference is kept.
enum eReferenceStorage : int32_t {
    REFERENCE_STORAGE_TEMPORARY = 1,  // only in the temporary references file
    REFERENCE_STORAGE_SPECS = 2,      // in the arm's specs
};

// The values one reading hands to every reference it checks.
struct sReferenceReading {
    float fProbeDiameter = 0.0f;
    double dMaxBestFit = 0.1;  // the References area's MaxBestFit
    uint32_t dwTick = 0;       // tick count of the reading
    // The leapfrog transforms accumulated so far in this reading, one per storage
    // class; identity at its start.
    sGeoTransform TemporaryLeapfrogs;
    sGeoTransform StoredLeapfrogs;
};

// What a lock change may start around the reference.
class IReferenceLockActions {
public:
    virtual ~IReferenceLockActions() = default;
    // Runs the macro command line (not empty) unless macros are disabled.
    virtual void RunMacro(const std::string& commandLine) = 0;
    // Writes the locked tool's name to the tool files.
    virtual void WriteToolFiles(const std::string& toolName) = 0;
};

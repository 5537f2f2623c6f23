#pragma once
// What the mover base and the main thread use of a mover's reference holder: the
// current reference name, the queued lock events and the reference list as text.
// The mover owns exactly one holder (or none); it replaces it under its model
// lock (CPCMM::ReplaceReferenceHolder). Every operation is safe to call while the
// solving thread checks readings.

#include <string>

#include "foundation/result_codes.h"
#include "references/reference_event.h"

class IReferenceHolder {
public:
    virtual ~IReferenceHolder() = default;
    // The text shown as the current reference name; empty when nothing is shown.
    virtual std::string GetCurrentReferenceName() const = 0;
    // The newest queued event, removed from the queue when `remove` is set: 0, or
    // 0x25145E03 when none is queued.
    virtual ResultCode PopReferenceEvent(sReferenceEvent& event, bool remove) = 0;
    virtual bool HasReferenceEvents() const = 0;
    // Every held reference as reference-holder text in the ANSI code page.
    virtual ResultCode ExportVarsBlock(std::string* ansiOut) = 0;
};

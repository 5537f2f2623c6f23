#pragma once
// Reads one of the library's target objects into a target record: the common
// target values, then the kind (reflector, the two tracker probe kinds or the
// tracker-mounted scanner, asked in that order) with its selected face and tip.

#include "trackers/qbk/com_ptr.h"
#include "trackers/qbk/tracker_records.h"

// Fills `record` through its setters. A failed call raises sQBKComError and the
// record keeps what was set before; a target of no known kind keeps probe type 0.
void ReadQBKTarget(qbk::IUnknown* target, sQBKTarget& record);

#pragma once
// Reading stored component sets and comparing them with the arm's.

#include <cstddef>
#include <span>

#include "monitoring/engine/smart_arm.h"
#include "monitoring/statements/arm_statements.h"

// Reads the set that starts at rows[0] (its rows up to the first row of another
// set) into `set`, which is cleared first; returns the rows read. Rows beyond
// kMaxSMARTArmComponents are left out with an error line.
std::size_t FeedArmComponents(sSMARTComponentSet& set, std::span<const sArmComponentRow> rows);

// Different when the counts differ or, entry by entry, Type, Address, SubType,
// DetailedType or UniqueID differ or a version differs by more than 0.001. The
// ComponentSetID is not compared.
bool AreComponentSetsDifferent(const sSMARTComponentSet& a, const sSMARTComponentSet& b);

#pragma once
// The texts of a specs component's properties: one log line, or a block of
// tab-separated "key value" lines (with the legends of its type and engine).

#include <string>

#include "vendorlibs/kinematics/model/records.h"

std::string FormatSpecsComponent(const kinematics::SpecsComponent& component, bool blockForm);

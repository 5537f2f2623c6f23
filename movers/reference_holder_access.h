#pragma once
// What the mover base expects of its reference holder (references/).

#include "references/reference_holder_access.h"

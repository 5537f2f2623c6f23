#pragma once
// The section markers of the calibration data-set file: a name between angle
// brackets, as in "<Header>", blanks around allowed.

#include <string>
#include <string_view>

// The name between the brackets of the trimmed `text` ("" for "<>"). Raises
// "%s is not a valid marker !" for an empty text or one not so enclosed.
std::string GetMarkerName(std::string_view text);

#pragma once
// The video capture's texts: the translation of an id, or the built-in English
// text when the translations do not hold it (so that a message never reads as a
// missing translation and a format keeps its fields).

#include <cstdint>
#include <string>

namespace ui {

std::string VideoText(uint32_t id, const std::string& english);

}  // namespace ui

#pragma once
// Orders UTF-8 texts as their UTF-16 forms compare code unit by code unit, the
// order in which the system's wide-text maps keep their names (characters
// U+E000..U+FFFF sort after those beyond U+FFFF, unlike plain byte order).

#include <string_view>

bool Utf16OrderLess(std::string_view a, std::string_view b);

struct cUtf16OrderLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return Utf16OrderLess(a, b); }
};

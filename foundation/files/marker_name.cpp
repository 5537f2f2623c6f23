/*
 * Takes the name out of a bracketed section marker, or raises.
 */
#include "foundation/files/marker_name.h"

#include "foundation/error_raising.h"
#include "foundation/text/text_format.h"

std::string GetMarkerName(std::string_view text)
{
    if (text.empty()) RaiseError("%s is not a valid marker !", text);
    std::string trimmed(text);
    TrimChar(trimmed, u' ');
    // Blanks alone trim to an empty text, so the size is tested before front() and back().
    if (trimmed.size() < 2 || trimmed.front() != '<' || trimmed.back() != '>')
        RaiseError("%s is not a valid marker !", trimmed);
    return trimmed.substr(1, trimmed.size() - 2);
}

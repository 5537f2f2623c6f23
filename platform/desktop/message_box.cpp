/*
 * Writes a message box as text on standard error, ignoring its owner and type.
 */
#include "platform/desktop/message_box.h"

#include <cstdio>
#include <string>

namespace platform {

int MessageBox(HWND, std::string_view text, std::string_view caption, uint32_t)
{
    // Built whole first, so one write carries it.
    const std::string block = std::string(caption) + ": " + std::string(text) + "\n";
    std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
    return IDOK;
}

}  // namespace platform

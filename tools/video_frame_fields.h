#pragma once
// The console's words for a video frame (chunk 1020): the frame header's value and
// the image it carries, its format and size read from the image file's own header.

#include <cstdint>
#include <span>
#include <string>

// " JPEG image 640 x 480, 18230 bytes, value 0"; "" when the payload is shorter
// than the frame header.
std::string VideoFrameFields(std::span<const uint8_t> payload);

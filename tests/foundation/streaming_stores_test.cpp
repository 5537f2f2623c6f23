#include "foundation/streaming_stores.h"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// A block copies 16 bytes from any alignment and a zero block zeroes 16; nothing
// beside them is touched.
TEST(StreamingStores, BlocksCopyAndZeroSixteenBytes)
{
    alignas(kStreamBlockBytes) unsigned char target[3 * kStreamBlockBytes];
    std::fill(std::begin(target), std::end(target), 0xEE);
    unsigned char source[kStreamBlockBytes + 1];
    for (std::size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>(i + 1);
    StreamBlock(target, source + 1);  // any alignment of the source
    StreamZeroBlock(target + kStreamBlockBytes);
    StreamFence();
    for (std::size_t i = 0; i < kStreamBlockBytes; ++i) {
        EXPECT_EQ(target[i], source[i + 1]);
        EXPECT_EQ(target[kStreamBlockBytes + i], 0);
        EXPECT_EQ(target[2 * kStreamBlockBytes + i], 0xEE);
    }
}

}  // namespace

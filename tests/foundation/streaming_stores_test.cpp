#include "foundation/streaming_stores.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every alignment of either side and sizes around a block: the bytes arrive, and
// nothing before or after them is touched.
TEST(StreamingStores, CopiesEveryAlignmentAndSizeExactly)
{
    constexpr std::size_t kSpace = 128;
    std::vector<unsigned char> source(kSpace);
    for (std::size_t i = 0; i < kSpace; ++i) source[i] = static_cast<unsigned char>(i * 37 + 1);
    for (std::size_t to = 0; to < kStreamBlockBytes; ++to) {
        for (std::size_t from = 0; from < kStreamBlockBytes; ++from) {
            for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 70u}) {
                alignas(kStreamBlockBytes) unsigned char target[kSpace];
                std::fill(std::begin(target), std::end(target), 0xEE);
                StreamCopy(target + to, source.data() + from, size);
                StreamFence();
                for (std::size_t i = 0; i < kSpace; ++i) {
                    const bool copied = i >= to && i < to + size;
                    ASSERT_EQ(target[i], copied ? source[from + i - to] : 0xEE)
                        << "to " << to << " from " << from << " size " << size << " at " << i;
                }
            }
        }
    }
}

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

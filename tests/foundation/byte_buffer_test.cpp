/*
 * Checks that cByteBuffer keeps appended bytes in order, that an empty append changes nothing, and
 * that bytes appended after Clear start at the front again.
 */
#include "foundation/byte_buffer.h"

#include <gmock/gmock.h>

namespace {

TEST(ByteBufferTest, AppendKeepsOldBytesInFrontAndClearEmpties)
{
    cByteBuffer buffer;
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    buffer.Append(first);
    buffer.Append({});
    buffer.Append(second);
    EXPECT_THAT(buffer.Bytes(), ::testing::ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(buffer.Size(), 5u);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    buffer.Append(second);
    EXPECT_THAT(buffer.Bytes(), ::testing::ElementsAre(4, 5));
}

}  // namespace

/*
 * Pins the hash and the message ids derived from it, which have to come out the same in every
 * process that registers a name.
 */
#include "platform/windows/registered_messages.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Fnv1a32, MatchesTheReferenceVectors)
{
    EXPECT_EQ(Fnv1a32(""), 0x811C9DC5u);
    EXPECT_EQ(Fnv1a32("a"), 0xE40C292Cu);
    EXPECT_EQ(Fnv1a32("foobar"), 0xBF9CF968u);
}

TEST(RegisterWindowMessage, MapsNamesIntoTheRegisteredRangeWithoutRegardToCase)
{
    const UINT id = RegisterWindowMessage("KELT_SERVERAVAILABLE");
    // The remainder is at most 0x3FFF, which keeps the id within 0xC000 to 0xFFFF.
    EXPECT_EQ(id, kFirstRegisteredMessage + Fnv1a32("KELT_SERVERAVAILABLE") % 0x4000u);
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("kelt_serverAvailable"), id);
    EXPECT_NE(RegisterWindowMessage("KELT_SKIN_APPLY"), id);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

}  // namespace
}  // namespace platform

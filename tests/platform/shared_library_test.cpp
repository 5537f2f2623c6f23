/*
 * Checks that opening a library fails with a usable reason for a relative name and for a missing
 * file.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, RefusesARelativeName)
{
    platform::SharedLibrary library;
    std::string error;
    EXPECT_FALSE(library.Open("libc.so.6", error));
    EXPECT_EQ(error, "Not an absolute library path: \"libc.so.6\"");
    EXPECT_FALSE(library.IsOpen());
}

TEST(SharedLibrary, AMissingFileGivesTheLoadersReason)
{
    platform::SharedLibrary library;
    std::string error;
    EXPECT_FALSE(library.Open("/nonexistent/libnothing.so", error));
    // The loader words the message, so only the file name is looked for.
    EXPECT_NE(error.find("libnothing.so"), std::string::npos) << error;
    EXPECT_EQ(library.Symbol("anything", error), nullptr);
    EXPECT_EQ(error, "No library loaded");
}

}  // namespace

/*
 * Checks that GetMarkerName returns the text between angle brackets, ignoring blanks outside them,
 * and raises cRaisedError for anything else.
 */
#include "foundation/files/marker_name.h"

#include <gmock/gmock.h>

#include "foundation/error_raising.h"

namespace {

TEST(MarkerNameTest, GivesTheNameBetweenTheBrackets)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<Header>", "Header"},
        {"  <Header>  ", "Header"},
        {"<>", ""},
        {"<Scan 1>", "Scan 1"},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(GetMarkerName(text), name) << text;
}

TEST(MarkerNameTest, RaisesForTextsThatAreNotMarkers)
{
    // The message quotes the text after trimming, so " <Header " is reported as "<Header" and a
    // text of blanks leaves nothing before " is not".
    const std::pair<const char*, const char*> cases[] = {
        {"", " is not a valid marker !"},
        {"Header", "Header is not a valid marker !"},
        {" <Header ", "<Header is not a valid marker !"},
        {"Header>", "Header> is not a valid marker !"},
        {"   ", " is not a valid marker !"},
        {">", "> is not a valid marker !"},
    };
    for (const auto& [text, message] : cases) {
        try {
            GetMarkerName(text);
            // Reached only if nothing was raised; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no raise for '" << text << "'";
        } catch (const cRaisedError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace

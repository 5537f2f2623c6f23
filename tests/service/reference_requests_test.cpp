// The references through the main thread: the reference list of request 5008 and
// the lock events of the mover's holder sent to every client, with the simulated
// mover following the demo probe stream on the demo grid plate.
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/text/text_conversion.h"
#include "sim/mover/simulated_references.h"
#include "tests/service/main_thread_fixture.h"

namespace {

using namespace testsupport;

const std::filesystem::path kReferenceFolder = std::filesystem::path(KELT_SOURCE_DIR) / "data" / "References";

// Binary mode keeps the line ends as they are in the file, since the list is compared byte for
// byte.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class ReferenceRequests : public MainThreadFixture {
protected:
    // Called before Start, so that the files and the probe stream are in place when the mover
    // connects; the mutex guards the state shared with the mover.
    void WithDemoReferences()
    {
        std::lock_guard lock(Mover().mutex);
        Mover().referenceFiles = {(kReferenceFolder / "DemoGrid.vaq").string(),
                                  (kReferenceFolder / "DemoLeapfrog.leap").string()};
        std::string error;
        ASSERT_TRUE(
            ReadProbeStream((kReferenceFolder / "DemoGridLock.stream").string(), Mover().probeStream, error))
            << error;
    }
};

TEST_F(ReferenceRequests, ReferenceListIsTheHoldersText)
{
    WithDemoReferences();
    Start();
    Connect();
    Execute(Request(5008));
    // Request 5008 is queued rather than run at once, so its answer appears only after the main
    // loop has cycled.
    ASSERT_TRUE(CyclesUntil([&] { return !Results(5008).empty(); }));
    const sSentMessage answer = Results(5008).front();
    EXPECT_EQ(answer.lClientId, 7);
    EXPECT_EQ(answer.lResult, 0);
    // Each file stands unchanged between [SOR] with four number lines and [EOR], in the order of
    // referenceFiles. The first number tells the kinds apart: 1 for the grid, 257 for the
    // leapfrog.
    const std::string expected = "[SOR]\r\n1\r\n1\r\n0\r\n0\r\n" + FileBytes(kReferenceFolder / "DemoGrid.vaq") +
                                 "[EOR]\r\n[SOR]\r\n257\r\n1\r\n0\r\n0\r\n" +
                                 FileBytes(kReferenceFolder / "DemoLeapfrog.leap") + "[EOR]\r\n";
    EXPECT_EQ(std::string(answer.Payload.begin(), answer.Payload.end()), expected);
}

// The mover is connected here but was given no reference files, so the request is answered with
// result 1 and an empty payload.
TEST_F(ReferenceRequests, ReferenceListNeedsAHolder)
{
    Start();
    Connect();
    Execute(Request(5008));
    ASSERT_TRUE(CyclesUntil([&] { return !Results(5008).empty(); }));
    EXPECT_EQ(Results(5008).front().lResult, 1);
    EXPECT_TRUE(Results(5008).front().Payload.empty());
}

TEST_F(ReferenceRequests, LockAndUnlockReachEveryClient)
{
    WithDemoReferences();
    Start();
    Connect();
    // The events arise while the cycles play the probe stream, so the test waits for both before
    // it indexes them. No cycle runs afterwards, which keeps the two references into the list
    // valid.
    ASSERT_TRUE(CyclesUntil([&] { return api.references.size() >= 2; }, 1200));
    const sReferenceEvent& lock = api.references[0];
    const sReferenceEvent& unlock = api.references[1];
    EXPECT_EQ(lock.qwReferenceId, 0x3F2504E04F8911D3u);
    EXPECT_EQ(lock.bLocked, 1);
    EXPECT_EQ(lock.nReferenceKind, 1);
    EXPECT_EQ(lock.wszName[0], 0) << "a grid names no item";
    EXPECT_EQ(unlock.qwReferenceId, 0x3F2504E04F8911D3u);
    EXPECT_EQ(unlock.bLocked, 0);
}

}  // namespace

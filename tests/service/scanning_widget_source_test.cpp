// The main loop makes the scanning widget through the factory it is given and
// lets it read the loop's step and mover; the widget ends before the loop goes.
#include <gtest/gtest.h>

#include "tests/service/main_thread_fixture.h"

namespace testsupport {
namespace {

struct sWidgetCalls {
    int made = 0;
    int closes = 0;
};

class CountingScanningWidget : public IScanningWidget {
public:
    explicit CountingScanningWidget(sWidgetCalls& calls) : m_calls(calls) {}
    ResultCode Init() override { return 0; }
    ResultCode Close() override
    {
        ++m_calls.closes;
        return 0;
    }
    bool IsRunning() const override { return false; }
    void PostSettingsChanged() override {}

private:
    sWidgetCalls& m_calls;
};

class ScanningWidgetSourceTest : public MainThreadFixture {};

TEST_F(ScanningWidgetSourceTest, TheWidgetReadsTheLoopsStepAndMoverAndEndsBeforeTheLoop)
{
    sWidgetCalls calls;
    IScanningWidgetSource* source = nullptr;
    makeScanningWidget = [&](IScanningWidgetSource& given) -> std::unique_ptr<IScanningWidget> {
        ++calls.made;
        source = &given;
        return std::make_unique<CountingScanningWidget>(calls);
    };
    Start();
    ASSERT_EQ(calls.made, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->TakeMover(), nullptr);
    Connect();
    EXPECT_EQ(source->GetStep(), thread->GetStep());
    EXPECT_NE(source->TakeMover(), nullptr);
    const int closesBefore = calls.closes;
    thread->OnUninitialize();
    thread.reset();
    EXPECT_GT(calls.closes, closesBefore);
}

}  // namespace
}  // namespace testsupport

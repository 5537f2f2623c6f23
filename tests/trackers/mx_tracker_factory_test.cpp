// The factory of mover type 20 hands each new mover a widget of its own, which
// the mover's link starts with its connection and which goes with the mover.
#include "trackers/mx_tracker_factory.h"

#include "movers/mover_operations.h"
#include "tests/trackers/mx_mover_fixture.h"

namespace trackerstest {
namespace {

class cOwnedWidget : public trackerlinktest::cRecordingWidget {
public:
    explicit cOwnedWidget(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    ~cOwnedWidget() override { --m_alive; }
    std::atomic<int>& m_alive;
};

using MXTrackerFactoryTest = MXMoverTest;

TEST_F(MXTrackerFactoryTest, EachMoverGetsTheWidgetMadeForItsContext)
{
    StartServer();
    WriteSpecs();
    std::atomic<int> alive{0};
    cOwnedWidget* made = nullptr;
    const sMoverContext* seen = nullptr;
    cVentrelTrackerMoverMXFactory factory([&](const sMoverContext& given) -> std::unique_ptr<IMXWidget> {
        seen = &given;
        auto owned = std::make_unique<cOwnedWidget>(alive);
        made = owned.get();
        return owned;
    });
    sMoverObjects objects = factory.Create(MOVER_TRACKER_MX, *context);
    ASSERT_NE(objects.pMover, nullptr);
    // The settings requests reach the scanner of the scanning profile: none yet.
    ASSERT_NE(objects.pOperations, nullptr);
    EXPECT_FALSE(objects.pOperations->GetSettingsScanner());
    EXPECT_EQ(seen, context.get());
    ASSERT_EQ(alive, 1);
    auto& link = dynamic_cast<cVentrelTrackerMoverMX&>(*objects.pMover);
    ASSERT_EQ(link.PreparePCMM(settings), 0u);
    EXPECT_TRUE(trackerlinktest::WaitUntil([&] { return made->inits == 1; }));
    objects.pMover.reset();
    EXPECT_EQ(alive, 0);
}

TEST_F(MXTrackerFactoryTest, WithoutAMakerTheMoverHasNoWidget)
{
    cVentrelTrackerMoverMXFactory factory;
    EXPECT_NE(factory.Create(MOVER_TRACKER_MX, *context).pMover, nullptr);
    EXPECT_EQ(factory.Create(MOVER_TRACKER_QBK, *context).pMover, nullptr);
}

}  // namespace
}  // namespace trackerstest

/*
 * Supplies the setup that the QBK mover tests share: a mover built on a scripted tracker library,
 * with settings and a clock under the test's control. Prepared brings the mover to the connected
 * state with a reflector as its probe; after that EmitMeasurements feeds it through the library's
 * event, and CallsStartingWith reads back what it asked of the tracker. The scripted tracker is
 * reset before and after each test, so scripted targets and recorded calls do not carry over.
 */
#include "tests/trackers/qbk/qbk_mover_fixture.h"

#include <sstream>

#include "tests/trackers/qbk/recording_owner.h"

namespace qbktest {

QBKMoverTest::QBKMoverTest()
{
    library.resetTracker();
    settings.m_LaserTracker.sIPAddress = "127.0.0.1";
    context = std::make_unique<sMoverContext>(sMoverContext{.clock = clock, .settings = settings});
    context->pNewDataFlag = &newData;
}

QBKMoverTest::~QBKMoverTest()
{
    // The mover goes first, while the tracker it is connected to still has its state.
    mover.reset();
    library.resetTracker();
}

cTestQBKMover& QBKMoverTest::NewMover()
{
    // Destroys the old mover before the new one is built, so two never share the scripted tracker.
    mover.reset();
    mover = MakeMover();
    return *mover;
}

std::unique_ptr<cTestQBKMover> QBKMoverTest::MakeMover()
{
    return std::make_unique<cTestQBKMover>(*context, sQBKTrackerMoverOptions{KELT_QBK_LIBRARY});
}

cTestQBKMover& QBKMoverTest::Prepared()
{
    // The tracker knows a reflector and follows it, as it does once connected; the
    // reflector becomes the current probe.
    QBKScriptedTarget reflector{};
    reflector.kind = QBK_TARGET_REFLECTOR;
    reflector.guid = kReflectorKey;
    reflector.name = u"Reflector";
    library.addTarget(&reflector);
    library.selectTarget(kReflectorKey);
    NewMover();
    EXPECT_EQ(mover->PreparePCMM(settings), 0u) << mover->LastError();
    uint8_t changed = 0;
    EXPECT_TRUE(mover->ManageProbeChange(changed));
    return *mover;
}

void QBKMoverTest::StoreTarget(const sQBKTarget& target)
{
    // Rebuild's callback replaces the whole map, so the fixture keeps its own copy; otherwise
    // storing a second target would lose the first.
    storedTargets[target.mIdentifier] = target;
    mover->Targets().Rebuild([&](QBKTargetMap& map) { map = storedTargets; });
}

void QBKMoverTest::SelectTarget(const std::u16string& key)
{
    mover->Targets().Select(&key, false);
}

void QBKMoverTest::EmitMeasurements(std::initializer_list<QBKScriptedMeasurement> measurements)
{
    // `objects` owns the measurements while `items` lends their plain pointers to the collection.
    std::vector<cComPtr<qbk::IUnknown>> objects;
    std::vector<qbk::IUnknown*> items;
    for (const auto& m : measurements) {
        objects.push_back(library.Measurement(m));
        items.push_back(objects.back().Get());
    }
    cComPtr<qbk::IUnknown> collection;
    ASSERT_EQ(library.createCollection(items.data(), static_cast<uint32_t>(items.size()), collection.Put()),
              qbk::S_Ok);
    const qbk::EventArg args[] = {Object(nullptr), Object(collection.Get()), Object(nullptr)};
    uint32_t delivered = 0;
    ASSERT_EQ(library.raiseTrackerEvent("Measurement", 1, args, 3, &delivered), qbk::S_Ok);
    // One listener must have taken the event, so calling this without a connected mover fails
    // here.
    ASSERT_EQ(delivered, 1u);
}

std::vector<std::string> QBKMoverTest::CallsStartingWith(std::initializer_list<std::string> prefixes)
{
    std::vector<std::string> calls;
    std::istringstream lines(library.Calls());
    for (std::string line; std::getline(lines, line);)
        for (const auto& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                calls.push_back(line);
                // A line matching two prefixes is listed once, and the calls stay in the order
                // they were made.
                break;
            }
    return calls;
}

QBKScriptedMeasurement LivePosition(double x, double y, double z)
{
    QBKScriptedMeasurement m{};
    m.kind = QBK_MEASUREMENT_POSITION;
    m.date = 46000.5;
    m.xyz[0] = x;
    m.xyz[1] = y;
    m.xyz[2] = z;
    m.quaternion[0] = 1;
    m.probeFaceId = 3;
    m.ledsUsed = 5;
    m.auxiliary = 7;
    return m;
}

}  // namespace qbktest

/*
 * Builds a scripted arm whose joints swing on a sine and installs it as the Tavero device when the
 * environment asks for one.
 */
#include "sim/tavero/moving_tavero_arm.h"

#include <cmath>
#include <cstdlib>

#include "vendorlibs/velcx/velcx.h"

std::shared_ptr<cScriptedTaveroArm> MakeMovingTaveroArm(const std::string& serialNumber)
{
    auto arm = std::make_shared<cScriptedTaveroArm>();
    sTaveroArmIdentity identity;
    identity.btGeneration = '2';
    identity.strSerialNumber = serialNumber;
    identity.strLastCalDate = "07/15/09";
    arm->SetIdentity(identity);
    arm->SetReportMaker([](uint32_t index) {
        sTaveroArmReport report;
        // Counts depend on the report index, not on time. Each axis runs one radian ahead of the
        // previous one, and a full swing takes about 628 reports (2 pi / 0.01).
        for (std::size_t axis = 0; axis < report.Axes.size(); ++axis)
            report.Axes[axis].lCount =
                static_cast<int32_t>(400 * std::sin(0.01 * index + static_cast<double>(axis)));
        report.nBattery = 3300;
        return report;
    });
    return arm;
}

bool InstallTaveroArmFromEnvironment()
{
    const char* serial = std::getenv(kTaveroArmVariable);
    if (serial == nullptr) return false;
    SetTaveroArmDevice(MakeMovingTaveroArm(serial));
    return true;
}

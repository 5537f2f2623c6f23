// The program's scanner factory makes the driver of each scanner probe kind it
// carries, and nothing for the others.
#include <gtest/gtest.h>

#include "foundation/log/logging_level.h"
#include "foundation/operator/headless_message_box.h"
#include "foundation/settings/kelt_settings.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "scanners/brx/brx.h"
#include "scanners/qzx/qzx.h"
#include "scanners/settings/scanning_settings.h"
#include "service/scanner_drivers.h"

namespace {

TEST(ScannerDriversTest, EachScannerProbeKindGetsItsDriver)
{
    platform::FakeClock clock;
    cScanningSettings scanning;
    cLoggingLevel level;
    CKeltSettings settings;
    ui::cHeadlessMessageBox box;
    const std::unique_ptr<cScannerFactory> factory = MakeProgramScannerFactory(settings, box);
    const sScannerServices services{clock, scanning, level};

    const std::unique_ptr<CScanner> qzx = factory->CreateScanner(12, 2, services);
    EXPECT_NE(dynamic_cast<CQZx*>(qzx.get()), nullptr);
    // The BRX sensor on the arm and on a tracker.
    for (int32_t kind : {13, 24}) {
        const std::unique_ptr<CScanner> brx = factory->CreateScanner(kind, 0, services);
        EXPECT_NE(dynamic_cast<CBRX*>(brx.get()), nullptr) << kind;
    }
    for (int32_t kind : {0, 11, 22}) EXPECT_EQ(factory->CreateScanner(kind, 0, services), nullptr) << kind;
}

// The camera's tables go to the settings' Temp folder as a native path, never to a
// file named after the system's path with its backslashes.
TEST(ScannerDriversTest, TheCameraTablesGoToTheNativeTempFolder)
{
    CKeltSettings settings;
    settings.m_Directories.sTemp = "documents\\Halvik\\Kelt\\Temp";
    ui::cHeadlessMessageBox box;
    const sQZxOptions options = ProgramQZxOptions(settings, box);
    EXPECT_EQ(options.tempFolder, platform::ToNativePath(settings.m_Directories.sTemp));
    EXPECT_EQ(options.tempFolder.string().find('\\'), std::string::npos) << options.tempFolder;
}

}  // namespace

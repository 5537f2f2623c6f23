#pragma once
// The scanner drivers this program carries, by scanner probe kind: the QZx camera
// (12) on the arm and the BRX sensor on the arm (13) and on a tracker (24).

#include <functional>
#include <memory>

#include "scanners/qzx/qzx.h"
#include "scanners/scanner_factory.h"

class CKeltSettings;
namespace ui {
class IMessageBox;
}

// The QZx driver's options in this program.
sQZxOptions ProgramQZxOptions(const CKeltSettings& settings, ui::IMessageBox& messageBox);

std::unique_ptr<cScannerFactory> MakeProgramScannerFactory(const CKeltSettings& settings,
                                                           ui::IMessageBox& messageBox);

// What a program changes in that factory after it is made (its simulated devices).
using ScannerDriverHook = std::function<void(cScannerFactory&, const CKeltSettings&, ui::IMessageBox&)>;

#pragma once
// The scanner drivers this program carries, by scanner probe kind: the QZx camera
// (12) and the BRX sensor (13) on the arm.

#include <memory>

#include "scanners/scanner_factory.h"

class CKeltSettings;
namespace ui {
class IMessageBox;
}

std::unique_ptr<cScannerFactory> MakeProgramScannerFactory(const CKeltSettings& settings,
                                                           ui::IMessageBox& messageBox);

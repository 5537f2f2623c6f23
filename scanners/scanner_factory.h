#pragma once
// Makes the scanner driver of a scanner probe kind. The program registers one
// maker per driver it carries (one line each); a kind without a maker gives no
// scanner, so a program without a driver simply has no scanner of that kind.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "scanners/scanner.h"

class IScannerFactory {
public:
    virtual ~IScannerFactory() = default;
    // The driver of `probeKind` (12 QZ on the arm, 13 BRX on the arm, 24 on a
    // tracker) for scanner `model`; null when the program has no such driver.
    virtual std::unique_ptr<CScanner> CreateScanner(int32_t probeKind, int32_t model,
                                                    const sScannerServices& services) = 0;
};

class cScannerFactory : public IScannerFactory {
public:
    using Maker = std::function<std::unique_ptr<CScanner>(int32_t model, const sScannerServices& services)>;

    // Replaces the maker of `probeKind`.
    void Register(int32_t probeKind, Maker maker) { m_Makers[probeKind] = std::move(maker); }
    std::unique_ptr<CScanner> CreateScanner(int32_t probeKind, int32_t model,
                                            const sScannerServices& services) override;

private:
    std::map<int32_t, Maker> m_Makers;
};

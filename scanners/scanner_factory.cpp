/*
 * Finds the registered maker of a probe kind and hands it the model and services to build the
 * scanner.
 */
#include "scanners/scanner_factory.h"

std::unique_ptr<CScanner> cScannerFactory::CreateScanner(int32_t probeKind, int32_t model,
                                                         const sScannerServices& services)
{
    const auto maker = m_Makers.find(probeKind);
    return maker != m_Makers.end() ? maker->second(model, services) : nullptr;
}

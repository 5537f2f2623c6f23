#pragma once
// The References area ("Software\Halvik\Kelt\References"): how references behave.

struct sReferenceSettings {
    bool bMakeSound = true;
    bool bShowBestFit = true;
    bool bDisplayInSystemTray = true;
    double dMaxBestFit = 0.1;  // stored as text "%lf"
    bool bDisableMacros = true;

    bool operator==(const sReferenceSettings&) const = default;
};

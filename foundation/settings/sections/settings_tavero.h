#pragma once
// The WinKelt\Tavero area ("Software\Halvik\Kelt\WinKelt\Tavero"): options of the
// older arm generation.

struct sTaveroArmSettings {
    bool bAlwaysLoadArmspecs = true;
    bool bIgnorSmartProbe = true;
    bool bForceProbe = true;
    bool bLightOn = false;
    bool bOverlimitSound = false;

    bool operator==(const sTaveroArmSettings&) const = default;
};

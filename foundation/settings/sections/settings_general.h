#pragma once
// The General area ("Software\Halvik\Kelt\General"): language, user class,
// version texts, display formats, packages management and brand.

#include <cstdint>
#include <string>

enum eUserClass : int32_t {
    USER_CLASS_UNDEFINED = 0,            // "Undefined"
    USER_CLASS_RD = 1,                   // "R&D"
    USER_CLASS_PRODUCTION = 2,           // "Production"
    USER_CLASS_FACTORY_CALIBRATION = 3,  // "Factory calibration"
    USER_CLASS_CO_CALIBRATION = 4,       // "CO calibration"
    USER_CLASS_CUSTOMER = 5,             // "Customer"
};

struct sGeneralSettings {
    eUserClass eClass = USER_CLASS_UNDEFINED;
    std::string sUserClass = "Undefined";
    std::string sLanguage;
    std::string sKeltVersion;
    std::string sKeltDate;
    std::string sKeltInstallationGUID;
    std::string sCoordinateDisplayFormat = "% 9.4lf";
    std::string sRadianAngleDisplayFormat = "% 5.4lf";
    bool bPackagesManagementEnabled = true;
    uint32_t dwPackagesManagement_MaxFileSize = 0x500000;
    bool bBrand = false;

    bool operator==(const sGeneralSettings&) const = default;
};

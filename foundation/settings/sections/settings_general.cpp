/*
 * Loads the general settings from the registry, but stores only the language back. The other
 * values, such as the user class and the version texts, are only read here. The user class text
 * goes through SetUserClass, which sets the enum value and its display name together so that the
 * two always agree.
 */
#include "foundation/settings/sections/settings_general.h"

#include "foundation/registry_key.h"
#include "foundation/settings/kelt_settings.h"

namespace {

void SetUserClass(sGeneralSettings& general, const std::string& text)
{
    struct sClassText {
        const char* pszStored;
        eUserClass eClass;
        const char* pszName;
    };
    constexpr sClassText kClasses[] = {
        {"r_d", USER_CLASS_RD, "R&D"},
        {"production", USER_CLASS_PRODUCTION, "Production"},
        {"factory calibration", USER_CLASS_FACTORY_CALIBRATION, "Factory calibration"},
        {"co calibration", USER_CLASS_CO_CALIBRATION, "CO calibration"},
    };
    for (const sClassText& entry : kClasses) {
        // The match is exact, case included: "production" gives USER_CLASS_PRODUCTION, whereas
        // "Production", the display name, matches no row and ends as Customer.
        if (text == entry.pszStored) {
            general.eClass = entry.eClass;
            general.sUserClass = entry.pszName;
            return;
        }
    }
    // Reached for every other text, the empty one included, so once the area has been opened a
    // read never leaves USER_CLASS_UNDEFINED.
    general.eClass = USER_CLASS_CUSTOMER;
    general.sUserClass = "Customer";
}

}  // namespace

void CKeltSettings::ReadGeneral()
{
    cRegistryKey key;
    if (!OpenSettingsArea(key, SettingsAreaPath("General"), eMissingArea::Warn)) return;
    sGeneralSettings& general = m_General;
    key.ReadCString("Language", general.sLanguage, false);
    std::string userClass;
    key.ReadCString("UserClass", userClass, false);
    SetUserClass(general, userClass);
    key.ReadCString("Kelt Version", general.sKeltVersion, false);
    key.ReadCString("Kelt Date", general.sKeltDate, false);
    key.ReadCString("Kelt Installation GUID", general.sKeltInstallationGUID, false);
    key.ReadCString("CoordinateDisplayFormat", general.sCoordinateDisplayFormat, false);
    key.ReadCString("RadianAngleDisplayFormat", general.sRadianAngleDisplayFormat, false);
    key.ReadBool("PackagesManagementEnabled", general.bPackagesManagementEnabled, false);
    key.ReadDWord("PackagesManagement_MaxFileSize", general.dwPackagesManagement_MaxFileSize, false);
    std::string brand;
    // bBrand changes only when the value could be read; then every text but QUARB sets it to
    // false.
    if (key.ReadCString("Brand", brand, false)) general.bBrand = brand == "QUARB";
}

void CKeltSettings::WriteGeneral()
{
    cRegistryKey key;
    CreateSettingsArea(key, SettingsAreaPath("General"));
    key.WriteCString("Language", m_General.sLanguage, true);
}

/*
 * Copies three Arm settings into the motherboard options and leaves the other options untouched.
 */
#include "arm/motherboard/arm_link_settings.h"

void ApplyArmLinkSettings(const sArmSettings& arm, sOrxMotherboardOptions& options)
{
    options.featurePack = arm.eFP;
    options.bCypressDriverAvailable = arm.bUSB_CypressDriverAvailable;
    options.bJungoDriverAvailable = arm.bUSB_JungoDriverAvailable;
}

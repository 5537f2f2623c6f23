#pragma once
// What the Arm settings decide about the arm link: the feature pack (whether a
// Wi-Fi open manages the PC's Wi-Fi) and which USB transports a USB open tries.

#include "arm/motherboard/motherboard_options.h"
#include "foundation/settings/sections/settings_arm.h"

void ApplyArmLinkSettings(const sArmSettings& arm, sOrxMotherboardOptions& options);

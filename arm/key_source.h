#pragma once
// IKeySource: named secrets read from the protected key file ($KELT_ROOT/keys.conf).
// The link asks for them when it needs them and never logs, shows or stores them.

#include <optional>
#include <string>
#include <string_view>

class IKeySource {
public:
    virtual ~IKeySource() = default;
    // The value of `name`, or std::nullopt when the key file has none.
    virtual std::optional<std::string> GetKey(std::string_view name) const = 0;
};

// Login of the arm's Wi-Fi bridge module (user name and password).
inline constexpr std::string_view kKeyArmWiFiBridgeUser = "ArmWiFiBridgeUser";
inline constexpr std::string_view kKeyArmWiFiBridgePassword = "ArmWiFiBridgePassword";

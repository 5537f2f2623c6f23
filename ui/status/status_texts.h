#pragma once
// What the status widget shows, worked out from the facts its owner reads from
// the mover (under the mover lock) and the server's state. No Qt here.

#include <cstdint>
#include <string>

namespace ui {

// A copy of what the widget needs; taken in one go, so the mover lock is
// released before any control is written.
struct sStatusFacts {
    int32_t configuredMoverType = -1;  // the settings' mover type
    int32_t brandFlag = 0;             // the General area's brand flag
    bool moverExists = false;
    bool armInfoFilled = false;     // the arm information of the snapshot is filled
    int32_t snapshotMoverType = 0;  // the arm information's mover type
    int32_t armModel = 0;
    int32_t brandKind = 0;
    uint8_t boardTemperature = 0;  // steps of 0.5 degC; 0 and 255: unknown
    std::string armStatusText;     // the arm information's status text
    std::string lastErrorText;
    bool statusTextShown = false;  // the mover's own status text, when it says to show it
    std::string moverStatusText;
    std::string probeName;
    uint32_t probeFlags = 0;
    double x = 0, y = 0, z = 0;  // probe tip, mm
    double rate = 0;             // Hz
    std::string powerText;
    int32_t statusMessageKind = 0;
    int32_t statusMessageProgress = 0;
    std::string referenceName;
    std::string connectionState;  // the main loop's connection state text
    int32_t clients = 0;          // connected clients other than the tool box
};

struct sStatusTexts {
    std::string machine, connection, probe, status, position, temperature, power, clients, rate, reference;
    bool progressShown = false;
    int32_t progress = 0;
};

std::string ConnectionTypeName(int32_t moverType, int32_t brandFlag);
std::string ArmModelName(int32_t armModel, int32_t brandKind);
std::string TemperatureText(uint8_t boardTemperature);
sStatusTexts StatusTexts(const sStatusFacts& facts);

}  // namespace ui

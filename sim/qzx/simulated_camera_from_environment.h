#pragma once
// The simulated QZ camera of the demo runs and the server tests. The environment
// variable KELT_QZX_SURFACE, when set, names the surface it sees in the arm's
// workspace (millimetres): "sphere:X,Y,Z,R" or "plane:NX,NY,NZ,OFFSET" (n . p =
// offset). The server program then attaches the camera to the camera library
// stand-in and fires it from the arm's trigger line (cArmTriggeredQZx).

#include <memory>
#include <string>

#include "sim/qzx/simulated_qz_camera.h"

inline constexpr const char* kQZxSurfaceVariable = "KELT_QZX_SURFACE";
// The points of the camera's laser line (1 to 8192; 64 when not set).
inline constexpr const char* kQZxLinePointsVariable = "KELT_QZX_LINE_POINTS";
// "free": the camera has a trigger generator of its own (cFreeRunningQZx) instead
// of the arm's trigger line.
inline constexpr const char* kQZxTriggerVariable = "KELT_QZX_TRIGGER";

// Sets the camera's surface from such a text; false with the reason otherwise.
bool SetSurfaceFromText(cSimulatedQZCamera& camera, const std::string& text, std::string& error);
// The camera the environment names, with the line it asks for, attached to the
// stand-in; null when none is named or a text is not valid (`error` says why).
std::shared_ptr<cSimulatedQZCamera> AttachCameraFromEnvironment(std::string& error);
// Whether the environment asks for the camera's own trigger generator.
bool FreeRunningTriggerFromEnvironment();

#pragma once
// The cameras of the server program: the system's, or with the environment
// variable KELT_VIDEO set to "simulated" one simulated camera ("Simulated camera"
// at "/dev/video-sim0", 640 x 480 and 320 x 240, 30 frames a second), so that a
// test run or the demo captures video without any device.

#include <memory>

#include "platform/clock.h"
#include "platform/video/video_capture.h"

inline constexpr const char* kVideoVariable = "KELT_VIDEO";
inline constexpr const char* kSimulatedCameraPath = "/dev/video-sim0";

// Null: the service uses the system's cameras.
std::unique_ptr<platform::IVideoInputs> MakeProgramCamera(platform::Clock& clock);

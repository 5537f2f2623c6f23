#pragma once
// What the API server hands to the service: client requests, to the request
// handler, and client connection events, to the event handler. Both handlers are
// called on the orchestrator thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/messages/chunk_types.h"

namespace Halvik::KeltService::APIServer {

// One request of a registered client: the envelope's words and a copy of its
// payload.
struct sClientRequest {
    int32_t lClientId = -1;
    int32_t lRequestId = 0;        // envelope word 0
    int32_t lParams[7] = {};       // envelope words 1 to 7
    std::vector<uint8_t> Payload;  // the bytes behind the envelope; empty when none
    bool bUnicodeCharset = true;   // the client's texts: true wide, false narrow
};

// The requests a client sends (envelope word 0).
enum eClientRequestId : int32_t {
    CLIENT_REQUEST_NONE = 0,                              // answered with success and nothing else
    CLIENT_REQUEST_REGISTER = KELTCI_REGISTER,            // registration (answered by the API server)
    CLIENT_REQUEST_UNREGISTER = KELTCI_UNREGISTER,        // unregistration (answered by the API server)
    CLIENT_REQUEST_PLAY_SOUND = 2002,                     // play a melody or sound
    CLIENT_REQUEST_REMOTE_MOUSE = 2003,                   // remote mouse
    CLIENT_REQUEST_RUN_SCRIPT = 2004,                     // run a script
    CLIENT_REQUEST_CONTROL_PANEL = 2005,                  // control panel
    CLIENT_REQUEST_DISPLAY_SETUP = 2006,                  // display the mover's set-up
    CLIENT_REQUEST_UPDATE_SETTING = 2007,                 // update one setting, first version
    CLIENT_REQUEST_RESET_ARM = 2008,                      // reset the arm
    CLIENT_REQUEST_GET_SETTING = 2009,                    // get one setting, first version
    CLIENT_REQUEST_AVAILABLE_PROBES = 2010,               // send the available probes
    CLIENT_REQUEST_FORCED_PROBE_ID = 2011,                // set the forced probe ID
    CLIENT_REQUEST_RESET_TRIGGER_COUNTER = 2012,          // reset the trigger counter
    CLIENT_REQUEST_ARM_INFO = 2013,                       // send the arm messages
    CLIENT_REQUEST_PROBE_INFO = 2014,                     // send the probe messages
    CLIENT_REQUEST_GET_SETTING_V2 = 2015,                 // get one setting, second version
    CLIENT_REQUEST_UPDATE_SETTING_V2 = 2016,              // update one setting, second version
    CLIENT_REQUEST_SOUND_EVENT_MASK = 2017,               // sound event mask
    CLIENT_REQUEST_CAMERA_SPECS = 2018,                   // send the camera specs
    CLIENT_REQUEST_VIDEO_CAPTURE_START = 2020,            // start video capture
    CLIENT_REQUEST_VIDEO_CAPTURE_STOP = 2021,             // stop video capture
    CLIENT_REQUEST_VIDEO_CAPTURE_FRAME = 2022,            // capture a video frame
    CLIENT_REQUEST_VIDEO_FRAME_SUBSCRIBE = 2023,          // subscribe to video frames
    CLIENT_REQUEST_VIDEO_FRAME_UNSUBSCRIBE = 2024,        // unsubscribe from video frames
    CLIENT_REQUEST_HEAD_LIGHT_ON = 2030,                  // head light on
    CLIENT_REQUEST_HEAD_LIGHT_OFF = 2031,                 // head light off
    CLIENT_REQUEST_HAPTIC_FEEDBACK = 2040,                // haptic feedback support
    CLIENT_REQUEST_PROBE_CALIBRATION = 3000,              // probe calibration calculation
    CLIENT_REQUEST_VALIDATE_PROBE_CALIBRATION = 3001,     // validate the probe calibration
    CLIENT_REQUEST_CANCEL_PROBE_CALIBRATION = 3002,       // cancel the probe calibration
    CLIENT_REQUEST_GET_SPECS = 5001,                      // send the specs
    CLIENT_REQUEST_SET_SPECS = 5002,                      // set new specs
    CLIENT_REQUEST_GET_SETTINGS_RECORD = 5003,            // send the whole settings record
    CLIENT_REQUEST_STORE_SETTINGS_RECORD = 5004,          // store the whole settings record
    CLIENT_REQUEST_UPDATE_PROBE_SPECS = 5006,             // update the probe specs
    CLIENT_REQUEST_REFERENCE = 5007,                      // add, delete, modify or select references
    CLIENT_REQUEST_REFERENCES = 5008,                     // send the references
    CLIENT_REQUEST_INVALIDATE_PROBE_CALIBRATIONS = 5013,  // invalidate all probe calibrations
    CLIENT_REQUEST_CALIBRATION_PROFILES = 5014,           // send the arm calibration profiles
    CLIENT_REQUEST_SELECT_PROFILE = 5015,                 // select a profile
    CLIENT_REQUEST_INDICATOR_SAMPLE = 5020,               // push a monitoring indicator sample
    CLIENT_REQUEST_ARM_WIFI_MODULE = 5031,                // Wi-Fi module settings of the arm
    CLIENT_REQUEST_SCANNING_PROFILE = 5040,               // select a scanning profile
};

enum eClientEventId : int32_t {
    CLIENT_EVENT_CONNECTED = 1,
    CLIENT_EVENT_DISCONNECTED = 2,
};

struct sClientEvent {
    int32_t lClientId = -1;
    int32_t lEventId = 0;     // eClientEventId
    int32_t lClientType = 0;  // eClientType
    int32_t lReserved = 0;
};

class cClientRequestHandler {
public:
    virtual ~cClientRequestHandler() = default;
    // Takes the request over by moving it out of `request`; a request left in place
    // is freed by the caller once Execute returns.
    virtual void Execute(std::unique_ptr<sClientRequest>& request) = 0;
};

class cKeltEventHandler {
public:
    virtual ~cKeltEventHandler() = default;
    virtual void OnEvent(const sClientEvent& event) = 0;
};

}  // namespace Halvik::KeltService::APIServer

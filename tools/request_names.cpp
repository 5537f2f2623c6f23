/*
 * Turns the number of a client request into a short phrase for display. A constant table pairs ids
 * with phrases, and the one public function scans it from the top until an id matches. Nothing
 * here changes at run time, so calls need no order and may overlap between threads.
 */
#include "tools/request_names.h"

namespace {

struct sRequestName {
    int32_t id;
    const char* name;
};

// The lookup compares ids and never uses one as an index, so gaps such as the one between 2018 and
// 2020 do no harm. Of two rows with the same id the first would hide the second.
constexpr sRequestName kRequestNames[] = {
    {2000, "register"},
    {2001, "unregister"},
    {2002, "play a melody or sound"},
    {2003, "remote mouse"},
    {2004, "run a script"},
    {2005, "control panel"},
    {2006, "display the mover's set-up"},
    {2007, "update one setting"},
    {2008, "reset the arm"},
    {2009, "get one setting"},
    {2010, "send the available probes"},
    {2011, "set the forced probe ID"},
    {2012, "reset the trigger counter"},
    {2013, "send the arm messages"},
    {2014, "send the probe messages"},
    {2015, "get one setting, second version"},
    {2016, "update one setting, second version"},
    {2017, "sound event mask"},
    {2018, "send the camera specs"},
    {2020, "start video capture"},
    {2021, "stop video capture"},
    {2022, "capture a video frame"},
    {2023, "subscribe to video frames"},
    {2024, "unsubscribe from video frames"},
    {2030, "head light on"},
    {2031, "head light off"},
    {2040, "haptic feedback support"},
    {3000, "probe calibration calculation"},
    {3001, "validate the probe calibration"},
    {3002, "cancel the probe calibration"},
    {5001, "send the specs"},
    {5002, "set new specs"},
    {5003, "send the whole settings record"},
    {5004, "store the whole settings record"},
    {5006, "update the probe specs"},
    {5007, "change the references"},
    {5008, "send the references"},
    {5013, "invalidate all probe calibrations"},
    {5014, "send the arm calibration profiles"},
    {5015, "select a profile"},
    {5020, "push a monitoring indicator sample"},
    {5031, "Wi-Fi module settings of the arm"},
    {5040, "select a scanning profile"},
};

}  // namespace

const char* ClientRequestName(int32_t requestId)
{
    for (const sRequestName& entry : kRequestNames)
        if (entry.id == requestId) return entry.name;
    // An id in a gap, such as 2019, ends here too. The result is an empty string and not null, so
    // a caller can print it unchecked.
    return "";
}

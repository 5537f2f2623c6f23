#include "service/main_thread/request_table.h"

namespace {

// id, needs connection, execute now, send result.
constexpr sRequestDescriptor kRequests[] = {
    {2000, 0, 1, 1, 0},  // registration (answered by the API server)
    {2001, 0, 1, 0, 0},  // unregistration (answered by the API server)
    {0, 0, 1, 1, 0},     //
    {2005, 0, 1, 1, 0},  // control panel
    {5004, 0, 1, 1, 0},  // store the whole settings record
    {5003, 0, 1, 1, 0},  // send the whole settings record
    {2007, 0, 1, 1, 0},  // update one setting, first version
    {2009, 0, 1, 1, 0},  // get one setting, first version
    {2006, 0, 0, 1, 0},  // display the mover's set-up
    {2002, 1, 1, 1, 0},  // play a melody or sound
    {5002, 1, 1, 1, 0},  // set new specs
    {5001, 1, 0, 1, 0},  // send the specs
    {2003, 1, 1, 1, 0},  // remote mouse
    {2004, 1, 1, 1, 0},  // run a script
    {2010, 1, 0, 1, 0},  // send the available probes
    {3000, 1, 1, 1, 0},  // probe calibration calculation
    {3001, 1, 1, 1, 0},  // validate the probe calibration
    {3002, 1, 1, 1, 0},  // cancel the probe calibration
    {2008, 1, 1, 1, 0},  // reset the arm
    {2011, 1, 1, 1, 0},  // set the forced probe ID
    {2020, 1, 1, 1, 0},  // start video capture
    {2021, 1, 1, 1, 0},  // stop video capture
    {2022, 1, 1, 1, 0},  // capture a video frame
    {2023, 1, 1, 1, 0},  // subscribe to video frames
    {2024, 1, 1, 1, 0},  // unsubscribe from video frames
    {2013, 0, 1, 1, 0},  // send the arm messages
    {2014, 0, 1, 1, 0},  // send the probe messages
    {5006, 1, 1, 1, 0},  // update the probe specs
    {2012, 1, 1, 1, 0},  // reset the trigger counter
    {5007, 1, 1, 1, 0},  // references
    {5008, 1, 0, 1, 0},  // send the references
    {2030, 1, 1, 1, 0},  // head light on
    {2031, 1, 1, 1, 0},  // head light off
    {2018, 1, 1, 1, 0},  // send the camera specs
    {2040, 1, 1, 1, 0},  // haptic feedback support
    {5031, 1, 1, 1, 0},  // Wi-Fi module settings of the arm
    {2016, 0, 1, 1, 0},  // update one setting, second version
    {2015, 0, 1, 1, 0},  // get one setting, second version
    {5014, 1, 0, 1, 0},  // send the arm calibration profiles
    {5015, 1, 1, 1, 0},  // select a profile
    {5013, 1, 1, 1, 0},  // invalidate all probe calibrations
    {2017, 1, 1, 1, 0},  // sound event mask
    {5020, 1, 1, 1, 0},  // push a monitoring indicator sample
    {5040, 1, 1, 1, 0},  // select a scanning profile
};

}  // namespace

std::span<const sRequestDescriptor> RequestTable()
{
    return kRequests;
}

const sRequestDescriptor* FindRequestDescriptor(int32_t requestId)
{
    for (const sRequestDescriptor& entry : kRequests)
        if (entry.lRequestId == requestId) return &entry;
    return nullptr;
}

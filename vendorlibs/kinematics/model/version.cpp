#include "vendorlibs/kinematics/model/version.h"

#include "vendorlibs/kinematics/log_sink.h"

namespace kinematics {

uint64_t GetVersion()
{
    return (uint64_t{kVersionMajor} << 48) | (uint64_t{kVersionMinor} << 32) |
           (uint64_t{kVersionBuild} << 16) | uint64_t{kVersionRevision};
}

}  // namespace kinematics

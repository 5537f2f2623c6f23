#pragma once
// The files of an older suite folder that the Tavero mover's kinematic model is
// built from: the arm's text specs and the arm's reference probes (15 mm balls
// of probe code 1 that were never calibrated), for numbered identification
// (locations 0 and 1, as a 7-axis arm needs both) and for one-wire identification.

#include <filesystem>
#include <fstream>

namespace testsupport {

inline void WriteTaveroModelFiles(const std::filesystem::path& suite)
{
    std::ofstream arm(suite / "arm.txt", std::ios::binary);
    arm << "AxisCount\t6\r\n";
    for (int axis = 1; axis <= 6; ++axis)
        arm << "Axis" << axis << ".A\t0\r\nAxis" << axis << ".Alpha\t90\r\nAxis" << axis << ".D\t200\r\nAxis" << axis
            << ".Theta\t0\r\nAxis" << axis << ".Resolution\t4000\r\n";
    const auto reference = [&](const char* name, int location) {
        std::ofstream(suite / "armdata" / name, std::ios::binary)
            << "Serial Number :\r\n$$\r\nNAME Reference\r\nBALL 6\r\nPCOD 0 1\r\nPLOC 0 " << location
            << "\r\nPDIA 1 15\r\nPLTH 1 40\r\nPTMX 1 0\r\nPTMY 1 0\r\n";
    };
    reference("probe.50", 0);
    reference("probe.51", 1);
    reference("probe.00000000000000A1", 1);
}

}  // namespace testsupport

// Writes the fuzz corpus: what simulated arms of several kinds send while the frame
// script runs against them. Usage: arm_fuzz_make_corpus <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/arm/fuzz/frame_script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: arm_fuzz_make_corpus <folder>\n");
        return 2;
    }
    for (const auto& [name, config] : armfuzz::CorpusArms()) {
        const auto stream = armfuzz::RecordArmStream(config);
        std::ofstream out(std::string(argv[1]) + "/" + name + ".bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        if (!out) return 1;
    }
    return 0;
}

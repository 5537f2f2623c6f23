#pragma once
// Stand-in companion programs: each writes the arguments it was started with,
// one a line, to "<its name>.args" beside itself and ends. Header only.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

using RecordedArguments = std::vector<std::string>;

// Writes the stand-in program `name` into `folder`.
inline void WriteArgumentRecorder(const std::filesystem::path& folder, const char* name)
{
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\nout=\"$(dirname \"$0\")/" << name
                        << ".args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                        << "mv \"$out.tmp\" \"$out\"\n";
    chmod(path.c_str(), 0755);
}

// The arguments the stand-in `name` recorded, once it wrote them (at most 20 s).
inline std::optional<RecordedArguments> RecordedArgumentsOf(const std::filesystem::path& folder,
                                                            const char* name)
{
    const std::filesystem::path path = folder / (std::string(name) + ".args");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    RecordedArguments arguments;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    return arguments;
}

}  // namespace testsupport

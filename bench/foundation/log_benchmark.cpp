// Lines per second of the logger writing to its file, against a plain loop that
// opens the file, writes the same line in one write and closes it again; prints
// both and the ratio.

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_main.h"
#include "foundation/log/zenlog.h"
#include "platform/folders.h"
#include "platform/process_info.h"

namespace {

constexpr const char* kMessage = "Registered client 17 (window 0x00031C2A) for arm events";

// A fresh folder under the system's temporary folder, removed at the end.
class BenchFolder {
public:
    BenchFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("kelt-log-bench-" + std::to_string(platform::CurrentProcessId())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~BenchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The logger as the service runs it: file output on, the size check on. The cap
// is set out of reach so that every line pays for the check but none for a cut.
void Kelt_LogLine(benchmark::State& state)
{
    BenchFolder folder;
    cZenlog log;
    log.m_sSource = "KeltService";
    log.m_sFolder = platform::FromNativePath(folder.Path());
    log.m_sFileName = "kelt.log";
    log.BuildFilePath();
    log.m_bFileOutput = true;
    log.m_bCheckFileSize = true;
    log.m_dwMaxFileSize = 0xFFFFFFFF;
    for (auto _ : state) log.Log("Info", kMessage);
    state.SetItemsProcessed(state.iterations());
}

// Open, one write of an already formatted line of the same length, close.
void Plain_LogLine(benchmark::State& state)
{
    BenchFolder folder;
    const std::filesystem::path path = folder.Path() / "plain.log";
    const std::string line =
        std::string("2026-03-04 09:05:07.0042|  812|Info|KeltService|") + kMessage + "\r\n";
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        if (file == nullptr) {
            state.SkipWithError("cannot open the log");
            break;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        benchmark::DoNotOptimize(std::fwrite(line.data(), 1, line.size(), file));
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Kelt_LogLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Plain_LogLine)->Unit(benchmark::kMicrosecond);

void PrintRatios(const benchsupport::RunTimes& microseconds)
{
    const auto kelt = microseconds.find("Kelt_LogLine");
    const auto plain = microseconds.find("Plain_LogLine");
    if (kelt == microseconds.end() || plain == microseconds.end()) return;
    std::printf("\nlog lines/s: kelt %.0f, one write per line %.0f\n", 1e6 / kelt->second,
                1e6 / plain->second);
    std::printf("ratio kelt / one write per line: %.2f (goal >= 0.8)\n", plain->second / kelt->second);
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}

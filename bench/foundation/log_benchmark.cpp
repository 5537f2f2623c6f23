// Lines per second of the logger writing to its file, against plain lines that
// open a file, write the same line in one write and close it again; prints both
// and the ratio.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/ratio_main.h"
#include "foundation/log/zenlog.h"
#include "platform/folders.h"
#include "platform/process/process_info.h"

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

// Seconds spent on each side, summed over all iterations.
struct Totals {
    double kelt = 0.0;
    double plain = 0.0;
    int64_t lines = 0;
};
Totals g_totals;

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration logs one line through the logger as the service runs it (file
// output and the size check on; the cap out of reach, so every line pays for the
// check but none for a cut), then opens a plain file, writes an already formatted
// line of the same length in one write and closes it. Taking turns line by line
// gives both sides the same load of a shared machine.
void LogLine_KeltAndPlain(benchmark::State& state)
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

    const std::filesystem::path plainPath = folder.Path() / "plain.log";
    const std::string line =
        std::string("2026-03-04 09:05:07.0042|  812|Info|KeltService|") + kMessage + "\r\n";
    Totals totals;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        log.Log("Info", kMessage);
        totals.kelt += SecondsSince(start);

        start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen(plainPath.c_str(), "ab");
        if (file == nullptr) {
            state.SkipWithError("cannot open the plain log");
            break;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        benchmark::DoNotOptimize(std::fwrite(line.data(), 1, line.size(), file));
        std::fclose(file);
        totals.plain += SecondsSince(start);
        ++totals.lines;
    }
    g_totals = totals;
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(LogLine_KeltAndPlain)->Unit(benchmark::kMicrosecond);

void PrintRatios(const benchsupport::RunTimes&)
{
    if (g_totals.lines == 0 || g_totals.kelt <= 0.0 || g_totals.plain <= 0.0) return;
    const double kelt = static_cast<double>(g_totals.lines) / g_totals.kelt;
    const double plain = static_cast<double>(g_totals.lines) / g_totals.plain;
    std::printf("\nlog lines/s: kelt %.0f, one write per line %.0f\n", kelt, plain);
    std::printf("ratio kelt / one write per line: %.2f (goal >= 0.8)\n", kelt / plain);
}

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunAndPrintRatios(argc, argv, PrintRatios);
}

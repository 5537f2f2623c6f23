/*
 * Writes the fuzz input to a file of the process's work folder and opens it under the four pairs
 * of valid-only and streamed flags. Each reading that opens is written to a second file, and that
 * file must open again with equal line and point counts. Both files keep fixed names and are
 * overwritten, so calls within one process must not overlap.
 */
#include "tests/references/fuzz/calib_data_set_fuzz_entry.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "references/calibdata/calib_data_set.h"
#include "tests/references/fuzz/fuzz_support.h"

namespace {

const std::filesystem::path& CalibWorkFolder()
{
    return FuzzWorkFolder("calib");
}

void RequireCalibRule(bool condition, const char* rule)
{
    RequireFuzzRule(condition, "calibration data-set", rule);
}

}  // namespace

uint32_t CalibDataSetFuzzOne(const uint8_t* data, std::size_t size)
{
    const std::string input = (CalibWorkFolder() / "input.calib").string();
    const std::string rewritten = (CalibWorkFolder() / "rewritten.calib").string();
    {
        // The inner scope closes the stream, so every byte is flushed before Open reads the file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    uint32_t opened = 0;
    for (const bool bValidOnly : {false, true})
        for (const bool bStreamed : {false, true}) {
            CCalibDataSet set;
            if (!set.Open(input, true, bValidOnly, bStreamed)) continue;
            // Valid-only without streaming sets bit 2, which is 4; a result of 15 means that all
            // four readings opened the input.
            opened |= 1u << (2 * static_cast<int>(bValidOnly) + static_cast<int>(bStreamed));
            const std::size_t lines = set.GetNbScanLines(-1, -1);
            const std::size_t points = set.GetNbScanPoints(false, -1, -1);

            // The base class's Create moves the data set to a new file without clearing it.
            RequireCalibRule(set.cBaseFile::Create(rewritten, false), "the rewritten file is created");
            RequireCalibRule(set.WriteToFile(CALIB_STORAGE_BINARY, !bStreamed) == 0,
                             "a data set read is written back");
            CCalibDataSet again;
            // Valid-only is false here even if the first read had it true, since the counts to
            // match are those of the set as it was written.
            RequireCalibRule(again.Open(rewritten, true, false, bStreamed),
                             "a data set written is read back");
            RequireCalibRule(again.GetNbScanLines(-1, -1) == lines, "the scan lines come back");
            RequireCalibRule(again.GetNbScanPoints(false, -1, -1) == points, "the scanner points come back");
        }
    return opened;
}

/*
 * Feeds one input to every reference reader in turn: first as a file for each of the five kinds in
 * the table, then from memory as holder text, then as a temporary references file. Each stage that
 * reads something writes it out, reads that output into a new object and compares the two, by text
 * or by count. All files live in one work folder under fixed names, so calls within a process must
 * not overlap. The returned bits tell which stages accepted the input.
 */
#include "tests/references/fuzz/reference_files_fuzz_entry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "references/files/reference_factory.h"
#include "references/holder/reference_holder.h"
#include "tests/references/fuzz/fuzz_support.h"

namespace {

// The folder of the input files. Locators read from text go through a private
// file in the service's data folder: without a test run's root, the fuzzer makes
// one of its own, so that nothing reaches the machine's real folders.
const std::filesystem::path& ReferenceWorkFolder()
{
    // The static initializer runs once. ReferenceFilesFuzzOne asks for this folder before it makes
    // any reference, so KELT_ROOT is set by the time a reader runs.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path& work = FuzzWorkFolder("reference");
        // A root that is already set, as in a test run, is left alone.
        if (std::getenv("KELT_ROOT") == nullptr) setenv("KELT_ROOT", (work / "root").c_str(), 1);
        return work;
    }();
    return folder;
}

void RequireReferenceRule(bool condition, const char* rule)
{
    RequireFuzzRule(condition, "reference file", rule);
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size)
{
    // Truncation matters: without it, a short input would be followed by the tail of a longer
    // earlier one. The stream closes on return, so the data is on file before a reader opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A reference that loaded is written, read from that text and written again.
void CheckWrittenBack(cReference& reference)
{
    std::string written;
    RequireReferenceRule(reference.ExportVarsBlock(written, "") == 0, "a loaded reference is written");
    std::unique_ptr<cReference> again = MakeReferenceOfKind(reference.m_nKind);
    if (again == nullptr) return;  // a locator file of another kind
    RequireReferenceRule(again->InitFromText(written, 1) == 0, "a written reference reads back");
    std::string rewritten;
    RequireReferenceRule(again->ExportVarsBlock(rewritten, "") == 0, "a reference read back is written");
    // The comparison is between the two written texts, not with the fuzz input, which may be laid
    // out differently and still load.
    RequireReferenceRule(rewritten == written, "a reference reads back as it was written");
}

// True when the holder read the text.
bool CheckHolderText(const uint8_t* data, std::size_t size)
{
    cReferenceHolder holder(ReferenceWorkFolder() / "holder_refs.txt");
    // The size goes along with the pointer because fuzz data has no terminating NUL and may hold
    // NULs inside. A refusal is a normal outcome, not a broken rule.
    if (holder.Init(reinterpret_cast<const char*>(data), size) != 0) return false;
    std::string written;
    RequireReferenceRule(holder.ExportVarsBlock(&written) == 0, "a holder text read is written");
    cReferenceHolder again(ReferenceWorkFolder() / "holder_refs.txt");
    RequireReferenceRule(again.Init(written.data(), written.size()) == 0, "a written holder text reads back");
    RequireReferenceRule(again.GetCount() == holder.GetCount(),
                         "every reference of a holder text comes back");
    std::string rewritten;
    RequireReferenceRule(again.ExportVarsBlock(&rewritten) == 0 && rewritten == written,
                         "a holder text reads back as it was written");
    return true;
}

// True when a temporary reference was read.
bool CheckTempStorage(const uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = ReferenceWorkFolder() / "KELT_TEMP_REFS.txt";
    WriteFile(file, data, size);
    cReferenceHolder holder(file);
    // The result is not checked, since arbitrary bytes may be refused. Whatever the holder has
    // after the call is what the count below covers.
    holder.LoadTempStorage();
    std::size_t temporary = 0;
    for (int i = 0; i < static_cast<int>(holder.GetCount()); ++i) {
        cReference* reference = nullptr;
        holder.GetReferenceByIndex(i, &reference);
        // Only temporary references are counted, because they are the ones expected back from the
        // rewritten file. A holder with three references, one of them temporary, must give one.
        if (reference->m_nStorage == REFERENCE_STORAGE_TEMPORARY) ++temporary;
    }
    RequireReferenceRule(holder.RewriteTempStorage() == 0, "the temporary references are written");
    // The new holder uses the same path, so it loads what RewriteTempStorage left there and not
    // the fuzz input.
    cReferenceHolder again(file);
    RequireReferenceRule(again.LoadTempStorage() == 0, "written temporary references read back");
    RequireReferenceRule(again.GetCount() == temporary, "every temporary reference comes back");
    return temporary > 0;
}

}  // namespace

uint32_t ReferenceFilesFuzzOne(const uint8_t* data, std::size_t size)
{
    const std::filesystem::path input = ReferenceWorkFolder() / "input.ref";
    WriteFile(input, data, size);
    // Pairs each kind with the bit that reports it. A further kind needs a row here and an unused
    // bit in eReferenceFuzzRead.
    const std::pair<int32_t, uint32_t> kinds[] = {{REFERENCE_GRID_LOCATOR, FUZZ_READ_GRID_LOCATOR},
                                                  {REFERENCE_SPACE_LOCATOR, FUZZ_READ_SPACE_LOCATOR},
                                                  {REFERENCE_TOOL_LOCATOR, FUZZ_READ_TOOL_LOCATOR},
                                                  {REFERENCE_PART_LOCATOR, FUZZ_READ_PART_LOCATOR},
                                                  {REFERENCE_LEAPFROG, FUZZ_READ_LEAPFROG}};
    uint32_t read = 0;
    for (const auto& [kind, bit] : kinds) {
        std::unique_ptr<cReference> reference = MakeReferenceOfKind(kind);
        // The same input file serves every kind, so one input may set several bits. A refusal only
        // moves on to the next kind.
        if (reference->Init(input.string()) != 0) continue;
        read |= bit;
        CheckWrittenBack(*reference);
    }
    if (CheckHolderText(data, size)) read |= FUZZ_READ_HOLDER_TEXT;
    if (CheckTempStorage(data, size)) read |= FUZZ_READ_TEMPORARY;
    return read;
}

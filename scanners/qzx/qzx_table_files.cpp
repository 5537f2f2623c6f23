/*
 * Keeps a SHA-256 checksum beside each table file and checks it again later. Writing and checking
 * both hash the file through Sha256Of, so they agree as long as the file's bytes do not change.
 * The checksum must be written after its table is complete.
 */
#include "scanners/qzx/qzx_table_files.h"

#include <nettle/sha2.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/folders.h"
#include "platform/format.h"

namespace qzx {

namespace {

std::optional<std::string> Sha256Of(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    sha256_ctx context;
    sha256_init(&context);
    std::array<char, 4096> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto n = static_cast<std::size_t>(in.gcount());
        // The last read is usually short, so only the bytes it delivered are hashed.
        sha256_update(&context, n, reinterpret_cast<const uint8_t*>(buffer.data()));
    }
    // Reaching the end also sets the fail state, so only a real read error counts here.
    if (in.bad()) return std::nullopt;
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    std::string hex;
    for (const uint8_t byte : digest) hex += platform::Format("%02x", byte);
    return hex;
}

}  // namespace

std::filesystem::path ChecksumFile(const std::filesystem::path& file)
{
    std::filesystem::path checksum = file;
    checksum += ".sha256";
    return checksum;
}

std::string TableFolderProblem(const std::filesystem::path& folder)
{
    if (folder.empty()) return "No folder for the correction tables";
    platform::EnsureRuntimeFolder(folder);
    return platform::FolderTrustProblem(folder, platform::FolderTrust::Owner);
}

bool HasValidChecksum(const std::filesystem::path& file)
{
    const std::optional<std::string> actual = Sha256Of(file);
    if (!actual) return false;
    std::ifstream in(ChecksumFile(file));
    std::string expected;
    // Reads one word, without the line end. The comparison is exact, so the stored hex must be in
    // lower case, as Sha256Of writes it.
    return static_cast<bool>(in >> expected) && expected == *actual;
}

bool WriteChecksum(const std::filesystem::path& file)
{
    const std::optional<std::string> sum = Sha256Of(file);
    if (!sum) return false;
    std::ofstream out(ChecksumFile(file), std::ios::trunc);
    out << *sum << "\n";
    // Closing flushes the text, so the state returned next also covers a write that fails only
    // then.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace qzx

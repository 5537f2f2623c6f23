/*
 * Reads and writes whole files in binary mode, so bytes pass between disk and string without
 * newline translation.
 */
#include "tests/references/file_bytes.h"

#include <algorithm>
#include <fstream>

namespace calibtest {

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the file size; a failed open gives -1, which max turns into
    // an empty string.
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace calibtest

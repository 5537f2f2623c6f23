/*
 * Splits the pattern list at ";" and runs one directory search per pattern, gathering the names in
 * the caller's vector. An entry that matches two patterns is listed twice. A raise leaves the
 * lambda at once, and what was gathered until then stays in `files`.
 */
#include "foundation/files/file_search.h"

#include "foundation/error_raising.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/io/file_finder.h"
#include "platform/win32_error.h"

ResultCode LookForFiles(std::vector<std::string>& files, std::string_view folder, std::string_view patterns,
                        bool bFullPaths)
{
    ResultCode result = ORX_ERROR_UNKNOWN;
    return KELT_GUARDED("LookForFiles", result, [&]() -> ResultCode {
        // An empty folder would search the root of the file system.
        if (folder.empty() || patterns.empty())
            RaiseErrorCode(result, ORX_ERROR_BAD_ARGUMENT, "Bad argument");
        files.clear();

        std::size_t begin = 0;
        while (begin <= patterns.size()) {
            // Without a further ";" the search gives npos, cut here to the text's size, and
            // `begin` then passes the end. "*.a;*.b" gives 0 to 3 and 4 to 7, then `begin` is 8
            // and the loop ends.
            const std::size_t end = std::min(patterns.find(';', begin), patterns.size());
            const std::string_view pattern = patterns.substr(begin, end - begin);
            begin = end + 1;

            platform::FileFinder finder;
            std::string name;
            if (!finder.FindFirst(platform::ToNativePath(platform::Format("%s\\%s", folder, pattern)),
                                  name)) {
                const uint32_t error = platform::GetLastError();
                if (error == platform::kErrorFileNotFound) continue;
                RaiseErrorCode(result, error, "Invalid File Handle. GetLastError reports 0x%lx", error);
            }
            do {
                files.push_back(bFullPaths ? platform::Format("%s\\%s", folder, name) : name);
            } while (finder.FindNext(name));
            const uint32_t error = platform::GetLastError();
            // FindNext gives false at the end of the listing and on a failure alike, so the last
            // error has to tell them apart.
            if (error != platform::kErrorNoMoreFiles) RaiseError("FindNextFile error. Error is %u", error);
        }
        return ORX_ERROR_SUCCESS;
    });
}

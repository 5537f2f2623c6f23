/*
 * Checks a sound's name and folder, then hands the joined native path to the sound output. A
 * refused name or a missing folder is logged, while an empty name returns false silently.
 */
#include "foundation/files/sound_file.h"

#include "foundation/log/log.h"
#include "platform/folders.h"
#include "platform/format.h"

namespace {

// Names come from settings and requests: they must not reach outside the folder.
bool IsPlainFileName(std::string_view name)
{
    // The length 4 is given because the set contains a zero byte, at which a plain literal would
    // end.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

bool PlaySoundFile(std::string_view fileName, std::string_view soundFilesFolder,
                   platform::SoundOutput& output)
{
    if (fileName.empty()) return false;
    if (!IsPlainFileName(fileName)) {
        LogError("PlaySoundFile('%s') -> not a file name of the sounds folder", fileName);
        return false;
    }
    if (soundFilesFolder.empty()) {
        LogError("PlaySoundFile('%s') -> no sounds folder", fileName);
        return false;
    }
    return output.PlayFileAsync(
        platform::ToNativePath(platform::Format("%s\\%s", soundFilesFolder, fileName)));
}

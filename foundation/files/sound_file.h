#pragma once
// PlaySoundFile: plays a sound file of the sounds folder by name, without waiting
// for its end.

#include <string_view>

#include "platform/desktop/sound_output.h"

// Starts playing the file `fileName` of `soundFilesFolder` (the SoundFiles folder
// of the Directories settings) through `output`; true when it started. Only a
// plain file name of that folder is played: an empty name, or one with "/", "\",
// ":" or a zero byte, or "." or "..", gives false without touching the output.
bool PlaySoundFile(std::string_view fileName, std::string_view soundFilesFolder,
                   platform::SoundOutput& output = platform::CurrentSoundOutput());

#pragma once
// Where the arm mover takes its specs from, by the Directories area's
// ArmSpecsFiles: an empty path means the arm's own memory; a path whose file name
// ends with ".sb" (in any case) is a specs blob file; any other path is a folder of
// specs files.

#include <string_view>

enum class eSpecsSource { ArmMemory, BlobFile, FilesFolder };

eSpecsSource SpecsSourceOf(std::string_view armSpecsFiles);

#include "arm/mover/specs/specs_source.h"

#include "platform/folders.h"
#include "platform/text.h"

eSpecsSource SpecsSourceOf(std::string_view armSpecsFiles)
{
    if (armSpecsFiles.empty()) return eSpecsSource::ArmMemory;
    // The extension of the file name, not a part of the path: "C:\Specs.sbx\Arm"
    // is a folder.
    const std::string extension = platform::ToNativePath(armSpecsFiles).extension().string();
    return platform::EqualsNoCase(extension, ".sb") ? eSpecsSource::BlobFile : eSpecsSource::FilesFolder;
}

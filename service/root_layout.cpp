/*
 * Creates the key file and then copies the shipped documents. An empty error text means success; a
 * key file failure does not hold back the copying, and the caller learns of failures only from the
 * log.
 */
#include "service/root_layout.h"

#include "foundation/files/shipped_documents.h"
#include "foundation/log/log.h"
#include "platform/registry/key_file.h"
#include "platform/shipped_data.h"

void LayOutRoot(const sDirectorySettings& directories)
{
    if (const std::string error = platform::EnsureKeyFile(); !error.empty()) LogError("%s", error);
    const std::filesystem::path shipped = platform::ShippedDataFolder();
    const sShippedDocumentsLayout layout = LayOutShippedDocuments(shipped, directories);
    for (const std::string& file : layout.copied) LogInfo("Shipped file copied to '%s'", file);
    for (const std::string& error : layout.errors)
        LogError("Shipped data in '%s': %s", shipped.string(), error);
}

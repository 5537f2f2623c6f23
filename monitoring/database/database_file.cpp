/*
 * Opens the monitoring database and makes sure the file matches the encryption setting. The first
 * bytes are looked at before SQLite touches the file, so a mismatch is reported in clear words.
 * After opening, the key is applied if needed and a small query proves that the content can be
 * read; a failure on the way closes the connection.
 */
#include "monitoring/database/database_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "foundation/error_raising.h"
#include "foundation/result_codes.h"
#include "monitoring/database/local_db_results.h"
#include "monitoring/sqlite/sqlite3_exception.h"
#include "platform/format.h"
#include "platform/io/file_handle.h"
#include "platform/registry/key_file.h"

namespace {

// New also stands for a file that is empty or cannot be opened or read; OpenMonitoringFile lets it
// pass under either setting.
enum class eFileForm { New, Plain, Other };

// What the first bytes of the file say: every plain SQLite file starts with its
// 16-byte header text, an encrypted one with random bytes.
eFileForm ReadFileForm(const std::filesystem::path& path)
{
    platform::FileHandle file;
    if (!file.Open(path, platform::FileAccess::Read, platform::FileDisposition::OpenExisting))
        return eFileForm::New;
    // The array size counts the terminating zero: 15 characters plus 1 make the 16 header bytes.
    static constexpr char kPlainHeader[] = "SQLite format 3";
    std::array<char, sizeof kPlainHeader> header{};
    std::size_t read = 0;
    if (!file.Read(header.data(), header.size(), read) || read == 0) return eFileForm::New;
    // A file of 1 to 15 bytes is Other, even if its bytes agree with the header so far.
    return read == header.size() && std::memcmp(header.data(), kPlainHeader, header.size()) == 0
               ? eFileForm::Plain
               : eFileForm::Other;
}

void ApplyMonitoringKey(CppSQLite3DB& db)
{
    platform::KeyLookup key = platform::GetKey(kMonitoringDatabaseKey);
    if (!key.ok) RaiseError("Monitoring database key -> %s", key.error);
    // An empty key would leave the file unencrypted.
    if (key.value.empty()) RaiseError("Monitoring database key in keys.conf is empty");
    const int rc = db.ApplyKey(key.value.data(), static_cast<int>(key.value.size()));
    // Overwritten before the result is checked, because RaiseError would leave the function first.
    std::fill(key.value.begin(), key.value.end(), '\0');
    if (const ResultCode result = KeltLocalDBDLL::ResultFromSQLiteError(rc); result != 0)
        RaiseError("key -> 0x%lx (%s)", result, GetErrorText(result));
}

void CheckReadable(CppSQLite3DB& db, const std::string& name, bool encrypted)
{
    try {
        // SQLite reads the file only when a query needs it, so a wrong key shows up here and not
        // in Open or ApplyKey. A new database simply counts 0.
        db.RunScalarQuery("SELECT COUNT(*) FROM sqlite_master", 0);
    } catch (const CppSQLite3Exception& e) {
        // Other errors, such as a locked file, are passed on unchanged so that the key is not
        // blamed for them.
        if (!encrypted || e.Code() != SQLITE_NOTADB) throw;
        throw CppSQLite3Exception(SQLITE_NOTADB,
                                  platform::Format("The monitoring database key does not open '%s'", name));
    }
}

}  // namespace

void OpenMonitoringFile(CppSQLite3DB& db, const std::filesystem::path& path, bool encrypted)
{
    const std::string name = path.string();
    const eFileForm form = ReadFileForm(path);
    if (encrypted && form == eFileForm::Plain)
        throw CppSQLite3Exception(
            SQLITE_NOTADB,
            platform::Format(
                "'%s' is a plain SQLite file, but the monitoring database is set to be encrypted", name));
    if (!encrypted && form == eFileForm::Other)
        throw CppSQLite3Exception(
            SQLITE_NOTADB,
            platform::Format(
                "'%s' is not a plain SQLite file, but the monitoring database is set to be plain", name));
    db.Open(name);
    // A connection that failed its checks is not left behind half keyed.
    try {
        // The key has to be set before the first query reads the file.
        if (encrypted) ApplyMonitoringKey(db);
        CheckReadable(db, name, encrypted);
    } catch (...) {
        ReleaseQuietly([&] { db.Close(); });
        throw;
    }
}

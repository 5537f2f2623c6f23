/*
 * Stores measuring arms and the components found on them, and finds them again. An arm is
 * recognised by nine ids together, which kArmIds compares and BindArmIds supplies; ASID_UID is not
 * among them, so UpdateArmUniqueID can change it on a known arm. The ArmID from FindArm or
 * InsertArm then links the component rows. Components are kept as numbered sets, written row by
 * row with InsertArmComponent and read back set by set with ReadArmComponentSets.
 */
#include "monitoring/statements/arm_statements.h"

#include "monitoring/sqlite/sql_values.h"

namespace {

// Must name the same nine parameters that BindArmIds binds: one too few here makes the bind throw,
// one too many stays NULL. In SQL a comparison with NULL is never true, so the search would then
// find nothing, and a row with a NULL id is not found either.
constexpr const char* kArmIds =
    "ASID=:ASID AND AAxisID=:AAxisID AND BAxisID=:BAxisID AND CAxisID=:CAxisID AND DAxisID=:DAxisID AND "
    "EAxisID=:EAxisID AND FAxisID=:FAxisID AND GAxisID=:GAxisID AND HAxisID=:HAxisID";

// Also serves InsertArm, whose VALUES list uses the same names. SQLite integers are signed, so
// these unsigned ids go through BindUInt64 both when stored and when searched; using another
// conversion in one place could break the match.
void BindArmIds(CppSQLite3Statement& statement, const sSMARTArm& arm)
{
    BindUInt64(statement, ":ASID", arm.ASID);
    BindUInt64(statement, ":AAxisID", arm.AAxisID);
    BindUInt64(statement, ":BAxisID", arm.BAxisID);
    BindUInt64(statement, ":CAxisID", arm.CAxisID);
    BindUInt64(statement, ":DAxisID", arm.DAxisID);
    BindUInt64(statement, ":EAxisID", arm.EAxisID);
    BindUInt64(statement, ":FAxisID", arm.FAxisID);
    BindUInt64(statement, ":GAxisID", arm.GAxisID);
    BindUInt64(statement, ":HAxisID", arm.HAxisID);
}

}  // namespace

std::optional<sArmRow> FindArm(cMonitoringDB& db, const sSMARTArm& arm)
{
    std::optional<sArmRow> found;
    db.Read(
        std::string("SELECT * FROM SM_Arm WHERE ") + kArmIds,
        [&](CppSQLite3Statement& statement) { BindArmIds(statement, arm); },
        [&](const CppSQLite3Query& row) {
            // Runs for each matching row, as the SQL has no LIMIT; the first row is kept and later
            // ones are ignored.
            if (found) return;
            found = sArmRow{row.ReadInteger("ArmID", 0), UInt64FromSql(row.ReadInteger64("ASID_UID", 0)),
                            row.ReadInteger("ArmAssemblyID", 0), row.ReadText("SerialNumber", "")};
        });
    return found;
}

// Changes every row that matches, where FindArm reports just one, so the result can exceed 1; it
// is 0 for an arm not yet stored.
int UpdateArmUniqueID(cMonitoringDB& db, const sSMARTArm& arm, const std::string& updatedOn)
{
    return db.Execute(
        std::string("UPDATE SM_Arm SET ASID_UID=:ASID_UID, UpdatedOn=:UpdatedOn WHERE ") + kArmIds,
        [&](CppSQLite3Statement& statement) {
            BindUInt64(statement, ":ASID_UID", arm.ASID_UID);
            statement.BindText(":UpdatedOn", updatedOn);
            BindArmIds(statement, arm);
        });
}

// Does not look for an existing row; that is FindArm's part, before this call. ArmAssemblyID is
// not in the column list and so gets the column's default.
int32_t InsertArm(cMonitoringDB& db, int32_t localDBID, const sSMARTArm& arm, const std::string& now)
{
    return static_cast<int32_t>(db.Insert(
        "INSERT INTO SM_Arm (LocalDBID, ASID_UID, ASID, AAxisID, BAxisID, CAxisID, DAxisID, EAxisID, "
        "FAxisID, "
        "GAxisID, HAxisID, SerialNumber, ArmType, Revision, ArmSubType, Brand, Volume, Version, "
        "PerformanceLevel, "
        "CreatedOn, UpdatedOn) VALUES (:LocalDBID, :ASID_UID, :ASID, :AAxisID, :BAxisID, :CAxisID, :DAxisID, "
        ":EAxisID, :FAxisID, :GAxisID, :HAxisID, :SerialNumber, :ArmType, :Revision, :ArmSubType, :Brand, "
        ":Volume, "
        ":Version, :PerformanceLevel, :CreatedOn, :UpdatedOn)",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            BindUInt64(statement, ":ASID_UID", arm.ASID_UID);
            BindArmIds(statement, arm);
            statement.BindText(":SerialNumber", arm.SerialNumber);
            statement.BindInteger64(":ArmType", arm.ArmType);
            statement.BindInteger64(":Revision", arm.Revision);
            statement.BindInteger64(":ArmSubType", arm.ArmSubType);
            statement.BindInteger64(":Brand", arm.Brand);
            statement.BindInteger64(":Volume", arm.Volume);
            statement.BindInteger(":Version", 0);
            statement.BindInteger64(":PerformanceLevel", arm.PerformanceLevel);
            statement.BindText(":CreatedOn", now);
            statement.BindText(":UpdatedOn", now);
        }));
}

// The inner query picks set numbers, the outer one fetches their rows. With sets 3, 5 and 8 and a
// limit of 2 it picks 8 and 5, then returns all rows of 8 followed by those of 5. DISTINCT makes
// the limit count sets, not rows, and the outer ORDER BY is needed because IN passes on no order.
// The outer query does not test ArmID, so a set number must belong to one arm only.
std::vector<sArmComponentRow> ReadArmComponentSets(cMonitoringDB& db, int32_t armID, uint32_t limit)
{
    std::vector<sArmComponentRow> rows;
    db.Read(
        "SELECT * FROM SM_ArmComponent WHERE ComponentSetID IN ( SELECT DISTINCT ComponentSetID FROM "
        "SM_ArmComponent WHERE ArmID=:ArmID ORDER BY ComponentSetID DESC LIMIT :Limit) ORDER BY "
        "ComponentSetID DESC, "
        "rowid",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":ArmID", armID);
            // Bound as 64 bits because 4294967295 would turn into -1 as an int, and SQLite takes a
            // negative LIMIT as no limit. A limit of 0 gives no rows.
            statement.BindInteger64(":Limit", limit);
        },
        [&](const CppSQLite3Query& row) {
            sArmComponentRow& entry = rows.emplace_back();
            entry.ComponentSetID = row.ReadInteger("ComponentSetID", 0);
            sSMARTArmComponent& component = entry.Component;
            // Read as 64 bits before narrowing, since an unsigned value above 2147483647 does not
            // fit a signed 32-bit integer.
            component.Type = static_cast<uint32_t>(row.ReadInteger64("Type", 0));
            component.Address = static_cast<uint32_t>(row.ReadInteger64("Address", 0));
            component.SubType = static_cast<uint32_t>(row.ReadInteger64("SubType", 0));
            component.DetailedType = static_cast<uint32_t>(row.ReadInteger64("DetailedType", 0));
            component.UniqueID = UInt64FromSql(row.ReadInteger64("UniqueID", 0));
            component.HardwareVersion = static_cast<float>(row.ReadDouble("HardwareVersion", 0));
            component.FirmwareVersion = static_cast<float>(row.ReadDouble("FirmwareVersion", 0));
            component.BootVersion = static_cast<float>(row.ReadDouble("BootVersion", 0));
        });
    return rows;
}

// Adds one component; a set is built by repeated calls with the same componentSetID. The caller
// chooses that number, and it must be higher than those of older sets, because
// ReadArmComponentSets takes the highest as the newest.
void InsertArmComponent(cMonitoringDB& db, int32_t localDBID, int32_t componentSetID, int32_t armID,
                        const sSMARTArmComponent& component, const std::string& now)
{
    db.Insert(
        "INSERT INTO SM_ArmComponent (LocalDBID, ComponentSetID, Type, Address, ArmID, SubType, "
        "DetailedType, "
        "UniqueID, HardwareVersion, FirmwareVersion, BootVersion, CreatedOn, UpdatedOn) VALUES (:LocalDBID, "
        ":ComponentSetID, :Type, :Address, :ArmID, :SubType, :DetailedType, :UniqueID, :HardwareVersion, "
        ":FirmwareVersion, :BootVersion, :CreatedOn, :UpdatedOn)",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            statement.BindInteger(":ComponentSetID", componentSetID);
            statement.BindInteger64(":Type", component.Type);
            statement.BindInteger64(":Address", component.Address);
            statement.BindInteger(":ArmID", armID);
            statement.BindInteger64(":SubType", component.SubType);
            statement.BindInteger64(":DetailedType", component.DetailedType);
            BindUInt64(statement, ":UniqueID", component.UniqueID);
            BindSqlDouble(statement, ":HardwareVersion", component.HardwareVersion);
            BindSqlDouble(statement, ":FirmwareVersion", component.FirmwareVersion);
            BindSqlDouble(statement, ":BootVersion", component.BootVersion);
            statement.BindText(":CreatedOn", now);
            statement.BindText(":UpdatedOn", now);
        });
}

/*
 * Reads and writes indicator definitions and samples through cMonitoringDB, pairing each SQL text
 * with callbacks that bind its named parameters, turn a result row into a struct, or both. A
 * missing value travels as a sentinel in the structs and as NULL in the table: 0xFFFF for a
 * parameter, NaN for extra data. The bind helpers and the read defaults convert in opposite
 * directions, so a changed sentinel has to change on both sides.
 */
#include "monitoring/statements/sample_statements.h"

#include "monitoring/sqlite/sql_values.h"

namespace {

// NULL comes back as 0xFFFF, the counterpart of BindUShortOrNull, so a parameter read here can be
// passed on to a search or an insert unchanged.
uint16_t ReadParameter(const CppSQLite3Query& row, const char* column)
{
    return static_cast<uint16_t>(row.ReadInteger(column, 0xFFFF));
}

// Read as 64 bits because an unsigned time above 2147483647 does not fit a signed 32-bit integer;
// NULL becomes 0.
uint32_t ReadSeconds(const CppSQLite3Query& row, const char* column)
{
    return static_cast<uint32_t>(row.ReadInteger64(column, 0));
}

}  // namespace

std::vector<sIndicatorDefinitionRow> ReadIndicatorDefinitions(cMonitoringDB& db)
{
    std::vector<sIndicatorDefinitionRow> rows;
    db.Read("SELECT * FROM SM_IndicatorDefinition", {}, [&](const CppSQLite3Query& row) {
        sIndicatorDefinitionRow& definition = rows.emplace_back();
        definition.IndicatorID = row.ReadInteger("IndicatorID", 0);
        definition.ShortName = row.ReadText("ShortName", "");
        definition.LocalDBSamplingPeriod = row.ReadInteger("LocalDBSamplingPeriod", 0);
        definition.Enabled = row.ReadInteger("Enabled", 0) != 0;
        definition.Type = row.ReadInteger("Type", 0);
        definition.MinRequiredFWVersion = row.ReadText("MinRequiredFWVersion", "");
        definition.MinRequiredKeltVersion = row.ReadText("MinRequiredKeltVersion", "");
        // Only the presence of an ID counts, so a stored ID of 0 still makes the parameter
        // required.
        definition.Parameter1Required = !row.IsColumnNull("ParameterID1");
        definition.Parameter2Required = !row.IsColumnNull("ParameterID2");
    });
    return rows;
}

int64_t InsertIndicatorSample(cMonitoringDB& db, int32_t localDBID, const sIndicatorSampleRow& sample)
{
    return db.Insert(
        "INSERT INTO SM_IndicatorSample (LocalDBID, ArmID, IndicatorId, StartedOn, EndedOn, Value, "
        "ExtraData1, "
        "ExtraData2, SessionID, CreatedOn, UpdatedOn, Parameter1, Parameter2) VALUES (:LocalDBID, :ArmID, "
        ":IndicatorId, :StartedOn, :EndedOn, :Value, :ExtraData1, :ExtraData2, :SessionID, :CreatedOn, "
        ":UpdatedOn, "
        ":Parameter1, :Parameter2)",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":LocalDBID", localDBID);
            statement.BindInteger(":ArmID", sample.ArmID);
            // The ID is unsigned 32-bit; bound as 64 bits, a value such as 3000000000 stays
            // positive.
            statement.BindInteger64(":IndicatorId", sample.IndicatorID);
            statement.BindInteger64(":StartedOn", sample.StartedOn);
            statement.BindInteger64(":EndedOn", sample.EndedOn);
            BindSqlDouble(statement, ":Value", sample.Value);
            // NaN extra data is stored as NULL, whereas Value has no such form and must be finite.
            BindSqlDoubleOrNull(statement, ":ExtraData1", sample.ExtraData1);
            BindSqlDoubleOrNull(statement, ":ExtraData2", sample.ExtraData2);
            statement.BindInteger(":SessionID", sample.SessionID);
            statement.BindInteger64(":CreatedOn", sample.CreatedOn);
            statement.BindInteger64(":UpdatedOn", sample.UpdatedOn);
            BindUShortOrNull(statement, ":Parameter1", sample.Parameter1);
            BindUShortOrNull(statement, ":Parameter2", sample.Parameter2);
        });
}

int UpdateIndicatorSample(cMonitoringDB& db, int64_t sampleID, uint32_t endedOn, double value,
                          uint32_t updatedOn)
{
    // StartedOn, the extra data and the parameters keep their stored values, so a sample is
    // extended in place. The result is 0 when no row has this sampleID.
    return db.Execute(
        "UPDATE SM_IndicatorSample SET EndedOn=:EndedOn, Value=:Value, UpdatedOn=:UpdatedOn WHERE "
        "RowId=:RowId",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger64(":EndedOn", endedOn);
            BindSqlDouble(statement, ":Value", value);
            statement.BindInteger64(":UpdatedOn", updatedOn);
            statement.BindInteger64(":RowId", sampleID);
        });
}

std::vector<sIndicatorSampleRow> ReadInitialIndicatorValues(cMonitoringDB& db, int32_t armID)
{
    // GROUP BY treats NULLs as equal, so samples without parameters form one group per indicator.
    // If SampleIDs 5 and 9 share indicator and parameters, only row 9 is returned. An arm without
    // samples gives an empty vector.
    std::vector<sIndicatorSampleRow> rows;
    // With MAX(SampleID) the other columns of each group come from its newest row.
    db.Read(
        "SELECT *, MAX(SampleID) FROM SM_IndicatorSample WHERE ArmID=:ArmID GROUP BY IndicatorId, "
        "Parameter1, "
        "Parameter2",
        [&](CppSQLite3Statement& statement) { statement.BindInteger(":ArmID", armID); },
        [&](const CppSQLite3Query& row) {
            sIndicatorSampleRow& sample = rows.emplace_back();
            sample.SampleID = row.ReadInteger64("SampleID", 0);
            sample.ArmID = row.ReadInteger("ArmID", 0);
            sample.IndicatorID = static_cast<uint32_t>(row.ReadInteger64("IndicatorId", 0));
            sample.Parameter1 = ReadParameter(row, "Parameter1");
            sample.Parameter2 = ReadParameter(row, "Parameter2");
            sample.StartedOn = ReadSeconds(row, "StartedOn");
            sample.EndedOn = ReadSeconds(row, "EndedOn");
            sample.Value = row.ReadDouble("Value", 0);
            // The new struct already holds NaN here, so passing the field as its own default turns
            // NULL into NaN.
            sample.ExtraData1 = row.ReadDouble("ExtraData1", sample.ExtraData1);
            sample.ExtraData2 = row.ReadDouble("ExtraData2", sample.ExtraData2);
            sample.SessionID = row.ReadInteger("SessionID", 0);
            sample.CreatedOn = ReadSeconds(row, "CreatedOn");
            sample.UpdatedOn = ReadSeconds(row, "UpdatedOn");
        });
    return rows;
}

std::optional<sCandidateSampleRow> FindCandidateSample(cMonitoringDB& db, int32_t armID, uint32_t indicatorID,
                                                       uint16_t parameter1, uint16_t parameter2,
                                                       uint32_t from)
{
    std::optional<sCandidateSampleRow> candidate;
    // IS is needed because = is never true for NULL, and an absent parameter is bound as NULL.
    // With from=1000, a sample running from 900 to 1000 matches through EndedOn, while one from
    // 900 to 999 does not. There is no ORDER BY, so callers cannot count on which of several
    // matches they get; without a match the optional stays empty.
    db.Read(
        "SELECT SampleID, Value, StartedOn, EndedOn FROM SM_IndicatorSample WHERE ArmID=:ArmID AND "
        "IndicatorID=:IndicatorID AND Parameter1 IS :Parameter1 AND Parameter2 IS :Parameter2 AND "
        "(StartedOn>=:From OR EndedOn>=:From) LIMIT 1",
        [&](CppSQLite3Statement& statement) {
            statement.BindInteger(":ArmID", armID);
            statement.BindInteger64(":IndicatorID", indicatorID);
            BindUShortOrNull(statement, ":Parameter1", parameter1);
            BindUShortOrNull(statement, ":Parameter2", parameter2);
            statement.BindInteger64(":From", from);
        },
        [&](const CppSQLite3Query& row) {
            candidate = sCandidateSampleRow{row.ReadInteger64("SampleID", 0), row.ReadDouble("Value", 0),
                                            ReadSeconds(row, "StartedOn"), ReadSeconds(row, "EndedOn")};
        });
    return candidate;
}

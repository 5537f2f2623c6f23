#pragma once
// The statements of SM_Parameter, in a schema named with each call ("main" for
// the database itself; a schema name must be a plain identifier). Dates are
// database date texts. Failures throw CppSQLite3Exception.

#include <optional>
#include <string>

#include "monitoring/database/monitoring_db.h"

// Whether the schema has the table SM_Parameter.
bool ParameterTableExists(cMonitoringDB& db, const std::string& schema);
// The Value of (topic, name); none without such a row. NULL reads as empty.
std::optional<std::string> ReadParameter(cMonitoringDB& db, const std::string& schema,
                                         const std::string& topic, const std::string& name);
// Sets Value and UpdatedOn of (topic, name); the changed rows.
int UpdateParameter(cMonitoringDB& db, const std::string& schema, const std::string& topic,
                    const std::string& name, const std::string& value, const std::string& now);
// A new row created and updated `now` by 1.
void InsertParameter(cMonitoringDB& db, const std::string& schema, const std::string& topic,
                     const std::string& name, const std::string& value, const std::string& comment,
                     const std::string& now);

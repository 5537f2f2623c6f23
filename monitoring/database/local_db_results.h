#pragma once
// The program's result code for an SQLite result code (or the wrapper's 1000):
// 0 for success, else the general code that describes the failure best.

#include "foundation/result_codes.h"

namespace KeltLocalDBDLL {

ResultCode ResultFromSQLiteError(int code);

}  // namespace KeltLocalDBDLL

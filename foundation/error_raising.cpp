#include "foundation/error_raising.h"

void LogCaughtError(const char* method, int line, const char* text)
{
    LogError("%s(%d) - %s", method, line, text);
}

void LogUnknownException(const char* method, int line)
{
    LogError("%s(%d) - Unknown exception", method, line);
}

#pragma once
// What a fresh root needs before the service can start, made from the data
// shipped with the programs: the key file ($KELT_ROOT/keys.conf, owner-only) and
// the documents folders' translations, sounds and firmware. The set-up step
// ("-install") and every start call it; nothing that exists is replaced. Each
// file copied is logged, and so is each failure (a start then fails later, with
// the missing file's name).

#include "foundation/settings/sections/settings_directories.h"

void LayOutRoot(const sDirectorySettings& directories);

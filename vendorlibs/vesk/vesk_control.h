#pragma once
// The control entry points of the arm library's stand-in, for tests and the demo:
// which arm stands behind it, and which calls fail. Resolved by name like the
// library's own entry points.

#include <cstdint>

#include "vendorlibs/vesk/vesk_arm.h"

extern "C" {
// Puts `arm` behind the library (null: none); the caller keeps it alive until it
// is replaced. Disconnects and forgets armed events.
void veskControl_SetArm(IVeskArm* arm);
// The next `times` calls of the entry point `name` return `code` and do nothing.
void veskControl_FailCall(const char* name, int32_t code, int32_t times);
// No arm, no connection, no armed event, no failure to come.
void veskControl_Reset();
}

using VeskSetArmFn = void (*)(IVeskArm*);
using VeskFailCallFn = void (*)(const char*, int32_t, int32_t);
using VeskResetFn = void (*)();

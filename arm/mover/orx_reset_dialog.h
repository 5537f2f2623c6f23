#pragma once
// The current arm's reset dialog: the motherboard's reset asks it on the thread
// that holds the arm's command lock; that thread polls the arm
// (ui::cArmResetPolling) and only posts display updates to the dialog.

#include <functional>
#include <memory>

#include "arm/motherboard/motherboard.h"
#include "movers/mover_context.h"

// The motherboard's reset dialog for this mover context; empty when the context
// offers no reset display.
std::function<int(COrxMotherboard&, int32_t)> OrxResetDialog(const sMoverContext& context);

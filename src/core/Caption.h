// The main window's caption once the link is settled: model and CAT port.
#pragma once

#include "core/AppState.h"

namespace pcat {

// "CAT  " + modelName + "  " + catPortName, e.g. "CAT  IC7600  COM3".
Text MainCaption(const AppState& app);

}  // namespace pcat

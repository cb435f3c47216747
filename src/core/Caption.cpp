#include "core/Caption.h"

namespace pcat {

Text MainCaption(const AppState& app) { return "CAT  " + app.modelName + "  " + app.catPortName; }

}  // namespace pcat

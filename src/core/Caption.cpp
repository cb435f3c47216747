#include "core/Caption.h"

namespace pcat {

Text MainCaption(const AppState& app) { return "CAT  " + app.CBTrans + "  " + app.CBComCAT; }

}  // namespace pcat

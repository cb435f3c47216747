#include "app/StartUp.h"

namespace pcat {

// The start-up sequence (configuration, link selection, ports, first export
// record, polling on) comes here; until then the window starts idle.
void StartUp(AppState&) {}

}  // namespace pcat

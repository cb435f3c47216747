// The Win32 port lister: the system's list of serial ports and the device
// set-up interface's Ports class, read as they are at each call.
#pragma once

#include "search/PortLister.h"

namespace pcat {

class Win32PortLister : public PortLister {
 public:
  std::optional<std::vector<ListedPort>> ListPorts() override;
};

}  // namespace pcat

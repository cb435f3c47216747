// The link selection: which port carries CAT, which one PTT, the model and
// the address it answers at, and the ports the last search found. The search
// and the start-up choose it; the dialog shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ConfigLayout.h"
#include "core/Ui.h"
#include "text/TextHelpers.h"

namespace pcat {

struct LinkSelection {
  Text catPortName{kNoPort};
  Text pttPortName{kNoPttPort};  // "CAT", or a port name as the user picked or typed it
  Text modelName{kNoModel};
  std::uint8_t radioAddress = 0;
  std::vector<Text> foundPorts;  // ports that opened and took their settings in the last search
};

// "CAT  model  port", the main window's caption.
Text MainCaption(const LinkSelection& selection);
// The texts the configuration dialog shows when it opens.
ConfigDialogTexts ConfigDialogTextsOf(const LinkSelection& selection);

}  // namespace pcat

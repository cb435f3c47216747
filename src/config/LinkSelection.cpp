#include "config/LinkSelection.h"

namespace pcat {

Text MainCaption(const LinkSelection& selection) {
  return "CAT  " + selection.modelName + "  " + selection.catPortName;
}

ConfigDialogTexts ConfigDialogTextsOf(const LinkSelection& selection) {
  return ConfigDialogTexts{selection.modelName, selection.catPortName, selection.pttPortName, selection.foundPorts};
}

}  // namespace pcat

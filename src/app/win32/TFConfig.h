// The configuration dialog FConfig. It exists, hidden, from the start of the
// run to its end; its selectors' contents are the link selection kept in
// AppState.
#pragma once

#include "Window.h"

namespace pcat::win {

class TFConfig : public ModalWindow {
 public:
  ~TFConfig() override { Destroy(); }

  // Creates the dialog, hidden, owned by the main window.
  void Create(HINSTANCE instance, HWND owner);
};

}  // namespace pcat::win

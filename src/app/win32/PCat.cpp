// The program entry PCat: creates the main window FCat, then FConfig and
// FAbout (both hidden), and runs the one message loop until the program is
// asked to end.
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <string>

#include "SingleCopyGuard.h"
#include "TFAbout.h"
#include "TFCat.h"
#include "TFConfig.h"
#include "WideText.h"
#include "Win32Ui.h"
#include "core/AppState.h"
#include "link/win32/Win32CommApi.h"

namespace pcat::win {
namespace {

// The directory of the program's own executable, where its files live.
std::wstring ProgramDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return DirectoryOf(path);
}

// Keyboard navigation between the switches is left to the dialog manager.
int RunMessageLoop(const TFCat& main) {
  constexpr int kQueueFailed = 1;
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);  // WM_QUIT carries the exit code
    if (got == -1) return kQueueFailed;                 // msg holds nothing then
    if (main.hwnd() && IsDialogMessageW(main.hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int RunProgram(HINSTANCE instance, int showCommand) {
  // Before any window, file or port: one copy per folder. A second copy hands
  // over to the first and ends, leaving the first copy's files and port alone;
  // started while a closed copy is still ending, it waits for that one's end.
  const std::wstring programDir = ProgramDirectory();
  SingleCopyGuard guard(programDir);
  if (!guard.IsFirstCopy() && !WaitForFolderOrHandOver(guard, programDir)) return 0;
  // Common controls (tool tips), the serial link and the program's state.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  Win32CommApi comm;
  Win32Ui ui;
  AppState app(comm, ui, programDir);
  // The main window; Timer1 runs from its creation.
  TFCat cat(app);
  cat.Create(instance);
  // The configuration dialog and the About box, created hidden: the dialog's
  // selectors hold the link selection whether or not it is ever shown.
  TFConfig config(app);
  config.Create(instance, cat.hwnd());
  TFAbout about;
  about.Create(instance, cat.hwnd());
  ui.Attach(cat, config, about);
  // Showing the main window runs OnMainWindowShown, the start-up; the windows are
  // destroyed on the way out.
  cat.ShowAtStart(showCommand);
  return RunMessageLoop(cat);
}

}  // namespace
}  // namespace pcat::win

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  try {
    return pcat::win::RunProgram(instance, showCommand);
  } catch (const std::exception& error) {
    MessageBoxW(nullptr, pcat::win::WideFromCp1251(error.what()).c_str(), L"PCat", MB_ICONERROR | MB_OK);
    return 1;
  }
}

// The program entry PCat: creates the main window, then the configuration
// dialog and the About box (both hidden), and runs the one message loop until the program is
// asked to end.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "AboutBox.h"
#include "ConfigDialog.h"
#include "MainWindow.h"
#include "SingleCopyGuard.h"
#include "WideText.h"
#include "Win32Ui.h"
#include "app/AppState.h"
#include "link/win32/Win32CommApi.h"
#include "search/win32/Win32PortLister.h"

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
int RunMessageLoop(const MainWindow& main) {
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
  Win32PortLister ports;
  Win32Ui ui;
  AppState app(comm, ui, programDir);
  app.portLister = &ports;
  // The main window; the poll timer runs from its creation.
  MainWindow mainWindow(app);
  mainWindow.Create(instance);
  // The configuration dialog and the About box, created hidden: the dialog's
  // selectors hold the link selection whether or not it is ever shown.
  ConfigDialog config(app);
  config.Create(instance, mainWindow.hwnd());
  AboutBox about;
  about.Create(instance, mainWindow.hwnd());
  ui.Attach(mainWindow, config, about);
  // Showing the main window runs OnMainWindowShown, the start-up; the windows are
  // destroyed on the way out.
  mainWindow.ShowAtStart(showCommand);
  return RunMessageLoop(mainWindow);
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

// The C++ runtime's default end for an error nothing caught prints the
// error's type name to the standard error stream before it aborts. A window
// program has no such stream, and that printing needs the runtime's name
// demangler, which is a fifth of the program's size. Defined here, the
// program's own version is linked in place of the runtime's: it aborts at
// once, as the runtime's does after its message.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

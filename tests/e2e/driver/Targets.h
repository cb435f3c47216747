// PCat.exe's windows and controls as the driver names them, and how it
// finds them.
#pragma once

#include <windows.h>

#include <functional>
#include <span>
#include <string>

namespace pcat::e2e {

// A name, property or argument the driver does not know: the command ends
// with the usage text.
class UsageError {};

inline constexpr wchar_t kMainClass[] = L"TFCat";
inline constexpr wchar_t kAboutClass[] = L"TFAbout";
inline constexpr wchar_t kConfigClass[] = L"TFConfig";
inline constexpr wchar_t kMessageBoxClass[] = L"#32770";

struct NamedControl {
  const wchar_t* name;
  const wchar_t* windowClass;
  int id;
};

struct NamedCommand {
  const wchar_t* name;
  int id;
};

std::span<const wchar_t* const> WindowClasses();
std::span<const NamedControl> Controls();
// The menu commands (config too, which is in no menu).
std::span<const NamedCommand> MenuCommands();

HWND TopWindow(const wchar_t* windowClass);
// A top-level window by its class name, or a control by its name; throws
// UsageError for a name that is neither.
HWND FindNamed(const std::wstring& name);
// The driver's name of a control of a window class, or "#id".
std::wstring NameOfControl(const std::wstring& windowClass, int id);
int CommandId(const std::wstring& name);
// The edit part of an editable combo box, where the user types.
HWND EditOf(HWND combo);

// Polls until `found` gives a window or the time is up.
HWND WaitFor(const std::function<HWND()>& found, int timeoutMs);
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

}  // namespace pcat::e2e

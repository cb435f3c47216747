// ui_driver: drives PCat.exe from outside, as a user would, for the
// end-to-end tests. Run it under the same Wine prefix as the program. Every
// command prints plain UTF-8 lines on stdout ("key=value" for texts) and
// exits 0 on success, 1 when a window is missing or a wait times out, and
// 2 on a usage error.
//
// `ui_driver serve` runs one command after the other, read from standard
// input, so that a test run starts Wine once for all its queries: one
// command a line, in UTF-8, its words separated by tabs (texts keep their
// spaces); each answer is the command's lines, then "@end=CODE" with the
// code the command would exit with on its own. It ends with its input.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "WindowProbe.h"
#include "resource.h"

namespace {

constexpr int kDefaultTimeoutMs = 10000;
constexpr wchar_t kMainClass[] = L"TFCat";
constexpr wchar_t kAboutClass[] = L"TFAbout";
constexpr wchar_t kConfigClass[] = L"TFConfig";
constexpr wchar_t kMessageBoxClass[] = L"#32770";

constexpr const wchar_t* kWindowClasses[] = {kMainClass, kConfigClass, kAboutClass};

struct NamedControl {
  const wchar_t* name;
  const wchar_t* windowClass;
  int id;
};

constexpr NamedControl kControls[] = {
    {L"LF", kMainClass, IDC_LF},
    {L"LMode", kMainClass, IDC_LMODE},
    {L"LReadMode", kMainClass, IDC_LREADMODE},
    {L"GrBCat", kMainClass, IDC_GRBCAT},
    {L"RBCatStart", kMainClass, IDC_RBCATSTART},
    {L"RBCatStop", kMainClass, IDC_RBCATSTOP},
    {L"GrBFox", kMainClass, IDC_GRBFOX},
    {L"RBFoxStart", kMainClass, IDC_RBFOXSTART},
    {L"RBFoxStop", kMainClass, IDC_RBFOXSTOP},
    {L"LVer", kAboutClass, IDC_LVER},
    {L"LCall", kAboutClass, IDC_LCALL},
    {L"LName", kAboutClass, IDC_LNAME},
    {L"Image1", kAboutClass, IDC_IMAGE1},
    {L"LTX", kConfigClass, IDC_LTX},
    {L"CBTrans", kConfigClass, IDC_CBTRANS},
    {L"LCAT", kConfigClass, IDC_LCAT},
    {L"CBComCAT", kConfigClass, IDC_CBCOMCAT},
    {L"BOK", kConfigClass, IDC_BOK},
    {L"LRTS", kConfigClass, IDC_LRTS},
    {L"CBComPTT", kConfigClass, IDC_CBCOMPTT},
    {L"LCOMs", kConfigClass, IDC_LCOMS},
    {L"ListBoxCom", kConfigClass, IDC_LISTBOXCOM},
    {L"BExit", kConfigClass, IDC_BEXIT},
    {L"LCW", kConfigClass, IDC_LCW},
    {L"ComboBox3", kConfigClass, IDC_COMBOBOX3},
    {L"LFSK", kConfigClass, IDC_LFSK},
    {L"ComboBox2", kConfigClass, IDC_COMBOBOX2},
};

struct NamedCommand {
  const wchar_t* name;
  int id;
};

constexpr NamedCommand kCommands[] = {
    {L"Config1", IDM_CONFIG1},
    {L"Exit2", IDM_EXIT2},
    {L"About1", IDM_ABOUT1},
};

class UsageError {};

void Print(const std::wstring& line) {
  const std::wstring withEnd = line + L"\n";
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), static_cast<int>(withEnd.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), static_cast<int>(withEnd.size()), utf8.data(), size, nullptr,
                      nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// A window's text. For a window of another process GetWindowText gives the
// stored caption without waiting for the program, so captions, labels and
// buttons read at once, also while a poll cycle keeps the program busy.
// An editable combo box, an edit field and a tool tip keep their text
// elsewhere: their window procedure is asked, which waits until the program
// takes messages again.
std::wstring TextOf(HWND window) {
  const std::wstring windowClass = ClassOf(window);
  bool keepsCaption = true;
  for (const wchar_t* elsewhere : {L"ComboBox", L"Edit", L"tooltips_class32"}) {
    if (_wcsicmp(windowClass.c_str(), elsewhere) == 0) keepsCaption = false;
  }
  if (keepsCaption) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"<no answer>";
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(wcslen(text.c_str()));
  return text;
}

// Polls until `found` gives a window or the time is up.
HWND WaitFor(const std::function<HWND()>& found, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (const HWND window = found()) return window;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  return WaitFor([&] { return condition() ? GetDesktopWindow() : nullptr; }, timeoutMs) != nullptr;
}

HWND TopWindow(const wchar_t* windowClass) { return FindWindowW(windowClass, nullptr); }

// The visible message box titled "Error" (the program's own) or "PCat"
// (an error that left an event handler).
HWND VisibleErrorBox() {
  for (const wchar_t* title : {L"Error", L"PCat"}) {
    const HWND box = FindWindowW(kMessageBoxClass, title);
    if (box && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

const NamedControl& ControlNamed(const std::wstring& name) {
  for (const NamedControl& control : kControls) {
    if (name == control.name) return control;
  }
  throw UsageError{};
}

bool IsWindowClassName(const std::wstring& name) {
  for (const wchar_t* windowClass : kWindowClasses) {
    if (name == windowClass) return true;
  }
  return false;
}

// A top-level window by its class name, or a control by its name.
HWND FindNamed(const std::wstring& name) {
  if (IsWindowClassName(name)) return TopWindow(name.c_str());
  const NamedControl& control = ControlNamed(name);
  const HWND owner = TopWindow(control.windowClass);
  return owner ? GetDlgItem(owner, control.id) : nullptr;
}

int CommandId(const std::wstring& name) {
  for (const NamedCommand& command : kCommands) {
    if (name == command.name) return command.id;
  }
  throw UsageError{};
}

int TimeoutArg(const std::vector<std::wstring>& args, std::size_t index) {
  return index < args.size() ? std::stoi(args[index]) : kDefaultTimeoutMs;
}

int Fail(const std::wstring& why) {
  Print(L"error=" + why);
  return 1;
}

// wait-window CLASS [MS]: a top-level window of that class exists and is visible.
int WaitWindow(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = WaitFor(
      [&] {
        const HWND w = TopWindow(args[0].c_str());
        return w && IsWindowVisible(w) ? w : nullptr;
      },
      TimeoutArg(args, 1));
  if (!window) return Fail(L"no visible window of class " + args[0]);
  Print(L"caption=" + TextOf(window));
  return 0;
}

// wait-gone CLASS [MS]: no window of that class is left.
int WaitGone(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  if (!WaitUntil([&] { return TopWindow(args[0].c_str()) == nullptr; }, TimeoutArg(args, 1))) {
    return Fail(L"a window of class " + args[0] + L" is still there");
  }
  return 0;
}

// main: the caption and the two display labels.
int MainTexts(const std::vector<std::wstring>&) {
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  Print(L"caption=" + TextOf(main));
  Print(L"LF=" + TextOf(GetDlgItem(main, IDC_LF)));
  Print(L"LReadMode=" + TextOf(GetDlgItem(main, IDC_LREADMODE)));
  return 0;
}

std::wstring DirectoryOfThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path);
  return directory.substr(0, directory.find_last_of(L"\\/") + 1);
}

// What window_probe.dll (beside this program) reads inside PCat.exe of the
// target window when sent the probe message: "key=value" lines, or "" when
// the probe could not run.
std::wstring ProbeInside(HWND target, const wchar_t* probeMessage, WPARAM wParam = 0, LPARAM lParam = 0) {
  using namespace pcat::e2e;
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kProbeChars * sizeof(wchar_t), kProbeMapping);
  if (!mapping) return {};
  const HMODULE probe = LoadLibraryW((DirectoryOfThisProgram() + L"window_probe.dll").c_str());
  const auto hookProc =
      probe ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kProbeHookName))) : nullptr;
  std::wstring lines;
  const HHOOK hook =
      hookProc ? SetWindowsHookExW(WH_CALLWNDPROC, hookProc, probe, GetWindowThreadProcessId(target, nullptr)) : nullptr;
  if (hook) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(target, RegisterWindowMessageW(probeMessage), wParam, lParam, SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    UnhookWindowsHookEx(hook);
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
      lines = static_cast<const wchar_t*>(view);
      UnmapViewOfFile(view);
    }
  }
  CloseHandle(mapping);
  if (!lines.empty() && lines.back() == L'\n') lines.pop_back();
  return lines;
}

// menu: every menu of the main window's bar and its items, "-" for a separator.
int MenuTree(const std::vector<std::wstring>&) {
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  const std::wstring lines = ProbeInside(main, pcat::e2e::kMenuProbeMessage);
  if (lines.empty()) return Fail(L"the menu probe gave nothing");
  Print(lines);
  return 0;
}

// "face/height" of a window's font, from the probe's lines.
std::wstring FontOf(HWND window) {
  std::wstring face;
  std::wstring height;
  const std::wstring lines = ProbeInside(window, pcat::e2e::kFontProbeMessage) + L"\n";
  for (std::size_t start = 0, end; (end = lines.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    const std::wstring line = lines.substr(start, end - start);
    if (line.rfind(L"face=", 0) == 0) face = line.substr(5);
    if (line.rfind(L"height=", 0) == 0) height = line.substr(7);
  }
  return face.empty() ? L"<none>" : face + L"/" + height;
}

bool IsComboBox(HWND control) { return _wcsicmp(ClassOf(control).c_str(), L"ComboBox") == 0; }

// The item texts of a combo box or list box, in order.
std::vector<std::wstring> ItemsOf(HWND control) {
  const bool combo = IsComboBox(control);
  const LRESULT count = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0);
    std::wstring item(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(wcslen(item.c_str()));
    items.push_back(item);
  }
  return items;
}

std::wstring Joined(const std::vector<std::wstring>& parts) {
  std::wstring joined;
  for (const std::wstring& part : parts) joined += (joined.empty() ? L"" : L",") + part;
  return joined;
}

// The edit part of an editable combo box, where the user types.
HWND EditOf(HWND combo) { return FindWindowExW(combo, nullptr, L"Edit", nullptr); }

// Whether the window is what the user sees at its middle: no other window
// covers it there.
bool IsOnTop(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return GetAncestor(WindowFromPoint(middle), GA_ROOT) == GetAncestor(window, GA_ROOT);
}

constexpr const wchar_t* kProperties[] = {L"text",  L"handle", L"enabled", L"visible", L"checked",
                                          L"exists", L"items", L"font", L"default", L"editable", L"sizeable",
                                          L"ontop"};

bool IsKnownProperty(const std::wstring& property) {
  for (const wchar_t* known : kProperties) {
    if (property == known) return true;
  }
  return false;
}

// A property of a window or control as the runner compares it.
std::wstring PropertyOf(HWND control, const std::wstring& property) {
  if (property == L"text") return TextOf(control);
  if (property == L"handle") return std::to_wstring(reinterpret_cast<UINT_PTR>(control));
  if (property == L"enabled") return IsWindowEnabled(control) ? L"1" : L"0";
  if (property == L"visible") return IsWindowVisible(control) ? L"1" : L"0";
  if (property == L"checked") return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0";
  if (property == L"exists") return L"1";
  if (property == L"iconic") return IsIconic(control) ? L"1" : L"0";
  if (property == L"foreground") return GetForegroundWindow() == control ? L"1" : L"0";
  if (property == L"items") return Joined(ItemsOf(control));
  if (property == L"font") return FontOf(control);
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if (property == L"ontop") return IsOnTop(control) ? L"1" : L"0";
  if (property == L"sizeable") return (style & WS_THICKFRAME) ? L"1" : L"0";
  if (property == L"default") return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? L"1" : L"0";
  if (property == L"editable") return IsComboBox(control) && EditOf(control) ? L"1" : L"0";
  throw UsageError{};
}

constexpr wchar_t kMissing[] = L"<missing>";

// A property of the named window or control; "exists" is 0 for one that is
// not there, any other property reads kMissing then.
std::wstring Property(const std::wstring& name, const std::wstring& property) {
  const HWND window = FindNamed(name);
  if (window) return PropertyOf(window, property);
  if (!IsKnownProperty(property)) throw UsageError{};
  return property == L"exists" ? L"0" : kMissing;
}

// get NAME PROPERTY: prints a property of a window (TFCat, TFConfig, TFAbout)
// or control: text, enabled, visible, checked, handle, exists; items (of a
// combo or list box, comma-separated), font ("face/height"), default (a
// default push button), editable (a combo box with an edit part),
// sizeable (a frame the user can drag), ontop (not covered at its middle);
// iconic, foreground (the window the user works in).
int Get(const std::vector<std::wstring>& args) {
  if (args.size() < 2) throw UsageError{};
  const std::wstring value = Property(args[0], args[1]);
  if (value == kMissing) return Fail(L"no window " + args[0]);
  Print(args[1] + L"=" + value);
  return 0;
}

// wait NAME PROPERTY VALUE [MS]: waits until the property has that value.
int Wait(const std::vector<std::wstring>& args) {
  if (args.size() < 3) throw UsageError{};
  std::wstring last;
  const bool reached = WaitUntil(
      [&] {
        last = Property(args[0], args[1]);
        return last == args[2];
      },
      TimeoutArg(args, 3));
  Print(args[1] + L"=" + last);
  return reached ? 0 : Fail(args[0] + L" " + args[1] + L" stayed '" + last + L"'");
}

// follow NAME PROPERTY MS: prints the property at once and again at every
// change, looking every 2 ms, for MS milliseconds. The runner timestamps the
// lines as they come, so the poll step is all this adds to a measured delay.
int Follow(const std::vector<std::wstring>& args) {
  if (args.size() < 3) throw UsageError{};
  constexpr auto kStep = std::chrono::milliseconds(2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args[2]));
  std::wstring last = Property(args[0], args[1]);
  Print(args[1] + L"=" + last);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kStep);
    const std::wstring now = Property(args[0], args[1]);
    if (now == last) continue;
    last = now;
    Print(args[1] + L"=" + last);
  }
  return 0;
}

// click CONTROL: a mouse click on a button, posted.
int Click(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND control = FindNamed(args[0]);
  if (!control) return Fail(L"no control " + args[0]);
  PostMessageW(control, BM_CLICK, 0, 0);
  return 0;
}

// command NAME: a menu command by its id (Config1 too, which is in no menu).
int Command(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND main = TopWindow(kMainClass);
  if (!main) return Fail(L"no main window");
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(CommandId(args[0]), 0), 0);
  return 0;
}

// error-box [MS]: waits for an error box and prints its title and text.
int ErrorBox(const std::vector<std::wstring>& args) {
  const HWND box = WaitFor(VisibleErrorBox, TimeoutArg(args, 0));
  if (!box) return Fail(L"no error box");
  Print(L"title=" + TextOf(box));
  // The message is the one static control with text; the icon has none.
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 && GetWindowTextLengthW(child) > 0) {
      text = TextOf(child);
      break;
    }
  }
  Print(L"text=" + text);
  return 0;
}

// error-boxes: how many error boxes are up now ("count=0" when none).
int ErrorBoxCount(const std::vector<std::wstring>&) {
  int count = 0;
  for (const wchar_t* title : {L"Error", L"PCat"}) {
    for (HWND box = FindWindowExW(nullptr, nullptr, kMessageBoxClass, title); box;
         box = FindWindowExW(nullptr, box, kMessageBoxClass, title)) {
      if (IsWindowVisible(box)) ++count;
    }
  }
  Print(L"count=" + std::to_wstring(count));
  return 0;
}

// confirm-error: presses OK on the error box that is open.
int ConfirmError(const std::vector<std::wstring>&) {
  const HWND box = VisibleErrorBox();
  if (!box) return Fail(L"no error box");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return 0;
}

// uncover-main: moves the open error box just below the main window, as a
// user drags it aside, so that a screenshot shows the caption and labels too.
int UncoverMain(const std::vector<std::wstring>&) {
  const HWND box = VisibleErrorBox();
  const HWND main = TopWindow(kMainClass);
  if (!box || !main) return Fail(L"no error box over a main window");
  RECT under{};
  GetWindowRect(main, &under);
  RECT self{};
  GetWindowRect(box, &self);
  const int left = under.left + ((under.right - under.left) - (self.right - self.left)) / 2;
  SetWindowPos(box, nullptr, left, under.bottom + 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

// about [MS]: waits for the About box and prints its title and labels.
int About(const std::vector<std::wstring>& args) {
  const HWND about = WaitFor(
      [] {
        const HWND w = TopWindow(kAboutClass);
        return w && IsWindowVisible(w) ? w : nullptr;
      },
      TimeoutArg(args, 0));
  if (!about) return Fail(L"no About box shown");
  Print(L"title=" + TextOf(about));
  Print(L"LVer=" + TextOf(GetDlgItem(about, IDC_LVER)));
  Print(L"LCall=" + TextOf(GetDlgItem(about, IDC_LCALL)));
  Print(L"LName=" + TextOf(GetDlgItem(about, IDC_LNAME)));
  return 0;
}

// geometry NAME: outer position and size, and client size, of a window or
// control; for a control also its place in its window's client area.
int GeometryOf(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = FindNamed(args[0]);
  if (!window) return Fail(L"no window " + args[0]);
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  Print(L"window=" + std::to_wstring(outer.left) + L"," + std::to_wstring(outer.top) + L"," +
        std::to_wstring(outer.right - outer.left) + L"," + std::to_wstring(outer.bottom - outer.top));
  Print(L"client=" + std::to_wstring(client.right) + L"," + std::to_wstring(client.bottom));
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) {
    POINT place{outer.left, outer.top};
    ScreenToClient(GetParent(window), &place);
    Print(L"place=" + std::to_wstring(place.x) + L"," + std::to_wstring(place.y));
  }
  return 0;
}

// The driver's name of a control of a window class, or "#id".
std::wstring NameOfControl(const std::wstring& windowClass, int id) {
  for (const NamedControl& control : kControls) {
    if (control.windowClass == windowClass && control.id == id) return control.name;
  }
  return L"#" + std::to_wstring(id);
}

// layout CLASS: the client size of a top-level window ("client=W,H") and one
// line per child control, read inside the program by the layout probe:
// control=NAME|CLASS|VISIBLE|LEFT,TOP,WIDTH,HEIGHT|ROOM W,H|FACE|ASKED HEIGHT|EM|EXTENT CX,CY|TEXT
// (see WindowProbe.cpp).
int Layout(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) return Fail(L"no window of class " + args[0]);
  const std::wstring lines = ProbeInside(window, pcat::e2e::kLayoutProbeMessage) + L"\n";
  if (lines.size() < 2) return Fail(L"the layout probe gave nothing");
  for (std::size_t start = 0, end; (end = lines.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    std::wstring line = lines.substr(start, end - start);
    constexpr std::wstring_view kControlKey = L"control=";
    if (line.rfind(kControlKey, 0) == 0) {
      const std::size_t idEnd = line.find(L'|');
      const int id = std::stoi(line.substr(kControlKey.size(), idEnd - kControlKey.size()));
      line = std::wstring(kControlKey) + NameOfControl(args[0], id) + line.substr(idEnd);
    }
    Print(line);
  }
  return 0;
}

// dpi-change CLASS NEW OLD: the window is told, as by Windows, that its DPI
// changes from OLD to NEW (see kDpiChangeProbeMessage); prints changed=NEW.
int DpiChange(const std::vector<std::wstring>& args) {
  if (args.size() < 3) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) return Fail(L"no window of class " + args[0]);
  const std::wstring answer = ProbeInside(window, pcat::e2e::kDpiChangeProbeMessage,
                                          static_cast<WPARAM>(std::stoul(args[1])), std::stol(args[2]));
  if (answer.rfind(L"changed=", 0) != 0) return Fail(L"the DPI change probe gave '" + answer + L"'");
  Print(answer);
  return 0;
}

// close CLASS: asks a top-level window to close, as its close box does.
int Close(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) return Fail(L"no window of class " + args[0]);
  PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

// minimize CLASS: minimises a top-level window, as its minimise box does.
int Minimize(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) return Fail(L"no window of class " + args[0]);
  PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  return 0;
}

BOOL CALLBACK PrintMainWindow(HWND window, LPARAM) {
  if (ClassOf(window) != kMainClass) return TRUE;
  const bool front = GetForegroundWindow() == window;
  Print(L"window=" + TextOf(window) + L"|" + TextOf(GetDlgItem(window, IDC_LF)) + (front ? L"|front" : L"|"));
  return TRUE;
}

// windows: one line per main window of any copy: its caption, LF, and
// "front" when it is the foreground window.
int MainWindows(const std::vector<std::wstring>&) {
  EnumWindows(PrintMainWindow, 0);
  return 0;
}

// watch MS: prints the time in ms, LF and LReadMode at the start and at each
// change of either label, sampling every 10 ms, until MS have passed or the
// main window is gone ("gone" then).
int Watch(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::milliseconds(std::stoll(args[0]));
  std::wstring last;
  while (std::chrono::steady_clock::now() < end) {
    const HWND main = TopWindow(kMainClass);
    if (!main) {
      Print(L"gone");
      return 0;
    }
    const std::wstring labels =
        L"LF=" + TextOf(GetDlgItem(main, IDC_LF)) + L" LReadMode=" + TextOf(GetDlgItem(main, IDC_LREADMODE));
    if (labels != last) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      Print(std::to_wstring(ms.count()) + L" " + labels);
      last = labels;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// hold-file PATH: another program holding a file open, as a reader that lets
// others read it but not write it, until its standard input ends; prints
// held=1 once the file is open.
int HoldFile(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HANDLE file = CreateFileW(args[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(L"cannot open " + args[0]);
  const std::unique_ptr<void, decltype(&CloseHandle)> closer(file, &CloseHandle);
  Print(L"held=1");
  char ignored[256];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
  }
  return 0;
}

// tab-order CLASS: the controls of a window that take part in tabbing
// (WS_TABSTOP), in tab order, by name.
int TabOrder(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND window = TopWindow(args[0].c_str());
  if (!window) return Fail(L"no window of class " + args[0]);
  std::vector<std::wstring> names;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP)) continue;
    names.push_back(NameOfControl(args[0], GetDlgCtrlID(child)));
  }
  Print(L"tab-order=" + Joined(names));
  return 0;
}

// A click into an edit field: the focus goes there, as with the mouse.
void ClickInto(HWND edit) {
  PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// pick COMBO ITEM: selects an item of an editable combo box's list, as a
// click on it in the dropped list leaves the selector: item in the edit
// part, focus in the selector.
int Pick(const std::vector<std::wstring>& args) {
  if (args.size() < 2) throw UsageError{};
  const HWND combo = FindNamed(args[0]);
  const HWND edit = combo ? EditOf(combo) : nullptr;
  if (!edit) return Fail(L"no editable combo box " + args[0]);
  const std::vector<std::wstring> items = ItemsOf(combo);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] != args[1]) continue;
    ClickInto(edit);
    PostMessageW(combo, CB_SETCURSEL, i, 0);
    return 0;
  }
  return Fail(L"no item " + args[1] + L" in " + args[0]);
}

// type COMBO TEXT: clicks into the edit part of a combo box, selects all it
// holds and types TEXT over it, one character after the other.
int Type(const std::vector<std::wstring>& args) {
  if (args.size() < 2) throw UsageError{};
  const HWND combo = FindNamed(args[0]);
  const HWND edit = combo ? EditOf(combo) : nullptr;
  if (!edit) return Fail(L"no editable combo box " + args[0]);
  // Posted behind the click, so the click's caret does not undo the selection.
  ClickInto(edit);
  PostMessageW(edit, EM_SETSEL, 0, -1);
  for (const wchar_t c : args[1]) PostMessageW(edit, WM_CHAR, c, 1);
  return 0;
}

// key NAME enter|tab: a key pressed while the window or control (a combo
// box's edit part) has the keyboard's attention. The dialog manager of the
// program's modal windows takes Enter and Tab from there.
int Key(const std::vector<std::wstring>& args) {
  if (args.size() < 2) throw UsageError{};
  const WPARAM key = args[1] == L"enter" ? VK_RETURN : args[1] == L"tab" ? VK_TAB : 0;
  if (key == 0) throw UsageError{};
  HWND target = FindNamed(args[0]);
  if (target && IsComboBox(target) && EditOf(target)) target = EditOf(target);
  if (!target) return Fail(L"no window " + args[0]);
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
  return 0;
}

// The tool tip window on show, if any.
HWND VisibleToolTip() {
  for (HWND tip = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); tip;
       tip = FindWindowExW(nullptr, tip, L"tooltips_class32", nullptr)) {
    if (IsWindowVisible(tip)) return tip;
  }
  return nullptr;
}

// hover CONTROL [MS]: rests the mouse on the middle of a control until its
// tool tip shows; prints the tip's text.
int Hover(const std::vector<std::wstring>& args) {
  if (args.size() < 1) throw UsageError{};
  const HWND control = FindNamed(args[0]);
  if (!control) return Fail(L"no control " + args[0]);
  RECT rect{};
  GetWindowRect(control, &rect);
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  // A second move inside the control starts the tip's timer for sure.
  SetCursorPos(x - 1, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SetCursorPos(x, y);
  const HWND tip = WaitFor(VisibleToolTip, TimeoutArg(args, 1));
  if (!tip) return Fail(L"no tool tip over " + args[0]);
  Print(L"tip=" + TextOf(tip));
  return 0;
}

struct Subcommand {
  const wchar_t* name;
  int (*run)(const std::vector<std::wstring>&);
  const wchar_t* usage;
};

constexpr Subcommand kSubcommands[] = {
    {L"wait-window", WaitWindow, L"wait-window CLASS [MS]"},
    {L"wait-gone", WaitGone, L"wait-gone CLASS [MS]"},
    {L"main", MainTexts, L"main"},
    {L"menu", MenuTree, L"menu"},
    {L"get", Get, L"get NAME text|enabled|visible|checked|handle|exists|items|font|default|editable|sizeable|ontop|iconic|foreground"},
    {L"wait", Wait, L"wait NAME PROPERTY VALUE [MS]"},
    {L"follow", Follow, L"follow NAME PROPERTY MS"},
    {L"click", Click, L"click CONTROL"},
    {L"command", Command, L"command Config1|Exit2|About1"},
    {L"error-box", ErrorBox, L"error-box [MS]"},
    {L"error-boxes", ErrorBoxCount, L"error-boxes"},
    {L"confirm-error", ConfirmError, L"confirm-error"},
    {L"uncover-main", UncoverMain, L"uncover-main"},
    {L"about", About, L"about [MS]"},
    {L"geometry", GeometryOf, L"geometry NAME"},
    {L"layout", Layout, L"layout CLASS"},
    {L"dpi-change", DpiChange, L"dpi-change CLASS NEW OLD"},
    {L"close", Close, L"close CLASS"},
    {L"hold-file", HoldFile, L"hold-file PATH"},
    {L"tab-order", TabOrder, L"tab-order CLASS"},
    {L"pick", Pick, L"pick COMBO ITEM"},
    {L"type", Type, L"type COMBO TEXT"},
    {L"key", Key, L"key NAME enter|tab"},
    {L"hover", Hover, L"hover CONTROL [MS]"},
    {L"minimize", Minimize, L"minimize CLASS"},
    {L"windows", MainWindows, L"windows"},
    {L"watch", Watch, L"watch MS"},
};

int Usage() {
  std::wstring text = L"usage: ui_driver COMMAND [ARGS], or ui_driver serve (commands from standard input)\n";
  for (const Subcommand& sub : kSubcommands) text += std::wstring(L"  ") + sub.usage + L"\n";
  text += L"NAME: a window class:";
  for (const wchar_t* windowClass : kWindowClasses) text += std::wstring(L" ") + windowClass;
  text += L"\n  or a control:";
  for (const NamedControl& control : kControls) text += std::wstring(L" ") + control.name;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size() - 1), &written, nullptr);
  return 2;
}

// One command by name, as from the command line; its exit code.
int Run(const std::wstring& name, const std::vector<std::wstring>& args) {
  for (const Subcommand& sub : kSubcommands) {
    if (name != sub.name) continue;
    try {
      return sub.run(args);
    } catch (const UsageError&) {
      return Usage();
    } catch (const std::exception&) {  // a time-out that is not a number
      return Usage();
    }
  }
  return Usage();
}

std::wstring FromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The next line of standard input without its line end; false once the input has ended.
bool ReadLine(std::string& pending, std::string& line) {
  std::size_t end;
  while ((end = pending.find('\n')) == std::string::npos) {
    char chunk[4096];
    DWORD read = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &read, nullptr) || read == 0) return false;
    pending.append(chunk, read);
  }
  line = pending.substr(0, end);
  pending.erase(0, end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::vector<std::wstring> TabSeparated(const std::wstring& line) {
  std::vector<std::wstring> words;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find(L'\t', start);
    words.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) return words;
    start = tab + 1;
  }
}

// serve: commands from standard input until it ends, each answer closed by
// "@end=CODE". hold-file waits for the end of standard input, which here is
// the stream of commands: it runs on its own only.
int Serve() {
  std::string pending;
  std::string line;
  while (ReadLine(pending, line)) {
    const std::vector<std::wstring> words = TabSeparated(FromUtf8(line));
    const std::vector<std::wstring> args(words.begin() + 1, words.end());
    const int code = words[0] == L"hold-file" || words[0] == L"serve" ? Usage() : Run(words[0], args);
    Print(L"@end=" + std::to_wstring(code));
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  if (std::wstring(argv[1]) == L"serve") return Serve();
  return Run(argv[1], std::vector<std::wstring>(argv + 2, argv + argc));
}

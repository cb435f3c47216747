#include <cwchar>

#include "Commands.h"
#include "Targets.h"
#include "WindowText.h"
#include "resource.h"

namespace pcat::e2e {
namespace {

// The program's own message boxes are titled "Error"; one for an error that
// left an event handler is titled "PCat".
constexpr const wchar_t* kErrorBoxTitles[] = {L"Error", L"PCat"};

HWND VisibleErrorBox() {
  for (const wchar_t* title : kErrorBoxTitles) {
    const HWND box = FindWindowW(kMessageBoxClass, title);
    if (box && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

}  // namespace

// error-box [MS]: waits for an error box and prints its title and text.
int ErrorBox(const Args& args) {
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
  // One line, as every answer: a line break in the text is written as "\n".
  std::wstring oneLine;
  for (const wchar_t c : text) {
    if (c == L'\n')
      oneLine += L"\\n";
    else if (c != L'\r')
      oneLine += c;
  }
  Print(L"text=" + oneLine);
  return 0;
}

// error-boxes: how many error boxes are up now ("count=0" when none).
int ErrorBoxCount(const Args&) {
  int count = 0;
  for (const wchar_t* title : kErrorBoxTitles) {
    for (HWND box = FindWindowExW(nullptr, nullptr, kMessageBoxClass, title); box;
         box = FindWindowExW(nullptr, box, kMessageBoxClass, title)) {
      if (IsWindowVisible(box)) ++count;
    }
  }
  Print(L"count=" + std::to_wstring(count));
  return 0;
}

// confirm-error: presses OK on the error box that is open.
int ConfirmError(const Args&) {
  const HWND box = VisibleErrorBox();
  if (!box) return Fail(L"no error box");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return 0;
}

// answer-box ok|retry|cancel: presses that button on the error box that is open.
int AnswerBox(const Args& args) {
  static constexpr struct {
    const wchar_t* name;
    int id;
  } kButtons[] = {{L"ok", IDOK}, {L"retry", IDRETRY}, {L"cancel", IDCANCEL}};
  if (args.empty()) return Fail(L"answer-box needs a button: ok, retry or cancel");
  const HWND box = VisibleErrorBox();
  if (!box) return Fail(L"no error box");
  for (const auto& button : kButtons) {
    if (args[0] != button.name) continue;
    const HWND control = GetDlgItem(box, button.id);
    if (!control) return Fail(L"the box has no " + args[0] + L" button");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button.id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return 0;
  }
  return Fail(L"no such button: " + args[0]);
}

// uncover-main: moves the open error box just below the main window, as a
// user drags it aside, so that a screenshot shows the caption and labels too.
int UncoverMain(const Args&) {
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
int About(const Args& args) {
  const HWND about = WaitFor(
      [] {
        const HWND w = TopWindow(kAboutClass);
        return w && IsWindowVisible(w) ? w : nullptr;
      },
      TimeoutArg(args, 0));
  if (!about) return Fail(L"no About box shown");
  Print(L"title=" + TextOf(about));
  Print(L"version=" + TextOf(GetDlgItem(about, IDC_VERSION)));
  Print(L"call-sign=" + TextOf(GetDlgItem(about, IDC_CALL_SIGN)));
  Print(L"authors=" + TextOf(GetDlgItem(about, IDC_AUTHORS)));
  return 0;
}

}  // namespace pcat::e2e

#include "MainWindow.h"

#include <windowsx.h>

#include <iterator>
#include <utility>

#include "Controls.h"
#include "WideText.h"
#include "app/MainWindowLogic.h"
#include "app/Tuning.h"
#include "resource.h"

namespace pcat::win {
namespace {

constexpr int kClientWidth = 302;
constexpr int kClientHeight = 60;
// Fixed single border: no sizing, no maximize.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Posted before the message loop starts, so OnMainWindowShown runs once the window is on screen.
constexpr UINT kShownMessage = WM_APP + 1;

constexpr COLORREF kNavy = RGB(0, 0, 128);

// Buttons inside a group box stand at the box's position plus their own.
constexpr int kCatGroupLeft = 4;
constexpr int kExportGroupLeft = 232;
constexpr int kGroupTop = 0;

constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;

// The mode display's text until the first decoded mode; the design's width is that text's.
constexpr wchar_t kModeCaption[] = L"Mode";

// In creation order, which is the tab order. WS_GROUP starts each set of
// buttons that exclude each other.
constexpr ControlLayout kControls[] = {
    {IDC_FREQUENCY, L"STATIC", L"000.000,000", kLabel | SS_NOTIFY, 72, 8, 154, 27, FontRole::Frequency},
    {IDC_MODE_CAPTION, L"STATIC", L"Mode:", kLabel, 76, 40, 45, 17, FontRole::Mode},
    {IDC_MODE, L"STATIC", kModeCaption, kLabel, 124, 40, 36, 17, FontRole::Mode},
    {IDC_CAT_GROUP, L"BUTTON", L"CAT", BS_GROUPBOX | WS_GROUP, kCatGroupLeft, kGroupTop, 65, 57, FontRole::Window},
    {IDC_CAT_ON, L"BUTTON", L"ON", kRadio | WS_GROUP | WS_TABSTOP, kCatGroupLeft + 8, kGroupTop + 16, 49, 17,
     FontRole::Window},
    {IDC_CAT_OFF, L"BUTTON", L"OFF", kRadio, kCatGroupLeft + 8, kGroupTop + 32, 49, 17, FontRole::Window},
    {IDC_EXPORT_GROUP, L"BUTTON", L"Fox", BS_GROUPBOX | WS_GROUP, kExportGroupLeft, kGroupTop, 65, 57,
     FontRole::Window},
    {IDC_EXPORT_ON, L"BUTTON", L"ON", kRadio | WS_GROUP | WS_TABSTOP, kExportGroupLeft + 8, kGroupTop + 16, 49, 17,
     FontRole::Window},
    {IDC_EXPORT_OFF, L"BUTTON", L"OFF", kRadio, kExportGroupLeft + 8, kGroupTop + 32, 49, 17, FontRole::Window},
};

constexpr FontDesign kFrequencyFont{FontRole::Frequency, L"Courier New",         nullptr, 24,
                                    RUSSIAN_CHARSET,     FIXED_PITCH | FF_MODERN};

// The frequency display is eleven cells of its font wide ("014.150,000"). From 1 GHz the text
// has up to thirteen ("10368.100,000"): it is then drawn in the same font
// narrowed to thirteen cells in the label's width, so it never reaches the
// export group ("Fox") beside it.
constexpr std::size_t kFrequencyCells = 11;
constexpr int kLongFrequencyCells = 13;

constexpr FontDesign kFonts[] = {
    kWindowFontDesign,
    kFrequencyFont,
    {FontRole::Mode, L"Courier New", nullptr, 15, RUSSIAN_CHARSET, FIXED_PITCH | FF_MODERN},
};

constexpr int kExportGroup[] = {IDC_EXPORT_GROUP, IDC_EXPORT_ON, IDC_EXPORT_OFF};

using Handler = void (*)(AppState&);

// The menu's commands and what each runs.
struct MenuCommand {
  int id;
  Handler handler;
};

constexpr MenuCommand kMenuCommands[] = {
    {IDM_EXIT, &OnExitCommand},
    {IDM_ABOUT, &OnAboutCommand},
    {IDM_CONFIG, &OnConfigCommand},
};

// The two switches, CAT and the export (its frame reads "Fox"): the button that stands for ON, the
// one for OFF, and what a change of the selection runs. Export ON runs nothing:
// the poll cycle reads the switch.
struct Switch {
  int onButton;
  int offButton;
  Handler turnedOn;  // null: nothing runs
  Handler turnedOff;
};

constexpr Switch kSwitches[] = {
    {IDC_CAT_ON, IDC_CAT_OFF, &OnCatOn, &OnCatOff},
    {IDC_EXPORT_ON, IDC_EXPORT_OFF, nullptr, &OnExportOff},
};
static_assert(std::size(kSwitches) == MainWindow::kSwitchCount);

void CentreOnDesktop(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  const int left = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void MainWindow::Create(HINSTANCE instance) {
  RegisterClassOnce(instance, kWindowClass, COLOR_WINDOW);
  MenuHandle menu(LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAIN_MENU)));
  // Sized and placed once its DPI is known.
  CreateTheWindow(instance, kWindowClass, L"CAT", kStyle, 0, RECT{0, 0, kClientWidth, kClientHeight}, nullptr,
                  menu.get());
  menu.release();  // the window owns its menu bar now
  SetClientSize(Scaled(kClientWidth), Scaled(kClientHeight));
  CentreOnDesktop(hwnd());

  fonts_ = WindowFonts(kFonts, dpi());
  longFrequencyFont_ = LongFrequencyFont();
  CreateControls(instance);
  AddToolTip(instance, hwnd(), {Control(IDC_FREQUENCY)}, L"Wheel Mouse");
  SetTimer(hwnd(), IDT_POLL, 100, nullptr);
}

void MainWindow::CreateControls(HINSTANCE instance) {
  for (const ControlLayout& layout : kControls) CreateControl(instance, hwnd(), layout, dpi(), fonts_.For(layout.font));
  CheckDlgButton(hwnd(), IDC_CAT_ON, BST_CHECKED);
  CheckDlgButton(hwnd(), IDC_EXPORT_ON, BST_CHECKED);
  frequencyLabel_ = {Control(IDC_FREQUENCY), WindowTextOf(Control(IDC_FREQUENCY))};
  modeLabel_ = {Control(IDC_MODE), WindowTextOf(Control(IDC_MODE))};
  exportOnButton_ = Control(IDC_EXPORT_ON);
}

FontHandle MainWindow::LongFrequencyFont() const {
  const RECT label = ScaledRect(kControls[0], dpi());
  return CreatePixelFont(
      kFrequencyFont.face, kFrequencyFont.characterHeight * static_cast<int>(dpi()) / static_cast<int>(kDesignDpi),
      kFrequencyFont.charset, kFrequencyFont.pitchAndFamily, (label.right - label.left) / kLongFrequencyCells);
}

HFONT MainWindow::FrequencyFontFor(const std::wstring& text) const {
  return text.size() > kFrequencyCells ? longFrequencyFont_.get() : fonts_.For(FontRole::Frequency);
}

void MainWindow::LayOut() {
  WindowFonts fonts(kFonts, dpi());
  FontHandle longFrequencyFont = LongFrequencyFont();
  for (const ControlLayout& layout : kControls) PlaceControl(Control(layout.id), layout, dpi(), fonts.For(layout.font));
  fonts_ = std::move(fonts);  // the old fonts go once no control uses them
  SendMessageW(frequencyLabel_.control, WM_SETFONT, reinterpret_cast<WPARAM>(FrequencyFontFor(frequencyLabel_.shown)),
               TRUE);
  longFrequencyFont_ = std::move(longFrequencyFont);
  // A mode label that took the width of a decoded mode measures it again in its new font.
  if (modeLabel_.shown != kModeCaption) {
    SetLabelTextAutoWidth(modeLabel_.control, modeLabel_.shown.c_str());
  }
  SetClientSize(Scaled(kClientWidth), Scaled(kClientHeight));
}

void MainWindow::ShowAtStart(int showCommand) {
  ShowWindow(hwnd(), showCommand);
  UpdateWindow(hwnd());
  PostMessageW(hwnd(), kShownMessage, 0, 0);
}

MainWindow::DisplayLabel* MainWindow::LabelFor(int controlId) {
  if (controlId == IDC_FREQUENCY) return &frequencyLabel_;
  if (controlId == IDC_MODE) return &modeLabel_;
  return nullptr;
}

void MainWindow::SetLabelText(int controlId, const std::wstring& text) {
  DisplayLabel* label = LabelFor(controlId);
  if (!hwnd() || !label || label->shown == text) return;
  if (controlId == IDC_MODE) {
    SetLabelTextAutoWidth(label->control, text.c_str());  // "RTTY-R" is wider than "Mode"
  } else {
    const HFONT font = FrequencyFontFor(text);
    if (font != FrequencyFontFor(label->shown)) {
      SendMessageW(label->control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SetWindowTextW(label->control, text.c_str());
  }
  label->shown = text;
  // Painted now, not after the rest of the cycle: the mode exchange that follows
  // the frequency would keep the new frequency off the screen for its read window.
  UpdateWindow(hwnd());
}

bool MainWindow::IsExportOnSelected() const {
  return hwnd() && SendMessageW(exportOnButton_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool MainWindow::IsChecked(int controlId) const {
  return hwnd() && IsDlgButtonChecked(hwnd(), controlId) == BST_CHECKED;
}

void MainWindow::EnableExportGroup(bool enabled) {
  if (!hwnd()) return;
  for (const int id : kExportGroup) EnableWindow(Control(id), enabled);
}

void MainWindow::SetWaitCursor(bool waiting) {
  waitCursor_ = waiting;
  SetCursor(LoadCursorW(nullptr, waiting ? IDC_WAIT : IDC_ARROW));
}

void MainWindow::Run(void (*handler)(AppState&)) {
  RunEventHandler(app_, [this, handler] { handler(app_); });
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kShownMessage: Run(&OnMainWindowShown); return 0;
    case WM_TIMER:
      if (wParam == IDT_POLL) Run(&OnPollTimer);
      return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    // Sent to the focused window, or with "Scroll inactive windows" to the
    // control under the pointer, which passes it on to this window: either
    // way the pointer's screen position says where the wheel turned.
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CTLCOLORSTATIC: return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
      if (waitCursor_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      // The close box, the system's close command and Menu, Exit all come here.
      Run(&OnMainWindowClosing);
      DestroyWindow(hwnd());
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd(), IDT_POLL);
      PostQuitMessage(0);
      return 0;
  }
  return Window::HandleMessage(message, wParam, lParam);
}

void MainWindow::OnCommand(int id) {
  for (const MenuCommand& command : kMenuCommands) {
    if (command.id == id) {
      Run(command.handler);
      return;
    }
  }
  for (const Switch& theSwitch : kSwitches) {
    if (theSwitch.onButton == id || theSwitch.offButton == id) {
      OnSwitchClicked();
      return;
    }
  }
}

int MainWindow::FrequencyCellWidth() const {
  const ScreenDc dc(frequencyLabel_.control, FrequencyFontFor(frequencyLabel_.shown));
  TEXTMETRICW metrics{};
  if (!dc.get() || !GetTextMetricsW(dc.get(), &metrics)) return 0;
  return metrics.tmAveCharWidth;
}

void MainWindow::OnWheel(int delta, POINT screenPoint) {
  POINT inLabel = screenPoint;
  RECT label{};
  if (!ScreenToClient(frequencyLabel_.control, &inLabel) || !GetClientRect(frequencyLabel_.control, &label) ||
      !PtInRect(&label, inLabel)) {
    return;
  }
  const auto worth = PlaceValueUnder(Cp1251FromWide(frequencyLabel_.shown), FrequencyCellWidth(), inLabel.x);
  if (!worth) return;
  // A high-resolution wheel or a touchpad sends parts of a notch; they add up.
  wheelDelta_ += delta;
  const int notches = wheelDelta_ / WHEEL_DELTA;
  wheelDelta_ -= notches * WHEEL_DELTA;
  if (notches == 0) return;
  RunEventHandler(app_, [this, worth, notches] { OnWheelOverFrequency(app_, *worth, notches); });
}

void MainWindow::OnSwitchClicked() {
  for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
    const Switch& theSwitch = kSwitches[i];
    const bool on = IsChecked(theSwitch.onButton);
    if (on == switchOn_[i]) continue;
    switchOn_[i] = on;
    const Handler handler = on ? theSwitch.turnedOn : theSwitch.turnedOff;
    if (handler) Run(handler);
  }
}

LRESULT MainWindow::OnControlColour(HDC dc, HWND control) {
  if (GetDlgCtrlID(control) == IDC_FREQUENCY) {
    SetTextColor(dc, kNavy);
    SetBkColor(dc, GetSysColor(COLOR_3DLIGHT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DLIGHT));
  }
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

}  // namespace pcat::win

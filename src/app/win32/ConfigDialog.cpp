#include "ConfigDialog.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WideText.h"
#include "app/MainWindowLogic.h"
#include "core/KnownModels.h"
#include "link/PortNames.h"
#include "resource.h"

namespace pcat::win {
namespace {

// The end-to-end UI driver finds the dialog by its class name.
constexpr wchar_t kClassName[] = L"TFConfig";
constexpr int kOuterWidth = 218;
constexpr int kOuterHeight = 160;
// An ordinary sizeable window with the standard title-bar buttons.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

constexpr DWORD kLabel = SS_LEFT | SS_NOPREFIX;
constexpr DWORD kEditableCombo = CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL;
constexpr DWORD kList = LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
constexpr int kComboHeight = 21;         // the selection field, as the user sees it
constexpr int kDroppedListHeight = 150;  // room for the nine ports when the list drops

// What a selector lists.
enum class Items { None, Models, Ports, PttPorts };

std::vector<std::wstring> ItemsOf(Items items, const std::vector<Text>& foundPorts = {}) {
  std::vector<std::wstring> texts;
  switch (items) {
    case Items::None: break;
    case Items::Models:
      for (const KnownModel& model : kDialogModels) texts.push_back(WideFromCp1251(Text(model.name)));
      break;
    case Items::PttPorts: texts.push_back(WideFromCp1251(Text(kNoPttPort))); [[fallthrough]];
    case Items::Ports:
      // "COM1" to "COM9", then the ports above them that the last search
      // found: the others may come and go, and the user can still type one.
      for (int portNo = 1; portNo <= kPortsWithEntries; ++portNo) texts.push_back(WideFromCp1251(PortName(portNo)));
      for (const Text& port : foundPorts) {
        if (SerialPortNumber(port) > kPortsWithEntries) texts.push_back(WideFromCp1251(port));
      }
      break;
  }
  return texts;
}

// One control of the dialog: its layout, the items of a selector, and
// whether it is shown.
struct ConfigControl {
  ControlLayout layout;
  Items items;
  bool shown;
};

// In creation order, which is the tab order of the controls with a tab stop:
// the model, the CAT port, OK, the PTT port, the found ports, Exit. The CW and FSK
// selectors are kept, hidden, below the buttons; nothing reads them.
constexpr ConfigControl kControls[] = {
    {{IDC_MODEL_CAPTION, L"STATIC", L"TX", kLabel, 8, 8, 24, 20, FontRole::SelectorLabel}, Items::None, true},
    {{IDC_MODEL, L"COMBOBOX", L"No", kEditableCombo | WS_TABSTOP | WS_DISABLED, 40, 8, 81, kComboHeight,
      FontRole::Window},
     Items::Models,
     true},
    {{IDC_CAT_PORT_CAPTION, L"STATIC", L"CAT", kLabel, 8, 32, 32, 20, FontRole::SelectorLabel}, Items::None, true},
    {{IDC_CAT_PORT, L"COMBOBOX", L"No", kEditableCombo | WS_TABSTOP | WS_DISABLED, 48, 32, 73, kComboHeight,
      FontRole::Window},
     Items::Ports,
     true},
    {{IDC_OK_BUTTON, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 88, 57, 25, FontRole::Window},
     Items::None,
     true},
    {{IDC_PTT_PORT_CAPTION, L"STATIC", L"PTT", kLabel, 8, 56, 32, 20, FontRole::SelectorLabel}, Items::None, true},
    {{IDC_PTT_PORT, L"COMBOBOX", L"CAT", kEditableCombo | WS_TABSTOP, 48, 56, 73, kComboHeight, FontRole::Window},
     Items::PttPorts,
     true},
    {{IDC_FOUND_PORTS_CAPTION, L"STATIC", L"Set COMs", kLabel, 128, 8, 56, 16, FontRole::ListCaption},
     Items::None,
     true},
    {{IDC_FOUND_PORTS, L"LISTBOX", L"", kList | WS_TABSTOP, 128, 24, 65, 49, FontRole::Window}, Items::None, true},
    {{IDC_EXIT_BUTTON, L"BUTTON", L"Exit", BS_PUSHBUTTON | WS_TABSTOP, 112, 88, 57, 25, FontRole::Window},
     Items::None,
     true},
    {{IDC_CW_PORT_CAPTION, L"STATIC", L"CW", kLabel, 8, 120, 32, 20, FontRole::SelectorLabel}, Items::None, false},
    {{IDC_CW_PORT, L"COMBOBOX", L"No", kEditableCombo, 40, 120, 57, kComboHeight, FontRole::Window},
     Items::Ports,
     false},
    {{IDC_FSK_PORT_CAPTION, L"STATIC", L"FSK", kLabel, 104, 120, 32, 20, FontRole::SelectorLabel}, Items::None, false},
    {{IDC_FSK_PORT, L"COMBOBOX", L"No", kEditableCombo, 144, 120, 57, kComboHeight, FontRole::Window},
     Items::Ports,
     false},
};

// The selectors of the link selection and the text each shows when the
// dialog opens.
struct Selector {
  int id;
  Text ConfigDialogTexts::*shows;
};

constexpr Selector kSelectors[] = {
    {IDC_MODEL, &ConfigDialogTexts::modelName},
    {IDC_CAT_PORT, &ConfigDialogTexts::catPortName},
    {IDC_PTT_PORT, &ConfigDialogTexts::pttPortName},
};

constexpr FontDesign kFonts[] = {
    kWindowFontDesign,
    {FontRole::SelectorLabel, L"MS Sans Serif", kScalableSansSerif, 16, DEFAULT_CHARSET, DEFAULT_PITCH | FF_SWISS},
    {FontRole::ListCaption, L"MS Sans Serif", kScalableSansSerif, 13, DEFAULT_CHARSET, DEFAULT_PITCH | FF_SWISS},
};

bool IsCombo(const ControlLayout& layout) { return std::wstring_view(layout.className) == L"COMBOBOX"; }
bool IsLabel(const ControlLayout& layout) { return std::wstring_view(layout.className) == L"STATIC"; }

// A combo box's window height includes its dropped list.
ControlLayout WindowLayoutOf(const ConfigControl& control) {
  ControlLayout layout = control.layout;
  if (IsCombo(layout)) layout.height += kDroppedListHeight;
  return layout;
}

int OuterHeight(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect.bottom - rect.top;
}

}  // namespace

void ConfigDialog::Create(HINSTANCE instance, HWND owner) {
  RegisterClassOnce(instance, kClassName, COLOR_BTNFACE);
  CreateTheWindow(instance, kClassName, L"Config", kStyle, 0, RECT{0, 0, kOuterWidth, kOuterHeight}, owner, nullptr);
  const SIZE client = ScaledClientOfDesignOuter(kOuterWidth, kOuterHeight);
  SetClientSize(client.cx, client.cy);
  fonts_ = WindowFonts(kFonts, dpi());
  CreateControls(instance);
  const HWND ptt = Control(IDC_PTT_PORT);
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof(parts);
  GetComboBoxInfo(ptt, &parts);
  // The edit part takes the mouse over most of the selector.
  AddToolTip(instance, hwnd(), {ptt, parts.hwndItem}, L"Only from list SetCOMs");
}

void ConfigDialog::CreateControls(HINSTANCE instance) {
  for (const ConfigControl& control : kControls) {
    const ControlLayout& layout = control.layout;
    const HWND created = CreateControl(instance, hwnd(), WindowLayoutOf(control), dpi(), fonts_.For(layout.font));
    for (const std::wstring& item : ItemsOf(control.items)) {
      SendMessageW(created, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (IsCombo(layout)) SetWindowTextW(created, layout.caption);
    FitToText(created, layout);
    if (!control.shown) ShowWindow(created, SW_HIDE);
  }
  // A sunken edge, as the selectors have.
  const HWND list = Control(IDC_FOUND_PORTS);
  SetWindowLongPtrW(list, GWL_EXSTYLE, GetWindowLongPtrW(list, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  SetWindowLongPtrW(list, GWL_STYLE, GetWindowLongPtrW(list, GWL_STYLE) & ~WS_BORDER);
  SetWindowPos(list, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void ConfigDialog::LayOut() {
  WindowFonts fonts(kFonts, dpi());
  for (const ConfigControl& control : kControls) {
    const HWND placed = Control(control.layout.id);
    PlaceControl(placed, WindowLayoutOf(control), dpi(), fonts.For(control.layout.font));
    FitToText(placed, control.layout);
  }
  fonts_ = std::move(fonts);  // the old fonts go once no control uses them
}

// Selectors and labels follow their font: a selector's field height, a
// label's width.
void ConfigDialog::FitToText(HWND control, const ControlLayout& layout) {
  if (IsCombo(layout)) FitComboHeight(control, Scaled(layout.height));
  if (IsLabel(layout)) SetLabelTextAutoWidth(control, WindowTextOf(control).c_str());
}

// The selection field's height follows the font. The field is set once to
// learn what the frame adds to it (toolkits count the field differently),
// then to what makes the closed selector `height` pixels high.
void ConfigDialog::FitComboHeight(HWND combo, int height) {
  const LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (field == CB_ERR) return;
  SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  const int frame = OuterHeight(combo) - static_cast<int>(field);
  if (height > frame) SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - frame);
}

Text ConfigDialog::ShowWithTexts(const ConfigDialogTexts& texts) {
  if (!hwnd()) return texts.pttPortName;
  // The CAT and PTT selectors list what this search found above COM9 too;
  // their texts are set below. The hidden ones keep theirs.
  for (const ConfigControl& control : kControls) {
    if (!control.shown || (control.items != Items::Ports && control.items != Items::PttPorts)) continue;
    const HWND selector = Control(control.layout.id);
    SendMessageW(selector, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& item : ItemsOf(control.items, texts.foundPorts)) {
      SendMessageW(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
  }
  for (const Selector& selector : kSelectors) {
    SetWindowTextW(Control(selector.id), WideFromCp1251(texts.*selector.shows).c_str());
  }
  const HWND list = Control(IDC_FOUND_PORTS);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const Text& port : texts.foundPorts) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromCp1251(port).c_str()));
  }
  ShowModal();
  // The close box and Exit end the showing too; the selector keeps its text.
  return hwnd() ? PttSelectorText() : texts.pttPortName;
}

Text ConfigDialog::PttSelectorText() const { return Cp1251FromWide(WindowTextOf(Control(IDC_PTT_PORT))); }

LRESULT ConfigDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case DM_GETDEFID:
      // Enter presses OK unless the dialog manager has made the push button
      // with the focus the default one.
      return MAKELRESULT(IDC_OK_BUTTON, DC_HASDEFID);
    case WM_ACTIVATE: OnActivate(LOWORD(wParam) != WA_INACTIVE); return 0;
  }
  return ModalWindow::HandleMessage(message, wParam, lParam);
}

void ConfigDialog::OnCommand(int id) {
  switch (id) {
    case IDC_OK_BUTTON: RunEventHandler(app_, [this] { OnConfigOk(app_, PttSelectorText()); }); break;
    case IDC_EXIT_BUTTON: RunEventHandler(app_, [this] { OnConfigExit(app_); }); break;
  }
}

// The focus goes back where it was, or to the first control that takes it.
void ConfigDialog::OnActivate(bool active) {
  if (!active) {
    const HWND focused = GetFocus();
    if (focused && IsChild(hwnd(), focused)) focus_ = focused;
    return;
  }
  const bool canRestore = focus_ && IsWindow(focus_) && IsWindowEnabled(focus_) && IsWindowVisible(focus_);
  const HWND target = canRestore ? focus_ : GetNextDlgTabItem(hwnd(), nullptr, FALSE);
  if (target) SetFocus(target);
}

}  // namespace pcat::win

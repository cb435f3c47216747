#include "Properties.h"

#include "ProbeClient.h"
#include "Targets.h"
#include "WindowProbe.h"
#include "WindowText.h"

namespace pcat::e2e {
namespace {

std::wstring Flag(bool on) { return on ? L"1" : L"0"; }

// "face/height" of a window's font, from the probe's lines.
std::wstring FontOf(HWND window) {
  std::wstring face;
  std::wstring height;
  const std::wstring lines = ProbeInside(window, kFontProbeMessage) + L"\n";
  for (std::size_t start = 0, end; (end = lines.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    const std::wstring line = lines.substr(start, end - start);
    if (line.rfind(L"face=", 0) == 0) face = line.substr(5);
    if (line.rfind(L"height=", 0) == 0) height = line.substr(7);
  }
  return face.empty() ? L"<none>" : face + L"/" + height;
}

// Whether the window is what the user sees at its middle: no other window
// covers it there.
bool IsOnTop(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  return GetAncestor(WindowFromPoint(middle), GA_ROOT) == GetAncestor(window, GA_ROOT);
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

// In the order the usage text lists them.
constexpr WindowProperty kProperties[] = {
    {L"text", [](HWND w) { return TextOf(w); }},
    {L"enabled", [](HWND w) { return Flag(IsWindowEnabled(w)); }},
    {L"visible", [](HWND w) { return Flag(IsWindowVisible(w)); }},
    {L"checked", [](HWND w) { return Flag(SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED); }},
    {L"handle", [](HWND w) { return std::to_wstring(reinterpret_cast<UINT_PTR>(w)); }},
    {L"exists", [](HWND) { return std::wstring(L"1"); }},
    // Of a combo or list box.
    {L"items", [](HWND w) { return Joined(ItemsOf(w)); }},
    {L"font", FontOf},
    // A default push button.
    {L"default", [](HWND w) { return Flag((StyleOf(w) & BS_TYPEMASK) == BS_DEFPUSHBUTTON); }},
    // A combo box with an edit part.
    {L"editable", [](HWND w) { return Flag(IsComboBox(w) && EditOf(w)); }},
    // A frame the user can drag.
    {L"sizeable", [](HWND w) { return Flag(StyleOf(w) & WS_THICKFRAME); }},
    {L"ontop", [](HWND w) { return Flag(IsOnTop(w)); }},
    {L"iconic", [](HWND w) { return Flag(IsIconic(w)); }},
    // The window the user works in.
    {L"foreground", [](HWND w) { return Flag(GetForegroundWindow() == w); }},
};

const WindowProperty& PropertyNamed(const std::wstring& name) {
  for (const WindowProperty& property : kProperties) {
    if (name == property.name) return property;
  }
  throw UsageError{};
}

}  // namespace

std::span<const WindowProperty> WindowProperties() { return kProperties; }

std::wstring Property(const std::wstring& name, const std::wstring& property) {
  const HWND window = FindNamed(name);
  const WindowProperty& known = PropertyNamed(property);
  if (window) return known.read(window);
  return property == L"exists" ? L"0" : kMissing;
}

std::wstring Joined(const std::vector<std::wstring>& parts) {
  std::wstring joined;
  for (const std::wstring& part : parts) joined += (joined.empty() ? L"" : L",") + part;
  return joined;
}

}  // namespace pcat::e2e

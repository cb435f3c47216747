#include "Properties.h"

#include "ProbeClient.h"
#include "Targets.h"
#include "WindowProbe.h"
#include "WindowText.h"

namespace pcat::e2e {
namespace {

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

constexpr const wchar_t* kProperties[] = {L"text",  L"handle", L"enabled", L"visible",  L"checked",  L"exists",
                                          L"items", L"font",   L"default", L"editable", L"sizeable", L"ontop"};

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

}  // namespace

std::wstring Property(const std::wstring& name, const std::wstring& property) {
  const HWND window = FindNamed(name);
  if (window) return PropertyOf(window, property);
  if (!IsKnownProperty(property)) throw UsageError{};
  return property == L"exists" ? L"0" : kMissing;
}

std::wstring Joined(const std::vector<std::wstring>& parts) {
  std::wstring joined;
  for (const std::wstring& part : parts) joined += (joined.empty() ? L"" : L",") + part;
  return joined;
}

}  // namespace pcat::e2e

#include "TFConfig.h"


namespace pcat::win {
namespace {

constexpr wchar_t kClassName[] = L"TFConfig";
constexpr int kOuterWidth = 218;
constexpr int kOuterHeight = 160;
// An ordinary sizeable window with the standard title-bar buttons.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

}  // namespace

void TFConfig::Create(HINSTANCE instance, HWND owner) {
  RegisterClassOnce(instance, kClassName, COLOR_BTNFACE);
  CreateTheWindow(instance, kClassName, L"Config", kStyle, 0, RECT{0, 0, kOuterWidth, kOuterHeight}, owner, nullptr);
}

}  // namespace pcat::win

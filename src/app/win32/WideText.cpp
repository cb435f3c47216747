/*
 * Converts between Windows-1251 bytes and UTF-16 with two system calls each way, one to measure
 * and one to fill, and reads a window's text.
 */
#include <windows.h>

#include "WideText.h"

namespace pcat::win {
namespace {

constexpr UINT kCp1251 = 1251;

}  // namespace

std::wstring WideFromCp1251(const Text& text) {
  // The converter treats a length of 0 as an error, so empty text returns early.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int wideLength = MultiByteToWideChar(kCp1251, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(kCp1251, 0, text.data(), length, wide.data(), wideLength);
  return wide;
}

Text Cp1251FromWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int wideLength = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(kCp1251, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  Text text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kCp1251, 0, wide.data(), wideLength, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring WindowTextOf(HWND window) {
  // The reported length leaves out the terminating null: "abc" needs 4 units, and resizing to the
  // 3 copied drops the null.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace pcat::win

// The properties of a window or control that get, wait and follow read: one
// table, which both names the known properties and reads them.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

namespace pcat::e2e {

struct WindowProperty {
  const wchar_t* name;
  std::wstring (*read)(HWND window);
};

std::span<const WindowProperty> WindowProperties();

// What a property reads for a window or control that is not there ("exists" reads 0).
inline constexpr wchar_t kMissing[] = L"<missing>";

// A property of the named window or control; throws UsageError for an
// unknown name or property.
std::wstring Property(const std::wstring& name, const std::wstring& property);

// The parts separated by commas.
std::wstring Joined(const std::vector<std::wstring>& parts);

}  // namespace pcat::e2e

// The driver's standard streams, in UTF-8 whatever the code page.
#pragma once

#include <string>
#include <string_view>

namespace pcat::e2e {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// One line on standard output.
void Print(const std::wstring& line);
// Text on standard error, as it is.
void PrintError(const std::wstring& text);

// Standard input, a line at a time.
class InputLines {
 public:
  // The next line without its line end; false once the input has ended.
  bool Next(std::string& line);

 private:
  std::string pending_;
};

}  // namespace pcat::e2e

#include "Commands.h"
#include "WinHandles.h"

namespace pcat::e2e {

// hold-file PATH: another program holding a file open, as a reader that lets
// others read it but not write it, until its standard input ends; prints
// held=1 once the file is open.
int HoldFile(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const HANDLE file = CreateFileW(args[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(L"cannot open " + args[0]);
  const win::KernelHandle held(file);
  Print(L"held=1");
  char ignored[256];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
  }
  return 0;
}

}  // namespace pcat::e2e

#include "Commands.h"
#include "WinHandles.h"

namespace pcat::e2e {

// hold-file PATH [writing]: another program holding a file open until its
// standard input ends, as a reader that lets others read it but not write
// it, or (writing) as a writer that lets others read and write it; neither
// lets others delete it. Prints held=1 once the file is open.
int HoldFile(const Args& args) {
  if (args.size() < 1) throw UsageError{};
  const bool writing = args.size() > 1 && args[1] == L"writing";
  if (args.size() > 1 && !writing) throw UsageError{};
  const DWORD access = writing ? GENERIC_WRITE : GENERIC_READ;
  const DWORD sharing = writing ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const HANDLE file =
      CreateFileW(args[0].c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

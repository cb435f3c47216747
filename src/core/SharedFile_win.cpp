// Windows side of SharedFile: the C runtime's _wfsopen sets the share mode.
#include <share.h>

#include <cstdio>

#include "core/SharedFile.h"

namespace pcat {

namespace {

const wchar_t* ModeOf(FileOpen how) {
  switch (how) {
    case FileOpen::ExistingReadOnly: return L"rb";
    case FileOpen::CreateReadWrite: return L"w+b";
    case FileOpen::CreateWriteOnly: return L"wb";
  }
  return L"rb";
}

}  // namespace

std::FILE* OpenSharedFileHandle(const NativePath& path, FileOpen how, FileSharing sharing) {
  const int shareFlag = sharing == FileSharing::ReadOnly ? _SH_DENYWR : _SH_DENYNO;
  return _wfsopen(path.c_str(), ModeOf(how), shareFlag);
}

}  // namespace pcat

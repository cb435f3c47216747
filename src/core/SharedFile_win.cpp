// Windows side of SharedFile: the C runtime's _wfsopen sets the share mode.
#include <share.h>

#include <cstdio>

#include "core/SharedFile.h"

namespace pcat {

std::FILE* OpenSharedFileHandle(const NativePath& path, FileOpen how, FileSharing sharing) {
  const int shareFlag = sharing == FileSharing::ReadOnly ? _SH_DENYWR : _SH_DENYNO;
  const wchar_t* mode = L"r+b";
  if (how == FileOpen::CreateReadWrite) mode = L"w+b";
  if (how == FileOpen::CreateWriteOnly) mode = L"wb";
  return _wfsopen(path.c_str(), mode, shareFlag);
}

}  // namespace pcat

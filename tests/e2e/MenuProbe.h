// What ui_driver and menu_probe.dll agree on. Under Wine one process cannot
// read another one's menus, so the driver has the probe read the main
// window's menu bar from inside PCat.exe, through a message hook.
#pragma once

namespace pcat::e2e {

// Sent to the main window; the hook answers it by writing the menu text.
inline constexpr wchar_t kMenuProbeMessage[] = L"PCatE2EMenuProbe";
// Shared memory the text is written to, as UTF-16 with a terminating zero.
inline constexpr wchar_t kMenuProbeMapping[] = L"PCatE2EMenuProbeText";
inline constexpr unsigned kMenuProbeChars = 4096;
inline constexpr char kMenuProbeHookName[] = "MenuProbeHook";

}  // namespace pcat::e2e

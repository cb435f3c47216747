// ui_driver: drives PCat.exe from outside, as a user would, for the
// end-to-end tests. Run it under the same Wine prefix as the program. Every
// command prints plain UTF-8 lines on stdout ("key=value" for texts) and
// exits 0 on success, 1 when a window is missing or a wait times out, and
// 2 on a usage error.
//
// `ui_driver serve` runs one command after the other, read from standard
// input, so that a test run starts Wine once for all its queries: one
// command a line, in UTF-8, its words separated by tabs (texts keep their
// spaces); each answer is the command's lines, then "@end=CODE" with the
// code the command would exit with on its own. It ends with its input.
#include <exception>
#include <string>
#include <vector>

#include "Commands.h"
#include "Properties.h"

namespace pcat::e2e {
namespace {

struct Subcommand {
  const wchar_t* name;
  int (*run)(const Args&);
  const wchar_t* usage;
};

constexpr Subcommand kSubcommands[] = {
    {L"wait-window", WaitWindow, L"wait-window CLASS [MS]"},
    {L"wait-gone", WaitGone, L"wait-gone CLASS [MS]"},
    {L"wait-hidden", WaitHidden, L"wait-hidden CLASS [MS]"},
    {L"main", MainTexts, L"main"},
    {L"menu", MenuTree, L"menu"},
    {L"get", Get, L"get NAME PROPERTY"},
    {L"wait", Wait, L"wait NAME PROPERTY VALUE [MS]"},
    {L"follow", Follow, L"follow NAME PROPERTY MS"},
    {L"click", Click, L"click CONTROL"},
    {L"command", Command, L"command MENU-COMMAND"},
    {L"error-box", ErrorBox, L"error-box [MS]"},
    {L"error-boxes", ErrorBoxCount, L"error-boxes"},
    {L"confirm-error", ConfirmError, L"confirm-error"},
    {L"answer-box", AnswerBox, L"answer-box ok|retry|cancel"},
    {L"uncover-main", UncoverMain, L"uncover-main"},
    {L"about", About, L"about [MS]"},
    {L"geometry", GeometryOf, L"geometry NAME"},
    {L"layout", Layout, L"layout CLASS"},
    {L"dpi-change", DpiChange, L"dpi-change CLASS NEW OLD"},
    {L"close", Close, L"close CLASS"},
    {L"hold-file", HoldFile, L"hold-file PATH [writing]"},
    {L"tab-order", TabOrder, L"tab-order CLASS"},
    {L"pick", Pick, L"pick COMBO ITEM"},
    {L"type", Type, L"type COMBO TEXT"},
    {L"key", Key, L"key NAME enter|tab"},
    {L"hover", Hover, L"hover CONTROL [MS]"},
    {L"wheel", Wheel, L"wheel CONTROL CELL NOTCHES"},
    {L"wheel-at", WheelAt, L"wheel-at X Y NOTCHES"},
    {L"wheel-to", WheelTo, L"wheel-to CONTROL CELL DELTA COUNT"},
    {L"minimize", Minimize, L"minimize CLASS"},
    {L"windows", MainWindows, L"windows"},
    {L"main-processes", MainWindowProcesses, L"main-processes"},
    {L"watch", Watch, L"watch MS"},
    {L"responsiveness", Responsiveness, L"responsiveness MS"},
};

// The usage text, with the names the driver knows listed from their tables; exit code 2.
int Usage() {
  std::wstring text = L"usage: ui_driver COMMAND [ARGS], or ui_driver serve (commands from standard input)\n";
  for (const Subcommand& sub : kSubcommands) text += std::wstring(L"  ") + sub.usage + L"\n";
  text += L"NAME: a window class:";
  for (const wchar_t* windowClass : WindowClasses()) text += std::wstring(L" ") + windowClass;
  text += L"\n  or a control:";
  for (const NamedControl& control : Controls()) text += std::wstring(L" ") + control.name;
  text += L"\nPROPERTY:";
  for (const WindowProperty& property : WindowProperties()) text += std::wstring(L" ") + property.name;
  text += L"\nMENU-COMMAND:";
  for (const NamedCommand& command : MenuCommands()) text += std::wstring(L" ") + command.name;
  PrintError(text + L"\n");
  return 2;
}

// One command by name, as from the command line; its exit code.
int Run(const std::wstring& name, const Args& args) {
  for (const Subcommand& sub : kSubcommands) {
    if (name != sub.name) continue;
    try {
      return sub.run(args);
    } catch (const NoWindowOfClass& missing) {
      return Fail(L"no window of class " + missing.windowClass);
    } catch (const UsageError&) {
      return Usage();
    } catch (const std::exception&) {  // a time-out that is not a number
      return Usage();
    }
  }
  return Usage();
}

std::vector<std::wstring> TabSeparated(const std::wstring& line) {
  std::vector<std::wstring> words;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find(L'\t', start);
    words.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) return words;
    start = tab + 1;
  }
}

// serve: commands from standard input until it ends, each answer closed by
// "@end=CODE". hold-file waits for the end of standard input, which here is
// the stream of commands: it runs on its own only.
int Serve() {
  InputLines input;
  std::string line;
  while (input.Next(line)) {
    const std::vector<std::wstring> words = TabSeparated(FromUtf8(line));
    const Args args(words.begin() + 1, words.end());
    const int code = words[0] == L"hold-file" || words[0] == L"serve" ? Usage() : Run(words[0], args);
    Print(L"@end=" + std::to_wstring(code));
  }
  return 0;
}

}  // namespace
}  // namespace pcat::e2e

int wmain(int argc, wchar_t** argv) {
  using namespace pcat::e2e;
  if (argc < 2) return Usage();
  if (std::wstring(argv[1]) == L"serve") return Serve();
  return Run(argv[1], Args(argv + 2, argv + argc));
}

// wine_smoke: one read-frequency exchange on the real Win32 serial path,
// run under Wine against civsim linked as COM3, the line settings as the
// Win32 backend puts them into the port's DCB, and the program's file calls
// on the real C runtime. Exit code 0 only when the echo and the
// transceiver's reply land where the link expects them, the DCB holds the
// settings the link needs, and the file calls find, keep and delete what
// they should.
//
//   wine_smoke.exe [FREQUENCY_HZ [ADDRESS_HEX]]   (defaults 14150000 7A)
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ConsoleUi.h"
#include "app/AppState.h"
#include "app/win32/WinHandles.h"
#include "core/ProgramFiles.h"
#include "link/SerialLink.h"
#include "link/win32/DcbFlags.h"
#include "link/win32/Win32CommApi.h"

namespace pcat {
namespace {

constexpr int kSmokePort = 3;

using Frame = std::basic_string<std::uint8_t>;

Frame ReadFrequencyRequest(std::uint8_t address) {
  return {civ::kPreamble,
          civ::kPreamble,
          address,
          civ::kControllerAddress,
          civ::kCmdReadFrequency,
          civ::kEndOfMessage,
          0,
          0,
          0,
          0,
          0};
}

// Written out here rather than taken from the radio model, so that the check
// does not share the simulator's encoder.
Frame ReadFrequencyReply(std::uint8_t address, long long hz) {
  Frame reply{civ::kPreamble, civ::kPreamble, civ::kControllerAddress, address, civ::kCmdReadFrequency};
  for (int pair = 0; pair < 5; ++pair, hz /= 100) {
    reply.push_back(static_cast<std::uint8_t>((hz / 10 % 10) << 4 | hz % 10));
  }
  reply.push_back(civ::kEndOfMessage);
  return reply;
}

void PrintBytes(const char* what, const std::uint8_t* bytes, std::size_t count) {
  std::printf("%-9s", what);
  for (std::size_t i = 0; i < count; ++i) std::printf(" %02X", bytes[i]);
  std::printf("\n");
}

bool Check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
  return ok;
}

// The DCB's flag bit-fields fill the 32-bit word after BaudRate, fBinary in
// its lowest bit: the core's flags word is meant to be that word.
constexpr std::size_t kFlagsOffset = offsetof(DCB, BaudRate) + sizeof(DWORD);

std::uint32_t FlagsWordIn(const DCB& dcb) {
  std::uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + kFlagsOffset, sizeof word);
  return word;
}

DCB DcbWithFlagsWord(std::uint32_t word) {
  DCB dcb{};
  std::memcpy(reinterpret_cast<char*>(&dcb) + kFlagsOffset, &word, sizeof word);
  return dcb;
}

// The backend's conversion between the flags word and the DCB's bit-fields,
// bit by bit against the DCB as <windows.h> lays it out; then the program's
// line settings by the fields' names: binary mode, DTR and RTS held off,
// and every other flag off.
bool CheckDcbFlags() {
  std::string wrongBits;
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t word = 1u << bit;
    DCB converted{};
    FlagsToDcb(word, converted);
    if (FlagsWordIn(converted) != word || FlagsFromDcb(DcbWithFlagsWord(word)) != word) {
      wrongBits += " " + std::to_string(bit);
    }
  }
  if (!wrongBits.empty()) std::printf("flag bits moved or lost:%s\n", wrongBits.c_str());
  bool ok = Check(wrongBits.empty(), "each bit of the flags word is the DCB bit-field in its place, both ways");

  CommState settings;
  ApplyLineSettings(settings);
  DCB dcb{};
  FlagsToDcb(settings.flags, dcb);
  ok &= Check(dcb.fBinary == TRUE, "the line settings: fBinary on");
  ok &= Check(dcb.fDtrControl == DTR_CONTROL_DISABLE, "the line settings: DTR_CONTROL_DISABLE");
  ok &= Check(dcb.fRtsControl == RTS_CONTROL_DISABLE, "the line settings: RTS_CONTROL_DISABLE");
  ok &=
      Check(!dcb.fParity && !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && !dcb.fDsrSensitivity && !dcb.fTXContinueOnXoff &&
                !dcb.fOutX && !dcb.fInX && !dcb.fErrorChar && !dcb.fNull && !dcb.fAbortOnError && !dcb.fDummy2,
            "the line settings: every other flag off");
  return ok;
}

// The port's state as the system reports it once the link has set it up.
// Wine carries speed, frame and flow control to the pty and reports them
// back; it reports DTR and RTS as enabled whatever was set (a pty has no
// modem lines to read), so those are checked on the conversion alone.
bool CheckLineAsSet(CommHandle handle) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!Check(::GetCommState(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)), &dcb) != FALSE,
             "the port's state reads back")) {
    return false;
  }
  std::printf("port state: %lu baud, %u data bits, parity %u, stop bits code %u, flags %08X\n", dcb.BaudRate,
              dcb.ByteSize, dcb.Parity, dcb.StopBits, static_cast<unsigned>(FlagsWordIn(dcb)));
  bool ok =
      Check(dcb.BaudRate == CBR_9600 && dcb.ByteSize == 8 && dcb.Parity == NOPARITY && dcb.StopBits == TWOSTOPBITS,
            "the port runs at 9600 baud, 8 data bits, no parity, two stop bits");
  ok &= Check(!dcb.fOutxCtsFlow && !dcb.fOutX && !dcb.fInX, "the port has no flow control");
  return ok;
}

bool CheckSecondOpenRefused(AppState& app) {
  const CommHandle first = app.link.portHandles[kSmokePort];
  bool ok =
      Check(OpenPortByName(app.link.comm, app.ui, "COM3").handle == kInvalidHandle, "a second open of COM3 is refused");
  OpenCatPort(app.link, app.ui, app.selection.catPortName);
  ok &= Check(app.link.portHandles[kSmokePort] == first, "opening the CAT port again keeps the first handle");
  return ok;
}

bool CheckExchange(AppState& app, long long hz) {
  const Frame request = ReadFrequencyRequest(app.selection.radioAddress);
  const Frame reply = ReadFrequencyReply(app.selection.radioAddress, hz);
  app.catOn = true;

  const auto start = std::chrono::steady_clock::now();
  PollExchange(app.link, std::span(request.data(), request.size()));
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("exchange took %lld ms\n", static_cast<long long>(millis));
  PrintBytes("sent", request.data(), request.size());
  PrintBytes("received", app.link.received.data(), app.link.received.size());

  const Frame rx(app.link.received.begin(), app.link.received.end());
  const std::size_t replyEnd = request.size() + reply.size();
  bool ok = Check(rx.substr(0, request.size()) == request, "bytes 0..10 are the echo of the request");
  ok &= Check(rx.substr(request.size(), reply.size()) == reply, "bytes 11..21 are the frequency reply");
  ok &= Check(rx.substr(replyEnd) == Frame(rx.size() - replyEnd, 0), "bytes 22..31 stay 00");
  ok &= Check(app.link.unansweredReads == 0, "the answered exchange is not counted as unanswered");
  return ok;
}

bool CheckPortReleased(AppState& app) {
  CloseAllPorts(app.link);
  const CommHandle again = OpenPortByName(app.link.comm, app.ui, "COM3").handle;
  const bool ok = Check(IsOpenHandle(again), "COM3 opens again after CloseAllPorts");
  app.link.comm.CloseHandle(again);
  return ok;
}

void CreateEmptyFile(const NativePath& path) {
  if (std::FILE* file = _wfopen(path.c_str(), L"wb")) std::fclose(file);
}

// The file calls the program makes beside itself, with wide paths on the
// Windows C runtime: a file is found and deleted, one marked read-only is
// found and kept, one another program holds open without delete sharing is
// kept, a directory is no file. The POSIX twin of these calls models the
// same refusals.
bool CheckFileCalls(const NativePath& dir) {
  bool ok = Check(PathInDirectory(L"C:\\", "dunmir.ini") == L"C:\\dunmir.ini" &&
                      PathInDirectory(L"C:\\pcat", "dunmir.ini") == L"C:\\pcat\\dunmir.ini" &&
                      FileNameForMessages(L"C:\\pcat\\zuzavo.mem") == "zuzavo.mem",
                  "the files beside the program are named in wide characters");
  const NativePath plain = PathInDirectory(dir, "pcat-smoke-plain.tmp");
  const NativePath readOnly = PathInDirectory(dir, "pcat-smoke-read-only.tmp");
  CreateEmptyFile(plain);
  CreateEmptyFile(readOnly);
  _wchmod(readOnly.c_str(), _S_IREAD);
  ok &= Check(FileExists(plain) && !IsMarkedReadOnly(plain), "a file is found, not read-only");
  ok &= Check(FileExists(readOnly) && IsMarkedReadOnly(readOnly), "a file marked read-only is found as such");
  ok &= Check(!FileExists(dir), "a directory is not taken for a file");
  DeleteFileIfExists(plain);
  DeleteFileIfExists(readOnly);
  ok &= Check(!FileExists(plain), "the file is deleted");
  ok &= Check(FileExists(readOnly), "the read-only file is kept");
  _wchmod(readOnly.c_str(), _S_IREAD | _S_IWRITE);
  RemoveFile(readOnly);

  // Another program's reader that lets others read the file, nothing more. A
  // deletion it allowed would only be put off until it let go; a refused one
  // leaves the file there afterwards.
  const NativePath held = PathInDirectory(dir, "pcat-smoke-held.tmp");
  CreateEmptyFile(held);
  {
    const HANDLE opened = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ok &= Check(opened != INVALID_HANDLE_VALUE, "another program holds a file");
    const win::KernelHandle holder(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    DeleteFileIfExists(held);
  }
  ok &= Check(FileExists(held), "the file another program held is kept");
  RemoveFile(held);
  return ok;
}

int Run(long long hz, std::uint8_t address) {
  Win32CommApi comm;
  ConsoleUi ui;
  AppState app(comm, ui, std::filesystem::temp_directory_path());
  app.selection.catPortName = "COM3";
  app.selection.radioAddress = address;

  OpenCatPort(app.link, app.ui, app.selection.catPortName);
  const CommHandle handle = app.link.portHandles[kSmokePort];
  if (!Check(IsOpenHandle(handle), "COM3 opens and is set up")) return 1;
  bool ok = CheckLineAsSet(handle);
  ok &= CheckSecondOpenRefused(app);
  ok &= CheckExchange(app, hz);
  ok &= CheckPortReleased(app);
  ok &= CheckDcbFlags();
  ok &= CheckFileCalls(app.programDir);
  std::printf("%s\n", ok ? "wine_smoke: passed" : "wine_smoke: FAILED");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace pcat

int main(int argc, char** argv) {
  const long long hz = argc > 1 ? std::atoll(argv[1]) : 14'150'000;
  const auto address = static_cast<std::uint8_t>(argc > 2 ? std::strtol(argv[2], nullptr, 16) : 0x7A);
  const int result = pcat::Run(hz, address);
  std::fflush(stdout);
  return result;
}

// civsim: a simulated Icom transceiver with its CI-V interface unit on a
// pseudo-terminal, for the end-to-end tests, the demo and peer checks.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "EventLoop.h"
#include "HostResources.h"
#include "Options.h"
#include "Tables.h"

using namespace pcat::civsim;

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.outcome == ParsedCommandLine::Outcome::Help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.outcome == ParsedCommandLine::Outcome::Tables) {
    std::fputs(TablesJson().c_str(), stdout);
    return 0;
  }
  if (parsed.outcome == ParsedCommandLine::Outcome::Error) {
    std::fprintf(stderr, "civsim: %s\n", parsed.error.c_str());
    return 2;
  }
  const Options& options = parsed.options;
  try {
    const SignalWatch endRequests;
    const Pty pty;
    std::optional<PtyLink> link;
    if (!options.linkPath.empty()) link.emplace(options.linkPath, pty.slavePath());
    LoopFds fds{pty.master(), endRequests.fd(), {}};
    std::unique_ptr<ControlFifo> fifo;
    if (options.controlPath == "-") {
      fds.controlFds.push_back(STDIN_FILENO);
    } else if (!options.controlPath.empty()) {
      fifo = std::make_unique<ControlFifo>(options.controlPath);
      fds.controlFds.push_back(fifo->readFd());
    }
    // Everything is in place once the path is out: a runner may use it at once.
    std::printf("%s\n", pty.slavePath().c_str());
    std::fflush(stdout);

    pcat::sim::RadioModel radio(options.radio);
    EventLoop(radio, std::move(fds), options.pace, options.verbose).Run();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "civsim: %s\n", error.what());
    return 1;
  }
}

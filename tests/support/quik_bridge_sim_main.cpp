// quik_bridge_sim --connect HOST:PORT [--client-id ID] [--seconds N] [--late-replies N] [--trace]
// Connects to Korvid's QUIK bridge server as a bridge would and runs for N seconds;
// --late-replies holds every answer to an order or a cancel line N seconds.
#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvid/adapters/quik/fields.h"
#include "korvid/runtime/task.h"
#include "support/quik_bridge_sim.h"

namespace {

// Returns the exit code, so a bad argument can end main with `return usage()`; 2 keeps it apart
// from the 1 of a failed connection.
int usage() {
  std::fprintf(stderr,
               "usage: quik_bridge_sim --connect HOST:PORT [--client-id ID] [--seconds N] [--late-replies N] "
               "[--trace]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  korvid::testing::QuikBridgeSimOptions o;
  std::string connect;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value but comes last matches no branch below and ends in the usage
    // text.
    const bool has_value = i + 1 < argc;
    if (a == "--connect" && has_value) {
      connect = argv[++i];
    } else if (a == "--client-id" && has_value) {
      o.client_id = argv[++i];
    } else if (a == "--seconds" && has_value) {
      auto n = korvid::adapters::quik::parse_unsigned_u32(argv[++i]);
      if (!n || *n == 0) return usage();
      o.run_for = std::chrono::seconds(*n);
    } else if (a == "--late-replies" && has_value) {
      auto n = korvid::adapters::quik::parse_unsigned_u32(argv[++i]);
      if (!n || *n == 0) return usage();
      o.order_reply = korvid::testing::SimOrderReply::Late;
      o.late_by = std::chrono::seconds(*n);
    } else if (a == "--trace") {
      o.trace = true;
    } else {
      return usage();
    }
  }
  const size_t colon = connect.rfind(':');
  // Without --connect the string is still empty, has no colon and stops here too.
  if (colon == std::string::npos) return usage();
  o.host = connect.substr(0, colon);
  // The split is at the last colon, so an IPv6 host keeps its own: "[::1]:9000" gives "[::1]", and
  // then "::1" without the brackets.
  if (o.host.size() > 2 && o.host.front() == '[') o.host = o.host.substr(1, o.host.size() - 2);
  auto port = korvid::adapters::quik::parse_unsigned_u32(connect.substr(colon + 1));
  // The range is checked before the cast to 16 bits, which would turn 70000 into 4464.
  if (!port || *port == 0 || *port > 65535) return usage();
  o.port = static_cast<uint16_t>(*port);
  // Line buffering lets trace lines show as they are written even when stdout is a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  boost::asio::io_context io;
  korvid::testing::QuikBridgeSim sim(o);
  auto task = korvid::rt::spawn(io.get_executor(), sim.run());
  // Returns once the context has no work left, so the result is read only after that.
  io.run();
  if (!sim.received().empty() || sim.finished()) return 0;
  std::fprintf(stderr, "quik_bridge_sim: could not connect to %s\n", connect.c_str());
  return 1;
}

/*
 * Wraps a finished order line in a command addressed to one connection and offers it to the
 * command channel, reporting whether it was taken.
 */
#include "korvid/adapters/quik/venue_quik_line.h"

#include <memory>

#include "korvid/util/log.h"

namespace korvid::adapters::quik {

bool order_line_send(OrderLineSender& sender, std::string line) {
  adapters::AdapterCommandMessage msg{adapters::CommandTarget::of(sender.row),
                                      adapters::AdapterCommand{adapters::BridgeOrderLine{std::move(line)}}};
  if (sender.commands.try_send(std::move(msg))) return true;
  static spdlog::logger& log = korvid::log::get("korvid::ui::render::app::trading");
  log.warn("trading: order line of row {} not delivered", sender.row);
  return false;
}

OrderLineSink order_line_sink(OrderLineSender sender) {
  // A std::function must be copyable, so the sender is held by shared pointer and copies of the
  // sink use the same one.
  auto s = std::make_shared<OrderLineSender>(std::move(sender));
  return [s](std::string line) { return order_line_send(*s, std::move(line)); };
}

}  // namespace korvid::adapters::quik

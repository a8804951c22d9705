// Pieces of start-up that are worth testing on their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/runtime/channel.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/shared.h"

namespace korvid::app {

// The symbol named by the first "--symbol" argument, or a copy of `fallback`. A "--symbol"
// that is last, or followed by an empty argument or by one that starts with "--" (and is
// longer than one character), names nothing; later "--symbol"s do not count.
std::string symbol_from_args(const std::vector<std::string>& args, std::string_view fallback);

// Queues one Subscribe per distinct (target, symbol) of the open market panels, without
// waiting; a panel bound to a non-demo connection of the list subscribes on that session,
// every other one on any adapter. Returns the number of commands queued.
size_t queue_initial_subscriptions(const Shared<settings::Settings>& settings,
                                   const Shared<ui::model::Workspace>& workspace,
                                   rt::Sender<adapters::AdapterCommandMessage>& commands);

// The renderer backend's name for the start-up log.
std::string_view renderer_backend_name(uint8_t backend);

}  // namespace korvid::app

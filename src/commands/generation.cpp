/*
 * Adds one synchronous command, whose handler reads no arguments and answers a DefaultPrompts
 * record with only its third text filled.
 */
#include "commands/generation.h"

#include "chat/prompt.h"
#include "models/records.h"

namespace vennic::commands {

void register_generation_commands(app::CommandTable& t) {
  using app::Invocation;
  using app::Mode;
  using app::Reply;
  t.add("default_prompts", Mode::Sync, [](Invocation&) -> Reply {
    return models::to_json(models::DefaultPrompts{"", "", std::string(chat::kBuiltInStyle)});
  });
}

}  // namespace vennic::commands

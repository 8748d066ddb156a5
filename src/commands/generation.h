// Reply generation commands: send_message, regenerate, continue_reply,
// regenerate_message, cancel_generation, and default_prompts.
#pragma once

#include "app/dispatch.h"

namespace vennic::commands {

void register_generation_commands(app::CommandTable& table);

}  // namespace vennic::commands

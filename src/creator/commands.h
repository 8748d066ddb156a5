// The AI character creator's commands.
#pragma once

#include "command/command.h"

namespace vennic::creator {

// The cancellation key of the creator's one running generation.
inline constexpr const char* kCancelKey = "creator";

void register_commands(command::CommandTable& table);

}  // namespace vennic::creator

// The AI character creator's commands: photo analysis, quick creation and
// refinement, the wizard, saving a generated character and the AI edit.
#pragma once

#include "command/command.h"

namespace vennic::creator {

void register_commands(command::CommandTable& table);

}  // namespace vennic::creator

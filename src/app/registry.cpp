// The command table: every module adds its commands here. A name that is
// not added answers "Command {} not found".
#include "app/dispatch.h"
#include "commands/core.h"
#include "security/security.h"
#include "settings/settings.h"
#include "suggest/suggest.h"

namespace vennic::app {

void register_all_commands(CommandTable& table) {
  commands::register_core_commands(table);
  settings::register_commands(table); security::register_commands(table);
  suggest::register_commands(table);
}

}  // namespace vennic::app

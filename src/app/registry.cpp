// The command table: one line per module that owns commands. Each module
// adds its commands in its own register_commands; a name that is not added
// answers "Command {} not found".
#include "app/commands.h"
#include "app/dispatch.h"
#include "chats/chats.h"
#include "creator/commands.h"
#include "generation/generation.h"
#include "library/library.h"
#include "messages/messages.h"
#include "security/security.h"
#include "settings/settings.h"
#include "suggest/suggest.h"
#include "telemetry/telemetry.h"
#include "translate/translate.h"
#include "update/update.h"

namespace vennic::app {

void register_all_commands(CommandTable& table) {
  app::register_commands(table);
  settings::register_commands(table);
  security::register_commands(table);
  translate::register_commands(table);
  library::register_commands(table);
  chats::register_commands(table);
  messages::register_commands(table);
  generation::register_commands(table);
  suggest::register_commands(table);
  update::register_commands(table);
  telemetry::register_commands(table);
  creator::register_commands(table);
}

}  // namespace vennic::app

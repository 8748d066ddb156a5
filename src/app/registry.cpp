// The command table: every module adds its commands here. A name that is
// not added answers "Command {} not found".
#include "app/dispatch.h"
#include "commands/characters.h"
#include "commands/chats.h"
#include "commands/core.h"
#include "commands/generation.h"
#include "commands/messages.h"
#include "commands/models.h"
#include "security/security.h"
#include "settings/settings.h"
#include "suggest/suggest.h"
#include "telemetry/telemetry.h"
#include "translate/translate.h"
#include "update/update.h"

namespace vennic::app {

void register_all_commands(CommandTable& table) {
  commands::register_core_commands(table);
  settings::register_commands(table);
  security::register_commands(table);
  commands::register_model_commands(table);
  translate::register_commands(table);
  commands::register_character_commands(table);
  commands::register_chat_commands(table);
  commands::register_message_commands(table);
  commands::register_generation_commands(table);
  suggest::register_commands(table);
  update::register_commands(table);
  telemetry::register_commands(table);
}

}  // namespace vennic::app

// What every model request about a chat starts from: the chat's own
// settings, the global ones, the model in force, the API key and the chat's
// character with its card in the settings language. Reply generation, the memory
// refresh and reply suggestions read it the same way, in the same order,
// on the caller's connection.
//
// Thread-safety: as the connection it is given.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "card/card.h"
#include "db/db.h"
#include "models/records.h"
#include "settings/settings.h"

namespace vennic::library {

// A card that is there but cannot be read: `text` is the library's answer
// ("Повреждён JSON карточки: " + the parser's text, or the database's text
// for a failed translation read), `cause` the parser's or the database's own
// text.
struct CardFailure {
  std::string text;
  std::string cause;
};

struct ChatContext {
  settings::Settings global;
  models::ChatSettings chat;
  std::string model;  // the chat's own, else the global one, trimmed; never empty
  std::string key;    // the API key as stored
  std::string title;  // the chat's
  std::string character_id;
  std::string character_name;  // the stored `name` column, not the card's
  bool nsfw = false;
  // The card with its translations into the settings language laid over it,
  // or why it could not be made. Not a failure of the load: reply generation
  // stores the user's message before it answers with an unreadable card, so
  // each caller looks at it where its own order of steps says.
  std::expected<card::CardView, CardFailure> view;
};

// Why a load stopped: the user-facing text, and whether the chat itself was
// readable but no model is chosen or no key is usable (reply generation
// tells those two on its event channel instead of failing).
struct ChatContextError {
  std::string text;
  bool missing_setting = false;
};

// Checks in this order, the first failure being the answer: the chat's
// settings ("Чат не найден"), the model ("Выберите модель для чата в
// настройках" when the chat's and the global one are both blank), the key
// (`settings::get_api_key`'s text), the chat's character row ("Чат не
// найден" when the chat has no character row, "Персонаж не найден" when its
// card cannot be read). Then the card JSON and the translations make `view`
// or its `CardFailure`, in that order. Nothing is written.
[[nodiscard]] std::expected<ChatContext, ChatContextError> chat_context(db::Connection& conn, std::string_view chat_id);

}  // namespace vennic::library

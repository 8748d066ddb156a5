// The chat commands: list, open, create, rename, pin, configure, reset and delete chats.
#include "chats/chats.h"
#include "command/command.h"
#include "models/records.h"

namespace vennic::chats {

// Each handler follows one pattern: read the arguments, call the chat function, and convert its
// result to a reply. The keys listed in add must cover every key the handler reads, because
// Invocation refuses the others.
void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  // Returns a reference into the application state, so the path is looked up on each call. The
  // lambda captures nothing, and the handlers copy it into themselves, so it need not outlive this
  // function.
  auto db_path = [](Invocation& in) -> const std::string& { return in.state().data_paths.db_path; };
  // The text is already JSON, so it is handed over as a written answer and not built into a JSON
  // value first.
  t.add("list_chats", Mode::Sync, {}, [=](Invocation& in) -> Reply {
    VTRY(text, list_chats_text(db_path(in)));
    return command::Answer::written(std::move(text));
  });
  t.add("get_chat", Mode::Sync, {"id"}, [=](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    // load_chat works on an open connection, so this handler opens one itself; the other handlers
    // pass the path on.
    VTRY(conn, db::open(db_path(in)));
    VTRY(d, load_chat(conn, id));
    return command::Answer::written(models::to_json_text(d));
  });
  t.add("latest_chat_for_character", Mode::Sync, {"characterId"}, [=](Invocation& in) -> Reply {
    VTRY(character_id, in.text("characterId"));
    VTRY(s, latest_chat_for_character(db_path(in), character_id));
    // A character without chats is answered with JSON null, not an error.
    return s ? models::to_json(*s) : json::OrderedJson(nullptr);
  });
  t.add("create_chat", Mode::Sync, {"characterId", "greetingIndex"}, [=](Invocation& in) -> Reply {
    VTRY(character_id, in.text("characterId"));
    // A missing or null index arrives as an empty optional, which create_chat treats as 0.
    // set_chat_greeting below requires the integer.
    VTRY(index, in.optional_integer("greetingIndex"));
    VTRY(d, create_chat(db_path(in), character_id, index));
    return models::to_json(d);
  });
  t.add("rename_chat", Mode::Sync, {"id", "title"}, [=](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(title, in.text("title"));
    VTRY(s, rename_chat(db_path(in), id, title));
    return models::to_json(s);
  });
  t.add("set_chat_pinned", Mode::Sync, {"id", "pinned"}, [=](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    VTRY(pinned, in.boolean("pinned"));
    // Success carries no value here, so only the error is passed on and the caller receives null.
    if (auto r = set_chat_pinned(db_path(in), id, pinned); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("update_chat_settings", Mode::Sync, {"chatId", "settings"}, [=](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(s, in.record<models::ChatSettings>("settings", models::read_chat_settings));
    if (auto r = update_chat_settings(db_path(in), chat_id, s); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("set_chat_greeting", Mode::Sync, {"chatId", "greetingIndex"}, [=](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(index, in.integer("greetingIndex"));
    VTRY(d, set_chat_greeting(db_path(in), chat_id, index));
    return models::to_json(d);
  });
  t.add("reset_chat", Mode::Sync, {"id"}, [=](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    if (auto r = reset_chat(db_path(in), id); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("delete_chat", Mode::Sync, {"id"}, [=](Invocation& in) -> Reply {
    VTRY(id, in.text("id"));
    if (auto r = delete_chat(db_path(in), id); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("delete_all_chats", Mode::Sync, {}, [=](Invocation& in) -> Reply {
    // The answer is the number of chats counted before the deletion.
    VTRY(n, delete_all_chats(db_path(in)));
    return n;
  });
}

}  // namespace vennic::chats

// The reply commands: each streams its reply on the call's channel.
#include "chat/prompt.h"
#include "generation/generation.h"

namespace vennic::generation {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;

  // Sends on the call's channel; a page that went away is no failure.
  auto sink_of = [](const command::Channel& ch) {
    return EventSink([ch](const models::StreamEvent& e) { ch.send(models::to_json(e)); });
  };
  auto spawn_of = [](Invocation& in) {
    return Spawn([&pool = in.async_pool()](std::function<void()> job) { pool.post(std::move(job)); });
  };
  // Null means the command ended, not that a reply was stored: a failed request reaches the page
  // as an "error" event, and only errors returned by generate become command errors.
  auto run = [sink_of, spawn_of](Invocation& in, const command::Channel& ch, GenerateRequest req) -> Reply {
    if (auto r = generate(in.state(), sink_of(ch), spawn_of(in), req); !r) return std::unexpected(r.error());
    return nullptr;
  };

  t.add("send_message", Mode::Async, {"chatId", "text", "onEvent"}, [run](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(text, in.text("text"));
    VTRY(ch, in.channel("onEvent"));
    return run(in, ch, GenerateRequest{chat_id, text, false, false});
  });
  // Only a newest message from the assistant is dropped; a chat ending with the user's message
  // simply gets its answer.
  t.add("regenerate", Mode::Async, {"chatId", "onEvent"}, [run](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(ch, in.channel("onEvent"));
    return run(in, ch, GenerateRequest{chat_id, std::nullopt, true, false});
  });
  t.add("continue_reply", Mode::Async, {"chatId", "onEvent"}, [run](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(ch, in.channel("onEvent"));
    return run(in, ch, GenerateRequest{chat_id, std::nullopt, false, true});
  });
  t.add("regenerate_message", Mode::Async, {"chatId", "messageId", "onEvent"}, [run](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    VTRY(message_id, in.text("messageId"));
    VTRY(ch, in.channel("onEvent"));
    // Must come first: generate builds its prompt from what is left in the table. A missing model,
    // key or message returns here with nothing deleted.
    if (auto r = cut_for_regenerate(in.state().data_paths.db_path, chat_id, message_id); !r)
      return std::unexpected(r.error());
    // The regenerate flag stays false because the cut is already made; setting it would also drop
    // an assistant message standing just before the cut.
    return run(in, ch, GenerateRequest{chat_id, std::nullopt, false, false});
  });
  // Only signals the stop. The running reply notices it through its token, stores the text already
  // received and sends the "cancelled" event itself.
  t.add("cancel_generation", Mode::Immediate, {"chatId"}, [](Invocation& in) -> Reply {
    VTRY(chat_id, in.text("chatId"));
    in.state().cancel(chat_id);
    return nullptr;
  });
  t.add("default_prompts", Mode::Sync, {}, [](Invocation&) -> Reply {
    return models::to_json(models::DefaultPrompts{"", "", std::string(chat::kBuiltInStyle)});
  });
}

}  // namespace vennic::generation

#include "generation/generation.h"

#include <atomic>

#include <fmt/format.h>

#include "chat/prompt.h"
#include "chat/sse.h"
#include "models/time.h"
#include "models/try.h"
#include "messages/messages.h"
#include "library/chat_context.h"
#include "memory/memory.h"
#include "memory/refresh.h"
#include "models/utf8.h"
#include "nanogpt/key_mask.h"
#include "nanogpt/nanogpt.h"
#include "settings/settings.h"
#include "generation/reply_text.h"

namespace vennic::generation {
namespace {

using models::StreamEvent;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

chat::UserProfile profile_of(const settings::Settings& s) {
  return {s.user_name, s.user_age, s.user_description, s.prompt_rules, s.prompt_voice, s.prompt_style};
}

std::vector<nanogpt::ApiMessage> to_api(const std::vector<chat::PromptMessage>& msgs) {
  std::vector<nanogpt::ApiMessage> out;
  out.reserve(msgs.size());
  for (const auto& m : msgs) out.push_back(nanogpt::ApiMessage::make(m.role, m.content));
  return out;
}

std::expected<void, std::string> run_sql(db::Connection& conn, std::string_view sql, std::string_view a,
                                         std::string_view b) {
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(st.error());
  st->bind(1, a).bind(2, b);
  return st->run();
}

// Drops the chat's newest message when it is the assistant's.
std::expected<void, std::string> drop_last_reply(db::Connection& conn, std::string_view chat_id) {
  auto st = conn.prepare("SELECT rowid, role FROM messages WHERE chat_id = ?1 ORDER BY rowid DESC LIMIT 1");
  if (!st) return std::unexpected(st.error());
  st->bind(1, chat_id);
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row || st->text(1) != "assistant") return {};
  const std::int64_t rowid = st->integer(0);
  auto del = conn.prepare("DELETE FROM messages WHERE rowid = ?1");
  if (!del) return std::unexpected(del.error());
  del->bind(1, rowid);
  return del->run();
}

// What the preparation hands to the request.
struct Prepared {
  std::string model;
  std::string key;
  std::string base_url;
  double temperature = 0;
  std::uint32_t max_tokens = 0;
  std::vector<nanogpt::ApiMessage> messages;
};

// Preparation. Nothing (with no error) means the command ends with null:
// an "error" event was sent, or the user's text was blank.
std::expected<std::optional<Prepared>, std::string> prepare(const state::AppState& st, const EventSink& send,
                                                            const GenerateRequest& req) {
  const std::string& chat_id = req.chat_id;
  VTRY(conn, db::open(st.data_paths.db_path));
  auto loaded = library::chat_context(conn, chat_id);
  if (!loaded && loaded.error().missing_setting) {
    send(StreamEvent::error(loaded.error().text));
    return std::optional<Prepared>{};
  }
  if (!loaded) return std::unexpected(std::move(loaded.error().text));
  const library::ChatContext& cx = *loaded;
  const settings::Settings& s = cx.global;

  Prepared p;
  p.model = cx.model;
  p.key = cx.key;
  p.max_tokens = chat::max_tokens_for_reply_length(cx.chat.reply_length, cx.chat.max_tokens);
  p.temperature = s.temperature;
  p.base_url = nanogpt::base_url(s.base_url);

  if (req.user_text) {
    const std::string text(utf8::trim(*req.user_text));
    if (text.empty()) return std::optional<Prepared>{};
    VTRY_VOID(messages::insert_message(conn, chat_id, "user", text));
    VTRY_VOID(messages::touch_chat(conn, chat_id));
    // A chat still titled with its character's stored name is untitled.
    if (cx.title == cx.character_name)
      VTRY_VOID(run_sql(conn, "UPDATE chats SET title = ?1 WHERE id = ?2", utf8::take(text, kTitleLength), chat_id));
  }
  if (req.regenerate) VTRY_VOID(drop_last_reply(conn, chat_id));

  VTRY(messages, memory::load_messages(conn, chat_id));
  if (req.continuation && (messages.empty() || messages.back().role != "assistant")) return fail(kNothingToContinue);
  // An unreadable card ends the command only here: the user's message stays stored.
  if (!cx.view) return std::unexpected(cx.view.error().cause);

  VTRY(stored, memory::load(conn, chat_id));
  std::optional<chat::UsableMemory> usable;
  if (auto chosen = memory::select_for_history(messages, stored))
    usable = chat::UsableMemory{chosen->summary, static_cast<std::size_t>(chosen->covered_count)};

  const chat::UserProfile profile = profile_of(s);
  const chat::PromptInput input{
      *cx.view, profile, cx.chat, messages, settings::lang_name(s.target_lang), req.continuation, std::move(usable)};
  p.messages = to_api(chat::build_messages(input));
  return std::optional<Prepared>{std::move(p)};
}

// How the stream was left. Failed: the body broke or the service sent an
// error object; its "error" event is already sent.
enum class StreamEnd { Finished, Failed, Stopped };

std::atomic<std::int64_t> g_delta_interval_ms{kDeltaInterval.count()};

StreamEnd read_stream(net::Response& response, const models::CancelToken& token, const EventSink& send,
                      ReplyText& reply) {
  chat::SseReader reader;
  std::vector<std::string> pieces;
  const auto pass = [&](std::string text) {
    if (!text.empty()) send(StreamEvent::delta(std::move(text)));
  };
  // Takes the pieces read; false once the reply reached its cap.
  const auto take = [&] {
    bool more = true;
    for (auto& piece : pieces) {
      more = reply.add(piece);
      pass(reply.take_due(ReplyText::Clock::now()));
      if (!more) break;
    }
    pieces.clear();
    return more;
  };
  // However the stream ends, a half character still waiting for its other
  // half, and all text not yet given out, go out before the ending's events.
  const auto end = [&](StreamEnd how) {
    reader.finish(pieces);
    take();
    pass(reply.take_rest());
    return how;
  };
  while (true) {
    auto chunk = response.next_chunk_until(reply.due_at());
    if (token.cancelled()) return end(StreamEnd::Stopped);  // what arrived with the stop is discarded
    if (!chunk) {
      if (chunk.error().cancelled()) return end(StreamEnd::Stopped);
      end(StreamEnd::Failed);
      send(StreamEvent::error(std::string(kStreamBrokenPrefix) + chunk.error().message));
      return StreamEnd::Failed;
    }
    if (!*chunk) return end(StreamEnd::Finished);
    if ((*chunk)->empty()) {  // the server was silent until the waiting text became due
      pass(reply.take_due(ReplyText::Clock::now()));
      continue;
    }
    const bool done = reader.feed(**chunk, pieces);
    const bool more = take();
    if (reader.error()) {
      end(StreamEnd::Failed);
      send(StreamEvent::error(nanogpt::in_stream_error(*reader.error())));
      return StreamEnd::Failed;
    }
    if (done || !more) return end(StreamEnd::Finished);
  }
}

}  // namespace

void set_delta_interval(std::chrono::milliseconds interval) { g_delta_interval_ms.store(interval.count()); }

std::expected<void, std::string> generate(state::AppState st, const EventSink& sink, const Spawn& spawn,
                                          const GenerateRequest& req) {
  // The "error" events' texts leave the back end here, like command errors
  // through the dispatcher: the key never shows in them.
  const EventSink send = [&sink](const StreamEvent& e) {
    if (e.kind != StreamEvent::Kind::Error) return sink(e);
    sink(StreamEvent::error(nanogpt::mask_key(e.text)));
  };
  auto prepared = prepare(st, send, req);
  if (!prepared) return std::unexpected(prepared.error());
  if (!*prepared) return {};
  const Prepared& p = **prepared;

  const models::CancelToken token = st.register_cancel(req.chat_id);
  ReplyText text(kMaxReplyChars, std::chrono::milliseconds(g_delta_interval_ms.load()));
  StreamEnd end = StreamEnd::Finished;
  auto response =
      nanogpt::chat(*st.client, p.base_url, p.key, p.model, p.messages, p.temperature, p.max_tokens, true, &token);
  if (!response) {
    if (!token.cancelled()) {
      st.clear_cancel(req.chat_id, token);
      send(StreamEvent::error(response.error()));
      return {};
    }
    // Stopped while the request ran: ends like a stop before any text.
    end = StreamEnd::Stopped;
  } else {
    end = read_stream(*response, token, send, text);
    // Dropping the response closes the connection before the reply is
    // stored, so a stopped server is not kept waiting on us.
    response = std::unexpected(std::string());
  }

  const bool cancelled = token.cancelled();
  st.clear_cancel(req.chat_id, token);
  const std::string& reply = text.given();

  if (!utf8::is_blank(reply)) {
    auto conn = db::open(st.data_paths.db_path);
    if (!conn) return std::unexpected(conn.error());
    auto stored = messages::insert_message(*conn, req.chat_id, "assistant", utf8::trim(reply));
    if (!stored) return std::unexpected(stored.error());
    if (auto r = messages::touch_chat(*conn, req.chat_id); !r) return std::unexpected(r.error());
    send(StreamEvent::done(*stored));
    spawn([copy = st, chat_id = req.chat_id]() mutable { memory::refresh(std::move(copy), std::move(chat_id)); });
    if (cancelled) send(StreamEvent::cancelled());
    return {};
  }
  if (cancelled) {
    send(StreamEvent::cancelled());
  } else if (end != StreamEnd::Failed) {
    send(StreamEvent::error(std::string(nanogpt::kEmptyAnswer)));
  }
  return {};
}

std::expected<void, std::string> cut_for_regenerate(const std::string& db_path, std::string_view chat_id,
                                                    std::string_view message_id) {
  auto conn = db::open(db_path);
  if (!conn) return std::unexpected(conn.error());
  const settings::Settings s = settings::load(*conn);
  // Only the global model counts here, even when the chat has its own.
  if (utf8::is_blank(s.chat_model)) return fail(settings::kNoChatModel);
  if (auto key = settings::get_api_key(); !key) return std::unexpected(key.error());

  std::int64_t cut = 0;
  {
    auto q = conn->prepare("SELECT rowid, role FROM messages WHERE id = ?1 AND chat_id = ?2");
    if (!q) return fail(messages::kMessageNotFound);
    q->bind(1, message_id).bind(2, chat_id);
    auto row = q->step();
    if (!row || !*row) return fail(messages::kMessageNotFound);
    const std::int64_t rowid = q->integer(0);
    const std::string role = q->text(1);
    if (role == "user")
      cut = rowid + 1;  // the user's message stays
    else if (role == "assistant")
      cut = rowid;
    else
      return fail(kCannotRegenerate);
  }
  auto del = conn->prepare("DELETE FROM messages WHERE chat_id = ?1 AND rowid >= ?2");
  if (!del) return std::unexpected(del.error());
  del->bind(1, chat_id).bind(2, cut);
  if (auto r = del->run(); !r) return std::unexpected(r.error());
  return messages::touch_chat(*conn, chat_id);
}

}  // namespace vennic::generation

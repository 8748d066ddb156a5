// The bridge between the page and the back end.
//
// The page posts {kind, ..., token} to the "vennic" script message handler
// (registered with reply) and gets its answer as the postMessage promise's
// value. A message is accepted only when the web view shows a page of the
// app origin and the message carries the token of the bridge script, which
// is injected into the top frame only: the message API tells nothing about
// the sending frame, and the page's policy forbids frames, so the token
// shuts out anything that is not our own top-level page.
//
// An answer of a megabyte and more does not travel as the reply's text:
// WebKit copies a reply's text several times on its way into the page (its
// own string, the message, the rejection's error, the string the page
// parses). It is laid out as texts the web process's extension
// (src/web_extension.cpp) reads one by one (json::answer_pieces: the answer
// with its array empty, then runs of that array; the wrapper around a
// command's answer is written around it, never put before it in one
// string), written into sealed anonymous memory in pieces, and each piece goes with the message
// "vennic-answer" as soon as it is written, so the extension reads one
// piece while the next is written. The extension parses the pieces into the
// page's own value, hands it to the bridge script under a number, and
// confirms each piece; only once every piece is confirmed does the reply go,
// as {"answer": number}, and the script takes the value it was given. On
// any piece not confirmed (no extension, a page being replaced, a piece
// that did not read) the text goes as the reply, as every smaller answer
// does.
//
// After a large answer the page asks ("collect") for a whole collection of
// its garbage, which the extension runs: a large list parsed while the heap
// collects in steps ends in the old generation, where it and the copies it
// replaced would wait until the heap has about doubled.
//
// Channel messages are numbered per channel and call (1, 2, 3, ...) here,
// and every send and the final answer are queued to the main thread in the
// order they happen, so the page receives them in that order; it still
// reorders by number and waits for the last number the answer names.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/origin.h"
#include "models/json_text.h"
#include "models/surrogates.h"
#include "shell/bridge_script_text.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

constexpr const char* kRefusedText = "bridge call refused";
constexpr const char* kBadMessageText = "invalid bridge message";
constexpr std::string_view kLockCommand = "lock_app";
// The message the web process's extension answers with a whole collection.
constexpr const char* kCollectMessage = "vennic-collect";

// Larger answers than this give their memory back to the system once sent.
constexpr std::size_t kTrimAfterBytes = std::size_t{1} << 20;
// Answers of this size and more go to the page through memory (see above).
constexpr std::size_t kByMemoryFromBytes = std::size_t{1} << 20;
// The message that hands an answer's memory to the web process's extension.
constexpr const char* kAnswerMessage = "vennic-answer";
// A command's answer's wrapper begins so, and the extension finds the runs'
// array under its key.
constexpr std::string_view kOkPrefix = "{\"ok\":";
constexpr std::string_view kErrPrefix = "{\"err\":";
constexpr std::string_view kOkKey = "ok";
constexpr std::string_view kErrKey = "err";

// The size of the runs the web process reads a large answer's largest array
// in (json::array_cuts): small enough that the engine's copies of each run
// reuse the same memory.
constexpr std::size_t kRunBytes = std::size_t{256} << 10;
// The pieces a large answer is sent in (json::answer_pieces): the first
// small, so the web process starts reading early, the others larger, so
// there are few messages; each is written while the one before is read.
constexpr std::size_t kFirstPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kMostPieceBytes = std::size_t{16} << 20;
// Threads writing pieces at once: the kernel's zeroing and mapping of fresh
// pages, not the copy, is most of the cost, and it runs in parallel for
// pieces in memory of their own where one writer makes it serial.
constexpr std::size_t kPieceWriters = 3;

bool write_all(int fd, const std::vector<std::string_view>& parts) {
  std::vector<iovec> left;
  for (const std::string_view part : parts) {
    if (!part.empty()) left.push_back({const_cast<char*>(part.data()), part.size()});
  }
  for (std::size_t i = 0; i < left.size();) {
    const ssize_t n = writev(fd, left.data() + i, static_cast<int>(std::min<std::size_t>(IOV_MAX, left.size() - i)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (auto done = static_cast<std::size_t>(n); done > 0;) {
      const std::size_t step = std::min(done, left[i].iov_len);
      left[i].iov_base = static_cast<char*>(left[i].iov_base) + step;
      left[i].iov_len -= step;
      done -= step;
      if (left[i].iov_len == 0) ++i;
    }
  }
  return true;
}

// The whole text of an answer sent in parts: `body` with `prefix` before it
// and `suffix` after it.
std::string wrapped(std::string_view prefix, std::string body, std::string_view suffix) {
  body.insert(0, prefix);
  body += suffix;
  return body;
}

// A piece as written: its memory, and the offset of the NUL after each of
// its texts.
struct WrittenPiece {
  int fd = -1;
  std::vector<std::size_t> ends;
};

// The piece's texts, each made ASCII where that is smaller (see
// `PendingReply::send`) and followed by a NUL, in anonymous memory sealed
// against any change of its bytes or its size, so the web process can map it
// and trust what it maps; no memory when the system refuses.
WrittenPiece sealed_piece(const json::AnswerPiece& piece) {
  static constexpr std::string_view kNul("\0", 1);
  WrittenPiece out;
  std::vector<std::string_view> parts;
  std::vector<std::string> escaped;
  escaped.reserve(piece.texts.size());  // the views into it stay valid
  std::size_t size = 0;
  for (const auto& text : piece.texts) {
    if (std::ranges::all_of(text, json::is_ascii)) {
      for (const std::string_view part : text) {
        parts.push_back(part);
        size += part.size();
      }
    } else {
      std::string& whole = escaped.emplace_back();
      for (const std::string_view part : text) whole += part;
      json::escape_non_ascii(whole);
      parts.push_back(whole);
      size += whole.size();
    }
    parts.push_back(kNul);
    out.ends.push_back(size);
    size += kNul.size();
  }
  const int fd = memfd_create(kAnswerMessage, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return {};
  if (!write_all(fd, parts) || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return {};
  }
  out.fd = fd;
  return out;
}

// Writes an answer's pieces into sealed memory on threads of their own, in
// order, while the caller takes each one as it is ready.
class PieceWriters {
 public:
  explicit PieceWriters(const std::vector<json::AnswerPiece>& pieces)
      : pieces_(pieces), written_(pieces.size()), done_(pieces.size(), false) {
    const std::size_t count = std::min(kPieceWriters, pieces.size());
    for (std::size_t t = 0; t < count; ++t) writers_.emplace_back([this] { write(); });
  }
  // Stops the writing and closes what was written and not taken.
  ~PieceWriters() {
    next_ = pieces_.size();
    for (auto& writer : writers_) writer.join();
    for (const WrittenPiece& piece : written_) {
      if (piece.fd >= 0) close(piece.fd);
    }
  }
  PieceWriters(const PieceWriters&) = delete;
  PieceWriters& operator=(const PieceWriters&) = delete;

  // Piece `i` once written, its memory now the caller's (none when the
  // system refused).
  WrittenPiece take(std::size_t i) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[i]; });
    return std::exchange(written_[i], WrittenPiece{});
  }

 private:
  void write() {
    for (std::size_t i; (i = next_++) < pieces_.size();) {
      WrittenPiece piece = sealed_piece(pieces_[i]);
      std::lock_guard lock(mutex_);
      written_[i] = std::move(piece);
      done_[i] = true;
      ready_.notify_all();
    }
  }

  const std::vector<json::AnswerPiece>& pieces_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<WrittenPiece> written_;
  std::vector<bool> done_;
  std::atomic<std::size_t> next_ = 0;
  std::vector<std::thread> writers_;
};

// The promise of one postMessage, answered once on the main thread.
//
// FIXME: WebKitGTK workaround, remove once a reply value can be built
// safely. Every reply, answers included, goes back through
// `return_error_message` as its JSON text, and the bridge script tells a
// reply (a JSON object, so it begins with "{") from a refusal (plain text)
// and parses it. A reply value (`return_value`) must be a JSCValue of the
// web view's shared JavaScript context, which the web view drops after ten
// seconds without messages and makes anew; a value built for the answer of
// a call that outlived it (an import of a thousand cards), in the old
// context or in one of our own, corrupted the JavaScriptCore heap and
// crashed the program at that answer or a later one. A text needs no
// context, and nothing of the answer is turned into JavaScript objects here.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  // `view` is the web view the message came from, or null: only a reply to
  // the app's own page may hand an answer over through memory.
  PendingReply(WebKitScriptMessageReply* reply, WebKitWebView* view)
      : reply_(webkit_script_message_reply_ref(reply)), view_(view) {}
  // The last reference may go on a pool thread (the call's answer holds
  // one); WebKit objects are released on the main thread only.
  ~PendingReply() {
    auto release = [reply = reply_] { webkit_script_message_reply_unref(reply); };
    if (g_main_context_is_owner(g_main_context_default())) {
      release();
    } else {
      on_main(release);
    }
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // `text` is the reply's JSON text (a JSON object: it never holds a NUL).
  // Sent as ASCII where that is the smaller text (a large one text by text
  // as it is written), so WebKit keeps it, and the page the strings it
  // parses from it, at one byte per character. Main thread only.
  void send(std::string text) {
    if (text.size() >= kByMemoryFromBytes && view_ != nullptr) return hand_over(std::move(text), {}, {});
    send_whole(std::move(text));
  }

  // A command's answer: `body` is its text, wrapped as {"ok": body ...} (or
  // "err") with `suffix` ending the wrapper. A large one goes in pieces
  // without the wrapped text ever being made. Main thread only.
  void send_answer(bool ok, std::string body, std::string suffix) {
    const std::string_view prefix = ok ? kOkPrefix : kErrPrefix;
    if (prefix.size() + body.size() + suffix.size() >= kByMemoryFromBytes && view_ != nullptr) {
      return hand_over(std::move(body), prefix, std::move(suffix), ok ? kOkKey : kErrKey);
    }
    send(wrapped(prefix, std::move(body), suffix));
  }

 private:
  // A large answer on its way through the extension, shared by the replies
  // to its pieces; its parts are kept for the reply until the last piece's
  // reply is in.
  struct HandOver {
    std::shared_ptr<PendingReply> self;
    std::string_view prefix;
    std::string body;
    std::string suffix;
    std::uint64_t number = 0;
    std::size_t waiting = 0;  // pieces sent and not yet answered
    bool settled = false;     // the page has its reply
  };

  void send_whole(std::string text) {
    json::escape_non_ascii(text);
    send_text(std::move(text));
  }

  void send_text(std::string text) {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
    if (text.size() >= kTrimAfterBytes) {
      std::string().swap(text);
      malloc_trim(0);
    }
  }

  static void settle_with_text(HandOver& h) {
    if (h.settled) return;
    h.settled = true;
    h.self->send_whole(wrapped(h.prefix, std::move(h.body), h.suffix));
  }

  // Sends the answer (`prefix` + `body` + `suffix`) in pieces, each as soon
  // as it is written, with the answer's number, the key of the array the
  // runs of the body fill (`key`; with none, or a body that is no array to
  // cut, the answer goes as one text), the piece's index, whether it is the
  // last, and where its texts end.
  void hand_over(std::string body, std::string_view prefix, std::string suffix, std::string_view key = {}) {
    static std::uint64_t last_number = 0;  // main thread only
    auto h = std::make_shared<HandOver>();
    h->self = shared_from_this();
    h->prefix = prefix;
    h->body = std::move(body);
    h->suffix = std::move(suffix);
    h->number = ++last_number;
    const auto cuts = key.empty() ? std::nullopt : json::array_cuts(h->body, kRunBytes);
    const std::string cut_key = cuts ? std::string(key) : std::string();
    const std::vector<json::AnswerPiece> pieces =
        json::answer_pieces(h->prefix, h->body, h->suffix, cuts, kFirstPieceBytes, kMostPieceBytes);
    static_assert(sizeof(guint64) == sizeof(std::size_t));
    bool sent = true;
    {
      PieceWriters writers(pieces);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const WrittenPiece piece = writers.take(i);
        int fd = piece.fd;
        sent = fd >= 0;
        if (!sent) break;
        const bool last = i + 1 == pieces.size();
        GVariant* ends =
            g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, piece.ends.data(), piece.ends.size(), sizeof(guint64));
        GVariant* parameters = g_variant_new("(tsub@at)", h->number, cut_key.c_str(), static_cast<guint32>(i),
                                             static_cast<gboolean>(last), ends);
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
        WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kAnswerMessage, parameters, fds);
        g_object_unref(fds);
        ++h->waiting;
        webkit_web_view_send_message_to_page(view_, message, nullptr, &PendingReply::on_piece_read,
                                             new std::shared_ptr<HandOver>(h));
      }
    }
    // Pieces already sent leave an answer open in the extension, which the
    // next answer or its time limit drops. The writers have stopped: the
    // answer's parts are free to go.
    if (!sent) settle_with_text(*h);
  }

  // The extension answers true for each piece it read, and for the last
  // once the page holds the value; anything else (an error, false, no
  // extension to answer) sends the text.
  static void on_piece_read(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<HandOver>> boxed(static_cast<std::shared_ptr<HandOver>*>(data));
    HandOver& h = **boxed;
    GError* error = nullptr;
    WebKitUserMessage* answer = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    bool read = false;
    if (answer != nullptr) {
      GVariant* value = webkit_user_message_get_parameters(answer);
      read = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
      g_object_unref(answer);
    }
    g_clear_error(&error);
    --h.waiting;
    if (h.settled) return;
    if (!read) return settle_with_text(h);
    if (h.waiting > 0) return;
    h.settled = true;
    // The page waits for this reply; the text's memory is given back after.
    const std::string marker = "{\"answer\":" + std::to_string(h.number) + "}";
    webkit_script_message_reply_return_error_message(h.self->reply_, marker.c_str());
    std::string().swap(h.body);
    malloc_trim(0);
  }

  WebKitScriptMessageReply* reply_;
  WebKitWebView* view_;
};

// The channels of one call and the number of each one's last message.
struct CallChannels {
  std::mutex mutex;
  std::map<std::int64_t, std::int64_t> last_seq;
};

std::string error_reply(std::string_view text) {
  OrderedJson j = OrderedJson::object();
  j["err"] = std::string(text);
  return json::dump(j);
}

void handle_invoke(Shell& shell, const Json& msg, std::shared_ptr<PendingReply> reply) {
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return reply->send(error_reply(kBadMessageText));
  auto args_it = msg.find("args");

  auto channels = std::make_shared<CallChannels>();
  app::Call call;
  call.name = cmd->get<std::string>();
  call.args = args_it != msg.end() ? *args_it : Json::object();
  call.send_on_channel = [&shell, channels](std::int64_t id, const OrderedJson& message) {
    // Numbering and queueing under one lock: the queue order is the
    // numbering order even when two threads send at once.
    std::lock_guard lock(channels->mutex);
    const std::int64_t seq = ++channels->last_seq[id];
    std::string script = "window.__VENNIC_INTERNAL__&&window.__VENNIC_INTERNAL__.channelMessage(" + std::to_string(id) +
                         "," + std::to_string(seq) + "," + json::dump(message) + ")";
    on_main([&shell, script = std::move(script)] { shell.run_script(script); });
  };
  call.answer = [channels, reply](bool ok, std::string value) {
    // The wrapper's end, {"ok"|"err": value, "channels": {...}}; the value
    // is not moved to put the wrapper's start before it.
    OrderedJson seen = OrderedJson::object();
    {
      std::lock_guard lock(channels->mutex);
      for (const auto& [id, seq] : channels->last_seq) seen[std::to_string(id)] = seq;
    }
    std::string suffix = ",\"channels\":" + json::dump(seen) + "}";
    on_main([reply, ok, body = std::move(value), suffix = std::move(suffix)]() mutable {
      reply->send_answer(ok, std::move(body), std::move(suffix));
    });
  };
  const std::string name = call.name;
  // Locking leaves no native question over the lock screen: each is
  // answered as declined before the lock takes effect.
  if (name == kLockCommand) cancel_dialogs(shell);
  if (!app::lock_gate(*shell.runtime, std::move(call))) reply->send(error_reply(app::not_found_text(name)));
}

void handle_shell(Shell& shell, const Json& msg, std::shared_ptr<PendingReply> reply) {
  auto op = msg.find("op");
  if (op == msg.end() || !op->is_string()) return reply->send(error_reply(kBadMessageText));
  auto args_it = msg.find("args");
  const Json args = args_it != msg.end() && args_it->is_object() ? *args_it : Json::object();
  shell_op(shell, op->get<std::string>(), args, [reply](std::expected<OrderedJson, std::string> r) {
    OrderedJson out = OrderedJson::object();
    if (r) {
      out["ok"] = std::move(*r);
    } else {
      out["err"] = r.error();
    }
    reply->send(json::dump(out));
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const char* page = shell.view != nullptr ? webkit_web_view_get_uri(shell.view) : nullptr;
  if (page == nullptr || !app::is_app_uri(page) || shell.runtime == nullptr) {
    webkit_script_message_reply_return_error_message(reply, kRefusedText);
    return TRUE;
  }
  char* text = jsc_value_to_json(value, 0);
  // Half of a surrogate pair in a page string becomes U+FFFD, not a refused call.
  auto msg = json::parse_strict(json::replace_lone_surrogate_escapes(text != nullptr ? text : ""));
  g_free(text);
  if (!msg || !msg->is_object()) {
    webkit_script_message_reply_return_error_message(reply, kBadMessageText);
    return TRUE;
  }
  auto token = msg->find("token");
  if (token == msg->end() || !token->is_string() || token->get<std::string>() != shell.token) {
    webkit_script_message_reply_return_error_message(reply, kRefusedText);
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, shell.view);
  auto kind = msg->find("kind");
  const std::string k = kind != msg->end() && kind->is_string() ? kind->get<std::string>() : std::string();
  if (k == "invoke") {
    handle_invoke(shell, *msg, std::move(pending));
  } else if (k == "shell") {
    handle_shell(shell, *msg, std::move(pending));
  } else if (k == "collect") {
    webkit_web_view_send_message_to_page(shell.view, webkit_user_message_new(kCollectMessage, nullptr), nullptr,
                                         nullptr, nullptr);
    pending->send("{}");
  } else {
    pending->send(error_reply(kBadMessageText));
  }
  return TRUE;
}

}  // namespace

void on_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// The script declares only vennicBridge; the wrapper keeps even that name
// out of the page's global scope.
std::string bridge_script(const std::string& token) {
  return std::string("(function(){") + kBridgeScriptSource + "\nvennicBridge(window," + json::dump(Json(token)) +
         ");})();";
}

void connect_bridge(Shell& shell, WebKitUserContentManager* manager) {
  const std::string script = bridge_script(shell.token);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(manager, "script-message-with-reply-received::vennic", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vennic", nullptr);
}

void Shell::emit(std::string_view event, const OrderedJson& payload) {
  std::string script = "window.__VENNIC_INTERNAL__&&window.__VENNIC_INTERNAL__.event(" +
                       json::dump(OrderedJson(std::string(event))) + "," + json::dump(payload) + ")";
  on_main([this, script = std::move(script)] { run_script(script); });
}

void Shell::run_script(const std::string& script) {
  if (view == nullptr) return;
  // Scripts run only in a page of our own origin; after a refused or failed
  // navigation nothing else can be showing, but the check costs nothing.
  const char* page = webkit_web_view_get_uri(view);
  if (page == nullptr || !app::is_app_uri(page)) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace vennic::gtk

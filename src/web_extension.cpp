// The web process's extension of the program. It does two things the
// window asks of it by message:
// - "vennic-answer": a piece of a large answer of the bridge, in sealed
//   memory whose descriptor comes with the message. The answer is laid out
//   as texts, each ended by a NUL (json::answer_pieces): the answer with its
//   largest array left empty, then runs of that array's items, each an
//   array of its own; or the answer whole as one text. Each text is parsed
//   where it lies into the page's own value, the runs appended in order, and
//   after the last piece the value is handed to the bridge script
//   (`__VENNIC_INTERNAL__.answer(number, value)`). Each reply says whether
//   the piece read (the last one's: whether the page took the answer); a
//   piece that does not read drops the whole answer, and the window then
//   sends its text. The window writes the next piece while this one is
//   read. Parsing the mapped bytes directly spares the copies a reply's
//   text makes on its way into the page, and no string of the whole answer
//   is ever made in the page's heap; the engine copies a text it reads
//   three times, into fresh memory, and runs of a quarter megabyte reuse
//   the same memory where the whole text of a list of thumbnails would cost
//   more in fresh memory than the parse.
// - "vennic-collect": a whole garbage collection of the page's JavaScript
//   heap, sent after the page has taken a large answer. A large list parsed
//   while the heap is collected in steps ends in the old generation, where
//   the heap waits until it has about doubled before collecting it; the
//   copies an answer replaced would stay until then.
//
// Loaded by WebKit into every web process of our context (webview.cpp names
// the folder); it does nothing else. Built as its own module, outside the
// shell's library: it runs in the web process.
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/answer_piece.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kCollectMessage = "vennic-collect";
constexpr const char* kAnswerMessage = "vennic-answer";

using Collect = void (*)(JSContextRef);
using Release = void (*)();

// JavaScriptCore's synchronous whole collection and WebKit's return of the
// freed memory to the system, what its own handling of memory pressure does:
// both are exported but not in the public headers, so they are looked up.
// Without the first, the public call that hastens the next whole collection
// is used; without the second, the allocator returns the memory in its own
// time.
Collect collector() {
  static const Collect found = [] {
    if (void* f = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging")) return reinterpret_cast<Collect>(f);
    return &JSGarbageCollect;
  }();
  return found;
}

Release releaser() {
  static const Release found = reinterpret_cast<Release>(dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));
  return found;
}

// The page's top frame. Deprecated without a replacement: the frame is the
// only way to the page's JavaScript context from an extension.
WebKitFrame* main_frame(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Answers' memory not yet given back. Unmapping a large answer (and
// freeing it, when the window has let go first) takes tens of milliseconds
// on the main thread, and on a thread of its own it would stall the main
// thread's page faults as long; so it waits until the page has its answer:
// for the collection the page asks for after a large answer, or this long
// at most. Main thread only.
struct Held {
  void* mapped;
  std::size_t size;
  int fd;
};
constexpr guint kHoldAtMostMs = 1000;

std::vector<Held>& held() {
  static std::vector<Held> answers;
  return answers;
}

guint& release_timeout() {
  static guint id = 0;
  return id;
}

void release_held() {
  for (const Held& h : held()) {
    if (h.mapped != MAP_FAILED) munmap(h.mapped, h.size);
    if (h.fd >= 0) close(h.fd);
  }
  held().clear();
  if (release_timeout() != 0) g_source_remove(release_timeout());
  release_timeout() = 0;
}

// Keeps a piece's memory until the page has its answer (see Held).
void hold(void* mapped, std::size_t size, int fd) {
  held().push_back({mapped, size, fd});
  if (release_timeout() != 0) return;
  release_timeout() = g_timeout_add(
      kHoldAtMostMs,
      [](gpointer) -> gboolean {
        release_timeout() = 0;
        release_held();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Appends a run's items to the answer's array; false for an empty run (the
// whole text would not have read).
constexpr const char* kAppendRun =
    "(function (into, run) { for (let i = 0; i < run.length; i++) into.push(run[i]); return run.length > 0; })";
// How long an answer stays open for its next piece.
constexpr guint kOpenAtMostMs = 10000;

// The answer being read piece by piece: the value read so far and the
// array its runs go to, in the page's context it was begun in. Main thread
// only.
struct Reading {
  vennic::platform::PieceOrder order;
  WebKitWebPage* page = nullptr;
  JSCContext* context = nullptr;
  JSCValue* value = nullptr;
  JSCValue* into = nullptr;
  JSCValue* append = nullptr;
  guint timeout = 0;
};

Reading& reading() {
  static Reading r;
  return r;
}

// Leaves no answer open and nothing of the page's values held for one.
void drop_reading() {
  Reading& r = reading();
  r.order.close();
  if (r.timeout != 0) g_source_remove(r.timeout);
  r.timeout = 0;
  r.page = nullptr;
  g_clear_object(&r.append);
  g_clear_object(&r.into);
  g_clear_object(&r.value);
  g_clear_object(&r.context);
}

// Reads one text of the open answer: the first is the answer itself (with
// the array of `key`, when there is one, empty); every other one a run of
// that array, whose items are appended to it.
bool read_text(Reading& r, const char* text, const char* key) {
  if (r.value == nullptr) {
    r.value = jsc_value_new_from_json(r.context, text);
    if (r.value == nullptr) return false;
    if (key[0] == '\0') return true;
    if (!jsc_value_is_object(r.value)) return false;
    r.into = jsc_value_object_get_property(r.value, key);
    r.append = jsc_context_evaluate(r.context, kAppendRun, -1);
    return jsc_value_is_array(r.into) && r.append != nullptr && jsc_value_is_function(r.append);
  }
  JSCValue* run = jsc_value_new_from_json(r.context, text);
  JSCValue* appended = run != nullptr && jsc_value_is_array(run)
                           ? jsc_value_function_call(r.append, JSC_TYPE_VALUE, r.into, JSC_TYPE_VALUE, run, G_TYPE_NONE)
                           : nullptr;
  const bool read =
      appended != nullptr && jsc_context_get_exception(r.context) == nullptr && jsc_value_to_boolean(appended);
  if (appended != nullptr) g_object_unref(appended);
  if (run != nullptr) g_object_unref(run);
  return read;
}

// Gives the whole answer to the bridge script as `number`; false when the
// script is not there or refuses it.
bool hand_answer(JSCContext* context, JSCValue* value, double number) {
  bool taken = false;
  JSCValue* internal = jsc_context_get_value(context, "__VENNIC_INTERNAL__");
  if (jsc_value_is_object(internal) && jsc_value_object_has_property(internal, "answer")) {
    JSCValue* args[] = {jsc_value_new_number(context, number), value};
    JSCValue* result = jsc_value_object_invoke_methodv(internal, "answer", 2, args);
    taken = jsc_context_get_exception(context) == nullptr;
    if (result != nullptr) g_object_unref(result);
    g_object_unref(args[0]);
  }
  g_object_unref(internal);
  return taken;
}

// Reads a piece of the answer `number` (`count` texts, ending at `ends`)
// into the open answer, and on its last piece hands the answer over. False
// when the texts do not fit the memory, the piece comes out of order, the
// page's context is not the one the answer began in, or a text does not
// read; nothing of the answer is then kept, and no later piece of it reads.
bool read_piece(WebKitWebPage* page, const char* bytes, std::size_t size, guint64 number, const char* key,
                guint32 index, bool last, const guint64* ends, gsize count) {
  Reading& r = reading();
  if (index == 0) drop_reading();
  JSCContext* context = webkit_frame_get_js_context(main_frame(page));
  bool read = vennic::platform::texts_fit(bytes, size, ends, count) && r.order.accept(number, key, index, last, count);
  if (read && index == 0) {
    r.page = page;
    r.context = JSC_CONTEXT(g_object_ref(context));
  }
  read = read && r.page == page && r.context == context;
  g_object_unref(context);
  if (read) jsc_context_clear_exception(r.context);
  for (gsize k = 0; read && k < count; ++k) read = read_text(r, bytes + (k == 0 ? 0 : ends[k - 1] + 1), key);
  if (read && last) read = hand_answer(r.context, r.value, static_cast<double>(number));
  if (r.context != nullptr) jsc_context_clear_exception(r.context);
  if (!read || last) {
    drop_reading();
    return read;
  }
  // An answer whose next piece never comes (the window gone, or its page
  // replaced) is dropped in time.
  if (r.timeout != 0) g_source_remove(r.timeout);
  r.timeout = g_timeout_add(
      kOpenAtMostMs,
      [](gpointer) -> gboolean {
        reading().timeout = 0;
        drop_reading();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return true;
}

// The message's parameters: (number, key, index, last, ends); see
// read_piece. The reply says whether the piece read (the last: whether the
// page took the answer).
void on_answer(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  bool read = false;
  void* mapped = MAP_FAILED;
  std::size_t size = 0;
  int fd = -1;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tsubat)")) && fds != nullptr &&
      g_unix_fd_list_get_length(fds) == 1) {
    fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
    if (const auto sealed = vennic::platform::sealed_size(fd)) {
      size = *sealed;
      mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    guint64 number = 0;
    const char* key = nullptr;
    guint32 index = 0;
    gboolean last = FALSE;
    GVariant* ends = nullptr;
    g_variant_get(parameters, "(t&sub@at)", &number, &key, &index, &last, &ends);
    gsize count = 0;
    const auto* at = static_cast<const guint64*>(g_variant_get_fixed_array(ends, &count, sizeof(guint64)));
    if (mapped != MAP_FAILED) {
      read = read_piece(page, static_cast<const char*>(mapped), size, number, key, index, last != FALSE, at, count);
    } else {
      drop_reading();
    }
    g_variant_unref(ends);
  } else {
    drop_reading();
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kAnswerMessage, g_variant_new_boolean(read)));
  hold(mapped, size, fd);
}

void on_collect(WebKitWebPage* page) {
  release_held();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return;
  collector()(context);
  if (Release release = releaser()) release();
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (std::strcmp(name, kAnswerMessage) == 0) {
    on_answer(page, message);
  } else if (std::strcmp(name, kCollectMessage) == 0) {
    on_collect(page);
  } else {
    return FALSE;
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

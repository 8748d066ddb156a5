// The web process's extension of the program. It does two things the
// window asks of it by message:
// - "vennic-answer": a large answer of the bridge, its JSON text in sealed
//   memory whose descriptor comes with the message, is parsed here into the
//   page's own value and handed to the bridge script
//   (`__VENNIC_INTERNAL__.answer(number, value)`); the reply says whether the
//   page took it. Parsing the mapped bytes directly spares the copies a
//   reply's text makes on its way into the page, and no string of the whole
//   answer is ever made in the page's heap. Where the window cut the
//   answer's largest array into runs (its offsets come with the message),
//   each run is read on its own: the engine copies a text it reads three
//   times, into fresh memory, and runs of a quarter megabyte reuse the
//   same memory where the whole text of a list of thumbnails would cost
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
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kCollectMessage = "vennic-collect";
constexpr const char* kAnswerMessage = "vennic-answer";
// The seals without which the sender could still change the mapped bytes or
// cut the memory short under the parse.
constexpr int kNeededSeals = F_SEAL_SHRINK | F_SEAL_WRITE;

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

void release_held() {
  for (const Held& h : held()) {
    if (h.mapped != MAP_FAILED) munmap(h.mapped, h.size);
    if (h.fd >= 0) close(h.fd);
  }
  held().clear();
}

// Appends a run's items to the array read without them; false for an
// empty run (the whole text would not have read).
constexpr const char* kAppendRun =
    "(function (into, run) { for (let i = 0; i < run.length; i++) into.push(run[i]); return run.length > 0; })";

// The answer in `text` (`length` bytes, then a NUL): read whole when `at` is
// empty, or in runs of the array `key` at the offsets `at` (its "[", the
// commas between runs, its "]"). Null when the text does not read, or the
// offsets do not fit it.
JSCValue* read_answer(JSCContext* context, const char* text, std::size_t length, const char* key, const guint64* at,
                      gsize count) {
  if (count == 0) return jsc_value_new_from_json(context, text);
  if (count < 3 || key[0] == '\0') return nullptr;
  for (gsize k = 0; k < count; ++k) {
    const char expected = k == 0 ? '[' : k + 1 == count ? ']' : ',';
    if (at[k] >= length || (k > 0 && at[k] <= at[k - 1]) || text[at[k]] != expected) return nullptr;
  }
  std::string part(text, at[0] + 1);
  part.append(text + at[count - 1], length - at[count - 1]);
  JSCValue* value = jsc_value_new_from_json(context, part.c_str());
  JSCValue* into = value != nullptr && jsc_value_is_object(value) ? jsc_value_object_get_property(value, key) : nullptr;
  JSCValue* append = jsc_context_evaluate(context, kAppendRun, -1);
  bool read = into != nullptr && jsc_value_is_array(into) && append != nullptr && jsc_value_is_function(append);
  for (gsize k = 0; read && k + 1 < count; ++k) {
    part.assign(1, '[');
    part.append(text + at[k] + 1, at[k + 1] - at[k] - 1);
    part.push_back(']');
    JSCValue* run = jsc_value_new_from_json(context, part.c_str());
    JSCValue* appended = run != nullptr && jsc_value_is_array(run)
                             ? jsc_value_function_call(append, JSC_TYPE_VALUE, into, JSC_TYPE_VALUE, run, G_TYPE_NONE)
                             : nullptr;
    read = appended != nullptr && jsc_context_get_exception(context) == nullptr && jsc_value_to_boolean(appended);
    if (appended != nullptr) g_object_unref(appended);
    if (run != nullptr) g_object_unref(run);
  }
  if (append != nullptr) g_object_unref(append);
  if (into != nullptr) g_object_unref(into);
  if (!read && value != nullptr) g_clear_object(&value);
  return value;
}

// Reads the answer in `text` (see read_answer) in the page's context and
// gives it to the bridge script as `number`; false when it does not read or
// the script is not there or refuses it.
bool hand_answer(WebKitWebPage* page, const char* text, std::size_t length, double number, const char* key,
                 const guint64* at, gsize count) {
  JSCContext* context = webkit_frame_get_js_context(main_frame(page));
  jsc_context_clear_exception(context);
  JSCValue* value = read_answer(context, text, length, key, at, count);
  bool taken = false;
  JSCValue* internal = jsc_context_get_value(context, "__VENNIC_INTERNAL__");
  if (value != nullptr && jsc_value_is_object(internal) && jsc_value_object_has_property(internal, "answer")) {
    JSCValue* args[] = {jsc_value_new_number(context, number), value};
    JSCValue* result = jsc_value_object_invoke_methodv(internal, "answer", 2, args);
    taken = jsc_context_get_exception(context) == nullptr;
    if (result != nullptr) g_object_unref(result);
    g_object_unref(args[0]);
  }
  jsc_context_clear_exception(context);
  if (value != nullptr) g_object_unref(value);
  g_object_unref(internal);
  g_object_unref(context);
  return taken;
}

// The message's parameters: (number, key, offsets); see read_answer.
void on_answer(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  bool taken = false;
  void* mapped = MAP_FAILED;
  std::size_t size = 0;
  int fd = -1;
  if (parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tsat)")) && fds != nullptr &&
      g_unix_fd_list_get_length(fds) == 1) {
    fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
    struct stat st {};
    if (fd >= 0 && (fcntl(fd, F_GET_SEALS) & kNeededSeals) == kNeededSeals && fstat(fd, &st) == 0 && st.st_size >= 1) {
      size = static_cast<std::size_t>(st.st_size);
      mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    const auto* text = static_cast<const char*>(mapped);
    if (mapped != MAP_FAILED && text[size - 1] == '\0') {
      guint64 number = 0;
      const char* key = nullptr;
      GVariant* at = nullptr;
      g_variant_get(parameters, "(t&s@at)", &number, &key, &at);
      gsize count = 0;
      const auto* offsets = static_cast<const guint64*>(g_variant_get_fixed_array(at, &count, sizeof(guint64)));
      taken = hand_answer(page, text, size - 1, static_cast<double>(number), key, offsets, count);
      g_variant_unref(at);
    }
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kAnswerMessage, g_variant_new_boolean(taken)));
  held().push_back({mapped, size, fd});
  g_timeout_add(
      kHoldAtMostMs,
      [](gpointer) -> gboolean {
        release_held();
        return G_SOURCE_REMOVE;
      },
      nullptr);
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

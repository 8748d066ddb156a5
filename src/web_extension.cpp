// The web process's extension of the program. It does two things the
// window asks of it by message:
// - "vennic-answer": a large answer of the bridge, its JSON text in sealed
//   memory whose descriptor comes with the message, is parsed here into the
//   page's own value and handed to the bridge script
//   (`__VENNIC_INTERNAL__.answer(number, value)`); the reply says whether the
//   page took it. Parsing the mapped bytes directly spares the copies a
//   reply's text makes on its way into the page, and no string of the whole
//   answer is ever made in the page's heap.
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

// Parses the answer in `fd` (its JSON text and a NUL) in the page's context
// and gives it to the bridge script as `number`; false when the memory is
// not sealed, not a terminated text, not JSON, or the script is not there
// or refuses it.
bool hand_answer(WebKitWebPage* page, int fd, double number) {
  struct stat st {};
  if ((fcntl(fd, F_GET_SEALS) & kNeededSeals) != kNeededSeals || fstat(fd, &st) != 0 || st.st_size < 1) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  const char* text = static_cast<const char*>(mapped);
  JSCContext* context = webkit_frame_get_js_context(main_frame(page));
  jsc_context_clear_exception(context);
  JSCValue* value = text[size - 1] == '\0' ? jsc_value_new_from_json(context, text) : nullptr;
  munmap(mapped, size);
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

void on_answer(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* number = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  bool taken = false;
  if (number != nullptr && g_variant_is_of_type(number, G_VARIANT_TYPE_UINT64) && fds != nullptr &&
      g_unix_fd_list_get_length(fds) == 1) {
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate, ours to close
    if (fd >= 0) {
      taken = hand_answer(page, fd, static_cast<double>(g_variant_get_uint64(number)));
      close(fd);
    }
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kAnswerMessage, g_variant_new_boolean(taken)));
}

void on_collect(WebKitWebPage* page) {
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

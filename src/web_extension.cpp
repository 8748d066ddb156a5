// The web process's extension of the program: a whole garbage collection of
// the page's JavaScript heap when the window asks for one (the message
// "vennic-collect", sent after the page has taken a large answer). A large
// list parsed while the heap is collected in steps ends in the old
// generation, where the heap waits until it has about doubled before
// collecting it; the copies an answer replaced would stay until then.
//
// Loaded by WebKit into every web process of our context (webview.cpp names
// the folder); it does nothing else. Built as its own module, outside the
// shell's library: it runs in the web process.
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* kCollectMessage = "vennic-collect";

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

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kCollectMessage) != 0) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return TRUE;
  collector()(context);
  if (Release release = releaser()) release();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

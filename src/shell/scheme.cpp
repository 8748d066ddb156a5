// The app scheme: vennic://localhost/ answered from the embedded table.
#include <libsoup/soup.h>

#include "app/origin.h"
#include "shell/shell.h"

namespace vennic::gtk {
namespace {

constexpr const char* kNotFound = "Not found";

void fail(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only the app's own host is served; vennic://other/ is no origin of ours.
  auto path = app::app_path(uri != nullptr ? uri : "");
  if (!path) return fail(request, kNotFound);
  auto asset = app::assets::serve(shell->config.assets, *path);
  if (!asset) return fail(request, kNotFound);

  const auto size = static_cast<gssize>(asset->body.size());
  // The bytes object owns the decompressed body until the stream is done.
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string csp(app::kContentSecurityPolicy);
  // These headers replace the response's own, so the type goes in too.
  soup_message_headers_append(headers, "Content-Type", asset->media_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_app_scheme(Shell& shell, WebKitWebContext* context) {
  const std::string scheme(app::kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace vennic::gtk

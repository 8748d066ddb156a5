// The model list of the service (GET {base}/models).
#include <algorithm>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "models/json.h"
#include "models/utf8.h"
#include "nanogpt/key_mask.h"
#include "nanogpt/nanogpt.h"

namespace vennic::nanogpt {

namespace {

using json::Json;

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

// One entry: "id" required and a string; "ownedBy" optional but, when
// present, a string (null included is refused). Lists in the common
// OpenAI form name the owner "owned_by": it is read when "ownedBy" is
// absent, and only when it is a string, so a list that was readable while
// that key went unread stays readable. Other keys are ignored.
std::expected<models::ModelInfo, std::string> read_entry(const Json& v) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "struct ModelInfo"));
  auto id = v.find("id");
  if (id == v.end()) return std::unexpected(missing_field("id"));
  auto id_text = json::read_string(*id);
  if (!id_text) return std::unexpected(id_text.error());
  models::ModelInfo info;
  info.id = std::move(*id_text);
  info.owned_by = std::string();
  if (auto owner = v.find("ownedBy"); owner != v.end()) {
    auto owner_text = json::read_string(*owner);
    if (!owner_text) return std::unexpected(owner_text.error());
    info.owned_by = std::move(*owner_text);
  } else if (auto snake = v.find("owned_by"); snake != v.end() && snake->is_string()) {
    info.owned_by = snake->get<std::string>();
  }
  return info;
}

}  // namespace

std::expected<std::vector<models::ModelInfo>, std::string> parse_models(std::string_view body) {
  auto fail = [](std::string_view why) { return std::unexpected(fmt::format("{}{}", kUnreadableModelsPrefix, why)); };
  auto doc = json::parse_strict(body);
  if (!doc) return fail(doc.error());
  if (!doc->is_object()) return fail(json::invalid_type(*doc, "struct ModelsResponse"));
  auto data = doc->find("data");
  if (data == doc->end()) return fail(missing_field("data"));
  if (!data->is_array()) return fail(json::invalid_type(*data, "a sequence"));

  std::vector<models::ModelInfo> kept;
  for (const auto& item : *data) {
    auto entry = read_entry(item);
    if (!entry) return fail(entry.error());
    if (utf8::is_blank(entry->id)) continue;
    const bool seen = std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.id == entry->id; });
    if (!seen) kept.push_back(std::move(*entry));
  }
  std::vector<std::pair<std::string, models::ModelInfo>> keyed;
  keyed.reserve(kept.size());
  for (auto& m : kept)
    keyed.emplace_back(utf8::lower(m.id), std::move(m));  // ids compared, never answered, lower-cased
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<models::ModelInfo> out;
  out.reserve(keyed.size());
  for (auto& [lower, m] : keyed) out.push_back(std::move(m));
  return out;
}

std::expected<std::vector<models::ModelInfo>, std::string> list_models(const net::HttpClient& client,
                                                                       std::string_view base, std::string_view key) {
  net::Request req;
  req.method = "GET";
  req.url = fmt::format("{}/models", base);
  if (!utf8::is_blank(key)) req.headers.push_back(authorization(key));
  auto response = client.send(req);
  if (!response) return std::unexpected(net_error(response.error().message));
  auto checked = check(std::move(*response));
  if (!checked) return std::unexpected(checked.error());
  auto body = checked->read_all();
  if (!body) return std::unexpected(fmt::format("{}{}", kUnreadableModelsPrefix, body.error().message));
  return parse_models(*body);
}

}  // namespace vennic::nanogpt

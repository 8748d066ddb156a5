// The settings and API-key commands, and the model commands that use them
// (settings/models.h). The model commands ask the service and run on the
// async pool; the rest are synchronous, and set_api_key and has_api_key use
// no state.
#include <filesystem>
#include <system_error>

#include "command/command.h"
#include "security/security.h"
#include "settings/models.h"
#include "settings/settings.h"

namespace vennic::settings {

void register_commands(command::CommandTable& t) {
  using command::Invocation;
  using command::Mode;
  using command::Reply;
  t.add("list_models", Mode::Async, {}, [](Invocation& in) -> Reply {
    auto list = list_models(in.state());
    if (!list) return std::unexpected(list.error());
    return models::to_json(*list);
  });
  t.add("test_api_key", Mode::Async, {"key", "model", "baseUrl"}, [](Invocation& in) -> Reply {
    VTRY(key, in.optional_text("key"));
    VTRY(model, in.optional_text("model"));
    VTRY(base_url, in.optional_text("baseUrl"));
    auto r = test_api_key(in.state(), key, model, base_url);
    if (!r) return std::unexpected(r.error());
    return *r;
  });
  t.add("get_settings", Mode::Sync, {},
        [](Invocation& in) -> Reply { return get_settings(in.state().data_paths.db_path); });
  t.add("save_settings", Mode::Sync, {"settings"}, [](Invocation& in) -> Reply {
    VTRY(s, in.record<Settings>("settings", &read_settings));
    if (auto r = save_settings(in.state().data_paths.db_path, s); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("set_api_key", Mode::Sync, {"key"}, [](Invocation& in) -> Reply {
    VTRY(key, in.text("key"));
    if (auto r = set_api_key(key); !r) return std::unexpected(r.error());
    return nullptr;
  });
  t.add("has_api_key", Mode::Sync, {}, [](Invocation&) -> Reply { return has_api_key(); });
  t.add("delete_all_settings_and_key", Mode::Sync, {}, [](Invocation& in) -> Reply {
    const auto& paths = in.state().data_paths;
    if (auto r = delete_all_settings_and_key(paths.db_path); !r) return std::unexpected(r.error());
    // The heartbeat's id and date go too (best effort, like every removal
    // after a deletion): the app is back at its first run.
    for (const auto* file : {&paths.install_id_path, &paths.last_ping_path}) {
      std::error_code ec;
      std::filesystem::remove(*file, ec);
    }
    // With the PIN gone, its wrong-entry count goes too (only an unlocked
    // app can get here).
    security::clear_attempts(in.state());
    return nullptr;
  });
}

}  // namespace vennic::settings

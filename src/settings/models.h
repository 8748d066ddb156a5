// The model list and the key test: what the front end asks the service
// before any chat exists. Neither stores anything.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "command/command.h"
#include "models/records.h"
#include "state/app_state.h"

namespace vennic::settings {

inline constexpr std::string_view kKeyWorks = "Ключ работает";
inline constexpr std::string_view kNoTestModel = "Сначала выберите модель для проверки";

// The service's models; a missing or unreadable stored key is no error:
// the list is then asked for without authorisation.
[[nodiscard]] std::expected<std::vector<models::ModelInfo>, std::string> list_models(const state::AppState& st);

// One tiny whole completion ("ping", temperature 0, 8 tokens) with the
// given key (else the stored one) and model (else the translation model),
// sent to `base_url` when given (the address being edited, read as the
// stored setting would be: blank = the service's own address), else to the
// stored address.
[[nodiscard]] std::expected<std::string, std::string> test_api_key(
    const state::AppState& st, const std::optional<std::string>& key, const std::optional<std::string>& model,
    const std::optional<std::string>& base_url = std::nullopt);

}  // namespace vennic::settings

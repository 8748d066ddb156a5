#include "security/pin_record.h"

#include "models/utf8.h"
#include "platform/secret_store.h"

namespace vennic::security {

std::expected<std::optional<std::string>, std::string> read_record() {
  auto item = platform::secret_store()->get(kPinAccount);
  if (!item) return std::unexpected(item.error());
  if (!item->has_value() || utf8::is_blank(**item)) return std::optional<std::string>{};
  return item;
}

std::expected<void, std::string> delete_pin() { return platform::secret_store()->remove(kPinAccount); }

}  // namespace vennic::security

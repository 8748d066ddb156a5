// The API key and the PIN record in a real Secret Service (a private
// gnome-keyring on a private bus), and the start-up lock when no store can
// be reached at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "invoke.h"
#include "secret_service_rig.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::run_invoke;

// Sends batches of commands to the app and checks the answers, then inspects the stored items with
// secret-tool, a separate client of the same service. The fixture holds one private service and
// one data folder for a whole test, so what one invoke stores is what the next finds; its tests
// are skipped when that service cannot be had. The last test needs no service: it points the bus
// address at a path that does not exist and expects the app to stay locked.
const std::string kKey = "sk-live-4f1c9e2b7a";

// Whether `needle` occurs in any file below `dir` (database, WAL, keyrings).
bool found_in_files(const std::string& dir, const std::string& needle) {
  // With an error code the iterator becomes the end iterator on failure instead of throwing, so a
  // folder that cannot be opened gives false.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec || !it->is_regular_file()) continue;
    std::ifstream f(it->path(), std::ios::binary);
    // The whole file is read as one string, so a match cannot be split between two reads. The
    // extra parentheses keep this from being parsed as a function declaration.
    const std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (content.find(needle) != std::string::npos) return true;
  }
  return false;
}

class RealSecretStore : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running.
  void SetUp() override {
    if (!rig_.skip_reason().empty()) GTEST_SKIP() << "no private Secret Service: " << rig_.skip_reason();
  }
  // Passes no --memory-secrets, and hands the app the rig's environment so that it talks to the
  // private bus.
  test::InvokeResult invoke(const std::vector<std::string>& calls, const std::vector<std::string>& args = {}) {
    auto r = run_invoke(app_.path(), calls, args, rig_.env());
    // Output is gathered over all runs of a test, so one search at the end covers each of them.
    all_output_ += r.raw_stdout;
    return r;
  }
  // The two attributes must equal those the app stores under, or nothing matches. A missing item
  // reads as an empty string.
  std::string lookup(const char* account) {
    return rig_.run({"secret-tool", "lookup", "service", "com.vennic.desktop", "account", account}).out;
  }
  test::SecretServiceRig rig_;
  test::TempDir app_;
  std::string all_output_;
};

TEST_F(RealSecretStore, ApiKeyIsStoredDetectedReadAndDeletedAndNeverShown) {
  auto r = invoke({call_line("has_api_key"), call_line("set_api_key", {{"key", "  " + kKey + " \n"}}),
                   call_line("has_api_key"), call_line("get_settings"), call_line("set_api_key", {{"key", "   "}}),
                   call_line("has_api_key")});
  ASSERT_EQ(r.lines.size(), 6u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", false}}));
  EXPECT_EQ(r.lines[1], json({{"ok", nullptr}}));
  EXPECT_EQ(r.lines[2], json({{"ok", true}}));
  EXPECT_EQ(r.lines[3]["ok"]["hasApiKey"], true);
  // A blank key is refused, and the next answer shows that the refusal left the stored key in
  // place.
  EXPECT_EQ(r.lines[4], json({{"err", "Ключ пустой"}}));
  EXPECT_EQ(r.lines[5], json({{"ok", true}}));
  // Another client of the same service reads the item: stored trimmed.
  EXPECT_EQ(lookup("nano-gpt"), kKey);

  // A second key replaces the first rather than adding an item.
  r = invoke({call_line("set_api_key", {{"key", kKey + "-2"}}), call_line("has_api_key")});
  EXPECT_EQ(r.lines.at(1), json({{"ok", true}}));
  EXPECT_EQ(lookup("nano-gpt"), kKey + "-2");

  // Deleting twice: the second finds nothing to delete and still succeeds.
  r = invoke(
      {call_line("delete_all_settings_and_key"), call_line("has_api_key"), call_line("delete_all_settings_and_key")});
  ASSERT_EQ(r.lines.size(), 3u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", nullptr}}));
  EXPECT_EQ(r.lines[1], json({{"ok", false}}));
  EXPECT_EQ(r.lines[2], json({{"ok", nullptr}}));
  // Asks the service itself, so the item is really gone and not merely reported as absent.
  EXPECT_EQ(lookup("nano-gpt"), "");

  // The second key is the first with "-2" appended, so searching for the first finds either. Text
  // read through lookup() is not part of all_output_ and cannot trip this check.
  EXPECT_EQ(all_output_.find(kKey), std::string::npos);
  EXPECT_FALSE(found_in_files(app_.path(), kKey));
  EXPECT_FALSE(found_in_files(rig_.keyring_dir(), kKey)) << "the keyring file must be encrypted";
}

TEST_F(RealSecretStore, BlankItemsCountAsNone) {
  // The blank values are planted with secret-tool because set_api_key would refuse them. A blank
  // PIN record must not lock the app, since no PIN could open it.
  for (const char* account : {"nano-gpt", "app-pin"})
    ASSERT_EQ(
        rig_.run({"secret-tool", "store", "--label=blank", "service", "com.vennic.desktop", "account", account}, " \t ")
            .exit_code,
        0);
  auto r = invoke({call_line("has_api_key"), call_line("security_status")});
  ASSERT_EQ(r.lines.size(), 2u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", false}}));
  EXPECT_EQ(r.lines[1], json({{"ok", {{"pinEnabled", false}, {"locked", false}}}}));
}

TEST_F(RealSecretStore, StoredPinLocksTheNextStart) {
  auto r = invoke({call_line("set_pin", {{"pin", "2580"}})});
  ASSERT_EQ(r.lines.at(0), json({{"ok", nullptr}}));
  const std::string record = lookup("app-pin");
  // 10 characters of "v1$100000$", 32 hex digits of salt, one "$" and 64 hex digits of hash make
  // 107.
  EXPECT_EQ(record.size(), 107u);
  EXPECT_TRUE(record.starts_with("v1$100000$")) << record;

  // A new run has only the stored record to go by: settings are refused until verify_pin succeeds,
  // then the same call is answered.
  r = invoke({call_line("security_status"), call_line("get_settings"), call_line("verify_pin", {{"pin", "2580"}}),
              call_line("get_settings")});
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", {{"pinEnabled", true}, {"locked", true}}}}));
  EXPECT_EQ(r.lines[1], json({{"err", "Приложение заблокировано. Введите PIN."}}));
  EXPECT_EQ(r.lines[2], json({{"ok", nullptr}}));
  EXPECT_TRUE(r.lines[3].contains("ok"));
}

TEST_F(RealSecretStore, ANewPinReplacesARecordKeptInAnotherCollection) {
  // "1234" with 1 iteration, left in the session collection (by an older
  // default collection, say); the app then writes to the default one.
  const std::string old_record =
      "v1$1$00112233445566778899aabbccddeeff$8c8fb15e510c23192b9ecceb9cc163a6062c5c05faa10a68d900fe73cb0af2f3";
  ASSERT_EQ(rig_.run({"secret-tool", "store", "--label=old", "--collection=/org/freedesktop/secrets/collection/session",
                      "service", "com.vennic.desktop", "account", "app-pin"},
                     old_record)
                .exit_code,
            0);
  // The old record must first verify, then serve as the current PIN for the change. Locking again
  // makes the last two entries show which PIN now counts.
  auto r = invoke({call_line("verify_pin", {{"pin", "1234"}}),
                   call_line("set_pin", {{"pin", "5678"}, {"currentPin", "1234"}}), call_line("lock_app"),
                   call_line("verify_pin", {{"pin", "1234"}}), call_line("verify_pin", {{"pin", "5678"}})});
  ASSERT_EQ(r.lines.size(), 5u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", nullptr}}));
  EXPECT_EQ(r.lines[1], json({{"ok", nullptr}}));
  EXPECT_EQ(r.lines[3], json({{"err", "Неверный PIN"}}));
  EXPECT_EQ(r.lines[4], json({{"ok", nullptr}}));
  // Without --all only the first match is printed, and a leftover second record would go
  // unnoticed.
  const auto items =
      rig_.run({"secret-tool", "search", "--all", "service", "com.vennic.desktop", "account", "app-pin"});
  std::size_t count = 0;
  // Each item found is printed under its object path in brackets, so "[/" occurs once per item.
  // ++p steps past the hit, or find would return it forever.
  for (std::size_t p = 0; (p = items.out.find("[/", p)) != std::string::npos; ++p) ++count;
  EXPECT_EQ(count, 1u) << items.out;
}

TEST_F(RealSecretStore, LockedKeyringFailsClosed) {
  auto r = invoke({call_line("set_pin", {{"pin", "2580"}}), call_line("set_api_key", {{"key", kKey}})});
  ASSERT_EQ(r.lines.size(), 2u) << r.raw_stdout;
  // Both items must exist before the lock, and a failed lock ends the test, as the answers below
  // would then come from readable items.
  ASSERT_TRUE(rig_.lock_default_collection());
  // No prompt can be shown here, so the items stay locked: the app starts
  // locked, and neither PIN entry nor the key read treats that as "none".
  r = invoke({call_line("security_status"), call_line("verify_pin", {{"pin", "2580"}}), call_line("get_settings"),
              call_line("disable_pin", {{"currentPin", "2580"}})});
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", {{"pinEnabled", true}, {"locked", true}}}}));
  ASSERT_TRUE(r.lines[1].contains("err")) << r.lines[1];
  // Only the prefix is fixed; the store's own error text follows it. verify_pin gets as far as the
  // store, while the two calls after it are turned away by the app lock.
  EXPECT_TRUE(r.lines[1]["err"].get<std::string>().starts_with("Не удалось прочитать PIN из Keychain: ")) << r.lines[1];
  EXPECT_EQ(r.lines[2], json({{"err", "Приложение заблокировано. Введите PIN."}}));
  EXPECT_EQ(r.lines[3], json({{"err", "Приложение заблокировано. Введите PIN."}}));
}

TEST(UnreachableSecretStore, StartsLockedAndReportsTheStoreText) {
  test::TempDir app;
  const test::EnvList env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vennic-test-bus"}, {"DISPLAY", ""}};
  auto r = run_invoke(app.path(),
                      {call_line("security_status"), call_line("verify_pin", {{"pin", "1234"}}),
                       call_line("reset_pin_with_system_auth"), call_line("security_status")},
                      {"--device-auth", "allow"}, env);
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], json({{"ok", {{"pinEnabled", true}, {"locked", true}}}}));
  const auto verify = r.lines[1].value("err", "");
  // size() counts UTF-8 bytes. The prefix takes 56 (19 Cyrillic letters at two bytes each and 18
  // ASCII characters), so more than 60 means that some store text follows it.
  EXPECT_TRUE(verify.starts_with("Не удалось открыть Keychain для PIN: ") && verify.size() > 60) << verify;
  // Authenticated, but the record cannot be deleted: the app stays locked.
  EXPECT_TRUE(r.lines[2].value("err", "").starts_with("Не удалось открыть Keychain для PIN: ")) << r.lines[2];
  EXPECT_EQ(r.lines[3], json({{"ok", {{"pinEnabled", true}, {"locked", true}}}}));
}

}  // namespace
}  // namespace vennic

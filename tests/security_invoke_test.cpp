// The security commands through the real gate and dispatcher, with the
// in-memory store and the scripted device-owner check.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "invoke.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;
using test::run_invoke;

// "1234" with 1 iteration over the salt 00112233445566778899aabbccddeeff.
const std::string kRecord1234 =
    "v1$1$00112233445566778899aabbccddeeff$8c8fb15e510c23192b9ecceb9cc163a6062c5c05faa10a68d900fe73cb0af2f3";

json ok(json v = nullptr) { return {{"ok", v}}; }
json err(const std::string& t) { return {{"err", t}}; }
json status(bool pin, bool locked) { return ok({{"pinEnabled", pin}, {"locked", locked}}); }

TEST(SecurityCommands, PinLifecycleWithLockOut) {
  test::TempDir dir;
  std::vector<std::string> calls = {call_line("security_status"), call_line("set_pin", {{"pin", "1357"}}),
                                    call_line("lock_app"), call_line("list_chats"),
                                    call_line("verify_pin", {{"pin", "13579"}})};
  for (int i = 0; i < 5; ++i) calls.push_back(call_line("verify_pin", {{"pin", "0000"}}));
  calls.push_back(call_line("verify_pin", {{"pin", "1357"}}));
  calls.push_back(call_line("security_status"));
  auto r = run_invoke(dir.path(), calls, {"--memory-secrets"});
  ASSERT_EQ(r.lines.size(), calls.size()) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], status(false, false));
  EXPECT_EQ(r.lines[1], ok());
  EXPECT_EQ(r.lines[2], ok());
  EXPECT_EQ(r.lines[3], err("Приложение заблокировано. Введите PIN."));
  EXPECT_EQ(r.lines[4], err("PIN должен состоять из 4 цифр"));
  for (int i = 5; i < 9; ++i) EXPECT_EQ(r.lines[i], err("Неверный PIN")) << i;
  EXPECT_EQ(r.lines[9], err("Слишком много попыток. Повторите через 30 с."));
  const std::string countdown = r.lines[10].value("err", "");
  EXPECT_TRUE(countdown == "Слишком много попыток. Повторите через 29 с." ||
              countdown == "Слишком много попыток. Повторите через 30 с.")
      << countdown;
  EXPECT_EQ(r.lines[11], status(true, true));
  // The record's keys in field order (the parsed lines above are sorted).
  EXPECT_NE(r.raw_stdout.find(R"({"ok":{"pinEnabled":true,"locked":true}})"), std::string::npos) << r.raw_stdout;
}

TEST(SecurityCommands, StartsLockedWithAStoredRecordAndRejectsACorruptOne) {
  test::TempDir dir;
  auto r =
      run_invoke(dir.path(),
                 {call_line("security_status"), call_line("get_settings"), call_line("verify_pin", {{"pin", "1234"}}),
                  call_line("security_status"), call_line("set_pin", {{"pin", "9999"}}),
                  call_line("set_pin", {{"pin", "9999"}, {"currentPin", nullptr}}),
                  call_line("disable_pin", {{"currentPin", "4321"}}), call_line("disable_pin"),
                  call_line("disable_pin", {{"currentPin", "1234"}}), call_line("security_status")},
                 {"--memory-secret", "app-pin=" + kRecord1234});
  ASSERT_EQ(r.lines.size(), 10u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], status(true, true));
  EXPECT_EQ(r.lines[1], err("Приложение заблокировано. Введите PIN."));
  EXPECT_EQ(r.lines[2], ok());
  EXPECT_EQ(r.lines[3], status(true, false));
  EXPECT_EQ(r.lines[4], err("Введите текущий PIN"));
  EXPECT_EQ(r.lines[5], err("Введите текущий PIN"));
  EXPECT_EQ(r.lines[6], err("Неверный PIN"));
  EXPECT_EQ(r.lines[7], err("invalid args `currentPin` for command `disable_pin`: command disable_pin missing "
                            "required key currentPin"));
  EXPECT_EQ(r.lines[8], ok());
  EXPECT_EQ(r.lines[9], status(false, false));

  r = run_invoke(dir.path(), {call_line("security_status"), call_line("verify_pin", {{"pin", "1234"}})},
                 {"--memory-secret", "app-pin=v1$1$00$zz"});
  ASSERT_EQ(r.lines.size(), 2u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], status(true, true));
  EXPECT_EQ(r.lines[1], err("Сохранённый PIN повреждён"));

  r = run_invoke(dir.path(), {call_line("security_status")}, {"--memory-secret", "app-pin= \t"});
  EXPECT_EQ(r.lines.at(0), status(false, false));
}

TEST(SecurityCommands, ResetWithEveryDeviceOwnerOutcome) {
  struct Case {
    const char* mode;
    json reset_answer;
    bool unlocked;
  } cases[] = {
      {"allow", ok(), true},
      {"deny", err("Системная авторизация не пройдена"), false},
      {"unavailable", err("Система авторизации недоступна"), false},
      {"hang", err("Системная авторизация не завершилась"), false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    auto r =
        run_invoke(dir.path(), {call_line("reset_pin_with_system_auth"), call_line("security_status")},
                   {"--memory-secret", "app-pin=" + kRecord1234, "--device-auth", c.mode, "--auth-limit-ms", "200"});
    ASSERT_EQ(r.lines.size(), 2u) << c.mode << ": " << r.raw_stdout;
    EXPECT_EQ(r.lines[0], c.reset_answer) << c.mode;
    EXPECT_EQ(r.lines[1], c.unlocked ? status(false, false) : status(true, true)) << c.mode;
  }
  // No record: nobody is asked (a hanging check would time out otherwise).
  test::TempDir dir;
  auto r = run_invoke(dir.path(),
                      {call_line("lock_app"), call_line("verify_pin", {{"pin", "1234"}}),
                       call_line("reset_pin_with_system_auth"), call_line("security_status")},
                      {"--memory-secrets", "--device-auth", "hang", "--auth-limit-ms", "60000"});
  ASSERT_EQ(r.lines.size(), 4u) << r.raw_stdout;
  EXPECT_EQ(r.lines[1], err("Неверный PIN"));
  EXPECT_EQ(r.lines[2], ok());
  EXPECT_EQ(r.lines[3], status(false, false));
}

// Restarting the app between guesses used to reset the count (all 10,000
// PINs fell in minutes): the failures and the lock-out end are kept in the
// data folder, and a record that cannot be read counts as a lock-out.
TEST(SecurityCommands, TheLockOutSurvivesARestart) {
  test::TempDir dir;
  const std::vector<std::string> seeded = {"--memory-secret", "app-pin=" + kRecord1234, "--lockout-ms", "2500"};
  const auto wrong = call_line("verify_pin", {{"pin", "0000"}});
  const auto right = call_line("verify_pin", {{"pin", "1234"}});
  const auto lines = [&](const std::vector<std::string>& calls, const std::vector<std::string>& args) {
    auto r = run_invoke(dir.path(), calls, args);
    EXPECT_EQ(r.lines.size(), calls.size()) << r.raw_stdout;
    return r.lines;
  };
  const auto too_many = [](const json& line) {
    return line.value("err", "").starts_with("Слишком много попыток. Повторите через ");
  };

  // Three wrong entries, a restart, two more: the fifth locks out.
  auto r = lines({wrong, wrong, wrong}, seeded);
  for (const auto& l : r) EXPECT_EQ(l, err("Неверный PIN"));
  r = lines({wrong, wrong}, seeded);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], err("Неверный PIN"));
  EXPECT_EQ(r[1], err("Слишком много попыток. Повторите через 2 с."));
  const auto locked_at = std::chrono::steady_clock::now();
  // After a restart even the right PIN waits for the end of the lock-out.
  r = lines({right, call_line("security_status")}, seeded);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(too_many(r[0])) << r[0];
  EXPECT_EQ(r[1], status(true, true));
  std::this_thread::sleep_until(locked_at + std::chrono::milliseconds(2600));
  // Once it has passed, the count starts over and the right PIN opens.
  r = lines({wrong, right, call_line("security_status")}, seeded);
  EXPECT_EQ(r, (std::vector<json>{err("Неверный PIN"), ok(), status(true, false)}));
  // The right PIN cleared the count: four wrong entries after a restart do
  // not lock out.
  r = lines({wrong, wrong, wrong, wrong}, seeded);
  for (const auto& l : r) EXPECT_EQ(l, err("Неверный PIN"));
  r = lines({right}, seeded);
  EXPECT_EQ(r, std::vector<json>{ok()});

  // A damaged record is a full lock-out (30 s here) from the file's time,
  // and a lock-out end far ahead (a clock set back) is one full lock-out...
  const std::string record = dir.path() + "/pin-attempts.json";
  const std::vector<std::string> normal = {"--memory-secret", "app-pin=" + kRecord1234};
  const auto hour_ahead = std::chrono::duration_cast<std::chrono::milliseconds>(
      (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch());
  for (const std::string damaged :
       {std::string("{\"failures\":"), std::string("\xff\xfe"), std::string("{\"failures\":-1,\"lockedUntil\":null}"),
        "{\"failures\":0,\"lockedUntil\":" + std::to_string(hour_ahead.count()) + "}"}) {
    { std::ofstream(record, std::ios::binary | std::ios::trunc) << damaged; }
    r = lines({right}, normal);
    ASSERT_EQ(r.size(), 1u);
    const auto text = r[0].value("err", "");
    EXPECT_TRUE(text == "Слишком много попыток. Повторите через 30 с." ||
                text == "Слишком много попыток. Повторите через 29 с.")
        << damaged << " -> " << r[0];
  }
  // ...while a damaged one written long ago has passed.
  { std::ofstream(record, std::ios::binary | std::ios::trunc) << "{"; }
  std::filesystem::last_write_time(record, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
  r = lines({right}, normal);
  EXPECT_EQ(r, std::vector<json>{ok()});
}

TEST(SecurityCommands, PolkitWithoutASystemBusIsUnavailable) {
  test::TempDir dir;
  auto r = run_invoke(dir.path(), {call_line("reset_pin_with_system_auth"), call_line("security_status")},
                      {"--memory-secret", "app-pin=" + kRecord1234},
                      {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vennic-test-system-bus"}});
  ASSERT_EQ(r.lines.size(), 2u) << r.raw_stdout;
  EXPECT_EQ(r.lines[0], err("Система авторизации недоступна"));
  EXPECT_EQ(r.lines[1], status(true, true));
}

}  // namespace
}  // namespace vennic

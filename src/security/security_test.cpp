/*
 * Tests the PIN lock, the count of wrong entries and the device-owner check that resets a
 * forgotten PIN. The fixture builds the application state by hand and plugs a memory secret store
 * and fake authenticators into slots the tested functions read, so the tests share those slots and
 * TearDown must clear them. Time reaches verify_pin as an argument, which lets a test walk through
 * a 30 s lock-out without waiting. Error texts are compared because they show which check refused
 * and so fix the order of the checks.
 */
#include "security/security.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "platform/device_auth.h"
#include "platform/secret_store.h"
#include "security/pin_record.h"

namespace vennic::security {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Expected at the moment the lock-out begins, while all 30 s are still left.
constexpr const char* kLockout30 = "Слишком много попыток. Повторите через 30 с.";

// A store that is reachable but cannot read or delete (a locked keyring).
class UnreadableStore final : public platform::SecretStore {
 public:
  // Succeeds on purpose: a failed connection has its own error text, and these tests want the ones
  // for a failed read and a failed delete.
  std::expected<void, std::string> connect() override { return {}; }
  std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
    return std::unexpected(std::string("collection is locked"));
  }
  std::expected<void, std::string> set(std::string_view, std::string_view) override {
    return std::unexpected(std::string("collection is locked"));
  }
  std::expected<void, std::string> remove(std::string_view) override {
    return std::unexpected(std::string("collection is locked"));
  }
};

// Counts the checks it was asked for and answers with the wrapped fake.
class CountingAuth final : public platform::DeviceAuthenticator {
 public:
  explicit CountingAuth(platform::FakeAuth mode) : inner_(platform::make_fake_authenticator(mode)) {}
  std::unique_ptr<platform::AuthRequest> start(std::string reason, platform::AuthDone done) override {
    // Counted before the call is passed on, so a check that is denied or never finishes counts
    // too.
    ++starts;
    // Copied here because the next line moves the text away.
    last_reason = reason;
    return inner_->start(std::move(reason), std::move(done));
  }
  // Atomic so that a start made on another thread does not race with the test reading the count.
  std::atomic<int> starts{0};
  std::string last_reason;

 private:
  std::shared_ptr<platform::DeviceAuthenticator> inner_;
};

// Cannot start a check at all, as when no thread can be created for it.
class ThrowingAuth final : public platform::DeviceAuthenticator {
 public:
  std::unique_ptr<platform::AuthRequest> start(std::string, platform::AuthDone) override {
    // Thrown out of start instead of being reported through the callback, to show that the caller
    // turns an exception into an error result.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
  }
};

class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fresh shared objects for each test, so no lock, count or cancel token carries over.
    st_.locked = std::make_shared<std::atomic<bool>>(false);
    st_.pin_attempts = std::make_shared<state::Guarded<state::PinAttempts>>();
    st_.cancels = std::make_shared<state::Guarded<std::map<std::string, state::CancelToken>>>();
    // The test keeps its own pointer to the store, to plant records and look at them without going
    // through the PIN functions.
    store_ = platform::make_memory_secret_store();
    platform::use_secret_store(store_);
  }
  void TearDown() override {
    platform::use_secret_store(nullptr);
    platform::use_device_authenticator(nullptr);
    // The limit outlives the fixture; without this, the 150 ms set by one test would apply to the
    // tests after it.
    set_auth_time_limit(kAuthTimeLimit);
  }
  // Each call installs a new authenticator whose count starts at 0; the returned pointer lets the
  // test read it afterwards.
  std::shared_ptr<CountingAuth> use_auth(platform::FakeAuth mode) {
    auto a = std::make_shared<CountingAuth>(mode);
    platform::use_device_authenticator(a);
    return a;
  }
  std::string verify_error(const char* pin, Clock::time_point at) {
    // Success becomes a text as well, so one comparison covers both outcomes and a failing test
    // prints the message it got.
    auto r = verify_pin(st_, pin, at);
    return r ? std::string("<ok>") : r.error();
  }
  std::uint32_t failures() {
    return st_.pin_attempts->with_lock([](const state::PinAttempts& a) { return a.failures; });
  }
  // Sets only the number, without going through verify_pin, so no lock-out starts.
  void set_failures(std::uint32_t n) {
    st_.pin_attempts->with_lock([n](state::PinAttempts& a) { a.failures = n; });
  }

  state::AppState st_;
  std::shared_ptr<platform::SecretStore> store_;
  // Declared last and therefore destroyed first, while the state and the store still exist.
  state::TaskPool pool_{1, 2};
};

TEST_F(Security, LockStopsEveryCreatorRequestAndNothingElse) {
  const auto first = st_.register_cancel(std::string(state::kCreatorCancelPrefix) + "1");
  // Two requests under the prefix, so that stopping at the first match would be noticed.
  const auto second = st_.register_cancel(std::string(state::kCreatorCancelPrefix) + "2");
  const auto reply = st_.register_cancel("chat-1");
  lock_app(st_);
  EXPECT_TRUE(first.cancelled());
  EXPECT_TRUE(second.cancelled());
  EXPECT_FALSE(reply.cancelled());
}

TEST_F(Security, FifthWrongPinLocksOutAndTheLockOutCountsDown) {
  // Comes before lock_app because set_pin refuses to work while the app is locked.
  ASSERT_TRUE(set_pin(st_, "1234", std::nullopt).has_value());
  lock_app(st_);
  // One fixed instant from which all later times are offsets, so the expected seconds do not
  // depend on how fast the test runs.
  const auto t0 = Clock::now();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(verify_error("0000", t0), "Неверный PIN") << i;
  EXPECT_EQ(verify_error("0000", t0), kLockout30);
  // During the lock-out nothing is looked at, not even a malformed PIN.
  EXPECT_EQ(verify_error("1234", t0 + 10400ms), "Слишком много попыток. Повторите через 19 с.");
  // 30 - 10.4 leaves 19.6 s, shown as 19: the part second is dropped.
  EXPECT_EQ(verify_error("123", t0 + 10400ms), "Слишком много попыток. Повторите через 19 с.");
  // 0.1 s is left, which would drop to 0, but the text shows 1 as its lowest value.
  EXPECT_EQ(verify_error("1234", t0 + 29900ms), "Слишком много попыток. Повторите через 1 с.");
  EXPECT_TRUE(st_.is_locked());
  // After it: a wrong PIN is again the first of five...
  EXPECT_EQ(verify_error("0000", t0 + 30s), "Неверный PIN");
  // The lock-out is already over at exactly t0 + 30 s. Had the count gone on from 5, it would now
  // be 6.
  EXPECT_EQ(failures(), 1u);
  // ...and the right one unlocks and clears the count.
  EXPECT_EQ(verify_error("1234", t0 + 31s), "<ok>");
  EXPECT_FALSE(st_.is_locked());
  EXPECT_EQ(failures(), 0u);
}

TEST_F(Security, OnlyWrongPinsOfVerifyCount) {
  ASSERT_TRUE(set_pin(st_, "1234", std::nullopt).has_value());
  const auto t0 = Clock::now();
  // Four failures are one short of the lock-out, so if one of the calls below were counted, the
  // right PIN further down would be refused.
  for (int i = 0; i < 4; ++i) (void)verify_pin(st_, "0000", t0);
  // Format errors, wrong current PINs of set_pin and disable_pin: not counted.
  EXPECT_EQ(verify_error("12a4", t0), "PIN должен состоять из 4 цифр");
  EXPECT_EQ(set_pin(st_, "5555", std::string("0000")).error(), "Неверный текущий PIN");
  EXPECT_EQ(disable_pin(st_, "0000").error(), "Неверный PIN");
  EXPECT_EQ(failures(), 4u);
  EXPECT_EQ(verify_error("1234", t0), "<ok>");
  // With the count still at 4 this would be the fifth failure and give the lock-out text.
  EXPECT_EQ(verify_error("0000", t0), "Неверный PIN");
  EXPECT_EQ(failures(), 1u);
}

TEST_F(Security, VerifyWithoutRecordIsWrongAndCounts) {
  lock_app(st_);
  // A missing record gets the same answer as a wrong PIN, so losing the record does not open the
  // app.
  EXPECT_EQ(verify_error("1234", Clock::now()), "Неверный PIN");
  EXPECT_EQ(failures(), 1u);
  EXPECT_TRUE(st_.is_locked());
}

TEST_F(Security, SetPinChecksInOrder) {
  lock_app(st_);
  // "12" is malformed too; getting the lock error shows that the lock is checked before the
  // format.
  EXPECT_EQ(set_pin(st_, "12", std::nullopt).error(), "Приложение заблокировано");
  // Unlocked directly, since no PIN exists yet that verify_pin could accept.
  st_.set_locked(false);
  EXPECT_EQ(set_pin(st_, "12", std::nullopt).error(), "PIN должен состоять из 4 цифр");
  ASSERT_TRUE(set_pin(st_, "1234", std::string("9999")).has_value());  // no record: currentPin unused
  EXPECT_EQ(set_pin(st_, "5678", std::nullopt).error(), "Введите текущий PIN");
  // The current PIN must have the right format before it is compared, so "12" is not reported as
  // wrong.
  EXPECT_EQ(set_pin(st_, "5678", std::string("12")).error(), "PIN должен состоять из 4 цифр");
  EXPECT_EQ(set_pin(st_, "5678", std::string("4321")).error(), "Неверный текущий PIN");
  ASSERT_TRUE(set_pin(st_, "5678", std::string("1234")).has_value());
  EXPECT_TRUE(*pin_matches("5678"));
  EXPECT_FALSE(st_.is_locked());
  // Planted straight into the store: a record that cannot be used is an error of its own, distinct
  // from a wrong PIN.
  ASSERT_TRUE(store_->set("app-pin", "v1$x$00$00").has_value());
  EXPECT_EQ(set_pin(st_, "1111", std::string("5678")).error(), "Сохранённый PIN повреждён");
}

TEST_F(Security, DisablePinChecksThenClearsLockAndAttempts) {
  lock_app(st_);
  set_failures(3);
  // The text need not even be four digits here, yet the lock and the count are still cleared.
  EXPECT_TRUE(disable_pin(st_, "anything").has_value());  // no record: no check
  EXPECT_FALSE(st_.is_locked());
  EXPECT_EQ(failures(), 0u);

  ASSERT_TRUE(set_pin(st_, "1234", std::nullopt).has_value());
  EXPECT_EQ(disable_pin(st_, "123").error(), "PIN должен состоять из 4 цифр");
  EXPECT_EQ(disable_pin(st_, "4321").error(), "Неверный PIN");
  ASSERT_TRUE(disable_pin(st_, "1234").has_value());
  // The outer arrow opens the result of the read; has_value then asks whether an item exists.
  EXPECT_FALSE(store_->get("app-pin")->has_value());
  EXPECT_FALSE(security_status(st_).pin_enabled);
}

TEST_F(Security, UnreadableStoreCountsAsAPinAndNeverUnlocks) {
  platform::use_secret_store(std::make_shared<UnreadableStore>());
  lock_app(st_);
  const auto status = security_status(st_);
  // When the store cannot tell whether a PIN exists, the status says that one does.
  EXPECT_TRUE(status.pin_enabled);
  EXPECT_TRUE(status.locked);
  const std::string read_error = "Не удалось прочитать PIN из Keychain: collection is locked";
  EXPECT_EQ(verify_error("1234", Clock::now()), read_error);
  // A failed read says nothing about the PIN entered, so it is not counted, unlike a missing
  // record.
  EXPECT_EQ(failures(), 0u);
  EXPECT_EQ(disable_pin(st_, "1234").error(), read_error);
  EXPECT_TRUE(st_.is_locked());

  auto deny = use_auth(platform::FakeAuth::Deny);
  // The owner check runs before the delete: denied, it hides the store's error; allowed, the
  // delete is tried and fails, and the lock stays.
  EXPECT_EQ(reset_pin_with_system_auth(st_, pool_).error(), "Системная авторизация не пройдена");
  EXPECT_EQ(deny->starts, 1);
  auto allow = use_auth(platform::FakeAuth::Allow);
  EXPECT_EQ(reset_pin_with_system_auth(st_, pool_).error(), "Не удалось удалить PIN из Keychain: collection is locked");
  EXPECT_TRUE(st_.is_locked());
}

TEST_F(Security, ResetAsksTheDeviceOwnerOnlyWhenARecordExists) {
  lock_app(st_);
  auto hang = use_auth(platform::FakeAuth::Hang);  // would block the test if asked
  ASSERT_TRUE(reset_pin_with_system_auth(st_, pool_).has_value());
  EXPECT_EQ(hang->starts, 0);
  EXPECT_FALSE(st_.is_locked());

  struct Case {
    platform::FakeAuth mode;
    const char* error;  // nullptr: success
  } cases[] = {
      {platform::FakeAuth::Deny, "Системная авторизация не пройдена"},
      {platform::FakeAuth::Unavailable, "Система авторизации недоступна"},
      {platform::FakeAuth::Hang, "Системная авторизация не завершилась"},
      {platform::FakeAuth::Allow, nullptr},
  };
  // Needed for the Hang case, which ends only when the limit runs out.
  set_auth_time_limit(150ms);
  // Set once for all cases: each failure must leave the record in place, and Allow stands last
  // because it deletes it.
  ASSERT_TRUE(set_pin(st_, "1234", std::nullopt).has_value());
  for (const auto& c : cases) {
    lock_app(st_);
    // Any number but 0 and below the lock-out serves, to tell a kept count from a cleared one.
    set_failures(2);
    auto auth = use_auth(c.mode);
    const auto started = Clock::now();
    auto r = reset_pin_with_system_auth(st_, pool_);
    EXPECT_EQ(auth->starts, 1);
    EXPECT_EQ(auth->last_reason, "сбросить PIN в приложении Vennic");
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << r.error();
      EXPECT_FALSE(st_.is_locked());
      EXPECT_EQ(failures(), 0u);
      EXPECT_FALSE(store_->get("app-pin")->has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_TRUE(st_.is_locked());
      EXPECT_EQ(failures(), 2u);
      EXPECT_TRUE(store_->get("app-pin")->has_value());
    }
    // Shows that the limit ended the wait. There is no upper bound, as that would depend on the
    // load of the machine.
    if (c.mode == platform::FakeAuth::Hang) EXPECT_GE(Clock::now() - started, 150ms);
  }
}

TEST_F(Security, AFailedWorkerIsReportedAndTheAppStaysLocked) {
  ASSERT_TRUE(set_pin(st_, "1234", std::nullopt).has_value());
  lock_app(st_);
  platform::use_device_authenticator(std::make_shared<ThrowingAuth>());
  auto r = reset_pin_with_system_auth(st_, pool_);
  ASSERT_FALSE(r.has_value());
  // Start and cause are checked apart, because the standard library adds its own wording to the
  // text of a system_error.
  EXPECT_TRUE(r.error().starts_with("Системная авторизация не запустилась: ")) << r.error();
  EXPECT_NE(r.error().find("no thread"), std::string::npos) << r.error();
  EXPECT_TRUE(st_.is_locked());
  EXPECT_TRUE(store_->get("app-pin")->has_value());
}

TEST_F(Security, BlankReasonIsRefusedBeforeAnyCheck) {
  auto allow = use_auth(platform::FakeAuth::Allow);
  // A space and a no-break space: blank is judged by Unicode, not only ASCII.
  EXPECT_EQ(authenticate_device_owner(pool_, " \u00a0").error(), "Не указана причина системной авторизации");
  EXPECT_EQ(allow->starts, 0);
  // The same authenticator accepts a real reason, so the refusal above came from the blank one.
  EXPECT_TRUE(authenticate_device_owner(pool_, "x").has_value());
}

}  // namespace
}  // namespace vennic::security

// reset_pin_with_system_auth against a real polkitd (scripts/test.d/polkit.sh
// starts it on a private system bus with a rules file). Run as non-root
// users: root is always authorised.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "invoke.h"

namespace vennic {
namespace {

using nlohmann::json;
using test::call_line;

const std::string kRecord1234 =
    "v1$1$00112233445566778899aabbccddeeff$8c8fb15e510c23192b9ecceb9cc163a6062c5c05faa10a68d900fe73cb0af2f3";

TEST(PolkitRig, ResetAnswersWhatPolkitDecides) {
  if (std::getenv("VENNIC_POLKIT_RIG") == nullptr)
    GTEST_SKIP() << "needs the private polkitd of scripts/test.d/polkit.sh";
  struct Case {
    const char* user;
    json reset_answer;
    bool unlocked;
  } cases[] = {
      {"vennic-auth-yes", {{"ok", nullptr}}, true},
      {"vennic-auth-no", {{"err", "Системная авторизация не пройдена"}}, false},
      // Not decided by a rule: auth_self needs a password, and nobody runs
      // an authentication agent here.
      {"vennic-auth-noagent",
       {{"err", "Системная авторизация недоступна: no authentication agent is available"}},
       false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    chmod(dir.path().c_str(), 0777);
    const std::string who = std::string("--reuid=") + c.user;
    const std::string group = std::string("--regid=") + c.user;
    auto r = test::run_invoke_at(
        "setpriv", dir.path(), {call_line("reset_pin_with_system_auth"), call_line("security_status")},
        {who, group, "--clear-groups", VENNIC_INVOKE_PATH, "--memory-secret", "app-pin=" + kRecord1234}, {});
    ASSERT_EQ(r.lines.size(), 2u) << c.user << ": " << r.raw_stdout;
    EXPECT_EQ(r.lines[0], c.reset_answer) << c.user;
    EXPECT_EQ(r.lines[1]["ok"]["locked"], !c.unlocked) << c.user;
  }
}

}  // namespace
}  // namespace vennic

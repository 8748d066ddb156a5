// Golden requests of the creator: every case of tests/golden/creator/
// cases.json is run through the real command path against the fake model
// service, and the request body that reached the service must equal the
// case's golden file byte for byte. The golden files were written from the
// prompt texts by hand-checked tooling, independently of the code here; a
// difference is a change of what the model is sent.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app_session.h"
#include "fake_model_service.h"
#include "invoke.h"

namespace vennic::testing {
namespace {

using nlohmann::json;

const std::string kGoldenDir = std::string(VENNIC_SOURCE_DIR) + "/tests/golden/creator/";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A valid answer for every record the creator reads, so each command runs
// to its end whatever it asked.
constexpr std::string_view kAnyAnswer =
    R"({"appearance":"a","clothing":"c","age":20,"name":"Н","gender":"female","her":"h","user":"u",)"
    R"("marital":"m","situations":["s"],"options":[],"description":"d","personality":"p","scenario":"s",)"
    R"("openings":[{"title":"t","text":"x"}],"tags":[]})";

TEST(CreatorGolden, RequestBodiesMatchByteForByte) {
  TempDir dir;
  test::FakeModelService svc;
  svc.on_completion([](const test::RecordedRequest&) { return test::ScriptedReply::completion(kAnyAnswer); });
  AppSession session(dir.path());
  ASSERT_TRUE(session.call("set_api_key", {{"key", "sk-golden"}}).ok);

  const json cases = json::parse(read_file(kGoldenDir + "cases.json"));
  ASSERT_FALSE(cases.empty());
  std::size_t sent = 0;
  for (const auto& c : cases) {
    const std::string name = c["name"];
    json settings = c["settings"];
    settings["baseUrl"] = svc.base_url();
    ASSERT_TRUE(session.call("save_settings", {{"settings", settings}}).ok) << name;
    const auto answer = session.call(c["cmd"], c["args"]);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.value.dump();
    ASSERT_EQ(svc.request_count(), ++sent) << name;
    const auto request = svc.requests().back();
    EXPECT_EQ(request.header("Authorization").value_or(""), "Bearer sk-golden") << name;
    const std::string want = read_file(kGoldenDir + name + ".json");
    ASSERT_FALSE(want.empty()) << "no golden file for " << name;
    EXPECT_EQ(request.body, want) << name;
  }
}

}  // namespace
}  // namespace vennic::testing

// The update check and the release history against a fake web host on
// 127.0.0.1: what is requested, what is answered, and every error text.
#include "update/update.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_web_host.h"
#include "models/json.h"

namespace vennic::update {
namespace {

using test::FakeWebHost;
using test::ScriptedReply;

// The installed version is the build's own; the servers' answers below are
// written around it (equal to it, a pre-release or build of it, the next
// patch), with newer releases from 0.11.0 on.
const std::string kInstalled(kAppVersion);

// Derived from the build's version, so the cases keep working when that changes: 0.10.3 gives
// 0.10.4. Pre-release and build parts are left out.
std::string next_patch() {
  const Version v = *parse_version(kInstalled);
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch + 1);
}

// Each test gets its own host and client. A test first scripts the replies with manifest() and
// releases(), then calls check() or history(), which send real requests to the host. Scripting a
// path again replaces its reply, which the loops over cases rely on.
class UpdateHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests treat 0.11.0 as an available update. Once the build reaches it, this stops each
    // test with a clear reason instead of many odd failures.
    ASSERT_LT(*parse_version(kInstalled), *parse_version("0.11.0")) << "the answers below assume an older build";
    client_ = *net::HttpClient::create(std::chrono::seconds(600));
  }

  void manifest(const std::string& body, int status = 200) {
    host_.set("GET", "/updates/latest.json", ScriptedReply::body(status, body));
  }
  void releases(const std::string& body, int status = 200) {
    host_.set("GET", "/updates/releases.json", ScriptedReply::body(status, body));
  }
  std::expected<UpdateCheck, std::string> check() { return check_updates(*client_, host_.origin()); }
  std::expected<std::vector<ReleaseEntry>, std::string> history() { return release_history(*client_, host_.origin()); }
  std::vector<std::string> versions(const std::vector<ReleaseEntry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.version);
    return out;
  }

  // Declared before the client, so it is destroyed after it.
  FakeWebHost host_;
  std::shared_ptr<net::HttpClient> client_;
};

TEST_F(UpdateHost, UpdateWithHistoryBetweenTheVersionsInOrder) {
  // The spaces and the `v` around the version are dropped from `latestVersion`, but the spaces in
  // `downloadUrl` come back untouched. The minimum "soon" does not parse, so `required` stays
  // false, and `sha256` and `extra` leave no trace in the result.
  manifest(R"({"version":" v0.12.0 ","publishedAt":"2026-03-05","notes":"n","downloadUrl":" https://x/d ",)"
           R"("sha256":"ab","minimumVersion":"soon","mandatory":false,"extra":{"any":[1]}})");
  // Three entries must vanish: the installed version (the lower bound is excluded), 0.12.1 (above
  // the latest) and "next" (not a version). The two 0.11.0 entries are equal and have to keep
  // their file order, B before B2.
  releases(R"({"channel":"beta","releases":[)"
           R"({"version":")" +
           kInstalled +
           R"("},{"version":"0.11.0","title":"B","notes":["x","y"]},)"
           R"({"version":"v0.12.0","publishedAt":"p","downloadUrl":"d","mandatory":true},)"
           R"({"version":"0.12.1"},{"version":"next"},{"version":"0.11.0","title":"B2"}]})");
  auto c = check();
  ASSERT_TRUE(c.has_value()) << c.error();
  // Comparing the whole text pins the key order and the defaults as well as the values. Releases
  // keep their version as written, "v0.12.0", while `latestVersion` is the canonical form.
  EXPECT_EQ(
      json::dump(to_json(*c)),
      R"({"currentVersion":")" + kInstalled +
          R"(","latestVersion":"0.12.0","updateAvailable":true,"required":false,)"
          R"("downloadUrl":" https://x/d ","notes":"n","publishedAt":"2026-03-05","mandatory":false,)"
          R"("minimumVersion":"soon","releases":[)"
          R"({"version":"v0.12.0","publishedAt":"p","title":"","notes":[],"downloadUrl":"d","mandatory":true},)"
          R"({"version":"0.11.0","publishedAt":"","title":"B","notes":["x","y"],"downloadUrl":"","mandatory":false},)"
          R"({"version":"0.11.0","publishedAt":"","title":"B2","notes":[],"downloadUrl":"","mandatory":false}]})");

  const auto reqs = host_.requests();
  // Exactly two requests, the manifest first, because its version decides whether the history is
  // fetched at all.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].path, "/updates/latest.json");
  EXPECT_EQ(reqs[1].path, "/updates/releases.json");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("User-Agent"), "Vennic-Updater");
    EXPECT_FALSE(r.has_header("Accept"));
    EXPECT_TRUE(r.body.empty());
  }
}

TEST_F(UpdateHost, NoUpdateAsksNothingMoreAndIgnoresMandatoryAndDownloadUrl) {
  // The same version, a pre-release of it (which ranks below it) and an older one: none is newer,
  // so the empty address is no error and `mandatory` does not turn into `required`.
  for (const std::string& v : {kInstalled, kInstalled + "-rc.1", std::string("0.9.99")}) {
    manifest(std::string(R"({"version":")") + v + R"(","mandatory":true,"downloadUrl":""})");
    auto c = check();
    ASSERT_TRUE(c.has_value()) << v << ": " << c.error();
    EXPECT_FALSE(c->update_available) << v;
    EXPECT_FALSE(c->required) << v;
    EXPECT_TRUE(c->mandatory) << v;
    EXPECT_TRUE(c->releases.empty()) << v;
  }
  // Has to come before the last check below, which finds an update and so does ask for the
  // history.
  EXPECT_TRUE(host_.requests_to("/updates/releases.json").empty());

  // Build metadata counts in the order: a version with `+1` ranks above the same one without. No
  // history is scripted here, and its failure does not spoil the check.
  manifest(R"({"version":")" + kInstalled + R"(+1","downloadUrl":"u"})");
  EXPECT_TRUE(check()->update_available);
}

TEST_F(UpdateHost, RequiredFromMandatoryOrAHigherMinimumVersion) {
  struct Case {
    std::string mandatory;
    std::string minimum;
    bool required;
  };
  // The minimum must be strictly above the installed version: the next patch and 0.11.0 force the
  // update, the installed version itself does not. An empty text and "soon" do not parse and count
  // as no minimum. The `+0` case is above the installed version by its build metadata alone.
  const Case cases[] = {{"true", "", true},
                        {"false", next_patch(), true},
                        {"false", "v0.11.0", true},
                        {"false", kInstalled, false},
                        {"false", "", false},
                        {"false", "soon", false},
                        {"false", kInstalled + "+0", true}};
  for (const auto& c : cases) {
    // `mandatory` goes in without quotes to become a JSON boolean; the minimum is quoted as a
    // string.
    manifest(std::string(R"({"version":"0.11.0","downloadUrl":"https://d","mandatory":)") + c.mandatory +
             R"(,"minimumVersion":")" + c.minimum + R"("})");
    auto r = check();
    ASSERT_TRUE(r.has_value()) << c.minimum << ": " << r.error();
    EXPECT_EQ(r->required, c.required) << c.mandatory << " " << c.minimum;
    // The minimum is echoed as the manifest wrote it, `v` included, even when it is no version.
    EXPECT_EQ(r->minimum_version, c.minimum);
  }
}

TEST_F(UpdateHost, ManifestErrorsInTheirOrder) {
  struct Case {
    std::string body;
    std::string error;
  };
  // The bodies with a wrong type also lack `downloadUrl`, yet report the type: the document is
  // decoded before its address is looked at. Version errors carry no latest.json prefix. An
  // upper-case V is not stripped, 1.2 lacks its third number, and 01 has a leading zero.
  const Case cases[] = {
      {R"({"version":"V1.2.0"})", "Некорректная версия: V1.2.0"},
      {R"({"version":"1.2"})", "Некорректная версия: 1.2"},
      {R"({"version":"01.2.0"})", "Некорректная версия: 01.2.0"},
      {R"({})", "Некорректная версия: "},
      {R"({"version":"0.11.0","downloadUrl":"   "})", "В latest.json не указан downloadUrl"},
      {R"({"version":"0.11.0"})", "В latest.json не указан downloadUrl"},
      {R"({"version":"0.11.0","notes":["a"]})",
       "Некорректный latest.json: invalid type: sequence, expected a string at key `notes`"},
      {R"({"version":"0.11.0","mandatory":"true"})",
       "Некорректный latest.json: invalid type: string \"true\", expected a boolean at key `mandatory`"},
      {R"({"version":"0.11.0","publishedAt":null})",
       "Некорректный latest.json: invalid type: null, expected a string at key `publishedAt`"},
      {R"({"version":"0.11.0","version":"0.11.0"})", "Некорректный latest.json: duplicate key `version`"},
      {R"([{"version":"0.11.0"}])", "Некорректный latest.json: invalid type: sequence, expected struct LatestManifest"},
  };
  for (const auto& c : cases) {
    manifest(c.body);
    auto r = check();
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_EQ(r.error(), c.error) << c.body;
  }
  // Text after the object refuses the document. Only the prefix is compared, which leaves the
  // reader's own wording open.
  manifest("{} x");
  EXPECT_TRUE(check().error().starts_with("Некорректный latest.json: ")) << check().error();
}

TEST_F(UpdateHost, BrokenHistoryIsSilentInTheCheckButAnErrorOfItsOwn) {
  manifest(R"({"version":"0.11.0","downloadUrl":"https://d"})");
  const std::pair<std::string, int> broken[] = {
      {"", 404},
      {R"({"releases":[{"version":"0.11.0","notes":"text"}]})", 200},
      {R"({"releases":[{"version":"0.11.0","mandatory":"true"}]})", 200},
      {R"({"releases":[{"version":"0.11.0","publishedAt":null}]})", 200},
      {R"({"releases":[{"version":"0.11.0"}],"releases":[]})", 200},
      {R"([{"version":"0.11.0"}])", 200},
      {R"({"releases":["0.11.0"]})", 200},
  };
  for (const auto& [body, status] : broken) {
    // The 404 row is a marker: its route is removed, so the host itself answers that the path is
    // unknown.
    if (status == 404)
      host_.clear("GET", "/updates/releases.json");
    else
      releases(body, status);
    auto c = check();
    ASSERT_TRUE(c.has_value()) << body << ": " << c.error();
    EXPECT_TRUE(c->update_available);
    EXPECT_TRUE(c->releases.empty()) << body;
    // The same reply read both ways: the check succeeds with an empty list while the history
    // command fails.
    EXPECT_FALSE(history().has_value()) << body;
  }
  host_.clear("GET", "/updates/releases.json");
  EXPECT_EQ(history().error(), "Сервер обновлений ответил ошибкой 404 Not Found");
  releases(R"({"releases":["0.11.0"]})");
  EXPECT_EQ(history().error(),
            "Некорректный releases.json: invalid type: string \"0.11.0\", expected struct ReleaseEntry");
  releases(R"([])");
  EXPECT_EQ(history().error(), "Некорректный releases.json: invalid type: sequence, expected struct ReleasesFile");
  releases(R"({"releases":[{"version":"0.11.0","notes":"text"}]})");
  EXPECT_EQ(history().error(),
            "Некорректный releases.json: invalid type: string \"text\", expected a sequence at key `notes`");
}

TEST_F(UpdateHost, HistoryKeepsEveryEntryNewestFirst) {
  releases(
      R"({"releases":[{"version":"0.9.0","title":"old"},{"version":"0.10.0-beta"},{"version":"0.10.0","title":"1"},)"
      R"({"version":"bogus"},{"version":"0.10.0","title":"2"},{"version":"99.0.0"}]})");
  auto h = history();
  ASSERT_TRUE(h.has_value()) << h.error();
  // "bogus" is no version, so it is compared as text, and 'b' is above every digit; that puts it
  // before 99.0.0. The pre-release 0.10.0-beta follows both 0.10.0 entries.
  EXPECT_EQ(versions(*h), (std::vector<std::string>{"bogus", "99.0.0", "0.10.0", "0.10.0", "0.10.0-beta", "0.9.0"}));
  // The equal entries stay in file order, "1" before "2".
  EXPECT_EQ((*h)[2].title, "1");
  EXPECT_EQ((*h)[3].title, "2");
  releases("{}");
  EXPECT_TRUE(history()->empty());
}

TEST_F(UpdateHost, TransportStatusAndBodyFailures) {
  host_.set("GET", "/updates/latest.json", ScriptedReply::body(503, "down"));
  EXPECT_EQ(check().error(), "Сервер обновлений ответил ошибкой 503 Service Unavailable");
  // A status without a known phrase still gives a complete message.
  host_.set("GET", "/updates/latest.json", ScriptedReply::body(599, "?"));
  EXPECT_EQ(check().error(), "Сервер обновлений ответил ошибкой 599 <unknown status code>");

  // A body past 1 MiB is refused; one just under it is read.
  const std::string filler(1024 * 1024 - 40, ' ');
  // The object is 21 bytes, so with the filler the body is 19 bytes under the limit, and trailing
  // spaces are valid JSON. There is no `downloadUrl`, so success also needs 0.10.25 to be no newer
  // than the installed version.
  manifest(R"({"version":"0.10.25"})" + filler);
  EXPECT_TRUE(check().has_value()) << check().error();
  manifest(R"({"version":"0.10.25"})" + std::string(2 * 1024 * 1024, ' '));
  EXPECT_TRUE(check().error().starts_with("Не удалось прочитать ответ сервера: ")) << check().error();
  releases(R"({"releases":[]})" + std::string(2 * 1024 * 1024, ' '));
  EXPECT_TRUE(history().error().starts_with("Не удалось прочитать ответ сервера: ")) << history().error();

  // Invalid UTF-8 in the body is replaced, not refused.
  manifest("{\"version\":\"0.10.25\",\"notes\":\"a\xff\"}");
  EXPECT_EQ(check()->notes, "a\uFFFD");

  // Nobody listens: a closed port on the loopback.
  std::string closed;
  {
    FakeWebHost gone;
    closed = gone.origin();
  }
  // The history command shares the check's wording for a failed request.
  EXPECT_EQ(check_updates(*client_, closed).error(), "Не удалось проверить обновления: сервер не отвечает");
  EXPECT_EQ(release_history(*client_, closed).error(), "Не удалось проверить обновления: сервер не отвечает");

  // A body that breaks off (the model service's fake can break a body).
  test::FakeModelService breaking;
  ScriptedReply broken;
  // One chunk arrives before the break, so the failure comes from reading the body, not from
  // sending the request.
  broken.chunks = {R"({"version":)"};
  broken.break_after_chunks = true;
  breaking.push_models(broken);
  // fetch_text is called directly because this fake serves a path that neither command asks for.
  EXPECT_EQ(fetch_text(*client_, breaking.base_url() + "/models").error(),
            "Не удалось прочитать ответ сервера: соединение прервано");
}

}  // namespace
}  // namespace vennic::update

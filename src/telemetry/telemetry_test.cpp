// The heartbeat over a real data folder and database and a fake web host
// on 127.0.0.1: the files it keeps, the exact body, and when it posts.
#include "telemetry/telemetry.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "db/db.h"
#include "fake_web_host.h"
#include "invoke.h"
#include "settings/settings.h"

namespace vennic::telemetry {
namespace {

using test::FakeWebHost;
using test::ScriptedReply;
using Clock = std::chrono::system_clock;

// 2026-03-05T23:59:59Z and one second later.
const Clock::time_point kLateMarch5 = Clock::from_time_t(1772755199);
// Exactly midnight UTC, so a step of one second from kLateMarch5 changes the date. The pair shows
// that the calendar day decides, not 24 hours elapsed.
const Clock::time_point kMarch6 = kLateMarch5 + std::chrono::seconds(1);

// Reads raw bytes, so stray blanks and line ends show up in comparisons. A missing file also gives
// "", which is why the tests ask std::filesystem::exists when absence matters.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The canonical text of a version-4 UUID.
bool is_v4_uuid(const std::string& s) {
  // Must come first: the last line indexes s[14] and s[19], which a shorter string does not have.
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  // In 8-4-4-4-12 form, index 14 opens the third group and holds the version, and index 19 opens
  // the fourth and holds the variant.
  return s[14] == '4' && std::string_view("89ab").find(s[19]) != std::string_view::npos;
}

// Replaces the old content. The temporary stream closes at the end of the statement, so the text
// is on disk before the next send() reads it.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Heartbeat : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = *state::Paths::at(dir_.path());
    ASSERT_TRUE(db::init(paths_.db_path).has_value());
    client_ = *net::HttpClient::create(std::chrono::seconds(600));
    // The default answer is success; a test that needs another status sets the same route again.
    host_.set("POST", "/api/ping", ScriptedReply::body(200, "ok"));
  }
  // The result has three outcomes: true for a post, false when nothing was due, an error text when
  // it failed. Calls without an argument share one UTC day.
  std::expected<bool, std::string> send(Clock::time_point now = kLateMarch5) {
    return send_heartbeat(paths_, *client_, host_.origin(), now);
  }
  std::size_t pings() const { return host_.requests_to("/api/ping").size(); }

  testing::TempDir dir_;
  state::Paths paths_;
  std::shared_ptr<net::HttpClient> client_;
  FakeWebHost host_;
};

// The switch has to be read before the id is created, otherwise an install id file would appear
// for a user who opted out.
TEST_F(Heartbeat, SwitchedOffTouchesNothing) {
  settings::Settings s;
  s.telemetry_enabled = false;
  ASSERT_TRUE(settings::save_settings(paths_.db_path, s).has_value());
  EXPECT_EQ(send(), false);
  EXPECT_FALSE(std::filesystem::exists(paths_.install_id_path));
  EXPECT_FALSE(std::filesystem::exists(paths_.last_ping_path));
  EXPECT_EQ(host_.requests().size(), 0u);
}

TEST_F(Heartbeat, FreshFolderPostsOnceADay) {
  EXPECT_EQ(send(), true);
  const std::string id = slurp(paths_.install_id_path);
  EXPECT_TRUE(is_v4_uuid(id)) << id;
  EXPECT_EQ(slurp(paths_.last_ping_path), "2026-03-05");

  const auto reqs = host_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/api/ping");
  EXPECT_EQ(reqs[0].header("User-Agent"), "Vennic-Telemetry");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // Compared as one string, so key order and spacing count. The id comes from the stored file,
  // which proves that the posted and the kept id are the same.
  EXPECT_EQ(reqs[0].body, R"({"installId":")" + id + R"(","event":"heartbeat","version":")" + std::string(kAppVersion) +
                              R"(","os":")" + os_label() + R"(","arch":")" + std::string(build_arch()) +
                              R"(","channel":"stable"})");

  EXPECT_EQ(send(), false);  // same UTC day
  EXPECT_EQ(pings(), 1u);
  EXPECT_EQ(send(kMarch6), true);  // the next UTC day
  EXPECT_EQ(pings(), 2u);
  EXPECT_EQ(slurp(paths_.install_id_path), id);
  EXPECT_EQ(slurp(paths_.last_ping_path), "2026-03-06");
  // No temporary file is left beside them.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

TEST_F(Heartbeat, StoredFilesAreReadTrimmed) {
  put(paths_.install_id_path, "  my-word \n");
  put(paths_.last_ping_path, "2026-03-04\n");
  EXPECT_EQ(send(), true);
  EXPECT_TRUE(host_.requests()[0].body.starts_with(R"({"installId":"my-word","event")"));
  // Trimming happens on reading only; the file keeps its original bytes, and a word that is no
  // UUID is still used.
  EXPECT_EQ(slurp(paths_.install_id_path), "  my-word \n");

  put(paths_.last_ping_path, " 2026-03-05\n");
  EXPECT_EQ(send(), false);
  // A deleted id is made again even on a day that had its heartbeat.
  std::filesystem::remove(paths_.install_id_path);
  // False together with a new file shows the order inside the call: the id is ensured first, then
  // the date is checked.
  EXPECT_EQ(send(), false);
  EXPECT_EQ(slurp(paths_.install_id_path).size(), 36u);

  // Blank text and bytes that are not UTF-8 both count as no id, so a fresh 36-character one
  // replaces them.
  for (const char* bad : {" \n\t", "\xff\xfe"}) {
    put(paths_.install_id_path, bad);
    EXPECT_EQ(send(kMarch6 + std::chrono::hours(24 * 10)), true);
    EXPECT_EQ(slurp(paths_.install_id_path).size(), 36u);
    // The first round stored March 16. Without this removal the second round would fall on the
    // same day and return false.
    std::filesystem::remove(paths_.last_ping_path);
  }
}

TEST_F(Heartbeat, ServerErrorKeepsTheDateSoTheNextCallPosts) {
  put(paths_.last_ping_path, "2026-03-04");
  host_.set("POST", "/api/ping", ScriptedReply::body(500, "boom"));
  EXPECT_EQ(send().error(), "Сервер статистики ответил ошибкой 500 Internal Server Error");
  EXPECT_EQ(slurp(paths_.last_ping_path), "2026-03-04");
  // An empty 204 is a success too, so any body is optional.
  host_.set("POST", "/api/ping", ScriptedReply::body(204, ""));
  EXPECT_EQ(send(), true);
  // The failed attempt reached the host as well, hence two requests for one stored date.
  EXPECT_EQ(pings(), 2u);
  EXPECT_EQ(slurp(paths_.last_ping_path), "2026-03-05");

  std::string closed;
  {
    // Leaving the block destroys this host, so its saved origin points at a port where it no
    // longer listens.
    FakeWebHost gone;
    closed = gone.origin();
  }
  std::filesystem::remove(paths_.last_ping_path);
  auto r = send_heartbeat(paths_, *client_, closed, kLateMarch5);
  EXPECT_EQ(r.error(), "Не удалось отправить статистику: сервер не отвечает");
  EXPECT_FALSE(std::filesystem::exists(paths_.last_ping_path));
}

TEST_F(Heartbeat, InstallIdThatIsAFolderFailsAndSendsNothing) {
  std::filesystem::create_directory(paths_.install_id_path);
  // The child makes the folder non-empty, so neither a rename over it nor a plain remove can
  // succeed.
  std::filesystem::create_directory(paths_.install_id_path + "/keep");
  auto r = send();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("Не удалось сохранить install id: ")) << r.error();
  // Strictly longer than the prefix, so a reason must follow it.
  EXPECT_GT(r.error().size(), std::string("Не удалось сохранить install id: ").size());
  EXPECT_EQ(host_.requests().size(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(paths_.install_id_path + "/keep"));
}

TEST(OsLabel, PrettyNameOfOsRelease) {
  EXPECT_EQ(pretty_name("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(pretty_name("PRETTY_NAME='Arch Linux'"), "Arch Linux");
  EXPECT_EQ(pretty_name("PRETTY_NAME=Fedora"), "Fedora");
  EXPECT_EQ(pretty_name("PRETTY_NAME=\"A \\\"quoted\\\" \\$name\""), "A \"quoted\" $name");
  EXPECT_EQ(pretty_name("NAME=x\n"), "");

  testing::TempDir dir;
  const std::string file = dir.path() + "/os-release";
  put(file, "ID=x\nPRETTY_NAME=\"Test OS 1\"\n");
  // A path that cannot be read is passed over and the next one is tried.
  EXPECT_EQ(os_label({"/nonexistent/os-release", file.c_str()}), "Linux Test OS 1");
  // A blank name counts as none, so the label is the bare "Linux" with no trailing space.
  put(file, "PRETTY_NAME=\"  \"\n");
  EXPECT_EQ(os_label({file.c_str()}), "Linux");
  EXPECT_EQ(os_label({"/nonexistent/os-release"}), "Linux");
}

}  // namespace
}  // namespace vennic::telemetry

// An AI-edit apply racing a text edit and a rename of the same character,
// each on its own thread and connection, many rounds: every outcome must be
// one of the serial orders of the three (nothing lost, nothing mixed).
#include <thread>

#include <gtest/gtest.h>

#include "card/card.h"
#include "creator/ai_edit_flow.h"
#include "creator/save.h"
#include "db/db.h"
#include "image/image.h"
#include "invoke.h"
#include "library/library.h"
#include "models/base64.h"

namespace vennic::testing {
namespace {

// The name is stored twice, in the column and in the card JSON; both are kept so that they can be
// compared.
struct Stored {
  std::string name_column;
  card::CardView view;
};

// A new connection sees only what was committed. value_or(false) makes a failed query and a
// missing row fail the same check.
Stored read_back(const std::string& db_path, const std::string& id) {
  auto conn = db::open(db_path);
  EXPECT_TRUE(conn);
  auto q = conn->prepare("SELECT name, raw_json FROM characters WHERE id = ?1");
  q->bind(1, id);
  EXPECT_TRUE(q->step().value_or(false));
  return {q->text(0), card::view_from_raw(*json::parse_strict(q->text(1)))};
}

// Saving a character needs a receiver for its events; this one drops them.
class NoEvents final : public command::AppHandle {
 public:
  void emit(std::string_view, const json::OrderedJson&) override {}
};

TEST(CreatorAiEditRace, ApplyRenameAndEditSerialise) {
  TempDir dir;
  auto paths = state::Paths::at(dir.path());
  ASSERT_TRUE(paths);
  auto st = state::AppState::create(*paths, {}, false);
  ASSERT_TRUE(st) << st.error();

  // 4 x 4 pixels of 3 channels need exactly these 48 bytes.
  image::Image img{4, 4, 3, image::Bytes(48, 90)};
  auto jpeg = image::encode_jpeg(img, 80);
  creator::SaveCharacterRequest req;
  req.name = "Ника";
  req.age = 25;
  req.gender = "female";
  req.image = base64::encode(std::string(jpeg->begin(), jpeg->end()));
  req.description = "Рыжая.";
  req.first_mes = "Привет";
  NoEvents events;
  auto saved = creator::save_generated_character(events, *st, req);
  ASSERT_TRUE(saved) << saved.error();
  const std::string id = saved->id;

  for (int round = 0; round < 40; ++round) {
    const std::string n = std::to_string(round);
    // Each round starts from what the last one left, and the round number exposes stale values:
    // "PA6" in round 7 fails.
    auto draft = creator::character_ai_edit_start(*st, id);
    ASSERT_TRUE(draft) << draft.error();
    draft->name = "A" + n;
    draft->personality = "PA" + n;
    draft->scenario = "S" + n;
    std::expected<void, std::string> applied, edited, renamed;
    {
      // The threads are joined where the block ends, and each sets only its own result, so the
      // results can be read below without a lock.
      std::jthread a([&] { applied = creator::apply_character_ai_edit(*st, id, *draft); });
      std::jthread b([&] { edited = library::update_character_text(*st, id, "personality", "PU" + n, std::nullopt); });
      std::jthread c([&] { renamed = library::rename_character(*st, id, "R" + n); });
    }
    ASSERT_TRUE(applied) << round << ": " << applied.error();
    ASSERT_TRUE(edited) << round << ": " << edited.error();
    ASSERT_TRUE(renamed) << round << ": " << renamed.error();

    const Stored s = read_back(st->data_paths.db_path, id);
    EXPECT_EQ(s.view.scenario, "S" + n) << round;  // the apply is never lost
    // In round 7, apply then edit leaves "PU7", the other way round "PA7". The name depends on the
    // rename in the same way, and each pairing of the two outcomes fits some serial order.
    EXPECT_TRUE(s.view.personality == "PA" + n || s.view.personality == "PU" + n) << round << s.view.personality;
    EXPECT_TRUE(s.view.name == "A" + n || s.view.name == "R" + n) << round << s.view.name;
    // Catches a column written by one operation beside a card written by another.
    EXPECT_EQ(s.name_column, s.view.name) << round;
  }
}

}  // namespace
}  // namespace vennic::testing

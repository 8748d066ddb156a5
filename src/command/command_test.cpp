/*
 * Runs the readers of Invocation over small JSON argument objects and compares whole error texts,
 * so that wording, key and command name are all pinned. The fixture parses a literal into its one
 * Call, builds an Invocation over it, and a lambda in the case table picks the reader to try. A
 * last invocation checks the values that successful reads give back.
 */
#include "command/command.h"

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "models/records.h"
#include "state/app_state.h"
#include "state/pool.h"

namespace vennic::command {
namespace {

// Flattens results of different value types to one string, so a single table can hold cases for
// every reader; success reads as the empty string.
template <class T>
std::string err_of(const std::expected<T, std::string>& r) {
  return r ? std::string() : r.error();
}

class NullApp final : public AppHandle {
 public:
  void emit(std::string_view, const OrderedJson&) override {}
};

// The readers use only the call; the context is there because every
// invocation carries one.
struct Fixture {
  NullApp app;
  state::AppState st;
  state::TaskPool pool{1, 1};
  // Context holds references to the members above, so it is declared after them. One pool stands
  // in for both the async and the blocking one.
  Context context{st, app, pool, pool};
  Call call;
  // The returned Invocation refers to `call`, so a second `in` changes the arguments under an
  // earlier one. No declared keys are passed, which leaves any key readable.
  Invocation in(const std::string& name, const char* args) {
    call.name = name;
    call.args = Json::parse(args);
    return Invocation(context, call);
  }
};

TEST(ArgumentReaders, ErrorTextsNameTheKeyCommandAndReason) {
  Fixture f;
  const std::string pre = "invalid args `k` for command `cmd_name`: ";
  struct Case {
    const char* args;
    std::function<std::string(Invocation&)> read;
    std::string error;  // empty: reads fine
  } cases[] = {
      {R"({})", [](Invocation& in) { return err_of(in.text("k")); }, pre + "command cmd_name missing required key k"},
      {R"({"k":null})", [](Invocation& in) { return err_of(in.text("k")); },
       pre + "invalid type: null, expected a string"},
      {R"({"k":null})", [](Invocation& in) { return err_of(in.optional_text("k")); }, ""},
      {R"({})", [](Invocation& in) { return err_of(in.optional_integer("k")); }, ""},
      {R"({"k":2.5})", [](Invocation& in) { return err_of(in.optional_integer("k")); },
       pre + "invalid type: floating point `2.5`, expected i64"},
      {R"({"k":"2"})", [](Invocation& in) { return err_of(in.integer("k")); },
       pre + "invalid type: string \"2\", expected i64"},
      {R"({"k":18446744073709551615})", [](Invocation& in) { return err_of(in.integer("k")); },
       pre + "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"k":1})", [](Invocation& in) { return err_of(in.boolean("k")); },
       pre + "invalid type: integer `1`, expected a boolean"},
      {R"({"k":["a",1]})", [](Invocation& in) { return err_of(in.text_list("k")); },
       pre + "invalid type: integer `1`, expected a string"},
      {R"({"k":"a"})", [](Invocation& in) { return err_of(in.text_list("k")); },
       pre + "invalid type: string \"a\", expected a sequence"},
      {R"({"k":{"__channel":3}})", [](Invocation& in) { return err_of(in.channel("k")); }, ""},
      {R"({"k":{"maxTokens":-1}})",
       [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "invalid value: integer `-1`, expected u32"},
      {R"({"k":null})",
       [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "invalid type: null, expected struct ChatSettings"},
      {R"({})", [](Invocation& in) { return err_of(in.record<models::ChatSettings>("k", models::read_chat_settings)); },
       pre + "command cmd_name missing required key k"},
  };
  // Each case is read before the next `in` replaces the shared call; the streamed literal shows
  // which row failed.
  for (auto& c : cases) {
    auto in = f.in("cmd_name", c.args);
    EXPECT_EQ(c.read(in), c.error) << c.args;
  }
  // The integer is the lowest an int64 can hold and must be accepted, while 18446744073709551615
  // in the table lies above the highest and is refused. An empty array is a valid list.
  auto in = f.in("cmd_name", R"({"k":-9223372036854775808,"t":"x","b":false,"l":[]})");
  EXPECT_EQ(*in.integer("k"), INT64_MIN);
  EXPECT_EQ(*in.text("t"), "x");
  EXPECT_FALSE(*in.boolean("b"));
  EXPECT_TRUE(in.text_list("l")->empty());
}

}  // namespace
}  // namespace vennic::command

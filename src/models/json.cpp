/*
 * Parses JSON under stricter rules than the library's own, and turns JSON values into typed C++
 * values or readable errors. Text goes through `parse_with`, where `StrictSax` checks each parser
 * event before passing it to the DOM builder; trees that were not parsed here can be held to the
 * same depth and number limits with `check_tree`. The `read_*` functions do not convert between
 * kinds, apart from integers read as doubles, and build their errors from `describe`.
 */
#include "models/json.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace vennic::json {
namespace {

// Wraps nlohmann's DOM builder and refuses what the strict reader must not
// accept. The builder is kept whole so that the tree is exactly what the
// library would have built.
class StrictSax {
 public:
  // With exceptions off, the builder reports failure through its return value, as the checks in
  // this class do.
  StrictSax(Json& out, bool refuse_duplicates)
      : dom_(out, /*allow_exceptions=*/false), refuse_duplicates_(refuse_duplicates) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    if (!std::isfinite(v)) return fail("number out of range");
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    if (!enter()) return false;
    keys_.emplace_back();
    return dom_.start_object(n);
  }
  // Only the innermost open object's set is consulted, so `{"a":{"a":1}}` passes while
  // `{"a":1,"a":2}` is refused.
  bool key(std::string& k) {
    // The DOM builder assigns to the member of that name, so a repeated key
    // that is let through replaces the earlier value.
    if (refuse_duplicates_ && !keys_.back().insert(k).second) return fail(fmt::format("duplicate key `{}`", k));
    return dom_.key(k);
  }
  bool end_object() {
    keys_.pop_back();
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) {
    if (!enter()) return false;
    keys_.emplace_back();  // keeps keys_ aligned with depth; never used for arrays
    return dom_.start_array(n);
  }
  bool end_array() {
    keys_.pop_back();
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    // The first error is kept, so a reason already set by `fail` is not overwritten.
    if (error_.empty()) {
      error_ = ex.what();
      // nlohmann: "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
      if (auto p = error_.find("] "); p != std::string::npos) error_ = error_.substr(p + 2);
      // The library reports a literal such as 1e999 as an overflow of its own. It is given the
      // same text as the check in `number_float`, so callers see one message for both.
      if (error_.find("number overflow") != std::string::npos) error_ = "number out of range";
    }
    (void)position;
    (void)token;
    return false;
  }

  bool refused() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool enter() {
    // The counter is raised before the test, so exactly `kMaxDepth` nested containers are accepted
    // and the next one is refused.
    if (++depth_ > kMaxDepth) return fail("recursion limit exceeded");
    return true;
  }
  bool fail(std::string why) {
    // Returning false from an event makes the parser stop, and the text kept here becomes the
    // result of `parse_with`.
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  // Builds into the `Json` passed to the constructor, which must therefore outlive this object.
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  bool refuse_duplicates_;
  // One set for each open container, pushed at its start and popped at its end.
  std::vector<std::unordered_set<std::string>> keys_;
  int depth_ = 0;
  std::string error_;
};

// The shortest digits that read back as `d`, written out in positional
// notation (never with an exponent) and with ".0" added when the text has
// no decimal point: 2.5, 1.0, 100000000000000000000.0, 0.0000001.
std::string format_float(double d) {
  // fmt gives the shortest text that reads back as the same value, but may use an exponent for
  // very large or small numbers; the code below expands it.
  std::string shortest = fmt::format("{}", d);
  if (!std::isfinite(d)) return shortest;
  // The sign is set aside so that the digit positions below count digits only.
  std::string sign;
  if (!shortest.empty() && shortest[0] == '-') {
    sign = "-";
    shortest.erase(0, 1);
  }
  std::string out;
  if (const auto e = shortest.find('e'); e == std::string::npos) {
    out = std::move(shortest);
  } else {
    const int exp = std::stoi(shortest.substr(e + 1));
    std::string digits = shortest.substr(0, e);
    const auto dot = digits.find('.');
    const int int_len = static_cast<int>(dot == std::string::npos ? digits.size() : dot);
    if (dot != std::string::npos) digits.erase(dot, 1);
    // For 1.5e-07 the digits are "15", int_len is 1 and exp is -7, so point is -6 and the result
    // is "0." with six zeros and then 15. For 1e+20 point is 21 with one digit, so 20 zeros follow
    // it.
    const int point = int_len + exp;  // digits before the decimal point
    const int n = static_cast<int>(digits.size());
    if (point <= 0) {
      out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= n) {
      out = digits + std::string(static_cast<std::size_t>(point - n), '0');
    } else {
      out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
  }
  // Marks whole numbers as floating point: 3 becomes 3.0, and negative zero becomes -0.0.
  if (out.find('.') == std::string::npos) out += ".0";
  return sign + out;
}

// Depth counts containers only, and the root has depth 1, so the limit is the same as in
// `StrictSax::enter`. The first problem found ends the walk.
std::optional<std::string> check_node(const Json& v, int depth) {
  if (v.is_structured()) {
    if (depth > kMaxDepth) return "recursion limit exceeded";
    for (const auto& child : v) {
      if (auto e = check_node(child, depth + 1)) return e;
    }
  } else if (v.is_number_float() && !std::isfinite(v.get<double>())) {
    return "number out of range";
  }
  return std::nullopt;
}

std::expected<Json, std::string> parse_with(std::string_view text, bool refuse_duplicates) {
  Json out;
  StrictSax sax(out, refuse_duplicates);
  // The strict flag also refuses anything but white space after the first complete value.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json,
                                  /*strict=*/true);
  // On failure `out` may hold a partly built tree, so it is returned only when the parse succeeded
  // and no check refused.
  if (ok && !sax.refused()) return out;
  return std::unexpected(sax.error().empty() ? std::string("invalid JSON") : sax.error());
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) { return parse_with(text, true); }

std::expected<Json, std::string> parse_last_key_wins(std::string_view text) { return parse_with(text, false); }

std::optional<std::string> check_tree(const Json& value) { return check_node(value, 1); }

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    // Kept apart from the signed case so that values above the signed 64-bit maximum print
    // correctly.
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", format_float(v.get<double>()));
    // Dumping adds the quotes and escapes. Invalid UTF-8 is replaced, because the default handler
    // would throw while an error text is being made.
    case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

// For a value of the right kind but outside the range, such as -1 for a u32; `invalid_type` is for
// the wrong kind.
std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::expected<std::string, std::string> read_string(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<bool, std::string> read_bool(const Json& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::expected<std::int64_t, std::string> read_i64(const Json& v) {
  // The library's `is_number_integer` is also true for unsigned values, so these are excluded here
  // and get the range check below.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // 9223372036854775807 is accepted and 9223372036854775808 refused; without the test the cast
    // would turn it negative.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(invalid_value(v, "i64"));
    return static_cast<std::int64_t>(u);
  }
  return std::unexpected(invalid_type(v, "i64"));
}

std::expected<std::uint32_t, std::string> read_u32(const Json& v) {
  // Tested before `is_number_integer`, which would also match unsigned values and read large ones
  // as negative.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(invalid_value(v, "u32"));
    return static_cast<std::uint32_t>(u);
  }
  // The parser stores non-negative integers as unsigned, but a tree built in code can hold them as
  // signed, so both forms are accepted.
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < 0 || i > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
      return std::unexpected(invalid_value(v, "u32"));
    return static_cast<std::uint32_t>(i);
  }
  // Floating-point values end here even when whole: 3.0 is an invalid type, not 3.
  return std::unexpected(invalid_type(v, "u32"));
}

std::expected<std::uint64_t, std::string> read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    // The sign must be checked before the cast, which would turn -1 into 18446744073709551615.
    if (i < 0) return std::unexpected(invalid_value(v, "u64"));
    return static_cast<std::uint64_t>(i);
  }
  return std::unexpected(invalid_type(v, "u64"));
}

std::expected<double, std::string> read_f64(const Json& v) {
  // Integers are accepted too; those beyond 2^53 may be rounded to the nearest double.
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  return v.get<double>();
}

// Compact output on one line with non-ASCII text left as it is. Invalid UTF-8 becomes the
// replacement character instead of making the dump throw.
std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string dump(const OrderedJson& v) { return v.dump(-1, ' ', false, OrderedJson::error_handler_t::replace); }

// Accepts `{"error":"text"}` and `{"error":{"message":"text"}}`; any other shape gives null. The
// pointer leads into `doc`, so it is valid only while that document lives and is not changed.
const std::string* error_message(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  const auto error = doc.find("error");
  if (error == doc.end()) return nullptr;
  if (error->is_string()) return &error->get_ref<const std::string&>();
  if (!error->is_object()) return nullptr;
  const auto message = error->find("message");
  if (message == error->end() || !message->is_string()) return nullptr;
  return &message->get_ref<const std::string&>();
}

}  // namespace vennic::json

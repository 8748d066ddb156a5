/*
 * Checks PIN format, hash derivation, hex decoding and record parsing against fixed values, then
 * the save, read, match and delete path through a store. The parsing tests hand record_matches
 * texts built by hand and need no store. The fixture installs its own store before each test and
 * keeps a pointer to it, so a test can inspect or plant the raw item behind the functions it
 * calls.
 */
#include "security/pin_record.h"

#include <gtest/gtest.h>

#include "platform/secret_store.h"

namespace vennic::security {
namespace {

constexpr const char* kSalt = "00112233445566778899aabbccddeeff";
// SHA-256(salt ‖ "1234"), then 4999 rounds of SHA-256(d ‖ salt), computed
// independently of this code.
constexpr const char* kHash1 = "8c8fb15e510c23192b9ecceb9cc163a6062c5c05faa10a68d900fe73cb0af2f3";
constexpr const char* kHash5000 = "8ff5fbb872b2e5099e6c8ca4ddfa3ee93e0fb7adeed083dfb6ba2448a51075f6";
// "0000" with 100000 rounds, the count every written record carries.
constexpr const char* kHash0000 = "70ff5a663d171c88c5134f4192a412de6aa80ac95f1ea8eb67e104c29abc2474";

// Takes the count as text so that tests can pass malformed ones; nothing is validated here.
std::string record(const std::string& iterations, const std::string& salt, const std::string& hash) {
  return "v1$" + iterations + "$" + salt + "$" + hash;
}

TEST(PinFormat, FourAsciiDigitsOnly) {
  for (const char* ok : {"0000", "1234", "9999"}) EXPECT_TRUE(is_valid_pin(ok)) << ok;
  // The last two entries are four digits each to a reader, but 12 and 8 bytes in UTF-8, so they
  // fail on length.
  for (const char* bad : {"", "123", "12345", "abcd", "12a4", " 123", "1234 ", "１２３４", "١٢٣٤"})
    EXPECT_FALSE(is_valid_pin(bad)) << bad;
}

TEST(PinDerive, MatchesIndependentlyComputedHashes) {
  const auto salt = *decode_hex(kSalt);
  EXPECT_EQ(encode_hex(derive_pin("1234", salt, 1)), kHash1);
  // A count of 0 must equal a count of 1, as the first hash is made regardless.
  EXPECT_EQ(encode_hex(derive_pin("1234", salt, 0)), kHash1);
  EXPECT_EQ(encode_hex(derive_pin("1234", salt, 5000)), kHash5000);
  EXPECT_EQ(encode_hex(derive_pin("0000", salt, 100000)), kHash0000);
}

TEST(PinHex, DecodesEitherCaseAndRefusesTheRest) {
  EXPECT_EQ(decode_hex("0aFf")->size(), 2u);
  EXPECT_EQ((*decode_hex("0aFf"))[1], 0xff);
  // Empty text is a valid decoding, which is why records with an empty salt or hash are not
  // reported as corrupted further down.
  EXPECT_TRUE(decode_hex("")->empty());
  // "0" and "abc" fail on their odd length; the others have an even length and fail on a
  // character.
  for (const char* bad : {"0", "abc", "zz", "0x", "0 "}) EXPECT_FALSE(decode_hex(bad).has_value()) << bad;
}

// Keeps "does not match" apart from "corrupted": the false rows parse cleanly and differ only in
// PIN, round count, or salt and hash content. The upper-case row shows that comparison works on
// decoded bytes, not on text.
TEST(PinRecord, AcceptedFormsVerifyWithTheirOwnCount) {
  struct Case {
    std::string record;
    std::string pin;
    bool matches;
  } cases[] = {
      {record("1", kSalt, kHash1), "1234", true},
      {record("0", kSalt, kHash1), "1234", true},
      {record("5000", kSalt, kHash5000), "1234", true},
      {record("+5000", kSalt, kHash5000), "1234", true},
      {record("5000", "00112233445566778899AABBCCDDEEFF",
              "8FFB4B4B31116AAFFC797A6A950262A31068CACD31FD962EC149218B93FADC0A"),
       "1234", true},
      {record("5000", kSalt, kHash5000), "1235", false},
      {record("4999", kSalt, kHash5000), "1234", false},
      {record("1", kSalt, std::string(kHash1).substr(0, 62)), "1234", false},  // even, but not 64 digits
      {record("1", kSalt, ""), "1234", false},
      {record("1", "", "ab"), "1234", false},
  };
  for (const auto& c : cases) {
    auto r = record_matches(c.record, c.pin);
    ASSERT_TRUE(r.has_value()) << c.record << " -> " << r.error();
    EXPECT_EQ(*r, c.matches) << c.record;
  }
}

// The rows break the tag, the number of parts, the hex digits or the count. 4294967296 is 2^32,
// one past the largest count that fits, and "garbage" has no separator at all.
TEST(PinRecord, MalformedRecordsAreCorrupted) {
  const std::string corrupted[] = {
      "v2$1$" + std::string(kSalt) + "$" + kHash1,
      record("1", kSalt, kHash1) + "$extra",
      "v1$1$" + std::string(kSalt),
      record("1", kSalt, std::string(kHash1).substr(1)),  // odd number of digits
      record("1", "xyz0", kHash1),
      record("abc", kSalt, kHash1),
      record("-1", kSalt, kHash1),
      record("4294967296", kSalt, kHash1),
      record("", kSalt, kHash1),
      record("++1", kSalt, kHash1),
      "garbage",
  };
  for (const auto& rec : corrupted) {
    auto r = record_matches(rec, "1234");
    // Has to be an ASSERT, since error() may not be called on a result that holds a value.
    ASSERT_FALSE(r.has_value()) << rec;
    EXPECT_EQ(r.error(), kCorrupted) << rec;
  }
}

class PinStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = platform::make_memory_secret_store();
    // Must come before the test body, because the functions under test ask
    // platform::secret_store() for the store on each call.
    platform::use_secret_store(store_);
  }
  void TearDown() override { platform::use_secret_store(nullptr); }
  std::shared_ptr<platform::SecretStore> store_;
};

TEST_F(PinStore, SavedRecordHasTheWrittenFormAndVerifies) {
  ASSERT_TRUE(save_pin("2468").has_value());
  const std::string first = **store_->get("app-pin");
  ASSERT_EQ(first.size(), 107u) << first;
  EXPECT_TRUE(first.starts_with("v1$100000$")) << first;
  // "v1$100000$" takes 10 characters and the salt the next 32. Digit 12 of the salt is the high
  // half of byte 6, where the version is set.
  const std::string salt = first.substr(10, 32);
  EXPECT_EQ(salt[12], '4') << "salt laid out as a version-4 UUID: " << salt;
  // The search starts at the salt, so the first character outside lowercase hex must be the
  // separator at 10 + 32 = 42.
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef", 10), 42u);  // only the "$" before the hash
  EXPECT_TRUE(*pin_matches("2468"));
  EXPECT_FALSE(*pin_matches("2469"));

  // Saving the same PIN again isolates the salt as the only thing that can change the record.
  ASSERT_TRUE(save_pin("2468").has_value());
  EXPECT_NE(**store_->get("app-pin"), first) << "every record gets a fresh salt";
}

TEST_F(PinStore, BlankItemIsNoRecordAndMissingDeleteSucceeds) {
  EXPECT_FALSE(read_record()->has_value());
  EXPECT_FALSE(*pin_matches("1234"));
  ASSERT_TRUE(store_->set("app-pin", " \n\t ").has_value());
  EXPECT_FALSE(read_record()->has_value());
  // Spaces around visible text do not make an item blank, and they must come back untouched.
  ASSERT_TRUE(store_->set("app-pin", " x ").has_value());
  EXPECT_EQ(**read_record(), " x ");
  EXPECT_EQ(pin_matches("1234").error(), kCorrupted);
  // The stored item is still the corrupted one, so getting kPinFormat proves that the format check
  // runs before the record is looked at.
  EXPECT_EQ(pin_matches("12").error(), kPinFormat);
  ASSERT_TRUE(delete_pin().has_value());
  // The second call finds no item left and must still succeed.
  ASSERT_TRUE(delete_pin().has_value());
}

}  // namespace
}  // namespace vennic::security

/*
 * Turns a four-digit PIN into a salted, repeatedly hashed text record in the secret store and
 * checks later entries against it. Saving draws a fresh salt, derives the hash and writes both
 * with the round count; checking reads the record back and repeats the derivation with the salt
 * and count found in it. Nothing is cached between calls, so each store access fetches the store
 * and connects first. Errors travel as display texts, kept apart from a plain false, which means a
 * mismatch or no record.
 */
#include "security/pin_record.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "models/utf8.h"
#include "platform/secret_store.h"

namespace vennic::security {
namespace {

// The placeholder takes the underlying reason. kSaveFailed also reports a failed random source, so
// it can appear before the store has been opened.
constexpr std::string_view kOpenFailed = "Не удалось открыть Keychain для PIN: {}";
constexpr std::string_view kReadFailed = "Не удалось прочитать PIN из Keychain: {}";
constexpr std::string_view kSaveFailed = "Не удалось сохранить PIN в Keychain: {}";
constexpr std::string_view kDeleteFailed = "Не удалось удалить PIN из Keychain: {}";
// Compared exactly when a record is checked, so changing it turns every record already stored into
// kCorrupted.
constexpr std::string_view kRecordTag = "v1";

// Gives -1 for a character that is not a hex digit; decode_hex must test the sign before combining
// the halves.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal count from 0 to 2^32-1, with an optional leading "+".
std::optional<std::uint32_t> parse_iterations(std::string_view text) {
  // from_chars accepts no plus sign, so one is stripped here; a second one, as in "++1", still
  // fails below.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12a", and ec reports overflow: 4294967296 is one
  // too large.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 16 random bytes laid out as a version-4 UUID (version and variant bits
// set), the salt form every written record has.
std::expected<std::array<std::uint8_t, 16>, std::string> new_salt() {
  std::array<std::uint8_t, 16> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    return std::unexpected(std::string("random source failed"));
  // Only the high bits of these two bytes are fixed: 0xab in byte 6 becomes 0x4b, and 0xff in byte
  // 8 becomes 0xbf. The other 122 bits stay random.
  salt[6] = static_cast<std::uint8_t>((salt[6] & 0x0f) | 0x40);
  salt[8] = static_cast<std::uint8_t>((salt[8] & 0x3f) | 0x80);
  return salt;
}

bool equal_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // A length mismatch may return early, since it tells nothing about the byte values; a stored
  // hash that is not 32 bytes ends here as false.
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  // Differences are gathered without leaving the loop, so the time does not show where the first
  // one lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

bool is_valid_pin(std::string_view pin) {
  // The size is in bytes, so four non-ASCII digits fail here already.
  if (pin.size() != 4) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

PinHash derive_pin(std::string_view pin, std::span<const std::uint8_t> salt, std::uint32_t iterations) {
  PinHash d{};
  // The salt comes before the PIN in this first hash but after d in later ones; swapping either
  // order would make stored records stop matching.
  std::vector<std::uint8_t> buf(salt.begin(), salt.end());
  buf.insert(buf.end(), pin.begin(), pin.end());
  SHA256(buf.data(), buf.size(), d.data());
  // Every later round hashes d ‖ salt; the buffer keeps the salt after d.
  buf.assign(d.size() + salt.size(), 0);
  std::copy(salt.begin(), salt.end(), buf.begin() + static_cast<std::ptrdiff_t>(d.size()));
  // Starts at 1 because the first hash is already done: a count of 5000 runs 4999 rounds here.
  for (std::uint32_t i = 1; i < iterations; ++i) {
    std::copy(d.begin(), d.end(), buf.begin());
    SHA256(buf.data(), buf.size(), d.data());
  }
  return d;
}

std::string encode_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  // Guarantees that text[i + 1] below stays in range. Empty text passes and decodes to no bytes,
  // which is a success.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_value(text[i]);
    const int lo = hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "aF" this is 10 << 4 | 15, or 175.
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::expected<std::optional<std::string>, std::string> read_record() {
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kOpenFailed, r.error()));
  auto item = store->get(kPinAccount);
  if (!item) return std::unexpected(fmt::format(kReadFailed, item.error()));
  // Blankness only decides whether a record exists; other text is returned with its spaces, which
  // record_matches then refuses.
  if (!item->has_value() || utf8::is_blank(**item)) return std::optional<std::string>{};
  return item;
}

std::expected<void, std::string> delete_pin() {
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kOpenFailed, r.error()));
  if (auto r = store->remove(kPinAccount); !r) return std::unexpected(fmt::format(kDeleteFailed, r.error()));
  return {};
}

std::expected<void, std::string> save_pin(std::string_view pin) {
  // Salt and hash are ready before the store is touched, so a failed random source leaves the
  // earlier record in place.
  auto salt = new_salt();
  if (!salt) return std::unexpected(fmt::format(kSaveFailed, salt.error()));
  const PinHash hash = derive_pin(pin, *salt, kPinIterations);
  // The length adds up to 2 + 6 + 32 + 64 characters plus three separators, 107 in all.
  const std::string record =
      fmt::format("{}${}${}${}", kRecordTag, kPinIterations, encode_hex(*salt), encode_hex(hash));
  auto store = platform::secret_store();
  if (auto r = store->connect(); !r) return std::unexpected(fmt::format(kOpenFailed, r.error()));
  if (auto r = store->set(kPinAccount, record); !r) return std::unexpected(fmt::format(kSaveFailed, r.error()));
  return {};
}

std::expected<bool, std::string> record_matches(std::string_view record, std::string_view pin) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sep = record.find('$', start);
    // The last part runs to the end of the text. Empty parts are kept, so "v1$1$$" still splits
    // into four, with an empty salt and hash.
    parts.push_back(record.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  if (parts.size() != 4 || parts[0] != kRecordTag) return std::unexpected(std::string(kCorrupted));
  const auto iterations = parse_iterations(parts[1]);
  const auto salt = decode_hex(parts[2]);
  const auto stored = decode_hex(parts[3]);
  // Only parts that do not parse count as corruption; a hash of the wrong length that decodes goes
  // on and compares as false.
  if (!iterations || !salt || !stored) return std::unexpected(std::string(kCorrupted));
  const PinHash derived = derive_pin(pin, *salt, *iterations);
  return equal_constant_time(derived, *stored);
}

std::expected<bool, std::string> pin_matches(std::string_view pin) {
  // Checked first, so a malformed entry costs no store read or derivation. verify_pin returns this
  // error without counting a failure, whereas it counts a false.
  if (!is_valid_pin(pin)) return std::unexpected(std::string(kPinFormat));
  auto record = read_record();
  if (!record) return std::unexpected(record.error());
  if (!record->has_value()) return false;
  return record_matches(**record, pin);
}

bool locked_at_start() {
  const auto record = read_record();
  // The first test is for a failed read and must stay first, because record-> is valid only when
  // the read succeeded.
  return !record.has_value() || record->has_value();
}

}  // namespace vennic::security

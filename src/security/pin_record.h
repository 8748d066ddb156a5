// The stored PIN record (secret-store account "app-pin") and PIN hashing.
//
// Record text: "v1$<iterations>$<salt hex>$<hash hex>". Written records use
// 100000 iterations, a 16-byte random salt and lowercase hex (107
// characters); records are verified with their own iteration count, so a
// record written with another count still verifies.
//
// Thread-safety: every function may be called from any thread; the store
// calls block the caller, and a comparison derives 100000 hashes.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vennic::security {

inline constexpr std::string_view kPinAccount = "app-pin";
inline constexpr std::uint32_t kPinIterations = 100000;

inline constexpr std::string_view kPinFormat = "PIN должен состоять из 4 цифр";
inline constexpr std::string_view kCorrupted = "Сохранённый PIN повреждён";

using PinHash = std::array<std::uint8_t, 32>;

// Exactly four ASCII digits; nothing is trimmed.
[[nodiscard]] bool is_valid_pin(std::string_view pin);

// d = SHA-256(salt ‖ pin); then n-1 times d = SHA-256(d ‖ salt). Counts 0
// and 1 both give the first hash.
[[nodiscard]] PinHash derive_pin(std::string_view pin, std::span<const std::uint8_t> salt, std::uint32_t iterations);

[[nodiscard]] std::string encode_hex(std::span<const std::uint8_t> bytes);
// Pairs of hex digits in either case; fails on an odd length or any other
// character.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text);

// The stored record text (untrimmed); nullopt when there is no item or it
// is blank; an error when the store cannot be opened or read (callers treat
// that as "a PIN exists", never as "no PIN").
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_record();

// Deletes the record; an absent record counts as deleted.
[[nodiscard]] std::expected<void, std::string> delete_pin();

// Whether the app starts locked: when a PIN record exists, and also when
// the store cannot be read.
[[nodiscard]] bool locked_at_start();

// Writes a new record for `pin` (which the caller has checked) with a fresh
// random salt, replacing any earlier one.
[[nodiscard]] std::expected<void, std::string> save_pin(std::string_view pin);

// Whether `pin` matches `record`; a record not of the accepted form is
// kCorrupted. The hash comparison takes the same time whatever bytes
// differ.
[[nodiscard]] std::expected<bool, std::string> record_matches(std::string_view record, std::string_view pin);

// Format check, then the stored record: no record gives false.
[[nodiscard]] std::expected<bool, std::string> pin_matches(std::string_view pin);

}  // namespace vennic::security

// Saving a generated character: the request becomes a card view, a V3 and
// a V2 card in a PNG of the picture, written to a temporary ".creator-"
// file in the avatars folder and imported like any card file (row, card
// image, thumbnail, duplicate check), then "characters:changed" is sent.
//
// The temporary file never outlives the command: it is removed after the
// import and after a failed write; a crash in between is cleaned up by
// `sweep_temporary_cards` at the next start.
//
// Thread-safety: saves may run at once (each file name carries a fresh
// UUID); the database work is the import's.
#pragma once

#include <chrono>
#include <filesystem>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "card/card.h"
#include "command/command.h"
#include "creator/records.h"
#include "models/records.h"
#include "state/app_state.h"

namespace vennic::creator {

inline constexpr std::string_view kBlankName = "Имя персонажа не может быть пустым";
inline constexpr std::string_view kBlankFirstMes = "Первое сообщение не может быть пустым";
inline constexpr std::string_view kBadImageTextPrefix = "Не удалось прочитать изображение: ";
inline constexpr std::string_view kBadImagePrefix = "Не удалось открыть изображение: ";
inline constexpr std::string_view kEncodeImagePrefix = "Не удалось сохранить изображение: ";
inline constexpr std::string_view kCreatorNotes = "Создано в Vennic";
inline constexpr std::string_view kCreatorName = "Vennic";
inline constexpr std::string_view kCharacterVersion = "1.0";
inline constexpr std::string_view kTempCardPrefix = ".creator-";
inline constexpr std::size_t kMaxSavedGreetings = 3;
inline constexpr std::size_t kMaxSavedTags = 12;
// A picture text longer than this is refused before it is decoded (the
// front end sends a 768 x 1024 JPEG, far smaller).
inline constexpr std::size_t kMaxImageText = 64u * 1024u * 1024u;
// Temporary card files older than this are left over from a crash.
inline constexpr std::chrono::hours kTempCardMaxAge{24};

[[nodiscard]] std::string generated_description(std::string_view gender, std::uint64_t age, std::string_view body);
[[nodiscard]] std::string generated_system_prompt(std::string_view name, std::string_view gender, std::uint64_t age);

// The card view of a request (name trimmed, header, system prompt, at most
// 3 greetings and 12 tags plus "NSFW").
[[nodiscard]] card::CardView generated_view(const SaveCharacterRequest& r);

// The picture bytes of a data URL or bare Base64, strictly decoded.
[[nodiscard]] std::expected<std::string, std::string> decode_picture_text(std::string_view image);

[[nodiscard]] std::expected<models::CharacterSummary, std::string> save_generated_character(
    command::AppHandle& app, const state::AppState& st, const SaveCharacterRequest& request);

// Removes ".creator-*.png" files of the folder last changed before
// `now - kTempCardMaxAge`; answers how many were removed. Never fails.
std::size_t sweep_temporary_cards(const std::string& avatars_dir,
                                  std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace vennic::creator

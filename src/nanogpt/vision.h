// The NanoGPT image request: one user message carrying a picture and a
// text, not streamed, raced against a cancellation token.
//
// Body (sorted keys): {"max_tokens","messages":[{"content":[{"image_url":
// {"url"},"type":"image_url"},{"text","type":"text"}],"role":"user"}],
// "model","stream":false,"temperature":0.2}. The picture travels as given:
// a text beginning with "data:" is the URL itself, anything else is taken
// for bare Base64 of a JPEG; nothing is decoded.
//
// Thread-safety: stateless, like the rest of the client.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "net/http.h"
#include "models/cancel.h"

namespace vennic::nanogpt {

inline constexpr std::string_view kNoVisionModel = "Vision-модель не задана";
inline constexpr std::string_view kUnreadableVisionPrefix = "Не удалось разобрать ответ vision-модели: ";
inline constexpr std::string_view kEmptyVision = "Vision-модель вернула пустой ответ";
inline constexpr double kVisionTemperature = 0.2;

// The image URL of the request: the trimmed text when it begins with
// "data:" (lower case), else "data:image/jpeg;base64," + the trimmed text.
[[nodiscard]] std::string vision_image_url(std::string_view image);

// The compact request body.
[[nodiscard]] std::string vision_request_body(std::string_view model, std::string_view image_url,
                                              std::string_view prompt, std::uint32_t max_tokens);

// The answer text at /choices/0/message/content, untrimmed, or one error
// text: kNoVisionModel, kNoKey, kCancelled, net_error, the
// status text of `check`, kUnreadableVisionPrefix + cause, kEmptyVision.
[[nodiscard]] std::expected<std::string, std::string> complete_vision_cancellable(
    const net::HttpClient& client, std::string_view base, std::string_view key, std::string_view model,
    std::string_view image, std::string_view prompt, std::uint32_t max_tokens, const models::CancelToken& cancel);

}  // namespace vennic::nanogpt

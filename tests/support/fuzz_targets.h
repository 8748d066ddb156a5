// Bodies of the fuzz targets, shared by the libFuzzer programs (fuzz/) and
// the replay of the kept corpus in the unit tests, so every input that once
// mattered runs under both compilers.
//
// Each body feeds arbitrary bytes through the readers and checks the
// invariants that must hold for any input; it answers a description of the
// first broken invariant, or nothing. Crashes, hangs and unbounded
// allocation are caught by the runner around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vennic::fuzz {

// read_chunks, chunk_text, b64_json and embed_cards on the bytes as a PNG.
std::optional<std::string> png_chunks(const std::uint8_t* data, std::size_t size);

// parse_strict, then view_from_raw and every card operation on the value.
std::optional<std::string> card_view(const std::uint8_t* data, std::size_t size);

}  // namespace vennic::fuzz

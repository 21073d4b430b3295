#pragma once
// Kitty graphics: a PNG image sent to the terminal in base64 chunks and shown one to one.

#include <cstdint>
#include <string>
#include <vector>

namespace regiscan::terminal {

// The largest base64 payload of one graphics command.
inline constexpr std::size_t kKittyChunkBytes = 4096;

// The bytes of `png` as kitty graphics commands that transmit it as image `id` and show it at the
// cursor as placement 1, without moving the cursor and without replies: at its own pixel size,
// or, with `columns` and `rows` (both above 0), scaled by the terminal over that many cells.
std::string kittyShowPng(const std::vector<std::uint8_t>& png, int id, int columns = 0, int rows = 0);

// The command that deletes image `id` with its placements and data, without a reply.
std::string kittyDeleteImage(int id);

// Standard base64 (RFC 4648) with padding.
std::string base64(const std::uint8_t* data, std::size_t size);

}  // namespace regiscan::terminal

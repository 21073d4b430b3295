/*
 * Turns a PNG into kitty graphics commands, and an image id into the command that deletes it. The
 * image is encoded whole before it is cut into chunks, so padding can only stand in the last one.
 * Nothing here keeps state or writes to the terminal.
 */
#include "platform/terminal/kitty_graphics.h"

#include <string_view>

namespace regiscan::terminal {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    // Bytes past the end count as zero bits and show as padding: the single byte 0x4D gives
    // 0x4D0000, written "TQ==".
    std::uint32_t group = std::uint32_t{data[i]} << 16;
    if (i + 1 < size) group |= std::uint32_t{data[i + 1]} << 8;
    if (i + 2 < size) group |= data[i + 2];
    out += kBase64Alphabet[(group >> 18) & 0x3F];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += i + 1 < size ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out += i + 2 < size ? kBase64Alphabet[group & 0x3F] : '=';
  }
  return out;
}

std::string kittyShowPng(const std::vector<std::uint8_t>& png, int id, int columns, int rows) {
  std::string payload = base64(png.data(), png.size());
  std::string out;
  // a=T transmits and places; f=100 is PNG; q=2 asks for no replies; C=1 keeps the cursor still.
  // Without c= and r= the image keeps its own size in pixels.
  std::string first = "a=T,f=100,i=" + std::to_string(id) + ",p=1,q=2,C=1,";
  if (columns > 0 && rows > 0) first += "c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
  // Only the first command carries the image's keys: 3750 bytes of PNG make 5000 characters, sent
  // as 4096 with m=1 and 904 with m=0.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kKittyChunkBytes) {
    bool more = at + kKittyChunkBytes < payload.size();
    out += "\x1b_G";
    if (at == 0) out += first;
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kKittyChunkBytes);
    out += "\x1b\\";
    if (payload.empty()) break;
  }
  return out;
}

std::string kittyDeleteImage(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

}  // namespace regiscan::terminal

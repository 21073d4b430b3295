#include "services/half_width.h"

#include <array>
#include <cstdint>
#include <optional>

#include "services/screen.h"

namespace regiscan {

namespace {

using MaybeByte = std::optional<std::uint8_t>;
constexpr MaybeByte kNone = std::nullopt;

// One-byte forms of the two-byte symbols 0x8140..0x8197, by second byte minus 0x40; kNone stays two bytes.
constexpr std::array<MaybeByte, 88> kSymbolTable = {
    0x20,  0xA4,  0xA1,  0x2C,  0x2E,  0xA5,  0x3A,  0x3B,   // 0x8140 　、。，．・：；
    0x3F,  0x21,  0xDE,  0xDF,  kNone, 0x60,  kNone, 0x5E,   // 0x8148 ？！゛゜´｀¨＾
    0x7E,  0x5F,  kNone, kNone, kNone, kNone, kNone, kNone,  // 0x8150 ￣＿ヽヾゝゞ〃仝
    kNone, kNone, kNone, 0xB0,  kNone, kNone, 0x2F,  kNone,  // 0x8158 々〆〇ー―‐／＼
    kNone, kNone, 0x7C,  kNone, kNone, kNone, 0x27,  kNone,  // 0x8160 ～∥｜…‥‘’“
    0x22,  0x28,  0x29,  kNone, kNone, 0x5B,  0x5D,  0x7B,   // 0x8168 ”（）〔〕［］｛
    0x7D,  kNone, kNone, kNone, kNone, 0xA2,  0xA3,  kNone,  // 0x8170 ｝〈〉《》「」『
    kNone, kNone, kNone, 0x2B,  0x2D,  kNone, kNone, kNone,  // 0x8178 』【】＋－±×(7F)
    kNone, 0x3D,  kNone, 0x3C,  0x3E,  kNone, kNone, kNone,  // 0x8180 ÷＝≠＜＞≦≧∞
    kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0x5C,   // 0x8188 ∴♂♀°′″℃￥
    0x24,  kNone, kNone, 0x25,  0x23,  0x26,  0x2A,  0x40,   // 0x8190 ＄￠￡％＃＆＊＠
};

// Half-width katakana for the full-width katakana 0x8340..0x8396, by second byte minus 0x40; marks are
// dropped, so voiced and semi-voiced letters give their plain letter.
constexpr std::array<std::uint8_t, 87> kKanaTable = {
    0xA7, 0xB1, 0xA8, 0xB2, 0xA9, 0xB3, 0xAA, 0xB4, 0xAB, 0xB5,        // ァアィイゥウェエォオ
    0xB6, 0xB6, 0xB7, 0xB7, 0xB8, 0xB8, 0xB9, 0xB9, 0xBA, 0xBA,        // カガキギクグケゲコゴ
    0xBB, 0xBB, 0xBC, 0xBC, 0xBD, 0xBD, 0xBE, 0xBE, 0xBF, 0xBF,        // サザシジスズセゼソゾ
    0xC0, 0xC0, 0xC1, 0xC1, 0xAF, 0xC2, 0xC2, 0xC3, 0xC3, 0xC4, 0xC4,  // タダチヂッツヅテデトド
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9,                                      // ナニヌネノ
    0xCA, 0xCA, 0xCA, 0xCB, 0xCB, 0xCB, 0xCC, 0xCC, 0xCC,              // ハバパヒビピフブプ
    0xCD, 0xCD, 0xCD, 0xCE, 0xCE, 0xCE,                                // ヘベペホボポ
    0xCF, 0xD0, 0x00,                                                  // マミ, 0x837F is no character
    0xD1, 0xD2, 0xD3, 0xAC, 0xD4, 0xAD, 0xD5, 0xAE, 0xD6,              // ムメモャヤュユョヨ
    0xD7, 0xD8, 0xD9, 0xDA, 0xDB,                                      // ラリルレロ
    0xDC, 0xDC, 0xB2, 0xB4, 0xA6, 0xDD, 0xB3, 0xB6, 0xB9,              // ヮワヰヱヲンヴヵヶ
};

// The one-byte form of the two-byte character lead, trail, if it has one.
MaybeByte halfWidthOf(std::uint8_t lead, std::uint8_t trail) {
  switch (lead) {
    case 0x81:
      if (trail >= 0x40 && trail <= 0x97) return kSymbolTable[trail - 0x40];
      return kNone;
    case 0x82:
      if (trail >= 0x4F && trail <= 0x58) return static_cast<std::uint8_t>(trail - 0x1F);
      if (trail >= 0x60 && trail <= 0x79) return static_cast<std::uint8_t>(trail - 0x1F);
      if (trail >= 0x81 && trail <= 0x9A) return static_cast<std::uint8_t>(trail - 0x20);
      // Hiragana share the katakana table; from む on the katakana sit one slot further, past the empty
      // 0x837F.
      if (trail >= 0x9F && trail <= 0xDD) return kKanaTable[trail - 0x9F];
      if (trail >= 0xDE && trail <= 0xF1) return kKanaTable[trail - 0x9E];
      return kNone;
    case 0x83:
      if (trail >= 0x40 && trail <= 0x96 && trail != 0x7F) return kKanaTable[trail - 0x40];
      return kNone;
    default:
      return kNone;
  }
}

}  // namespace

std::string toHalfWidth(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto lead = static_cast<std::uint8_t>(text[i]);
    if (!isLeadByte(lead) || i + 1 == text.size()) {
      result.push_back(text[i]);
      continue;
    }
    auto trail = static_cast<std::uint8_t>(text[i + 1]);
    if (MaybeByte half = halfWidthOf(lead, trail)) {
      result.push_back(static_cast<char>(*half));
    } else {
      result.append(text.substr(i, 2));
    }
    ++i;
  }
  return result;
}

}  // namespace regiscan

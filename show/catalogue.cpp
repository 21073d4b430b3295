#include "show/catalogue.h"

#include <cstdint>
#include <string_view>

#include "services/code_page_932.h"
#include "services/screen.h"

namespace regiscan {

namespace {

// The catalogue lines: a space, the code padded to 13 bytes, a comma and the 40-byte item text
// (written here in UTF-8; code page 932 gives each character the two bytes the show stores).
constexpr std::array<std::string_view, kCatalogueRows> kCatalogueLines = {
    " 4909411288310,レモンセレクト　　　　　　　　　￥１０２",
    " 49259162     ,キヤンハ゜スコ゛ウセイノリ　　　￥１２０",
    " 4987244250018,ホ゜ケットウエツテイ－　　　　　￥１２８",
    " 4902102010511,タ゛イエツトコ－ク　　　　　　　￥１０２",
    " 4902777141343,ヒ゜ツクアツフ゜コンソメ　　　　￥１０５",
    " 4901340248113,カルヒ゜スウオ－タ－　　　　　　　￥７８",
    " 0210571300700,タ゛イコン　　　　　　　　　　　　￥７０",
    " 0220329203801,サンマ　　　　　　　　　　　　　￥３８０",
    " 4901480000008,ホウカ゛ンシ　　　　　　　　　　￥１１２",
    " 4962120000024,モヤシ　　　　　　　　　　　　　　￥４８",
    " 4902570002575,タ゛イエツトヘ゜フ゜シ　　　　　￥１０２",
    " 4901085089378,オーイオチヤ　　　　　　　　　　￥１０２",
    " 4901085085561,コーヒー　キ゛ユウニユウ　　　　￥１０２",
    " 4901085094822,ウーロンチヤ　　　　　　　　　　￥１０２",
    " 4901085095423,オーイムキ゛チヤ　　　　　　　　￥１０２",
    " 4901085089330,オーイオチヤヘ゜ツト　　　　　　￥２９５",
    " 4902105002049,カツフ゜ヌート゛ルミソ　　　　　￥１４３",
    " 4901002004392,セキハン　　　　　　　　　　　　￥１６８",
    " 4901071206024,オオモリイカヤキソハ゛　　　　　￥１３８",
    " 4989138052025,ニホンノメイトウ　タマツクリ　　￥４８８",
    " 4989138052124,ニホンノメイトウ　ユフイン　　　￥４８８",
    " 4989138056740,ニホンノメイトウ　ヤマシロ　　　￥４８８",
    " 4989138056641,ニホンノメイトウ　エソ゛　　　　￥４８８",
    " 4901411110417,キリンラカ゛ーヒ゛ール３５０カ　￥２１３",
    " 4901880110620,サツホ゜ロクロラヘ゛ル３５０カ　￥２１３",
    " 4901306076934,ＢＩＧ３６５ロクシ゛ヨウムキ゛　　￥９８",
    " 4901306076927,ＢＩＧ３６５フツケンウーロンチ　　￥９８",
    " 0210192101984,ク゛レーフ゜フルーツ（ルヒ゛ー　￥１９８",
    " 4901777022119,コイノイヨカン　　　　　　　　　￥１９４",
    " 4901777022133,ウワサノアツフ゜ル　　　　　　　￥１９４",
    " 4902125219007,セイウン　　　　　　　　　　　　￥９８０",
};

constexpr bool isFieldBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads the catalogue text field by field: leading spaces, tabs and line feeds are skipped, a field runs
// to the next comma or the end of its line, and its trailing ASCII and full-width spaces are dropped.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : text_(text) {}

  std::string next() {
    while (pos_ < text_.size() && isFieldBlankByte(text_[pos_])) ++pos_;
    std::size_t start = pos_;
    // Neither byte occurs as the second byte of a two-byte character, so a byte search is safe.
    std::size_t stop = text_.find_first_of(",\n", start);
    if (stop == std::string_view::npos) stop = text_.size();
    pos_ = (stop < text_.size() && text_[stop] == ',') ? stop + 1 : stop;
    return std::string(withoutTrailingBlanks(text_.substr(start, stop - start)));
  }

 private:
  // Walks character by character so that 0x81 0x40 is only taken for a blank where it is one character.
  static std::string_view withoutTrailingBlanks(std::string_view field) {
    std::size_t keep = 0;
    for (std::size_t i = 0; i < field.size();) {
      auto b = static_cast<std::uint8_t>(field[i]);
      std::size_t width = (isLeadByte(b) && i + 1 < field.size()) ? 2 : 1;
      bool blank = b == 0x20 || (width == 2 && b == 0x81 && static_cast<std::uint8_t>(field[i + 1]) == 0x40);
      i += width;
      if (!blank) keep = i;
    }
    return field.substr(0, keep);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

void loadCatalogue(Catalogue& catalogue) {
  std::string lines;
  for (std::string_view line : kCatalogueLines) {
    lines += line;
    lines += '\n';
  }
  const std::string sjis = utf8ToSjis(lines);
  FieldReader fields(sjis);
  catalogue.itemCount = kCatalogueRows;
  for (int k = 1; k <= catalogue.itemCount; ++k) {
    catalogue.itemCodes[k] = fields.next();
    catalogue.itemTexts[k] = fields.next();
  }
}

}  // namespace regiscan

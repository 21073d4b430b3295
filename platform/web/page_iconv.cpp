// The C library's iconv for the page, between UTF-8 and code page 932 only, from the table of the
// program's own characters: the page's C library has no code page 932, and this keeps the bytes of
// every text the same as the native program's.

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/web/text_tables.h"
#include "platform/web/utf8.h"
#include "services/screen.h"

namespace {

using regiscan::Cp932Encoding;

enum class Direction { toCp932, fromCp932 };

struct Descriptor {
  Direction direction;
};

bool isCp932(const char* name) { return strcasecmp(name, "CP932") == 0; }
bool isUtf8(const char* name) { return strcasecmp(name, "UTF-8") == 0; }

// The code of a code point, or -1 when the table does not have it.
long codeOf(unsigned codePoint) {
  if (codePoint < 0x80) return codePoint;
  auto table = regiscan::kCp932ByCodePoint;
  auto it = std::lower_bound(table.begin(), table.end(), codePoint,
                             [](const Cp932Encoding& e, unsigned cp) { return e.codePoint < cp; });
  return it != table.end() && it->codePoint == codePoint ? it->code : -1;
}

// The code point of a code, or -1.
long codePointOf(unsigned code) {
  if (code < 0x80) return code;
  auto table = regiscan::kCp932ByCode;
  auto it = std::lower_bound(table.begin(), table.end(), code,
                             [](const Cp932Encoding& e, unsigned c) { return e.code < c; });
  return it != table.end() && it->code == code ? it->codePoint : -1;
}

// One UTF-8 character at `in`: its length, 0 when incomplete, -1 when malformed.
int readUtf8(const unsigned char* in, std::size_t left, unsigned& codePoint) {
  unsigned char b = in[0];
  int length = regiscan::utf8Length(b);
  if (length == 0) return -1;
  if (left < static_cast<std::size_t>(length)) return 0;
  codePoint = length == 1 ? b : b & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((in[i] & 0xC0) != 0x80) return -1;
    codePoint = codePoint << 6 | (in[i] & 0x3F);
  }
  return length;
}

int writeUtf8(unsigned codePoint, unsigned char* out) {
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | codePoint >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  out[0] = static_cast<unsigned char>(0xE0 | codePoint >> 12);
  out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  return 3;
}

std::size_t fail(int error) {
  errno = error;
  return static_cast<std::size_t>(-1);
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from) {
  Descriptor* d = nullptr;
  if (isCp932(to) && isUtf8(from)) d = new (std::nothrow) Descriptor{Direction::toCp932};
  if (isUtf8(to) && isCp932(from)) d = new (std::nothrow) Descriptor{Direction::fromCp932};
  if (!d) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return reinterpret_cast<iconv_t>(d);
}

int iconv_close(iconv_t cd) {
  delete reinterpret_cast<Descriptor*>(cd);
  return 0;
}

// Converts character by character; neither direction has a shift state to reset or flush.
std::size_t iconv(iconv_t cd, char** inBuffer, std::size_t* inLeft, char** outBuffer, std::size_t* outLeft) {
  if (!inBuffer || !*inBuffer) return 0;
  const auto& d = *reinterpret_cast<Descriptor*>(cd);
  while (*inLeft > 0) {
    auto* in = reinterpret_cast<const unsigned char*>(*inBuffer);
    unsigned char bytes[3];
    int inLength = 0;
    int outLength = 0;
    if (d.direction == Direction::toCp932) {
      unsigned codePoint = 0;
      inLength = readUtf8(in, *inLeft, codePoint);
      if (inLength == 0) return fail(EINVAL);
      long code = inLength < 0 ? -1 : codeOf(codePoint);
      if (code < 0) return fail(EILSEQ);
      outLength = code > 0xFF ? 2 : 1;
      bytes[0] = static_cast<unsigned char>(code > 0xFF ? code >> 8 : code);
      bytes[1] = static_cast<unsigned char>(code & 0xFF);
    } else {
      inLength = regiscan::isLeadByte(in[0]) ? 2 : 1;
      if (*inLeft < static_cast<std::size_t>(inLength)) return fail(EINVAL);
      long codePoint = codePointOf(inLength == 2 ? in[0] << 8 | in[1] : in[0]);
      if (codePoint < 0) return fail(EILSEQ);
      outLength = writeUtf8(static_cast<unsigned>(codePoint), bytes);
    }
    if (*outLeft < static_cast<std::size_t>(outLength)) return fail(E2BIG);
    std::memcpy(*outBuffer, bytes, static_cast<std::size_t>(outLength));
    *outBuffer += outLength;
    *outLeft -= static_cast<std::size_t>(outLength);
    *inBuffer += inLength;
    *inLeft -= static_cast<std::size_t>(inLength);
  }
  return 0;
}

}  // extern "C"

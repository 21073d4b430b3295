#include "platform/common/picture_painter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "services/screen.h"

namespace regiscan {

namespace {

// An area may take in this many unchanged screen pixels, and one in sixteen of its own beyond
// that: each area is one more put, a little dearer than so many pixels.
constexpr long kAreaSlack = 256;
constexpr long kAreaSlackShare = 16;

std::uint32_t pixelAt(const std::uint8_t* rgb) {
  return (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

// Two 0x00RRGGBB words blended, `weight` / 256 of the second. Equal colours blend to themselves:
// (u * (256 - w) + u * w + 128) >> 8 is u.
std::uint32_t blendWords(std::uint32_t first, std::uint32_t second, int weight) {
  if (first == second) return first;
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int a = static_cast<int>((first >> shift) & 0xFF), b = static_cast<int>((second >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>((a * (256 - weight) + b * weight + 128) >> 8) << shift;
  }
  return out;
}

std::uint32_t blend(const std::uint8_t* upper, const std::uint8_t* lower, int weight) {
  return blendWords(pixelAt(upper), pixelAt(lower), weight);
}

// The area rule of a fitted picture: output pixel `o` of `outputs` covers screen pixels `o` *
// `inputs` / `outputs` to (`o` + 1) * `inputs` / `outputs`, at most two of them as it is at least
// as large as one.
LineSample areaSample(int inputs, int outputs, int o) {
  const long long from = static_cast<long long>(o) * inputs, to = from + inputs;
  const int a = static_cast<int>(from / outputs);
  const int b = std::min(static_cast<int>((to - 1) / outputs), inputs - 1);
  if (a == b) return {a, a, 0};
  const long long second = to - static_cast<long long>(b) * outputs;  // of `inputs` parts
  const int weight = static_cast<int>((second * 256 + inputs / 2) / inputs);
  if (weight >= 256) return {b, b, 0};
  if (weight <= 0) return {a, a, 0};
  return {a, b, weight};
}

// The output columns of a fitted picture, from its left edge, that screen columns `columns` cover.
OutputColumns fittedColumns(const PictureRect& place, ColumnRange columns) {
  const long long w = place.width;
  return {static_cast<int>(columns.first * w / kScreenWidth),
          static_cast<int>(((columns.last + 1) * w + kScreenWidth - 1) / kScreenWidth) - 1};
}

// The colours of `count` pixels from `rgb` as 0x00RRGGBB words, each handed to put(x, word):
// four bytes read at once where the line goes on past the pixel.
template <typename Put>
void eachPixel(const std::uint8_t* rgb, int count, Put put) {
  int x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 1 < count; ++x) {
      std::uint32_t v;
      std::memcpy(&v, rgb + 3 * x, sizeof v);
      put(x, __builtin_bswap32(v) >> 8);
    }
  }
  for (; x < count; ++x) put(x, pixelAt(rgb + 3 * x));
}

// Screen columns `columns` of one output row from its sample, the colours first, then each widened
// to its output columns (fitted, the output columns `columnSamples` give them); `out` is the row's
// first output pixel.
void paintRow(const MonitorImage& image, const PictureRect& place, const LineSample& s, ColumnRange columns,
              const std::vector<LineSample>& columnSamples, std::uint32_t* out) {
  OutputColumns fitted{};
  if (place.shrunk()) columns = ColumnRange{};
  if (place.fitted) {
    // The screen columns that the output columns showing `columns` blend.
    fitted = fittedColumns(place, columns);
    columns = ColumnRange{columnSamples[static_cast<std::size_t>(fitted.first)].upper,
                          columnSamples[static_cast<std::size_t>(fitted.last)].lower};
  }
  const int count = columns.last - columns.first + 1;
  std::uint32_t line[kScreenWidth];
  const auto first = static_cast<std::size_t>(columns.first);
  const std::uint8_t* upper = image.data() + (static_cast<std::size_t>(s.upper) * kScreenWidth + first) * 3;
  const std::uint8_t* lower = image.data() + (static_cast<std::size_t>(s.lower) * kScreenWidth + first) * 3;
  // Two equal lines blend to either of them, as most of a picture's neighbouring lines are.
  int weight = s.lowerWeight;
  if (weight != 0 && std::memcmp(upper, lower, static_cast<std::size_t>(count) * 3) == 0) weight = 0;
  if (weight == 0 && place.columnScale == 2) {
    // The usual case, a window twice the screen's width: each pixel straight to its two columns.
    std::uint32_t* to = out + 2 * columns.first;
    eachPixel(upper, count, [to](int x, std::uint32_t word) {
      const std::uint64_t two = word | (std::uint64_t{word} << 32);
      std::memcpy(to + 2 * x, &two, sizeof two);
    });
    return;
  }
  if (weight == 0) {
    eachPixel(upper, count, [&line](int x, std::uint32_t word) { line[x] = word; });
  } else {
    for (int x = 0; x < count; ++x) line[x] = blend(upper + 3 * x, lower + 3 * x, weight);
  }
  if (place.columnScale >= 1) {
    const int k = place.columnScale;
    for (int x = 0; x < count; ++x) std::fill_n(out + (columns.first + x) * k, k, line[x]);
  } else if (place.fitted) {
    for (int x = fitted.first; x <= fitted.last; ++x) {
      const LineSample& c = columnSamples[static_cast<std::size_t>(x)];
      const std::uint32_t left = line[c.upper - columns.first];
      out[x] = c.lowerWeight == 0 ? left : blendWords(left, line[c.lower - columns.first], c.lowerWeight);
    }
  } else {
    // Narrower than the screen: nearest columns, unevenly.
    for (int x = 0; x < place.width; ++x) out[x] = line[x * kScreenWidth / place.width];
  }
}

}  // namespace

LineSample lineSample(const PictureRect& place, int row) {
  if (place.fitted) return areaSample(kScreenHeight, place.height, row);
  // The whole-column picture is 400 lines times the column scale tall before it is stretched; a
  // linear filter samples it at the centre of each output row.
  int scale = std::max(place.columnScale, 1);
  int tall = kScreenHeight * scale;
  double v = (row + 0.5) * tall / place.height - 0.5;
  v = std::clamp(v, 0.0, static_cast<double>(tall - 1));
  int i = static_cast<int>(std::floor(v));
  int next = std::min(i + 1, tall - 1);
  LineSample s;
  s.upper = i / scale;
  s.lower = next / scale;
  s.lowerWeight = s.upper == s.lower ? 0 : static_cast<int>(std::lround((v - i) * 256.0));
  if (s.lowerWeight == 256) {
    s.upper = s.lower;
    s.lowerWeight = 0;
  }
  if (s.lowerWeight == 0) s.lower = s.upper;
  return s;
}

std::vector<LineSample> lineSamples(const PictureRect& place) {
  std::vector<LineSample> samples(static_cast<std::size_t>(std::max(place.height, 0)));
  for (int row = 0; row < place.height; ++row)
    samples[static_cast<std::size_t>(row)] = lineSample(place, row);
  return samples;
}

std::vector<LineSample> columnSamples(const PictureRect& place) {
  std::vector<LineSample> samples;
  if (!place.fitted) return samples;
  samples.resize(static_cast<std::size_t>(place.width));
  for (int x = 0; x < place.width; ++x)
    samples[static_cast<std::size_t>(x)] = areaSample(kScreenWidth, place.width, x);
  return samples;
}

PictureSamples pictureSamples(const PictureRect& place) { return {lineSamples(place), columnSamples(place)}; }

OutputColumns outputColumns(const PictureRect& place, ColumnRange columns) {
  if (place.fitted) {
    const OutputColumns c = fittedColumns(place, columns);
    return {place.x + c.first, place.x + c.last};
  }
  if (place.columnScale < 1) return {place.x, place.x + place.width - 1};
  return {place.x + columns.first * place.columnScale, place.x + (columns.last + 1) * place.columnScale - 1};
}

RowSpan paintLines(const MonitorImage& image, const PictureRect& place, int firstLine, int lastLine,
                   Canvas& canvas) {
  return paintLines(image, place, pictureSamples(place), firstLine, lastLine, ColumnRange{}, canvas);
}

RowSpan paintLines(const MonitorImage& image, const PictureRect& place, const PictureSamples& pictureSamples,
                   int firstLine, int lastLine, ColumnRange columns, Canvas& canvas) {
  const std::vector<LineSample>& samples = pictureSamples.rows;
  RowSpan span{canvas.height, -1};
  const OutputColumns painted = outputColumns(place, columns);
  const std::ptrdiff_t from = painted.first - place.x;
  const std::ptrdiff_t width = painted.last - painted.first + 1;
  const std::uint32_t* previous = nullptr;
  LineSample previousSample{-1, -1, 0};
  // The screen columns painted, as bytes of a monitor-image line (fitted, with the ones beside them
  // that the edge pixels blend).
  ColumnRange painting = place.shrunk() ? ColumnRange{} : columns;
  if (place.fitted)
    painting = ColumnRange{std::max(columns.first - 1, 0), std::min(columns.last + 1, kScreenWidth - 1)};
  const auto lineFrom = static_cast<std::size_t>(painting.first) * 3;
  const auto lineBytes = static_cast<std::size_t>(painting.last - painting.first + 1) * 3;
  auto sameLines = [&](int a, int b) {
    return a == b || std::memcmp(image.data() + static_cast<std::size_t>(a) * kScreenWidth * 3 + lineFrom,
                                 image.data() + static_cast<std::size_t>(b) * kScreenWidth * 3 + lineFrom,
                                 lineBytes) == 0;
  };
  // The lines sampled only grow from one output row to the next, the lower never above the upper:
  // the rows that read the lines given follow one another from the first whose lower one is in reach.
  auto first = std::partition_point(samples.begin(), samples.end(),
                                    [&](const LineSample& s) { return s.lower < firstLine; });
  for (auto it = first; it != samples.end() && it->upper <= lastLine; ++it) {
    LineSample s = *it;
    int y = place.y + static_cast<int>(it - samples.begin());
    if (y < 0 || y >= canvas.height) continue;
    std::uint32_t* out = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch + place.x;
    // Two equal lines blend to either of them.
    if (s.lowerWeight != 0 && sameLines(s.upper, s.lower)) s = LineSample{s.upper, s.upper, 0};
    // A row that shows what the row above it shows is painted once and copied: a line widened to
    // several output rows, and the many equal lines of a bar code.
    if (previous && s.lowerWeight == previousSample.lowerWeight && sameLines(s.upper, previousSample.upper) &&
        sameLines(s.lower, previousSample.lower)) {
      std::copy_n(previous + from, width, out + from);
    } else {
      paintRow(image, place, s, columns, pictureSamples.columns, out);
    }
    previous = out;
    previousSample = s;
    span.first = std::min(span.first, y);
    span.last = std::max(span.last, y);
  }
  return span;
}

std::vector<LineArea> changedAreas(const MonitorComposer::Changes& changes) {
  std::vector<LineArea> areas;
  long changedPixels = 0;  // of the last area
  bool growing = false;    // the last area ends on the line above
  for (int line = 0; line < kScreenHeight; ++line) {
    const MonitorComposer::LineChange& c = changes.lines[static_cast<std::size_t>(line)];
    if (!c.changed()) {
      growing = false;
      continue;
    }
    const long width = c.last - c.first + 1;
    if (growing) {
      LineArea& a = areas.back();
      const ColumnRange both{std::min<int>(a.columns.first, c.first), std::max<int>(a.columns.last, c.last)};
      const long pixels = static_cast<long>(both.last - both.first + 1) * (line - a.firstLine + 1);
      if (pixels - changedPixels - width <= kAreaSlack + pixels / kAreaSlackShare) {
        a.lastLine = line;
        a.columns = both;
        changedPixels += width;
        continue;
      }
    }
    areas.push_back(LineArea{line, line, ColumnRange{c.first, c.last}});
    changedPixels = width;
    growing = true;
  }
  return areas;
}

void paintAll(const MonitorImage& image, const PictureRect& place, Canvas& canvas) {
  for (int y = 0; y < canvas.height; ++y) {
    std::fill_n(canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch, canvas.width, 0u);
  }
  paintLines(image, place, 0, kScreenHeight - 1, canvas);
}

}  // namespace regiscan

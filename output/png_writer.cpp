/*
 * Converts 8-bit RGB or RGBA pixel buffers to PNG bytes or files and reads PNG files back, through
 * libpng's simplified interface. The public functions only pick a channel count or pixel format;
 * encodeImage, writeImage and readImage do the work. A file write encodes the complete image in
 * memory before the OutputFile is made, so a bad image never gets as far as the file.
 */
#include "output/png_writer.h"

#include <png.h>

#include <stdexcept>
#include <string>

#include "output/output_file.h"

namespace regiscan {

namespace {

[[noreturn]] void failed(const std::string& what, const std::string& path, const std::string& cause) {
  throw std::runtime_error(what + " " + path + ": " + cause);
}

// The simplified libpng interface keeps its state in one struct that must be freed on every path.
struct PngImage {
  // Zeroed because libpng expects a clean struct, with its opaque pointer null, before the first
  // call.
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  // A copy would share libpng's internal state, and both destructors would free it.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

// The bytes of an 8-bit PNG of `channels` (3: RGB, 4: RGBA) channels a pixel.
std::vector<std::uint8_t> encodeImage(const std::vector<std::uint8_t>& pixels, int width, int height,
                                      int channels) {
  const char* form = channels == 4 ? " RGBA" : " RGB";
  // libpng gets only a pointer, so the buffer length must be proved here: 2 x 2 RGB needs exactly
  // 12 bytes. The sign tests come first because a negative int would turn into a huge size_t.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height * channels) {
    throw std::runtime_error("cannot encode PNG: image of " + std::to_string(pixels.size()) +
                             " bytes is not " + std::to_string(width) + " x " + std::to_string(height) +
                             form);
  }
  PngImage png;
  png.image.width = static_cast<png_uint_32>(width);
  png.image.height = static_cast<png_uint_32>(height);
  png.image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png.image.flags = PNG_IMAGE_FLAG_FAST;
  // The first call only measures; the second writes into a buffer of that size.
  png_alloc_size_t size = 0;
  const int stride = width * channels;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, pixels.data(), stride, nullptr) == 0) {
    throw std::runtime_error(std::string("cannot encode PNG: ") + png.image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&png.image, bytes.data(), &size, 0, pixels.data(), stride, nullptr) == 0) {
    throw std::runtime_error(std::string("cannot encode PNG: ") + png.image.message);
  }
  // The second call sets size to the bytes it really wrote.
  bytes.resize(size);
  return bytes;
}

void writeImage(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height,
                int channels) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = encodeImage(pixels, width, height, channels);
  } catch (const std::runtime_error& e) {
    // Adds the path, which encodeImage doesn't know, to its message.
    failed("cannot write", path, e.what());
  }
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(bytes.data(), bytes.size());
  // Reached only when the write didn't throw.
  file.commit();
}

// The file's pixels as `format`; sets the size and whether the file holds an alpha channel.
std::vector<std::uint8_t> readImage(const std::string& path, int& width, int& height, bool& hasAlpha,
                                    png_uint_32 format) {
  PngImage png;
  if (png_image_begin_read_from_file(&png.image, path.c_str()) == 0) {
    failed("cannot read", path, png.image.message);
  }
  // Must be read before the next line replaces the file's own format with the one libpng is to
  // convert to.
  hasAlpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.image.format = format;
  // The zero fill matters: with no background given below, libpng blends transparent pixels over
  // what the buffer holds, so an RGB read shows them over black.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png.image));
  // A stride of 0 means rows packed without gaps.
  if (png_image_finish_read(&png.image, nullptr, pixels.data(), 0, nullptr) == 0) {
    failed("cannot read", path, png.image.message);
  }
  // Set only after a successful read, unlike hasAlpha.
  width = static_cast<int>(png.image.width);
  height = static_cast<int>(png.image.height);
  return pixels;
}

}  // namespace

void writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  writeImage(path, rgb, width, height, 3);
}

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  return encodeImage(rgb, width, height, 3);
}

void writePngRgba(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
  writeImage(path, rgba, width, height, 4);
}

std::vector<std::uint8_t> encodePngRgba(const std::vector<std::uint8_t>& rgba, int width, int height) {
  return encodeImage(rgba, width, height, 4);
}

std::vector<std::uint8_t> readPngRgba(const std::string& path, int& width, int& height, bool& hasAlpha) {
  return readImage(path, width, height, hasAlpha, PNG_FORMAT_RGBA);
}

std::vector<std::uint8_t> readPng(const std::string& path, int& width, int& height) {
  bool hasAlpha = false;
  return readImage(path, width, height, hasAlpha, PNG_FORMAT_RGB);
}

}  // namespace regiscan

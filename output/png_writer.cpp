/*
 * Turns RGB pixels into PNG bytes and back through libpng's simplified interface. Writing encodes
 * the whole picture in memory before the output is opened, so an image that cannot be encoded
 * leaves the target untouched. A libpng call that returns 0 becomes a std::runtime_error carrying
 * the message kept in the image struct.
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
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

void writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::vector<std::uint8_t> bytes;
  try {
    // encodePng knows no path, so its error is thrown again with the file named; OutputFile's
    // errors name it themselves.
    bytes = encodePng(rgb, width, height);
  } catch (const std::runtime_error& e) {
    failed("cannot write", path, e.what());
  }
  OutputFile file(path, OutputFile::Mode::whole);
  file.write(bytes.data(), bytes.size());
  // Until this succeeds, the destructor drops the output.
  file.commit();
}

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  // The signs are tested before the cast, which makes the product a std::size_t: 640 x 400 needs
  // 768000 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    throw std::runtime_error("cannot encode PNG: image of " + std::to_string(rgb.size()) + " bytes is not " +
                             std::to_string(width) + " x " + std::to_string(height) + " RGB");
  }
  PngImage png;
  png.image.width = static_cast<png_uint_32>(width);
  png.image.height = static_cast<png_uint_32>(height);
  png.image.format = PNG_FORMAT_RGB;
  png.image.flags = PNG_IMAGE_FLAG_FAST;
  // The first call only measures; the second writes into a buffer of that size.
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png.image, nullptr, &size, 0, rgb.data(), width * 3, nullptr) == 0) {
    throw std::runtime_error(std::string("cannot encode PNG: ") + png.image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&png.image, bytes.data(), &size, 0, rgb.data(), width * 3, nullptr) == 0) {
    throw std::runtime_error(std::string("cannot encode PNG: ") + png.image.message);
  }
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> readPng(const std::string& path, int& width, int& height) {
  PngImage png;
  if (png_image_begin_read_from_file(&png.image, path.c_str()) == 0) {
    failed("cannot read", path, png.image.message);
  }
  // Set between the two calls, because both the buffer size and the conversion depend on it.
  png.image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png.image));
  // With no background given, transparent pixels blend onto the buffer, which starts as zeros, so
  // black.
  if (png_image_finish_read(&png.image, nullptr, rgb.data(), 0, nullptr) == 0) {
    failed("cannot read", path, png.image.message);
  }
  width = static_cast<int>(png.image.width);
  height = static_cast<int>(png.image.height);
  return rgb;
}

}  // namespace regiscan

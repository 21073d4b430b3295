#pragma once
// The whole of a file as bytes, for tests that look at what the program wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace regiscan::testing {

// Every byte of the file; "" when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace regiscan::testing

#pragma once
// What every ending of a run must leave: each output the run was given finished and valid, and no
// temporary file beside them. Shared by the tests that end runs in every way on every platform.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_text.h"
#include "tests/support/tools.h"

namespace regiscan::testing {

// The options that turn every output on, into `folder`.
inline std::string allOutputs(const std::string& folder) {
  return "--trace=" + folder + "/t.jsonl --audio-out=" + folder + "/a.wav --record=" + folder +
         "/r.gif --snapshot=" + folder + "/s.png";
}

inline std::uint32_t littleEndian32(const std::string& b, std::size_t at) {
  auto byte = [&b](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[i])); };
  return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
}

// The outputs of allOutputs(folder): the trace of whole lines (at least `passes`), a WAV whose
// header matches its samples, a whole GIF and PNG, and nothing else in the folder but `others`.
// An output whose name is a FIFO (one that had no reader) is not looked at.
inline void expectFinishedOutputs(const std::string& folder, int passes, const std::string& label,
                                  std::initializer_list<std::string> others = {}) {
  auto fifo = [&folder](const char* name) { return std::filesystem::is_fifo(folder + "/" + name); };
  if (!fifo("t.jsonl")) {
    std::string trace = fileText(folder + "/t.jsonl");
    int lines = 0;
    for (std::size_t start = 0; start < trace.size();) {
      std::size_t end = trace.find('\n', start);
      ASSERT_NE(end, std::string::npos) << label << ": the trace ends in half a line";
      std::string line = trace.substr(start, end - start);
      EXPECT_TRUE(line.starts_with("{\"pass\":" + std::to_string(lines + 1)) && line.ends_with("}"))
          << label << ": " << line;
      ++lines;
      start = end + 1;
    }
    EXPECT_GE(lines, passes) << label;
  }

  if (!fifo("a.wav")) {
    std::string wav = fileText(folder + "/a.wav");
    ASSERT_GE(wav.size(), 44u) << label;
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << label;
    EXPECT_EQ(littleEndian32(wav, 4), wav.size() - 8) << label;
    EXPECT_EQ(littleEndian32(wav, 40), wav.size() - 44) << label;
    if (testing::canCheckWith("soxi")) {
      std::string samples = std::to_string((wav.size() - 44) / 2) + "\n";
      EXPECT_EQ(testing::shellOutput("soxi -s " + folder + "/a.wav"), samples) << label;
    }
  }

  if (!fifo("r.gif")) {
    std::string gif = fileText(folder + "/r.gif");
    ASSERT_GE(gif.size(), 14u) << label << ": no recording";
    EXPECT_EQ(gif.substr(0, 6), "GIF89a") << label;
    EXPECT_EQ(gif.back(), '\x3b') << label << ": the recording has no trailer";
  }

  if (!fifo("s.png")) {
    std::string png = fileText(folder + "/s.png");
    ASSERT_GE(png.size(), 12u) << label << ": no snapshot";
    EXPECT_EQ(png.substr(0, 4), "\x89PNG") << label;
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << label;
  }

  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    bool expected = name == "t.jsonl" || name == "a.wav" || name == "r.gif" || name == "s.png";
    for (const std::string& other : others) expected = expected || name == other;
    EXPECT_TRUE(expected) << label << ": " << name << " is left behind";
  }
}

}  // namespace regiscan::testing

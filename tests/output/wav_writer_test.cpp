/*
 * Exercises WavWriter through the bytes it leaves behind, read back from a regular file or
 * collected from a FIFO. The size is asserted before header fields are decoded, because the
 * decoder indexes without a bounds check. Where sox or soxi is installed, it also has to accept
 * the result; otherwise those checks are skipped.
 */
#include "output/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fifo_reader.h"
#include "tests/support/shell_output.h"

namespace regiscan {
namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), {});
}

// Little-endian: bytes C8 00 00 00 give 200. The top byte is cast before its shift because it
// would otherwise promote to int, where a value of 0x80 or more reaches the sign bit.
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string shell(const std::string& command) { return testing::shellOutput(command); }

TEST(Wav, HeaderMatchesTheSamplesAfterEveryAppend) {
  std::string path = ::testing::TempDir() + "/regiscan-sound-test.wav";
  {
    WavWriter w(path);
    w.append(std::vector<std::int16_t>(100, 1000));
    // Read while the writer is still open, so the header must be right before close(). 100 samples
    // of 2 bytes make 200 data bytes; the length at offset 4 leaves out the file's first 8 bytes,
    // hence 44 + 200 - 8 = 236.
    std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 200u);
    EXPECT_EQ(u32(bytes, 40), 200u);
    EXPECT_EQ(u32(bytes, 4), 236u);
    EXPECT_EQ(u32(bytes, 24), 48000u);
    w.append(std::vector<std::int16_t>(50, -1));
    w.close();
  }
  std::vector<unsigned char> bytes = readBytes(path);
  EXPECT_EQ(bytes.size(), 44u + 300u);
  EXPECT_EQ(u32(bytes, 40), 300u);
  std::remove(path.c_str());
}

TEST(Wav, FullDiskIsReportedWithTheFileName) {
  try {
    WavWriter w("/dev/full");
    w.append(std::vector<std::int16_t>(100000, 1));
    ADD_FAILURE() << "writing to a full disk succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos);
  }
}

TEST(Wav, UncreatableFileIsReported) {
  EXPECT_THROW(WavWriter("/nonexistent-folder/x.wav"), std::runtime_error);
}

// The file stops at its size limit (4 GiB in use, small here) with the samples that fit, and
// stays a WAV that a real reader takes with exactly that length.
TEST(Wav, StopsAtItsLimitAsAValidFile) {
  std::string path = ::testing::TempDir() + "/regiscan-limit-test.wav";
  struct Case {
    std::vector<std::size_t> appends;
    std::uint64_t limit;
    std::size_t samples;  // in the file at the end
    bool full;
  };
  // The limit counts sample bytes without the header. With 1000, appends of 300 and 300 keep 300 +
  // 200 samples; 499 + 1 fills it exactly, and only the next sample throws. A limit of 9 holds 4
  // whole samples, 8 bytes.
  for (const Case& c : {Case{{300, 300}, 1000, 500, true}, Case{{500}, 1000, 500, false},
                        Case{{499, 1, 1}, 1000, 500, true}, Case{{7}, 9, 4, true}}) {
    bool full = false;
    {
      WavWriter w(path, c.limit);
      try {
        for (std::size_t n : c.appends) w.append(std::vector<std::int16_t>(n, 1234));
        w.close();
      } catch (const std::runtime_error& e) {
        full = true;
        EXPECT_NE(std::string(e.what()).find("full"), std::string::npos) << e.what();
        // A full writer keeps refusing. close() was skipped on this path, so the header checked
        // below must be right without it.
        EXPECT_THROW(w.append({1}), std::runtime_error);
      }
    }
    EXPECT_EQ(full, c.full) << c.limit;
    std::vector<unsigned char> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 44 + 2 * c.samples);
    EXPECT_EQ(u32(bytes, 40), 2 * c.samples);
    EXPECT_EQ(u32(bytes, 4), 36 + 2 * c.samples);
    if (std::system("command -v soxi >/dev/null") == 0) {
      EXPECT_EQ(shell("soxi -s " + path), std::to_string(c.samples) + "\n");
      // grep -c prints 0 when no complaint matches; the dot in can.t stands for the apostrophe,
      // which would end the shell quoting.
      EXPECT_EQ(shell("sox " + path + " -n stat 2>&1 | grep -c 'can.t\\|WARN\\|FAIL'"), "0\n");
    }
  }
  std::remove(path.c_str());
}

// A FIFO cannot have its header rewritten: it gets the open lengths of a stream, which sox reads
// to the end.
TEST(Wav, FifoGetsAStreamHeader) {
  std::string folder = ::testing::TempDir() + "/regiscan-wav-fifo";
  std::string fifo = folder + "/sound.wav";
  ASSERT_EQ(std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<unsigned char> bytes;
  {
    // The reader opens first, since a FIFO opened for writing has to have a reader at the other
    // end.
    testing::FifoReader reader(fifo);
    ASSERT_TRUE(reader.open());
    {
      WavWriter w(fifo);
      w.append(std::vector<std::int16_t>(4800, 2000));
      w.close();
    }
    bytes.assign(reader.text().begin(), reader.text().end());
    std::ofstream(folder + "/got.wav", std::ios::binary) << reader.text();
  }
  ASSERT_EQ(bytes.size(), 44u + 9600u);
  EXPECT_EQ(u32(bytes, 4), 0xFFFFFFFFu);
  if (std::system("command -v sox >/dev/null") == 0) {
    EXPECT_EQ(shell("sox --ignore-length " + folder + "/got.wav -n stat 2>&1 | grep Samples"),
              "Samples read:              4800\n");
  }
  EXPECT_EQ(std::system(("rm -rf " + folder).c_str()), 0);
}

}  // namespace
}  // namespace regiscan

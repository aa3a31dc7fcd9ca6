// The run coder against zlib's inflater: every stream must inflate to the
// bytes given, with zlib's own Adler-32, however the bytes arrive.
#include "tools/deflate_runs.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Deflate(const Bytes& input, std::size_t piece) {
  cli::RunDeflater deflater;
  Bytes stream;
  const auto take = [&] {
    stream.insert(stream.end(), deflater.Output(), deflater.Output() + deflater.OutputSize());
    deflater.Drop();
  };
  for (std::size_t at = 0; at < input.size(); at += piece) {
    deflater.Add(input.data() + at, std::min(piece, input.size() - at));
    take();
  }
  deflater.Finish();
  take();
  const std::uint32_t adler = static_cast<std::uint32_t>(
      adler32(adler32(0, nullptr, 0), input.data(), static_cast<uInt>(input.size())));
  EXPECT_EQ(deflater.Adler(), adler);
  return stream;
}

Bytes Inflate(const Bytes& stream, std::size_t size) {
  Bytes output(size + 1);
  uLongf length = output.size();
  const int result = uncompress(output.data(), &length, stream.data(), stream.size());
  EXPECT_EQ(result, Z_OK);
  output.resize(result == Z_OK ? length : 0);
  return output;
}

Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

struct Case {
  std::string what;
  Bytes bytes;
};

std::vector<Case> Cases() {
  std::vector<Case> cases = {{"nothing", {}}, {"one byte", {7}}};
  // Runs around the shortest (3) and longest (258) a match codes, and past them.
  for (const std::size_t length : {2, 3, 4, 10, 11, 257, 258, 259, 260, 516, 517, 100000}) {
    Bytes bytes = {1};
    const Bytes run = Repeat(9, length);
    bytes.insert(bytes.end(), run.begin(), run.end());
    bytes.push_back(1);
    cases.push_back({"a run of " + std::to_string(length), bytes});
  }
  // Rows as the tool sends them: a filter byte, then indices in runs; more
  // than one block and one slice of input.
  Bytes rows;
  for (int row = 0; row < 400; ++row) {
    rows.push_back(0);
    for (int col = 0; col < 3000; ++col)
      rows.push_back(static_cast<std::uint8_t>((col / (7 + row % 50)) * 3 + row));
  }
  cases.push_back({"rows of runs", rows});
  // Every byte value, few runs: literal codes of every symbol, several blocks.
  Bytes noise(1500000);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  cases.push_back({"noise", noise});
  // Frequencies of a Fibonacci sequence: Huffman's code would run far past
  // 15 bits, which the coder must cut back to a complete code of 15.
  Bytes skewed;
  std::vector<std::uint64_t> left = {1, 1};
  while (left.size() < 27) left.push_back(left[left.size() - 1] + left[left.size() - 2]);
  for (bool any = true; any;) {
    any = false;
    for (std::size_t symbol = 0; symbol < left.size(); ++symbol) {
      if (left[symbol] == 0) continue;
      skewed.push_back(static_cast<std::uint8_t>(symbol * 5));
      --left[symbol];
      any = true;
    }
  }
  cases.push_back({"skewed frequencies", skewed});
  return cases;
}

TEST(DeflateRunsTest, EveryStreamInflatesToItsBytesHoweverTheyArrive) {
  for (const Case& c : Cases()) {
    for (const std::size_t piece :
         {std::size_t{1} << 30, std::size_t{1}, std::size_t{3001}, std::size_t{65537}}) {
      if (piece == 1 && c.bytes.size() > 100000) continue;  // a byte at a time: small cases only
      SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
      const Bytes stream = Deflate(c.bytes, piece);
      ASSERT_EQ(Inflate(stream, c.bytes.size()), c.bytes);
    }
  }
}

TEST(DeflateRunsTest, RunsCostLittle) {
  // What the coder is for: a row of a few long runs takes a few bytes.
  Bytes rows;
  for (int row = 0; row < 1000; ++row) {
    rows.push_back(0);
    for (int part = 0; part < 4; ++part) {
      const Bytes run = Repeat(static_cast<std::uint8_t>(part * 40 + 1), 1000);
      rows.insert(rows.end(), run.begin(), run.end());
    }
  }
  EXPECT_LT(Deflate(rows, rows.size()).size(), rows.size() / 100);
}

}  // namespace

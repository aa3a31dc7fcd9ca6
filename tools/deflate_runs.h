// A zlib stream of bytes that come in runs, as a fractal's index rows do:
// each byte either starts a run of the byte before it (a match at distance 1,
// 3 to 258 long) or is a literal, as zlib's run-length strategy makes them,
// with a Huffman code of each block's own. Its Adler-32 is taken from the runs
// as they are found, not byte by byte. Portable, and much faster than a
// general deflate on such data, for files about as small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace cli {

class RunDeflater {
 public:
  RunDeflater();

  // Appends bytes to the stream; a block is coded once enough has come.
  void Add(const std::uint8_t* bytes, std::size_t size);
  // Codes what is left as the last block and appends the Adler-32.
  void Finish();

  // The whole bytes coded so far (the first two are the zlib header). The
  // caller may write them out and then Drop them; bits of a byte not yet
  // whole stay behind.
  const std::uint8_t* Output() const { return out_.get(); }
  std::size_t OutputSize() const { return outSize_; }
  void Drop() { outSize_ = 0; }
  std::uint32_t Adler() const;

 private:
  void AddSlice(const std::uint8_t* bytes, std::size_t size);
  void Block(bool last);
  void Put(std::uint64_t bits, int count);
  void PutByte(std::uint8_t byte);
  // Room for more bytes of output, kept and not cleared.
  void Reserve(std::size_t more);

  // Tokens of the pending block: a literal byte, or a run of length - 3 + 256.
  std::vector<std::uint16_t> tokens_;
  std::size_t pendingBytes_ = 0;
  bool havePrevious_ = false;
  std::uint8_t previous_ = 0;
  std::uint64_t adlerA_ = 1;
  std::uint64_t adlerB_ = 0;
  std::size_t sinceReduced_ = 0;
  std::uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t outSize_ = 0;
  std::size_t outCapacity_ = 0;
};

}  // namespace cli

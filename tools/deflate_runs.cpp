#include "tools/deflate_runs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <utility>

namespace cli {

namespace {

constexpr std::size_t kBlockBytes = 512 << 10;  // input coded per block
constexpr std::uint32_t kAdlerBase = 65521;
// Sums taken over at most this many bytes stay far inside 64 bits.
constexpr std::size_t kAdlerSpan = 1 << 20;  // fed in slices far smaller
constexpr int kMaxCodeLength = 15;
constexpr int kMaxLengthCodeLength = 7;
constexpr int kEndOfBlock = 256;
constexpr int kLiteralLengthCodes = 286;
constexpr int kTokens = 512;  // 256 literals, then runs of 3 to 258

// The length symbols 257 to 285: the shortest length each codes, and how
// many extra bits follow it.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The order in which the code-length code's lengths are sent.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthSymbol {
  int symbol;  // 257 to 285
  int extra;   // the extra bits' value
  int extraBits;
};

LengthSymbol SymbolOfLength(int length) {
  int code = 28;
  while (kLengthBase[code] > length) --code;
  return {257 + code, length - kLengthBase[code], kLengthExtra[code]};
}

// The lengths of a Huffman code for these frequencies, none above limit, and
// complete: an inflater takes no incomplete code with more than one symbol,
// so a code always has two symbols at least (an unused one if need be).
void CodeLengths(const std::uint32_t* frequencies, int count, int limit, std::uint8_t* lengths) {
  std::vector<int> used;
  for (int s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (frequencies[s] > 0) used.push_back(s);
  }
  for (int s = 0; used.size() < 2 && s < count; ++s) {
    if (frequencies[s] == 0) used.push_back(s);
  }
  const auto weight = [&](int s) -> std::uint64_t {
    return frequencies[s] > 0 ? frequencies[s] : 1;
  };

  // Huffman's merges; a node's parent gives each leaf its depth.
  using Node = std::pair<std::uint64_t, int>;
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
  std::vector<int> parent(2 * used.size(), -1);
  for (std::size_t i = 0; i < used.size(); ++i) queue.push({weight(used[i]), static_cast<int>(i)});
  int next = static_cast<int>(used.size());
  while (queue.size() > 1) {
    const Node a = queue.top();
    queue.pop();
    const Node b = queue.top();
    queue.pop();
    parent[a.second] = next;
    parent[b.second] = next;
    queue.push({a.first + b.first, next++});
  }
  std::vector<int> depth(next, 0);
  for (int node = next - 2; node >= 0; --node) depth[node] = depth[parent[node]] + 1;

  // Over the limit: cut the long codes to it, lengthen the longest codes that
  // are still short of it until the code fits, then shorten the longest
  // until it is complete again.
  const std::uint32_t full = 1u << limit;
  std::uint32_t kraft = 0;
  for (std::size_t i = 0; i < used.size(); ++i) {
    const int length = std::min(depth[i], limit);
    lengths[used[i]] = static_cast<std::uint8_t>(length);
    kraft += full >> length;
  }
  while (kraft > full) {
    int pick = -1;
    for (const int s : used) {
      if (lengths[s] < limit && (pick < 0 || lengths[s] > lengths[pick] ||
                                 (lengths[s] == lengths[pick] && weight(s) < weight(pick)))) {
        pick = s;
      }
    }
    ++lengths[pick];
    kraft -= full >> lengths[pick];
  }
  while (kraft < full) {
    int pick = -1;
    for (const int s : used) {
      if (pick < 0 || lengths[s] > lengths[pick] ||
          (lengths[s] == lengths[pick] && weight(s) > weight(pick))) {
        pick = s;
      }
    }
    kraft += full >> lengths[pick];
    --lengths[pick];
  }
}

// The canonical codes of these lengths, bit-reversed: deflate sends a
// Huffman code's top bit first into a stream read from the low end.
void Codes(const std::uint8_t* lengths, int count, std::uint32_t* codes) {
  int lengthCount[kMaxCodeLength + 1] = {};
  for (int s = 0; s < count; ++s) ++lengthCount[lengths[s]];
  lengthCount[0] = 0;
  std::uint32_t nextCode[kMaxCodeLength + 2] = {};
  std::uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
    code = (code + lengthCount[bits - 1]) << 1;
    nextCode[bits] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    std::uint32_t c = nextCode[length]++;
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i, c >>= 1) reversed = (reversed << 1) | (c & 1);
    codes[s] = reversed;
  }
}

// How many of the first limit bytes at p equal value.
std::size_t RunLength(const std::uint8_t* p, std::size_t limit, std::uint8_t value) {
  const std::uint64_t pattern = 0x0101010101010101ull * value;
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t word;
    std::memcpy(&word, p + n, sizeof word);
    const std::uint64_t differ = word ^ pattern;
    if (differ != 0) return n + static_cast<std::size_t>(__builtin_ctzll(differ)) / 8;
    n += 8;
  }
  while (n < limit && p[n] == value) ++n;
  return n;
}

}  // namespace

RunDeflater::RunDeflater() {
  tokens_.reserve(kBlockBytes + 258);
  Reserve(64 << 10);
  PutByte(0x78);  // deflate, 32K window, no dictionary
  PutByte(0x01);
}

void RunDeflater::Reserve(std::size_t more) {
  if (outSize_ + more <= outCapacity_) return;
  const std::size_t capacity = std::max(outSize_ + more, 2 * outCapacity_);
  std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
  if (outSize_ > 0) std::memcpy(grown.get(), out_.get(), outSize_);
  out_ = std::move(grown);
  outCapacity_ = capacity;
}

void RunDeflater::PutByte(std::uint8_t byte) {
  Reserve(1);
  out_[outSize_++] = byte;
}

void RunDeflater::Add(const std::uint8_t* bytes, std::size_t size) {
  // A slice at a time, so that the sums are reduced and the blocks end in time.
  constexpr std::size_t kSlice = 64 << 10;
  while (size > 0) {
    const std::size_t take = std::min(size, kSlice);
    AddSlice(bytes, take);
    bytes += take;
    size -= take;
  }
}

void RunDeflater::AddSlice(const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  if (!havePrevious_ && size > 0) {
    previous_ = bytes[0];
    havePrevious_ = true;
    tokens_.push_back(previous_);
    adlerA_ += previous_;
    adlerB_ += adlerA_;
    i = 1;
  }
  std::uint64_t a = adlerA_, b = adlerB_;
  while (i < size) {
    const std::uint8_t byte = bytes[i];
    if (byte == previous_) {
      const std::size_t run = RunLength(bytes + i, std::min<std::size_t>(size - i, 258), byte);
      if (run >= 3) {
        tokens_.push_back(static_cast<std::uint16_t>(256 + run - 3));
        // Each byte of the run adds it to a, and a to b.
        b += run * a + byte * (run * (run + 1) / 2);
        a += run * byte;
        i += run;
        continue;
      }
    }
    tokens_.push_back(byte);
    previous_ = byte;
    a += byte;
    b += a;
    ++i;
  }
  adlerA_ = a;
  adlerB_ = b;
  sinceReduced_ += size;
  if (sinceReduced_ >= kAdlerSpan) {
    adlerA_ %= kAdlerBase;
    adlerB_ %= kAdlerBase;
    sinceReduced_ = 0;
  }
  pendingBytes_ += size;
  if (pendingBytes_ >= kBlockBytes) Block(false);
}

void RunDeflater::Finish() {
  Block(true);
  if (bitCount_ > 0) Put(0, (8 - bitCount_ % 8) % 8);
  while (bitCount_ > 0) {
    PutByte(static_cast<std::uint8_t>(bitBuffer_));
    bitBuffer_ >>= 8;
    bitCount_ -= 8;
  }
  const std::uint32_t adler = Adler();
  for (int shift = 24; shift >= 0; shift -= 8) PutByte(static_cast<std::uint8_t>(adler >> shift));
}

std::uint32_t RunDeflater::Adler() const {
  return static_cast<std::uint32_t>((adlerB_ % kAdlerBase) << 16 | (adlerA_ % kAdlerBase));
}

void RunDeflater::Put(std::uint64_t bits, int count) {
  bitBuffer_ |= bits << bitCount_;
  bitCount_ += count;
  if (bitCount_ >= 32) {
    Reserve(4);
    const std::uint32_t word = static_cast<std::uint32_t>(bitBuffer_);
    for (int i = 0; i < 4; ++i) out_[outSize_++] = static_cast<std::uint8_t>(word >> (8 * i));
    bitBuffer_ >>= 32;
    bitCount_ -= 32;
  }
}

// The pending tokens as one block with a Huffman code of its own.
void RunDeflater::Block(bool last) {
  std::uint32_t tokenCount[kTokens] = {};
  for (const std::uint16_t token : tokens_) ++tokenCount[token];

  std::array<LengthSymbol, 256> runSymbols;
  std::uint32_t frequencies[kLiteralLengthCodes] = {};
  std::uint32_t runs = 0;
  for (int t = 0; t < 256; ++t) frequencies[t] = tokenCount[t];
  for (int r = 0; r < 256; ++r) {
    runSymbols[r] = SymbolOfLength(r + 3);
    frequencies[runSymbols[r].symbol] += tokenCount[256 + r];
    runs += tokenCount[256 + r];
  }
  frequencies[kEndOfBlock] = 1;
  std::uint8_t lengths[kLiteralLengthCodes + 2];
  CodeLengths(frequencies, kLiteralLengthCodes, kMaxCodeLength, lengths);
  // Distance 1 is the only distance; code 1 keeps the code complete.
  const std::uint32_t distanceFrequencies[2] = {runs, 0};
  std::uint8_t* const distanceLengths = lengths + kLiteralLengthCodes;
  CodeLengths(distanceFrequencies, 2, kMaxCodeLength, distanceLengths);

  int literalCodes = kLiteralLengthCodes;
  while (lengths[literalCodes - 1] == 0) --literalCodes;
  // Both codes' lengths, sent as one sequence: the code-length code's
  // symbols 0 to 15 for a length, 16 repeats the last 3 to 6 times, 17 and
  // 18 give runs of zeros of 3 to 10 and 11 to 138.
  std::uint8_t sequence[kLiteralLengthCodes + 2];
  std::memcpy(sequence, lengths, literalCodes);
  std::memcpy(sequence + literalCodes, distanceLengths, 2);
  const int sequenceLength = literalCodes + 2;
  struct LengthItem {
    std::uint8_t symbol, extra;
  };
  std::vector<LengthItem> items;
  std::uint32_t lengthFrequencies[19] = {};
  for (int i = 0; i < sequenceLength;) {
    const std::uint8_t value = sequence[i];
    int run = 1;
    while (i + run < sequenceLength && sequence[i + run] == value) ++run;
    if (value == 0 && run >= 3) {
      const int take = std::min(run, 138);
      items.push_back(take >= 11 ? LengthItem{18, static_cast<std::uint8_t>(take - 11)}
                                 : LengthItem{17, static_cast<std::uint8_t>(take - 3)});
      i += take;
    } else if (value != 0 && run >= 4) {
      items.push_back({value, 0});
      const int take = std::min(run - 1, 6);
      items.push_back({16, static_cast<std::uint8_t>(take - 3)});
      i += 1 + take;
    } else {
      items.push_back({value, 0});
      ++i;
    }
  }
  for (const LengthItem& item : items) ++lengthFrequencies[item.symbol];
  std::uint8_t lengthLengths[19];
  CodeLengths(lengthFrequencies, 19, kMaxLengthCodeLength, lengthLengths);
  std::uint32_t lengthCodes[19];
  Codes(lengthLengths, 19, lengthCodes);
  int lengthCodeCount = 19;
  while (lengthCodeCount > 4 && lengthLengths[kCodeLengthOrder[lengthCodeCount - 1]] == 0) {
    --lengthCodeCount;
  }

  Put(last ? 1 : 0, 1);
  Put(2, 2);  // dynamic Huffman codes
  Put(static_cast<std::uint64_t>(literalCodes - 257), 5);
  Put(2 - 1, 5);
  Put(static_cast<std::uint64_t>(lengthCodeCount - 4), 4);
  for (int i = 0; i < lengthCodeCount; ++i) Put(lengthLengths[kCodeLengthOrder[i]], 3);
  for (const LengthItem& item : items) {
    Put(lengthCodes[item.symbol], lengthLengths[item.symbol]);
    if (item.symbol == 16) Put(item.extra, 2);
    if (item.symbol == 17) Put(item.extra, 3);
    if (item.symbol == 18) Put(item.extra, 7);
  }

  // Every token's whole code: a literal's, or a run's length code, its
  // extra bits and the code of distance 1.
  std::uint32_t codes[kLiteralLengthCodes];
  Codes(lengths, kLiteralLengthCodes, codes);
  std::uint32_t distanceCodes[2];
  Codes(distanceLengths, 2, distanceCodes);
  std::uint32_t tokenBits[kTokens];
  std::uint8_t tokenLength[kTokens];
  for (int t = 0; t < 256; ++t) {
    tokenBits[t] = codes[t];
    tokenLength[t] = lengths[t];
  }
  for (int r = 0; r < 256; ++r) {
    const LengthSymbol& s = runSymbols[r];
    const int length = lengths[s.symbol];
    tokenBits[256 + r] = codes[s.symbol] | static_cast<std::uint32_t>(s.extra) << length |
                         distanceCodes[0] << (length + s.extraBits);
    tokenLength[256 + r] = static_cast<std::uint8_t>(length + s.extraBits + distanceLengths[0]);
  }
  // The tokens straight into room made for the longest codes (35 bits each
  // at most), the bit buffer emptied 32 bits at a time.
  Reserve(tokens_.size() * 5 + 8);
  std::uint8_t* cursor = out_.get() + outSize_;
  std::uint64_t buffer = bitBuffer_;
  int count = bitCount_;
  for (const std::uint16_t token : tokens_) {
    buffer |= static_cast<std::uint64_t>(tokenBits[token]) << count;
    count += tokenLength[token];
    if (count >= 32) {
      const std::uint32_t word = static_cast<std::uint32_t>(buffer);
      cursor[0] = static_cast<std::uint8_t>(word);
      cursor[1] = static_cast<std::uint8_t>(word >> 8);
      cursor[2] = static_cast<std::uint8_t>(word >> 16);
      cursor[3] = static_cast<std::uint8_t>(word >> 24);
      cursor += 4;
      buffer >>= 32;
      count -= 32;
    }
  }
  outSize_ = static_cast<std::size_t>(cursor - out_.get());
  bitBuffer_ = buffer;
  bitCount_ = count;
  Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  tokens_.clear();
  pendingBytes_ = 0;
}

}  // namespace cli

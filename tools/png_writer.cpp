#include "tools/png_writer.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <spng.h>
#include <unistd.h>
#endif

#include "tools/cli_arguments.h"
#include "tools/deflate_runs.h"
#include "plumbing/output_file.h"

namespace cli {

namespace {

// A line on the terminal once a picture has taken more than a second, so
// that a big one does not look hung; nothing when stderr is not a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(const std::string& path) : path_(path) {
#ifdef _WIN32
    terminal_ = _isatty(2) != 0;
#else
    terminal_ = isatty(2) != 0;
#endif
  }
  ~ProgressLine() {
    if (shown_) std::fputc('\n', stderr);
  }
  void Rows(int done, int total) {
    if (!terminal_ || (done & 63) != 0) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rwriting '%s': %d%%", path_.c_str(),
                 static_cast<int>(100LL * done / total));
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::string path_;
  bool terminal_ = false;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

constexpr int kIndexed = 3;  // PNG colour types
constexpr int kTrueColour = 2;

void PutBigEndian(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

std::uint32_t Crc(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
  static constexpr std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// A PNG written chunk by chunk, its image data deflated as runs
// (RunDeflater): a fractal's rows are long runs of one byte, which this codes
// several times faster than zlib's run-length strategy, for files of the same
// size. Index rows go unfiltered; colour rows (the Windows tool's) take the up
// filter, which turns what a row shares with the one above into runs of zeros.
class RunEncoder {
 public:
  RunEncoder(OutputFile& output, int width, int height, int colourType, const Palette* palette)
      : output_(output) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    output_.Write(kSignature, sizeof kSignature);
    unsigned char header[13] = {};
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits per sample; compression, filter and interlace 0
    header[9] = static_cast<unsigned char>(colourType);
    Chunk("IHDR", header, sizeof header);
    if (palette) {
      unsigned char entries[3 * 256];
      for (int i = 0; i < 256; ++i) {
        entries[3 * i] = static_cast<unsigned char>((*palette)[i] >> 16);
        entries[3 * i + 1] = static_cast<unsigned char>((*palette)[i] >> 8);
        entries[3 * i + 2] = static_cast<unsigned char>((*palette)[i]);
      }
      Chunk("PLTE", entries, sizeof entries);
    }
    upFilter_ = colourType != kIndexed;
  }
  void Row(const unsigned char* bytes, std::size_t size) {
    if (upFilter_) {
      // The up filter: each byte less the one above it (0 above the first row).
      above_.resize(size, 0);
      filtered_.resize(size + 1);
      filtered_[0] = 2;
      for (std::size_t i = 0; i < size; ++i) {
        filtered_[i + 1] = static_cast<unsigned char>(bytes[i] - above_[i]);
      }
      above_.assign(bytes, bytes + size);
      deflater_.Add(filtered_.data(), filtered_.size());
    } else {
      const unsigned char none = 0;
      deflater_.Add(&none, 1);
      deflater_.Add(bytes, size);
    }
    if (deflater_.OutputSize() >= kChunkBytes) Data();
  }
  void Finish() {
    deflater_.Finish();
    Data();
    Chunk("IEND", nullptr, 0);
  }

 private:
  static constexpr std::size_t kChunkBytes = 64 << 10;

  void Chunk(const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = Crc(0xFFFFFFFFu, head + 4, 4);
    if (size > 0) crc = Crc(crc, data, size);
    unsigned char tail[4];
    PutBigEndian(tail, crc ^ 0xFFFFFFFFu);
    output_.Write(head, sizeof head);
    if (size > 0) output_.Write(data, size);
    output_.Write(tail, sizeof tail);
  }
  // The stream's whole bytes so far as one IDAT chunk.
  void Data() {
    if (deflater_.OutputSize() == 0) return;
    Chunk("IDAT", deflater_.Output(), deflater_.OutputSize());
    deflater_.Drop();
  }

  OutputFile& output_;
  RunDeflater deflater_;
  bool upFilter_ = false;
  std::vector<unsigned char> above_;
  std::vector<unsigned char> filtered_;
};

#ifdef _WIN32

// The Windows tool has no zlib: its colour pictures go through the run coder too.
using ColourEncoder = RunEncoder;

#else

// Colour rows through libspng over zlib at a fast level with the up filter:
// an anti-aliased or swapped picture has fewer long runs of one byte, and
// zlib's search finds the rest. (Measured against libpng and other levels and
// filters: libpng writes the same bytes, adaptive filters are larger and
// several times slower, level 6 is smaller by a fifth for over twice the time.)
class ColourEncoder {
 public:
  ColourEncoder(OutputFile& output, int width, int height, int colourType, const Palette*)
      : output_(output), context_(spng_ctx_new(SPNG_CTX_ENCODER)) {
    if (!context_) Fail(SPNG_EMEM);
    Check(spng_set_png_stream(context_.get(), Write, &output_));
    spng_ihdr header = {};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = static_cast<std::uint8_t>(colourType);
    Check(spng_set_ihdr(context_.get(), &header));
    Check(spng_set_option(context_.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP));
    Check(spng_set_option(context_.get(), SPNG_IMG_COMPRESSION_LEVEL, 2));
    Check(spng_encode_image(context_.get(), nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
  }
  void Row(const unsigned char* bytes, std::size_t size) {
    const int result = spng_encode_row(context_.get(), bytes, size);
    if (result != 0 && result != SPNG_EOI) Fail(result);
  }
  void Finish() {}

 private:
  struct Free {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
  };
  static int Write(spng_ctx*, void* user, void* data, std::size_t size) {
    static_cast<OutputFile*>(user)->Write(data, size);
    return 0;
  }
  void Check(int result) {
    if (result != 0) Fail(result);
  }
  [[noreturn]] void Fail(int result) {
    throw Failure{"cannot encode '" + output_.Path() + "' as PNG: " + spng_strerror(result)};
  }

  OutputFile& output_;
  std::unique_ptr<spng_ctx, Free> context_;
};

#endif

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0) throw Failure{"cannot write an empty picture as PNG"};
  if (!PictureFits(width, height)) throw Failure{"a picture this large cannot be written"};
}

}  // namespace

void WriteIndexedPng(OutputFile& output, const std::uint8_t* indices, const Palette& palette,
                     int width, int height) {
  CheckSize(width, height);
  RunEncoder encoder(output, width, height, kIndexed, &palette);
  ProgressLine progress(output.Path());
  // The image's rows start at imMin: the file's first row is its last.
  for (int done = 0; done < height; ++done) {
    encoder.Row(indices + static_cast<std::size_t>(height - 1 - done) * width, width);
    progress.Rows(done + 1, height);
  }
  encoder.Finish();
  output.Commit();
}

void WriteIndexedPng(OutputFile& output, const IndexRows& rows, const Palette& palette, int width,
                     int height) {
  CheckSize(width, height);
  // A band small enough to stay in the caches between its render and its write.
  const int bandRows = std::max(1, std::min(height, (256 << 10) / width));
  std::vector<std::uint8_t> band(static_cast<std::size_t>(bandRows) * width);
  RunEncoder encoder(output, width, height, kIndexed, &palette);
  ProgressLine progress(output.Path());
  for (int done = 0; done < height;) {
    const int count = std::min(bandRows, height - done);
    const int first = height - done - count;
    rows(first, count, band.data());
    for (int row = count - 1; row >= 0; --row, ++done) {
      encoder.Row(band.data() + static_cast<std::size_t>(row) * width, width);
      progress.Rows(done + 1, height);
    }
  }
  encoder.Finish();
  output.Commit();
}

void WritePng(OutputFile& output, const std::uint32_t* pixels, int width, int height) {
  CheckSize(width, height);
  ColourEncoder encoder(output, width, height, kTrueColour, nullptr);
  ProgressLine progress(output.Path());
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3);
  for (int done = 0; done < height; ++done) {
    const std::uint32_t* line = pixels + static_cast<std::size_t>(height - 1 - done) * width;
    for (int col = 0; col < width; ++col) {
      rgb[3 * col] = static_cast<unsigned char>(line[col] >> 16);
      rgb[3 * col + 1] = static_cast<unsigned char>(line[col] >> 8);
      rgb[3 * col + 2] = static_cast<unsigned char>(line[col]);
    }
    encoder.Row(rgb.data(), rgb.size());
    progress.Rows(done + 1, height);
  }
  encoder.Finish();
  output.Commit();
}

}  // namespace cli

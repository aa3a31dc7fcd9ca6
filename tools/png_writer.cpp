#include "tools/png_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#include <zlib.h>

#include "plumbing/output_file.h"
#include "tools/cli_arguments.h"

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

// A PNG written chunk by chunk, its image data deflated by zlib, the same
// bytes from the native and the Windows tool. Index rows go unfiltered
// through the run-length strategy: a fractal's rows are long runs of one
// byte, which it codes a third smaller than zlib's fastest general level, in
// the same time (bench/png_bench.cpp gives the whole job's share). Colour
// rows (anti-aliased or swapped pictures, with fewer long runs) take the up
// filter, which turns what a row shares with the one above into runs of
// zeros, and a fast general level: adaptive filters were larger and several
// times slower, level 6 smaller by a fifth for over twice the time.
class PngEncoder {
 public:
  PngEncoder(OutputFile& output, int width, int height, int colourType, const Palette* palette)
      : output_(output), upFilter_(colourType != kIndexed) {
    const int result = upFilter_ ? deflateInit2(&stream_, 2, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                                 : deflateInit2(&stream_, 1, Z_DEFLATED, 15, 8, Z_RLE);
    if (result != Z_OK) Fail(result);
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
    stream_.next_out = data_.data();
    stream_.avail_out = static_cast<uInt>(data_.size());
  }
  ~PngEncoder() { deflateEnd(&stream_); }
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  void Row(const unsigned char* bytes, std::size_t size) {
    if (upFilter_) {
      // Each byte less the one above it (0 above the first row).
      above_.resize(size, 0);
      filtered_.resize(size + 1);
      filtered_[0] = 2;
      for (std::size_t i = 0; i < size; ++i) {
        filtered_[i + 1] = static_cast<unsigned char>(bytes[i] - above_[i]);
      }
      above_.assign(bytes, bytes + size);
      Deflate(filtered_.data(), filtered_.size(), Z_NO_FLUSH);
    } else {
      static const unsigned char kNone = 0;
      Deflate(&kNone, 1, Z_NO_FLUSH);
      Deflate(bytes, size, Z_NO_FLUSH);
    }
  }
  void Finish() {
    Deflate(nullptr, 0, Z_FINISH);
    Chunk("IEND", nullptr, 0);
  }

 private:
  void Chunk(const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    unsigned char tail[4];
    PutBigEndian(tail, static_cast<std::uint32_t>(crc));
    output_.Write(head, sizeof head);
    if (size > 0) output_.Write(data, size);
    output_.Write(tail, sizeof tail);
  }
  // Feeds bytes to zlib (never none without Z_FINISH, so each call makes
  // progress); each time its output fills, and at the end, the output goes
  // out as one IDAT chunk.
  void Deflate(const unsigned char* bytes, std::size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      result = deflate(&stream_, flush);
      if (result != Z_OK && result != Z_STREAM_END) Fail(result);
      const std::size_t full = data_.size() - stream_.avail_out;
      if (full > 0 && (stream_.avail_out == 0 || result == Z_STREAM_END)) {
        Chunk("IDAT", data_.data(), full);
        stream_.next_out = data_.data();
        stream_.avail_out = static_cast<uInt>(data_.size());
      }
    } while (flush == Z_FINISH ? result != Z_STREAM_END : stream_.avail_in > 0);
  }
  [[noreturn]] void Fail(int result) {
    throw Failure{"cannot encode '" + output_.Path() + "' as PNG: " + zError(result)};
  }

  OutputFile& output_;
  bool upFilter_;
  z_stream stream_ = {};
  std::vector<unsigned char> data_ = std::vector<unsigned char>(64 << 10);  // an IDAT chunk's worth
  std::vector<unsigned char> above_;
  std::vector<unsigned char> filtered_;
};

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0) throw Failure{"cannot write an empty picture as PNG"};
  if (!PictureFits(width, height)) throw Failure{"a picture this large cannot be written"};
}

}  // namespace

void WriteIndexedPng(OutputFile& output, const std::uint8_t* indices, const Palette& palette,
                     int width, int height) {
  CheckSize(width, height);
  PngEncoder encoder(output, width, height, kIndexed, &palette);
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
  PngEncoder encoder(output, width, height, kIndexed, &palette);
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
  PngEncoder encoder(output, width, height, kTrueColour, nullptr);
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

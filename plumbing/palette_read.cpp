#include "plumbing/palette_read.h"

#include <algorithm>
#include <cstdint>

#include "files/input_file.h"
#include "render/palette_file.h"

namespace plumbing {

PaletteLoad LoadPaletteFile(const std::string& path, int paletteIndex) {
  PaletteLoad load;
  load.palette = GreyPalette();
  const unsigned long long wanted =
      paletteIndex < 0
          ? 4
          : 4 + kPaletteBlockSize * (static_cast<unsigned long long>(paletteIndex) + 1);
  const std::size_t limit =
      static_cast<std::size_t>(std::min<unsigned long long>(wanted, kMaxPaletteBytes));
  const files::BoundedRead input = files::ReadBounded(path, limit);
  if (input.status != files::ReadStatus::ok) {
    load.read =
        input.status == files::ReadStatus::missing ? PaletteRead::missing : PaletteRead::unreadable;
    load.why = input.why;
    return load;
  }
  const std::string& bytes = input.bytes;
  if (ReadPaletteBlock(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       paletteIndex, load.palette)) {
    return load;
  }
  load.palette = GreyPalette();
  // A count that already rules the index out makes it absent, however far the
  // index lies; one that holds it says that the file goes on past the limit.
  std::int32_t count = 0;  // stays 0 where the file is short of its count
  ReadPaletteCount(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), count);
  load.read = !input.complete && wanted > limit && paletteIndex < count ? PaletteRead::beyondLimit
                                                                        : PaletteRead::absent;
  return load;
}

}  // namespace plumbing

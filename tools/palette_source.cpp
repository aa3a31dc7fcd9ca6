/*
 * Turns text lines of named colour stops into 256-entry palettes, and packs finished palettes into
 * bytes. The parser trims a line, splits it at its first colon and then at commas, and spreads the
 * stops it reads into a palette before going on to the next line. Bad input throws a Failure that
 * names the origin, so a caller gets the whole list or none of it. The encoder shares no state
 * with the parser.
 */
#include "tools/palette_source.h"

#include <sstream>

#include "tools/cli.h"

namespace cli {
namespace {

struct Stop {
  int position;
  std::uint32_t rgb;  // 0x00RRGGBB
};

// Dropping the carriage return lets files with CRLF line ends parse like the rest.
std::string Trim(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

Stop ParseStop(const std::string& text, const std::string& where) {
  std::istringstream in(text);
  std::string position;
  std::string colour;
  std::string rest;
  in >> position >> colour >> rest;
  // The cap of three digits keeps std::stoi below from overflowing, and a sign is refused.
  const bool digits = !position.empty() && position.size() <= 3 &&
                      position.find_first_not_of("0123456789") == std::string::npos;
  const bool hex = colour.size() == 7 && colour[0] == '#' &&
                   colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!digits || !hex || !rest.empty() || std::stoi(position) > 255) {
    throw Failure{where + ": bad colour stop '" + Trim(text) +
                  "', expected 'N #rrggbb' with N 0..255"};
  }
  return {std::stoi(position),
          static_cast<std::uint32_t>(std::stoul(colour.substr(1), nullptr, 16))};
}

std::uint32_t Channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFFu; }

// Integer interpolation, so the file is the same on every machine.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int offset, int distance) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // Adding half the distance rounds to the nearest value: 0 to 255 at offset 1 of 2 gives (255 +
    // 1) / 2 = 128.
    const std::uint32_t mixed = (Channel(a, shift) * static_cast<std::uint32_t>(distance - offset) +
                                 Channel(b, shift) * static_cast<std::uint32_t>(offset) +
                                 static_cast<std::uint32_t>(distance / 2)) /
                                static_cast<std::uint32_t>(distance);
    out |= mixed << shift;
  }
  return out;
}

// The gradient is a ring, and stops must be non-empty and in increasing order. With stops at 64
// and 192, entry 10 lies 74 of 128 steps from 192 (taken as -64) to 64, and entry 200 lies 8 of
// 128 from 192 to 320.
Palette Gradient(const std::vector<Stop>& stops) {
  Palette palette{};
  for (int i = 0; i < 256; ++i) {
    // The stop at or before i (wrapping to the last one) and the one after it.
    std::size_t k = stops.size() - 1;
    for (std::size_t s = 0; s < stops.size(); ++s) {
      if (stops[s].position <= i) k = s;
    }
    const Stop& from = stops[k];
    const Stop& to = stops[(k + 1) % stops.size()];
    const int start = from.position <= i ? from.position : from.position - 256;
    int end = to.position;
    // A single stop is its own neighbour; this makes the distance 256, not a division by zero.
    if (end <= start) end += 256;
    palette[i] = Blend(from.rgb, to.rgb, i - start, end - start);
  }
  return palette;
}

}  // namespace

std::vector<NamedPalette> ParsePaletteSource(const std::string& text, const std::string& origin) {
  std::vector<NamedPalette> palettes;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = origin + ":" + std::to_string(number);
    const std::string content = Trim(line);
    // Skipped lines still count in the reported line number.
    if (content.empty() || content[0] == '#') continue;
    if (palettes.size() == kMaxPalettes) {
      throw Failure{where + ": more palettes than a palette file holds (at most " +
                    std::to_string(kMaxPalettes) + ")"};
    }
    const std::size_t colon = content.find(':');
    if (colon == std::string::npos || Trim(content.substr(0, colon)).empty()) {
      throw Failure{where + ": expected 'Name: 0 #rrggbb, ...'"};
    }
    std::vector<Stop> stops;
    std::istringstream list(content.substr(colon + 1));
    std::string item;
    while (std::getline(list, item, ',')) {
      stops.push_back(ParseStop(item, where));
      // Equal positions are refused too.
      if (stops.size() > 1 && stops.back().position <= stops[stops.size() - 2].position) {
        throw Failure{where + ": colour stops must be in increasing order"};
      }
    }
    if (stops.empty()) throw Failure{where + ": a palette needs at least one colour stop"};
    palettes.push_back({Trim(content.substr(0, colon)), Gradient(stops)});
  }
  if (palettes.empty()) throw Failure{origin + ": no palettes found"};
  return palettes;
}

std::vector<unsigned char> EncodePaletteFile(const std::vector<NamedPalette>& palettes) {
  std::vector<unsigned char> bytes;
  // Low byte first on every machine, so 0x00RRGGBB is stored as BB GG RR 00.
  const auto put = [&bytes](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<unsigned char>(value >> shift));
  };
  // The count leads, then the entries; names are not written.
  put(static_cast<std::uint32_t>(palettes.size()));
  for (const NamedPalette& named : palettes) {
    for (const std::uint32_t entry : named.palette) put(entry);
  }
  return bytes;
}

}  // namespace cli

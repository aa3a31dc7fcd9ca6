// What the command-line fuzz targets share: the input cut into arguments and
// a check that stops the run where it fails.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

// One argument per NUL-separated piece, at most 33; the target gives the
// first its own meaning.
inline std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size && args.size() <= 32; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  return args;
}

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// A file option is either absent or names something.
inline bool Given(const std::optional<std::string>& value) { return !value || !value->empty(); }

}  // namespace fuzz

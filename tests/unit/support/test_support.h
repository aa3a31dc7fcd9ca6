// Helpers shared by the unit tests: a scratch directory standing in for the
// Windows directory, and a way back to a freshly loaded module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/types.h"

namespace testing_support {

// A fresh directory, made the Windows directory for the test's lifetime.
class ScratchWindowsDirectory {
 public:
  ScratchWindowsDirectory();
  ~ScratchWindowsDirectory();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The escape count written out plainly, independent of the code under test:
// z0 = (x, y), z -> z^2 + c, |z|^2 > 4 tested before each of at most 84 steps.
int ReferenceEscapeCount(double x, double y, double cRe, double cIm);

// The process-wide state below the explorer's module as a fresh process has
// it: the best instruction set, recorders cleared, uploads recorded.
void ResetProcessState();

// Module state as a freshly loaded module has it: default settings, no view,
// Escape Time current, and the process state above (module_support.cpp, which
// only the tests of the explorer's module state link).
void ResetModuleState();

// A palette whose entry i is i * 0x010101 plus a marker in the fourth byte, so
// a look-up shows which index and that the whole entry was copied.
Palette MarkedPalette();

// Bytes of a palette file with the given count and blocks (block k filled from
// MarkedPalette shifted by k).
std::vector<unsigned char> PaletteFileBytes(std::int32_t count, int blocks);

// A grid of sample points: steps, corner and size, as the maps walk them.
struct Grid {
  double stepRe, stepIm, startRe, startIm;
  int width, height;
};
// The grey pixel of an escape count, written out plainly.
std::uint32_t Grey(int n);
// A grey map by the plain per-pixel loop: the parameter plane (c = p) when
// julia is null, else the Julia set of *julia.
std::vector<std::uint32_t> ReferenceGreyMap(const Grid& g, const JuliaConstant* julia);
// The parameter-plane map of the code under test over g.
std::vector<std::uint32_t> ParameterMap(const Grid& g);

}  // namespace testing_support

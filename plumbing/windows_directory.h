// The Windows directory and the files that lie in it: the settings file the
// profile functions find by a bare name, and the installed palettes.
#pragma once

#include <cstddef>
#include <string>

namespace plumbing {

// The directory is asked for in a buffer of this size: at most 255
// characters count, and a longer one reads as none (the system copies nothing).
inline constexpr std::size_t kWindowsDirectorySize = 256;

// The Windows directory as the platform reports it; empty when it has none.
std::string WindowsDirectory();

// The file that the profile functions open for fileName: a bare name in the
// Windows directory (joined by the system's separator, not doubled after a
// root), and a name that holds a directory or a drive of its own, or any name
// when there is no Windows directory, as it stands.
std::string WindowsDirectoryFile(const std::string& fileName);

// The installed palettes: the Windows directory followed directly by
// "\System32\palettes.bin", where the Windows saver reads them.
std::string SystemPaletteFilePath();

}  // namespace plumbing

#include "plumbing/windows_directory.h"

#include <filesystem>
#include <string_view>

#include "platform/platform.h"

namespace plumbing {

std::string WindowsDirectory() {
  char directory[kWindowsDirectorySize] = {};
  const std::size_t length = platform::WindowsDirectory(directory, sizeof directory);
  return std::string(directory, length < sizeof directory ? length : 0);
}

std::string WindowsDirectoryFile(const std::string& fileName) {
  const std::string directory = WindowsDirectory();
  if (directory.empty() || fileName.find_first_of("\\/:") != std::string::npos) return fileName;
  const char last = directory.back();
  if (last == '\\' || last == '/') return directory + fileName;
  return directory + static_cast<char>(std::filesystem::path::preferred_separator) + fileName;
}

std::string SystemPaletteFilePath() {
  constexpr std::string_view kTail = "\\System32\\palettes.bin";
  const std::string directory = WindowsDirectory();
  // Made at its full length, so that it holds exactly its length and the
  // terminator (a reserve would round a short one up): the face keeps it.
  std::string path(directory.size() + kTail.size(), '\0');
  directory.copy(path.data(), directory.size());
  kTail.copy(path.data() + directory.size(), kTail.size());
  return path;
}

}  // namespace plumbing

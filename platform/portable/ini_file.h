// INI files read and written with the Windows profile functions' rules.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ini {

// ---- The rules on a text held in memory ----------------------------------

// The value text of key in section, surrounding whitespace removed and one pair
// of matching quotes stripped; false when the section or key is missing or the
// line has no "=". Only the first section of a name counts; entries before any
// section header belong to the section "".
bool Find(const std::string& text, const char* section, const char* key, std::string& value);

// Sets key to value in text: replaces the line of the key's entry, inserts an
// entry after the section's last entry, or appends the section. Every other
// byte stays as it was, a leading byte-order mark included; a new line ends
// like the text's first line (CRLF when none ends yet), and a last line
// without a line ending gets one before anything follows it.
void Replace(std::string& text, const char* section, const char* key, const char* value);

// The entries of section (its first section of that name) in file order: each
// key's name as the profile functions match it, and its whole line as it
// stands (without its line ending). Lines without "=" are no entries.
struct EntryLine {
  std::string key;
  std::string line;
};
std::vector<EntryLine> SectionEntries(const std::string& text, const char* section);

// The integer rule of the profile-integer read: at most 29 characters count;
// leading white space, an optional sign, an optional base prefix (0b, 0o, 0x,
// lower case only), then digits of that base up to the first other character,
// wrapping modulo 2^32; an empty value gives the default.
int ParseProfileInt(const std::string& value, int defaultValue);

// Reads of one INI text, e.g. a settings file read once from a pipe.
class TextProfile {
 public:
  TextProfile(std::string text, std::string section)
      : text_(std::move(text)), section_(std::move(section)) {}
  int ReadInt(const char* key, int defaultValue) const;
  std::string ReadText(const char* key, const char* defaultValue) const;

 private:
  std::string text_;
  std::string section_;
};

// ---- Files ----------------------------------------------------------------

enum class FileRead { ok, missing, failed };
// The whole file; missing only when it does not exist. A FIFO that nobody
// writes to reads as empty, at once.
FileRead ReadFile(const std::string& path, std::string& text);

// Find on the file's text; false also when the file cannot be read.
bool Lookup(const std::string& path, const char* section, const char* key, std::string& value);

// Replace on the file's text (a missing file starts empty). A file that exists
// but cannot be read is left alone and the write fails. The new text is
// written by the one writer, files::AtomicFile: to a temporary file beside the
// old one, flushed and renamed over it, so a failed write leaves the old file
// whole and nothing behind; the file keeps its permissions, a symbolic link
// keeps pointing at the file it names, and a device or a pipe is written as
// it is, never replaced.
bool Write(const std::string& path, const char* section, const char* key, const char* value);

}  // namespace ini

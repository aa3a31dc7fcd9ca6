#include "platform/portable/ini_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ini {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The profile functions take \x1a (end of file in old editors) for white space too.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Where one line lies in the text: its content (without the byte-order mark of
// the first line and without "\r\n" or "\n"), and where the next line begins.
struct Span {
  std::size_t begin;
  std::size_t contentEnd;
  std::size_t end;
  bool terminated;  // ends with "\n"
};

std::vector<Span> SplitLines(const std::string& text) {
  std::vector<Span> lines;
  std::size_t begin = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  while (begin < text.size()) {
    const std::size_t newline = text.find('\n', begin);
    Span line{begin, newline == std::string::npos ? text.size() : newline, 0,
              newline != std::string::npos};
    line.end = line.terminated ? newline + 1 : text.size();
    if (line.contentEnd > begin && text[line.contentEnd - 1] == '\r') {
      --line.contentEnd;
    }
    lines.push_back(line);
    begin = line.end;
  }
  return lines;
}

// One line as the profile functions see it.
struct Line {
  enum Kind { blank, section, entry } kind = blank;
  std::string name;  // section or key name
  bool hasValue = false;
  std::string value;
};

Line Parse(const std::string& raw) {
  Line line;
  const std::string text = Trim(raw);
  if (text.empty()) return line;
  if (text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close != std::string::npos) {
      line.kind = Line::section;
      line.name = text.substr(1, close - 1);
      return line;
    }
  }
  line.kind = Line::entry;
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    line.name = text;
    return line;
  }
  line.name = Trim(text.substr(0, equals));
  line.hasValue = true;
  line.value = Trim(text.substr(equals + 1));
  return line;
}

Line ParseAt(const std::string& text, const Span& span) {
  return Parse(text.substr(span.begin, span.contentEnd - span.begin));
}

std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The line ending of the text's first ended line; CRLF, as the profile functions write, else.
std::string LineEnding(const std::vector<Span>& lines) {
  for (const Span& line : lines) {
    if (line.terminated) return line.contentEnd + 1 == line.end ? "\n" : "\r\n";
  }
  return "\r\n";
}

// Ends the line if it has no line ending yet; returns where the next line begins.
std::size_t EndLineAt(std::string& text, const Span& line, const std::string& ending) {
  if (line.terminated) return line.end;
  // A lone "\r" already there needs only its "\n".
  const std::string missing =
      ending == "\r\n" && line.end > line.begin && text[line.end - 1] == '\r' ? "\n" : ending;
  text.insert(line.end, missing);
  return line.end + missing.size();
}

// ---- Replacing a file -----------------------------------------------------

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// The file a path names, through any symbolic links, so that replacing it
// keeps the links.
std::string ResolvedTarget(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;  // a dangling link: replaced like a missing file
  const std::string target(resolved);
  std::free(resolved);
  return target;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::string target = ResolvedTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;

  static unsigned counter = 0;
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = directory + "." + name + "." + std::to_string(::getpid()) + "." +
                std::to_string(counter++) + ".tmp";
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) return false;
  }
  if (descriptor < 0) return false;
  bool ok = WriteAll(descriptor, text);
  if (ok && exists) ok = ::fchmod(descriptor, old.st_mode & 07777) == 0;
  ok = ok && ::fsync(descriptor) == 0;
  ok = ::close(descriptor) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace

bool Find(const std::string& text, const char* section, const char* key, std::string& value) {
  bool inFirstMatch = SameName("", section);
  bool seenMatch = inFirstMatch;
  for (const Span& span : SplitLines(text)) {
    const Line line = ParseAt(text, span);
    if (line.kind == Line::section) {
      if (inFirstMatch) return false;
      inFirstMatch = !seenMatch && SameName(line.name, section);
      seenMatch = seenMatch || inFirstMatch;
    } else if (line.kind == Line::entry && inFirstMatch && SameName(line.name, key)) {
      if (!line.hasValue) return false;
      value = StripQuotes(line.value);
      return true;
    }
  }
  return false;
}

void Replace(std::string& text, const char* section, const char* key, const char* value) {
  const std::vector<Span> lines = SplitLines(text);
  const std::string ending = LineEnding(lines);
  const std::string entry = std::string(key) + "=" + value;

  bool inSection = SameName("", section);
  bool found = inSection;
  std::size_t insertAfter = SIZE_MAX;  // the section's header or last entry; SIZE_MAX: the top
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line line = ParseAt(text, lines[i]);
    if (line.kind == Line::section) {
      if (inSection) break;
      if (!found && SameName(line.name, section)) {
        inSection = found = true;
        insertAfter = i;
      }
    } else if (inSection && line.kind == Line::entry) {
      if (SameName(line.name, key)) {
        text.replace(lines[i].begin, lines[i].contentEnd - lines[i].begin, entry);
        return;
      }
      insertAfter = i;
    }
  }
  if (found) {
    const std::size_t at = insertAfter == SIZE_MAX
                               ? (text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0)
                               : EndLineAt(text, lines[insertAfter], ending);
    text.insert(at, entry + ending);
    return;
  }
  if (!lines.empty()) EndLineAt(text, lines.back(), ending);
  text += "[" + std::string(section) + "]" + ending + entry + ending;
}

int ParseProfileInt(const std::string& fullValue, int defaultValue) {
  if (fullValue.empty()) return defaultValue;
  // The read goes through a buffer of 30 characters.
  const std::string value = fullValue.substr(0, 29);
  std::size_t i = 0;
  while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  // Lower-case prefixes choose the base: 0b binary, 0o octal, 0x hexadecimal.
  std::uint32_t base = 10;
  if (i + 1 < value.size() && value[i] == '0') {
    const char prefix = value[i + 1];
    base = prefix == 'b' ? 2 : prefix == 'o' ? 8 : prefix == 'x' ? 16 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t total = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    std::uint32_t digit = base;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'z') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    if (digit >= base) break;
    total = total * base + digit;  // wraps modulo 2^32
  }
  if (negative) total = 0u - total;
  return static_cast<int>(total);
}

int TextProfile::ReadInt(const char* key, int defaultValue) const {
  std::string value;
  if (!Find(text_, section_.c_str(), key, value)) return defaultValue;
  return ParseProfileInt(value, defaultValue);
}

std::string TextProfile::ReadText(const char* key, const char* defaultValue) const {
  std::string value;
  return Find(text_, section_.c_str(), key, value) ? value : defaultValue;
}

FileRead ReadFile(const std::string& path, std::string& text) {
  text.clear();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return errno == ENOENT ? FileRead::missing : FileRead::failed;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;  // a directory fails here with EISDIR
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return ok ? FileRead::ok : FileRead::failed;
}

bool Lookup(const std::string& path, const char* section, const char* key, std::string& value) {
  std::string text;
  return ReadFile(path, text) == FileRead::ok && Find(text, section, key, value);
}

bool Write(const std::string& path, const char* section, const char* key, const char* value) {
  std::string text;
  if (ReadFile(path, text) == FileRead::failed) return false;
  Replace(text, section, key, value);
  return ReplaceFile(path, text);
}

}  // namespace ini

#include "platform/portable/ini_file.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/atomic_file.h"
#include "files/input_file.h"

namespace ini {
namespace {

// The file's text as the profile functions read it: a file that starts with a
// UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) is UTF-16,
// with a last odd byte ignored; any other file is 8-bit text, behind a UTF-8
// byte-order mark if there is one. UTF-16 without a mark is read as 8-bit
// text, as Windows does, and so finds nothing.
enum class Encoding { bytes, utf16le, utf16be };

// One character per unit of the file: a UTF-16 unit above 0x7F becomes '?',
// which, like the character the profile functions make of it, is no digit and
// no part of any name we look for.
struct Decoded {
  Encoding encoding = Encoding::bytes;
  std::size_t start = 0;  // the byte-order mark's bytes
  std::string text;
};

Decoded Decode(const std::string& file) {
  Decoded decoded;
  if (file.compare(0, 2, "\xFF\xFE") == 0 || file.compare(0, 2, "\xFE\xFF") == 0) {
    decoded.encoding = file[0] == '\xFF' ? Encoding::utf16le : Encoding::utf16be;
    decoded.start = 2;
    const std::size_t units = (file.size() - 2) / 2;
    decoded.text.resize(units);
    const int high = decoded.encoding == Encoding::utf16le ? 1 : 0;
    for (std::size_t i = 0; i < units; ++i) {
      const auto hi = static_cast<unsigned char>(file[2 + 2 * i + high]);
      const auto lo = static_cast<unsigned char>(file[2 + 2 * i + 1 - high]);
      decoded.text[i] = hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
    }
    return decoded;
  }
  decoded.start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  decoded.text = file.substr(decoded.start);
  return decoded;
}

// Edits of the file made at positions of its decoded text, in its own encoding.
class FileEditor {
 public:
  FileEditor(std::string& file, const Decoded& decoded) : file_(file), decoded_(decoded) {}
  void Replace(std::size_t at, std::size_t count, const std::string& text) {
    file_.replace(Offset(at), Offset(at + count) - Offset(at), Encode(text));
  }
  // Returns where the inserted text ends.
  std::size_t Insert(std::size_t at, const std::string& text) {
    file_.insert(Offset(at), Encode(text));
    return at + text.size();
  }

 private:
  std::size_t Width() const { return decoded_.encoding == Encoding::bytes ? 1 : 2; }
  std::size_t Offset(std::size_t at) const { return decoded_.start + at * Width(); }
  std::string Encode(const std::string& text) const {
    if (decoded_.encoding == Encoding::bytes) return text;
    std::string units;
    for (const char c : text) {
      const char pair[2] = {c, '\0'};
      if (decoded_.encoding == Encoding::utf16le) {
        units.append(pair, 2);
      } else {
        units += pair[1];
        units += pair[0];
      }
    }
    return units;
  }

  std::string& file_;
  const Decoded& decoded_;
};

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

// Where one line lies in the decoded text: its content, without its line
// ending, and where the next line begins. "\r\n", "\n" and a lone "\r" each
// end a line, as for the profile functions.
struct Span {
  std::size_t begin;
  std::size_t contentEnd;
  std::size_t end;
  bool terminated;
};

std::vector<Span> SplitLines(const std::string& text) {
  std::vector<Span> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", begin);
    Span line{begin, stop == std::string::npos ? text.size() : stop, 0, stop != std::string::npos};
    line.end = !line.terminated                     ? text.size()
               : text.compare(stop, 2, "\r\n") == 0 ? stop + 2
                                                    : stop + 1;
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
    // The name runs to the line's last "]", white space around it removed.
    const std::size_t close = text.rfind(']');
    if (close != std::string::npos) {
      line.kind = Line::section;
      line.name = Trim(text.substr(1, close - 1));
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
std::string LineEnding(const std::string& text, const std::vector<Span>& lines) {
  for (const Span& line : lines) {
    if (line.terminated) return text.substr(line.contentEnd, line.end - line.contentEnd);
  }
  return "\r\n";
}

// Ends the line if it has no line ending yet; returns where the next line begins.
std::size_t EndLineAt(FileEditor& editor, const std::string& text, const Span& line,
                      const std::string& ending) {
  // A lone "\r" at the very end of CRLF text is one cut short: it gets its "\n".
  const bool cutShort = line.terminated && line.end == text.size() &&
                        line.end - line.contentEnd == 1 && text[line.contentEnd] == '\r' &&
                        ending == "\r\n";
  if (cutShort) return editor.Insert(line.end, "\n");
  if (line.terminated) return line.end;
  return editor.Insert(line.end, ending);
}

}  // namespace

bool Find(const std::string& file, const char* section, const char* key, std::string& value) {
  const std::string text = Decode(file).text;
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

std::vector<EntryLine> SectionEntries(const std::string& file, const char* section) {
  const std::string text = Decode(file).text;
  std::vector<EntryLine> entries;
  bool inFirstMatch = SameName("", section);
  bool seenMatch = inFirstMatch;
  for (const Span& span : SplitLines(text)) {
    const Line line = ParseAt(text, span);
    if (line.kind == Line::section) {
      if (inFirstMatch) break;
      inFirstMatch = !seenMatch && SameName(line.name, section);
      seenMatch = seenMatch || inFirstMatch;
    } else if (line.kind == Line::entry && inFirstMatch && line.hasValue) {
      entries.push_back({line.name, text.substr(span.begin, span.contentEnd - span.begin)});
    }
  }
  return entries;
}

void Replace(std::string& file, const char* section, const char* key, const char* value) {
  const Decoded decoded = Decode(file);
  const std::string& text = decoded.text;
  FileEditor editor(file, decoded);
  const std::vector<Span> lines = SplitLines(text);
  const std::string ending = LineEnding(text, lines);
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
        editor.Replace(lines[i].begin, lines[i].contentEnd - lines[i].begin, entry);
        return;
      }
      insertAfter = i;
    }
  }
  if (found) {
    const std::size_t at =
        insertAfter == SIZE_MAX ? 0 : EndLineAt(editor, text, lines[insertAfter], ending);
    editor.Insert(at, entry + ending);
    return;
  }
  const std::size_t end = lines.empty() ? 0 : EndLineAt(editor, text, lines.back(), ending);
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // "[" + std::string(...).
  std::string header(1, '[');
  header.append(section).append(1, ']').append(ending).append(entry).append(ending);
  editor.Insert(end, header);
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
  // Without waiting: a FIFO that nobody writes to holds no settings.
  const int descriptor = files::OpenInputDescriptor(path);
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
  return !files::ReplaceFile(path, text);
}

}  // namespace ini

#include "platform/portable/ini_file.h"

#include <strings.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace ini {
namespace {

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

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string raw;
  bool first = true;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (first && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    first = false;
    lines.push_back(raw);
  }
  return true;
}

std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

bool Lookup(const std::string& path, const char* section, const char* key, std::string& value) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  // Only the first section of the name counts; entries before any header belong to "".
  bool inFirstMatch = SameName("", section);
  bool seenMatch = inFirstMatch;
  for (const std::string& raw : lines) {
    const Line line = Parse(raw);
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

bool Write(const std::string& path, const char* section, const char* key, const char* value) {
  std::vector<std::string> lines;
  ReadLines(path, lines);  // a missing file starts empty
  const std::string entry = std::string(key) + "=" + value;

  bool inSection = SameName("", section);
  bool found = inSection;
  std::size_t insertAt = 0;  // after the last non-blank line of the section
  bool written = false;
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    const Line line = Parse(lines[i]);
    if (line.kind == Line::section) {
      if (inSection) break;
      if (!found && SameName(line.name, section)) {
        inSection = found = true;
        insertAt = i + 1;
      }
    } else if (inSection && line.kind == Line::entry) {
      if (SameName(line.name, key)) {
        lines[i] = entry;
        written = true;
      }
      insertAt = i + 1;
    }
  }
  if (!written) {
    if (found) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
      lines.push_back(std::string("[") + section + "]");
      lines.push_back(entry);
    }
  }

  std::ostringstream text;
  for (const std::string& line : lines) text << line << "\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text.str();
  out.close();
  return static_cast<bool>(out);
}

}  // namespace ini

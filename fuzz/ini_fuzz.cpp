// The INI rules on any text: reading any name never fails, and a write of a
// key changes one line at most, reads back as written, keeps the byte-order
// mark and changes no other key's value.
#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/portable/ini_file.h"

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

bool Trimmed(const std::string& text) {
  return text.empty() || (!IsSpace(text.front()) && !IsSpace(text.back()));
}

bool Utf16(const std::string& text) {
  return text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
}

bool Ascii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// Names and values that the profile functions can store and give back (a key
// that starts with a byte-order mark would lose it, or make the file UTF-16, at
// the top of a file; white space around a section name is no part of it; a
// UTF-16 file gives back only ASCII as it was).
bool Writable(const std::string& text, const std::string& section, const std::string& key,
              const std::string& value) {
  const auto noLineBreak = [](const std::string& s) {
    return s.find_first_of("\r\n") == std::string::npos;
  };
  if (Utf16(text) && !(Ascii(section) && Ascii(key) && Ascii(value))) return false;
  return section.find(']') == std::string::npos && Trimmed(section) && noLineBreak(section) &&
         !key.empty() && Trimmed(key) && key.find('=') == std::string::npos && key[0] != '[' &&
         key.rfind("\xEF\xBB\xBF", 0) != 0 && !Utf16(key) && noLineBreak(key) && noLineBreak(value);
}

std::string Expected(const std::string& value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && IsSpace(value[begin])) ++begin;
  while (end > begin && IsSpace(value[end - 1])) --end;
  std::string trimmed = value.substr(begin, end - begin);
  if (trimmed.size() >= 2 && (trimmed[0] == '"' || trimmed[0] == '\'') &&
      trimmed.back() == trimmed[0]) {
    trimmed = trimmed.substr(1, trimmed.size() - 2);
  }
  return trimmed;
}

// Every (section, key) name pair that lines of the text spell, in a simple
// reading that over-collects: the check below only needs candidates.
std::vector<std::pair<std::string, std::string>> Names(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    std::size_t first = 0;
    while (first < line.size() && IsSpace(line[first])) ++first;
    line = line.substr(first);
    const std::size_t close = line.find(']');
    if (!line.empty() && line[0] == '[' && close != std::string::npos) {
      section = line.substr(1, close - 1);
    } else {
      std::string key = line.substr(0, line.find('='));
      while (!key.empty() && IsSpace(key.back())) key.pop_back();
      names.emplace_back(section, key);
    }
    begin = end + 1;
  }
  return names;
}

struct Reading {
  bool found;
  std::string value;
};

Reading Read(const std::string& text, const std::string& section, const std::string& key) {
  Reading reading{false, ""};
  reading.found = ini::Find(text, section.c_str(), key.c_str(), reading.value);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Names end at a NUL, as they do for the profile functions.
  const std::string section = input.ConsumeRandomLengthString(24).c_str();
  const std::string key = input.ConsumeRandomLengthString(24).c_str();
  const std::string value = input.ConsumeRandomLengthString(48).c_str();
  const std::string text = input.ConsumeRemainingBytesAsString();

  const Reading asked = Read(text, section, key);
  ini::ParseProfileInt(asked.value, 7);
  if (!Writable(text, section, key, value)) return 0;

  const auto names = Names(text);
  std::vector<Reading> before;
  for (const auto& [s, k] : names) before.push_back(Read(text, s, k));

  std::string after = text;
  ini::Replace(after, section.c_str(), key.c_str(), value.c_str());

  const Reading written = Read(after, section, key);
  if (!written.found || written.value != Expected(value)) std::abort();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [s, k] = names[i];
    if (strcasecmp(s.c_str(), section.c_str()) == 0 && strcasecmp(k.c_str(), key.c_str()) == 0) {
      continue;
    }
    const Reading now = Read(after, s, k);
    if (now.found != before[i].found || now.value != before[i].value) std::abort();
  }
  // The file keeps its UTF-16 mark.
  if (Utf16(text) && after.compare(0, 2, text, 0, 2) != 0) std::abort();
  // One contiguous change inside one line: what was taken out holds no line
  // break (a byte of a UTF-16 unit may look like one).
  if (Utf16(text)) return 0;
  std::size_t prefix = 0;
  while (prefix < text.size() && prefix < after.size() && text[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < text.size() - prefix && suffix < after.size() - prefix &&
         text[text.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  if (text.substr(prefix, text.size() - prefix - suffix).find_first_of("\r\n") !=
      std::string::npos) {
    std::abort();
  }
  if (text.rfind("\xEF\xBB\xBF", 0) == 0 && after.rfind("\xEF\xBB\xBF", 0) != 0) std::abort();
  return 0;
}

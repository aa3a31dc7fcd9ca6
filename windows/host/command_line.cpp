#include "windows/host/command_line.h"

#include <limits>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

const char* SkipSpaces(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

const char* SkipProgramPath(const char* p) {
  p = SkipSpaces(p);
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
    return p;
  }
  while (*p != '\0' && !IsSpace(*p)) ++p;
  return p;
}

// The handle after an option: spaces or one ':' may come first. No digits, or
// a number too large for a handle, gives 0, which no window has.
std::uintptr_t ParseWindow(const char* p) {
  p = SkipSpaces(p);
  if (*p == ':') p = SkipSpaces(p + 1);
  constexpr std::uintptr_t kMax = std::numeric_limits<std::uintptr_t>::max();
  std::uintptr_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const std::uintptr_t digit = static_cast<std::uintptr_t>(*p - '0');
    if (value > (kMax - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

SaverCommand ParseCommandLine(const char* commandLine) {
  SaverCommand command;
  if (commandLine == nullptr) return command;
  const char* p = SkipSpaces(SkipProgramPath(commandLine));
  if (*p == '/' || *p == '-') ++p;
  switch (*p) {
    case 's':
    case 'S':
      command.mode = SaverMode::saver;
      break;
    case 'p':
    case 'P':
    case 'l':
    case 'L':
      command.mode = SaverMode::preview;
      command.window = ParseWindow(p + 1);
      break;
    case 'a':
    case 'A':
      command.mode = SaverMode::changePassword;
      command.window = ParseWindow(p + 1);
      break;
    case 'c':
    case 'C':
      command.window = ParseWindow(p + 1);
      break;
    default:
      break;  // nothing, or nothing we know: the dialog without owner
  }
  return command;
}

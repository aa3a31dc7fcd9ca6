#include "plumbing/arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace plumbing {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtoll's integer: leading blanks and a sign allowed, nothing after it.
ValueFault ReadInteger(const ValueRule& rule, Value& value) {
  const std::string& text = value.text;
  if (text.empty()) return ValueFault::malformed;
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || errno == ERANGE) return ValueFault::malformed;
  if (rule.low <= rule.high && (number < rule.low || number > rule.high)) {
    return ValueFault::outOfRange;
  }
  value.number = number;
  return ValueFault::none;
}

// Digits only, read no further than it takes to pass most: a side of a
// hundred digits is too large, not an overflow.
bool ReadDigits(const std::string& digits, long long most, long long& number) {
  number = 0;
  for (const char c : digits) {
    if (number > most / 10) return false;
    number = number * 10 + (c - '0');
    if (number > most) return false;
  }
  return true;
}

ValueFault ReadSize(const ValueRule& rule, Value& value) {
  const std::string& text = value.text;
  const std::size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return ValueFault::malformed;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && !IsDigit(text[i])) return ValueFault::malformed;
  }
  long long width = 0;
  long long height = 0;
  if (!ReadDigits(text.substr(0, x), rule.high, width) ||
      !ReadDigits(text.substr(x + 1), rule.high, height) ||
      (width > 0 && height > rule.pixels / width)) {
    return ValueFault::outOfRange;
  }
  value.width = static_cast<int>(width);
  value.height = static_cast<int>(height);
  return ValueFault::none;
}

// Plain decimals only: an exponent, a sign or a hexadecimal float would be a
// surprise on a command line, and a length finer than a millisecond cannot be
// kept by anything that counts time in milliseconds.
ValueFault ReadSeconds(const ValueRule& rule, Value& value) {
  const std::string& text = value.text;
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if ((whole.empty() && fraction.empty()) || fraction.size() > 3 ||
      (dot != std::string::npos && fraction.empty())) {
    return ValueFault::malformed;
  }
  if (!std::all_of(whole.begin(), whole.end(), IsDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), IsDigit)) {
    return ValueFault::malformed;
  }
  long long seconds = 0;
  if (!ReadDigits(whole, rule.high / 1000, seconds)) return ValueFault::outOfRange;
  long long ms = seconds * 1000;
  long long scale = 100;
  for (const char c : fraction) {
    ms += (c - '0') * scale;
    scale /= 10;
  }
  // A length needs some time; an instant may be the start itself.
  if (ms <= 0 && rule.kind == ValueKind::seconds) return ValueFault::nothing;
  if (ms > rule.high) return ValueFault::outOfRange;
  value.number = ms;
  return ValueFault::none;
}

// RE+IMi or RE-IMi, as the "Julia Constant" text is written.
ValueFault ReadComplex(Value& value) {
  const char* start = value.text.c_str();
  char* end = nullptr;
  const double re = std::strtod(start, &end);
  if (end == start || (*end != '+' && *end != '-')) return ValueFault::malformed;
  const char* imStart = end;
  const double im = std::strtod(imStart, &end);
  if (end == imStart || *end != 'i' || end + 1 != start + value.text.size()) {
    return ValueFault::malformed;
  }
  if (!std::isfinite(re) || !std::isfinite(im)) return ValueFault::malformed;
  value.re = re;
  value.im = im;
  return ValueFault::none;
}

// X's window ids: decimal or 0x hexadecimal, never 0, no sign or blank.
ValueFault ReadWindowId(Value& value) {
  const std::string& text = value.text;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') {
    return ValueFault::malformed;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long id = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || end != digits.c_str() + digits.size() || id == 0) {
    return ValueFault::malformed;
  }
  value.id = id;
  return ValueFault::none;
}

// The name of an argument in the dashes form (one or two dashes, an optional
// "=value" cut off), or empty when it is no option.
std::string DashedName(const std::string& argument) {
  std::string name;
  if (argument.rfind("--", 0) == 0) {
    name = argument.substr(2);
  } else if (argument.rfind("-", 0) == 0) {
    name = argument.substr(1);
  } else {
    return {};
  }
  return name.substr(0, name.find('='));
}

// The row a name (as NameForm gives it) belongs to, or the table's end.
std::size_t FindRow(const std::vector<OptionForm>& table, const std::string& name) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (name == table[i].name || (table[i].alias != nullptr && name == table[i].alias)) return i;
  }
  return table.size();
}

std::string NameOf(NameForm form, const std::string& word) {
  return form == NameForm::exact ? word : DashedName(word);
}

}  // namespace

ValueFault ReadValue(const ValueRule& rule, Value& value) {
  switch (rule.kind) {
    case ValueKind::integer:
      return ReadInteger(rule, value);
    case ValueKind::size:
      return ReadSize(rule, value);
    case ValueKind::seconds:
    case ValueKind::instant:
      return ReadSeconds(rule, value);
    case ValueKind::complex:
      return ReadComplex(value);
    case ValueKind::windowId:
      return ReadWindowId(value);
    case ValueKind::none:
    case ValueKind::text:
    case ValueKind::output:
      break;
  }
  return ValueFault::none;
}

bool IsOptionName(const std::vector<OptionForm>& table, NameForm form, const std::string& word) {
  const std::string name = NameOf(form, word);
  return !name.empty() && FindRow(table, name) < table.size();
}

ArgumentFault WalkArguments(const std::vector<OptionForm>& table, NameForm form,
                            ArgumentList& arguments,
                            const std::function<void(std::size_t, const Value&)>& take) {
  std::vector<bool> given(table.size(), false);
  while (!arguments.Done()) {
    ArgumentFault fault;
    fault.argument = arguments.Take();
    const std::string name = NameOf(form, fault.argument);
    fault.row = FindRow(table, name);
    if (fault.row == table.size()) {
      fault.kind = name.empty() || form == NameForm::exact ? ArgumentFault::unexpectedArgument
                                                           : ArgumentFault::unknownOption;
      fault.row = 0;
      return fault;
    }
    const OptionForm& row = table[fault.row];
    const std::size_t equals =
        form == NameForm::dashes ? fault.argument.find('=') : std::string::npos;
    fault.option = fault.argument.substr(0, equals);
    Value value;
    if (row.rule.kind == ValueKind::none) {
      if (equals != std::string::npos) {
        fault.kind = ArgumentFault::valueNotTaken;
        return fault;
      }
    } else {
      if (equals != std::string::npos) {
        value.text = fault.argument.substr(equals + 1);
      } else if (arguments.Done()) {
        fault.kind = ArgumentFault::missingValue;
        return fault;
      } else {
        // The value was left out (--png --antialias): taking the name would
        // write a file called --antialias and drop the flag.
        value.text = arguments.Take();
        if (IsOptionName(table, form, value.text)) {
          fault.kind = ArgumentFault::optionAsValue;
          fault.value = value.text;
          return fault;
        }
      }
      fault.value = value.text;
      if (value.text.empty()) {
        fault.kind = ArgumentFault::emptyValue;
        return fault;
      }
      if (row.rule.kind == ValueKind::output && given[fault.row]) {
        fault.kind = ArgumentFault::givenTwice;
        return fault;
      }
      fault.valueFault = ReadValue(row.rule, value);
      if (fault.valueFault != ValueFault::none) {
        fault.kind = ArgumentFault::badValue;
        return fault;
      }
    }
    given[fault.row] = true;
    take(fault.row, value);
  }
  return {};
}

}  // namespace plumbing

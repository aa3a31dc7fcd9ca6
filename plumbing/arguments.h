// The one walker of command lines for the faces that take them (the tool and
// the Linux saver). A face gives the options of one command line as a table;
// the walker finds each argument's row, takes its value, reads it by its kind
// and hands it back in order, or stops at the first fault and says what it
// was. The face keeps its own table, its help and its own words for each fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plumbing {

// A command line's arguments, taken one at a time.
class ArgumentList {
 public:
  explicit ArgumentList(std::vector<std::string> args) : args_(std::move(args)) {}
  bool Done() const { return at_ >= args_.size(); }
  const std::string& Next() const { return args_[at_]; }
  std::string Take() { return args_[at_++]; }

 private:
  std::vector<std::string> args_;
  std::size_t at_ = 0;
};

// What an option's value is, and so how it is read.
enum class ValueKind {
  none,      // a flag: no value
  text,      // any text but an empty one (a file's name, a word)
  output,    // a file written, named at most once: naming it twice would drop one
  integer,   // a whole number from low to high
  size,      // WxH, each side at most high, the two at most pixels
  seconds,   // a length above 0 in decimal seconds, at most three decimals, at most high ms
  instant,   // a time from the start: as seconds, and 0 too
  complex,   // RE+IMi or RE-IMi with finite parts
  windowId,  // a window's id above 0, decimal or 0x hexadecimal
};

// A kind with its range.
struct ValueRule {
  ValueKind kind = ValueKind::none;
  long long low = 0;     // integer: the least
  long long high = -1;   // integer: the most (low > high: any); size: a side's most;
                         // seconds, instant: the most, in milliseconds
  long long pixels = 0;  // size: the most pixels of the two sides
};

// A value as given and what it was read as.
struct Value {
  std::string text;
  long long number = 0;  // integer; seconds and instants as whole milliseconds
  int width = 0;         // size
  int height = 0;
  double re = 0;  // complex
  double im = 0;
  std::uint64_t id = 0;  // windowId
};

// Why a value was not taken.
enum class ValueFault {
  none,
  malformed,   // not written as its kind is
  nothing,     // seconds: no time at all
  outOfRange,  // beyond its range: an integer's, a size's, a length's
};

// Reads value.text by the rule into value's fields.
ValueFault ReadValue(const ValueRule& rule, Value& value);

// How options are written on a command line.
enum class NameForm {
  exact,   // the name as the table writes it ("--size", "-o"); its value the next argument
  dashes,  // one dash or two before the name (-speed, --speed); its value the next
           // argument or after '=' (-speed=5)
};

// One row of a face's table as the walker sees it.
struct OptionForm {
  const char* name;
  const char* alias;  // a second name, or null
  ValueRule rule;
};

// The first fault of a command line.
struct ArgumentFault {
  enum Kind {
    none,
    unexpectedArgument,  // no option, and none may stand here
    unknownOption,       // written as an option (NameForm::dashes), but no row's
    valueNotTaken,       // a flag with '=' after it
    missingValue,        // the last argument, and it needs a value
    optionAsValue,       // the name of an option where its value belongs (left out)
    emptyValue,
    givenTwice,  // an output named again
    badValue,    // the value's kind refused it: see valueFault
  };
  Kind kind = none;
  std::size_t row = 0;   // the option's row (from valueNotTaken on)
  std::string argument;  // the argument as given
  std::string option;    // the option as written, without its '=value'
  std::string value;     // its value, or the option that stood there
  ValueFault valueFault = ValueFault::none;
};

// Whether word names an option of the table (with its '=value' in the dashes form).
bool IsOptionName(const std::vector<OptionForm>& table, NameForm form, const std::string& word);

// Walks what is left of arguments by the table: hands each option, in order,
// to take with its row's index and its value read. Stops at the first fault
// and returns it (kind none when every argument was taken); whatever take
// throws passes through, and the arguments after it are left.
ArgumentFault WalkArguments(const std::vector<OptionForm>& table, NameForm form,
                            ArgumentList& arguments,
                            const std::function<void(std::size_t, const Value&)>& take);

}  // namespace plumbing

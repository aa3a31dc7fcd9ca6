// The walker both command lines are read by: one reader per kind of value,
// and the faults of a command line in either form of option names.
#include "plumbing/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plumbing::ArgumentFault;
using plumbing::NameForm;
using plumbing::Value;
using plumbing::ValueFault;
using plumbing::ValueKind;
using plumbing::ValueRule;

// The text goes in through the same Value that receives the result. It is copied to out whatever
// the fault, so callers look at the parsed fields only after ValueFault::none.
ValueFault Read(const ValueRule& rule, const std::string& text, Value* out = nullptr) {
  Value value;
  value.text = text;
  const ValueFault fault = plumbing::ReadValue(rule, value);
  if (out != nullptr) *out = value;
  return fault;
}

TEST(arguments_test, integers_are_whole_numbers_in_their_range) {
  const ValueRule digit = {ValueKind::integer, 0, 9};
  // A least value above the greatest stands for no bounds: under this rule both ends of the long
  // long range are accepted.
  const ValueRule any = {ValueKind::integer, 1, 0};
  const struct {
    ValueRule rule;
    const char* text;
    ValueFault fault;
    // Compared only for accepted texts; the 0 in a failing row is filler. The smallest number is
    // written as a subtraction because its digits without the sign do not fit a long long.
    long long number;
  } cases[] = {
      {digit, "0", ValueFault::none, 0},
      {digit, "9", ValueFault::none, 9},
      {digit, "+7", ValueFault::none, 7},
      {digit, "10", ValueFault::outOfRange, 0},
      {digit, "-1", ValueFault::outOfRange, 0},
      {digit, "", ValueFault::malformed, 0},
      {digit, "1.5", ValueFault::malformed, 0},
      {digit, "2x", ValueFault::malformed, 0},
      {digit, "5 ", ValueFault::malformed, 0},
      {digit, "-", ValueFault::malformed, 0},
      {any, "-9223372036854775808", ValueFault::none, -9223372036854775807LL - 1},
      {any, "9223372036854775807", ValueFault::none, 9223372036854775807LL},
      // Beyond what a number holds: no number at all, never a wrapped one.
      {any, "9223372036854775808", ValueFault::malformed, 0},
      {digit, "99999999999999999999", ValueFault::malformed, 0},
  };
  for (const auto& c : cases) {
    Value value;
    EXPECT_EQ(Read(c.rule, c.text, &value), c.fault) << c.text;
    if (c.fault == ValueFault::none) {
      EXPECT_EQ(value.number, c.number) << c.text;
    }
  }
}

TEST(arguments_test, sizes_are_w_x_h_within_a_side_and_a_pixel_count) {
  // The pixel limit 2^28 equals 32768 * 8192, so that size just passes and one more row is refused
  // although both sides are within their own limit. The 21-digit height is ten times 2^64 and
  // would wrap to 0 in 64 bits, so it shows that overflow is noticed and not reduced.
  const ValueRule rule = {ValueKind::size, 0, 32768, 1LL << 28};
  const struct {
    const char* text;
    ValueFault fault;
    int width, height;
  } cases[] = {
      {"640x480", ValueFault::none, 640, 480},
      {"32768x8192", ValueFault::none, 32768, 8192},
      {"0007x05", ValueFault::none, 7, 5},
      {"32769x1", ValueFault::outOfRange, 0, 0},
      {"32768x8193", ValueFault::outOfRange, 0, 0},
      // A side of many digits is too large, not a number that wrapped.
      {"99999999999999999999x1", ValueFault::outOfRange, 0, 0},
      {"1x184467440737095516160", ValueFault::outOfRange, 0, 0},
      {"x480", ValueFault::malformed, 0, 0},
      {"640x", ValueFault::malformed, 0, 0},
      {"640X480", ValueFault::malformed, 0, 0},
      {"640x480x2", ValueFault::malformed, 0, 0},
      {"-640x480", ValueFault::malformed, 0, 0},
      {"640 x480", ValueFault::malformed, 0, 0},
  };
  for (const auto& c : cases) {
    Value value;
    EXPECT_EQ(Read(rule, c.text, &value), c.fault) << c.text;
    // A refused size has no sides to compare.
    if (c.fault != ValueFault::none) continue;
    EXPECT_EQ(value.width, c.width) << c.text;
    EXPECT_EQ(value.height, c.height) << c.text;
  }
}

// One rule for every face's seconds: plain decimals to the millisecond, above
// 0 and within the face's own longest.
TEST(arguments_test, seconds_are_plain_decimals_to_the_millisecond) {
  // Limits are given in milliseconds, the unit of the parsed number. The year's limit,
  // 31622400000, is beyond 32 bits, which is why the products are formed as long long.
  const ValueRule day = {ValueKind::seconds, 0, 86400LL * 1000};
  const ValueRule year = {ValueKind::seconds, 0, 366LL * 86400 * 1000};
  // Shares the day's upper limit but accepts 0, which a length of time reports as
  // ValueFault::nothing, apart from both malformed and out of range. A fourth decimal is malformed
  // under either kind, so 0.0001 is not rounded to 0.
  const ValueRule instant = {ValueKind::instant, 0, 86400LL * 1000};
  const struct {
    ValueRule rule;
    const char* text;
    ValueFault fault;
    long long ms;
  } cases[] = {
      {day, "20", ValueFault::none, 20000},
      {day, "1.5", ValueFault::none, 1500},
      {day, ".5", ValueFault::none, 500},
      {day, "0.001", ValueFault::none, 1},
      {day, "007", ValueFault::none, 7000},
      {day, "86400", ValueFault::none, 86400000},
      {day, "86400.001", ValueFault::outOfRange, 0},
      {day, "86401", ValueFault::outOfRange, 0},
      {year, "86401", ValueFault::none, 86401000},
      {year, "31622400", ValueFault::none, 31622400000},
      {year, "31622400.001", ValueFault::outOfRange, 0},
      {year, "99999999999999999999999", ValueFault::outOfRange, 0},
      {year, "0", ValueFault::nothing, 0},
      {year, "0.000", ValueFault::nothing, 0},
      {year, "0.0001", ValueFault::malformed, 0},
      {year, "1e3", ValueFault::malformed, 0},
      {year, "0x10", ValueFault::malformed, 0},
      {year, "-1", ValueFault::malformed, 0},
      {year, "+1", ValueFault::malformed, 0},
      {year, " 2", ValueFault::malformed, 0},
      {year, "1.", ValueFault::malformed, 0},
      {year, ".", ValueFault::malformed, 0},
      {year, "", ValueFault::malformed, 0},
      {year, "1,5", ValueFault::malformed, 0},
      {year, "1.2.3", ValueFault::malformed, 0},
      {year, "nan", ValueFault::malformed, 0},
      {year, "inf", ValueFault::malformed, 0},
      // An instant is read alike, and the start itself is one.
      {instant, "0", ValueFault::none, 0},
      {instant, "0.000", ValueFault::none, 0},
      {instant, "12.5", ValueFault::none, 12500},
      {instant, "86400.001", ValueFault::outOfRange, 0},
      {instant, "-1", ValueFault::malformed, 0},
      {instant, "0.0001", ValueFault::malformed, 0},
  };
  for (const auto& c : cases) {
    Value value;
    EXPECT_EQ(Read(c.rule, c.text, &value), c.fault) << c.text;
    if (c.fault == ValueFault::none) {
      EXPECT_EQ(value.number, c.ms) << c.text;
    }
  }
}

TEST(arguments_test, complex_numbers_and_window_ids) {
  Value value;
  EXPECT_EQ(Read({ValueKind::complex}, "-0.8+0.156i", &value), ValueFault::none);
  EXPECT_EQ(value.re, -0.8);
  EXPECT_EQ(value.im, 0.156);
  // The minus inside the exponent must not be taken for the sign that separates the parts: the
  // real part is 1e-3 and the imaginary part -2.
  EXPECT_EQ(Read({ValueKind::complex}, "1e-3-2i", &value), ValueFault::none);
  EXPECT_EQ(value.im, -2.0);
  for (const char* bad :
       {"0.3", "0.3+0.5", "x+1i", "1e999+1i", "nan+1i", "0.3+0.5i junk", "0.3+0.5ii", ""}) {
    EXPECT_EQ(Read({ValueKind::complex}, bad), ValueFault::malformed) << bad;
  }
  // Ids are read as hexadecimal after 0x and as decimal otherwise. The largest accepted,
  // 18446744073709551615, is 2^64 - 1; one more is malformed, and so is 0.
  EXPECT_EQ(Read({ValueKind::windowId}, "0x400007", &value), ValueFault::none);
  EXPECT_EQ(value.id, 0x400007u);
  EXPECT_EQ(Read({ValueKind::windowId}, "18446744073709551615", &value), ValueFault::none);
  EXPECT_EQ(value.id, 18446744073709551615u);
  for (const char* bad :
       {"", "0", "0x", "-5", "+5", " 5", "12abc", "0x1g", "18446744073709551616"}) {
    EXPECT_EQ(Read({ValueKind::windowId}, bad), ValueFault::malformed) << bad;
  }
}

// A small table as a face gives it: a flag with a second name, a number, an output.
const std::vector<plumbing::OptionForm> kTable = {
    {"mute", "m", {ValueKind::none}},
    {"speed", nullptr, {ValueKind::integer, 1, 20}},
    {"out", nullptr, {ValueKind::output}},
};

// What a walk leaves behind, copied out so that it can be checked once the argument list is gone.
struct Walked {
  ArgumentFault fault;
  std::vector<std::pair<std::size_t, std::string>> taken;  // row, value text
  bool done;                                               // every argument was taken
};

Walked Walk(NameForm form, std::vector<std::string> args) {
  Walked walked;
  plumbing::ArgumentList list(std::move(args));
  // The callback gets the row's index in kTable, not the name as typed, so -mute and --m both
  // arrive as row 0. A flag has no value and comes with empty text.
  walked.fault = plumbing::WalkArguments(kTable, form, list, [&](std::size_t row, const Value& v) {
    walked.taken.emplace_back(row, v.text);
  });
  // Asked only after the walk, when it tells whether a fault left arguments unread.
  walked.done = list.Done();
  return walked;
}

TEST(arguments_test, the_dashes_form_takes_one_or_two_dashes_and_values_after_equals) {
  const Walked walked =
      Walk(NameForm::dashes, {"-mute", "--m", "-speed", "5", "--speed=20", "--out=a=b.wav"});
  EXPECT_EQ(walked.fault.kind, ArgumentFault::none);
  // Only the first '=' separates name from value, so --out=a=b.wav yields a=b.wav. Giving speed
  // twice is accepted, and both values are handed on in order.
  const std::vector<std::pair<std::size_t, std::string>> taken = {
      {0, ""}, {0, ""}, {1, "5"}, {1, "20"}, {2, "a=b.wav"}};
  EXPECT_EQ(walked.taken, taken);
  // After '=' the text is the value, whatever it looks like.
  EXPECT_EQ(Walk(NameForm::dashes, {"--out=-mute"}).taken.at(0).second, "-mute");
}

// Every fault, with what a face needs to word it; the walk stops at the first.
TEST(arguments_test, the_first_fault_stops_the_walk) {
  // The name form changes the verdict: -bogus is an unknown option with dashes but a stray
  // argument in the exact form. An option is reported as it was typed, dashes included, without
  // its '=' part. Repeating the output option is a fault, unlike repeating the flag or the number
  // in the test above. A separate value that names an option is refused, even with '=' attached.
  const struct {
    NameForm form;
    std::vector<std::string> args;
    ArgumentFault::Kind kind;
    std::string option, value;
    ValueFault valueFault;
  } cases[] = {
      {NameForm::dashes, {"stray"}, ArgumentFault::unexpectedArgument, "", "", ValueFault::none},
      {NameForm::dashes, {"-"}, ArgumentFault::unexpectedArgument, "", "", ValueFault::none},
      {NameForm::dashes, {"--=1"}, ArgumentFault::unexpectedArgument, "", "", ValueFault::none},
      {NameForm::dashes, {"-bogus"}, ArgumentFault::unknownOption, "", "", ValueFault::none},
      {NameForm::exact, {"-bogus"}, ArgumentFault::unexpectedArgument, "", "", ValueFault::none},
      {NameForm::exact, {"-speed=5"}, ArgumentFault::unexpectedArgument, "", "", ValueFault::none},
      {NameForm::dashes,
       {"--mute=1"},
       ArgumentFault::valueNotTaken,
       "--mute",
       "",
       ValueFault::none},
      {NameForm::dashes, {"-speed"}, ArgumentFault::missingValue, "-speed", "", ValueFault::none},
      {NameForm::dashes,
       {"-speed", "-m"},
       ArgumentFault::optionAsValue,
       "-speed",
       "-m",
       ValueFault::none},
      {NameForm::dashes,
       {"-speed", "--mute=2"},
       ArgumentFault::optionAsValue,
       "-speed",
       "--mute=2",
       ValueFault::none},
      {NameForm::exact,
       {"speed", "mute"},
       ArgumentFault::optionAsValue,
       "speed",
       "mute",
       ValueFault::none},
      {NameForm::dashes, {"-speed="}, ArgumentFault::emptyValue, "-speed", "", ValueFault::none},
      {NameForm::exact, {"speed", ""}, ArgumentFault::emptyValue, "speed", "", ValueFault::none},
      {NameForm::dashes,
       {"-out", "a", "--out=b"},
       ArgumentFault::givenTwice,
       "--out",
       "b",
       ValueFault::none},
      {NameForm::dashes,
       {"-speed", "21"},
       ArgumentFault::badValue,
       "-speed",
       "21",
       ValueFault::outOfRange},
      {NameForm::dashes,
       {"--speed=x", "-bogus"},
       ArgumentFault::badValue,
       "--speed",
       "x",
       ValueFault::malformed},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    const Walked walked = Walk(c.form, c.args);
    EXPECT_EQ(walked.fault.kind, c.kind) << shown;
    // Relies on the order of the enumeration: kinds before valueNotTaken concern an argument that
    // matched no option and are checked by its text, the others by option and value. A new kind
    // has to be placed on the fitting side.
    if (c.kind < ArgumentFault::valueNotTaken) {
      EXPECT_EQ(walked.fault.argument, c.args.front()) << shown;
    } else {
      EXPECT_EQ(walked.fault.option, c.option) << shown;
      EXPECT_EQ(walked.fault.value, c.value) << shown;
    }
    EXPECT_EQ(walked.fault.valueFault, c.valueFault) << shown;
    // In these rows the first option is the one at fault, so nothing was handed on before it. The
    // repeated output is the exception, since its first use had already been taken.
    EXPECT_TRUE(walked.taken.empty() || c.kind == ArgumentFault::givenTwice) << shown;
  }
  // Options before the fault were handed on; the arguments after it are left.
  const Walked walked = Walk(NameForm::dashes, {"-mute", "-speed", "0", "-m"});
  EXPECT_EQ(walked.taken.size(), 1u);
  EXPECT_FALSE(walked.done);
}

}  // namespace

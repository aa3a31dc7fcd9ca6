// The tool's command lines: every command parses, refuses and explains itself
// from its table, so the rules hold for every row of every table.
#include "tools/cli_arguments.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using cli::CommandSpec;
using cli::OptionSpec;

// Parses args as the tool parses the command that spec describes.
void Parse(const CommandSpec& spec, std::vector<std::string> args) {
  // A palettes row is named by two words, and its parser expects the second as the first argument.
  // "palettes " is 9 characters long, so "palettes build" with {"src.txt"} is parsed as {"build",
  // "src.txt"}. The list is a copy, so the caller's failure text still shows only its own
  // arguments.
  const std::string name = spec.name;
  if (name.rfind("palettes ", 0) == 0) args.insert(args.begin(), name.substr(9));
  cli::Options options(args);
  if (name == "settings") {
    cli::ParseSettingsArguments(options);
  } else if (name == "render") {
    cli::ParseRenderArguments(options);
  } else if (name == "music") {
    // 312 is the tick count a request gets when --ticks is not given; rows_fill_the_request relies
    // on the same argument.
    cli::ParseMusicArguments(options, 312);
  } else if (name == "video") {
    cli::ParseVideoArguments(options);
  } else if (name == "splash") {
    cli::ParseSplashArguments(options);
  } else {
    // Whatever matched no name above lands here, so a command added to the table needs its own
    // branch or it is parsed as palettes.
    cli::ParsePalettesArguments(options);
  }
}

// The message of the Failure that parsing args gives, or "" when none.
std::string Refusal(const CommandSpec& spec, const std::vector<std::string>& args) {
  try {
    Parse(spec, args);
  } catch (const cli::Failure& failure) {
    return failure.message;
  } catch (const cli::HelpWanted&) {
    // Kept apart from "" and from a refusal, so a test that expects a fault also fails when help
    // is given in its place.
    return "(help)";
  }
  return "";
}

// What must stand before the options for them to be reached at all. A command with an operand
// would otherwise take the first option for it and refuse that, as in "palettes build needs
// SOURCE, not the option '-o'", hiding the refusal under test.
std::vector<std::string> Lead(const CommandSpec& spec) {
  if (*spec.operand == '\0') return {};
  return {"in.bin"};
}

// Each argument brings its own space in front, so the text can follow a command's name directly in
// a failure message.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

TEST(cli_arguments_test, every_option_name_is_refused_as_a_value_of_every_option) {
  for (const CommandSpec& spec : cli::CommandSpecs()) {
    // The two help names count as option names as well: "--png --help" is a value missing, not a
    // request for help.
    std::vector<std::string> names = {"--help", "-h"};
    for (const OptionSpec& option : spec.options) names.push_back(option.name);
    for (const OptionSpec& option : spec.options) {
      // A flag takes no value, so whatever follows it is the next argument.
      if (option.kind == cli::ValueKind::none) continue;
      for (const std::string& name : names) {
        std::vector<std::string> args = Lead(spec);
        // The names include the option itself, so an output followed by its own name must be
        // refused for the missing value, not for being given twice.
        args.insert(args.end(), {option.name, name});
        EXPECT_EQ(Refusal(spec, args),
                  std::string(option.name) + " needs a value, not the option '" + name + "'")
            << spec.name << Joined(args);
      }
      std::vector<std::string> args = Lead(spec);
      args.insert(args.end(), {option.name, ""});
      EXPECT_EQ(Refusal(spec, args), std::string(option.name) + " needs a value, not an empty text")
          << spec.name << Joined(args);
      // Dropping the empty text leaves the option last on the line, the third way for a value to
      // be missing, with a shorter message.
      args.pop_back();
      EXPECT_EQ(Refusal(spec, args), std::string(option.name) + " needs a value")
          << spec.name << Joined(args);
    }
  }
}

TEST(cli_arguments_test, every_output_is_refused_when_named_twice) {
  // Counted so that the test cannot pass by finding no output row in the table.
  int outputs = 0;
  for (const CommandSpec& spec : cli::CommandSpecs()) {
    for (const OptionSpec& option : spec.options) {
      if (option.kind != cli::ValueKind::output) continue;
      ++outputs;
      std::vector<std::string> args = Lead(spec);
      // The two values differ, so it is the repeated name that is refused and not a repeated file.
      args.insert(args.end(), {option.name, "a.out", option.name, "b.out"});
      EXPECT_EQ(Refusal(spec, args),
                std::string(option.name) + " is given twice; each output is named once")
          << spec.name << Joined(args);
    }
  }
  EXPECT_GT(outputs, 0);
}

TEST(cli_arguments_test, what_a_command_needs_named_is_refused_in_one_line) {
  // The command must match a table row's name in full, both words for palettes; the args leave
  // that name out, since Parse adds the second word itself.
  struct Case {
    const char* command;
    std::vector<std::string> args;
    const char* message;
  };
  // The rows on a value also name an output the command needs, so that only the value is at fault.
  // Those on a range go just past its end: 1000001 where 1000000 is the most, 121 for 120, 0 where
  // 1 is the least.
  const Case cases[] = {
      {"render", {"--size", "2x2"}, "render needs exactly one of --png, --indices or --pixels"},
      {"render",
       {"--png", "a", "--pixels", "b"},
       "render needs exactly one of --png, --indices or --pixels"},
      {"music",
       {"--dump", "--midi", "a.mid"},
       "music needs exactly one of --dump, --midi or --wav"},
      {"music", {"--dump", "--soundfont", "gm.sf2"}, "--soundfont goes with --wav"},
      {"splash", {"--threads", "2"}, "splash needs --bmp OUT or --ico OUT"},
      {"video", {"--size", "64x48"}, "video needs --out FILE (.mp4, .webm or .mkv)"},
      {"palettes build", {"src.txt"}, "palettes build needs -o palettes.bin"},
      {"palettes show", {"in.bin"}, "palettes show needs --png OUT"},
      // The operand is not an option's name.
      {"palettes build", {"-o", "out.bin"}, "palettes build needs SOURCE, not the option '-o'"},
      {"palettes show",
       {"--png", "x.png"},
       "palettes show needs palettes.bin, not the option '--png'"},
      {"palettes build", {}, "missing argument (try quorvane --help)"},
      // The value's kind and range, from the row.
      {"music",
       {"--ticks", "1000001", "--dump"},
       "bad tick count '1000001': expected 0 to 1000000"},
      {"music", {"--ticks", "x", "--dump"}, "bad tick count 'x': expected an integer"},
      {"video", {"--fps", "121", "--out", "a.mp4"}, "bad frame rate '121': expected 1 to 120"},
      {"render", {"--cycle", "1.5", "--png", "a"}, "bad cycle count '1.5': expected an integer"},
      {"render", {"--size", "axb", "--png", "a"}, "bad size 'axb': expected WxH, e.g. 640x480"},
      // A side of more digits than a number holds is too large, like any other.
      {"render",
       {"--size", "99999999999999999999x1", "--png", "a"},
       "size '99999999999999999999x1' is too large (at most 32768 a side, 2^28 pixels)"},
      {"splash", {"--threads", "0", "--bmp", "a"}, "bad thread count '0': expected 1 to 256"},
      {"video",
       {"--seconds", "0", "--out", "a.mp4"},
       "seconds '0' is no length for a film (more than 0)"},
      {"settings", {"--bogus"}, "unexpected argument '--bogus' (try quorvane --help)"},
      // An option of another command is no option of this one.
      {"settings", {"--png", "a.png"}, "unexpected argument '--png' (try quorvane --help)"},
  };
  for (const Case& c : cases) {
    // Points into the table and is used after the loop, so CommandSpecs() has to return storage
    // that lasts, not a temporary.
    const CommandSpec* spec = nullptr;
    for (const CommandSpec& candidate : cli::CommandSpecs()) {
      if (std::string(candidate.name) == c.command) spec = &candidate;
    }
    // Ends the test before the null pointer is read, and names the command that has no row.
    ASSERT_NE(spec, nullptr) << c.command;
    EXPECT_EQ(Refusal(*spec, c.args), c.message) << c.command << Joined(c.args);
  }
}

TEST(cli_arguments_test, rows_fill_the_request) {
  cli::Options render({"--size", "7x5", "--cycle", "-300", "--swapped", "--isa", "sse2",
                       "--threads", "3", "--indices", "-dash.idx", "--ini", "a.ini"});
  const cli::RenderRequest r = cli::ParseRenderArguments(render);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 5);
  EXPECT_EQ(r.cycle, -300);
  EXPECT_TRUE(r.swapped);
  EXPECT_FALSE(r.antialias);
  EXPECT_EQ(r.isa, "sse2");
  EXPECT_EQ(r.threads, 3);
  EXPECT_EQ(r.indices, "-dash.idx");  // only a name of the command is no value
  EXPECT_EQ(r.ini, "a.ini");
  EXPECT_FALSE(r.png || r.pixels || r.palettes);
  EXPECT_FALSE(r.atMilliseconds);

  // --at T: any time from the start itself on, to the millisecond.
  const struct {
    // A null refusal marks a time that is taken, and ms is then what it must give. With a refusal,
    // ms is not looked at. The longest time itself is allowed: 86400 s gives 86400000 ms, and one
    // millisecond more is refused.
    const char* text;
    long long ms;
    const char* refusal;
  } times[] = {
      {"0", 0, nullptr},
      {"2.5", 2500, nullptr},
      {"86400", 86400000, nullptr},
      {"-1", 0,
       "bad time '-1': expected seconds from the start with at most three decimals, "
       "e.g. 0 or 12.5"},
      {"1e3", 0,
       "bad time '1e3': expected seconds from the start with at most three decimals, "
       "e.g. 0 or 12.5"},
      {"86400.001", 0, "time '86400.001' lies beyond a film's longest (at most 86400 s)"},
  };
  for (const auto& t : times) {
    cli::Options at({"--at", t.text, "--png", "a.png"});
    if (t.refusal == nullptr) {
      EXPECT_EQ(cli::ParseRenderArguments(at).atMilliseconds, t.ms) << t.text;
      continue;
    }
    try {
      cli::ParseRenderArguments(at);
      // Without this line a time wrongly accepted would pass unnoticed, as nothing would be thrown
      // to compare.
      ADD_FAILURE() << t.text << " was taken";
    } catch (const cli::Failure& failure) {
      EXPECT_EQ(failure.message, t.refusal);
    }
  }

  cli::Options music({"--dump", "--ini", "x", "--dump"});
  const cli::MusicRequest m = cli::ParseMusicArguments(music, 312);
  EXPECT_TRUE(m.dump);  // a flag may come twice
  // No --ticks was given, so the count handed to the parser stands.
  EXPECT_EQ(m.ticks, 312);

  cli::Options video({"--seconds", "1.5", "--fps", "15", "--lossless", "--out", "f.MKV"});
  const cli::VideoRequest v = cli::ParseVideoArguments(video);
  EXPECT_EQ(v.milliseconds, 1500);
  EXPECT_EQ(v.fps, 15);
  EXPECT_TRUE(v.lossless);
  // The ending is accepted in capitals, and the name is kept as it was typed.
  EXPECT_EQ(v.out, "f.MKV");
  // No --size was given, so this is the default width.
  EXPECT_EQ(v.width, 1920);

  cli::Options palettes({"show", "p.bin", "--png", "s.png"});
  const cli::PalettesRequest p = cli::ParsePalettesArguments(palettes);
  // The first word chooses between build and show; for show, the operand becomes the input and the
  // value of --png the output.
  EXPECT_FALSE(p.build);
  EXPECT_EQ(p.input, "p.bin");
  EXPECT_EQ(p.output, "s.png");
}

// The help's lines, without their end.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line break at the very end adds no empty line, while a blank line in the middle is kept as
  // one.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An option as the help prints it: the name, then a space and the word for its value, or the name
// alone when the table has no such word.
std::string Shown(const OptionSpec& option) {
  return *option.value == '\0' ? option.name : std::string(option.name) + " " + option.value;
}

// The help text with its line breaks and runs of spaces as one space.
std::string Flowing(const std::string& text) {
  std::string flowing;
  for (const char c : text) {
    const char d = c == '\n' ? ' ' : c;
    // A space is dropped at the start and after another space, so "a\n   b" becomes "a b". One
    // space at the end survives, which lets the searches below ask for a space after a row even if
    // it is the last.
    if (d != ' ' || (!flowing.empty() && flowing.back() != ' ')) flowing += d;
  }
  return flowing;
}

TEST(cli_arguments_test, help_is_made_from_the_table) {
  const std::string usage = cli::Usage();
  for (const CommandSpec& spec : cli::CommandSpecs()) {
    std::string help;
    try {
      // Help is given even where an operand is still missing: "palettes build" gets just {"build",
      // "--help"}.
      Parse(spec, {"--help"});
      ADD_FAILURE() << spec.name << ": no help";
    } catch (const cli::HelpWanted& wanted) {
      help = wanted.text;
    }
    EXPECT_EQ(help, cli::CommandHelp(spec));
    const std::vector<std::string> lines = LinesOf(help);
    // Must stop the test here, since the first line is read next.
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(lines[0].rfind(std::string("usage: quorvane ") + spec.name, 0), 0u) << lines[0];
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    // Each row: in the synopsis as the table says it is needed, and one line
    // of its form and its help.
    const std::string flowing = Flowing(help);
    // All that stands before the summary. The summary in the table must be written with single
    // spaces and no line breaks, or it is not found in the flowing text and the whole help counts
    // as synopsis.
    const std::string synopsis = flowing.substr(0, flowing.find(spec.summary));
    for (const OptionSpec& option : spec.options) {
      const std::string shown = Shown(option);
      // These two needs put the option in brackets of its own; with the others it must appear, but
      // never bracketed alone.
      if (option.need == cli::Need::optional || option.need == cli::Need::anyOf) {
        EXPECT_NE(synopsis.find("[" + shown + "]"), std::string::npos) << shown;
      } else {
        EXPECT_NE(synopsis.find(shown), std::string::npos) << shown;
        EXPECT_EQ(synopsis.find("[" + shown + "]"), std::string::npos) << shown;
      }
      // The form and the help text must follow one another directly, wherever the help wraps its
      // lines. The space in front keeps the form from matching the tail of a longer word.
      EXPECT_NE(flowing.find(" " + shown + " " + option.help + " "), std::string::npos)
          << spec.name << ": " << shown;
    }
    EXPECT_NE(flowing.find(" -h, --help this text"), std::string::npos);
    // The whole tool's usage holds every command's synopsis and what it makes.
    EXPECT_NE(Flowing(usage).find(synopsis.substr(std::string("usage: ").size())),
              std::string::npos)
        << spec.name;
    EXPECT_NE(Flowing(usage).find(spec.summary), std::string::npos) << spec.name;
  }
  for (const std::string& line : LinesOf(usage)) EXPECT_LE(line.size(), 80u) << line;
  // Help comes after a fault before it, never instead of it.
  EXPECT_EQ(Refusal(cli::CommandSpecs()[1], {"--bogus", "--help"}),
            "unexpected argument '--bogus' (try quorvane --help)");
}

}  // namespace

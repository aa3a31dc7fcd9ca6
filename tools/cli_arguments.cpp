/*
 * Turns a command's arguments into a typed request, and writes the usage, the help and the
 * refusals, all from the same option tables. A row pairs an untyped OptionSpec with a function
 * that stores the value; Parse hands the specs to Walk, which reads the arguments through the
 * plumbing walker and calls the row's function for each option found. Faults leave as a thrown
 * Failure and help as a thrown HelpWanted, so a request is returned only when the whole line was
 * accepted. Checks between options, such as two outputs naming one file, follow in each command's
 * Parse function.
 */
#include "tools/cli_arguments.h"

#include <filesystem>
#include <functional>
#include <sstream>
#include <system_error>

#include "music/sequencer.h"
#include "plumbing/output_file.h"
#include "render/work_scheduler.h"
#include "tools/video_plan.h"

namespace cli {

// The second comparison works on path text alone, so it also serves outputs that do not exist yet.
// With /work as the current directory, "out/../a.bmp" and "a.bmp" both become /work/a.bmp.
// Symbolic links are not followed by this step.
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  if (plumbing::SameFile(a, b)) return true;
  std::error_code error;
  const fs::path first = fs::absolute(a, error).lexically_normal();
  const fs::path second = fs::absolute(b, error).lexically_normal();
  return !error && first == second;
}

// The sides are bounded before they are multiplied, so the product cannot overflow a long long.
// Both limits matter: 32768x8192 is exactly 2^28 pixels and fits, while 32768x32768 passes the
// side check but has 2^30 pixels. Zero sides pass, so a caller that needs a real picture checks
// for that itself.
bool PictureFits(long long width, long long height) {
  return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

namespace {

using plumbing::Value;
using plumbing::ValueFault;
using plumbing::ValueRule;

// The walker's rule for a row's value: the reader of its kind, with the tool's limits.
ValueRule RuleOf(const OptionSpec& spec) {
  // Limits shared by every command are filled in here; only an integer takes its range from its
  // own row, and a low above high passes through unchanged to mean any integer. A thread count is
  // an ordinary integer to the walker and is a kind of its own here for its range and wording.
  switch (spec.kind) {
    case ValueKind::none:
      return {plumbing::ValueKind::none};
    case ValueKind::text:
      return {plumbing::ValueKind::text};
    case ValueKind::output:
      return {plumbing::ValueKind::output};
    case ValueKind::integer:
      return {plumbing::ValueKind::integer, spec.low, spec.high};
    case ValueKind::size:
      return {plumbing::ValueKind::size, 0, kMaxPictureSide, kMaxPicturePixels};
    case ValueKind::threads:
      return {plumbing::ValueKind::integer, 1, kMaxRenderThreads};
    case ValueKind::seconds:
      return {plumbing::ValueKind::seconds, 0, kMaxFilmMs};
    case ValueKind::instant:
      return {plumbing::ValueKind::instant, 0, kMaxFilmMs};
  }
  return {};
}

// What a value the row's reader refused should have been, in the tool's words.
Failure BadValue(const OptionSpec& spec, const std::string& text, ValueFault fault) {
  // Picks the wording by kind first, then by fault; a fault without a sentence of its own gets the
  // general "expected" one. The integer and thread texts are built from their limits, but the
  // size, seconds and time texts spell the numbers out, so a change to those constants in RuleOf
  // needs a change here too.
  switch (spec.kind) {
    case ValueKind::integer:
      if (fault == ValueFault::outOfRange) {
        return {std::string("bad ") + spec.what + " '" + text + "': expected " +
                std::to_string(spec.low) + " to " + std::to_string(spec.high)};
      }
      return {std::string("bad ") + spec.what + " '" + text + "': expected an integer"};
    case ValueKind::size:
      if (fault == ValueFault::outOfRange) {
        return {"size '" + text + "' is too large (at most 32768 a side, 2^28 pixels)"};
      }
      return {"bad size '" + text + "': expected WxH, e.g. 640x480"};
    case ValueKind::threads:
      return {"bad thread count '" + text + "': expected 1 to " +
              std::to_string(kMaxRenderThreads)};
    case ValueKind::seconds:
      // Only a film's length has this case: a length of zero is refused, while a time of 0 is the
      // valid first instant.
      if (fault == ValueFault::nothing) {
        return {"seconds '" + text + "' is no length for a film (more than 0)"};
      }
      if (fault == ValueFault::outOfRange) {
        return {"seconds '" + text + "' is longer than a film can be (at most 86400)"};
      }
      return {"bad seconds '" + text +
              "': expected a number of seconds with at most three decimals, e.g. 20 or 1.5"};
    case ValueKind::instant:
      if (fault == ValueFault::outOfRange) {
        return {"time '" + text + "' lies beyond a film's longest (at most 86400 s)"};
      }
      return {"bad time '" + text +
              "': expected seconds from the start with at most three decimals, e.g. 0 or 12.5"};
    // These kinds have no format to describe, so they leave the switch for the plain message that
    // names the option.
    case ValueKind::none:
    case ValueKind::text:
    case ValueKind::output:
      break;
  }
  return {std::string(spec.name) + ": bad value '" + text + "'"};
}

// Reads text as the row's kind; a Failure says what it should have been.
Value Read(const OptionSpec& spec, const std::string& text) {
  // The reader works in place: it takes the text from the value and fills in the number or the
  // sides, so the text must be set before the call.
  Value value;
  value.text = text;
  const ValueFault fault = plumbing::ReadValue(RuleOf(spec), value);
  if (fault != ValueFault::none) throw BadValue(spec, text, fault);
  return value;
}

}  // namespace

// The range 1 to 0 is empty on purpose, which lifts the limits. The option's name can stay blank
// because the refusals of an integer use what instead.
long long ParseInteger(const std::string& text, const char* what) {
  return Read({"", ValueKind::integer, "", "", Need::optional, 1, 0, what}, text).number;
}

// Both sides are assigned after Read has returned, so a refused text leaves the caller's width and
// height as they were.
void ParseSize(const std::string& text, int& width, int& height) {
  const Value value = Read({"--size", ValueKind::size, "WxH", ""}, text);
  width = value.width;
  height = value.height;
}

// The narrowing cast loses nothing, since Read throws for a number outside 1 to kMaxRenderThreads.
int ParseThreads(const std::string& text) {
  return static_cast<int>(Read({"--threads", ValueKind::threads, "N", ""}, text).number);
}

long long ParseSeconds(const std::string& text) {
  return Read({"--seconds", ValueKind::seconds, "S", ""}, text).number;
}

namespace {

// Added where a word is missing or not recognised, not where a known option has a bad value, since
// that refusal already says what was expected.
constexpr const char* kTryHelp = " (try quorvane --help)";
constexpr std::size_t kLineWidth = 80;   // of the usage and the help
constexpr std::size_t kHelpColumn = 24;  // where an option's help begins

// One row of a command's table and where its value goes in the request.
template <typename Request>
struct Row {
  // The parser, the usage and the help share this untyped half; take alone knows the request's
  // type. It is called with a value that has already been read and checked, so it just stores it.
  OptionSpec spec;
  std::function<void(Request&, const Value&)> take;
};

template <typename Request>
struct Table {
  const char* name;
  const char* operand;
  const char* summary;
  std::vector<Row<Request>> rows;

  // Drops the store functions so that Walk, Synopsis and CommandHelp need not be templates. The
  // order of the rows must be kept: Parse uses an index into these options to find the row in the
  // table.
  CommandSpec Spec() const {
    CommandSpec spec{name, operand, summary, {}};
    for (const Row<Request>& row : rows) spec.options.push_back(row.spec);
    return spec;
  }
};

// The rows, by what their value is.
template <typename R>
Row<R> Flag(const char* name, bool R::*field, std::string help, Need need = Need::optional) {
  // Being named is the whole meaning of a flag, so the value is ignored and the field becomes
  // true. An absent flag leaves the request's default.
  return {{name, ValueKind::none, "", help, need},
          [field](R& r, const Value&) { r.*field = true; }};
}

// The field's type is a parameter so that an optional string can be the target; it stays empty
// when the option is left out, which tells "not named" from any text.
template <typename R, typename Field>
Row<R> Text(const char* name, const char* value, Field R::*field, std::string help) {
  return {{name, ValueKind::text, value, help},
          [field](R& r, const Value& a) { r.*field = a.text; }};
}

// The target may be a plain string, as for a required output, or an optional one that later shows
// whether the output was asked for. The 1, 0 and "" only fill the integer members that stand
// before hint.
template <typename R, typename Field>
Row<R> Output(const char* name, const char* value, Need need, Field R::*field, std::string help,
              const char* hint = "") {
  return {{name, ValueKind::output, value, help, need, 1, 0, "", hint},
          [field](R& r, const Value& a) { r.*field = a.text; }};
}

// An integer from low to high; what names it in a refusal.
template <typename R, typename Number>
Row<R> Integer(const char* name, const char* value, const char* what, long long low, long long high,
               Number R::*field, std::string help) {
  // The cast to the field's type is unchecked, so low and high must lie within what that type
  // holds; an unlimited range belongs with a long long field, as --cycle has.
  return {{name, ValueKind::integer, value, help, Need::optional, low, high, what},
          [field](R& r, const Value& a) { r.*field = static_cast<Number>(a.number); }};
}

// One option fills two fields, which is why this builder takes two member pointers and fixes the
// option's name.
template <typename R>
Row<R> Size(int R::*width, int R::*height, std::string help) {
  return {{"--size", ValueKind::size, "WxH", help}, [width, height](R& r, const Value& a) {
            r.*width = a.width;
            r.*height = a.height;
          }};
}

// When the option is left out the field keeps the request's default of 0, a value the option
// itself refuses, so 0 reliably means that no count was given.
template <typename R>
Row<R> Threads(int R::*field) {
  return {{"--threads", ValueKind::threads, "N",
           "render on N threads, 1 to " + std::to_string(kMaxRenderThreads) +
               "; 1: no threads at all (default: one for each processor this process may use)"},
          [field](R& r, const Value& a) { r.*field = static_cast<int>(a.number); }};
}

// "640x480": a request's own default size.
template <typename Request>
std::string DefaultSize() {
  // Read from a freshly made request, so the help follows the struct's initial values: 640x480 for
  // a render and 1920x1080 for a film.
  const Request defaults;
  return std::to_string(defaults.width) + "x" + std::to_string(defaults.height);
}

constexpr const char* kIniHelp = "the settings file (a missing one gives the defaults)";
constexpr const char* kPalettesHelp =
    "the palette file (default: the installed palettes.bin); a missing or short one gives the "
    "grey ramp";
constexpr const char* kSoundfontHelp = "the General MIDI soundfont (default: the system's)";

const Table<SettingsRequest> kSettings = {
    "settings",
    "",
    "prints the settings text that saving the settings would write",
    {
        Text("--ini", "FILE", &SettingsRequest::ini, kIniHelp),
    }};

// The order of the rows is the order in the usage and the help. --cycle passes the range 1 to 0,
// meaning any integer, so negative steps are accepted. --at is written out as a row because no
// builder above makes an instant; it stores milliseconds, so 12.5 becomes 12500. The three outputs
// are oneOf, and CheckNeeds refuses both none and two of them.
const Table<RenderRequest> kRender = {
    "render",
    "",
    "the picture the saver shows, as a PNG, its palette indices or its pixels",
    {
        Text("--ini", "FILE", &RenderRequest::ini, kIniHelp),
        Text("--palettes", "FILE", &RenderRequest::palettes, kPalettesHelp),
        Size(&RenderRequest::width, &RenderRequest::height,
             "the picture's size (default " + DefaultSize<RenderRequest>() + ")"),
        Flag("--antialias", &RenderRequest::antialias, "the 2x2 supersampled preview"),
        Flag("--swapped", &RenderRequest::swapped,
             "the grey parameter-plane map over the view (the index image stays the plain "
             "render)"),
        Integer("--cycle", "K", "cycle count", 1, 0, &RenderRequest::cycle,
                "K cycling steps after the render (-K steps back when K is negative), "
                "re-colouring either picture from the index image"),
        {{"--at", ValueKind::instant, "T",
          "the frame shown T seconds after the start (at most three decimals): the motion of "
          "the settings, the palette cycled as the saver cycles it"},
         [](RenderRequest& r, const Value& a) { r.atMilliseconds = a.number; }},
        Text("--isa", "scalar|sse2|avx2|avx512", &RenderRequest::isa,
             "run that instruction set's kernels (default: the widest); each gives the same "
             "bytes"),
        Threads(&RenderRequest::threads),
        Output("--png", "OUT", Need::oneOf, &RenderRequest::png,
               "the picture as seen, imMax at the top (indexed where it has 256 colours)"),
        Output("--indices", "OUT", Need::oneOf, &RenderRequest::indices,
               "the index image, a byte a pixel, row 0 at imMin"),
        Output("--pixels", "OUT", Need::oneOf, &RenderRequest::pixels,
               "the pixel image, each pixel's 32 bits little-endian, row 0 at imMin"),
    }};

// --dump is a flag but shares the oneOf need with --midi and --wav, so printing the messages
// counts as the one output chosen. The default in the --ticks help is text only; the value itself
// comes from the caller of ParseMusicArguments.
const Table<MusicRequest> kMusic = {
    "music",
    "",
    "the saver's music: its MIDI messages, a MIDI file or its sound",
    {
        Text("--ini", "FILE", &MusicRequest::ini, kIniHelp),
        Integer("--ticks", "N", "tick count", 0, kMaxMusicTicks, &MusicRequest::ticks,
                "N ticks of music, 0 to " + std::to_string(kMaxMusicTicks) + " (default " +
                    std::to_string(kMusicGridColumns) + ": one pass)"),
        Flag("--dump", &MusicRequest::dump,
             "print the instrument's set-up and each tick's MIDI messages", Need::oneOf),
        Output("--midi", "OUT.mid", Need::oneOf, &MusicRequest::midiFile,
               "a Standard MIDI File, one tick every \"Master Tempo\" ms"),
        Output("--wav", "OUT.wav", Need::oneOf, &MusicRequest::wavFile,
               "the music synthesized, 16-bit 44.1 kHz stereo"),
        Text("--soundfont", "FILE", &MusicRequest::soundfont, kSoundfontHelp),
    }};

// An absent --seconds leaves the optional empty rather than zero, which keeps "one palette loop"
// apart from a stated length. The last argument of --out is the hint that CheckNeeds puts in
// brackets when the option is missing.
const Table<VideoRequest> kVideo = {
    "video",
    "",
    "a film of the cycling picture with its music",
    {
        Text("--ini", "FILE", &VideoRequest::ini, kIniHelp),
        Text("--palettes", "FILE", &VideoRequest::palettes, kPalettesHelp),
        Size(&VideoRequest::width, &VideoRequest::height,
             "the film's size (default " + DefaultSize<VideoRequest>() + ")"),
        {{"--seconds", ValueKind::seconds, "S",
          "the film's length, at most three decimals (default: one palette loop)"},
         [](VideoRequest& r, const Value& a) { r.milliseconds = a.number; }},
        Integer("--fps", "N", "frame rate", 1, kMaxFps, &VideoRequest::fps,
                "frames a second, 1 to " + std::to_string(kMaxFps) + " (default " +
                    std::to_string(VideoRequest{}.fps) + ")"),
        Flag("--lossless", &VideoRequest::lossless, "FFV1 and FLAC, in a .mkv film"),
        Text("--soundfont", "FILE", &VideoRequest::soundfont, kSoundfontHelp),
        Threads(&VideoRequest::threads),
        Output("--out", "FILE", Need::required, &VideoRequest::out,
               "the film, by its ending: .mp4 (H.264, AAC), .webm (VP9, Opus), .mkv (H.264, "
               "AAC; FFV1, FLAC with --lossless)",
               ".mp4, .webm or .mkv"),
    }};

// The verb is part of the name, so refusals and usage show both words, though
// ParsePalettesArguments has already taken it from the arguments. The operand has no row: Walk
// reads it ahead of the options.
const Table<PalettesRequest> kPalettesBuild = {
    "palettes build",
    "SOURCE",
    "a palette file made from a text source of palettes",
    {
        Output("-o", "palettes.bin", Need::required, &PalettesRequest::output,
               "the palette file to write"),
    }};

// Stores its output in the same field as the build table; the request's build flag tells the two
// apart.
const Table<PalettesRequest> kPalettesShow = {
    "palettes show",
    "palettes.bin",
    "every palette of a palette file as a strip 256 pixels wide, palette 0 at the top",
    {
        Output("--png", "OUT", Need::required, &PalettesRequest::output, "the sheet, a PNG"),
    }};

// The two pictures are anyOf, so one or both may be asked for in a single run.
const Table<SplashRequest> kSplash = {
    "splash",
    "",
    "the saver's resource pictures, rendered from the settings",
    {
        Text("--ini", "FILE", &SplashRequest::ini, kIniHelp),
        Text("--palettes", "FILE", &SplashRequest::palettes, kPalettesHelp),
        Output("--bmp", "OUT", Need::anyOf, &SplashRequest::bmp,
               "the 128x128 splash, a 24-bit BMP"),
        Output("--ico", "OUT", Need::anyOf, &SplashRequest::ico,
               "the icon, at every size Windows shows"),
        Threads(&SplashRequest::threads),
    }};

// For the words taken straight from the list, the palettes verb and the operand; among the options
// the walker recognises help through its own form.
bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// "--size WxH", "--antialias".
std::string Shown(const OptionSpec& spec) {
  return *spec.value == '\0' ? spec.name : std::string(spec.name) + " " + spec.value;
}

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<std::string>& items) {
  // The last item is joined with " or " and the earlier ones with a comma, so a list of two has no
  // comma at all.
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

// What the command needs named, once every argument is read.
void CheckNeeds(const CommandSpec& command, const std::vector<bool>& given) {
  // given runs parallel to the command's options. A missing required option is refused inside the
  // loop, in table order, and so comes before any complaint about a group, which can be judged
  // only once every row has been seen.
  const std::string name = command.name;
  std::vector<std::string> oneOf, anyOf;
  int oneOfGiven = 0;
  bool anyOfGiven = false;
  for (std::size_t i = 0; i < command.options.size(); ++i) {
    const OptionSpec& spec = command.options[i];
    if (spec.need == Need::required && !given[i]) {
      throw Failure{name + " needs " + Shown(spec) +
                    (*spec.hint != '\0' ? std::string(" (") + spec.hint + ")" : "")};
    }
    if (spec.need == Need::oneOf) {
      oneOf.push_back(spec.name);
      // Counted rather than noted as a yes or no, because naming two is as wrong as naming none:
      // --png with --pixels gives 2 and is refused.
      oneOfGiven += given[i] ? 1 : 0;
    }
    if (spec.need == Need::anyOf) {
      anyOf.push_back(Shown(spec));
      anyOfGiven = anyOfGiven || given[i];
    }
  }
  if (!oneOf.empty() && oneOfGiven != 1) {
    throw Failure{name + " needs exactly one of " + Alternatives(oneOf)};
  }
  if (!anyOf.empty() && !anyOfGiven) throw Failure{name + " needs " + Alternatives(anyOf)};
}

// The walker's table of a command: its rows, then the help, which the walker
// hands back like a flag so that a fault before it is still said first.
std::vector<plumbing::OptionForm> Forms(const CommandSpec& command) {
  std::vector<plumbing::OptionForm> forms;
  for (const OptionSpec& spec : command.options)
    forms.push_back({spec.name, nullptr, RuleOf(spec)});
  // Help must stay last: the forms before it then have the same indexes as command.options, and
  // Walk knows help by the index just past them.
  forms.push_back({"--help", "-h", {plumbing::ValueKind::none}});
  return forms;
}

// The walker's first fault in the tool's words.
Failure Refusal(const CommandSpec& command, const plumbing::ArgumentFault& fault) {
  using plumbing::ArgumentFault;
  // These two faults concern a word that matches no option, so they are answered before fault.row
  // is used as an index into the options.
  if (fault.kind == ArgumentFault::unexpectedArgument ||
      fault.kind == ArgumentFault::unknownOption) {
    return {"unexpected argument '" + fault.argument + "'" + kTryHelp};
  }
  const OptionSpec& spec = command.options[fault.row];
  const std::string name = spec.name;
  switch (fault.kind) {
    case ArgumentFault::missingValue:
      return {name + " needs a value"};
    case ArgumentFault::emptyValue:
      return {name + " needs a value, not an empty text"};
    case ArgumentFault::optionAsValue:
      return {name + " needs a value, not the option '" + fault.value + "'"};
    case ArgumentFault::givenTwice:
      // One of them would be dropped without a word.
      return {name + " is given twice; each output is named once"};
    // Shares its wording with Read, so an option's value is refused in the same words here as when
    // ParseSize or its siblings read it alone.
    case ArgumentFault::badValue:
      return BadValue(spec, fault.value, fault.valueFault);
    default:
      return {name + " takes no value"};
  }
}

// Walks the arguments by the command's table: the operand first (into
// operand), then each option, handed to take with its value read. The first
// fault is a Failure; --help or -h gives the command's help instead.
void Walk(const CommandSpec& command, Options& options, std::string* operand,
          const std::function<void(std::size_t, const Value&)>& take) {
  // A command with an operand needs a non-null operand pointer, since the word is written through
  // it; Parse defaults it to null for the others. The order of the tests on that word matters:
  // help is also one of the forms, so it must be recognised before option names are refused.
  // "palettes build -o" thus says that SOURCE is needed, not the option '-o'.
  const std::vector<plumbing::OptionForm> forms = Forms(command);
  if (*command.operand != '\0') {
    if (options.Done()) throw Failure{std::string("missing argument") + kTryHelp};
    const std::string word = options.Take();
    if (IsHelp(word)) throw HelpWanted{CommandHelp(command)};
    if (plumbing::IsOptionName(forms, plumbing::NameForm::exact, word)) {
      throw Failure{std::string(command.name) + " needs " + command.operand + ", not the option '" +
                    word + "'"};
    }
    *operand = word;
  }
  std::vector<bool> given(command.options.size(), false);
  const plumbing::ArgumentFault fault = plumbing::WalkArguments(
      forms, plumbing::NameForm::exact, options, [&](std::size_t row, const Value& value) {
        // Help has no entry in given or in the table, so it must leave before either is indexed.
        // The throw also skips CheckNeeds, which lets "render --help" work without any output
        // named.
        if (row == command.options.size()) throw HelpWanted{CommandHelp(command)};
        given[row] = true;
        take(row, value);
      });
  // What was typed wrongly is reported before what was left out: a misspelt --png is called
  // unexpected rather than leading to a message that an output is missing.
  if (fault.kind != plumbing::ArgumentFault::none) throw Refusal(command, fault);
  CheckNeeds(command, given);
}

// The request comes in by value, so a caller can set defaults beforehand and options on the line
// override them. If Walk throws, the half-filled copy is dropped and the caller's own object is
// untouched.
template <typename Request>
Request Parse(const Table<Request>& table, Options& options, Request request = {},
              std::string* operand = nullptr) {
  Walk(table.Spec(), options, operand,
       [&](std::size_t row, const Value& argument) { table.rows[row].take(request, argument); });
  return request;
}

// Pieces laid out on lines of at most kLineWidth, after line's lead and then
// after indent spaces; a piece longer than a line has one of its own.
std::string Lines(const std::vector<std::string>& pieces, std::string line, std::size_t indent) {
  std::string text;
  // Keeps the first piece beside the lead even when it is too long; without it the lead could
  // stand on a line alone.
  bool fresh = true;  // nothing laid on this line yet
  for (const std::string& piece : pieces) {
    // No space is added after a line that is empty or already ends in one, as padded leads and
    // indents do; otherwise the columns would shift by one.
    const bool gap = !line.empty() && line.back() != ' ';
    // A line may be exactly 80 characters: with 70 laid, a piece of 9 and its space still fit, and
    // a piece of 10 starts a new line. The new line is only its indent, so the piece follows
    // without a gap.
    if (!fresh && line.size() + (gap ? 1 : 0) + piece.size() > kLineWidth) {
      text += line + "\n";
      line.assign(indent, ' ');
    } else if (gap) {
      line += ' ';
    }
    line += piece;
    fresh = false;
  }
  return text + line + "\n";
}

// Splits at any run of white space, so the spacing inside a help text does not survive; Lines puts
// single spaces back.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The command line's form: the operand, then each option, bracketed where it
// may be left out; the options of which exactly one is named as alternatives.
std::vector<std::string> Synopsis(const CommandSpec& command) {
  // Each piece is one string that Lines does not split, so an option stays on the same line as its
  // value and brackets.
  std::vector<std::string> pieces;
  if (*command.operand != '\0') pieces.push_back(command.operand);
  bool alternativesShown = false;
  for (const OptionSpec& spec : command.options) {
    if (spec.need == Need::oneOf) {
      // The whole group is written at the place of its first member, and the later members are
      // passed over. For music that gives (--dump | --midi OUT.mid | --wav OUT.wav).
      if (alternativesShown) continue;
      alternativesShown = true;
      std::string group;
      for (const OptionSpec& other : command.options) {
        if (other.need != Need::oneOf) continue;
        group += group.empty() ? "(" : " | ";
        group += Shown(other);
      }
      pieces.push_back(group + ")");
    } else if (spec.need == Need::required) {
      pieces.push_back(Shown(spec));
    } else {
      // The anyOf options come here too and look optional one by one; that at least one is needed
      // is said by CheckNeeds when none is given.
      pieces.push_back("[");
      pieces.back() += Shown(spec) + "]";
    }
  }
  return pieces;
}

// One option's line of the help: its form, then its help from kHelpColumn on.
std::string HelpLine(std::string form, const std::string& help) {
  std::string text;
  // The form shares its line only if a space is left before the help column, so at most 23
  // characters. "  --size WxH" has 12 and is padded to 24; the --isa form has 31, so it takes a
  // line of its own and the help starts below it.
  if (form.size() + 1 > kHelpColumn) {
    text = form + "\n";
    form.clear();
  }
  form.resize(kHelpColumn, ' ');
  return text + Lines(Words(help), form, kHelpColumn);
}

}  // namespace

// The list is copied from the tables on the first call and then kept, so references into it stay
// valid. The tables are built during start-up, so this must not be called from another file's
// static initialisers, which may run earlier.
const std::vector<CommandSpec>& CommandSpecs() {
  static const std::vector<CommandSpec> commands = {
      kSettings.Spec(),      kRender.Spec(),       kMusic.Spec(),  kVideo.Spec(),
      kPalettesBuild.Spec(), kPalettesShow.Spec(), kSplash.Spec(),
  };
  return commands;
}

std::string Usage() {
  std::string text;
  for (const CommandSpec& command : CommandSpecs()) {
    // Seven spaces match the width of "usage: ", so the commands line up. Wrapped options and the
    // summary begin one past the lead: for render the lead has 22 characters, so they follow 23
    // spaces.
    const std::string lead =
        std::string(text.empty() ? "usage: " : "       ") + "quorvane " + command.name;
    text += Lines(Synopsis(command), lead, lead.size() + 1);
    text += Lines(Words(command.summary), std::string(lead.size() + 1, ' '), lead.size() + 1);
  }
  return text +
         "       quorvane --version\n"
         "       quorvane COMMAND --help\n"
         "                each option of the command and what it does\n";
}

std::string CommandHelp(const CommandSpec& command) {
  const std::string lead = std::string("usage: quorvane ") + command.name;
  std::string text = Lines(Synopsis(command), lead, lead.size() + 1);
  // The summary starts at the left edge, and the extra newline leaves a blank line before the
  // options.
  text += Lines(Words(command.summary), "", 0) + "\n";
  for (const OptionSpec& spec : command.options) text += HelpLine("  " + Shown(spec), spec.help);
  // Added by hand because help is not a row of any table; Forms adds it for the walker in the same
  // way.
  return text + HelpLine("  -h, --help", "this text");
}

SettingsRequest ParseSettingsArguments(Options& options) { return Parse(kSettings, options); }

RenderRequest ParseRenderArguments(Options& options) { return Parse(kRender, options); }

MusicRequest ParseMusicArguments(Options& options, long long defaultTicks) {
  MusicRequest request;
  // Set before parsing so that --ticks, when given, replaces it.
  request.ticks = defaultTicks;
  request = Parse(kMusic, options, request);
  // Only a synthesized sound uses a soundfont, so naming one for the dump or the MIDI file is
  // refused rather than ignored. Parse has already made sure that exactly one output was chosen.
  if (request.soundfont && !request.wavFile) throw Failure{"--soundfont goes with --wav"};
  return request;
}

// The verb decides the table, so it is taken from the list before Parse runs, and its absence,
// help and unknown words are handled here. Help at this point shows both commands, as neither has
// been chosen yet.
PalettesRequest ParsePalettesArguments(Options& options) {
  if (options.Done()) throw Failure{std::string("missing argument") + kTryHelp};
  const std::string verb = options.Take();
  if (IsHelp(verb)) {
    throw HelpWanted{CommandHelp(kPalettesBuild.Spec()) + "\n" + CommandHelp(kPalettesShow.Spec())};
  }
  if (verb != "build" && verb != "show") {
    throw Failure{"unknown palettes command '" + verb + "' (build or show)"};
  }
  PalettesRequest request;
  request.build = verb == "build";
  // The operand goes to a string of its own because Parse works on a copy of the request and
  // returns that; it is put into the returned request afterwards. The build flag set above travels
  // through the copy.
  std::string input;
  request = Parse(request.build ? kPalettesBuild : kPalettesShow, options, request, &input);
  request.input = input;
  return request;
}

SplashRequest ParseSplashArguments(Options& options) {
  const SplashRequest request = Parse(kSplash, options);
  // Compared only when both are named. The walker's refusal of a repeated output is about one
  // option, so two different options with the same path need this check.
  if (request.bmp && request.ico && SameFile(*request.bmp, *request.ico)) {
    throw Failure{"--bmp and --ico name the same file '" + *request.ico + "'"};
  }
  return request;
}

VideoRequest ParseVideoArguments(Options& options) {
  const VideoRequest r = Parse(kVideo, options);
  // The format depends on the name and the lossless flag together, so it can be judged only after
  // the whole line is read. A .mp4 name with --lossless gets the message about .mkv, not the one
  // about unknown endings.
  if (VideoFormatFor(r.out, r.lossless) == nullptr) {
    if (r.lossless) throw Failure{"--lossless films are .mkv files, not '" + r.out + "'"};
    throw Failure{"cannot tell the film format of '" + r.out +
                  "': the name must end in .mp4, .webm or .mkv"};
  }
  // The size rule in RuleOf sets only upper limits above zero, so the smallest side of a film is
  // enforced here.
  if (r.width < 2 || r.height < 2) {
    throw Failure{"a film needs a picture of at least 2x2 pixels"};
  }
  return r;
}

// Returns the first entry whose lossless flag and ending both match, or null. The pointer leads
// into kVideoFormats itself, so the caller must not free it.
const VideoFormat* VideoFormatFor(const std::string& path, bool lossless) {
  for (const VideoFormat& format : kVideoFormats) {
    const std::string ending = format.extension;
    // The path must be longer than the ending, so a name that is nothing but ".mp4" has no format.
    // The test also keeps the index below from going under zero.
    if (format.lossless != lossless || path.size() <= ending.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ending.size(); ++i) {
      const char c = path[path.size() - ending.size() + i];
      // Only the path's letters are lowered, and only A to Z, whatever the locale: "FILM.MP4"
      // matches ".mp4". The endings in the table must therefore be in lower case to match at all.
      same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == ending[i];
    }
    if (same) return &format;
  }
  return nullptr;
}

}  // namespace cli

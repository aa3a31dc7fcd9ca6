/*
 * Describes the saved settings in one table, kRows, and reads, writes, copies and documents them
 * from it. A row names its key, its kind and the SaverSettings member it fills; the functions
 * switch on the kind and reach the value through the matching member pointer. A window can be
 * saved twice: as ordinary text under its own key and, when that text would lose bits, exactly
 * under an extension key. ReadSetting must see the ordinary window row before the exact one, as
 * kRows orders them, because the ordinary read overwrites the same member.
 */
#include "base/settings_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

using S = SaverSettings;

// The initialiser is positional and must follow SettingRow's member order. Only the pointer that
// belongs to the kind is set, so code must check row.kind before using one.
constexpr SettingRow Integer(const char* key, int S::*field, int minimum, int maximum,
                             SettingFaces faces) {
  return {key,  SettingKind::integer, field, nullptr, nullptr, nullptr, 0, minimum, maximum, false,
          faces};
}

// trueValue is the stored number that means true. Mute uses 1, but Cycling Direction uses 0, so a
// stored 0 there means forward.
constexpr SettingRow Flag(const char* key, bool S::*field, int trueValue, SettingFaces faces) {
  return {key, SettingKind::flag, nullptr, field, nullptr, nullptr, trueValue, 0, 1, false, faces};
}

// The integer limits have no meaning for this kind and stay 0.
constexpr SettingRow Complex(const char* key, JuliaConstant S::*field, SettingFaces faces) {
  return {key, SettingKind::complex, nullptr, nullptr, field, nullptr, 0, 0, 0, false, faces};
}

// A window's key, or (exactWindow) the key that holds the same window exactly.
constexpr SettingRow Window(const char* key, SettingKind kind, ViewWindow S::*field,
                            SettingFaces faces) {
  return {key, kind, nullptr, nullptr, nullptr, field, 0, 0, 0, false, faces};
}

// Saved modulo 256 after a negative value is raised into 0..255.
constexpr SettingRow Modulo256(SettingRow row) {
  // The row arrives by value, so these wrappers change a copy and can be nested around one another
  // inside the constant table.
  row.savedModulo256 = true;
  return row;
}

// A key beyond the dialog's ten.
constexpr SettingRow Extension(SettingRow row) {
  row.extension = true;
  return row;
}

// An extension key that refines one of the ten.
constexpr SettingRow Refining(const char* refined, SettingRow row) {
  // The name must match the key of another row in kRows, because Refined looks it up there and
  // uses the result directly.
  row.refines = refined;
  return Extension(row);
}

// In save order. The ranges are the dialog's: its scroll bars, its lists.
constexpr SettingRow kRows[] = {
    Integer(
        "Redraw Speed", &S::redrawSpeed, kRedrawSpeedMin, kRedrawSpeedMax,
        {.linkLetter = "s",
         .pageName = "redrawSpeed",
         .linkPlace = 5,
         .option = "speed",
         .optionValue = "N",
         .meaning = "the cycling speed, {low}..{high}: a step every 210 - 10 x N ms",
         .optionPlace = 4,
         .widget = R"t(      <number id="speed" type="slider" arg="{option} %"
              _label="Redraw Speed" _low-label="Slow" _high-label="Fast"
              low="{low}" high="{high}" default="{default}"/>)t",
         .widgetPlace = 14,
         .manText = R"t("Redraw Speed", {low} to {high}: the cycling step comes every 210 \- 10 \(mu
.I N
ms.)t"}),
    Integer("Master Tempo", &S::masterTempo, kMasterTempoMin, kMasterTempoMax,
            {.linkLetter = "t",
             .pageName = "masterTempo",
             .linkPlace = 8,
             .option = "tempo",
             .optionValue = "N",
             .meaning = "one music tick every N ms, {low}..{high}",
             .optionPlace = 8,
             .widget = R"t(      <number id="tempo" type="slider" arg="{option} %"
              _label="Master Tempo" _low-label="{low} ms" _high-label="{high} ms"
              low="{low}" high="{high}" default="{default}"/>)t",
             .widgetPlace = 23,
             .manText = R"t("Master Tempo": milliseconds per music tick, {low} to {high}.)t"}),
    Integer(
        "Instrument", &S::instrument, 0, 127,
        {.linkLetter = "i",
         .pageName = "instrument",
         .linkPlace = 7,
         .option = "instrument",
         .optionValue = "N",
         .meaning = "the General MIDI program of the music, {low}..{high}",
         .optionPlace = 7,
         .widget = R"t(      <number id="instrument" type="spinbutton" arg="{option} %"
              _label="Instrument (General MIDI program)" low="{low}" high="{high}" default="{default}"/>)t",
         .widgetPlace = 22,
         .manText =
             R"t(The General MIDI program of the instrument, {low} to {high} ("Instrument").)t"}),
    Complex(
        "Mandebrot Constant", &S::juliaConstant,
        {.linkLetter = "c",
         .pageName = "juliaConstant",
         .linkPlace = 0,
         .option = "constant",
         .optionValue = "RE+IMi",
         .meaning = "the Julia constant c, e.g. -0.8+0.156i",
         .optionPlace = 1,
         .widget = R"t(      <string id="constant" _label="Constant (RE+IMi)" arg="{option} %"/>)t",
         .widgetPlace = 15,
         .manSynopsis = R"t(.RB [ \-constant
.IR RE + IM i])t",
         .manText = R"t(The constant c of the Julia set, for example \-0.74543\-0.11301i
("Mandebrot Constant").)t"}),
    Window("Julia Window", SettingKind::window, &S::viewWindow,
           {.linkLetter = "w", .pageName = "viewWindow", .linkPlace = 1}),
    Integer("Coloring Algorithm", &S::coloringAlgorithm, 0, kAlgorithmCount - 1,
            {.linkLetter = "a",
             .pageName = "coloringAlgorithm",
             .linkPlace = 2,
             .option = "algorithm",
             .optionValue = "N",
             .meaning = "the colouring algorithm, {low}..{high}",
             .optionPlace = 2,
             .widget = R"t(      <select id="algorithm">
        <option id="algorithm-ini" _label="Algorithm from the settings file"/>
{algorithms}
      </select>)t",
             .widgetPlace = 11,
             .manText = R"t(The colouring algorithm ("Coloring Algorithm"): {algorithms}.)t"}),
    Integer("Palette Index", &S::paletteIndex, 0, INT_MAX,
            {.linkLetter = "p",
             .pageName = "paletteIndex",
             .linkPlace = 3,
             .option = "palette",
             .optionValue = "N",
             .meaning = "the palette of the palette file, {low} and up",
             .optionPlace = 3,
             .widget = R"t(      <select id="palette">
        <option id="palette-ini" _label="Palette from the settings file"/>
        <!-- One entry for each palette of the built palettes.bin, made at build
             time by quorvane-face-texts. -->
{palettes}
      </select>)t",
             .widgetPlace = 12,
             .manText = R"t(The palette of the palette file, from {low} ("Palette Index").
XScreenSaver's settings offer each palette of the installed palette file by
number and name.)t"}),
    Flag("Cycling Direction", &S::cycleForward, 0,
         {.linkLetter = "d",
          .pageName = "cycleForward",
          .linkPlace = 4,
          .option = "forward",
          .falseOption = "backward",
          .meaning = "cycle the colours forward",
          .optionPlace = 5,
          .falseMeaning = "cycle the colours backward",
          .widget = R"t(      <select id="direction">
        <option id="direction-ini" _label="Cycling direction from the settings file"/>
        <option id="forward" _label="Cycle forward" arg-set="{option}"/>
        <option id="backward" _label="Cycle backward" arg-set="{falseOption}"/>
      </select>)t",
          .widgetPlace = 13,
          .manText = R"t(The cycling direction ("Cycling Direction").)t"}),
    Flag("Mute", &S::mute, 1,
         {.linkLetter = "m",
          .pageName = "mute",
          .linkPlace = 9,
          .option = "mute",
          .falseOption = "no-mute",
          .meaning = "no music",
          .optionPlace = 6,
          .falseMeaning = "play the music",
          .falseAlias = "sound",
          .widget = R"t(      <select id="mute">
        <option id="mute-ini" _label="Music from the settings file"/>
        <option id="muted" _label="Mute" arg-set="{option}"/>
        <option id="sound" _label="Play the music" arg-set="{falseOption}"/>
      </select>)t",
          .widgetPlace = 21,
          .manText = R"t(Silent, or playing the music ("Mute");
.B \-sound
is the same as
.BR \-no\-mute .)t"}),
    Modulo256(Integer("Cycle Offset", &S::cycleOffset, INT_MIN, INT_MAX,
                      {.linkLetter = "o", .pageName = "cycleOffset", .linkPlace = 6})),
    // Extension keys: the dialog neither reads nor writes them by name.
    Refining("Julia Window",
             Window("Exact Julia Window", SettingKind::exactWindow, &S::viewWindow, {})),
    Extension(Integer(
        "Motion", &S::motion, kMotionStill, kMotionDive,
        {.linkLetter = "n",
         .pageName = "motion",
         .linkPlace = 10,
         .option = "motion",
         .optionValue = "N",
         .meaning = "how the picture moves: 0 still (the colours cycle), 1 the constant travels, "
                    "2 an endless dive",
         .optionPlace = 9,
         .widget = R"t(      <select id="motion">
        <option id="motion-ini" _label="Motion from the settings file"/>
        <option id="still" _label="Still: the colours cycle" arg-set="{option} 0"/>
        <option id="morph" _label="Morph: the constant travels" arg-set="{option} 1"/>
        <option id="dive" _label="Dive: an endless zoom" arg-set="{option} 2"/>
      </select>)t",
         .widgetPlace = 16,
         .manText = R"t(How the picture moves ("Motion"): 0 still, only the colours cycle;
1 morph, the constant travels a closed path near the edge of the set of
connected Julia sets and back; 2 dive, an endless zoom toward a repelling
periodic point. The colours cycle in every mode.)t"})),
    Extension(Integer(
        "Motion Speed", &S::motionSpeed, kMotionSpeedMin, kMotionSpeedMax,
        {.linkLetter = "v",
         .pageName = "motionSpeed",
         .linkPlace = 11,
         .option = "motion-speed",
         .optionValue = "N",
         .meaning = "how fast the picture moves, {low}..{high}",
         .optionPlace = 10,
         .widget = R"t(      <number id="motionspeed" type="slider" arg="{option} %"
              _label="Motion Speed" _low-label="Slow" _high-label="Fast"
              low="{low}" high="{high}" default="{default}"/>)t",
         .widgetPlace = 17,
         .manText = R"t("Motion Speed", {low} to {high}: how fast the constant travels or the view
dives.)t"})),
};

// The single source of defaults: it supplies the fallbacks when reading, the {default} number in
// the face texts, and the texts that ExtensionsForSave compares against.
const SaverSettings kDefaults;

// NaN stays NaN, its sign too: asked first, so that no compiler makes the
// clamp a min and max, which in WebAssembly give a NaN of either sign.
double Saved(double value) {
  // Infinities are not caught here; the comparisons below cut them to the limit like any other
  // value that is too large.
  if (std::isnan(value)) return value;
  if (value > kLargestSavedCoordinate) return kLargestSavedCoordinate;
  if (value < -kLargestSavedCoordinate) return -kLargestSavedCoordinate;
  return value;
}

// Both parts are clamped before formatting, since FormatComplex writes into a buffer of fixed
// size.
std::string ComplexForSave(double re, double im) {
  char buffer[kComplexTextSize];
  FormatComplex(Saved(re), Saved(im), buffer);
  return buffer;
}

// The first 255 characters of the key's text up to its first NUL, as a
// 256-character buffer holds them.
std::string ReadText(const SettingsSource& source, const char* key, const std::string& fallback) {
  std::string text = source.readText(key, fallback.c_str());
  text.resize(std::strlen(text.c_str()));
  if (text.size() >= kProfileStringSize) text.resize(kProfileStringSize - 1);
  return text;
}

// Call this only for a row built with Refining. The lookup result is dereferenced at once, so
// refines must name an existing key.
const SettingRow& Refined(const SettingRow& row) { return *FindSetting(row.refines); }

bool Finite(const ViewWindow& w) {
  return std::isfinite(w.reMin) && std::isfinite(w.imMin) && std::isfinite(w.reMax) &&
         std::isfinite(w.imMax);
}

// Stricter than comparing numbers: 0.0 and -0.0 count as different, while NaNs with identical bits
// count as equal. This works only while ViewWindow is plain data without padding bytes.
bool SameBits(const ViewWindow& a, const ViewWindow& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// One complex number as the exact form writes it: a decimal, a signed decimal, "i".
bool ParseExactComplex(const char*& text, double& re, double& im) {
  char* end = nullptr;
  re = std::strtod(text, &end);
  // The sign of the imaginary part doubles as the separator. For "-0.5+0.25i" the first strtod
  // stops at "+", the second takes "+0.25" and stops at "i". An exponent's own sign, as in
  // "1e-3-2i", belongs to the first number.
  if (end == text || (*end != '+' && *end != '-')) return false;
  const char* imStart = end;
  im = std::strtod(imStart, &end);
  if (end == imStart || *end != 'i') return false;
  // The caller's position moves past the "i" only on success. On failure it stays put, though re
  // and im may already have been written.
  text = end + 1;
  return true;
}

// The exact window's text: both corners whole, finite, nothing after them.
bool ParseExactWindow(const std::string& text, ViewWindow& w) {
  const char* at = text.c_str();
  // The comma is examined and stepped over only if the first corner parsed, so the second parse
  // starts right after it.
  if (!ParseExactComplex(at, w.reMin, w.imMin) || *at++ != ',') return false;
  if (!ParseExactComplex(at, w.reMax, w.imMax) || *at != '\0') return false;
  // strtod also accepts "inf" and "nan", so finiteness is tested after parsing. A false result can
  // leave w partly or wholly overwritten; callers must pass a scratch window.
  return Finite(w);
}

std::string ExactComplex(double re, double im) {
  const std::string imText = ShortestDecimal(im);
  // A negative imaginary part brings its own sign, and so does -0, so "+" is added only when the
  // text lacks a minus. Parts 1 and -2 give "1-2i", parts 1 and 2 give "1+2i".
  return ShortestDecimal(re) + (imText[0] == '-' ? "" : "+") + imText + "i";
}

// The settings as reading the refined key's saved text alone gives them.
SaverSettings ReadBack(const SettingRow& refined, const SaverSettings& s) {
  const std::string text = SettingText(refined, s);
  // Starting from a copy leaves the other settings as they are; only the refined member is read
  // again.
  SaverSettings back = s;
  // This does not recurse further, because the refined row is an ordinary window, and reading that
  // kind never looks at an exact key.
  ReadSetting(refined,
              {[](const char*, int value) { return value; },
               [&text](const char*, const char*) { return text; }},
              back);
  return back;
}

}  // namespace

// Fills the placeholders in a face text from the row. For Instrument, "{low}..{high}" becomes
// "0..127". A null text gives an empty string, as does an option name the row lacks. Placeholders
// not listed here, such as {algorithms} and {palettes}, pass through untouched.
std::string FaceText(const SettingRow& row, const char* text) {
  const auto dashed = [](const char* name) {
    return name ? std::string("-") + name : std::string();
  };
  const std::pair<const char*, std::string> fields[] = {
      {"{option}", dashed(row.faces.option)},
      {"{falseOption}", dashed(row.faces.falseOption)},
      {"{low}", std::to_string(row.minimum)},
      {"{high}", std::to_string(row.maximum)},
      {"{default}", std::to_string(DefaultSettingValue(row))},
  };
  std::string result = text ? text : "";
  for (const auto& [name, value] : fields) {
    // The search resumes behind the inserted value, so a replacement is not scanned again for the
    // same placeholder and the loop must end.
    for (std::size_t at = result.find(name); at != std::string::npos;
         at = result.find(name, at + value.size())) {
      result.replace(at, std::strlen(name), value);
    }
  }
  return result;
}

// Tries growing precision until the text reads back as the same double: 0.156 fails with one and
// two digits and stops at three. Seventeen significant digits are enough for any finite double, so
// the loop's last attempt succeeds for those. NaN equals nothing and runs through all the
// attempts.
std::string ShortestDecimal(double value) {
  // The longest finite result has a sign, 17 digits, a point and a five-character exponent: 24
  // characters and the terminator.
  char buffer[32];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

// SettingRows returns a bare pointer, so callers need this count to know where the table ends.
const std::size_t kSettingRowCount = std::size(kRows);

const SettingRow* SettingRows() { return kRows; }

const SettingRow* FindSetting(std::string_view key) {
  // Folds ASCII letters only, so matching does not depend on the locale: "julia window" finds
  // "Julia Window".
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (const SettingRow& row : kRows) {
    const std::string_view name = row.key;
    // The lengths must be compared first, because std::equal with three iterators would otherwise
    // read past the end of a shorter key.
    if (name.size() == key.size() &&
        std::equal(name.begin(), name.end(), key.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); })) {
      return &row;
    }
  }
  // An unknown key gives null, which callers have to check before using the row.
  return nullptr;
}

int DefaultSettingValue(const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::integer:
      return kDefaults.*row.number;
    case SettingKind::flag:
      // Converts the bool into its stored number. With a trueValue of 0, true becomes 0 and false
      // becomes 1 - 0 = 1.
      return kDefaults.*row.flag ? row.trueValue : 1 - row.trueValue;
    default:
      // Constants and windows have no integer form; their defaults come from DefaultSettingText.
      return 0;
  }
}

// Uses the same formatter as saving, so a default and a saved value can be compared as plain text.
std::string DefaultSettingText(const SettingRow& row) { return SettingText(row, kDefaults); }

void ReadSetting(const SettingRow& row, const SettingsSource& source, SaverSettings& s) {
  // A new kind needs a case here and in SettingText and CopySetting, which must stay in step with
  // one another.
  switch (row.kind) {
    case SettingKind::integer:
      // The row's range is not applied, so code that uses the value has to cope with numbers
      // outside it.
      s.*row.number = source.readInt(row.key, DefaultSettingValue(row));
      break;
    case SettingKind::flag:
      // Any number other than trueValue reads as false: a stored 2 means not muted for Mute and
      // backward for Cycling Direction.
      s.*row.flag = source.readInt(row.key, DefaultSettingValue(row)) == row.trueValue;
      break;
    case SettingKind::complex: {
      const std::string text = ReadText(source, row.key, DefaultSettingText(row));
      JuliaConstant& c = s.*row.constant;
      ParseComplex(text.c_str(), c.re, c.im);
      break;
    }
    case SettingKind::window: {
      const std::string text = ReadText(source, row.key, DefaultSettingText(row));
      ViewWindow& w = s.*row.window;
      ParseComplex(text.c_str(), w.reMin, w.imMin);
      // Without a second corner the view keeps the first one's parse of nothing: (0, 0).
      const char* comma = std::strchr(text.c_str(), ',');
      ParseComplex(comma ? comma + 1 : "", w.reMax, w.imMax);
      break;
    }
    case SettingKind::exactWindow: {
      ViewWindow exact;
      // Parsed into a local window, so text that is malformed or not finite leaves the view from
      // the ordinary key in place.
      if (!ParseExactWindow(ReadText(source, row.key, ""), exact)) break;
      // Only while the refined key still holds the text saved with this window:
      // a window saved since by a face that does not know this key wins.
      SaverSettings candidate = s;
      // The candidate shows what a save of the exact window would have written under the refined
      // key. It is a copy, so s changes only if the stored text agrees.
      candidate.*row.window = exact;
      const SettingRow& refined = Refined(row);
      // The match is made on characters, not on numbers. Even an equal window written in another
      // notation makes the exact one lose.
      if (ReadText(source, refined.key, DefaultSettingText(refined)) ==
          SettingText(refined, candidate)) {
        s.*row.window = exact;
      }
      break;
    }
  }
}

std::string SettingText(const SettingRow& row, const SaverSettings& s) {
  switch (row.kind) {
    case SettingKind::integer: {
      // For a row saved modulo 256, -300 % 256 is -44, adding 256 gives 212, and the last
      // reduction keeps it; 300 gives 44, then 300, then 44 again.
      long long value = s.*row.number;
      // Raised by the smallest multiple of 256 that makes it non-negative, then reduced.
      if (row.savedModulo256) value = ((value % 256) + 256) % 256;
      return std::to_string(value);
    }
    case SettingKind::flag:
      // The reverse of the test in ReadSetting. It relies on trueValue being 0 or 1, so that 1 -
      // trueValue is the other stored number.
      return (s.*row.flag ? row.trueValue : 1 - row.trueValue) == 1 ? "1" : "0";
    case SettingKind::complex: {
      const JuliaConstant& c = s.*row.constant;
      return ComplexForSave(c.re, c.im);
    }
    case SettingKind::window: {
      const ViewWindow& w = s.*row.window;
      // The comma between the corners is what ReadSetting searches for to find the second one.
      return ComplexForSave(w.reMin, w.imMin) + "," + ComplexForSave(w.reMax, w.imMax);
    }
    case SettingKind::exactWindow: {
      const ViewWindow& w = s.*row.window;
      // The exact text is produced only for a finite window whose ordinary text would not read
      // back bit for bit. Finiteness is tested first, since ParseExactWindow would reject anything
      // else.
      if (!Finite(w) || SameBits(ReadBack(Refined(row), s).*row.window, w)) return {};
      return ExactComplex(w.reMin, w.imMin) + "," + ExactComplex(w.reMax, w.imMax);
    }
  }
  return {};
}

// Collects only those extension keys whose text differs from the default. A key left out of the
// result must not linger in the store with an old value, or a later ReadSetting would pick that
// up.
std::vector<SettingEntry> ExtensionsForSave(const SaverSettings& settings) {
  std::vector<SettingEntry> entries;
  for (const SettingRow& row : kRows) {
    if (!row.extension) continue;
    std::string text = SettingText(row, settings);
    // The comparison has to come before the move, which gives the text away.
    if (text != DefaultSettingText(row)) entries.push_back({row.key, std::move(text)});
  }
  return entries;
}

// Copies one setting between two sets of values directly, without going through text, so nothing
// is rounded or clamped.
void CopySetting(const SettingRow& row, const SaverSettings& from, SaverSettings& to) {
  switch (row.kind) {
    case SettingKind::integer:
      to.*row.number = from.*row.number;
      break;
    case SettingKind::flag:
      to.*row.flag = from.*row.flag;
      break;
    case SettingKind::complex:
      to.*row.constant = from.*row.constant;
      break;
    case SettingKind::window:
      to.*row.window = from.*row.window;
      break;
    // The exact row points to the same member as the row it refines. Copying that row already
    // carries the window in full precision, so nothing is left to do here.
    case SettingKind::exactWindow:
      break;
  }
}

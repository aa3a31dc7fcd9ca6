// The browser face's core: the settings, the pictures, the dialog's geometry
// and the music, as plain C functions for the page's script. The settings and
// the dialog state are the ones the dialog's own rules (explorer/dialog) work
// on, so that a click on the page does exactly what it does in the dialog.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/saver_timing.h"
#include "base/settings_table.h"
#include "base/settings_text.h"
#include "explorer/dialog/config_dialog_state.h"
#include "explorer/dialog/resting_caption.h"
#include "explorer/dialog/small_map.h"
#include "explorer/dialog/view_geometry.h"
#include "explorer/module/settings.h"
#include "kernels/algorithms/algorithm_table.h"
#include "music/midi_output.h"
#include "music/sequencer.h"
#include "platform/portable/ini_file.h"
#include "platform/portable/portable.h"
#include "plumbing/arguments.h"
#include "plumbing/settings_file.h"
#include "plumbing/settings_read.h"
#include "render/image_pipeline.h"
#include "render/palette_file.h"

namespace {

struct Picture {
  std::vector<std::uint8_t> indices;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> antiAliasBuffer;
};

struct Page {
  std::vector<unsigned char> paletteFile;
  Palette palette = GreyPalette();
  Palette stripPalette = GreyPalette();
  bool paletteFound = false;

  // Slot 0 is the picture on show, slot 1 the pictures asked for by size.
  Picture pictures[2];
  // The renders' scratch and threads, shared by both slots: the page renders
  // one picture at a time.
  RenderScratch scratch;

  MusicGrid grid{};
  SequencerState sequencer;
  std::vector<std::uint32_t> messages;

  // A picture as a canvas takes it: RGBA bytes, the top row first.
  std::vector<std::uint32_t> canvas;

  std::string text;
  // The lines of the loaded file's settings section whose keys no row names:
  // a download writes them back as they stood.
  std::vector<std::string> otherKeys;
  double numbers[8] = {};
  std::vector<std::int32_t> points;
};
Page page;

// Set by the page's thread (through the memory it shares with a threaded
// render worker) when a newer picture replaces the render under way.
std::atomic<bool> stopRender{false};

// A render's progress as the page's render worker reports it: about 32 times a
// render, to Module.onRenderProgress(done, of) on the thread that renders.
EM_JS(void, PostRenderProgress, (int done, int of), {
  if (Module["onRenderProgress"]) Module["onRenderProgress"](done, of);
});
void ObserveProgress(const portable::ProgressLog& progress) {
  if (progress.rangeMax <= 0) return;
  const int every = std::max(1, progress.rangeMax / 32);
  if (progress.steps % every == 0 || progress.steps >= progress.rangeMax) {
    PostRenderProgress(progress.steps, progress.rangeMax);
  }
}

Picture& Slot(int slot) { return page.pictures[slot == 1 ? 1 : 0]; }

// The palette that "Palette Index" names, or the grey ramp, as the tool loads it.
void LoadPalette() {
  page.palette = GreyPalette();
  page.paletteFound = ReadPaletteBlock(page.paletteFile.data(), page.paletteFile.size(),
                                       saverSettings.paletteIndex, page.palette);
  if (!page.paletteFound) page.palette = GreyPalette();
}

SaverSettings ReadIni(const std::string& text) {
  SaverSettings read;
  ReadSettings(plumbing::TextSettingsSource(text), read);
  return read;
}

void SetLargeView(int width, int height) {
  ConfigDialogState& d = configDialogState;
  d.largeViewWidth = width;
  d.largeViewHeight = height;
  d.largeViewRect = {0, 0, width, height};
}

// The window the page shows on a width x height picture: the settings' own
// (the one asked for: a link, Home, a file, the last zoom) fitted to its shape,
// so that its pixels are square. While one of these lives, the settings hold
// that window, so the dialog's arithmetic (a point, a zoom, an orbit, the
// marker) works on what the user sees; then the window asked for comes back,
// unless Keep made what was done to the shown window the new one.
class ShownWindow {
 public:
  ShownWindow(int width, int height) : asked_(saverSettings.viewWindow) {
    saverSettings.viewWindow = FitWindow(asked_, width, height);
  }
  // The large view's.
  ShownWindow()
      : ShownWindow(configDialogState.largeViewWidth, configDialogState.largeViewHeight) {}
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;
  ~ShownWindow() {
    if (!kept_) saverSettings.viewWindow = asked_;
  }
  void Keep() { kept_ = true; }

 private:
  ViewWindow asked_;
  bool kept_ = false;
};

// The plane the page's small map shows: the dialog's (the parameter plane's
// home, or while swapped the Julia home) fitted to the map's shape.
ViewWindow SmallMapPlane(int width, int height, bool swapped) {
  return FitWindow(swapped ? kJuliaHomeWindow : kParameterHomeWindow, width, height);
}

void Capture(void*, std::uint32_t packed) { page.messages.push_back(packed); }

// The dialog's commands that the page's controls stand for, by their names in
// DialogCommand.
struct NamedCommand {
  const char* name;
  DialogCommand command;
};
constexpr NamedCommand kPageCommands[] = {
    {"antiAlias", DialogCommand::antiAlias}, {"swap", DialogCommand::swap},
    {"home", DialogCommand::home},           {"algorithm", DialogCommand::algorithm},
    {"palette", DialogCommand::palette},     {"constant", DialogCommand::constant},
};

// The bits of qv_picture_work, bit k for row k, by their names in PictureWork.
struct WorkBit {
  const char* name;
  bool PictureWork::*field;
};
constexpr WorkBit kWorkBits[] = {
    {"renderView", &PictureWork::renderView},
    {"refreshPixels", &PictureWork::refreshPixels},
    {"renderSmallMap", &PictureWork::renderSmallMap},
};

// The most pixels of a picture asked for by size: its indices, pixels and the
// 2x preview's buffer (10 bytes a pixel in all) stay well inside the page's
// 2 GiB of memory. A side is the tool's limit.
constexpr long long kMaxPagePicturePixels = 1LL << 26;

const SettingRow* RowAt(int k) {
  return k >= 0 && static_cast<std::size_t>(k) < kSettingRowCount ? &SettingRows()[k] : nullptr;
}

// How many numbers a setting of the kind holds: a complex number two, a window
// four (its corners), an integer or a flag one.
int NumberCount(SettingKind kind) {
  switch (kind) {
    case SettingKind::complex:
      return 2;
    case SettingKind::window:
      return 4;
    default:
      return 1;
  }
}

const char* KindName(SettingKind kind) {
  switch (kind) {
    case SettingKind::integer:
      return "integer";
    case SettingKind::flag:
      return "flag";
    case SettingKind::complex:
      return "complex";
    case SettingKind::window:
      return "window";
    case SettingKind::exactWindow:
      return "exactWindow";
  }
  return "";
}

// A JSON string; null for a null text.
std::string Json(const char* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\') {
      out += '\\';
      out += *c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}
std::string Json(const std::string& text) { return Json(text.c_str()); }
std::string Json(long long number) { return std::to_string(number); }

template <typename Names>
std::string JsonList(int count, Names name) {
  std::string out = "[";
  for (int k = 0; k < count; ++k) out += (k ? "," : "") + Json(name(k));
  return out + "]";
}

// Everything the page's script needs to know of the core, as one JSON text:
// the settings' table, the section and the file's name, the limits, the lists,
// the commands and the picture work's bits.
std::string FactsJson() {
  std::string settings = "[";
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    // A refining key holds a field of the key it refines, whose numbers the
    // page holds exactly already; its text is written by qv_settings_file.
    if (row.refines != nullptr) continue;
    const SettingFaces& f = row.faces;
    settings += std::string(settings.size() > 1 ? "," : "") +
                "{\"index\":" + Json(static_cast<long long>(k)) + ",\"key\":" + Json(row.key) +
                ",\"name\":" + Json(f.pageName) + ",\"kind\":" + Json(KindName(row.kind)) +
                ",\"numbers\":" + Json(NumberCount(row.kind)) +
                ",\"letter\":" + Json(f.linkLetter) + ",\"linkPlace\":" + Json(f.linkPlace) +
                ",\"minimum\":" + Json(row.minimum) + ",\"maximum\":" + Json(row.maximum) +
                ",\"trueValue\":" + Json(row.trueValue) +
                ",\"default\":" + Json(DefaultSettingText(row)) + ",\"option\":" + Json(f.option) +
                ",\"falseOption\":" + Json(f.falseOption) +
                ",\"extension\":" + (row.extension ? "true" : "false") + "}";
  }
  settings += "]";
  std::string commands = "{";
  for (const NamedCommand& c : kPageCommands) {
    commands += (commands.size() > 1 ? "," : "") + Json(c.name) + ":" +
                Json(static_cast<long long>(c.command));
  }
  commands += "}";
  std::string work = "{";
  for (std::size_t k = 0; k < std::size(kWorkBits); ++k) {
    work += (k ? "," : "") + Json(kWorkBits[k].name) + ":" + Json(1LL << k);
  }
  work += "}";
  const std::string limits =
      "{\"settingsBytes\":" + Json(static_cast<long long>(plumbing::kMaxSettingsBytes)) +
      ",\"paletteBytes\":" + Json(static_cast<long long>(kMaxPaletteBytes)) +
      ",\"pictureSide\":" + Json(kMaxPictureSide) +
      ",\"picturePixels\":" + Json(kMaxPagePicturePixels) +
      ",\"mouseTravel\":" + Json(kMouseTravelLimit) + "}";
  return "{\"section\":" + Json(kDefaultSection) +
         ",\"settingsFile\":" + Json(kDefaultSettingsFile) + ",\"limits\":" + limits +
         ",\"settings\":" + settings + ",\"algorithms\":" +
         JsonList(kAlgorithmCount, [](int k) { return kColoringAlgorithms[k].name; }) +
         ",\"presetConstants\":" +
         JsonList(kPresetConstantCount, [](int k) { return kPresetConstants[k]; }) +
         ",\"instruments\":" +
         JsonList(kInstrumentCount, [](int k) { return kInstrumentNames[k]; }) +
         ",\"commands\":" + commands + ",\"work\":" + work + "}";
}

}  // namespace

extern "C" {

// ---- What the page's script knows of the core --------------------------------

// The facts of FactsJson, made once: the script reads them when it starts and
// keeps no copy of its own.
EMSCRIPTEN_KEEPALIVE const char* qv_facts() {
  static const std::string facts = FactsJson();
  return facts.c_str();
}

// ---- Settings ----------------------------------------------------------------

// Reads a whole settings file's text: every key it lacks takes its default.
EMSCRIPTEN_KEEPALIVE void qv_load_ini(const char* text, std::size_t size) {
  const std::string ini(text, size);
  saverSettings = ReadIni(ini);
  page.otherKeys.clear();
  for (const ini::EntryLine& entry : ini::SectionEntries(ini, kDefaultSection)) {
    if (FindSetting(entry.key) == nullptr) page.otherKeys.push_back(entry.line);
  }
  LoadPalette();
}

// Whether a text holds any of the settings in the settings' section, by the
// settings file's rules: a file that holds none is not a settings file, and
// opening it would only reset everything to the defaults.
EMSCRIPTEN_KEEPALIVE int qv_ini_holds_settings(const char* text, std::size_t size) {
  const std::string ini(text, size);
  std::string value;
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    if (ini::Find(ini, kDefaultSection, SettingRows()[k].key, value)) return 1;
  }
  return 0;
}

// Reads the keys that an INI text holds in the settings section and leaves
// every other setting as it is; the text is read by the settings file's rules.
EMSCRIPTEN_KEEPALIVE void qv_set_keys(const char* text, std::size_t size) {
  const std::string ini(text, size);
  const SaverSettings read = ReadIni(ini);
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    std::string value;
    if (ini::Find(ini, kDefaultSection, row.key, value)) CopySetting(row, read, saverSettings);
  }
  LoadPalette();
}

// The settings file's text that saving the settings writes, without changing them.
EMSCRIPTEN_KEEPALIVE const char* qv_settings_text() {
  SaverSettings copy = saverSettings;
  page.text = std::string("[") + kDefaultSection + "]\r\n";
  for (const SettingEntry& entry : SettingsForSave(copy)) {
    page.text += std::string(entry.key) + "=" + entry.value + "\r\n";
  }
  // Then every extension key that is a setting of its own (a refining key's
  // field is the key it refines, which the state holds already).
  for (std::size_t k = kSettingsKeyCount; k < kSettingRowCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    if (row.refines == nullptr)
      page.text += std::string(row.key) + "=" + SettingText(row, copy) + "\r\n";
  }
  return page.text.c_str();
}

// The whole settings file that "Download settings" writes: the ten keys as
// saving writes them, the extension keys these settings need (the exact view
// among them) and the other keys of the loaded file as they stood.
EMSCRIPTEN_KEEPALIVE const char* qv_settings_file() {
  SaverSettings copy = saverSettings;
  page.text = std::string("[") + kDefaultSection + "]\r\n";
  for (const SettingEntry& entry : SettingsForSave(copy)) {
    page.text += std::string(entry.key) + "=" + entry.value + "\r\n";
  }
  for (const SettingEntry& entry : ExtensionsForSave(copy)) {
    page.text += std::string(entry.key) + "=" + entry.value + "\r\n";
  }
  for (const std::string& line : page.otherKeys) page.text += line + "\r\n";
  return page.text.c_str();
}

// Setting k (a row of the table) as it is held, not as it is saved: a complex
// number's re and im, a window's reMin, imMin, reMax, imMax, an integer's
// value (the cycle offset unreduced), a flag's stored 0 or 1. The link keeps
// them so; the count is the facts' "numbers".
EMSCRIPTEN_KEEPALIVE const double* qv_setting_numbers(int k) {
  std::fill(std::begin(page.numbers), std::end(page.numbers), 0.0);
  const SettingRow* row = RowAt(k);
  if (row == nullptr) return page.numbers;
  const SaverSettings& s = saverSettings;
  switch (row->kind) {
    case SettingKind::integer:
      page.numbers[0] = s.*row->number;
      break;
    case SettingKind::flag:
      page.numbers[0] = s.*row->flag ? row->trueValue : 1 - row->trueValue;
      break;
    case SettingKind::complex:
      page.numbers[0] = (s.*row->constant).re;
      page.numbers[1] = (s.*row->constant).im;
      break;
    case SettingKind::window: {
      const ViewWindow& w = s.*row->window;
      const double corners[4] = {w.reMin, w.imMin, w.reMax, w.imMax};
      std::copy(std::begin(corners), std::end(corners), page.numbers);
      break;
    }
    case SettingKind::exactWindow:
      break;  // the window's own numbers
  }
  return page.numbers;
}

// Setting k as the large view shows it: the window fitted to the view (what
// the link holds), every other setting as it is held.
EMSCRIPTEN_KEEPALIVE const double* qv_shown_setting_numbers(int k) {
  const ShownWindow shown;
  return qv_setting_numbers(k);
}

// A script's NaN has no sign: it is the one the text "NaN" reads as (positive),
// whatever bits the engine passes.
static double FromScript(double value) {
  return std::isnan(value) ? std::copysign(value, 1.0) : value;
}

// Sets number i of a complex or window setting k exactly (the settings file's
// eight decimals would round it); integers and flags are set as text
// (qv_set_keys). 0 when the setting holds no such double.
EMSCRIPTEN_KEEPALIVE int qv_set_setting_number(int k, int i, double value) {
  const SettingRow* row = RowAt(k);
  if (row == nullptr || i < 0 || i >= NumberCount(row->kind)) return 0;
  SaverSettings& s = saverSettings;
  switch (row->kind) {
    case SettingKind::complex:
      (i == 0 ? (s.*row->constant).re : (s.*row->constant).im) = FromScript(value);
      return 1;
    case SettingKind::window: {
      ViewWindow& w = s.*row->window;
      double* corners[4] = {&w.reMin, &w.imMin, &w.reMax, &w.imMax};
      *corners[i] = FromScript(value);
      return 1;
    }
    default:
      return 0;
  }
}

EMSCRIPTEN_KEEPALIVE void qv_set_cycle_offset(std::int32_t offset) {
  saverSettings.cycleOffset = offset;
}

// A complex number as the dialog shows it ("%+.8f%+.8fi").
EMSCRIPTEN_KEEPALIVE const char* qv_format_complex(double re, double im) {
  char text[kComplexTextSize];
  FormatComplex(re, im, text);
  page.text = text;
  return page.text.c_str();
}

// The constant held, as the dialog shows it: from the core's own doubles, whose
// NaNs keep their sign, which a trip through the script would not.
EMSCRIPTEN_KEEPALIVE const char* qv_constant_text() {
  return qv_format_complex(saverSettings.juliaConstant.re, saverSettings.juliaConstant.im);
}

// A constant typed as text, parsed as the dialog parses its combo's text,
// once it reads whole as the Linux saver's -constant does (RE+IMi or RE-IMi,
// finite parts, nothing else): the dialog's parse reads any text, "banana" as
// 0+0i. 0, and the constant kept, for a text that does not.
EMSCRIPTEN_KEEPALIVE int qv_set_constant_text(const char* text) {
  plumbing::Value whole;
  whole.text = text;
  if (plumbing::ReadValue({plumbing::ValueKind::complex}, whole) != plumbing::ValueFault::none) {
    return 0;
  }
  JuliaConstant& c = saverSettings.juliaConstant;
  ParseComplex(text, c.re, c.im);
  return 1;
}

// What the dialog's status line says while the pointer is on neither picture.
EMSCRIPTEN_KEEPALIVE const char* qv_resting_caption() { return QUORVANE_RESTING_CAPTION; }

// The instrument list's position k (the facts' "instruments") and its program.
EMSCRIPTEN_KEEPALIVE int qv_instrument_program(int position) {
  return InstrumentProgramForPosition(position);
}
EMSCRIPTEN_KEEPALIVE int qv_instrument_position(int program) {
  return InstrumentPositionForProgram(program);
}

// ---- Palettes ----------------------------------------------------------------

// Takes a palette file's bytes (at most the first 64 MiB count, as in the tool)
// and loads the palette the settings name; the number of whole palettes in it,
// 0 for a file that holds none.
EMSCRIPTEN_KEEPALIVE int qv_palette_file(const unsigned char* data, std::size_t size) {
  page.paletteFile.assign(data, data + std::min(size, kMaxPaletteBytes));
  LoadPalette();
  std::vector<std::unique_ptr<Palette>> all;
  if (!ReadAllPalettes(page.paletteFile.data(), page.paletteFile.size(), all)) return 0;
  return static_cast<int>(all.size());
}

EMSCRIPTEN_KEEPALIVE int qv_palette_found() { return page.paletteFound ? 1 : 0; }

// The palette in use: 256 entries 0x00RRGGBB.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* qv_palette() { return page.palette.data(); }

// Palette k of the file, for the list's strips; null when the file lacks it.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* qv_palette_of(int k) {
  if (!ReadPaletteBlock(page.paletteFile.data(), page.paletteFile.size(), k, page.stripPalette)) {
    return nullptr;
  }
  return page.stripPalette.data();
}

EMSCRIPTEN_KEEPALIVE const char* qv_palette_item_text(int k) {
  page.text = PaletteItemText(k);
  return page.text.c_str();
}

// Line k of a strip of n + 1 lines: the dialog's entry where it draws such a
// strip, and every entry in order on a strip wider than the palette.
EMSCRIPTEN_KEEPALIVE int qv_strip_entry(int k, int n) { return PaletteStripEntryAnyWidth(k, n); }

// ---- Pictures ----------------------------------------------------------------

// The renders split over threads in all, the calling thread among them, at
// most as many as the processors the browser reports; 1 renders without
// threads. Only the threaded build has workers to run them on (the page's
// loader asks for threads - 1 of them when it starts the core), and the
// bytes are the same for any count. The threads the renders now take.
EMSCRIPTEN_KEEPALIVE int qv_set_threads(int threads) {
  SetRenderThreads(page.scratch, std::min(threads, DefaultRenderThreads()));
  return RenderThreads(page.scratch);
}

// The view at width x height into a slot, as the tool renders it: with
// antialias the dialog's 2x preview, with swapped the parameter plane in the
// pixels over the plain indices. 0 when the size holds no pixel, or when the
// stop flag ended the render (the pictures are then incomplete).
EMSCRIPTEN_KEEPALIVE int qv_render(int slot, int width, int height, int antialias, int swapped) {
  const std::size_t count = PixelCount(width, height);
  if (count == 0) return 0;
  Picture& picture = Slot(slot);
  picture.indices.resize(count);
  picture.pixels.resize(count);
  const FractalView view{saverSettings.viewWindow, saverSettings.juliaConstant,
                         saverSettings.cycleOffset, saverSettings.coloringAlgorithm};
  RenderTarget target{width, height, picture.indices.data(), picture.pixels.data(), nullptr};
  if (antialias && !swapped) {
    picture.antiAliasBuffer.resize(4 * count);
    target.antiAliasBuffer = picture.antiAliasBuffer.data();
    if (!RenderPicture(view, page.palette, RenderMode::antiAliased, target, page.scratch)) return 0;
  } else {
    if (!RenderPicture(view, page.palette, RenderMode::plain, target, page.scratch)) return 0;
  }
  if (swapped) {
    if (!RenderPicture(view, page.palette, RenderMode::parameterPlane, target, page.scratch)) {
      return 0;
    }
  }
  return 1;
}

// ---- The render worker's core ------------------------------------------------
// The page renders in a worker with a core of its own, which takes the state
// it needs with each request and gives back the pictures, which the page's
// core takes into its slot.

// The palette in use, 256 entries 0x00RRGGBB, as the page's core holds it.
EMSCRIPTEN_KEEPALIVE void qv_set_palette(const std::uint32_t* entries) {
  std::copy(entries, entries + page.palette.size(), page.palette.begin());
}

// The flag that stops this core's renders within a band (qv_render then gives
// 0); the worker clears it before each render.
EMSCRIPTEN_KEEPALIVE std::atomic<bool>* qv_stop_flag() {
  page.scratch.stop = &stopRender;
  return &stopRender;
}

// Whether renders report their progress (Module.onRenderProgress).
EMSCRIPTEN_KEEPALIVE void qv_report_progress(int on) {
  portable::progressObserver = on ? ObserveProgress : nullptr;
}

// A slot of width x height for a picture rendered by the worker, whose
// indices and pixels the page then copies in. 0 when the size holds no pixel.
EMSCRIPTEN_KEEPALIVE int qv_picture_size(int slot, int width, int height) {
  const std::size_t count = PixelCount(width, height);
  Picture& picture = Slot(slot);
  picture.indices.resize(count);
  picture.pixels.resize(count);
  return count > 0 ? 1 : 0;
}

// The threaded build's memory in 64 KiB pages, initial and most: the page
// reserves it (shared) before it starts a threaded worker, which takes it.
EMSCRIPTEN_KEEPALIVE const int* qv_threaded_memory() {
  static const int pages[2] = {QUORVANE_MT_INITIAL_MEMORY / 65536,
                               static_cast<int>(QUORVANE_MT_MAXIMUM_MEMORY / 65536)};
  return pages;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* qv_indices(int slot) { return Slot(slot).indices.data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t* qv_pixels(int slot) { return Slot(slot).pixels.data(); }

// width x height pixels (0x00RRGGBB, the bottom row first, as the saver's
// screen holds them) as a canvas's image data: R, G, B and an opaque alpha,
// the top row first. Done here, where it runs compiled, instead of in the
// page's script, whose first pass over millions of pixels is interpreted.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* qv_canvas_pixels(const std::uint32_t* pixels, int width,
                                                           int height) {
  const std::size_t count = PixelCount(width, height);
  page.canvas.resize(count);
  if (count == 0) return page.canvas.data();
  const std::size_t rowLength = static_cast<std::size_t>(width);
  const std::size_t rows = count / rowLength;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::uint32_t* from = pixels + (rows - 1 - row) * rowLength;
    std::uint32_t* to = page.canvas.data() + row * rowLength;
    for (std::size_t col = 0; col < rowLength; ++col) {
      const std::uint32_t p = from[col];
      to[col] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
    }
  }
  return page.canvas.data();
}

// The colours of the picture's indices with the palette in use, on the CPU.
EMSCRIPTEN_KEEPALIVE void qv_color_pixels(int slot) {
  Picture& picture = Slot(slot);
  ColorPixels(picture.indices.data(), picture.pixels.data(), picture.indices.size(), page.palette);
}

// One cycling step of delta, as the saver's: the offset moves, and without a
// GPU the picture's indices and pixels with it.
EMSCRIPTEN_KEEPALIVE void qv_cycle(std::int32_t delta, int onCpu, int slot) {
  saverSettings.cycleOffset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(saverSettings.cycleOffset) + static_cast<std::uint32_t>(delta));
  if (!onCpu) return;
  Picture& picture = Slot(slot);
  CyclePixels(picture.indices.data(), picture.pixels.data(), picture.indices.size(), delta,
              page.palette, nullptr);
}

EMSCRIPTEN_KEEPALIVE unsigned qv_cycle_interval(int redrawSpeed) {
  return CycleInterval(redrawSpeed);
}

// The music's timer for a "Master Tempo", as the saver's timer takes it.
EMSCRIPTEN_KEEPALIVE unsigned qv_timer_interval(int ms) {
  return TimerInterval(static_cast<unsigned>(ms));
}

// The small map at width x height, as the dialog's SmallMap: the parameter
// plane, or while swapped the Julia set of c over its home window; each
// fitted to the map's shape.
EMSCRIPTEN_KEEPALIVE std::uint32_t* qv_small_map(int width, int height, int swapped) {
  ConfigDialogState& d = configDialogState;
  d.smallMapWidth = width;
  d.smallMapHeight = height;
  d.smallMapRect = {0, 0, width, height};
  d.swapped = swapped != 0;
  d.smallMapPixels.resize(PixelCount(width, height));
  RenderSmallMapOver(SmallMapPlane(width, height, d.swapped));
  return d.smallMapPixels.data();
}

// What a command of the dialog leaves to redraw (see PictureWorkFor), as the
// bits of kWorkBits, which the facts name.
EMSCRIPTEN_KEEPALIVE int qv_picture_work(int command, int swapped) {
  const PictureWork work = PictureWorkFor(static_cast<DialogCommand>(command), swapped != 0);
  int bits = 0;
  for (std::size_t k = 0; k < std::size(kWorkBits); ++k) {
    if (work.*kWorkBits[k].field) bits |= 1 << k;
  }
  return bits;
}

// ---- The dialog's geometry, in the pictures' own pixels ----------------------

EMSCRIPTEN_KEEPALIVE void qv_large_view_size(int width, int height, int swapped) {
  SetLargeView(width, height);
  configDialogState.swapped = swapped != 0;
}

// Zooms the shown window about (x, y), which makes it the window asked for
// (so it has the view's shape); at an end the window stays and the line that
// says so comes back, else null.
EMSCRIPTEN_KEEPALIVE const char* qv_zoom(int x, int y, double factor) {
  ShownWindow shown;
  if (!ZoomAbout(x, y, factor)) return ZoomEndText(factor);
  shown.Keep();
  return nullptr;
}

// Shows the part of the shown window under the rectangle from (left, top) to
// (right, bottom) of the large view, which becomes the window asked for (a
// pinch, a two-finger drag); at an end the window stays and the line that
// says so (as a zoom in or out) comes back, else null.
EMSCRIPTEN_KEEPALIVE const char* qv_show_rectangle(double left, double top, double right,
                                                   double bottom) {
  ShownWindow shown;
  if (!ShowRectangle(left, top, right, bottom)) {
    const ConfigDialogState& d = configDialogState;
    return ZoomEndText(right - left > d.largeViewWidth ? 2.0 : 0.5);
  }
  shown.Keep();
  return nullptr;
}

// The window (reMin, imMin, reMax, imMax) fitted to width x height, in
// numbers[0..3]: what the page would show of it on a picture of that size.
EMSCRIPTEN_KEEPALIVE double* qv_fit_window(double reMin, double imMin, double reMax, double imMax,
                                           int width, int height) {
  const ViewWindow fitted = FitWindow({reMin, imMin, reMax, imMax}, width, height);
  const double corners[4] = {fitted.reMin, fitted.imMin, fitted.reMax, fitted.imMax};
  std::copy(std::begin(corners), std::end(corners), page.numbers);
  return page.numbers;
}

// Home: the window of what the large view shows.
EMSCRIPTEN_KEEPALIVE void qv_home(int swapped) {
  saverSettings.viewWindow = HomeWindow(swapped != 0);
}

// The point of the large view at (x, y), in numbers[0..1].
EMSCRIPTEN_KEEPALIVE double* qv_large_view_point(int x, int y) {
  const ShownWindow shown;
  LargeViewToComplex(x, y, page.numbers[0], page.numbers[1]);
  return page.numbers;
}

// The point of the small map at (x, y); while swapped, of the Julia home window.
EMSCRIPTEN_KEEPALIVE double* qv_small_map_point(int x, int y, int width, int height, int swapped) {
  ConfigDialogState& d = configDialogState;
  d.smallMapWidth = width;
  d.smallMapHeight = height;
  d.smallMapRect = {0, 0, width, height};
  const ViewWindow plane = SmallMapPlane(width, height, swapped != 0);
  if (swapped) {
    MapToJulia(plane, width, height, x, y, page.numbers[0], page.numbers[1]);
  } else {
    MapToComplex(plane, width, height, x, y, page.numbers[0], page.numbers[1]);
  }
  return page.numbers;
}

// A click on the map picks c (not while swapped, where the map shows a Julia set).
EMSCRIPTEN_KEEPALIVE int qv_pick_on_map(int x, int y, int width, int height, int swapped) {
  if (swapped) return 0;
  const double* point = qv_small_map_point(x, y, width, height, 0);
  saverSettings.juliaConstant = {point[0], point[1]};
  return 1;
}

// While swapped, the large view shows the parameter plane: its point is c.
EMSCRIPTEN_KEEPALIVE void qv_pick_on_view(int x, int y) {
  const ShownWindow shown;
  JuliaConstant& c = saverSettings.juliaConstant;
  LargeViewToComplex(x, y, c.re, c.im);
}

// The marker of c (x, y) in the picture that shows the parameter plane.
EMSCRIPTEN_KEEPALIVE std::int32_t* qv_marker() {
  const ConfigDialogState& d = configDialogState;
  const ShownWindow shown;
  const ClientPoint at =
      d.swapped ? MarkerPosition()
                : MapMarkerPosition(SmallMapPlane(d.smallMapWidth, d.smallMapHeight, false),
                                    d.smallMapWidth, d.smallMapHeight);
  page.points = {at.x, at.y};
  return page.points.data();
}

// The orbit trace from (x, y): its count, then the points by qv_points.
EMSCRIPTEN_KEEPALIVE int qv_orbit(int x, int y) {
  const ShownWindow shown;
  page.points.clear();
  for (const ClientPoint& point : OrbitTracePoints(x, y)) {
    page.points.push_back(point.x);
    page.points.push_back(point.y);
  }
  return static_cast<int>(page.points.size() / 2);
}
EMSCRIPTEN_KEEPALIVE std::int32_t* qv_points() { return page.points.data(); }

EMSCRIPTEN_KEEPALIVE int qv_wheel_step(int forwardChecked, int wheelForward) {
  return WheelCycleStep(forwardChecked != 0, wheelForward != 0);
}

// ---- Music -------------------------------------------------------------------

// A freshly started sequencer over the settings' view and c; the instrument's
// set-up messages, by qv_messages.
EMSCRIPTEN_KEEPALIVE int qv_music_start() {
  BuildMusicGrid(page.grid, saverSettings.viewWindow, saverSettings.juliaConstant);
  page.sequencer = SequencerState{};
  const auto setUp = InstrumentSetUpMessages(saverSettings.instrument);
  page.messages.assign(setUp.begin(), setUp.end());
  return static_cast<int>(page.messages.size());
}

// The instrument's set-up alone (a change of instrument while playing).
EMSCRIPTEN_KEEPALIVE int qv_instrument_setup() {
  const auto setUp = InstrumentSetUpMessages(saverSettings.instrument);
  page.messages.assign(setUp.begin(), setUp.end());
  return static_cast<int>(page.messages.size());
}

// One tick of the sequencer: the count of its messages.
EMSCRIPTEN_KEEPALIVE int qv_music_tick() {
  page.messages.clear();
  SequencerStep(page.sequencer, page.grid, Capture, nullptr);
  return static_cast<int>(page.messages.size());
}

EMSCRIPTEN_KEEPALIVE const std::uint32_t* qv_messages() { return page.messages.data(); }

}  // extern "C"

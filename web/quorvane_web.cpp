// The browser face's core: the settings, the pictures, the dialog's geometry
// and the music, as plain C functions for the page's script. The settings and
// the dialog state are the ones the dialog's own rules (windows/dialog) work
// on, so that a click on the page does exactly what it does in the dialog.
#include <emscripten/emscripten.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/saver_timing.h"
#include "base/settings_table.h"
#include "base/settings_text.h"
#include "kernels/algorithms/algorithm_table.h"
#include "music/midi_output.h"
#include "music/sequencer.h"
#include "platform/portable/ini_file.h"
#include "render/image_pipeline.h"
#include "render/palette_file.h"
#include "windows/dialog/config_dialog_state.h"
#include "windows/dialog/small_map.h"
#include "windows/dialog/view_geometry.h"
#include "windows/module/settings.h"
#include "windows/resources/resource_ids.h"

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

Picture& Slot(int slot) { return page.pictures[slot == 1 ? 1 : 0]; }

// The palette that "Palette Index" names, or the grey ramp, as the tool loads it.
void LoadPalette() {
  page.palette = GreyPalette();
  page.paletteFound = ReadPaletteBlock(page.paletteFile.data(), page.paletteFile.size(),
                                       saverSettings.paletteIndex, page.palette);
  if (!page.paletteFound) page.palette = GreyPalette();
}

SaverSettings ReadIni(const std::string& text) {
  const ini::TextProfile profile(text, kDefaultSection);
  SaverSettings read;
  ReadSettings(
      SettingsSource{
          [&profile](const char* key, int value) { return profile.ReadInt(key, value); },
          [&profile](const char* key, const char* value) { return profile.ReadText(key, value); },
      },
      read);
  return read;
}

// The row of a key as the profile functions match names: without case.
const SettingRow* FindSettingAnyCase(const std::string& key) {
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    if (strcasecmp(SettingRows()[k].key, key.c_str()) == 0) return &SettingRows()[k];
  }
  return nullptr;
}

void SetLargeView(int width, int height) {
  ConfigDialogState& d = configDialogState;
  d.largeViewWidth = width;
  d.largeViewHeight = height;
  d.largeViewRect = {0, 0, width, height};
}

void Capture(void*, std::uint32_t packed) { page.messages.push_back(packed); }

}  // namespace

extern "C" {

// ---- Settings ----------------------------------------------------------------

// Reads a whole settings file's text: every key it lacks takes its default.
EMSCRIPTEN_KEEPALIVE void qv_load_ini(const char* text, std::size_t size) {
  const std::string ini(text, size);
  saverSettings = ReadIni(ini);
  page.otherKeys.clear();
  for (const ini::EntryLine& entry : ini::SectionEntries(ini, kDefaultSection)) {
    if (FindSettingAnyCase(entry.key) == nullptr) page.otherKeys.push_back(entry.line);
  }
  LoadPalette();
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

// The doubles and numbers as they are held: c, the window, then the integers.
EMSCRIPTEN_KEEPALIVE double* qv_exact() {
  const SaverSettings& s = saverSettings;
  const double values[8] = {s.juliaConstant.re,
                            s.juliaConstant.im,
                            s.viewWindow.reMin,
                            s.viewWindow.imMin,
                            s.viewWindow.reMax,
                            s.viewWindow.imMax,
                            static_cast<double>(s.cycleOffset),
                            0};
  std::memcpy(page.numbers, values, sizeof values);
  return page.numbers;
}

EMSCRIPTEN_KEEPALIVE void qv_set_exact(double cRe, double cIm, double reMin, double imMin,
                                       double reMax, double imMax) {
  saverSettings.juliaConstant = {cRe, cIm};
  saverSettings.viewWindow = {reMin, imMin, reMax, imMax};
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

// A constant typed as text, parsed as the dialog parses its combo's text.
EMSCRIPTEN_KEEPALIVE void qv_set_constant_text(const char* text) {
  JuliaConstant& c = saverSettings.juliaConstant;
  ParseComplex(text, c.re, c.im);
}

// What the dialog's status line says while the pointer is on neither picture.
EMSCRIPTEN_KEEPALIVE const char* qv_resting_caption() { return QUORVANE_RESTING_CAPTION; }

EMSCRIPTEN_KEEPALIVE const char* qv_algorithm_name(int algorithm) {
  if (algorithm < 0 || algorithm >= kAlgorithmCount) return "";
  return kColoringAlgorithms[algorithm].name;
}

EMSCRIPTEN_KEEPALIVE const char* qv_preset_constant(int k) {
  return k >= 0 && k < kPresetConstantCount ? kPresetConstants[k] : "";
}

EMSCRIPTEN_KEEPALIVE const char* qv_instrument_name(int position) {
  return position >= 0 && position < kInstrumentCount ? kInstrumentNames[position] : "";
}
EMSCRIPTEN_KEEPALIVE int qv_instrument_program(int position) {
  return InstrumentProgramForPosition(position);
}
EMSCRIPTEN_KEEPALIVE int qv_instrument_position(int program) {
  return InstrumentPositionForProgram(program);
}

// ---- Palettes ----------------------------------------------------------------

// The most of a palette file that is read, as every face reads (64 MiB).
EMSCRIPTEN_KEEPALIVE std::size_t qv_max_palette_bytes() { return kMaxPaletteBytes; }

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

EMSCRIPTEN_KEEPALIVE int qv_strip_entry(int k, int n) { return PaletteStripEntry(k, n); }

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
// pixels over the plain indices. 0 when the size holds no pixel.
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
    RenderPicture(view, page.palette, RenderMode::antiAliased, target, page.scratch);
  } else {
    RenderPicture(view, page.palette, RenderMode::plain, target, page.scratch);
  }
  if (swapped) {
    RenderPicture(view, page.palette, RenderMode::parameterPlane, target, page.scratch);
  }
  return 1;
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

// The mouse travel (|dx| + |dy| pixels) beyond which the show ends, as the saver's.
EMSCRIPTEN_KEEPALIVE int qv_mouse_travel_limit() { return kMouseTravelLimit; }

// The ranges of the dialog's scroll bars: Redraw Speed (tempo 0) or Master
// Tempo (1), its low end (high 0) or its high end (1).
EMSCRIPTEN_KEEPALIVE int qv_scroll_range(int tempo, int high) {
  if (tempo != 0) return high != 0 ? kMasterTempoMax : kMasterTempoMin;
  return high != 0 ? kRedrawSpeedMax : kRedrawSpeedMin;
}

// The small map at width x height, as the dialog's SmallMap: the parameter
// plane, or while swapped the Julia set of c over its home window.
EMSCRIPTEN_KEEPALIVE std::uint32_t* qv_small_map(int width, int height, int swapped) {
  ConfigDialogState& d = configDialogState;
  d.smallMapWidth = width;
  d.smallMapHeight = height;
  d.smallMapRect = {0, 0, width, height};
  d.swapped = swapped != 0;
  d.smallMapPixels.resize(PixelCount(width, height));
  RenderSmallMap();
  return d.smallMapPixels.data();
}

// What a command of the dialog leaves to redraw (see PictureWorkFor): bit 0
// render the view, 1 re-colour it, 2 render the small map.
EMSCRIPTEN_KEEPALIVE int qv_picture_work(int command, int swapped) {
  const PictureWork work = PictureWorkFor(static_cast<DialogCommand>(command), swapped != 0);
  return (work.renderView ? 1 : 0) | (work.refreshPixels ? 2 : 0) | (work.renderSmallMap ? 4 : 0);
}

// ---- The dialog's geometry, in the pictures' own pixels ----------------------

EMSCRIPTEN_KEEPALIVE void qv_large_view_size(int width, int height, int swapped) {
  SetLargeView(width, height);
  configDialogState.swapped = swapped != 0;
}

EMSCRIPTEN_KEEPALIVE void qv_zoom(int x, int y, double factor) { ZoomAbout(x, y, factor); }

// Home: the window of what the large view shows.
EMSCRIPTEN_KEEPALIVE void qv_home(int swapped) {
  saverSettings.viewWindow = swapped ? kParameterHomeWindow : kJuliaHomeWindow;
}

// The point of the large view at (x, y), in numbers[0..1].
EMSCRIPTEN_KEEPALIVE double* qv_large_view_point(int x, int y) {
  LargeViewToComplex(x, y, page.numbers[0], page.numbers[1]);
  return page.numbers;
}

// The point of the small map at (x, y); while swapped, of the Julia home window.
EMSCRIPTEN_KEEPALIVE double* qv_small_map_point(int x, int y, int width, int height, int swapped) {
  ConfigDialogState& d = configDialogState;
  d.smallMapWidth = width;
  d.smallMapHeight = height;
  d.smallMapRect = {0, 0, width, height};
  if (swapped) {
    SmallMapToJuliaHome(x, y, page.numbers[0], page.numbers[1]);
  } else {
    SmallMapToComplex(x, y, page.numbers[0], page.numbers[1]);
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
  JuliaConstant& c = saverSettings.juliaConstant;
  LargeViewToComplex(x, y, c.re, c.im);
}

// The marker of c (x, y) in the picture that shows the parameter plane.
EMSCRIPTEN_KEEPALIVE std::int32_t* qv_marker() {
  const ClientPoint at = MarkerPosition();
  page.points = {at.x, at.y};
  return page.points.data();
}

// The orbit trace from (x, y): its count, then the points by qv_points.
EMSCRIPTEN_KEEPALIVE int qv_orbit(int x, int y) {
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

// quorvane settings / quorvane render
#include <algorithm>
#include <bit>
#include <cstdio>

#include "kernels/kernel_choice.h"
#include "motion/motion.h"
#include "plumbing/output_file.h"
#include "plumbing/stop_signals.h"
#include "render/image_pipeline.h"
#include "tools/cli.h"
#include "tools/png_writer.h"

namespace cli {

using plumbing::OutputFile;

namespace {

// --isa NAME: that instruction set's kernels instead of the widest this
// processor runs, so that each can be checked against the scalar ones.
void ChooseIsaByName(const std::string& name) {
  Isa isa;
  if (!IsaFromName(name.c_str(), isa)) {
    throw Failure{"unknown instruction set '" + name + "' (scalar, sse2, avx2 or avx512)"};
  }
  if (!ChooseIsa(isa)) throw Failure{"this processor or system does not run " + name + " kernels"};
}

// K cycling steps in one pass over the picture: 256 steps bring every index
// back, and a step adds its direction to each index modulo 256, so K steps
// are one step of K mod 256 either way. A multiple of 256 leaves the picture
// (an anti-aliased one too) as it is, like the steps it stands for.
std::int32_t CycleStep(long long steps) { return static_cast<std::int32_t>(steps % 256); }

// Without a pixel image only the indices move.
void MoveIndices(std::uint8_t* index, std::size_t count, std::int32_t step) {
  for (std::size_t i = 0; i < count; ++i) {
    index[i] = static_cast<std::uint8_t>(index[i] + static_cast<std::uint8_t>(step));
  }
}

void CycleBy(Picture& picture, const Palette& palette, long long steps) {
  const std::int32_t step = CycleStep(steps);
  if (step == 0) return;
  std::uint8_t* index = picture.indexImage.data();
  const std::size_t count = picture.indexImage.size();
  if (picture.pixelImage.size() == count) {
    CyclePixels(index, picture.pixelImage.data(), count, step, palette, nullptr);
    return;
  }
  MoveIndices(index, count, step);
}

// A plain or cycled PNG of an algorithm whose rows stand alone, a band at a
// time: no index image, so no memory beyond a band's is touched. False for
// the others, which take the whole picture.
bool WriteBandedPng(OutputFile& output, const FractalView& view, const Palette& palette, int width,
                    int height, long long cycle, int threads, const plumbing::StopOnSignals& stop) {
  if (!RowsStandAlone(view.algorithm)) return false;
  RenderScratch scratch;
  scratch.stop = &plumbing::StopOnSignals::Stopped();
  UseThreads(scratch, threads);
  const std::int32_t step = CycleStep(cycle);
  WriteIndexedPng(
      output,
      [&](int first, int count, std::uint8_t* out) {
        ThrowIfStopped(stop);
        RenderPlainRows(view, width, height, first, count, out, scratch);
        MoveIndices(out, static_cast<std::size_t>(width) * count, step);
      },
      palette, width, height);
  return true;
}
// Each pixel's 32 bits little-endian: as held on a little-endian machine, else
// a slice at a time, so that no second copy of a big picture is held.
void WritePixels(OutputFile& output, const Unfilled<std::uint32_t>& pixels) {
  if constexpr (std::endian::native == std::endian::little) {
    output.Write(pixels.data(), pixels.size() * sizeof(std::uint32_t));
    output.Commit();
    return;
  }
  constexpr std::size_t kSlice = 1 << 16;
  std::vector<unsigned char> bytes;
  bytes.reserve(4 * kSlice);
  for (std::size_t at = 0; at < pixels.size(); at += kSlice) {
    bytes.clear();
    for (std::size_t i = at; i < std::min(pixels.size(), at + kSlice); ++i) {
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(pixels.data()[i] >> shift));
    }
    output.Write(bytes.data(), bytes.size());
  }
  output.Commit();
}

}  // namespace

int SettingsCommand(Options& options) {
  SaverSettings settings = LoadSettingsFrom(ParseSettingsArguments(options).ini);
  std::printf("[%s]\n", kDefaultSection);
  for (const SettingEntry& entry : SettingsForSave(settings)) {
    std::printf("%s=%s\n", entry.key, entry.value.c_str());
  }
  return 0;
}

namespace {

// A signal ends the render within a band and the writing at its next write,
// and the old file stays as it was.
int Render(const RenderRequest& request, const plumbing::StopOnSignals& stop) {
  const auto& [ini, palettes, png, indices, pixels, isa, width, height, cycle, swapped, antialias,
               threads, at] = request;
  if (isa) ChooseIsaByName(*isa);

  const SaverSettings settings = LoadSettingsFrom(ini);
  const Palette palette = LoadPaletteFrom(palettes, settings.paletteIndex);
  // Made before the render, so that an output that cannot be written fails at once.
  OutputFile output(png ? *png : indices ? *indices : *pixels);
  output.StopOn(plumbing::StopOnSignals::Stopped());
  // The motion layer's frame at --at T: its constant, its (turned) view and
  // the palette cycled by then.
  const FractalView view = at ? FrameAt(settings, *at * 1000) : ViewOf(settings);
  // A plain or cycled picture is its indices and the palette: only --pixels
  // and the pictures of more than 256 colours need a pixel image.
  const bool trueColour = antialias || swapped;
  if (png && !trueColour &&
      WriteBandedPng(output, view, palette, width, height, cycle, threads, stop)) {
    return 0;
  }
  Picture picture(width, height);
  picture.scratch.stop = &plumbing::StopOnSignals::Stopped();
  UseThreads(picture.scratch, threads);
  const bool withPixels = pixels || trueColour;
  if (antialias && !swapped) {
    // As the dialog's button. Its first pass is the plain render, so the index
    // image is the plain one.
    RenderPicture(view, palette, RenderMode::antiAliased, picture.Target(true, true),
                  picture.scratch);
  } else {
    RenderPicture(view, palette, RenderMode::plain, picture.Target(withPixels), picture.scratch);
  }
  if (swapped) {
    // The map goes into the pixels only; the index image keeps the plain render
    // above, as the dialog's keeps its last Julia render under the map, and
    // cycling re-colours from it. Swapped wins over --antialias: the dialog
    // disables its 2x button while swapped.
    RenderPicture(view, palette, RenderMode::parameterPlane, picture.Target(true), picture.scratch);
  }
  ThrowIfStopped(stop);
  CycleBy(picture, palette, cycle);

  if (png && trueColour) {
    WritePng(output, picture.pixelImage.data(), width, height);
  } else if (png) {
    WriteIndexedPng(output, picture.indexImage.data(), palette, width, height);
  } else if (indices) {
    output.Write(picture.indexImage.data(), picture.indexImage.size());
    output.Commit();
  } else {
    WritePixels(output, picture.pixelImage);
  }
  return 0;
}

}  // namespace

int RenderCommand(Options& options) {
  const RenderRequest request = ParseRenderArguments(options);
  return RunStoppable(
      [&request](const plumbing::StopOnSignals& stop) { return Render(request, stop); });
}

}  // namespace cli

#include "kernels/kernel_choice.h"

#include <cpuid.h>

#include <cstring>

namespace {

struct KernelChoice {
  bool made = false;
  Isa isa = Isa::scalar;
  bool rootsChosen = false;
  bool rootsOnPorts = true;
  bool registersChosen = false;
  bool paletteInRegisters = false;
};
KernelChoice kernelChoice;

// The register state the system saves on a task switch (XCR0); without it a
// wide register would be lost, so the processor's own flags are not enough.
unsigned long long SavedRegisterState() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return 0;
  unsigned low = 0, high = 0;
  // xgetbv spelled out: the baseline build may not name the instruction.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<unsigned long long>(high) << 32 | low;
}

struct Features {
  bool avx2 = false;
  bool avx512 = false;
  bool rootsOnPorts = true;
  bool vbmi = false;
};

// AMD's processors from Zen 5 on (family 1Ah): their square root unit takes
// a vector of eight every cycle or two, and the port roots only add work.
bool SquareRootUnitKeepsUp() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return false;
  char vendor[13] = {};
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  if (std::strcmp(vendor, "AuthenticAMD") != 0) return false;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  unsigned family = (eax >> 8) & 0xF;
  if (family == 0xF) family += (eax >> 20) & 0xFF;
  return family >= 0x1A;
}

Features DetectFeatures() {
  Features f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  const bool avx = (ecx & bit_AVX) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  const unsigned long long saved = SavedRegisterState();
  constexpr unsigned long long kYmmState = 0x6;   // SSE and AVX registers
  constexpr unsigned long long kZmmState = 0xE6;  // and the mask and upper ZMM registers
  const bool ymmSaved = (saved & kYmmState) == kYmmState;
  const bool zmmSaved = (saved & kZmmState) == kZmmState;
  f.avx2 = avx && ymmSaved && (ebx & bit_AVX2);
  constexpr unsigned kAvx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  f.avx512 = f.avx2 && zmmSaved && (ebx & kAvx512) == kAvx512;
  f.vbmi = f.avx512 && (ecx & bit_AVX512VBMI) != 0;
  f.rootsOnPorts = !SquareRootUnitKeepsUp();
  return f;
}

// Found at the first question. A plain flag rather than a function-local static:
// the guard of such a static makes the threads library allocate a lock that
// lives for the process, which the dialog's leak check would see as kept.
struct FeatureCache {
  bool detected = false;
  Features features;
};
FeatureCache featureCache;

const Features& CpuFeatures() {
  if (!featureCache.detected) {
    featureCache.features = DetectFeatures();
    featureCache.detected = true;
  }
  return featureCache.features;
}

const PipelineKernels* const kKernelSets[kIsaCount] = {&kScalarKernels, &sse2::kKernels,
                                                       &avx2::kKernels, &avx512::kKernels};

}  // namespace

bool IsaSupported(Isa isa) {
  switch (isa) {
    case Isa::scalar:
    case Isa::sse2:
      return true;
    case Isa::avx2:
      return CpuFeatures().avx2;
    case Isa::avx512:
      return CpuFeatures().avx512;
  }
  return false;
}

Isa BestIsa() {
  if (IsaSupported(Isa::avx512)) return Isa::avx512;
  if (IsaSupported(Isa::avx2)) return Isa::avx2;
  return Isa::sse2;
}

Isa ActiveIsa() {
  if (!kernelChoice.made) {
    kernelChoice.isa = BestIsa();
    kernelChoice.made = true;
  }
  return kernelChoice.isa;
}

bool ChooseIsa(Isa isa) {
  if (!IsaSupported(isa)) return false;
  kernelChoice.isa = isa;
  kernelChoice.made = true;
  return true;
}

bool IsaFromName(const char* name, Isa& isa) {
  for (int i = 0; i < kIsaCount; ++i) {
    if (std::strcmp(name, kIsaNames[i]) == 0) {
      isa = static_cast<Isa>(i);
      return true;
    }
  }
  return false;
}

const PipelineKernels& KernelsFor(Isa isa) { return *kKernelSets[static_cast<int>(isa)]; }

const PipelineKernels& ActiveKernels() { return KernelsFor(ActiveIsa()); }

bool RootsOnPorts() {
  return kernelChoice.rootsChosen ? kernelChoice.rootsOnPorts : CpuFeatures().rootsOnPorts;
}

void ChooseRootsOnPorts(bool onPorts) {
  kernelChoice.rootsOnPorts = onPorts;
  kernelChoice.rootsChosen = true;
}

bool PaletteInRegisters() {
  return kernelChoice.registersChosen ? kernelChoice.paletteInRegisters : CpuFeatures().vbmi;
}

bool ChoosePaletteInRegisters(bool inRegisters) {
  if (inRegisters && !CpuFeatures().vbmi) return false;
  kernelChoice.paletteInRegisters = inRegisters;
  kernelChoice.registersChosen = true;
  return true;
}

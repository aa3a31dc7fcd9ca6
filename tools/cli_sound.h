// The synthesizer of the tool's sound exports (native only).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "music/synthesis.h"
#include "tools/cli.h"

namespace cli {

// The given soundfont or the system's General MIDI one; a Failure naming the
// file when it cannot be used.
std::unique_ptr<Synthesizer> OpenSynthesizer(const std::optional<std::string>& soundfont);
// The soundfont a command reads, for RefuseOutputOverInputs.
NamedInput SoundfontInput(const std::optional<std::string>& soundfont);

}  // namespace cli

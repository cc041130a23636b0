// Standard input and output as the operand "-": binary on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/failure.h"

namespace tgaiff::tool {

// The operand that names standard input or output.
[[nodiscard]] bool IsStandardStream(const char *operand);

// Standard input and output carry bytes, never text to translate.
void UseBinaryStandardStreams();

// Whether standard error is a terminal, where progress lines are drawn.
[[nodiscard]] bool StandardErrorIsTerminal();

// All of standard input. A pipe can be read only once and not repositioned,
// so its bytes are kept whole for the plug-in to read and seek in.
[[nodiscard]] bool ReadStandardInput(std::vector<uint8_t> &bytes, Failure &failure);

// `bytes` to standard output, flushed.
[[nodiscard]] bool WriteStandardOutput(const std::vector<uint8_t> &bytes, Failure &failure);

// A stdio stream that reads `bytes` (not empty), for the readers that take a
// stream; the caller closes it. Null with errno set when none can be made.
[[nodiscard]] std::FILE *OpenMemoryStream(const std::vector<uint8_t> &bytes);

}  // namespace tgaiff::tool

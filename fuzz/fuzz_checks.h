// What every fuzz target checks: results among the documented ones, line
// sizes as a host computes them, and nothing left allocated.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tgaiff.h"

namespace tgaiff::fuzz {

// Stops the run with `what` when `condition` fails, so libFuzzer keeps the input.
void Require(bool condition, const char *what);

// Requires `status` to be one of `allowed`.
void RequireStatus(int32_t status, std::initializer_list<int32_t> allowed, const char *entryPoint);

// Requires an IFFOpen result to be a handle or a negated status that the
// open can report.
void RequireOpenResult(int32_t result);

// The bytes of one host line of the described image in `sampleMode`, as a
// host computes it from the description.
[[nodiscard]] int32_t HostLineBytes(const IFFImageInfo &info, int32_t sampleMode);

// Opens and closes one image, so that the handle registry obtains the table
// it keeps, and notes how many allocations are then outstanding.
void NoteSettledAllocations();

// Requires the allocations outstanding to be those noted.
void RequireAllocationsSettled();

}  // namespace tgaiff::fuzz

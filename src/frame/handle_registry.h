// Maps handle values to live records. A value is a slot number combined with
// the slot's generation, so a stale or made-up value names no record instead
// of an address the host could crash us with. This is the plug-in's one piece
// of process-wide state.
#pragma once

#include <cstdint>

#include "frame/handle.h"

namespace tgaiff {

// Gives `record` a handle value above 0; 0 when no slot can be obtained.
[[nodiscard]] int32_t RegisterHandle(IFFHandle *record);

// The live record that `value` names, or nullptr.
[[nodiscard]] IFFHandle *FindHandle(int32_t value);

// Removes the record that `value` names and returns it, or nullptr.
[[nodiscard]] IFFHandle *UnregisterHandle(int32_t value);

}  // namespace tgaiff

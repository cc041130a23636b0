// Maps handle values to live records. A value is a slot number combined with
// the slot's generation, so a stale or made-up value names no record instead
// of an address the host could crash us with. This is the plug-in's one piece
// of process-wide state.
//
// Every entry point pins the record it works on for the length of the call:
// counted in under the registry's lock, which the lookup takes anyway, and
// out by the call itself with one plain store. A record holds one call at a
// time: a call that finds another in it, from a callback of that call or
// from another thread, is refused as if the value named no record, and
// changes nothing. A close while a call is in
// the record, on another thread or from a callback of the call itself, only
// marks the handle closed: later calls refuse the value, and the record is
// released once its calls have returned, by the call itself when it sees the
// close, else by the next call into the registry. No call ever works on
// freed memory, and no close waits for a call that cannot finish before it.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// Gives `record` a handle value above 0; 0 when no slot can be obtained.
[[nodiscard]] int32_t RegisterHandle(IFFHandle *record);

// The record that `value` names while it is open, or nullptr; not pinned.
[[nodiscard]] IFFHandle *FindHandle(int32_t value);

// Releases the buffers, the file and the record itself; the close
// callback's status.
Status DestroyHandle(IFFHandle *record);

// Pins the record that `value` names for one entry point's call, and
// unpins it when the call returns.
class HandlePin {
public:
    explicit HandlePin(int32_t value);
    ~HandlePin();
    HandlePin(const HandlePin &) = delete;
    HandlePin &operator=(const HandlePin &) = delete;

    // The pinned record; nullptr when the value names no open handle, or
    // one that another call is in.
    [[nodiscard]] IFFHandle *Record() const { return record_; }

private:
    int32_t value_;
    IFFHandle *record_;
};

// Closes the handle `value` names: Status::kParam when it names no open
// handle. A handle no call is in is destroyed at once, with the close
// callback's status; one in use is marked closed and destroyed later.
Status CloseHandle(int32_t value);

}  // namespace tgaiff

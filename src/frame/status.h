// The library's own status type. Statuses and byte counts were both plain
// int32_t; a type of its own keeps them apart, and [[nodiscard]] makes a
// status that nobody looks at a compile error. It turns into the interface's
// int32_t codes only in src/api/.
#pragma once

#include <cstdint>

#include "tgaiff.h"

namespace tgaiff {

enum class [[nodiscard]] Status : int32_t{
    kOk = IFF_OK,
    kParam = IFF_ERR_PARAM,
    kUnsupported = IFF_ERR_UNSUPPORTED,
    kNoSeek = IFF_ERR_NOSEEK,
    kNoMemory = IFF_ERR_NOMEM,
    kData = IFF_ERR_DATA,
    kFormat = IFF_ERR_FORMAT,
    kOpen = IFF_ERR_OPEN,
    kClose = IFF_ERR_CLOSE,
    kRead = IFF_ERR_READ,
    kWrite = IFF_ERR_WRITE,
    kSeek = IFF_ERR_SEEK,
};

// The code a host sees for a status.
[[nodiscard]] constexpr int32_t InterfaceCode(Status status) {
    return static_cast<int32_t>(status);
}

// What a header check found: an acceptable header, one that breaks the
// format, or a valid one describing what the reader does not deliver. The
// host sees IFF_ERR_FORMAT for both refusals.
enum class [[nodiscard]] HeaderVerdict : uint8_t{kAcceptable, kInvalid, kUnsupported};

[[nodiscard]] constexpr Status StatusOf(HeaderVerdict verdict) {
    return verdict == HeaderVerdict::kAcceptable ? Status::kOk : Status::kFormat;
}

}  // namespace tgaiff

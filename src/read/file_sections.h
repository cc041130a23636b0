// The parts of a file being read that the plug-in itself does not
// interpret, delivered as the file stores them: the image ID field, the
// colour map's bytes and the TGA 2.0 extension area. Each request moves the
// file as a palette request does: the next line returns to its own offset.
// A section cut short by the end of the file is kRead, and the host's
// buffer is left as it was.
#pragma once

#include <cstdint>

#include "frame/handle.h"
#include "frame/status.h"

namespace tgaiff {

// The ID field's bytes, as many as the header's byte 0 says.
Status ReadImageId(IFFHandle &handle, uint8_t *into);

// The colour map as stored: mapBytes bytes, 0 when the file has none (and
// then the copy is kUnsupported).
Status ReadMapData(IFFHandle &handle, uint8_t *into);

// Sets `offset` to where the extension area begins when the file ends with
// a footer naming one that lies between the pixels' start and the footer,
// otherwise to 0. Failed reads and seeks are their statuses; a seek callback
// that refuses IFF_SEEK_END means none. ReadExtensionArea copies its
// kTgaExtensionBytes bytes, or is kUnsupported when there is none.
Status FindExtensionArea(IFFHandle &handle, int64_t &offset);
Status ReadExtensionArea(IFFHandle &handle, uint8_t *into);

}  // namespace tgaiff

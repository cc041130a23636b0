// IFFControl: status and line-size queries, the sample mode, the palette,
// the packet rule, the row index, and the file's own fields: the header, the
// image ID, the origin, the colour map's length and bytes, the extension area.
#include <cstring>

#include "frame/handle.h"
#include "frame/handle_registry.h"
#include "frame/status.h"
#include "frame/tga_format.h"
#include "read/file_sections.h"
#include "read/read_color_map.h"
#include "read/row_index.h"
#include "read/unpack_row.h"
#include "tgaiff.h"
#include "write/header_controls.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"
#include "write/write_color_map.h"

namespace tgaiff {

namespace {

// Data pointers come from the host without an alignment promise.
void StoreInt32(void *data, int32_t value) {
    std::memcpy(data, &value, sizeof value);
}
void StoreInt16(void *data, int16_t value) {
    std::memcpy(data, &value, sizeof value);
}

Status SetSampleMode(IFFHandle &handle, int32_t value) {
    // The mode travels in the low 16 bits of the value, sign-extended.
    auto mode = static_cast<int32_t>(static_cast<int16_t>(value & 0xFFFF));
    if (mode < IFF_SAMPLES_RAW || mode > IFF_SAMPLES_SCALED) {
        return Status::kParam;
    }
    handle.sampleMode = mode;
    ComputeLineBytes(handle);
    if (IsReadingHandle(handle)) {
        ChooseRowConversion(handle);
    } else {
        ChooseRowPacking(handle);
    }
    return Status::kOk;
}

Status ExchangePalette(IFFHandle &handle, bool query, void *palette) {
    if (!IsReadingHandle(handle)) {
        return WriteColorMap(handle, static_cast<const uint8_t *>(palette));
    }
    if (query) {
        StoreInt16(palette, static_cast<int16_t>(kPaletteBytes));
        return Status::kOk;
    }
    return ReadColorMap(handle, static_cast<uint8_t *>(palette));
}

Status ExchangePacketRule(IFFHandle &handle, bool query, int32_t value, void *data) {
    if (!query) {
        return ChoosePacketRule(handle, value);
    }
    if (IsReadingHandle(handle) || data == nullptr) {
        return Status::kParam;
    }
    StoreInt16(data, static_cast<int16_t>(handle.write.packetRule));
    return Status::kOk;
}

// The query and the copy hand out the index of the rows passed so far; a
// value above 0 is the size of an index to adopt.
Status ExchangeRowIndex(IFFHandle &handle, bool query, int32_t value, void *data) {
    if (!IsReadingHandle(handle)) {
        return Status::kParam;
    }
    // Uncompressed rows lie at offsets that a seek computes.
    if (handle.compression != IFF_COMPRESS_RLE) {
        return Status::kUnsupported;
    }
    if (data == nullptr) {
        return Status::kParam;
    }
    if (query) {
        StoreInt32(data, RowIndexBytes(handle));
        return Status::kOk;
    }
    if (value == 0) {
        CopyRowIndex(handle, static_cast<uint8_t *>(data));
        return Status::kOk;
    }
    return AdoptRowIndex(handle, static_cast<const uint8_t *>(data), value);
}

Status ExchangeHeader(const IFFHandle &handle, bool query, void *data) {
    if (query) {
        StoreInt16(data, static_cast<int16_t>(kTgaHeaderBytes));
    } else {
        std::memcpy(data, handle.headerBytes, sizeof handle.headerBytes);
    }
    return Status::kOk;
}

Status ExchangeImageId(IFFHandle &handle, bool query, int32_t value, void *data) {
    if (query) {
        // The header's first byte holds the length, when reading and when writing.
        StoreInt16(data, static_cast<int16_t>(DecodeTgaHeader(handle.headerBytes).idLength));
        return Status::kOk;
    }
    return IsReadingHandle(handle) ? ReadImageId(handle, static_cast<uint8_t *>(data))
                                   : SetImageId(handle, value, static_cast<const uint8_t *>(data));
}

Status ExchangeBottomUp(IFFHandle &handle, bool query, int32_t value, void *data) {
    if (!query) {
        return SetBottomUp(handle, value);
    }
    if (IsReadingHandle(handle)) {
        return Status::kParam;
    }
    StoreInt16(data, static_cast<int16_t>(handle.topDown == 0 ? 1 : 0));
    return Status::kOk;
}

Status ExchangeMapLength(IFFHandle &handle, bool query, int32_t value, void *data) {
    if (!query) {
        return SetMapLength(handle, value);
    }
    if (IsReadingHandle(handle) || handle.colorType != IFF_COLOR_PALETTE) {
        return Status::kParam;
    }
    StoreInt16(data, static_cast<int16_t>(MapEntriesOf(handle)));
    return Status::kOk;
}

Status ExchangeMapData(IFFHandle &handle, bool query, void *data) {
    if (!IsReadingHandle(handle)) {
        return Status::kParam;
    }
    if (query) {
        StoreInt32(data, handle.mapBytes);
        return Status::kOk;
    }
    return ReadMapData(handle, static_cast<uint8_t *>(data));
}

Status ExchangeExtension(IFFHandle &handle, bool query, void *data) {
    if (!IsReadingHandle(handle)) {
        return Status::kParam;
    }
    if (!query) {
        return ReadExtensionArea(handle, static_cast<uint8_t *>(data));
    }
    int64_t offset = 0;
    if (const Status status = FindExtensionArea(handle, offset); status != Status::kOk) {
        return status;
    }
    StoreInt16(data, static_cast<int16_t>(offset != 0 ? kTgaExtensionBytes : 0));
    return Status::kOk;
}

// Whether a request needs the data pointer: every one but the settings
// carried in the value, and an image ID of no bytes being written.
[[nodiscard]] bool NeedsData(const IFFHandle &handle, uint32_t request, bool query, int32_t value) {
    switch (request) {
        case IFFCTL_SAMPLEMODE:
            return false;
        case IFFCTL_PACKETS:
        case IFFCTL_BOTTOMUP:
        case IFFCTL_MAPLENGTH:
            return query;
        case IFFCTL_IMAGEID:
            return query || IsReadingHandle(handle) || value != 0;
        default:
            return true;
    }
}

}  // namespace

}  // namespace tgaiff

using namespace tgaiff;

extern "C" IFF_EXPORT int32_t IFF_CALL IFFControl(int32_t handleValue, int32_t code, int32_t value,
                                                  int32_t /*unused*/, void *data) {
    const HandlePin pin(handleValue);
    IFFHandle *handle = pin.Record();
    if (handle == nullptr) {
        return InterfaceCode(Status::kParam);
    }
    const bool query = (code & IFFCTL_QUERY) != 0;
    const auto request = static_cast<uint32_t>(code) & ~static_cast<uint32_t>(IFFCTL_QUERY);
    if (request == IFFCTL_INDEX) {
        return InterfaceCode(ExchangeRowIndex(*handle, query, value, data));
    }
    if (request > IFFCTL_EXTENSION) {
        return InterfaceCode(Status::kUnsupported);
    }
    if (data == nullptr && NeedsData(*handle, request, query, value)) {
        return InterfaceCode(Status::kParam);
    }
    switch (request) {
        case IFFCTL_STATUS:
            StoreInt32(data, InterfaceCode(handle->lastStatus));
            return InterfaceCode(Status::kOk);
        case IFFCTL_LINEBYTES:
            // The interface reports a 16-bit size; longer lines keep their low bits.
            StoreInt16(data, static_cast<int16_t>(handle->lineBytes & 0xFFFF));
            return InterfaceCode(Status::kOk);
        case IFFCTL_PALETTE:
            return InterfaceCode(ExchangePalette(*handle, query, data));
        case IFFCTL_PACKETS:
            return InterfaceCode(ExchangePacketRule(*handle, query, value, data));
        case IFFCTL_HEADER:
            return InterfaceCode(ExchangeHeader(*handle, query, data));
        case IFFCTL_IMAGEID:
            return InterfaceCode(ExchangeImageId(*handle, query, value, data));
        case IFFCTL_BOTTOMUP:
            return InterfaceCode(ExchangeBottomUp(*handle, query, value, data));
        case IFFCTL_MAPLENGTH:
            return InterfaceCode(ExchangeMapLength(*handle, query, value, data));
        case IFFCTL_MAPDATA:
            return InterfaceCode(ExchangeMapData(*handle, query, data));
        case IFFCTL_EXTENSION:
            return InterfaceCode(ExchangeExtension(*handle, query, data));
        default:
            return InterfaceCode(SetSampleMode(*handle, value));
    }
}

#include "write/write_header.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/file_io.h"
#include "frame/tga_format.h"
#include "write/file_start.h"
#include "write/pack_row.h"
#include "write/rle_encode.h"
#include "write/write_color_map.h"

namespace tgaiff {

namespace {

// The header holds width and height in 16 bits, and TGA has no empty image.
constexpr int32_t kMaxDimension = 65535;

// The encoder reads the pixel after the row as zero bytes: one pixel of up to 4.
constexpr int64_t kRowTailBytes = 4;

// Create or empty the file, open it for reading and writing, in binary mode.
constexpr int32_t kCreateFlags = IFF_FILE_BINARY | IFF_FILE_TRUNCATE | IFF_FILE_CREATE | IFF_FILE_READWRITE;

[[nodiscard]] bool IsHeaderDimension(int32_t value) {
    return value >= 1 && value <= kMaxDimension;
}

Status TakeCompression(IFFHandle &handle, int32_t compression) {
    // Compared unsigned: negative codes fall among the unknown ones.
    const auto code = static_cast<uint32_t>(compression);
    if (code == 0) {
        handle.compression = IFF_COMPRESS_NONE;
    } else if (code <= 2) {
        handle.compression = IFF_COMPRESS_RLE;
    } else {
        return code <= 8 ? Status::kUnsupported : Status::kParam;
    }
    return Status::kOk;
}

// Colour types stored with 8-bit samples only; other sample sizes are kParam.
Status TakeEightBitSamples(IFFHandle &handle, int32_t bitsPerSample, int32_t samples) {
    if (bitsPerSample != 8) {
        return Status::kParam;
    }
    handle.samplesPerPixel = samples;
    handle.bitsPerPixel = 8 * samples;
    return Status::kOk;
}

Status TakeColorType(IFFHandle &handle, int32_t bitsPerSample) {
    switch (static_cast<uint32_t>(handle.colorType)) {
        case IFF_COLOR_BILEVEL:
            return Status::kUnsupported;
        case IFF_COLOR_GRAY:
        case IFF_COLOR_PALETTE:
            return TakeEightBitSamples(handle, bitsPerSample, 1);
        case IFF_COLOR_GRAYALPHA:
            // Stored as 16-bit grey pixels, a byte of grey and a byte of alpha.
            return TakeEightBitSamples(handle, bitsPerSample, 2);
        case IFF_COLOR_RGB:
            handle.samplesPerPixel = 3;
            handle.bitsPerPixel = bitsPerSample == 5 ? 16 : 24;
            return Status::kOk;
        case IFF_COLOR_RGBA:
            // Stored as 32-bit pixels only: TGA has no 5-bit samples with alpha.
            return TakeEightBitSamples(handle, bitsPerSample, 4);
        default:
            return Status::kParam;
    }
}

// The header fields that depend on the colour type; false for a type the
// writer cannot store.
[[nodiscard]] bool DescribeImageType(const IFFHandle &handle, TgaHeader &header) {
    const bool rle = handle.compression == IFF_COMPRESS_RLE;
    switch (handle.colorType) {
        case IFF_COLOR_GRAY:
            header.imageType = rle ? kTgaRleGray : kTgaGray;
            return true;
        case IFF_COLOR_GRAYALPHA:
            header.imageType = rle ? kTgaRleGray : kTgaGray;
            header.imageDescriptor = kTgaAlphaBits8;
            return true;
        case IFF_COLOR_PALETTE:
            header.imageType = rle ? kTgaRleColorMapped : kTgaColorMapped;
            header.colorMapType = 1;
            header.colorMapLength = kWrittenMapEntries;
            header.colorMapEntrySize = kWrittenMapEntryBits;
            return true;
        case IFF_COLOR_RGB:
            header.imageType = rle ? kTgaRleTrueColor : kTgaTrueColor;
            return true;
        case IFF_COLOR_RGBA:
            header.imageType = rle ? kTgaRleTrueColor : kTgaTrueColor;
            header.imageDescriptor = kTgaAlphaBits8;
            return true;
        default:
            return false;
    }
}

}  // namespace

Status ValidateWriteInfo(IFFHandle &handle, IFFImageInfo &info) {
    handle.width = info.width;
    handle.height = info.height;
    handle.colorType = info.colorType;
    handle.bitsPerPixel = info.bitsPerSample;

    if (const Status status = TakeCompression(handle, info.compression); status != Status::kOk) {
        return status;
    }
    if (info.bitsPerSample != 8 && info.bitsPerSample != 5) {
        return Status::kUnsupported;
    }
    if (const Status status = TakeColorType(handle, info.bitsPerSample); status != Status::kOk) {
        return status;
    }
    // Last, so every other fault keeps its status; no buffer is then sized
    // from a value the header cannot describe.
    if (!IsHeaderDimension(info.width) || !IsHeaderDimension(info.height)) {
        return Status::kParam;
    }
    info.bottomUp = 0;
    handle.topDown = 1;
    return Status::kOk;
}

Status WriteTgaHeader(IFFHandle &handle, const void *name, int32_t mode) {
    handle.rowBuffer = nullptr;
    handle.write.packetBuffer = nullptr;
    // Mode 2 arrives here with its description validated as for writing, and
    // is refused before anything is obtained.
    if ((mode & ~IFF_OPEN_PROCS) != IFF_OPEN_WRITE) {
        return Status::kUnsupported;
    }
    TgaHeader header{};
    if (!DescribeImageType(handle, header)) {
        return Status::kParam;
    }
    header.imageWidth = static_cast<uint16_t>(handle.width);
    header.imageHeight = static_cast<uint16_t>(handle.height);
    header.pixelDepth = static_cast<uint8_t>(handle.bitsPerPixel);
    header.imageDescriptor |= kTgaTopDown;

    // width is at most 65535 and a pixel at most 4 bytes, so a row is below
    // 2^18 bytes and four of them stay far inside 32 bits.
    const int64_t rowBytes = int64_t{handle.bitsPerPixel} * handle.width / 8;
    handle.fileRowBytes = static_cast<int32_t>(rowBytes);
    ComputeLineBytes(handle);
    ChooseRowPacking(handle);
    ChooseRleEncoder(handle);
    EncodeTgaHeader(header, handle.headerBytes);
    LayOutFileStart(handle);

    // Uncompressed rows are packed several at a time and written in one call.
    handle.transferRows = TransferRowsOf(handle);
    const int64_t rowBufferBytes = rowBytes * handle.transferRows + kRowTailBytes + kEncoderSlackBytes;
    handle.rowBuffer = AllocateBytes(rowBufferBytes);
    if (handle.rowBuffer == nullptr) {
        return Status::kNoMemory;
    }
    std::memset(handle.rowBuffer, 0, static_cast<size_t>(rowBufferBytes));
    // Four rows: more than the worst encoded row, width x (1 + pixel bytes).
    // Only run-length rows are encoded; uncompressed ones go from rowBuffer.
    if (handle.compression == IFF_COMPRESS_RLE) {
        handle.write.packetCapacity = static_cast<int32_t>(4 * rowBytes);
        handle.write.packetBuffer = AllocateBytes(4 * rowBytes + kEncoderSlackBytes);
        if (handle.write.packetBuffer == nullptr) {
            ReleaseBuffers(handle);
            return Status::kNoMemory;
        }
    }

    if (const Status status = OpenFile(handle, name, kCreateFlags); status != Status::kOk) {
        ReleaseBuffers(handle);
        return status;
    }
    // Until the host sends its palette the map reads as black; the pixel data
    // starts behind it either way.
    if (const Status status = WriteFileStart(handle); status != Status::kOk) {
        ReleaseBuffers(handle);
        return status;
    }
    handle.currentLine = 0;
    return Status::kOk;
}

}  // namespace tgaiff

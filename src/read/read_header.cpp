#include "read/read_header.h"

#include <algorithm>

#include "frame/file_io.h"
#include "frame/tga_format.h"
#include "platform/heap.h"
#include "read/rle_decode.h"
#include "read/row_checkpoints.h"
#include "read/unpack_row.h"

namespace tgaiff {

namespace {

// A run-length packet covers at most 128 pixels and puts at least one into
// the row it starts in, so at most 127 continue into the next row.
constexpr int32_t kPacketPixels = 128;
constexpr int32_t kCarryPixels = kPacketPixels - 1;

// Colour type, samples and compression from the image type; false for types
// the reader does not know.
[[nodiscard]] bool ClassifyImageType(IFFHandle &handle, uint8_t imageType, uint8_t pixelDepth) {
    switch (imageType) {
        case kTgaColorMapped:
        case kTgaRleColorMapped:
            handle.colorType = IFF_COLOR_PALETTE;
            handle.samplesPerPixel = 1;
            break;
        case kTgaGray:
        case kTgaRleGray:
            // Grey with alpha is stored as 16-bit pixels: grey, then alpha.
            handle.colorType = pixelDepth == 16 ? IFF_COLOR_RGBA : IFF_COLOR_GRAY;
            handle.samplesPerPixel = pixelDepth == 16 ? 4 : 1;
            break;
        case kTgaTrueColor:
        case kTgaRleTrueColor:
            handle.colorType = pixelDepth > 24 ? IFF_COLOR_RGBA : IFF_COLOR_RGB;
            handle.samplesPerPixel = pixelDepth > 24 ? 4 : 3;
            break;
        default:
            return false;
    }
    handle.compression = imageType >= kTgaRleColorMapped ? IFF_COMPRESS_RLE : IFF_COMPRESS_NONE;
    return true;
}

// The depths the row conversion delivers for each kind of image. Anything
// else would make the bytes written per line disagree with the line size.
[[nodiscard]] bool IsDeliverableDepth(const TgaHeader &header) {
    switch (header.imageType) {
        case kTgaColorMapped:
        case kTgaRleColorMapped:
            if (header.colorMapType != 0) {
                uint8_t entry = header.colorMapEntrySize;
                if (entry != 8 && entry != 15 && entry != 16 && entry != 24 && entry != 32) {
                    return false;
                }
            }
            return header.pixelDepth == 8;
        case kTgaGray:
        case kTgaRleGray:
            return header.pixelDepth == 8 || header.pixelDepth == 16;
        default:
            return header.pixelDepth == 15 || header.pixelDepth == 16 || header.pixelDepth == 24 ||
                   header.pixelDepth == 32;
    }
}

[[nodiscard]] int32_t BitsPerSample(const IFFHandle &handle) {
    // Every image read with alpha has 8-bit samples, grey with alpha included.
    if (handle.colorType == IFF_COLOR_RGBA) {
        return 8;
    }
    return handle.samplesPerPixel == 1 ? handle.bitsPerPixel : handle.bitsPerPixel / handle.samplesPerPixel;
}

[[nodiscard]] uint8_t *AllocateBytes(int32_t count) {
    return static_cast<uint8_t *>(PlatformAllocate(static_cast<size_t>(count)));
}

// Buffer sizes follow from the header alone. The header's 16-bit width and
// 32-bit pixels bound a row at 65535 x 4 bytes, so every size below stays far
// inside 32 bits whatever the file claims.
[[nodiscard]] int32_t ObtainReadBuffers(IFFHandle &handle) {
    handle.pixelBytes = handle.bitsPerPixel / 8;
    handle.fileRowBytes = handle.width * handle.pixelBytes;
    handle.refillThreshold = 2 * handle.fileRowBytes;
    // Room for the largest packet, a raw one of 128 pixels, however narrow the row.
    handle.packetCapacity = std::max(4 * handle.fileRowBytes, 1 + kPacketPixels * handle.pixelBytes);
    handle.rowBuffer = AllocateBytes(handle.fileRowBytes + kBufferSlackBytes);
    handle.packetBuffer =
        handle.rowBuffer == nullptr ? nullptr : AllocateBytes(handle.packetCapacity + kBufferSlackBytes);
    handle.carryBuffer =
        handle.packetBuffer == nullptr ? nullptr : AllocateBytes(kCarryPixels * handle.pixelBytes);
    if (handle.carryBuffer == nullptr) {
        ReleaseBuffers(handle);
        return IFF_ERR_NOMEM;
    }
    // Only a run-length image needs checkpoints to seek.
    if (handle.compression == IFF_COMPRESS_RLE && ObtainRowCheckpoints(handle) != IFF_OK) {
        ReleaseBuffers(handle);
        return IFF_ERR_NOMEM;
    }
    RestartPacketStream(handle, handle.dataOffset, 0);
    ChooseRleDecoder(handle);
    handle.pendingSkip = 0;
    return IFF_OK;
}

}  // namespace

int32_t ReadTgaHeader(IFFHandle &handle, const void *name) {
    handle.file = handle.procs.open(name, IFF_FILE_BINARY, IFF_FILE_PERMISSION);
    if (handle.file < 0) {
        return IFF_ERR_OPEN;
    }
    uint8_t bytes[kTgaHeaderBytes];
    if (ReadExactly(handle, bytes, kTgaHeaderBytes) != IFF_OK) {
        return IFF_ERR_READ;
    }
    const TgaHeader header = DecodeTgaHeader(bytes);

    handle.tgaImageType = header.imageType;
    if (!ClassifyImageType(handle, header.imageType, header.pixelDepth)) {
        return IFF_ERR_FORMAT;
    }
    handle.width = header.imageWidth;
    handle.height = header.imageHeight;
    handle.topDown = (header.imageDescriptor & kTgaTopDown) != 0 ? 1 : 0;
    handle.leftToRight = (header.imageDescriptor & kTgaRightToLeft) != 0 ? 0 : 1;
    if (handle.width == 0 || handle.height == 0) {
        return IFF_ERR_FORMAT;
    }
    if (!IsDeliverableDepth(header)) {
        return IFF_ERR_FORMAT;
    }
    // 15-bit pixels occupy two bytes with the top bit unused: read them as 16.
    handle.bitsPerPixel = header.pixelDepth == 15 ? 16 : header.pixelDepth;

    if (header.idLength != 0 && SeekFile(handle, header.idLength, IFF_SEEK_CUR) != IFF_OK) {
        return IFF_ERR_SEEK;
    }
    if (header.colorMapType != 0) {
        // A position the callback cannot report is as much a failed seek as
        // a failed skip, and would misplace every later map read.
        if (TellFile(handle, &handle.mapOffset) != IFF_OK) {
            return IFF_ERR_SEEK;
        }
        handle.mapBytes = header.colorMapLength * ((header.colorMapEntrySize + 7) / 8);
        handle.mapFirstEntry = header.colorMapFirstEntry;
        handle.mapEntryBits = header.colorMapEntrySize;
        if (SeekFile(handle, handle.mapBytes, IFF_SEEK_CUR) != IFF_OK) {
            return IFF_ERR_SEEK;
        }
    }
    if (TellFile(handle, &handle.dataOffset) != IFF_OK) {
        return IFF_ERR_SEEK;
    }
    handle.currentLine = 0;
    int32_t status = ObtainReadBuffers(handle);
    if (status != IFF_OK) {
        return status;
    }
    ComputeLineBytes(handle);
    ChooseRowConversion(handle);
    return IFF_OK;
}

void FillImageInfo(IFFImageInfo &info, const IFFHandle &handle) {
    info.width = handle.width;
    info.height = handle.height;
    info.colorType = handle.colorType;
    info.bitsPerSample = BitsPerSample(handle);
    info.compression = handle.compression;
    info.bottomUp = handle.topDown == 0 ? 1 : 0;
}

}  // namespace tgaiff

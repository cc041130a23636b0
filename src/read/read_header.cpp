#include "read/read_header.h"

#include <algorithm>
#include <cstring>

#include "frame/buffers.h"
#include "frame/file_io.h"
#include "frame/tga_format.h"
#include "read/rle_decode.h"
#include "read/row_checkpoints.h"
#include "read/unpack_row.h"

namespace tgaiff {

namespace {

// A packet puts at least one pixel into the row it starts in, so at most 127
// continue into the next row.
constexpr int32_t kCarryPixels = kPacketPixels - 1;

// The buffer a seek back reads into holds this many uncompressed rows, at
// most kWindowBytes unless a refill's capacity is larger still.
constexpr int32_t kWindowRows = 16;
constexpr int32_t kWindowBytes = 256 << 10;

// Colour type, samples and compression from the image type, which the
// header's judgement has accepted.
void ClassifyImageType(IFFHandle &handle, uint8_t imageType, uint8_t pixelDepth) {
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
        default:
            handle.colorType = pixelDepth > 24 ? IFF_COLOR_RGBA : IFF_COLOR_RGB;
            handle.samplesPerPixel = pixelDepth > 24 ? 4 : 3;
            break;
    }
    handle.compression = imageType >= kTgaRleColorMapped ? IFF_COMPRESS_RLE : IFF_COMPRESS_NONE;
}

// The image types the reader delivers; the format defines three more that it
// does not: no image data, and the two Huffman-compressed kinds.
HeaderVerdict CheckImageType(uint8_t imageType) {
    switch (imageType) {
        case kTgaColorMapped:
        case kTgaRleColorMapped:
        case kTgaGray:
        case kTgaRleGray:
        case kTgaTrueColor:
        case kTgaRleTrueColor:
            return HeaderVerdict::kAcceptable;
        case kTgaNoImageData:
        case kTgaHuffmanColorMapped:
        case kTgaHuffmanQuadtree:
            return HeaderVerdict::kUnsupported;
        default:
            return HeaderVerdict::kInvalid;
    }
}

[[nodiscard]] bool IsMapEntrySize(uint8_t bits) {
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The depths the row conversion delivers for each kind of image. Anything
// else would make the bytes written per line disagree with the line size:
// a depth the format allows for the kind is unsupported, any other invalid.
HeaderVerdict CheckDepth(const TgaHeader &header) {
    const uint8_t depth = header.pixelDepth;
    switch (header.imageType) {
        case kTgaColorMapped:
        case kTgaRleColorMapped:
            if (header.colorMapType != 0 && !IsMapEntrySize(header.colorMapEntrySize)) {
                return HeaderVerdict::kInvalid;
            }
            if (depth == 8) {
                return HeaderVerdict::kAcceptable;
            }
            // Indices of 16 bits are valid TGA, for maps beyond 256 entries.
            return depth == 16 ? HeaderVerdict::kUnsupported : HeaderVerdict::kInvalid;
        case kTgaGray:
        case kTgaRleGray:
            return depth == 8 || depth == 16 ? HeaderVerdict::kAcceptable : HeaderVerdict::kInvalid;
        default:
            return depth == 15 || depth == 16 || depth == 24 || depth == 32 ? HeaderVerdict::kAcceptable
                                                                            : HeaderVerdict::kInvalid;
    }
}

[[nodiscard]] int32_t BitsPerSample(const IFFHandle &handle) {
    // Every image read with alpha has 8-bit samples, grey with alpha included.
    if (handle.colorType == IFF_COLOR_RGBA) {
        return 8;
    }
    return handle.samplesPerPixel == 1 ? handle.bitsPerPixel : handle.bitsPerPixel / handle.samplesPerPixel;
}

// The packet stream of a run-length image: the read-ahead buffer, the carry
// and a checkpoint a row. An uncompressed image reads its rows straight into
// rowBuffer and has none of them.
Status ObtainPacketStream(IFFHandle &handle) {
    ReadStream &stream = handle.read;
    stream.refillThreshold = 2 * handle.fileRowBytes;
    // Packets are read ahead in transfers of kTransferBytes, as uncompressed
    // rows are, or of four rows where rows are wider, so that a read callback
    // serves many rows of a narrow image and not two. No more than the image's
    // largest encoding (every pixel a raw packet of its own), so that a small
    // image keeps a small buffer; and room for the largest packet, a raw one
    // of 128 pixels, however narrow the row.
    const int64_t largestEncoding = int64_t{handle.width} * handle.height * (1 + handle.pixelBytes);
    stream.packetCapacity = std::max(
        {4 * handle.fileRowBytes, static_cast<int32_t>(std::min<int64_t>(kTransferBytes, largestEncoding)),
         1 + kPacketPixels * handle.pixelBytes});
    // A seek back to a run-length row reads the rows before it in the same
    // call, so that the seeks back after it find their bytes buffered: room
    // for more rows than a refill, where that stays small, and for the
    // largest packet besides, which the row's end is reckoned to run into.
    stream.windowCapacity =
        std::max(stream.packetCapacity, std::min(kWindowRows * handle.fileRowBytes, kWindowBytes)) + 1 +
        kPacketPixels * handle.pixelBytes;
    stream.packetBuffer = AllocateBytes(int64_t{stream.windowCapacity} + kBufferSlackBytes);
    stream.carryBuffer =
        stream.packetBuffer == nullptr ? nullptr : AllocateBytes(int64_t{kCarryPixels} * handle.pixelBytes);
    if (stream.carryBuffer == nullptr) {
        return Status::kNoMemory;
    }
    // The decoder reads whole blocks past the valid packet bytes and masks
    // what it does not use; defined bytes there keep memory checkers from
    // taking the masked ones for pixels.
    std::memset(stream.packetBuffer, 0, static_cast<size_t>(stream.windowCapacity) + kBufferSlackBytes);
    return ObtainRowCheckpoints(handle);
}

// Buffer sizes follow from the header alone. The header's 16-bit width and
// 32-bit pixels bound a row at 65535 x 4 bytes, so every size below stays far
// inside 32 bits whatever the file claims.
Status ObtainReadBuffers(IFFHandle &handle) {
    handle.pixelBytes = handle.bitsPerPixel / 8;
    handle.fileRowBytes = handle.width * handle.pixelBytes;
    // Uncompressed rows are read several at a time and converted from
    // rowBuffer.
    handle.transferRows = TransferRowsOf(handle);
    handle.rowBuffer = AllocateBytes(int64_t{handle.fileRowBytes} * handle.transferRows + kBufferSlackBytes);
    if (handle.rowBuffer == nullptr) {
        return Status::kNoMemory;
    }
    if (handle.compression == IFF_COMPRESS_RLE) {
        if (const Status status = ObtainPacketStream(handle); status != Status::kOk) {
            ReleaseBuffers(handle);
            return status;
        }
    }
    RestartPacketStream(handle, handle.dataOffset, 0, 0);
    ChooseRleDecoder(handle);
    handle.read.pendingSkip = 0;
    return Status::kOk;
}

// Records where the map and the pixel data begin, behind the header and the
// image ID, and skips to the pixel data. The offsets follow from the header
// alone: every later map read and row transfer seeks to them, so they never
// rest on a position the callback reported.
Status LocateMapAndData(IFFHandle &handle, const TgaHeader &header) {
    const int64_t afterId = kTgaHeaderBytes + header.idLength;
    if (header.colorMapType != 0) {
        handle.mapOffset = afterId;
        handle.mapBytes = header.colorMapLength * MapEntryBytes(header.colorMapEntrySize);
        handle.mapFirstEntry = header.colorMapFirstEntry;
        handle.mapEntryBits = header.colorMapEntrySize;
    }
    handle.dataOffset = afterId + handle.mapBytes;
    // The header read leaves the file right behind the header.
    if (handle.dataOffset == kTgaHeaderBytes) {
        return Status::kOk;
    }
    return SeekFile(handle, handle.dataOffset, IFF_SEEK_SET);
}

// Takes the fields of an accepted header into the record.
void TakeHeader(IFFHandle &handle, const TgaHeader &header) {
    handle.tgaImageType = header.imageType;
    ClassifyImageType(handle, header.imageType, header.pixelDepth);
    handle.width = header.imageWidth;
    handle.height = header.imageHeight;
    handle.topDown = (header.imageDescriptor & kTgaTopDown) != 0 ? 1 : 0;
    handle.leftToRight = (header.imageDescriptor & kTgaRightToLeft) != 0 ? 0 : 1;
    // 15-bit pixels occupy two bytes with the top bit unused: read them as 16.
    handle.bitsPerPixel = header.pixelDepth == 15 ? 16 : header.pixelDepth;
}

}  // namespace

// The checks run in the order that decides which refusal a header with
// several faults gets.
HeaderVerdict JudgeTgaHeader(const TgaHeader &header) {
    if (const HeaderVerdict verdict = CheckImageType(header.imageType);
        verdict != HeaderVerdict::kAcceptable) {
        return verdict;
    }
    // TGA has no empty image.
    if (header.imageWidth == 0 || header.imageHeight == 0) {
        return HeaderVerdict::kInvalid;
    }
    return CheckDepth(header);
}

Status ReadTgaHeader(IFFHandle &handle, const void *name) {
    if (const Status status = OpenFile(handle, name, IFF_FILE_BINARY); status != Status::kOk) {
        return status;
    }
    uint8_t bytes[kTgaHeaderBytes];
    if (const Status status = ReadExactly(handle, bytes, kTgaHeaderBytes); status != Status::kOk) {
        return status;
    }
    const TgaHeader header = DecodeTgaHeader(bytes);
    std::memcpy(handle.read.headerBytes, bytes, sizeof bytes);
    if (const Status status = StatusOf(JudgeTgaHeader(header)); status != Status::kOk) {
        return status;
    }
    std::memcpy(handle.headerBytes, bytes, sizeof bytes);
    TakeHeader(handle, header);
    if (const Status status = LocateMapAndData(handle, header); status != Status::kOk) {
        return status;
    }
    handle.currentLine = 0;
    // Lines go in order from the first row until a seek.
    handle.readAhead = 1;
    if (const Status status = ObtainReadBuffers(handle); status != Status::kOk) {
        return status;
    }
    ComputeLineBytes(handle);
    ChooseRowConversion(handle);
    return Status::kOk;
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

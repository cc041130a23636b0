/* The public header, compiled as strict C99: a host written in C sees the
 * same records and constants as the plug-in. */
#include "tgaiff.h"

#include "public_header_c99.h"

/* Uses the header's records, constants and functions from C and stores what it finds as plain
   ints, which the C++ test compares with its own values. NoOpen refuses each call with -1. It
   follows the calling convention and parameter list of the open callback, so the initializer of
   the procs table also checks that type in C. */
static int32_t IFF_CALL NoOpen(const void *name, int32_t flags, int32_t permission) {
    (void)name;
    (void)flags;
    (void)permission;
    return -1;
}

void DescribePublicHeaderInC(PublicHeaderFacts *facts) {
    IFFFileProcs procs = {NoOpen, 0, 0, 0, 0};
    IFFFileProcs64 procs64 = {NoOpen, 0, 0, 0, 0};
    facts->imageInfoBytes = (int)sizeof(IFFImageInfo);
    facts->fileProcsBytes = (int)sizeof(IFFFileProcs);
    facts->fileProcs64Bytes = (int)sizeof(IFFFileProcs64);
    facts->statusSum = IFF_OK + IFF_ERR_PARAM + IFF_ERR_UNSUPPORTED + IFF_ERR_NOSEEK + IFF_ERR_NOMEM +
                       IFF_ERR_DATA + IFF_ERR_FORMAT + IFF_ERR_OPEN + IFF_ERR_CLOSE + IFF_ERR_READ +
                       IFF_ERR_WRITE + IFF_ERR_SEEK;
    facts->openedWithNoFile = IFFOpen(&procs, IFF_OPEN_READ | IFF_OPEN_PROCS, 0);
    facts->opened64WithNoFile = IFFOpen(&procs64, IFF_OPEN_READ | IFF_OPEN_PROCS64, 0);
    facts->controlCodes =
        IFFCTL_STATUS + IFFCTL_LINEBYTES + IFFCTL_PALETTE + IFFCTL_SAMPLEMODE + IFFCTL_QUERY;
    facts->otherConstants = IFF_COLOR_BILEVEL + IFF_COLOR_GRAY + IFF_COLOR_PALETTE + IFF_COLOR_RGB +
                            IFF_COLOR_RGBA + IFF_COMPRESS_NONE + IFF_COMPRESS_RLE + IFF_SAMPLES_RAW +
                            IFF_SAMPLES_UNSCALED + IFF_SAMPLES_SHIFTED + IFF_SAMPLES_REPLICATED +
                            IFF_OPEN_READ + IFF_OPEN_WRITE + IFF_OPEN_PROCS + IFF_OPEN_PROCS64;
    facts->refusedHandleZero = IFFClose(0) + IFFGetLine(0, 1, 0) + IFFPutLine(0, 1, 0) + IFFSeek(0, 0) +
                               IFFControl(0, IFFCTL_STATUS, 0, 0, 0);
}

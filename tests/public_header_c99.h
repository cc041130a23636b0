/* What the strict-C99 translation unit learned from the public header. */
#ifndef PUBLIC_HEADER_C99_H
#define PUBLIC_HEADER_C99_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PublicHeaderFacts {
    int imageInfoBytes;
    int fileProcsBytes;
    int fileProcs64Bytes;
    int statusSum;
    int openedWithNoFile;
    int opened64WithNoFile;
    int controlCodes;
    int otherConstants;
    int refusedHandleZero;
} PublicHeaderFacts;

void DescribePublicHeaderInC(PublicHeaderFacts *facts);

#ifdef __cplusplus
}
#endif

#endif

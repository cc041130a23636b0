// The public header means the same in C and in C++.
#include <gtest/gtest.h>

#include "public_header_c99.h"
#include "tgaiff.h"

namespace {

TEST(PublicHeaderTest, CAndCxxAgree) {
    PublicHeaderFacts facts{};
    DescribePublicHeaderInC(&facts);
    EXPECT_EQ(facts.imageInfoBytes, static_cast<int>(sizeof(IFFImageInfo)));
    EXPECT_EQ(sizeof(IFFImageInfo), 7 * sizeof(int32_t));
    EXPECT_EQ(facts.fileProcsBytes, static_cast<int>(sizeof(IFFFileProcs)));
    EXPECT_EQ(facts.fileProcs64Bytes, static_cast<int>(sizeof(IFFFileProcs64)));
    EXPECT_EQ(sizeof(IFFFileProcs64), sizeof(IFFFileProcs)) << "five pointers, the same slots";
    EXPECT_EQ(facts.statusSum, 0 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12);
    EXPECT_EQ(facts.openedWithNoFile, -IFF_ERR_PARAM) << "no description";
    EXPECT_EQ(facts.opened64WithNoFile, -IFF_ERR_PARAM) << "no description";
    EXPECT_EQ(facts.controlCodes, 0 + 1 + 2 + 3 + 0x8000);
    EXPECT_EQ(facts.otherConstants, (0 + 1 + 2 + 3 + 5) + (0 + 2) + (0 + 1 + 2 + 3) + (0 + 1 + 0x80 + 0x40));
    EXPECT_EQ(facts.refusedHandleZero, 5 * IFF_ERR_PARAM);
}

}  // namespace

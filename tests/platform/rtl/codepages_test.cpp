#include "platform/rtl/codepages.h"

#include <gtest/gtest.h>

namespace {

// Every byte a page defines reads as a character that the page writes back as that byte; what the
// page lacks is refused.
TEST(CodePages, EveryDefinedByteRoundTripsAndMissingCharactersAreRefused) {
    for (const int Page : {1251, 1252}) {
        for (int B = 0; B < 256; ++B) {
            const QChar C = CodePageByteToChar(static_cast<unsigned char>(B), Page);
            if (C.unicode() == 0xFFFD) continue;
            unsigned char Back = 0;
            ASSERT_TRUE(CharToCodePageByte(C, Page, Back)) << Page << ' ' << B;
            EXPECT_EQ(Back, B) << Page;
        }
    }
    struct Missing {
        char16_t C;
        int Page;
    };
    unsigned char B = 0;
    for (const Missing M : {Missing{u'À', 1251}, Missing{u'Ж', 1252}, Missing{0x0400, 1251}, Missing{0x0450, 1251},
                            Missing{0xFFFD, 1251}, Missing{0x4E2D, 1252}})
        EXPECT_FALSE(CharToCodePageByte(QChar(M.C), M.Page, B)) << int(M.C);
}

}  // namespace

#include "grid/addons/zipprovidervz.h"

#include "platform/office/zipfile.h"
#include "platform/rtl/streams.h"
#include "support/testutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

TBytesStream* Text(TBytesStream& S, const char* Data) {
    S.WriteBuffer(Data, Integer(std::strlen(Data)));
    return &S;
}

String Member(const TZipFile& Zip, const String& Name) {
    const TZipBytes B = Zip.Read(Name);
    return String::fromUtf8(reinterpret_cast<const char*>(B.data()), qsizetype(B.size()));
}

TEST(ZipProvider, ArchivesInMemoryAndInFilesKeepTheirEntriesInOrder) {
    RegisterZipFileProviderVz();
    ASSERT_NE(ZipFileProviderClass(), nullptr);
    TOwned<TCustomFileZipingProviderVz> P = ZipFileProviderClass()();
    for (int Round = 0; Round < 2; ++Round) {  // a finished provider starts again
        P->InitZipFile(String());
        EXPECT_EQ(sdelka::test::MessageOf<Exception>([&] { P->InitZipFile(String()); }), u"ZipFile is already Initialized."_S);
        TBytesStream A, B;
        P->AddFile(Text(A, "первый"), u"xl/one.xml"_S);
        P->AddFile(Text(B, "second"), u"two.txt"_S);
        TBytesStream Out;
        P->FinalizeZipFile(&Out);
        TZipFile Zip;
        Zip.Open(Out.Bytes());
        EXPECT_EQ(Zip.FileNames(), (std::vector<String>{u"xl/one.xml"_S, u"two.txt"_S}));
        EXPECT_EQ(Zip.Compression(0), zcDeflate);
        EXPECT_EQ(Member(Zip, u"xl/one.xml"_S), u"первый"_S);
    }

    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"a.zip"_S);
    P->InitZipFile(Name);
    TBytesStream C;
    P->AddFile(Text(C, "c"), u"c.txt"_S);
    EXPECT_FALSE(QFile::exists(Name)) << "the file appears only when finished";
    P->FinalizeZipFile();
    TZipFile Zip;
    Zip.Open(Name, zmRead);
    EXPECT_EQ(Member(Zip, u"c.txt"_S), u"c"_S);

    UnregisterZipFileProviderVz();
    EXPECT_EQ(ZipFileProviderClass(), nullptr);
}

}  // namespace

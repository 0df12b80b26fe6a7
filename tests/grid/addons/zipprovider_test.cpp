#include "grid/addons/zipprovidervz.h"

#include "platform/office/zipfile.h"
#include "platform/rtl/streams.h"
#include "support/testutil.h"
#include "support/tools.h"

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

// Another program's zip reader takes the archive: every entry checks out, in the order added,
// deflated, with its bytes (an empty entry and a path with a Cyrillic name included).
TEST(ZipProvider, AnotherReaderTakesTheArchive) {
    TOwned<TCustomFileZipingProviderVz> P = TSystemZipFileProviderVz::CreateInstance();
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"parts.zip"_S);
    P->InitZipFile(Name);
    TBytesStream A, B, C;
    QByteArray Big;
    for (int I = 0; I < 5000; ++I) Big += QByteArray::number(I % 97) + ' ';
    B.WriteBuffer(Big.constData(), Integer(Big.size()));
    B.SetPosition(B.Size());  // the whole content goes in wherever the stream stands
    P->AddFile(Text(A, "<?xml version=\"1.0\"?><a/>"), u"xl/worksheets/sheet1.xml"_S);
    P->AddFile(&B, u"data/числа.txt"_S);
    P->AddFile(&C, u"empty.bin"_S);
    P->FinalizeZipFile();
    const char* Script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.compress_type, i.file_size, len(z.read(i)))\n";
    const sdelka::test::TRun R = sdelka::test::RunTool(u"python3"_S, {u"-c"_S, String::fromUtf8(Script), Name});
    ASSERT_EQ(R.Code, 0) << R.Err.constData();
    const String Expected = u"xl/worksheets/sheet1.xml 8 25 25\ndata/числа.txt 8 "_S + String::number(Big.size()) +
                            u" "_S + String::number(Big.size()) + u"\nempty.bin 8 0 0\n"_S;
    EXPECT_EQ(String::fromUtf8(R.Out), Expected);
}

// An archive whose file cannot be written (not created, a write failing midway, the last flush
// failing) raises and leaves the file that stood under the name as it was; the provider then
// starts again.
TEST(ZipProvider, AnArchiveThatCannotBeWrittenLeavesTheOldFile) {
    QTemporaryDir Dir;
    const String Name = Dir.filePath(u"old.zip"_S);
    {
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write("old");
    }
    struct TCase {
        const char* What;
        TSafeFileFault Fault;
    } Cases[] = {{"create", {true, -1, false, 28}}, {"write", {false, 10, false, 28}}, {"flush", {false, -1, true, 28}}};
    TOwned<TCustomFileZipingProviderVz> P = TSystemZipFileProviderVz::CreateInstance();
    for (const TCase& C : Cases) {
        SetSafeFileFault(C.Fault);
        bool Raised = false;
        try {
            P->InitZipFile(Name);
            TBytesStream A;
            P->AddFile(Text(A, "<?xml version=\"1.0\"?><a/>"), u"a.xml"_S);
            P->FinalizeZipFile();
        } catch (const Exception&) {
            Raised = true;
        }
        ClearSafeFileFault();
        EXPECT_TRUE(Raised) << C.What;
        QFile Old(Name);
        ASSERT_TRUE(Old.open(QIODevice::ReadOnly)) << C.What;
        EXPECT_EQ(Old.readAll(), QByteArray("old")) << C.What;
        // finishing the failed archive raises its failure again, and frees the provider for the next
        try {
            P->FinalizeZipFile();
        } catch (const Exception&) {
        }
        P->InitZipFile(String());
        TBytesStream B, Out;
        P->AddFile(Text(B, "b"), u"b.txt"_S);
        P->FinalizeZipFile(&Out);
        TZipFile Zip;
        Zip.Open(Out.Bytes());
        EXPECT_EQ(Member(Zip, u"b.txt"_S), u"b"_S) << C.What;
    }
}

}  // namespace

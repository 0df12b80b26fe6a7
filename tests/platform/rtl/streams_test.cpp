/*
 * Exercises the stream classes through memory, file, string and byte storage, and then the saver
 * that replaces a file only on commit. Plain Read and Write report how much they moved, while
 * ReadBuffer and WriteBuffer turn a short count into an exception. CopyFrom and the load and save
 * calls are checked for where they start and what they leave behind. File tests work in a
 * temporary folder that is deleted when its QTemporaryDir goes out of scope. The last tests check
 * that a failed or abandoned save leaves the old file alone and that links survive a save.
 */
#include "platform/rtl/streams.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/lists.h"
#include "support/safefile_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The caller owns the result. It is rewound because writing leaves the position at the end, where
// a read would return nothing. The length comes from strlen, so the text cannot contain a zero
// byte.
TOwned<TMemoryStream> MemoryWith(const char* text) {
    auto s = NewOwned<TMemoryStream>();
    s->WriteBuffer(text, static_cast<Integer>(std::strlen(text)));
    s->SetPosition(0);
    return s;
}

// Takes the whole buffer whatever the position is, and does not move it. Latin-1 maps each byte to
// one character, so no byte is lost or merged.
String Contents(TMemoryStream& s) {
    return QString::fromLatin1(static_cast<const char*>(s.Memory()), static_cast<qsizetype>(s.Size()));
}

// A stream that accepts at most Limit bytes in all, as a full disk would.
class TLimitedStream : public TMemoryStream {
public:
    explicit TLimitedStream(Integer ALimit) : Limit(ALimit) {}
    // Cuts Count to the room left, so with Limit 4 and Size 4 a one-byte write returns 0 and
    // WriteBuffer raises. Room is counted from Size, not from the position. The lower bound of 0
    // keeps a negative count from reaching the base class if Size ever exceeds Limit.
    Integer Write(const void* Buffer, Integer Count) override {
        Integer n = std::min<Integer>(Count, Limit - static_cast<Integer>(Size()));
        return TMemoryStream::Write(Buffer, std::max<Integer>(n, 0));
    }
    Integer Limit;
};

}  // namespace

TEST(StreamTest, ShortTransfersRaiseReadAndWriteErrors) {
    auto s = MemoryWith("abc");
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, 8), 3);  // Read itself just reports what it got
    // Two of the three bytes remain from here, so asking for 3 must fail.
    s->SetPosition(1);
    try {
        s->ReadBuffer(buf, 3);
        FAIL() << "no EReadError";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }

    TLimitedStream limited(4);
    limited.WriteBuffer("abcd", 4);
    try {
        limited.WriteBuffer("e", 1);
        FAIL() << "no EWriteError";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream write error"));
    }
    // Zero-byte transfers never fail, even at the end.
    EXPECT_NO_THROW(s->ReadBuffer(buf, 0));
    EXPECT_NO_THROW(limited.WriteBuffer("", 0));
}

TEST(StreamTest, CopyFromZeroCopiesTheWholeSourceFromItsStart) {
    auto src = MemoryWith("0123456789");
    // A count of 0 has to ignore this position; otherwise only "789" would be copied.
    src->SetPosition(7);
    TMemoryStream dst;
    dst.WriteBuffer(">", 1);
    // The result counts the copied bytes only. dst ends with 11, because its own ">" stays in
    // front.
    EXPECT_EQ(dst.CopyFrom(src.get(), 0), 10);
    EXPECT_EQ(Contents(dst), QStringLiteral(">0123456789"));
    EXPECT_EQ(src->Position(), 10);

    // A count copies from the source's position; more than it has raises EReadError.
    src->SetPosition(2);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(src.get(), 3), 3);
    EXPECT_EQ(Contents(part), QStringLiteral("234"));
    // The source now stands at 5 with five bytes left, far fewer than 100.
    EXPECT_THROW(part.CopyFrom(src.get(), 100), EReadError);
}

TEST(StreamTest, CopyFromLargerThanOneBufferKeepsEveryByte) {
    TMemoryStream src;
    std::vector<Byte> data(200000);
    // i * 7 alone repeats every 256 bytes. Adding i / 256 makes neighbouring blocks differ: byte 0
    // is 0 and byte 256 is 1, so a copy that slips by one block is noticed.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Byte>(i * 7 + i / 256);
    src.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
    TMemoryStream dst;
    dst.CopyFrom(&src, 0);
    ASSERT_EQ(dst.Size(), static_cast<Int64>(data.size()));
    EXPECT_EQ(std::memcmp(dst.Memory(), data.data(), data.size()), 0);
}

TEST(MemoryStreamTest, SeekPastEndWriteFillsGapAndSetSizeKeepsData) {
    TMemoryStream s;
    s.WriteBuffer("ab", 2);
    // The offset is added to the end: 2 + 3 = 5.
    EXPECT_EQ(s.Seek(3, soEnd), 5);
    EXPECT_EQ(s.Size(), 2);  // seeking alone does not grow the stream
    char buf[4];
    EXPECT_EQ(s.Read(buf, 4), 0);
    // The byte lands at index 5, so the size becomes 6 and indexes 2 to 4 must read as zeros.
    s.WriteBuffer("z", 1);
    ASSERT_EQ(s.Size(), 6);
    // The explicit length is needed because the data contains zero bytes, at which a plain C
    // string would stop.
    EXPECT_EQ(QByteArray(static_cast<const char*>(s.Memory()), 6), QByteArray("ab\0\0\0z", 6));

    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);  // clamped to the new end
    // Growing does not move the position, which stays at 3. Only the three old bytes are compared
    // afterwards.
    s.SetSize(10);
    EXPECT_EQ(QByteArray(static_cast<const char*>(s.Memory()), 3), QByteArray("ab\0", 3));
    EXPECT_EQ(s.Position(), 3);

    // Negative positions read and write nothing.
    s.SetPosition(-1);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(s.Read(buf, 1), 0);

    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(MemoryStreamTest, FileRoundTripAndLoadFromStreamReadsFromStart) {
    QTemporaryDir dir;
    const String name = dir.filePath(QStringLiteral("data.bin"));
    auto s = MemoryWith("hello, world");
    s->SaveToFile(name);

    TMemoryStream loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(Contents(loaded), QStringLiteral("hello, world"));
    EXPECT_EQ(loaded.Position(), 0);

    // LoadFromStream must rewind the source itself, or the copy would begin at the comma.
    s->SetPosition(5);
    TMemoryStream copy;
    copy.LoadFromStream(s.get());
    EXPECT_EQ(Contents(copy), QStringLiteral("hello, world"));
}

TEST(FileStreamTest, OpenAndCreateFailuresNameTheFileAndTheReason) {
    QTemporaryDir dir;
    const String missing = dir.filePath(QStringLiteral("missing.txt"));
    try {
        TFileStream s(missing, fmOpenRead);
        FAIL() << "no EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
    const String inMissingDir = dir.filePath(QStringLiteral("no/such/dir/new.txt"));
    try {
        // Creating a file does not create its missing parent folders.
        TFileStream s(inMissingDir, fmCreate);
        FAIL() << "no EFCreateError";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(inMissingDir));
    }
    // A folder is no file, in any mode.
    for (Word mode : {fmOpenRead, fmOpenReadWrite, fmCreate}) {
        // Opening and creating fail with different exception classes and different first words, so
        // the common base is caught and only the end of the message is compared.
        try {
            TFileStream s(dir.path(), mode);
            ADD_FAILURE() << "a folder opened in mode " << mode;
        } catch (const EStreamError& e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\"%1\". Is a directory").arg(dir.path())))
                << e.Message().toStdString();
        }
    }
    // A relative name is reported expanded.
    const String oldCwd = QDir::currentPath();
    // The current folder belongs to the whole process, so it has to be put back for later tests.
    // That is why the missing exception is reported with ADD_FAILURE, which carries on, and not
    // with FAIL, which would return before the folder is restored.
    QDir::setCurrent(dir.path());
    try {
        TFileStream s(QStringLiteral("rel.txt"), fmOpenReadWrite);
        ADD_FAILURE() << "no EFOpenError";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"%1\"").arg(QDir(dir.path()).filePath(QStringLiteral("rel.txt")))))
            << e.Message().toStdString();
    }
    QDir::setCurrent(oldCwd);
}

TEST(FileStreamTest, ModesCreateTruncateOpenWithoutTruncatingAndRespectAccess) {
    QTemporaryDir dir;
    const String name = dir.filePath(QStringLiteral("f.txt"));
    {
        // Each stream lives in its own block so that it is closed before the next one opens the
        // same file.
        TFileStream s(name, fmCreate);
        s.WriteBuffer("0123456789", 10);
        EXPECT_EQ(s.Size(), 10);
    }
    {
        // Opening for writing must keep the contents: only bytes 2 and 3 change, giving
        // "01ab456789".
        TFileStream s(name, fmOpenWrite | fmShareDenyNone);
        s.Seek(2, soBeginning);
        s.WriteBuffer("ab", 2);
    }
    {
        TFileStream s(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(s.Size(), 10);
        char buf[10];
        s.ReadBuffer(buf, 10);
        EXPECT_EQ(QByteArray(buf, 10), QByteArray("01ab456789"));
        // Opening read-only succeeds; the refusal comes with the first write.
        EXPECT_THROW(s.WriteBuffer("x", 1), EWriteError);
    }
    {
        TFileStream s(name, fmOpenReadWrite | fmShareExclusive);
        // A newly opened file stands at 0, yet the position is 4 afterwards. SetSize on a file
        // stream moves to the new end, whereas the memory stream only pulls back a position that
        // lies beyond it.
        s.SetSize(4);
        EXPECT_EQ(s.Size(), 4);
        EXPECT_EQ(s.Position(), 4);
    }
    {
        TFileStream s(name, fmCreate);  // an existing file is emptied
        EXPECT_EQ(s.Size(), 0);
        EXPECT_EQ(s.FileName(), name);
    }
}

TEST(StringStreamTest, HoldsUtf8AndReadsAndWritesStrings) {
    TStringStream s(u"Сдельщик №1"_S);
    EXPECT_EQ(s.Position(), 0);
    // The size counts UTF-8 bytes, not characters: the 11 characters here take 21 bytes, two for
    // each Cyrillic letter and three for the number sign.
    EXPECT_EQ(s.Size(), QStringLiteral("Сдельщик №1").toUtf8().size());
    EXPECT_EQ(s.DataString(), u"Сдельщик №1"_S);
    EXPECT_EQ(s.ReadString(4), u"Сд"_S);  // counts are bytes

    // ReadString left the position at 4, so without this seek the new text would overwrite the
    // middle of the old.
    s.Seek(0, soEnd);
    s.WriteString(u" — бригада"_S);
    EXPECT_EQ(s.DataString(), u"Сдельщик №1 — бригада"_S);
    EXPECT_EQ(static_cast<Int64>(s.Bytes().size()), s.Size());
}

TEST(BytesStreamTest, BytesAlwaysHaveTheStreamSize) {
    TBytesStream s(TBytes{1, 2, 3});
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 0);
    // A new stream starts at 0, where the write would replace the 1 instead of adding a fourth
    // byte.
    s.Seek(0, soEnd);
    Byte b = 4;
    s.WriteBuffer(&b, 1);
    EXPECT_EQ(s.Bytes(), (TBytes{1, 2, 3, 4}));
    s.SetSize(2);
    EXPECT_EQ(s.Bytes(), (TBytes{1, 2}));
}

// ---- files written safely ---------------------------------------------------------------------


namespace {

// Follows a save from the first write to Commit, then one dropped without Commit, then one that
// cannot start. The target is read by name at each stage, so the test sees what another reader of
// the file would see.
TEST(SafeFileStream, ReplacesTheFileOnlyWhenWholeAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const String name = dir.filePath("data.bin");
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Sets mode 0600 so that the later check can tell whether the replacement took over the old
    // file's permissions.
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        TSafeFileStream s(name);
        s.WriteBuffer("new contents", 12);
        s.SetPosition(0);
        s.WriteBuffer("N", 1);  // a saver may go back and patch
        // nothing is replaced before the commit
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
        f.close();
        s.Commit();
    }
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("New contents"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        TSafeFileStream abandoned(name);  // freed without a commit: the file stays
        abandoned.WriteBuffer("xyz", 3);
    }
    // Exactly one entry may remain, so the abandoned save must have removed its working file.
    // Hidden files are listed too, so a leftover with a leading dot would also show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.bin")});

    // a folder that does not exist: the reason and the name
    try {
        TSafeFileStream s(dir.filePath("no/such/folder/x.bin"));
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x.bin")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("No such file or directory"))) << e.Message().toStdString();
    }
}

// Saving through a symbolic link (or a chain of them, relative or absolute, or one that points
// at nothing yet) replaces the file at its end, and the links stay links.
TEST(SafeFileStream, SavingThroughALinkReplacesItsTargetAndKeepsTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("store")));
    const String real = dir.filePath("store/real.bin");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const String link = dir.filePath("link.bin"), chain = dir.filePath("chain.bin"), dangling = dir.filePath("new.bin");
    // A relative target counts from the folder of the link, not from the current folder, so the
    // saver has to resolve it that way.
    ASSERT_EQ(::symlink("store/real.bin", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(chain).constData()), 0);
    // The target does not exist yet, though its folder does; the save has to create store/made.bin
    // and not replace the link.
    ASSERT_EQ(::symlink("store/made.bin", QFile::encodeName(dangling).constData()), 0);
    // Returns a marker when the file cannot be opened, so that a missing file is not mistaken for
    // an empty one.
    auto read = [](const String& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    SaveBytesToFileSafely(link, "first", 5);
    EXPECT_EQ(read(real), QByteArray("first"));
    SaveBytesToFileSafely(chain, "second", 6);
    EXPECT_EQ(read(real), QByteArray("second"));
    SaveBytesToFileSafely(dangling, "made", 4);
    EXPECT_EQ(read(dir.filePath("store/made.bin")), QByteArray("made"));
    // isSymLink asks about the entry itself; a save that renamed its new file over the link would
    // leave a plain file here.
    for (const String& l : {link, chain, dangling}) EXPECT_TRUE(QFileInfo(l).isSymLink()) << l.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // the target's permissions, not the link's
    // No temporary file left beside the links or the targets.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    EXPECT_EQ(QDir(dir.filePath("store")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("made.bin"), QStringLiteral("real.bin")}));
}

// Passes two savers to the same check, each as a callable that gets the file name: the direct byte
// saver and TStringList::SaveToFile, which has to keep the same promise.
TEST(SafeFileStream, SaversKeepTheOldFileOnAFullDiskOrAReadOnlyFolder) {
    const QByteArray big(5000, 'n');
    sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) { SaveBytesToFileSafely(Name, big.constData(), big.size()); });
    sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) {
        TOwned<TStringList> l = NewOwned<TStringList>();
        for (int i = 0; i < 200; ++i) l->Add(QStringLiteral("строка %1").arg(i));
        l->SaveToFile(Name);
    }, QStringLiteral("lines.txt"));
}

}  // namespace

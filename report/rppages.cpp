#include "report/rppages.h"

#include "platform/rtl/dateutils.h"
#include "platform/rtl/fileutils.h"
#include "report/rpcompress.h"
#include "report/rppagepack.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds a critical section for one scope.
class TLockGuard {
public:
    explicit TLockGuard(TCriticalSection& ALock) : FLock(ALock) { FLock.Enter(); }
    ~TLockGuard() { FLock.Leave(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    TCriticalSection& FLock;
};

constexpr Integer CopyBlockSize = 10240;
constexpr qsizetype PendingLimit = 256 * 1024;
// The memory stage's room, taken at its first write: up to the memory limit (at most MemoryRoomCap)
// and a record's worth beyond, where the write that crosses the limit lands.
constexpr Int64 MemoryRoomCap = 16 * 1024 * 1024;
constexpr Int64 MemoryRoomSlack = 64 * 1024;
constexpr Int64 MaxPageFileSize = 0x7FFFFFFF - 1000;
constexpr Int64 HeaderScanLast = 1001;  // the last offset the header detection tests
constexpr Integer SignatureOffset = 49;  // "EMF" of the first metafile, after the header

// The enhanced-metafile header record: type 1, " EMF" at 40, the whole metafile's byte count at 48.
constexpr Integer EmfHeaderMinSize = 88;
constexpr Integer EmfHeadRead = 52;

Integer GetLE32(const Byte* p) {
    return static_cast<Integer>(static_cast<Cardinal>(p[0]) | (static_cast<Cardinal>(p[1]) << 8) |
                                (static_cast<Cardinal>(p[2]) << 16) | (static_cast<Cardinal>(p[3]) << 24));
}

void PutLE32(Byte* p, Integer v) {
    const Cardinal u = static_cast<Cardinal>(v);
    p[0] = static_cast<Byte>(u);
    p[1] = static_cast<Byte>(u >> 8);
    p[2] = static_cast<Byte>(u >> 16);
    p[3] = static_cast<Byte>(u >> 24);
}

// The byte count that an enhanced-metafile header claims, or -1 when Head is not one.
Integer EmfByteCount(const Byte* Head) {
    if (GetLE32(Head) != 1) return -1;
    if (std::memcmp(Head + 40, " EMF", 4) != 0) return -1;
    const Integer n = GetLE32(Head + 48);
    return n >= EmfHeaderMinSize ? n : -1;
}

// The records link one another by 32-bit offsets: a page whose record would end past them is
// refused, and the pages stored before it stay.
[[noreturn]] void TooLarge() {
    throw ERpError(QStringLiteral("The document's pages would exceed the page stream's 2 GB limit"));
}

[[noreturn]] void BrokenRecord(Integer PageNumber) {
    throw ERpError(QStringLiteral("Page %d of the page stream is damaged"), {PageNumber});
}

}  // namespace

// ---- TRpStream ---------------------------------------------------------------------------------

TRpStream::TRpStream(Integer AMemoryLimit) : FMemoryLimit(AMemoryLimit) {
    MemoryStream = New<TMemoryStream>();
}

TRpStream::~TRpStream() {
    {
        TLockGuard guard(FLock);
        if (FInMemory) {
            FreeAndNil(MemoryStream);
        } else {
            FreeAndNil(FileStream);
            if (!FFilename.isEmpty()) DeleteFile(FFilename);
        }
    }
    FreeAndNil(MemoryStream);
    FreeAndNil(FileStream);
    if (!FFilename.isEmpty() && FileExists(FFilename)) DeleteFile(FFilename);
}

TRpStream* TRpStream::CreateFromFile(const String& FileName) {
    TFileStream* file = New<TFileStream>(FileName, static_cast<Word>(fmOpenRead | fmShareDenyNone));
    TRpStream* result = nullptr;
    try {
        const Int64 size = file->Size();
        // Record offsets are 32-bit: a larger file cannot be a page file.
        if (size > MaxPageFileSize) throw ERpError(QStringLiteral("Not a report page file"));
        result = New<TRpStream>(static_cast<Integer>(size + 1000));
        result->MemoryStream->LoadFromStream(file);
        result->MemoryStream->SetPosition(0);
    } catch (...) {
        file->Free();
        if (result) result->Free();
        throw;
    }
    file->Free();
    return result;
}

Integer TRpStream::Read(void* Buffer, Integer Count) {
    TLockGuard guard(FLock);
    if (FInMemory) return MemoryStream->Read(Buffer, Count);
    if (FPending.isEmpty()) return FileStream->Read(Buffer, Count);
    // The file below the gathered bytes, then the gathered bytes themselves: a read never waits
    // for them to reach the file (which a full disk may refuse: the pages stored stay readable).
    if (Count <= 0 || FPos < 0) return 0;
    char* to = static_cast<char*>(Buffer);
    Integer done = 0;
    if (FPos < FPendingAt) {
        FileStream->Seek(FPos, soBeginning);
        const Integer want = static_cast<Integer>(std::min<Int64>(Count, FPendingAt - FPos));
        const Integer n = FileStream->Read(to, want);
        done += n;
        FPos += n;
        if (n < want) return done;
    }
    const Int64 end = FPendingAt + FPending.size();
    if (done < Count && FPos < end) {
        const Integer n = static_cast<Integer>(std::min<Int64>(Count - done, end - FPos));
        std::memcpy(to + done, FPending.constData() + (FPos - FPendingAt), static_cast<size_t>(n));
        done += n;
        FPos += n;
    }
    return done;
}

Integer TRpStream::Write(const void* Buffer, Integer Count) {
    TLockGuard guard(FLock);
    if (!FInMemory) {
        if (Count <= 0) return 0;
        if (FPending.isEmpty()) {
            // Gathered only where they extend the file, as a page's store does; a write inside
            // goes to the file at once.
            const Int64 at = FileStream->Seek(0, soCurrent);
            if (FileStream->Seek(0, soEnd) != at) {
                FileStream->Seek(at, soBeginning);
                return FileStream->Write(Buffer, Count);
            }
            FPendingAt = FPos = at;
        }
        const Int64 end = FPendingAt + FPending.size();
        if (FPos < FPendingAt || FPos > end) {
            // below the gathered bytes (or past their end): the file takes them first
            FlushPending();
            return FileStream->Write(Buffer, Count);
        }
        // over the gathered bytes from the position, and on past their end
        const qsizetype offset = static_cast<qsizetype>(FPos - FPendingAt);
        const qsizetype over = std::min<qsizetype>(Count, FPending.size() - offset);
        if (over > 0) std::memcpy(FPending.data() + offset, Buffer, static_cast<size_t>(over));
        if (over < Count) FPending.append(static_cast<const char*>(Buffer) + over, Count - over);
        FPos += Count;
        if (FPending.size() >= PendingLimit) FlushPending();
        return Count;
    }
    // Room for the whole memory stage at once: grown write by write, the content was copied and
    // its new pages faulted in again at every doubling.
    if (MemoryStream->Capacity() == 0)
        MemoryStream->SetCapacity(std::clamp<Int64>(FMemoryLimit, 0, MemoryRoomCap) + MemoryRoomSlack);
    const Integer written = MemoryStream->Write(Buffer, Count);
    if (MemoryStream->Size() > FMemoryLimit) MoveToDisk();
    return written;
}

void TRpStream::MoveToDisk() {
    const String name = GetTempFileName(QStringLiteral("RPP"));
    TFileStream* file = nullptr;
    try {
        file = New<TFileStream>(name, fmCreate);
        MemoryStream->SaveToStream(file);
        file->SetPosition(MemoryStream->Position());
    } catch (...) {
        if (file) file->Free();
        DeleteFile(name);
        throw;
    }
    FileStream = file;
    FFilename = name;
    FreeAndNil(MemoryStream);
    FInMemory = false;
}

QByteArray* TRpStream::GatherAt(Int64 At) {
    if (FInMemory) return nullptr;
    if (FPending.isEmpty()) {
        const Int64 at = FileStream->Seek(0, soCurrent);
        if (at != At || FileStream->Seek(0, soEnd) != at) {
            FileStream->Seek(at, soBeginning);
            return nullptr;
        }
        FPendingAt = FPos = at;
    } else if (FPos != At || FPendingAt + FPending.size() != At) {
        return nullptr;
    }
    return &FPending;
}

void TRpStream::EndGathered() {
    FPos = FPendingAt + FPending.size();
    if (FPending.size() >= PendingLimit) FlushPending();
}

void TRpStream::FlushPending() {
    if (FPending.isEmpty()) return;
    FileStream->Seek(FPendingAt, soBeginning);  // the file's end
    try {
        FileStream->WriteBuffer(FPending.constData(), static_cast<Integer>(FPending.size()));
    } catch (...) {
        // The file back to where the gathered bytes begin: they stay gathered (and readable), and
        // the stream's content whole (a store that fails cuts its own record off again).
        try {
            FileStream->SetSize(FPendingAt);
        } catch (...) {
        }
        throw;
    }
    FPending.resize(0);  // the room stays for the next ones
    FileStream->Seek(FPos, soBeginning);
}

Int64 TRpStream::Seek(Int64 Offset, TSeekOrigin Origin) {
    TLockGuard guard(FLock);
    if (FInMemory) return MemoryStream->Seek(Offset, Origin);
    if (FPending.isEmpty()) return FileStream->Seek(Offset, Origin);
    // While bytes are gathered the position is the stream's own (reads take them where they
    // are): a move writes nothing.
    const Int64 to = Origin == soBeginning ? Offset
                     : Origin == soCurrent ? FPos + Offset
                                           : FPendingAt + FPending.size() + Offset;
    if (to < 0) return -1;  // as the file refuses it: the position stays
    FPos = to;
    return to;
}

Int64 TRpStream::Size() {
    TLockGuard guard(FLock);
    if (FInMemory) return MemoryStream->Size();
    if (!FPending.isEmpty()) return FPendingAt + FPending.size();
    return FileStream->Size();
}

void TRpStream::SetSize(Int64 NewSize) {
    TLockGuard guard(FLock);
    if (FInMemory) {
        MemoryStream->SetSize(NewSize);
        return;
    }
    if (!FPending.isEmpty()) {
        const Int64 end = FPendingAt + FPending.size();
        if (NewSize >= FPendingAt && NewSize <= end) {
            // A cut within the gathered bytes (a failed store's record) needs no file operation;
            // the position is the new end, as the file's own cut leaves it.
            FPending.resize(static_cast<qsizetype>(NewSize - FPendingAt));
            FPos = NewSize;
            if (FPending.isEmpty()) FileStream->Seek(NewSize, soBeginning);
            return;
        }
        if (NewSize < FPendingAt)
            FPending.resize(0);  // all of them cut off
        else
            FlushPending();
    }
    FileStream->SetSize(NewSize);
}

void TRpStream::SaveToStream(TStream* Target) {
    TLockGuard guard(FLock);
    Seek(0, soBeginning);
    Byte buffer[CopyBlockSize];
    for (;;) {
        const Integer n = Read(buffer, CopyBlockSize);
        if (n == 0) break;
        Target->WriteBuffer(buffer, n);
    }
}

Integer TRpStream::GetHeaderSize() {
    TLockGuard guard(FLock);
    const Int64 saved = Seek(0, soCurrent);
    const Int64 size = Size();
    // Everything the detection may look at: the scan reads three bytes from each offset up to
    // HeaderScanLast, and the known layouts stand below that.
    const Int64 span = std::min<Int64>(size, HeaderScanLast + 3);
    QByteArray head(static_cast<qsizetype>(span), '\0');
    Seek(0, soBeginning);
    if (span > 0) ReadBuffer(head.data(), static_cast<Integer>(span));
    Seek(saved, soBeginning);

    auto signatureAt = [&](Int64 i) { return i + 3 <= span && std::memcmp(head.constData() + i, "EMF", 3) == 0; };
    for (const Integer known : {124, 120, 96, 128}) {
        if (signatureAt(known + SignatureOffset)) return known;
    }
    // Compressed pages show no plain signature; the letters may still occur by chance among the
    // coded bytes, so a header that says it is compressed is taken by its own layout.
    auto byteAt = [&](Int64 i) { return i < span ? static_cast<Byte>(head[static_cast<qsizetype>(i)]) : Byte(0); };
    if (byteAt(0) == 3 && byteAt(1) == 0 && byteAt(2) == 60 && byteAt(3) == 0) {
        if (byteAt(25) == 1 || byteAt(25) == 3) return 128;
        if (byteAt(21) == 1 && byteAt(22) == 'H' && byteAt(25) == 'H') return 124;
    }
    for (Int64 i = 0; i <= HeaderScanLast && i + 3 <= span; ++i) {
        if (signatureAt(i)) return static_cast<Integer>(i - SignatureOffset);
    }
    return RpPageHeaderSize;
}

void TRpStream::ConvertHeader(TRpPageHeader& Header) {
    // 124-byte layout: words at 0 and 2, byte at 4, page count at 8, date at 12, byte at 20,
    // compression flag at 21, filler at 22..121.
    const TRpPageHeader old = Header;
    Header.fill(0);
    std::memcpy(&Header[0], &old[0], 5);
    std::memcpy(&Header[8], &old[8], 4);
    std::memcpy(&Header[16], &old[12], 8);
    Header[24] = old[20];
    Header[25] = old[21];
    std::memcpy(&Header[26], &old[22], 100);
}

// ---- TRpPageList -------------------------------------------------------------------------------

TRpPageList::~TRpPageList() { FreeAndNil(FStream); }

void TRpPageList::SetStream(TRpStream* Value) {
    TLockGuard guard(FLock);
    FStream = Value;
    FHeaderSize = RpPageHeaderSize;
}

Integer TRpPageList::ReadInt() {
    Byte b[4];
    FStream->ReadBuffer(b, 4);
    return GetLE32(b);
}

void TRpPageList::WriteInt(Integer Value) {
    Byte b[4];
    PutLE32(b, Value);
    FStream->WriteBuffer(b, 4);
}

void TRpPageList::WriteFileHeader() {
    TRpPageHeader header{};
    header[0] = 3;
    header[2] = 60;
    PutLE32(&header[8], FPageCount);
    const double now = Now();
    std::uint64_t bits;
    std::memcpy(&bits, &now, 8);
    for (int i = 0; i < 8; ++i) header[16 + i] = static_cast<Byte>(bits >> (8 * i));
    header[25] = static_cast<Byte>((FCompressed ? 1 : 0) | (FPacked ? 2 : 0));
    std::memset(&header[26], 'H', 100);
    FStream->Seek(0, soBeginning);
    FStream->WriteBuffer(header.data(), RpPageHeaderSize);
    FHeaderSize = RpPageHeaderSize;
}

void TRpPageList::AddPage(const QByteArray& Metafile) { StorePage(Metafile, false, nullptr); }

void TRpPageList::AddPageEx(const QByteArray& Metafile, const THyperlinkList* Hyperlinks) {
    StorePage(Metafile, true, Hyperlinks);
}

void TRpPageList::StorePage(const QByteArray& Metafile, bool WithLinks, const THyperlinkList* Hyperlinks) {
    if (Metafile.size() < EmfHeaderMinSize ||
        EmfByteCount(reinterpret_cast<const Byte*>(Metafile.constData())) != Metafile.size())
        throw ERpError(QStringLiteral("The page is not an enhanced metafile"));
    TLockGuard guard(FLock);
    if (!FStream) throw ERpError(QStringLiteral("The page list has no page stream"));

    // The stream's end is its size (one seek of a page file on disk, where asking its size takes
    // three).
    Int64 oldSize = FStream->Seek(0, soEnd);
    ++FPageCount;
    try {
        if (FPageCount == 1) {
            // The first page begins the document: the records a cleared list still holds go, or
            // the walk from the header would find the old pages under the new numbers.
            if (oldSize > 0) {
                FStream->SetSize(0);
                oldSize = 0;
            }
            FPacked = true;
            FCompressed = FCompression;
            FWithLinks = WithLinks;
            WriteFileHeader();
        }
        const Int64 start = FPageCount == 1 ? FStream->Seek(0, soEnd) : oldSize;
        if (!FCompressed && !WithLinks) {
            // The whole record in one write (a page stream on disk takes a call per write): head,
            // the page, tail, with the head's forward link known in advance.
            // A packed page is packed into the record's room, behind its head: on disk straight
            // into the stream's gathered bytes.
            const auto fill = [&](Byte* r, qsizetype size) {
                if (start + size > MaxPageFileSize) TooLarge();
                PutLE32(r, FPageCount);
                PutLE32(r + 4, static_cast<Integer>(start + size));
                PutLE32(r + size - 4, static_cast<Integer>(start));
            };
            if (FPacked) {
                TLockGuard streamGuard(FStream->FLock);
                if (QByteArray* into = FStream->GatherAt(start)) {
                    // a failure cuts what it left behind the gathered bytes (below)
                    const qsizetype base = into->size();
                    PackPageRecords(Metafile, *into, 8, 4);
                    fill(reinterpret_cast<Byte*>(into->data() + base), into->size() - base);
                    FStream->EndGathered();
                    return;
                }
            }
            QByteArray record;
            if (FPacked) {
                PackPageRecords(Metafile, record, 8, 4);
            } else {
                record = QByteArray(8 + Metafile.size() + 4, Qt::Uninitialized);
                std::memcpy(record.data() + 8, Metafile.constData(), size_t(Metafile.size()));
            }
            const qsizetype size = record.size();
            Byte* r = reinterpret_cast<Byte*>(record.data());
            fill(r, size);
            FStream->WriteBuffer(r, static_cast<Integer>(size));
            return;
        }
        // Record head.
        WriteInt(FPageCount);
        const Int64 nextField = FStream->Seek(0, soCurrent);
        WriteInt(static_cast<Integer>(nextField));
        const Byte* bytes = reinterpret_cast<const Byte*>(Metafile.constData());
        if (FCompressed) {
            // Packed first: the coder then has a quarter of the bytes to code.
            const QByteArray packed = FPacked ? PackPageRecords(Metafile) : QByteArray();
            const QByteArray& plain = FPacked ? packed : Metafile;
            const Byte* code = reinterpret_cast<const Byte*>(plain.constData());
            aCompressor = New<TRpCompress>(FStream, true);
            try {
                WriteInt(static_cast<Integer>(plain.size()));
                for (qsizetype i = 0; i < plain.size(); ++i) aCompressor->Compress(code[i]);
                aCompressor->Finish();
            } catch (...) {
                FreeAndNil(aCompressor);
                throw;
            }
            FreeAndNil(aCompressor);
        } else {
            if (FPacked) {
                const QByteArray packed = PackPageRecords(Metafile);
                FStream->WriteBuffer(packed.constData(), static_cast<Integer>(packed.size()));
            } else {
                FStream->WriteBuffer(bytes, static_cast<Integer>(Metafile.size()));
            }
            if (WithLinks) WriteLinks(FStream, Hyperlinks);
        }
        // Record tail, then the forward link in the head.
        WriteInt(static_cast<Integer>(start));
        const Int64 end = FStream->Seek(0, soCurrent);
        if (end > MaxPageFileSize) TooLarge();  // the record goes again below
        FStream->Seek(nextField, soBeginning);
        WriteInt(static_cast<Integer>(end));
        FStream->Seek(end, soBeginning);
    } catch (...) {
        // Leave the stored pages intact: drop the partial record and restore the count.
        --FPageCount;
        try {
            FStream->SetSize(oldSize);
            FStream->Seek(0, soEnd);
        } catch (...) {
        }
        throw;
    }
}

void TRpPageList::WriteLinks(TStream* Target, const THyperlinkList* Hyperlinks) {
    auto Int = [Target](Integer V) {
        Byte b[4];
        PutLE32(b, V);
        Target->WriteBuffer(b, 4);
    };
    const int count = Hyperlinks ? Hyperlinks->Count() : 0;
    Int(count);
    for (int i = 0; i < count; ++i) {
        const THyperlink* link = Hyperlinks->Items(i);
        Int(link->Area.Left);
        Int(link->Area.Top);
        Int(link->Area.Right);
        Int(link->Area.Bottom);
        Int(static_cast<Integer>(link->Link.size()));
        QByteArray text(link->Link.size() * 2, '\0');
        for (qsizetype c = 0; c < link->Link.size(); ++c) {
            const char16_t u = link->Link.at(c).unicode();
            text[2 * c] = static_cast<char>(u & 0xFF);
            text[2 * c + 1] = static_cast<char>(u >> 8);
        }
        if (!text.isEmpty()) Target->WriteBuffer(text.constData(), static_cast<Integer>(text.size()));
    }
}

void TRpPageList::WritePageFile(TStream* Target) {
    // The list's lock is taken only to read its state and, inside FetchPage, for each page: a
    // save does not stop the preview from reading pages meanwhile.
    TRpStream* stream = nullptr;
    Integer count = 0;
    bool packed = false, compression = false, withLinks = false;
    TRpPageHeader header{};
    {
        TLockGuard guard(FLock);
        if (!FStream) return;
        stream = FStream;
        count = FPageCount;
        packed = FPacked;
        compression = FCompressed;
        withLinks = FWithLinks;
        if (packed) {
            FStream->Seek(0, soBeginning);
            FStream->ReadBuffer(header.data(), RpPageHeaderSize);
        }
    }
    if (!packed) {
        stream->SaveToStream(Target);  // the stream's own lock, block by block
        return;
    }
    // The packed form is the engine's own: a file for other readers holds every page's metafile
    // itself (coded when the pages are compressed), under the header written for the pages.
    // Each record is made whole in memory and written at once, so the save holds one page.
    PutLE32(&header[8], count);
    header[25] = compression ? 1 : 0;
    Target->WriteBuffer(header.data(), RpPageHeaderSize);
    Int64 start = RpPageHeaderSize;
    TMemoryStream record;
    auto Int = [&record](Integer V) {
        Byte b[4];
        PutLE32(b, V);
        record.WriteBuffer(b, 4);
    };
    for (Integer page = 1; page <= count; ++page) {
        QByteArray Metafile;
        THyperlinkList* Links = nullptr;
        if (!FetchPage(page, Metafile, withLinks && !compression, &Links)) BrokenRecord(page);
        TOwned<THyperlinkList> OwnLinks(Links);
        record.SetSize(0);
        Int(page);
        Int(0);  // the next record's offset, once the record's length is known
        if (compression) {
            Int(static_cast<Integer>(Metafile.size()));
            TOwned<TRpCompress> Coder(New<TRpCompress>(&record, true));
            for (char b : std::as_const(Metafile)) Coder->Compress(static_cast<Byte>(b));
            Coder->Finish();
        } else {
            record.WriteBuffer(Metafile.constData(), static_cast<Integer>(Metafile.size()));
            if (withLinks) WriteLinks(&record, Links);
        }
        Metafile = QByteArray();
        Int(static_cast<Integer>(start));
        const Int64 end = start + record.Size();
        if (end > MaxPageFileSize) throw ERpError(QStringLiteral("The page file would exceed its 2 GB limit"));
        PutLE32(static_cast<Byte*>(record.Memory()) + 4, static_cast<Integer>(end));
        Target->WriteBuffer(record.Memory(), static_cast<Integer>(record.Size()));
        start = end;
    }
}

void TRpPageList::SeekToFirstPage() { FStream->Seek(FHeaderSize, soBeginning); }

void TRpPageList::SeekToLastPage() {
    const Int64 size = FStream->Size();
    if (size < FHeaderSize + 12) BrokenRecord(FPageCount);
    FStream->Seek(-4, soEnd);
    const Integer last = ReadInt();
    if (last < FHeaderSize || last > size - 12) BrokenRecord(FPageCount);
    FStream->Seek(last, soBeginning);
}

void TRpPageList::SeekToPage(Integer PageNumber) {
    if (PageNumber == 1) {
        SeekToFirstPage();
        return;
    }
    const Int64 size = FStream->Size();
    Int64 pos = FStream->Seek(0, soCurrent);
    if (pos >= size) {
        SeekToLastPage();
        pos = FStream->Seek(0, soCurrent);
    }
    // The walk keeps the direction it took at the first record: a record chain that skips the
    // wanted number is passed, not circled for ever. Every step checks that the chain moves the
    // right way and stays inside the records, and a record takes at least 12 bytes, which bounds
    // the number of steps.
    const Int64 maxSteps = (size - FHeaderSize) / 12 + 1;
    int direction = 0;
    for (Int64 step = 0;; ++step) {
        if (step > maxSteps || pos < FHeaderSize || pos > size - 12) BrokenRecord(PageNumber);
        const Integer k = ReadInt();
        if (k == PageNumber) break;
        const int want = k < PageNumber ? 1 : -1;
        if (direction == 0) direction = want;
        if (want != direction) BrokenRecord(PageNumber);
        if (k < PageNumber) {
            const Integer next = ReadInt();
            if (next <= pos + 8 || next > size - 12) BrokenRecord(PageNumber);
            pos = next;
        } else {
            if (pos - 4 < FHeaderSize) BrokenRecord(PageNumber);
            FStream->Seek(pos - 4, soBeginning);
            const Integer prev = ReadInt();
            if (prev < FHeaderSize || prev >= pos) BrokenRecord(PageNumber);
            pos = prev;
        }
        FStream->Seek(pos, soBeginning);
    }
    FStream->Seek(pos, soBeginning);
}

std::optional<QByteArray> TRpPageList::GetPage(Integer PageNumber) {
    QByteArray metafile;
    if (!FetchPage(PageNumber, metafile, false, nullptr)) return std::nullopt;
    return metafile;
}

bool TRpPageList::GetPageEx(Integer PageNumber, QByteArray& Metafile, THyperlinkList*& Hyperlinks) {
    Metafile.clear();
    Hyperlinks = nullptr;
    return FetchPage(PageNumber, Metafile, true, &Hyperlinks);
}

bool TRpPageList::FetchPage(Integer PageNumber, QByteArray& Metafile, bool WithLinks, THyperlinkList** Hyperlinks) {
    TLockGuard guard(FLock);
    if (PageNumber < 1 || PageNumber > FPageCount || !FStream) return false;
    SeekToPage(PageNumber);
    const Int64 size = FStream->Size();
    const Int64 start = FStream->Seek(0, soCurrent);
    if (start < FHeaderSize || start > size - 12) BrokenRecord(PageNumber);
    if (ReadInt() != PageNumber) BrokenRecord(PageNumber);
    const Integer next = ReadInt();
    if (next <= start + 8 || next > size) BrokenRecord(PageNumber);
    // The record's data ends where its trailing start offset stands.
    const Int64 dataEnd = next - 4;

    QByteArray data;
    if (FCompressed) {
        const Integer length = ReadInt();
        // A symbol costs at least one bit, so the coded bytes bound the length.
        if (length < 0 || length / 8 > dataEnd - FStream->Seek(0, soCurrent)) BrokenRecord(PageNumber);
        data.resize(length);
        aCompressor = New<TRpCompress>(FStream, false);
        bool ended = false;
        for (Integer i = 0; i < length && !ended; ++i) {
            Byte b = 0;
            aCompressor->Expand(b);
            data[i] = static_cast<char>(b);
            ended = aCompressor->EndReached();
        }
        try {
            aCompressor->Finish();  // the stream back to just past the code
        } catch (...) {
            FreeAndNil(aCompressor);
            throw;
        }
        FreeAndNil(aCompressor);
        if (ended || FStream->Seek(0, soCurrent) > dataEnd) BrokenRecord(PageNumber);
        if (FPacked) {
            QByteArray packed = std::move(data);
            qsizetype used = 0;
            if (!UnpackPageRecords(packed, data, used) || used != packed.size()) BrokenRecord(PageNumber);
        }
    } else if (FPacked) {
        const Int64 at = FStream->Seek(0, soCurrent);
        if (dataEnd - at < EmfHeaderMinSize) BrokenRecord(PageNumber);
        QByteArray packed(static_cast<qsizetype>(dataEnd - at), '\0');
        FStream->ReadBuffer(packed.data(), static_cast<Integer>(packed.size()));
        qsizetype used = 0;
        if (!UnpackPageRecords(packed, data, used)) BrokenRecord(PageNumber);
        FStream->Seek(at + used, soBeginning);
    } else {
        const Int64 at = FStream->Seek(0, soCurrent);
        if (dataEnd - at < EmfHeadRead) BrokenRecord(PageNumber);
        data.resize(EmfHeadRead);
        FStream->ReadBuffer(data.data(), EmfHeadRead);
        const Integer bytes = EmfByteCount(reinterpret_cast<const Byte*>(data.constData()));
        if (bytes < 0 || bytes > dataEnd - at) BrokenRecord(PageNumber);
        data.resize(bytes);
        FStream->ReadBuffer(data.data() + EmfHeadRead, bytes - EmfHeadRead);
    }
    if (data.size() < EmfHeaderMinSize || EmfByteCount(reinterpret_cast<const Byte*>(data.constData())) != data.size())
        BrokenRecord(PageNumber);

    // A hyperlink section stands only in uncompressed records that were stored with one; the
    // record's own end tells whether anything follows the metafile.
    TOwned<THyperlinkList> links;
    if (WithLinks && !FCompressed && FStream->Seek(0, soCurrent) < dataEnd) {
        const Integer count = ReadInt();
        if (count > 0) {
            links = NewOwned<THyperlinkList>();
            THyperlinkList* list = links.get();
            {
                for (Integer i = 0; i < count; ++i) {
                    if (dataEnd - FStream->Seek(0, soCurrent) < 20) BrokenRecord(PageNumber);
                    TRect area;
                    area.Left = ReadInt();
                    area.Top = ReadInt();
                    area.Right = ReadInt();
                    area.Bottom = ReadInt();
                    const Integer chars = ReadInt();
                    if (chars < 0 || chars > (dataEnd - FStream->Seek(0, soCurrent)) / 2) BrokenRecord(PageNumber);
                    QByteArray text(static_cast<qsizetype>(chars) * 2, '\0');
                    if (chars > 0) FStream->ReadBuffer(text.data(), chars * 2);
                    String link(chars, QChar());
                    for (Integer c = 0; c < chars; ++c)
                        link[c] = QChar(static_cast<char16_t>(static_cast<Byte>(text[2 * c]) |
                                                              (static_cast<Byte>(text[2 * c + 1]) << 8)));
                    list->Add(New<THyperlink>(area, link));
                }
            }
        }
    }
    FStream->Seek(dataEnd, soBeginning);
    if (ReadInt() != start) BrokenRecord(PageNumber);
    Metafile = std::move(data);
    if (Hyperlinks) *Hyperlinks = links.release();
    return true;
}

void TRpPageList::Finish() {
    TLockGuard guard(FLock);
    if (!FStream) throw ERpError(QStringLiteral("The page list has no page stream"));
    WriteFileHeader();
}

Integer TRpPageList::CountRecords(Integer Limit) {
    // Walks the chain from the first record: each record starts where the previous one ended,
    // holds its page number in storing order, links forward inside the stream and ends with its
    // own start offset.
    const Int64 size = FStream->Size();
    Int64 pos = FHeaderSize;
    Integer count = 0;
    while (pos < size && (Limit < 0 || count < Limit)) {
        if (pos > size - 12) BrokenRecord(count + 1);
        FStream->Seek(pos, soBeginning);
        if (ReadInt() != count + 1) BrokenRecord(count + 1);
        const Integer next = ReadInt();
        if (next < pos + 12 || next > size) BrokenRecord(count + 1);
        FStream->Seek(next - 4, soBeginning);
        if (ReadInt() != pos) BrokenRecord(count + 1);
        pos = next;
        ++count;
    }
    return count;
}

void TRpPageList::CheckRecords() {
    // A header that claims more pages than the stream holds describes a damaged file.
    if (FPageCount < 0) throw ERpError(QStringLiteral("Not a report page file"));
    const Integer found = CountRecords(FPageCount);
    if (found < FPageCount)
        throw ERpError(QStringLiteral("The page file is damaged: %1 of %2 pages found").arg(found).arg(FPageCount));
    FStream->Seek(FHeaderSize, soBeginning);
}

void TRpPageList::ReadFileHeader() {
    FStream->Seek(0, soBeginning);
    const Integer h = FStream->GetHeaderSize();
    if (h < 0 || FStream->Size() < h) throw ERpError(QStringLiteral("Not a report page file"));
    TRpPageHeader header{};
    FStream->ReadBuffer(header.data(), std::min(h, RpPageHeaderSize));
    FHeaderSize = h;
    if (h == 124) TRpStream::ConvertHeader(header);
    if (h == 128 || h == 124)
        FPageCount = GetLE32(&header[8]);
    else if (h == 120)
        FPageCount = GetLE32(&header[5]);
    else
        FPageCount = CountRecords(-1);  // no page count in this header: count the records
    // Byte 25: 1 compressed, 2 packed, 3 both; the packed form came with the 128-byte layout.
    const bool current = h == RpPageHeaderSize && header[25] <= 3;
    FCompressed = current ? (header[25] & 1) != 0 : header[25] == 1;
    FCompression = FCompressed;
    FPacked = current && (header[25] & 2) != 0;
    FStream->Seek(h, soBeginning);
}

void TRpPageList::AdoptLoaded(TRpStream* Stream, bool FetchLast, TPageCheck CheckPage) {
    // The loaded stream replaces the old one only when it proves to be a sound page file; a
    // refused file leaves the pages that were there.
    TRpStream* oldStream = FStream;
    const Integer oldCount = FPageCount;
    const bool oldCompression = FCompression, oldCompressed = FCompressed, oldPacked = FPacked;
    const Integer oldHeaderSize = FHeaderSize;
    FStream = Stream;
    try {
        ReadFileHeader();
        CheckRecords();
        if (CheckPage) {
            // Every page, in order: the walk ends past the last record as the fetch of the last
            // page leaves it.
            for (Integer page = 1; page <= FPageCount; ++page) {
                QByteArray bytes;
                if (!FetchPage(page, bytes, false, nullptr)) BrokenRecord(page);
                CheckPage(page, bytes);
            }
        } else if (FetchLast && FPageCount > 0) {
            (void)GetPage(FPageCount);
        }
    } catch (...) {
        FStream = oldStream;
        FPageCount = oldCount;
        FCompression = oldCompression;
        FCompressed = oldCompressed;
        FPacked = oldPacked;
        FHeaderSize = oldHeaderSize;
        Stream->Free();
        throw;
    }
    if (oldStream != Stream) FreeAndNil(oldStream);
}

void TRpPageList::LoadFromFile(const String& FileName, TPageCheck CheckPage) {
    TLockGuard guard(FLock);
    AdoptLoaded(TRpStream::CreateFromFile(FileName), true, CheckPage);
}

void TRpPageList::LoadFromStream(TStream* Source, TPageCheck CheckPage) {
    TLockGuard guard(FLock);
    if (Source->Size() > MaxPageFileSize) throw ERpError(QStringLiteral("Not a report page file"));
    TRpStream* stream = New<TRpStream>(static_cast<Integer>(Source->Size()));
    try {
        Source->SetPosition(0);
        stream->MemoryStream->LoadFromStream(Source);
        stream->MemoryStream->SetPosition(0);
    } catch (...) {
        stream->Free();
        throw;
    }
    AdoptLoaded(stream, false, CheckPage);
}

void TRpPageList::SaveToFile(const String& FileName) {
    TLockGuard guard(FLock);
    TSafeFileStream file(FileName);
    WritePageFile(&file);
    file.Commit();
}

void TRpPageList::SaveToStream(TStream* Target) { WritePageFile(Target); }

// Out of line: each class's vtable and typeinfo have their home in this library.
THyperlink::~THyperlink() = default;

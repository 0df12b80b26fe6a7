/*
 * Writes and reads zip archives whose sizes and offsets fit the format's 32-bit fields. For
 * writing, opening sets up a sink, each added member is compressed in memory and sent out behind
 * its local header, and closing appends the central directory built from the entries gathered on
 * the way. For reading, the whole archive is held in memory, its central directory is parsed at
 * opening, and a member is unpacked and checked only when asked for. The mode decides which calls
 * are accepted, and a running offset ties each entry to its place.
 */
#include "platform/office/zipfile.h"

#include "platform/rtl/streams.h"

#include <QDateTime>
#include <QFile>

#include <zlib.h>

#include <limits>


// The file is written to a temporary name and moved into place on Close, so a failed export never
// leaves a half archive under the final name. An archive written into a caller's stream goes there
// directly.
struct TZipFile::TSink {
    // One of the two is set: File for an archive with a name of its own, Stream for the caller's
    // stream. A non-null Stream is what WriteBytes and Close test to tell them apart; the stream
    // is not owned here.
    TOwned<TSafeFileStream> File;
    TStream* Stream = nullptr;
};

namespace {

// Zip numbers are little-endian, so this signature lies in the file as the bytes 50 4B 03 04.
constexpr Cardinal LocalSignature = 0x04034b50;
constexpr Cardinal CentralSignature = 0x02014b50;
constexpr Cardinal EndSignature = 0x06054b50;
// Bit 11 of a member's flags: its name is UTF-8. Add sets it for each member, and Open looks at it
// to choose how to decode a name.
constexpr Word Utf8Flag = 0x0800;

// Low byte first, whatever the byte order of the machine: 0x0800 becomes 00 08.
void Put16(TZipBytes& B, Word V) {
    B.push_back(static_cast<Byte>(V));
    B.push_back(static_cast<Byte>(V >> 8));
}
void Put32(TZipBytes& B, Cardinal V) {
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<Byte>(V >> (8 * i)));
}
void PutBytes(TZipBytes& B, const QByteArray& S) { B.insert(B.end(), S.begin(), S.end()); }

// The bounds test here and in Get32 is what lets the parsers follow offsets taken from the archive
// itself: a field reaching past the end raises EZipException instead of reading foreign memory.
Word Get16(const TZipBytes& B, std::size_t At) {
    if (At + 2 > B.size()) throw EZipException(QStringLiteral("Invalid zip file"));
    return static_cast<Word>(B[At] | (B[At + 1] << 8));
}
Cardinal Get32(const TZipBytes& B, std::size_t At) {
    if (At + 4 > B.size()) throw EZipException(QStringLiteral("Invalid zip file"));
    // Each byte is widened to Cardinal before the shift, since a byte of 0x80 or more moved up 24
    // bits would not fit a signed int.
    return static_cast<Cardinal>(B[At]) | (static_cast<Cardinal>(B[At + 1]) << 8) |
           (static_cast<Cardinal>(B[At + 2]) << 16) | (static_cast<Cardinal>(B[At + 3]) << 24);
}

TZipBytes Deflate(const TZipBytes& Data) {
    z_stream z{};
    // Raw deflate (negative window bits): zip members carry no zlib header.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZipException(QStringLiteral("Compression error"));
    // The buffer is sized for the worst case, so a single deflate call with Z_FINISH can take all
    // the input. Any result but Z_STREAM_END is therefore an error, not a request for more room.
    TZipBytes Out(deflateBound(&z, static_cast<uLong>(Data.size())) + 16);
    z.next_in = const_cast<Bytef*>(Data.data());
    z.avail_in = static_cast<uInt>(Data.size());
    z.next_out = Out.data();
    z.avail_out = static_cast<uInt>(Out.size());
    const int R = deflate(&z, Z_FINISH);
    const uLong Produced = z.total_out;
    deflateEnd(&z);
    if (R != Z_STREAM_END) throw EZipException(QStringLiteral("Compression error"));
    Out.resize(Produced);
    return Out;
}

// Raw deflate can expand at most about 1032 times; a claim beyond that cannot be honest.
constexpr UInt64 MaxDeflateRatio = 1032;

// Inflates in bounded steps, so a member claiming gigabytes costs only what its data really
// produces, and stops as soon as the output passes the claimed size.
TZipBytes Inflate(const Byte* Data, std::size_t Size, UInt64 Expected) {
    // For example, 10 compressed bytes may claim at most 10 * 1032 + 64 = 10384 bytes; a larger
    // claim is refused before anything is allocated.
    if (Expected > UInt64(Size) * MaxDeflateRatio + 64) throw EZipException(QStringLiteral("Decompression error"));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw EZipException(QStringLiteral("Decompression error"));
    TZipBytes Out;
    // The claimed size is only a hint for the reservation, capped at 1 MB; beyond that the buffer
    // grows with the data really produced.
    Out.reserve(static_cast<std::size_t>(std::min<UInt64>(Expected, 1u << 20)));
    z.next_in = const_cast<Bytef*>(Data);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(Size, std::numeric_limits<uInt>::max()));
    Byte Chunk[64 * 1024];
    int R = Z_OK;
    while (R == Z_OK) {
        z.next_out = Chunk;
        z.avail_out = sizeof Chunk;
        R = inflate(&z, Z_NO_FLUSH);
        const std::size_t Got = sizeof Chunk - z.avail_out;
        if (Out.size() + Got > Expected) {
            // Ends the loop with an error code rather than a throw, so inflateEnd below still
            // releases zlib's state. At most one chunk beyond the claimed size has been unpacked
            // by then.
            R = Z_DATA_ERROR;
            break;
        }
        Out.insert(Out.end(), Chunk, Chunk + Got);
        // No progress with input left means the stream is cut short.
        if (R == Z_OK && Got == 0 && z.avail_in == 0) R = Z_BUF_ERROR;
    }
    inflateEnd(&z);
    // The stream must have reached its own end mark and have produced exactly the claimed size;
    // output that is too short fails here too.
    if (R != Z_STREAM_END || Out.size() != Expected) throw EZipException(QStringLiteral("Decompression error"));
    return Out;
}

// Packs the local time into the two DOS words of a zip header. Seconds are halved to fit five
// bits, so 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 28079. Years count from 1980, and an earlier
// clock is held at 1980 because the field has no negative years.
void DosDateTime(Word& Time, Word& Date) {
    const QDateTime Now = QDateTime::currentDateTime();
    const QDate D = Now.date();
    const QTime T = Now.time();
    Time = static_cast<Word>((T.hour() << 11) | (T.minute() << 5) | (T.second() / 2));
    Date = static_cast<Word>(((std::max(D.year(), 1980) - 1980) << 9) | (D.month() << 5) | D.day());
}

}  // namespace

TZipFile::TZipFile() = default;

TZipFile::~TZipFile() {
    // An archive still open for writing is abandoned, not committed: only Close finishes it.
    FSink.reset();
}

// The checksum is taken over the unpacked data, in Add before compressing and in Read after
// unpacking. It is carried through pieces of at most 1 GB because zlib takes the length as a uInt;
// empty data gives 0.
Cardinal TZipFile::Crc32(const Byte* Data, std::size_t Size) {
    uLong C = crc32(0L, Z_NULL, 0);
    while (Size > 0) {
        const uInt Chunk = static_cast<uInt>(std::min<std::size_t>(Size, 1u << 30));
        C = crc32(C, Data, Chunk);
        Data += Chunk;
        Size -= Chunk;
    }
    return static_cast<Cardinal>(C);
}

void TZipFile::Open(const String& ZipFileName, TZipMode OpenMode) {
    // Opening again while an archive is being written finishes that archive through Close, unlike
    // the destructor, which drops it.
    if (FMode != zmClosed) Close();
    if (OpenMode == zmWrite) {
        auto Sink = std::make_unique<TSink>();
        try {
            // The sink is built in a local first, so when the file cannot be created the object
            // stays closed. The stream's error is raised again as EZipException, so callers have
            // one type to catch.
            Sink->File = NewOwned<TSafeFileStream>(ZipFileName);
        } catch (const Exception& E) {
            throw EZipException(E.Message());
        }
        FSink = std::move(Sink);
        FFileName = ZipFileName;
        FEntries.clear();
        FOffset = 0;
        FMode = zmWrite;
        return;
    }
    if (OpenMode != zmRead) throw EZipException(QStringLiteral("Unsupported zip mode"));
    QFile F(ZipFileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EZipException(QStringLiteral("Cannot open file \"%1\". %2").arg(ZipFileName, F.errorString()));
    const QByteArray All = F.readAll();
    // The file is read whole and parsed from memory, so it is not kept open while members are
    // read.
    Open(TZipBytes(All.begin(), All.end()));
    FFileName = ZipFileName;
}

void TZipFile::Open(TStream* Stream) {
    if (FMode != zmClosed) Close();
    if (!Stream) throw EZipException(QStringLiteral("No stream to write the archive into"));
    auto Sink = std::make_unique<TSink>();
    Sink->Stream = Stream;
    FSink = std::move(Sink);
    FFileName.clear();
    FEntries.clear();
    // Offsets count from the first byte of the archive, not from the stream's position, which may
    // already be further on.
    FOffset = 0;
    FMode = zmWrite;
}

void TZipFile::Open(const TZipBytes& Archive) {
    if (FMode != zmClosed) Close();
    const std::size_t N = Archive.size();
    // The end record is the last 22 bytes plus a comment of up to 65535 bytes.
    std::size_t End = std::string::npos;
    if (N >= 22) {
        // The scan runs backwards from the last place an end record can start. For N = 70000 it
        // tests 69978 down to 70000 - 22 - 65535 = 4443; for N = 22 only 0.
        const std::size_t Lowest = N > 22 + 65535 ? N - 22 - 65535 : 0;
        for (std::size_t At = N - 22 + 1; At-- > Lowest;) {
            // The signature alone could also turn up inside the comment or the data, so the record
            // must also end, with its comment, exactly at the end of the archive.
            if (Get32(Archive, At) == EndSignature && At + 22 + Get16(Archive, At + 20) == N) {
                End = At;
                break;
            }
        }
    }
    if (End == std::string::npos) throw EZipException(QStringLiteral("Invalid zip file"));
    const Word Count = Get16(Archive, End + 10);
    std::size_t At = Get32(Archive, End + 16);
    // Entries are gathered in a local and the members set only after the whole directory has
    // parsed, so a damaged archive leaves the object closed.
    std::vector<TEntry> Entries;
    for (Word i = 0; i < Count; ++i) {
        if (Get32(Archive, At) != CentralSignature) throw EZipException(QStringLiteral("Invalid zip file"));
        TEntry E;
        E.Flags = Get16(Archive, At + 8);
        // An unknown method is kept as it is: the archive can still be opened and listed, and only
        // Read of that member refuses it.
        E.Method = static_cast<TZipCompression>(Get16(Archive, At + 10));
        E.Time = Get16(Archive, At + 12);
        E.Date = Get16(Archive, At + 14);
        E.Crc = Get32(Archive, At + 16);
        E.CompressedSize = Get32(Archive, At + 20);
        E.Size = Get32(Archive, At + 24);
        const Word NameLen = Get16(Archive, At + 28);
        const Word ExtraLen = Get16(Archive, At + 30);
        const Word CommentLen = Get16(Archive, At + 32);
        E.LocalOffset = Get32(Archive, At + 42);
        if (At + 46 + NameLen > N) throw EZipException(QStringLiteral("Invalid zip file"));
        E.NameUtf8 = QByteArray(reinterpret_cast<const char*>(Archive.data() + At + 46), NameLen);
        // Names without the language-encoding flag are taken as Latin-1 (their code page is unknown).
        E.Name = (E.Flags & Utf8Flag) ? String::fromUtf8(E.NameUtf8) : String::fromLatin1(E.NameUtf8);
        Entries.push_back(std::move(E));
        // A directory record is 46 fixed bytes and three variable parts. With a name of 19 bytes,
        // no extra field and no comment, the next one starts 65 bytes on.
        At += 46 + NameLen + ExtraLen + CommentLen;
    }
    FArchive = Archive;
    FEntries = std::move(Entries);
    FMode = zmRead;
}

// All archive output passes through here, so FOffset stays equal to the bytes written so far. Add
// and Close rely on that for the offsets they record.
void TZipFile::WriteBytes(const TZipBytes& Bytes) {
    if (Bytes.empty()) return;
    if (FSink->Stream) {
        try {
            // WriteBuffer takes its count as an Integer, so the data goes out in pieces of at most
            // 1 GB.
            for (std::size_t At = 0; At < Bytes.size(); At += 1u << 30)
                FSink->Stream->WriteBuffer(Bytes.data() + At,
                                           static_cast<Integer>(std::min<std::size_t>(Bytes.size() - At, 1u << 30)));
        } catch (const Exception& E) {
            throw EZipException(QStringLiteral("Cannot write the archive. %1").arg(E.Message()));
        }
        FOffset += Bytes.size();
        return;
    }
    try {
        FSink->File->WriteBuffer(Bytes.data(), static_cast<Integer>(Bytes.size()));
    } catch (const Exception& E) {
        throw EZipException(E.Message());
    }
    FOffset += Bytes.size();
}

// Everything that can be refused is checked, and the data compressed, before the first byte is
// written, so a rejected member leaves the archive as it was and others can still be added.
void TZipFile::Add(const TZipBytes& Data, const String& ArchiveFileName, TZipCompression Compression) {
    if (FMode != zmWrite) throw EZipException(QStringLiteral("File must be open to add data"));
    if (ArchiveFileName.isEmpty()) throw EZipException(QStringLiteral("Empty file name"));
    if (IndexOf(ArchiveFileName) >= 0)
        throw EZipException(QStringLiteral("Duplicate file name \"%1\"").arg(ArchiveFileName));
    // The header fields for sizes and offsets hold 32 bits and the entry count 16, which allows at
    // most 65535 members.
    constexpr UInt64 Limit = std::numeric_limits<Cardinal>::max();
    if (Data.size() >= Limit || FOffset >= Limit || FEntries.size() >= 0xFFFF)
        throw EZipException(QStringLiteral("Archive too large"));
    TEntry E;
    E.Name = ArchiveFileName;
    E.NameUtf8 = ArchiveFileName.toUtf8();
    if (E.NameUtf8.size() > 0xFFFF) throw EZipException(QStringLiteral("File name too long"));
    E.Method = Compression;
    E.Flags = Utf8Flag;
    E.Crc = Crc32(Data.data(), Data.size());
    E.Size = Data.size();
    E.LocalOffset = FOffset;
    DosDateTime(E.Time, E.Date);
    TZipBytes Packed;
    const TZipBytes* Body = &Data;
    if (Compression == zcDeflate) {
        Packed = Deflate(Data);
        Body = &Packed;
    } else if (Compression != zcStored) {
        throw EZipException(QStringLiteral("Unsupported compression"));
    }
    // The body is complete in memory by now, so the local header can state the checksum and both
    // sizes ahead of the data, with no need to go back and patch it.
    E.CompressedSize = Body->size();

    TZipBytes H;
    Put32(H, LocalSignature);
    Put16(H, 20);  // version needed: 2.0 (deflate)
    Put16(H, E.Flags);
    Put16(H, static_cast<Word>(E.Method));
    Put16(H, E.Time);
    Put16(H, E.Date);
    Put32(H, E.Crc);
    Put32(H, static_cast<Cardinal>(E.CompressedSize));
    Put32(H, static_cast<Cardinal>(E.Size));
    Put16(H, static_cast<Word>(E.NameUtf8.size()));
    Put16(H, 0);
    PutBytes(H, E.NameUtf8);
    WriteBytes(H);
    WriteBytes(*Body);
    // The entry joins the list only after its header and body are written, so the directory does
    // not name a member whose writing failed.
    FEntries.push_back(std::move(E));
}

void TZipFile::Close() {
    if (FMode == zmWrite) {
        // The directory begins where the last member ended; the end record points back here, which
        // is how a reader finds it.
        const UInt64 DirStart = FOffset;
        TZipBytes D;
        for (const TEntry& E : FEntries) {
            Put32(D, CentralSignature);
            Put16(D, 0x031E);  // made by: 3.0, Unix
            Put16(D, 20);
            Put16(D, E.Flags);
            Put16(D, static_cast<Word>(E.Method));
            Put16(D, E.Time);
            Put16(D, E.Date);
            Put32(D, E.Crc);
            Put32(D, static_cast<Cardinal>(E.CompressedSize));
            Put32(D, static_cast<Cardinal>(E.Size));
            Put16(D, static_cast<Word>(E.NameUtf8.size()));
            Put16(D, 0);  // extra
            Put16(D, 0);  // comment
            Put16(D, 0);  // disk
            Put16(D, 0);  // internal attributes
            // The Unix mode sits in the upper 16 bits; readers take it as one because the made-by
            // field above names Unix.
            Put32(D, 0100644u << 16);  // external attributes: a regular file, rw-r--r--
            Put32(D, static_cast<Cardinal>(E.LocalOffset));
            PutBytes(D, E.NameUtf8);
        }
        if (DirStart + D.size() >= std::numeric_limits<Cardinal>::max())
            throw EZipException(QStringLiteral("Archive too large"));
        Put32(D, EndSignature);
        Put16(D, 0);
        Put16(D, 0);
        Put16(D, static_cast<Word>(FEntries.size()));
        Put16(D, static_cast<Word>(FEntries.size()));
        // The signature and four words of the end record are already in D, 4 + 4 * 2 = 12 bytes,
        // and do not count as directory. Adding a field before this line changes that number.
        Put32(D, static_cast<Cardinal>(D.size() - 12));  // size of the directory (before the end record)
        Put32(D, static_cast<Cardinal>(DirStart));
        Put16(D, 0);
        WriteBytes(D);
        // The object is reset before the commit, so it is closed even when Commit throws; the
        // local sink then goes away with the exception. An archive in a caller's stream has
        // nothing to commit.
        std::unique_ptr<TSink> Sink = std::move(FSink);
        FMode = zmClosed;
        FEntries.clear();
        if (!Sink->Stream) {
            try {
                Sink->File->Commit();
            } catch (const Exception& E) {
                throw EZipException(E.Message());
            }
        }
        return;
    }
    // After reading, closing only drops the copy in memory; on an object already closed it changes
    // nothing.
    FArchive.clear();
    FEntries.clear();
    FMode = zmClosed;
}

std::vector<String> TZipFile::FileNames() const {
    std::vector<String> R;
    for (const TEntry& E : FEntries) R.push_back(E.Name);
    return R;
}

// A linear search for the exact name, giving -1 when it is absent. Add uses it to refuse
// duplicates; if an archive being read holds a name twice, the first one is found.
int TZipFile::IndexOf(const String& FileName) const {
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Name == FileName) return static_cast<int>(i);
    return -1;
}

TZipCompression TZipFile::Compression(int Index) const {
    if (Index < 0 || Index >= FileCount()) throw EZipException(QStringLiteral("Index out of bounds"));
    return FEntries[static_cast<std::size_t>(Index)].Method;
}

TZipBytes TZipFile::Read(const String& FileName) const {
    const int I = IndexOf(FileName);
    if (I < 0) throw EZipException(QStringLiteral("File \"%1\" not found in the archive").arg(FileName));
    return Read(I);
}

TZipBytes TZipFile::Read(int Index) const {
    if (FMode != zmRead) throw EZipException(QStringLiteral("File must be open to read data"));
    if (Index < 0 || Index >= FileCount()) throw EZipException(QStringLiteral("Index out of bounds"));
    const TEntry& E = FEntries[static_cast<std::size_t>(Index)];
    const std::size_t At = static_cast<std::size_t>(E.LocalOffset);
    if (Get32(FArchive, At) != LocalSignature) throw EZipException(QStringLiteral("Invalid zip file"));
    // The lengths of the name and extra field are taken from the local header, because its extra
    // field may differ from the one in the directory. The sizes come from the directory, since a
    // local header may leave them zero when they follow the data.
    const std::size_t DataAt = At + 30 + Get16(FArchive, At + 26) + Get16(FArchive, At + 28);
    if (DataAt + E.CompressedSize > FArchive.size()) throw EZipException(QStringLiteral("Invalid zip file"));
    const Byte* P = FArchive.data() + DataAt;
    TZipBytes Out;
    if (E.Method == zcStored) {
        // Stored data is copied unchanged, so two different sizes mean a damaged directory. The
        // check also keeps the copy, which uses Size, within the range tested above for
        // CompressedSize.
        if (E.CompressedSize != E.Size) throw EZipException(QStringLiteral("Invalid zip file"));
        Out.assign(P, P + E.Size);
    } else if (E.Method == zcDeflate) {
        Out = Inflate(P, static_cast<std::size_t>(E.CompressedSize), E.Size);
    } else {
        throw EZipException(QStringLiteral("Unsupported compression method %1 in \"%2\"").arg(int(E.Method)).arg(E.Name));
    }
    // Catches data that unpacked to the right length but with wrong content, for stored and
    // deflated members alike.
    if (Crc32(Out.data(), Out.size()) != E.Crc)
        throw EZipException(QStringLiteral("CRC error in \"%1\"").arg(E.Name));
    return Out;
}

SDELKA_EXCEPTION_DEFINE(EZipException)

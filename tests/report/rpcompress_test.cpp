#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "report/rpcompress.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

QByteArray Encode(const QByteArray& Plain) {
    TMemoryStream out;
    {
        TRpCompress coder(&out, true);
        for (char c : Plain) coder.Compress(static_cast<Byte>(c));
    }
    return QByteArray(static_cast<const char*>(out.Memory()), static_cast<qsizetype>(out.Size()));
}

// Decodes Count symbols from Coded; Consumed is the stream position afterwards.
QByteArray Decode(const QByteArray& Coded, int Count, Int64* Consumed = nullptr, bool* EndReached = nullptr) {
    TMemoryStream in;
    if (!Coded.isEmpty()) in.WriteBuffer(Coded.constData(), static_cast<Integer>(Coded.size()));
    in.SetPosition(0);
    TRpCompress decoder(&in, false);
    QByteArray result;
    for (int i = 0; i < Count; ++i) {
        Byte b = 0;
        decoder.Expand(b);
        result.append(static_cast<char>(b));
    }
    decoder.Finish();  // what it read ahead goes back to the stream
    if (Consumed) *Consumed = in.Position();
    if (EndReached) *EndReached = decoder.EndReached();
    return result;
}

// The coding as the algorithm states it, a bit at a time: the reference for the coder's own.
QByteArray ReferenceCode(const QByteArray& Plain) {
    int Up[513], Left[256], Right[256];
    for (int i = 0; i < 513; ++i) Up[i] = i ? (i - 1) / 2 : 0;
    for (int i = 0; i < 256; ++i) Left[i] = 2 * i + 1, Right[i] = 2 * i + 2;
    QByteArray Out;
    int BitPos = 0, OutByte = 0;
    for (char Ch : Plain) {
        const int S = static_cast<unsigned char>(Ch);
        std::vector<bool> Bits;
        for (int a = 256 + S; a != 0; a = Up[a]) Bits.push_back(Right[Up[a]] == a);
        for (auto It = Bits.rbegin(); It != Bits.rend(); ++It) {
            if (*It) OutByte |= 1 << BitPos;
            if (BitPos == 7) {
                Out.append(char(OutByte));
                BitPos = OutByte = 0;
            } else {
                ++BitPos;
            }
        }
        int a = 256 + S;
        do {
            const int c = Up[a];
            if (c != 0) {
                const int d = Up[c];
                int b = Left[d];
                if (c == b) {
                    b = Right[d];
                    Right[d] = a;
                } else {
                    Left[d] = a;
                }
                if (a == Left[c]) Left[c] = b;
                else Right[c] = b;
                Up[a] = d;
                Up[b] = c;
                a = d;
            } else {
                a = c;
            }
        } while (a != 0);
    }
    if (BitPos != 0) Out.append(char(OutByte));
    return Out;
}

}  // namespace

TEST(RpCompress, KnownCodes) {
    struct Case {
        QByteArray plain;
        QByteArray coded;
    } cases[] = {
        {QByteArray("abc"), QByteArray::fromHex("463D01")},
        {QByteArray("aaaa"), QByteArray::fromHex("4645")},  // the repeated symbol gets cheaper
        {QByteArray(), QByteArray()},                       // nothing coded, nothing written
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.plain).toHex(), c.coded.toHex()) << c.plain.constData();
        EXPECT_EQ(Decode(c.coded, static_cast<int>(c.plain.size())), c.plain);
    }
}

// The coder writes a symbol's whole path at once; the bytes are those of the bit-by-bit coding,
// over texts whose paths are short and long, and across the coder's block of output.
TEST(RpCompress, TheCodeIsTheAlgorithmsBitForBit) {
    std::mt19937 Rnd(46);
    QByteArray Random, Skewed, Ramp;
    for (int i = 0; i < 150000; ++i) Random.append(static_cast<char>(Rnd() & 0xFF));
    for (int i = 0; i < 150000; ++i) Skewed.append(static_cast<char>(Rnd() % 97 == 0 ? Rnd() & 0xFF : Rnd() % 4));
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 256; ++i) Ramp.append(QByteArray(1 + (i * 7 + r) % 5, static_cast<char>(i)));
    for (const QByteArray& Plain : {Random, Skewed, Ramp}) {
        const QByteArray Coded = Encode(Plain);
        ASSERT_EQ(Coded, ReferenceCode(Plain));
        EXPECT_EQ(Decode(Coded, static_cast<int>(Plain.size())), Plain);
    }
}

TEST(RpCompress, RoundTripStopsJustPastTheCode) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    std::mt19937 rnd(7);
    QByteArray random;
    for (int i = 0; i < 20000; ++i) random.append(static_cast<char>(rnd() & 0xFF));
    QByteArray skewed;  // few distinct values: codes shorter than a byte
    for (int i = 0; i < 5000; ++i) skewed.append(static_cast<char>("\x00\x00\x00\xFF\x01"[rnd() % 5]));

    for (const QByteArray& plain : {all, random, skewed, all + all}) {
        const QByteArray coded = Encode(plain);
        Int64 consumed = -1;
        bool ended = true;
        // Bytes after the code belong to the next field and must not be consumed.
        EXPECT_EQ(Decode(coded + QByteArray("\x12\x34\x56\x78", 4), static_cast<int>(plain.size()), &consumed, &ended),
                  plain);
        EXPECT_EQ(consumed, coded.size());
        EXPECT_FALSE(ended);
    }
    EXPECT_LT(Encode(skewed).size(), skewed.size() / 2);
}

TEST(RpCompress, DecoderReadsZerosPastTheEnd) {
    bool ended = false;
    Int64 consumed = 0;
    // "abc" needs three bytes; with only the first one the missing bytes read as 0.
    const QByteArray out = Decode(QByteArray::fromHex("46"), 3, &consumed, &ended);
    EXPECT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], 'a');
    EXPECT_TRUE(ended);
    EXPECT_EQ(consumed, 1);
    // Nine zero bits lead to the leftmost leaf, byte value 255: the ninth comes from a missing byte.
    EXPECT_EQ(Decode(QByteArray::fromHex("00"), 1, &consumed, &ended), QByteArray(1, '\xFF'));
    EXPECT_TRUE(ended);
}

namespace {

// A stream on a full disk: it takes nothing.
class TFullStream : public TStream {
    SDELKA_CLASS(TFullStream, TStream)
public:
    Integer Read(void*, Integer) override { return 0; }
    Integer Write(const void*, Integer) override { return 0; }
    Int64 Seek(Int64, TSeekOrigin) override { return 0; }
};

}  // namespace

// The coder writes in blocks; a stream that refuses them is reported when the code is finished,
// not lost with the coder.
TEST(RpCompress, AFailedWriteIsRaisedWhenTheCodeIsFinished) {
    TFullStream out;
    TRpCompress coder(&out, true);
    for (char c : QByteArray("abc")) coder.Compress(static_cast<Byte>(c));
    EXPECT_THROW(coder.Finish(), EWriteError);
}

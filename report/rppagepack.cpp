#include "report/rppagepack.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr qsizetype HeadBytes = 88;  // the header record's fixed part: signature and byte count
constexpr u32 TextType = 84;         // EMR_EXTTEXTOUTW
constexpr u32 TextFixed = 76;
constexpr u32 UnitScale = 0x3F800000;  // 1.0f
constexpr unsigned Predicted = 0x500;  // characters whose advance the page remembers (Latin, Cyrillic)

enum : u8 { ItemEnd = 0, ItemRaw = 1, ItemText = 2, ItemWords = 3, ItemRest = 4 };

u32 Get32(const u8* P) { return qFromLittleEndian<quint32>(P); }
i64 GetI32(const u8* P) { return i64(std::int32_t(Get32(P))); }
void Put32(u8* P, u32 V) {
    P[0] = u8(V);
    P[1] = u8(V >> 8);
    P[2] = u8(V >> 16);
    P[3] = u8(V >> 24);
}
u64 Zig(i64 V) { return (u64(V) << 1) ^ u64(V >> 63); }
i64 Unzig(u64 V) { return i64(V >> 1) ^ -i64(V & 1); }

// V in seven-bit groups, the lowest first, at P (room for ten bytes); the byte after them.
u8* PutUnsigned(u8* P, u64 V) {
    while (V >= 0x80) {
        *P++ = u8(V) | 0x80;
        V >>= 7;
    }
    *P++ = u8(V);
    return P;
}
u8* PutSigned(u8* P, i64 V) { return PutUnsigned(P, Zig(V)); }

class TPacker {
public:
    // Bytes go through a pointer into room made ahead: a byte costs a store, not a call.
    // The packed bytes go on at Out's end, Before bytes left unset ahead of them (a caller's room
    // for a head of its own).
    TPacker(QByteArray& Out, qsizetype Reserve, qsizetype Before) : FOut(Out) {
        const qsizetype at = FOut.size();
        FOut.resize(at + Before + std::max<qsizetype>(Reserve, 16));
        FAt = FOut.data() + at + Before;
        FEnd = FOut.data() + FOut.size();
    }
    void Byte(u8 B) {
        Room(1);
        *FAt++ = char(B);
    }
    void Unsigned(u64 V) {
        Room(10);
        FAt = reinterpret_cast<char*>(PutUnsigned(reinterpret_cast<u8*>(FAt), V));
    }
    // Room for N bytes written in place through the pointer it gives; Commit takes the pointer
    // past the last of them.
    u8* Open(qsizetype N) {
        Room(N);
        return reinterpret_cast<u8*>(FAt);
    }
    void Commit(u8* At) { FAt = reinterpret_cast<char*>(At); }
    void Signed(i64 V) { Unsigned(Zig(V)); }
    void Bytes(const u8* P, qsizetype N) {
        if (N <= 0) return;
        Room(N);
        std::memcpy(FAt, P, size_t(N));
        FAt += N;
    }
    // The byte count V would take.
    static int Length(u64 V) {
        int n = 1;
        while (V >= 0x80) V >>= 7, ++n;
        return n;
    }
    // Ends the array after the bytes packed, with After bytes left unset behind them (the packer
    // is done with).
    void Finish(qsizetype After) {
        FOut.resize(FAt - FOut.data() + After);
        FAt = FEnd = nullptr;
    }

private:
    void Room(qsizetype N) {
        if (FEnd - FAt >= N) return;
        const qsizetype Used = FAt - FOut.data();
        FOut.resize(std::max(2 * FOut.size(), Used + N));
        FAt = FOut.data() + Used;
        FEnd = FOut.data() + FOut.size();
    }

    QByteArray& FOut;
    char* FAt = nullptr;
    char* FEnd = nullptr;
};

// What the text items of one page carry from one to the next.
struct TTextState {
    i64 X = 0, Y = 0;
    std::array<std::int32_t, Predicted + 1> Advance{};  // and a scratch slot for the others
    std::vector<u8> Differ;  // the packer's advances that differ, of one record
};

// Whether a text record has exactly the layout the text item rebuilds.
bool TextFits(const u8* R, u32 Size) {
    if (Size < TextFixed) return false;
    const u32 n = Get32(R + 44), offString = Get32(R + 48), offDx = Get32(R + 72);
    if (n == 0) return offString == 0 && offDx == 0 && Size == TextFixed;
    if (n > (Size - TextFixed) / 6) return false;
    const u32 padded = (2 * n + 3) & ~3u;
    if (offString != TextFixed || offDx != TextFixed + padded || Size != TextFixed + padded + 4 * n) return false;
    // an odd count's two bytes of padding are zeros (an even count has none)
    return !(n & 1) || (R[TextFixed + 2 * n] | R[TextFixed + 2 * n + 1]) == 0;
}

void PackText(TPacker& P, TTextState& S, const u8* R) {
    const u32 n = Get32(R + 44);
    // At most: the fixed values, three bytes a character, and its advance with its distance.
    u8* o = P.Open(16 * 10 + 3 * qsizetype(n) + 10);
    const u32 mode = Get32(R + 24), ex = Get32(R + 28), ey = Get32(R + 32);
    const bool plain = mode == 1 && ex == UnitScale && ey == UnitScale;
    *o++ = plain ? 0 : 1;
    if (!plain) {
        o = PutUnsigned(o, mode);
        o = PutUnsigned(o, ex);
        o = PutUnsigned(o, ey);
    }
    o = PutUnsigned(o, Get32(R + 52));  // options
    const i64 x = GetI32(R + 36), y = GetI32(R + 40);
    o = PutSigned(o, x - S.X);
    o = PutSigned(o, y - S.Y);
    S.X = x, S.Y = y;
    const i64 l = GetI32(R + 8), t = GetI32(R + 12), r = GetI32(R + 16), b = GetI32(R + 20);
    o = PutSigned(o, l - x);
    o = PutSigned(o, t - y);
    o = PutSigned(o, r - l);
    o = PutSigned(o, b - t);
    o = PutSigned(o, GetI32(R + 56) - l);
    o = PutSigned(o, GetI32(R + 60) - t);
    o = PutSigned(o, GetI32(R + 64) - r);
    o = PutSigned(o, GetI32(R + 68) - b);
    o = PutUnsigned(o, n);
    // The characters, and beside them (written after) the advances that differ from the one the
    // same character had last: their count, then each as its distance from the previous one and
    // its value.
    const u8* chars = R + TextFixed;
    const u8* dx = R + TextFixed + ((2 * n + 3) & ~3u);
    // The advances first (into the scratch room, as their count goes ahead of them), then the
    // characters in a pass of their own: a text of characters below 0x80 (a number, most of a
    // page) is their low bytes, a loop the compiler widens; each pass keeps few values live.
    if (S.Differ.size() < 10 * size_t(n)) S.Differ.resize(10 * size_t(n));
    u8* d0 = S.Differ.data();
    u8* d = d0;
    u32 count = 0, last = 0, any = 0;
    // Whether an advance differs follows the rounding along the line: both bytes are written every
    // time and the pointer moved by what counts (ten bytes an advance are there).
    for (u32 i = 0; i < n; ++i) {
        const u32 c = qFromLittleEndian<quint16>(chars + 2 * i);
        any |= c;
        const std::int32_t a = qFromLittleEndian<qint32>(dx + 4 * i);
        // a character past the remembered ones always carries its advance (its slot is scratch)
        const u32 slot = c < Predicted ? c : Predicted;
        std::int32_t& known = S.Advance[slot];
        const u32 differs = u32(known != a) | u32(c >= Predicted);
        known = a;
        const u32 step = i - last;
        const u64 z = Zig(a);
        if (step < 0x80 && z < 0x80) [[likely]] {
            d[0] = u8(step);
            d[1] = u8(z);
            d += 2 * differs;
            last = differs ? i : last;
            count += differs;
        } else if (differs) {
            d = PutUnsigned(d, step);
            d = PutUnsigned(d, z);
            last = i;
            ++count;
        }
    }
    if (any < 0x80) {
        for (u32 i = 0; i < n; ++i) o[i] = chars[2 * i];
        o += n;
    } else {
        // Whether a character takes one byte or two follows the text: not a branch the processor
        // can guess, so both are written every time and the pointer moved by what counts (the room
        // is there: three bytes a character). Only the rare larger values take the general way.
        for (u32 i = 0; i < n; ++i) {
            const u32 c = qFromLittleEndian<quint16>(chars + 2 * i);
            // PutUnsigned's bytes of a character: one below 0x80, two below 0x4000, else three
            if (c < 0x4000) [[likely]] {
                const u32 two = c >= 0x80;
                o[0] = u8(c) | u8(two << 7);
                o[1] = u8(c >> 7);
                o += 1 + two;
            } else {
                o[0] = u8(c) | 0x80;
                o[1] = u8(c >> 7) | 0x80;
                o[2] = u8(c >> 14);
                o += 3;
            }
        }
    }
    o = PutUnsigned(o, count);
    P.Commit(o);
    P.Bytes(d0, d - d0);
}

// ---- unpacking

class TUnpacker {
public:
    TUnpacker(QByteArrayView In, QByteArray& Out, qsizetype Expected)
        : FAt(reinterpret_cast<const u8*>(In.data())), FEnd(FAt + In.size()), FBegin(FAt), FOut(Out),
          FExpected(Expected) {}

    bool Bad = false;

    u8 Byte() {
        if (FAt >= FEnd) return Fail(), 0;
        return *FAt++;
    }
    u64 Unsigned() {
        u64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const u8 b = Byte();
            v |= u64(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        return Fail(), 0;
    }
    i64 Signed() { return Unzig(Unsigned()); }
    // Base moved by a signed step read next; the sum must fit 32 bits.
    std::int32_t Step(i64 Base) {
        const i64 d = Signed();
        if (d < -(i64(1) << 33) || d > (i64(1) << 33)) return Fail(), 0;
        return Int(Base + d);
    }
    u32 Word() {
        const u64 v = Unsigned();
        if (v > 0xFFFFFFFFu) Fail();
        return u32(v);
    }
    // A signed value that must fit 32 bits.
    std::int32_t Int(i64 V) {
        if (V < INT32_MIN || V > INT32_MAX) return Fail(), 0;
        return std::int32_t(V);
    }
    const u8* Take(qsizetype N) {
        if (N < 0 || FEnd - FAt < N) return Fail(), nullptr;
        const u8* p = FAt;
        FAt += N;
        return p;
    }
    // Room for N more output bytes, or nullptr when the page would outgrow its byte count.
    u8* Grow(qsizetype N) {
        if (Bad || N < 0 || FExpected - FOut.size() < N) return Fail(), nullptr;
        const qsizetype at = FOut.size();
        FOut.resize(at + N);
        return reinterpret_cast<u8*>(FOut.data()) + at;
    }
    qsizetype Remaining() const { return FEnd - FAt; }
    qsizetype Used() const { return FAt - FBegin; }
    void Fail() {
        Bad = true;
        FAt = FEnd;
    }

private:
    const u8* FAt;
    const u8* FEnd;
    const u8* FBegin;
    QByteArray& FOut;
    qsizetype FExpected;
};

bool UnpackText(TUnpacker& U, TTextState& S) {
    const u8 flags = U.Byte();
    if (flags > 1) return false;
    u32 mode = 1, ex = UnitScale, ey = UnitScale;
    if (flags) mode = U.Word(), ex = U.Word(), ey = U.Word();
    const u32 options = U.Word();
    const std::int32_t x = U.Step(S.X), y = U.Step(S.Y);
    S.X = x, S.Y = y;
    const std::int32_t l = U.Step(x), t = U.Step(y);
    const std::int32_t r = U.Step(l), b = U.Step(t);
    const std::int32_t rl = U.Step(l), rt = U.Step(t);
    const std::int32_t rr = U.Step(r), rb = U.Step(b);
    const u64 n = U.Unsigned();
    // Every character takes at least a byte of the packed form.
    if (U.Bad || n > u64(U.Remaining()) || n > 0x10000000) return false;
    const u32 padded = n ? u32((2 * n + 3) & ~u64(3)) : 0;
    const u32 size = TextFixed + padded + u32(4 * n);
    u8* R = U.Grow(size);
    if (!R) return false;
    std::memset(R, 0, size);
    Put32(R, TextType);
    Put32(R + 4, size);
    Put32(R + 8, u32(l));
    Put32(R + 12, u32(t));
    Put32(R + 16, u32(r));
    Put32(R + 20, u32(b));
    Put32(R + 24, mode);
    Put32(R + 28, ex);
    Put32(R + 32, ey);
    Put32(R + 36, u32(x));
    Put32(R + 40, u32(y));
    Put32(R + 44, u32(n));
    Put32(R + 48, n ? TextFixed : 0);
    Put32(R + 52, options);
    Put32(R + 56, u32(rl));
    Put32(R + 60, u32(rt));
    Put32(R + 64, u32(rr));
    Put32(R + 68, u32(rb));
    Put32(R + 72, n ? TextFixed + padded : 0);
    u8* chars = R + TextFixed;
    for (u64 i = 0; i < n; ++i) {
        const u64 c = U.Unsigned();
        if (c > 0xFFFF) return false;
        chars[2 * i] = u8(c);
        chars[2 * i + 1] = u8(c >> 8);
    }
    u8* dx = R + TextFixed + padded;
    u64 differ = U.Unsigned();
    if (differ > n) return false;
    u64 next = differ ? U.Unsigned() : n;
    for (u64 i = 0; i < n && !U.Bad; ++i) {
        const u32 c = u32(chars[2 * i]) | u32(chars[2 * i + 1]) << 8;
        std::int32_t d = 0;
        if (i == next) {
            d = U.Int(U.Signed());
            --differ;
            next = differ ? i + U.Unsigned() : n;
            if (next <= i && differ) return false;
        } else {
            if (c >= Predicted) return false;  // such a character always carries its advance
            d = S.Advance[c];
        }
        if (c < Predicted) S.Advance[c] = d;
        Put32(dx + 4 * i, u32(d));
    }
    return !U.Bad && differ == 0 && next == n;
}

}  // namespace

QByteArray PackPageRecords(QByteArrayView Metafile) {
    QByteArray out;
    PackPageRecords(Metafile, out, 0, 0);
    return out;
}

void PackPageRecords(QByteArrayView Metafile, QByteArray& Out, qsizetype Before, qsizetype After) {
    const u8* m = reinterpret_cast<const u8*>(Metafile.data());
    const qsizetype size = Metafile.size();
    TPacker P(Out, size / 3 + 64, Before);
    if (size < HeadBytes) {
        // Not a page the list stores; kept whole all the same.
        P.Bytes(m, size);
        return P.Finish(After);
    }
    P.Bytes(m, HeadBytes);
    qsizetype at = HeadBytes;
    const u32 headSize = Get32(m + 4);
    if (headSize < HeadBytes || headSize > size) {
        at = size;
        P.Byte(ItemRest);
        P.Unsigned(u64(size - HeadBytes));
        P.Bytes(m + HeadBytes, size - HeadBytes);
    } else if (headSize > HeadBytes) {
        P.Byte(ItemRest);
        P.Unsigned(headSize - HeadBytes);
        P.Bytes(m + HeadBytes, headSize - HeadBytes);
        at = headSize;
    }
    TTextState text;
    while (at < size) {
        const u8* r = m + at;
        const u32 recSize = size - at >= 8 ? Get32(r + 4) : 0;
        if (recSize < 8 || recSize % 4 || recSize > size - at) {
            P.Byte(ItemRest);
            P.Unsigned(u64(size - at));
            P.Bytes(r, size - at);
            break;
        }
        const u32 type = Get32(r);
        if (type == TextType && TextFits(r, recSize)) {
            P.Byte(ItemText);
            PackText(P, text, r);
        } else {
            // Words as numbers where that is shorter than the record itself.
            const u32 words = recSize / 4 - 2;
            qsizetype packed = 1 + TPacker::Length(type) + TPacker::Length(words);
            for (u32 i = 0; i < words && packed < recSize; ++i) packed += TPacker::Length(Zig(GetI32(r + 8 + 4 * i)));
            if (packed < recSize) {
                P.Byte(ItemWords);
                P.Unsigned(type);
                P.Unsigned(words);
                for (u32 i = 0; i < words; ++i) P.Signed(GetI32(r + 8 + 4 * i));
            } else {
                P.Byte(ItemRaw);
                P.Bytes(r, recSize);
            }
        }
        at += recSize;
    }
    P.Byte(ItemEnd);
    P.Finish(After);
}

bool UnpackPageRecords(QByteArrayView Data, QByteArray& Metafile, qsizetype& Used) {
    Metafile.clear();
    Used = 0;
    if (Data.size() < HeadBytes) return false;
    const u8* head = reinterpret_cast<const u8*>(Data.data());
    const u32 expected = Get32(head + 48);
    if (expected < HeadBytes || expected > 0x7FFFFFFFu) return false;
    // No item gives more than about six times its own bytes, so a claimed byte count beyond
    // eight times the packed form is a damaged one (and asks for no memory).
    if (qsizetype(expected) / 8 > Data.size()) return false;
    Metafile.reserve(expected);
    Metafile.append(Data.data(), HeadBytes);
    TUnpacker U(Data.sliced(HeadBytes), Metafile, expected);
    TTextState text;
    for (;;) {
        const u8 item = U.Byte();
        if (U.Bad) return false;
        if (item == ItemEnd) break;
        switch (item) {
            case ItemRaw: {
                if (U.Remaining() < 8) return false;
                const u8* r = U.Take(8);
                const u32 size = Get32(r + 4);
                if (size < 8 || size % 4 || size - 8 > u64(U.Remaining())) return false;
                u8* out = U.Grow(size);
                if (!out) return false;
                std::memcpy(out, r, 8);
                std::memcpy(out + 8, U.Take(size - 8), size - 8);
                break;
            }
            case ItemText:
                if (!UnpackText(U, text)) return false;
                break;
            case ItemWords: {
                const u32 type = U.Word();
                const u64 words = U.Unsigned();
                if (U.Bad || words > u64(U.Remaining())) return false;
                u8* out = U.Grow(qsizetype(8 + 4 * words));
                if (!out) return false;
                Put32(out, type);
                Put32(out + 4, u32(8 + 4 * words));
                for (u64 i = 0; i < words; ++i) Put32(out + 8 + 4 * i, u32(U.Int(U.Signed())));
                break;
            }
            case ItemRest: {
                const u64 n = U.Unsigned();
                if (U.Bad || n > u64(U.Remaining())) return false;
                u8* out = U.Grow(qsizetype(n));
                if (!out) return false;
                std::memcpy(out, U.Take(qsizetype(n)), n);
                break;
            }
            default: return false;
        }
        if (U.Bad) return false;
    }
    Used = HeadBytes + U.Used();
    return Metafile.size() == qsizetype(expected);
}

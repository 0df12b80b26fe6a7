#include "report/rpcompress.h"

#include "platform/rtl/streams.h"

#include <cstdint>

namespace {
constexpr int RootNode = 0;
constexpr int MaxInner = 255;
constexpr int FirstLeaf = 256;
constexpr int MaxNode = 512;
constexpr size_t BlockSize = 65536;
}  // namespace

TRpCompress::TRpCompress(TStream* AStream, bool CompressData) : CompressFlag(CompressData), Stream(AStream) {
    for (int i = 1; i <= MaxNode; ++i) Up[i] = static_cast<Byte>((i - 1) / 2);
    for (int i = 0; i <= MaxInner; ++i) {
        Left[i] = static_cast<CodeType>(2 * i + 1);
        Right[i] = static_cast<CodeType>(2 * i + 2);
    }
    BitPos = CompressFlag ? 0 : 7;
    if (CompressFlag) FBuffer.reserve(BlockSize);
}

TRpCompress::~TRpCompress() {
    if (FFinished) return;
    try {
        Finish();
    } catch (...) {
        // A destructor must not throw; the page store reports the failed write through the
        // short record it leaves behind.
    }
}

void TRpCompress::Finish() {
    if (FFinished) return;
    FFinished = true;
    if (CompressFlag) {
        if (BitPos != 0) FBuffer.push_back(static_cast<Byte>(OutByte & 0xFF));
        if (!FBuffer.empty()) Stream->WriteBuffer(FBuffer.data(), static_cast<Integer>(FBuffer.size()));
        FBuffer.clear();
    } else if (FNext < FBuffer.size()) {
        Stream->Seek(-static_cast<Int64>(FBuffer.size() - FNext), soCurrent);
        FBuffer.clear();
        FNext = 0;
    }
}

void TRpCompress::Splay(int Plain) {
    int a = FirstLeaf + Plain;
    do {
        const int c = Up[a];
        if (c != RootNode) {
            const int d = Up[c];
            int b = Left[d];
            if (c == b) {
                b = Right[d];
                Right[d] = static_cast<CodeType>(a);
            } else {
                Left[d] = static_cast<CodeType>(a);
            }
            if (a == Left[c])
                Left[c] = static_cast<CodeType>(b);
            else
                Right[c] = static_cast<CodeType>(b);
            Up[a] = static_cast<Byte>(d);
            Up[b] = static_cast<Byte>(c);
            a = d;
        } else {
            a = c;
        }
    } while (a != RootNode);
}

void TRpCompress::PutByte(Byte B) {
    FBuffer.push_back(B);
    if (FBuffer.size() >= BlockSize) {
        Stream->WriteBuffer(FBuffer.data(), static_cast<Integer>(FBuffer.size()));
        FBuffer.clear();
    }
}

void TRpCompress::Compress(Byte Plain) {
    // The path from the leaf up to the root, one bit a step (1 for a right child): shifting each
    // step's bit in from below leaves the root's step lowest, the first to go out. A path of up
    // to 56 steps goes out in one piece; a longer one (a rare symbol deep in the tree) bit by bit.
    std::uint64_t Code = 0;
    int Depth = 0;
    int a = FirstLeaf + Plain;
    do {
        const int u = Up[a];
        Code = (Code << 1) | std::uint64_t(Right[u] == a);
        ++Depth;
        a = u;
    } while (a != RootNode && Depth < 57);
    if (a == RootNode) {
        std::uint64_t Acc = OutByte | (Code << BitPos);
        int Bits = BitPos + Depth;
        for (; Bits >= 8; Bits -= 8, Acc >>= 8) PutByte(static_cast<Byte>(Acc & 0xFF));
        OutByte = static_cast<CodeType>(Acc);
        BitPos = static_cast<Byte>(Bits);
    } else {
        // A path from a leaf to the root is at most 256 steps long (a chain through every inner node).
        bool bits[MaxInner + 2];
        int count = 0;
        a = FirstLeaf + Plain;
        do {
            const int u = Up[a];
            bits[count++] = Right[u] == a;
            a = u;
        } while (a != RootNode);
        while (count > 0) {
            if (bits[--count]) OutByte = static_cast<CodeType>(OutByte | (1u << BitPos));
            if (BitPos == 7) {
                PutByte(static_cast<Byte>(OutByte & 0xFF));
                BitPos = 0;
                OutByte = 0;
            } else {
                ++BitPos;
            }
        }
    }
    Splay(Plain);
}

void TRpCompress::Expand(Byte& Expanded) {
    int a = RootNode;
    while (a <= MaxInner) {
        if (BitPos == 7) {
            if (FNext == FBuffer.size()) {
                FBuffer.resize(4096);
                const Integer Got = Stream->Read(FBuffer.data(), static_cast<Integer>(FBuffer.size()));
                FBuffer.resize(static_cast<size_t>(Got > 0 ? Got : 0));
                FNext = 0;
            }
            Byte b = 0;
            if (FNext < FBuffer.size()) {
                b = FBuffer[FNext++];
            } else {
                FEndReached = true;
            }
            InByte = b;
            BitPos = 0;
        } else {
            ++BitPos;
        }
        a = (InByte & (1u << BitPos)) ? Right[a] : Left[a];
    }
    const int s = a - FirstLeaf;
    Splay(s);
    Expanded = static_cast<Byte>(s);
}

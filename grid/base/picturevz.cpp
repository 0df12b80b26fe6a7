/*
 * Works out where a picture lands inside a rectangle and draws it there, and turns blob field data
 * into graphics and back. Loading runs in a chain: the blob is copied to a memory stream, an
 * optional header is skipped, the registered providers look at the first bytes, and a graphic of
 * the class they name reads the rest. The provider list lives in the grid environment and its
 * order decides which answer wins. Writing a graphic back uses neither the providers nor the
 * header.
 */
#include "grid/base/picturevz.h"

#include "grid/core/gridenvvz.h"
#include "platform/db/fields.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/streams.h"

#include <cstring>
#include <vector>

// ================================================================================================
// TPictureVz

TRect TPictureVz::GetDestRect(const TRect& S, TImagePlacementVz Placement) {
    const int W = Width(), H = Height();
    const int SW = S.Width(), SH = S.Height();
    // Placement is overwritten here, so both switches below see the resolved kind. A 200 by 100
    // picture in a 100 by 100 rectangle is too wide and becomes ipFitVz; a 50 by 50 one keeps its
    // size and is centred.
    if (Placement == ipReduceFitVz) Placement = W > SW || H > SH ? ipFitVz : ipCenterCenterVz;
    int w = W, h = H;
    switch (Placement) {
    case ipFitVz:
        if (W <= 0 || H <= 0) {
            w = SW;
            h = SH;
        } else {
            w = SW;
            // The product is formed in 64 bits because two large int sizes could overflow. For 200
            // by 100 in 100 by 100 this gives h = 100 * 100 / 200 = 50, which fits, so the height
            // branch is not needed.
            h = static_cast<int>(static_cast<Int64>(SW) * H / W);
            if (h > SH) {
                h = SH;
                w = static_cast<int>(static_cast<Int64>(SH) * W / H);
            }
        }
        break;
    case ipFillVz:
        if (W <= 0 || H <= 0) {
            w = SW;
            h = SH;
        } else {
            h = SH;
            w = static_cast<int>(static_cast<Int64>(SH) * W / H);
            // Filling starts from the full height and switches to the full width if that leaves a
            // gap. A 100 by 200 picture in 100 by 100 first gets w = 50, then w = 100 and h = 200.
            if (w < SW) {
                w = SW;
                h = static_cast<int>(static_cast<Int64>(SW) * H / W);
            }
        }
        break;
    case ipStretchVz:
        w = SW;
        h = SH;
        break;
    default: break;
    }
    // Negative when the placed picture is larger than the rectangle; half of it then shifts the
    // picture out equally on both sides, as with dx = -100 and sx = -50.
    const int dx = SW - w, dy = SH - h;
    int sx = 0, sy = 0;
    switch (Placement) {
    case ipTopCenterVz: sx = dx / 2; break;
    case ipTopRightVz: sx = dx; break;
    case ipCenterLeftVz: sy = dy / 2; break;
    case ipCenterCenterVz: sx = dx / 2; sy = dy / 2; break;
    case ipCenterRightVz: sx = dx; sy = dy / 2; break;
    case ipBottomLeftVz: sy = dy; break;
    case ipBottomCenterVz: sx = dx / 2; sy = dy; break;
    case ipBottomRightVz: sx = dx; sy = dy; break;
    case ipFillVz:
        // Only one direction can have a difference after filling, so the other offset stays 0.
        if (h != SH) sy = dy / 2;
        else sx = dx / 2;
        break;
    case ipFitVz:
        if (w == SW) sy = dy / 2;
        else sx = dx / 2;
        break;
    default: break;
    }
    return TRect(S.Left + sx, S.Top + sy, S.Left + sx + w, S.Top + sy + h);
}

void TPictureVz::PaintTo(TCanvas* Canvas, const TRect& DestRect, TImagePlacementVz Placement, const TPoint&,
                         const TRect&) {
    TGraphic* g = Graphic();
    if (!g || g->Empty()) return;
    const TRect r = GetDestRect(DestRect, Placement);
    const int W = Width(), H = Height();
    // The size test also keeps the loops finite, since a step of 0 would never reach the edge.
    // Tiles keep the picture's own size and start at the rectangle's top-left corner, because
    // GetDestRect gives ipTileVz no offset.
    if (Placement == ipTileVz && W > 0 && H > 0) {
        for (int y = r.Top; y < DestRect.Bottom; y += H)
            for (int x = r.Left; x < DestRect.Right; x += W) Canvas->StretchDraw(TRect(x, y, x + W, y + H), g);
        return;
    }
    Canvas->StretchDraw(r, g);
}

// ================================================================================================
// graphic providers

namespace {

struct TProviderEntry {
    TClass Class;
    // A plain function pointer, because the recognising method is static and cannot be overridden;
    // Class serves only to spot a second registration.
    TGraphicProviderFuncVz Func;
};

// The registry: a part of the grid environment, made with the bitmap provider.
struct TGraphicProvidersVz {
    std::vector<TProviderEntry> List{{TBMPGraphicProviderVz::StaticClass(), &TBMPGraphicProviderVz::GetImageClassForStream}};
};

std::vector<TProviderEntry>& Providers() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TGraphicProvidersVz>>().List;
}

// A graphic of the class: the picture kinds the framework knows, a bitmap for anything else.
TOwned<TGraphic> NewGraphicOfClass(TClass Class) {
    // A null class, meaning no provider knew the data, falls through both tests to the bitmap.
    if (Class && Class->InheritsFrom(TJPEGImage::StaticClass())) return NewOwned<TJPEGImage>();
    if (Class && Class->InheritsFrom(TIcon::StaticClass())) return NewOwned<TIcon>();
    return NewOwned<TBitmap>();
}

}  // namespace

TClass TBMPGraphicProviderVz::GetImageClassForStream(const Byte* Start, int Size) {
    if (!Start || Size < 2) return nullptr;
    return Start[0] == 'B' && Start[1] == 'M' ? TBitmap::StaticClass() : nullptr;
}

void RegisterGraphicProviderVz(TClass ProviderClass, TGraphicProviderFuncVz GetImageClass) {
    auto& l = Providers();
    for (const TProviderEntry& e : l)
        if (e.Class == ProviderClass) return;
    // Inserted in front, so later providers are asked before earlier ones and before the built-in
    // bitmap provider.
    l.insert(l.begin(), TProviderEntry{ProviderClass, GetImageClass});
}

TClass GetGraphicClassForStreamVz(const Byte* Start, int Size) {
    for (const TProviderEntry& e : Providers())
        if (TClass c = e.Func(Start, Size)) return c;
    return nullptr;
}

int GetGraphicProviderCountVz() { return static_cast<int>(Providers().size()); }

TOwned<TGraphic> GetGraphicFromFieldVz(TField* Field, String* Error) {
    // The cast also gives null for a null Field, so both cases leave by the same test.
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (!blob) return nullptr;
    TMemoryStream stream;
    blob->SaveToStream(&stream);
    stream.SetPosition(0);
    const Int64 size = stream.Size();
    const Byte* data = static_cast<const Byte*>(stream.Memory());
    Int64 start = 0;
    TClass cls = nullptr;
    if (GetGraphicProviderCountVz() > 0) {
        // The framework's graphic header: count 1, type 0x0100, then the size of what follows.
        if (blob->Is<TGraphicField>() && size > 7) {
            std::uint16_t count, type;
            std::uint32_t len;
            std::memcpy(&count, data, 2);
            std::memcpy(&type, data + 2, 2);
            std::memcpy(&len, data + 4, 4);
            // All three values must match before 8 bytes are skipped. In a blob of 1000 bytes the
            // length must read 992; otherwise the data is taken from its first byte.
            if (count == 1 && type == 0x0100 && static_cast<Int64>(len) == size - 8) start = 8;
        }
        // Providers are shown at most 1048576 bytes, which also keeps the size within int.
        cls = GetGraphicClassForStreamVz(data + start, static_cast<int>(std::min<Int64>(size - start, 1 << 20)));
    }
    // The graphic reads from the stream's position, so it must stand after the header.
    stream.SetPosition(start);
    TOwned<TGraphic> g = NewGraphicOfClass(cls);
    try {
        g->LoadFromStream(&stream);
    } catch (const EInvalidGraphic& E) {
        // Unreadable data: the graphic stays empty.
        if (Error && size > start) *Error = E.Message();
    }
    return g;
}

void AssignPictureFromFieldVz(TField* Field, TPicture* Picture, String* Error) {
    TOwned<TGraphic> g = GetGraphicFromFieldVz(Field, Error);
    // For a field that is not a blob, g is null and that null is what SetGraphic receives.
    Picture->SetGraphic(g.get());
}

void AssignGraphicToFieldVz(TGraphic* Graphic, TField* Field) {
    if (!Field) return;
    if (!Graphic || Graphic->Empty()) {
        Field->Clear();
        return;
    }
    TMemoryStream stream;
    Graphic->SaveToStream(&stream);
    const auto* data = static_cast<const Byte*>(stream.Memory());
    // No header is put in front. A bitmap's leading "BM" does not read as count 1, so
    // GetGraphicFromFieldVz takes such data from byte 0.
    Field->SetAsBytes(TBytes(data, data + stream.Size()));
}

TOwned<TPicture> CreatePictureFromFieldVz(TField* Field) {
    TOwned<TPicture> p = NewOwned<TPicture>();
    AssignPictureFromFieldVz(Field, p.get());
    return p;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TBMPGraphicProviderVz::~TBMPGraphicProviderVz() = default;
TGraphicProviderVz::~TGraphicProviderVz() = default;

#include "grid/axis/gridresimagesvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/imaging.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int S = GridResourceImageSizeVz;
// Pictures of S x S pixels: '#' ink, '.' transparent.
const char* const KInsertPicture[S] = {".........", "....#....", ".#..#..#.", "..#.#.#..", "...###...",
                                       "..#.#.#..", ".#..#..#.", "....#....", "........."};
const char* const KEditPicture[S] = {"..##.##..", "....#....", "....#....", "....#....", "....#....",
                                     "....#....", "....#....", "....#....", "..##.##.."};
// The funnel: its brim, its slope, the stem and the tip, graded from its top row down.
const char* const KFunnelPicture[S] = {".........", ".........", "..######.", "...####..", "....##...",
                                       "....##...", "....##...", ".....#...", "........."};

constexpr TColor KMaskColor = clFuchsia;

void AddPicture(TCustomImageList* List, const char* const* Rows, TColor Ink, TColor BottomInk) {
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetSize(S, S);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(KMaskColor);
    c->FillRect(TRect(0, 0, S, S));
    int first = -1, last = -1;
    for (int y = 0; Rows && y < S; ++y)
        for (int x = 0; x < S; ++x)
            if (Rows[y][x] == '#') {
                if (first < 0) first = y;
                last = y;
            }
    for (int y = 0; Rows && y < S; ++y) {
        const int w = last > first ? (y - first) * 255 / (last - first) : 0;
        const TColor ink = RGB((GetRValue(Ink) * (255 - w) + GetRValue(BottomInk) * w) / 255,
                               (GetGValue(Ink) * (255 - w) + GetGValue(BottomInk) * w) / 255,
                               (GetBValue(Ink) * (255 - w) + GetBValue(BottomInk) * w) / 255);
        for (int x = 0; x < S; ++x)
            if (Rows[y][x] == '#') c->SetPixels(x, y, ink);
    }
    List->AddMasked(b.get(), KMaskColor);
}

TOwned<TImageList> MakeList() {
    TOwned<TImageList> list = NewOwned<TImageList>(nullptr);
    list->SetWidth(S);
    list->SetHeight(S);
    const TColor dark = RGB(0, 0, 0), light = RGB(255, 255, 255);
    for (int i = 0; i < griCountVz; ++i) {
        switch (i) {
        case griInsertVz: AddPicture(list.get(), KInsertPicture, dark, dark); break;
        case griEditVz: AddPicture(list.get(), KEditPicture, dark, dark); break;
        case griInsertLightVz: AddPicture(list.get(), KInsertPicture, light, light); break;
        case griEditLightVz: AddPicture(list.get(), KEditPicture, light, light); break;
        case griFilterFunnelVz: AddPicture(list.get(), KFunnelPicture, RGB(70, 70, 70), RGB(128, 128, 128)); break;
        default: AddPicture(list.get(), nullptr, dark, dark); break;
        }
    }
    return list;
}

// The list is a constant of the process: nothing for a test to put back.
class TGridResourceImagesPartVz : public TGridEnvironmentPartVz {
public:
    std::any Save() const override { return {}; }
    void Restore(const std::any&) override {}
    TOwned<TImageList> List = MakeList();
};

constexpr int SW = GridSortImageWidthVz, SH = GridSortImageHeightVz;

// A triangle of Rows graded rows, row i from x = Left + i to one pixel before Left + Width - i
// (upside down for an up marker), its widest row in Wide, its tip in Tip, the rows between graded
// evenly as the themed glyphs are.
void AddTriangle(TCustomImageList* List, int Left, int TopRow, int Width, int Rows, bool Up, TColor Wide,
                 TColor Tip) {
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetSize(SW, SH);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(KMaskColor);
    c->FillRect(TRect(0, 0, SW, SH));
    const TColor w = ColorToRGB(Wide), t = ColorToRGB(Tip);
    const int div = std::max(1, Rows - 1);
    for (int i = 0; i < Rows; ++i) {
        auto ch = [&](int a, int z) { return static_cast<int>(std::lround(a - double(a - z) * i / div)); };
        const TColor ink = RGB(ch(GetRValue(w), GetRValue(t)), ch(GetGValue(w), GetGValue(t)),
                               ch(GetBValue(w), GetBValue(t)));
        const int y = TopRow + (Up ? Rows - 1 - i : i);
        for (int x = Left + i; x < Left + Width - i; ++x) c->SetPixels(x, y, ink);
    }
    List->AddMasked(b.get(), KMaskColor);
}

TOwned<TImageList> MakeSortList() {
    TOwned<TImageList> list = NewOwned<TImageList>(nullptr);
    list->SetWidth(SW);
    list->SetHeight(SH);
    // The dark shadow's mix with black on the widest row, the dark shadow on the tip, as the
    // grid's themed glyphs; the second markers in the lighter button shadow.
    const TColor top = MixColorsByPercentVz(cl3DDkShadow, clBlack, 30), bottom = cl3DDkShadow;
    const TColor top1 = clBtnShadow, bottom1 = MixColorsByPercentVz(clBtnShadow, clWhite, 30);
    AddTriangle(list.get(), 0, 2, 9, 5, false, top, bottom);
    AddTriangle(list.get(), 0, 2, 9, 5, true, top, bottom);
    // Placed so that, centred in a rectangle of an even width and any height, it stands where the
    // corner's themed sign stands.
    AddTriangle(list.get(), 2, 1, 7, 4, false, top, bottom);
    AddTriangle(list.get(), 0, 2, 9, 5, false, top1, bottom1);
    AddTriangle(list.get(), 0, 2, 9, 5, true, top1, bottom1);
    return list;
}

class TGridSortImagesPartVz : public TGridEnvironmentPartVz {
public:
    std::any Save() const override { return {}; }
    void Restore(const std::any&) override {}
    TOwned<TImageList> List = MakeSortList();
};

}  // namespace

TCustomImageList* GridSortImagesVz() { return GridEnvironmentVz().Part<TGridSortImagesPartVz>().List.get(); }

TCustomImageList* GridResourceImagesVz() { return GridEnvironmentVz().Part<TGridResourceImagesPartVz>().List.get(); }

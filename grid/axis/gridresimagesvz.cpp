#include "grid/axis/gridresimagesvz.h"

#include "grid/core/gridenvvz.h"
#include "platform/gui/imaging.h"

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

}  // namespace

TCustomImageList* GridResourceImagesVz() { return GridEnvironmentVz().Part<TGridResourceImagesPartVz>().List.get(); }

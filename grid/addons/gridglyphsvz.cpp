/*
 * Draws two families of 10 x 10 images with canvas calls and keeps them as image lists. The first
 * request for a family builds its four lists at once: normal and disabled, each for use with and
 * without themes. Later requests only pick one of them by the current theme state and the disabled
 * flag. The lists sit in a part of the grid environment, so callers borrow the pointers they get
 * and must not free them.
 */
#include "grid/addons/gridglyphsvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"

#include <array>
#include <functional>

namespace {

using TGlyphFigureVz = std::function<void(TCanvas* C, int Index)>;

// The navigation buttons' figures: first, prior, next, last, insert, delete, edit, post, cancel,
// refresh.
void DrawNavigatorFigure(TCanvas* c, int Index) {
    const int x = 0, y = 0;
    // The tip is at X + 1 and the upright base at X + 5, so left(x + 3) in case 0 spans 4 to 8 and
    // clears the bar at 1 and 2.
    auto left = [&](int X) { c->Polygon({TPoint(X + 5, y + 1), TPoint(X + 5, y + 9), TPoint(X + 1, y + 5)}); };
    auto right = [&](int X) { c->Polygon({TPoint(X + 1, y + 1), TPoint(X + 1, y + 9), TPoint(X + 5, y + 5)}); };
    switch (Index) {
    case 0: c->FillRect(TRect(x + 1, y + 1, x + 3, y + 10)); left(x + 3); break;
    case 1: left(x + 2); break;
    case 2: right(x + 3); break;
    case 3: right(x + 2); c->FillRect(TRect(x + 7, y + 1, x + 9, y + 10)); break;
    // The upright bar falls through to the level bar and makes a plus; index 5 draws the level bar
    // alone, a minus.
    case 4: c->FillRect(TRect(x + 4, y + 1, x + 6, y + 9)); [[fallthrough]];
    case 5: c->FillRect(TRect(x + 1, y + 4, x + 9, y + 6)); break;
    case 6: c->Polygon({TPoint(x + 1, y + 8), TPoint(x + 7, y + 2), TPoint(x + 8, y + 3), TPoint(x + 2, y + 9)}); break;
    case 7:
        // The tick is drawn twice, the second time one pixel lower, to make it thicker.
        c->MoveTo(x + 1, y + 5); c->LineTo(x + 4, y + 8); c->LineTo(x + 9, y + 2);
        c->MoveTo(x + 1, y + 6); c->LineTo(x + 4, y + 9); c->LineTo(x + 9, y + 3);
        break;
    case 8: c->MoveTo(x + 1, y + 1); c->LineTo(x + 9, y + 9); c->MoveTo(x + 8, y + 1); c->LineTo(x, y + 9); break;
    case 9: {
        // The clear brush leaves the frame hollow. The colour is set again after the style so that
        // the arrow head is filled like the other figures.
        const TColor fill = c->Brush()->Color();
        c->Brush()->SetStyle(bsClear);
        c->Rectangle(x + 1, y + 2, x + 9, y + 9);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(fill);
        c->Polygon({TPoint(x + 6, y), TPoint(x + 6, y + 4), TPoint(x + 9, y + 2)});
        break;
    }
    default: break;
    }
}

// The search panel's figures: a cross, arrows down and up, a drop triangle and a funnel.
void DrawSearchPanelFigure(TCanvas* c, int Index) {
    const int x = 0, y = 0;
    switch (Index) {
    case 10: c->MoveTo(x + 2, y + 2); c->LineTo(x + 8, y + 8); c->MoveTo(x + 7, y + 2); c->LineTo(x + 1, y + 8); break;
    case 11: c->Polygon({TPoint(x + 1, y + 3), TPoint(x + 8, y + 3), TPoint(x + 4, y + 7)}); break;
    case 12: c->Polygon({TPoint(x + 1, y + 7), TPoint(x + 8, y + 7), TPoint(x + 4, y + 3)}); break;
    case 13: c->Polygon({TPoint(x + 2, y + 4), TPoint(x + 7, y + 4), TPoint(x + 4, y + 7)}); break;
    case 14:
        c->Polygon({TPoint(x + 1, y + 1), TPoint(x + 9, y + 1), TPoint(x + 6, y + 5), TPoint(x + 6, y + 9),
                    TPoint(x + 4, y + 8), TPoint(x + 4, y + 5)});
        break;
    // Indexes 0 to 9 end here and leave their images blank.
    default: break;
    }
}

// Count images of 10 x 10, each the figure in Color on a transparent ground.
TCustomImageList* MakeGlyphList(const TGlyphFigureVz& Figure, int Count, TColor Color) {
    // The list has no owner component: whoever calls this must take it over, as Get does.
    auto* list = New<TImageList>(nullptr);
    list->SetWidth(10);
    list->SetHeight(10);
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetSize(10, 10);
    for (int i = 0; i < Count; ++i) {
        TCanvas* c = bmp->Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clFuchsia);
        // One bitmap serves every image, so the ground is refilled to wipe the previous figure.
        // Fuchsia is the mask colour, and a figure drawn in it would vanish.
        c->FillRect(TRect(0, 0, 10, 10));
        c->Pen()->SetColor(Color);
        c->Brush()->SetColor(Color);
        Figure(c, i);
        list->AddMasked(bmp.get(), clFuchsia);
    }
    return list;
}

// The lists of the two resources: 0 themed, 1 disabled, 2 plain bitmaps, 3 their disabled twin.
struct TGridGlyphListsVz : TGridEnvironmentPartVz {
    std::array<TOwned<TCustomImageList>, 4> Navigator, SearchPanel;
    std::any Save() const override { return {}; }
    void Restore(const std::any&) override {}  // the images never change
    TCustomImageList* Get(std::array<TOwned<TCustomImageList>, 4>& Lists, const TGlyphFigureVz& Figure, int Count,
                          bool Disabled) {
        // The first slot stands for all four, which are filled together; odd slots get the grey of
        // disabled images.
        if (!Lists[0]) {
            for (int i = 0; i < 4; ++i) Lists[size_t(i)].reset(MakeGlyphList(Figure, Count, i % 2 ? clGrayText : clBtnText));
        }
        // Without themes a disabled request gives 2 + 1 = 3. The theme state is asked on each
        // call, so a pointer kept by a caller does not follow a later switch.
        return Lists[size_t((ThemesEnabledVz() ? 0 : 2) + (Disabled ? 1 : 0))].get();
    }
};

TGridGlyphListsVz& GlyphLists() { return GridEnvironmentVz().Part<TGridGlyphListsVz>(); }

}  // namespace

TCustomImageList* GetDBGridIMList10Vz() { return GlyphLists().Get(GlyphLists().Navigator, DrawNavigatorFigure, 10, false); }
TCustomImageList* GetDBGridIMList10DisabledVz() {
    return GlyphLists().Get(GlyphLists().Navigator, DrawNavigatorFigure, 10, true);
}
TCustomImageList* GetSearchPanelIMList10Vz() {
    // The count is 15 though the figures start at 10: the blank images before them keep each
    // image's index equal to its figure number.
    return GlyphLists().Get(GlyphLists().SearchPanel, DrawSearchPanelFigure, 15, false);
}
TCustomImageList* GetSearchPanelIMList10DisabledVz() {
    return GlyphLists().Get(GlyphLists().SearchPanel, DrawSearchPanelFigure, 15, true);
}

// The data-aware axis grid's drawing: a data cell from its bar's cell parameters (background,
// highlight, image, text, key image, check box, picture), fixed and title backgrounds, 3D frames,
// the data hint of a cell, and how fonts follow a font change and scaling.
#include "grid/axis/dbaxisgridvz.h"
#include "grid/axis/controlbordervz.h"
#include "platform/gui/drawtext.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/themes.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/gui/hints.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"

#include <cmath>

namespace {
// Stands between this unit and the platform's theme test, so frame and fill decisions here ask one
// place.
bool AxisThemesEnabled() { return ThemesEnabledVz(); }
}  // namespace

// Yields 1 when the grid is not flat and themes are on, otherwise 2. FillFixedCellBackground reads
// the value: 1 adds the style's header section over the fill, 2 is a plain fill, and its gradient
// kind 3 is not returned here.
int TCustomDBAxisGridVz::GetCellFrameStyle() {
    if (Flat()) return 2;
    return AxisThemesEnabled() ? 1 : 2;
}

// Texts are measured on the shared screen canvas: the grid's own draws only while it paints.
TCanvas* TCustomDBAxisGridVz::AxisGridCanvas() { return GetScreenCanvasVz(); }

TColor TCustomDBAxisGridVz::GetGrayHighlightColor() { return ColorToGrayVz(clHighlight); }

// The place box buffer is validated before the base paints, because drawing a data cell asks
// CellPlaceBox for its boxes.
void TCustomDBAxisGridVz::Paint() {
    FCellPlaceBoxVisibleList->ValidateBuffer();
    TCustomGridVz::Paint();
}

// FInterlinear is the line spacing handed to the overflow check of the data hint, so a change here
// also moves the point at which a wrapped text counts as not fitting.
void TCustomDBAxisGridVz::FlatChanged() {
    FInterlinear = Flat() ? 2 : 4;
    // A flat grid may draw its border by default.
    if (FBorder) RefreshBorderFrame();
}

// ---- the border

void TCustomDBAxisGridVz::SetBorder(TControlBorderVz* Value) {
    // The settings are assigned into the grid's own border object and the pointer itself stays.
    // Null and the object itself are ignored.
    if (Value && Value != FBorder) FBorder->Assign(Value);
}

void TCustomDBAxisGridVz::SetCtl3D(bool Value) {
    if (FCtl3D == Value) return;
    FCtl3D = Value;
    RefreshBorderFrame();
}

// Both calls are needed: FrameChanged is for the non-client frame, whose width may have changed,
// and Invalidate is for the client area. A grid being destroyed is left alone.
void TCustomDBAxisGridVz::RefreshBorderFrame() {
    if (ComponentState().Contains(csDestroying)) return;
    FrameChanged();
    Invalidate();
}

// The width of the border this class draws itself. It excludes ClientEdge: with bsSingle,
// ExtendedDraw decides between this one pixel and the base's edge, and without bsSingle there is
// neither.
int TCustomDBAxisGridVz::BorderWidth() const {
    return FBorder && FBorder->ExtendedDraw() && BorderStyle() == bsSingle ? 1 : 0;
}

bool TCustomDBAxisGridVz::ClientEdge() const {
    return FBorder && !FBorder->ExtendedDraw() && BorderStyle() == bsSingle;
}

// Reserves exactly the sides that DrawBorder paints. With only ebLeft and ebBottom set the result
// is (1, 0, 0, 1). The two methods must agree, or a border line would fall on client pixels or
// leave an unpainted strip.
TRect TCustomDBAxisGridVz::NonClientBorder() const {
    if (ClientEdge()) return TCustomGridVz::NonClientBorder();
    const int w = BorderWidth();
    if (w == 0) return TRect(0, 0, 0, 0);
    const TEdgeBorders e = FBorder->EdgeBorders();
    return TRect(e.Contains(ebLeft) ? w : 0, e.Contains(ebTop) ? w : 0, e.Contains(ebRight) ? w : 0,
                 e.Contains(ebBottom) ? w : 0);
}

// The base paints first, so the grid's own border lies on top of whatever the base put in the
// non-client area.
void TCustomDBAxisGridVz::PaintNonClient(HDC DC) {
    TCustomGridVz::PaintNonClient(DC);
    if (!ComponentState().Contains(csDestroying)) DrawBorder(DC);
}

void TCustomDBAxisGridVz::DrawBorder(HDC DC) {
    if (BorderWidth() == 0) return;
    const TEdgeBorders e = FBorder->EdgeBorders();
    // Measured over the whole control from its top left corner, not over the client area, since
    // the border lies outside the client area.
    const TRect r(0, 0, Width(), Height());
    if (FBorder->Color() == clDefault) {
        // The system's sunken edge on the named sides, in one colour without 3D.
        unsigned sides = (e.Contains(ebLeft) ? BF_LEFT : 0) | (e.Contains(ebTop) ? BF_TOP : 0) |
                         (e.Contains(ebRight) ? BF_RIGHT : 0) | (e.Contains(ebBottom) ? BF_BOTTOM : 0);
        TRect edge = r;
        DrawEdge(DC, edge, BDR_SUNKENOUTER, sides | (FCtl3D ? 0 : BF_MONO));
        return;
    }
    TLogBrush b;
    b.lbColor = ColorToRGB(FBorder->Color());
    // Right and bottom of a rectangle are exclusive, so each strip is one pixel thick: in a
    // control 200 wide the right side fills from x 199 to 200.
    if (e.Contains(ebLeft)) DC->FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom), b);
    if (e.Contains(ebTop)) DC->FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1), b);
    if (e.Contains(ebRight)) DC->FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom), b);
    if (e.Contains(ebBottom)) DC->FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), b);
}

// Can be called while the bars do not exist yet, hence the null test. The layout bracket gathers
// the work of all bars into one layout, and EndLayout runs on the exception path too, so the
// nesting count stays balanced.
void TCustomDBAxisGridVz::FontChanged() {
    TCustomGridVz::FontChanged();
    if (!FAxisBars) return;
    BeginLayout();
    try {
        for (int i = 0; i < FAxisBars->Count(); ++i) FAxisBars->AxisBar(i)->Font();  // re-syncs an unassigned font
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
    // The base gave the open editor the grid's font: a bar with a font of its own keeps it.
    SyncInplaceEditorFont();
}

// Sizes are multiplied by M / D and rounded to the nearest whole number by MulDiv: size 8 going
// from 96 to 120 becomes 10. Bars without a font of their own are skipped in the loop, because
// FontChanged re-syncs them with the grid's font.
void TCustomDBAxisGridVz::ChangeScale(int M, int D) {
    if (M == D) return;
    // The grid's own title font (a descendant's) is scaled with the grid's font.
    if (!ParentFont())
        if (TFont* title = AxisGridTitleFont()) title->SetSize(MulDiv(title->Size(), M, D));
    FAxisBars->BeginUpdate();
    try {
        // A bar's own font and own title font keep their own proportion to the grid's: their own
        // sizes are scaled.
        for (int i = 0; i < FAxisBars->Count(); ++i) {
            TAxisBarVz* b = FAxisBars->AxisBar(i);
            // The assigned flag is tested first, so that a bar which merely follows the grid is
            // not scaled as if the font were its own.
            if (b->AssignedValues().Contains(cvFont)) b->Font()->SetSize(MulDiv(b->Font()->Size(), M, D));
            if (b->AssignedValues().Contains(cvTitleFont))
                b->Title()->Font()->SetSize(MulDiv(b->Title()->Font()->Size(), M, D));
        }
    } catch (...) {
        FAxisBars->EndUpdate();
        throw;
    }
    FAxisBars->EndUpdate();
    Font()->SetSize(MulDiv(Font()->Size(), M, D));
}

// ---- one data cell -----------------------------------------------------------------------------

void TCustomDBAxisGridVz::DefaultDrawDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                              const TRect& AreaRect, TAxisColCellParamsVz* Params) {
    // A blank cell takes the 3D look of the fixed cells even where its own state would not ask for
    // it.
    bool d3 = IsCellDraw3D(Cell.X, Cell.Y, Params->FState);
    if (Params->FBlankCell && !d3) d3 = IsFixed3D();
    TRect r = AreaRect;
    const int horz = AxisBar ? AxisBar->GetDataCellHorzOffset() : 3;
    if (d3) {
        // One less than the normal offset, because the unthemed branches below move the left edge
        // in by one. With a left edge of 100 and an offset of 3, the text starts at 101 + 2 = 103,
        // the same place as 100 + 3 in a cell without 3D.
        Params->FXFrameOffs = horz - 1;
        if (Params->FDrawCellByThemes) {
            // A themed cell gets no frame from Draw3DCellFrame, and its rectangle is extended by
            // two pixels to the right and below instead of being shrunk.
            r.Right += 2;
            r.Bottom += 2;
        } else if (Flat()) {
            r.Left += 1;
            r.Top += 1;
        } else r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    } else Params->FXFrameOffs = horz;
    // The vertical offset follows the horizontal one up to 2, and a flat grid takes one off. A
    // horizontal offset of 3 gives 2, or 1 when flat.
    Params->FYFrameOffs = std::min(Params->FXFrameOffs, 2);
    if (Flat() && Params->FYFrameOffs > 0) --Params->FYFrameOffs;

    if (!Params->FSuppressActiveCellColor && Params->FBlankCell) Params->FBackground = FixedColor();
    const bool currentRow = Cell.Y == Row() && (Cell.X == Col() || Options().Contains(goRowSelectVz));
    // With the active colour suppressed, the current cell (or the current row under row select)
    // drops its highlight and keeps the background already in Params. Other cells still go through
    // HighlightDataCellColor.
    if (Params->FSuppressActiveCellColor && currentRow) Params->FHighlight = false;
    else {
        // HighlightDataCellColor may change both the background, passed by reference, and the
        // colour of this font. That is why the canvas font and brush are set only after this call:
        // setting them earlier would miss the selection colours when the font comes from Params.
        TFont* f = Params->FFont ? Params->FFont : Canvas()->Font();
        Params->FHighlight = HighlightDataCellColor(AreaCell.X, AreaCell.Y, Params->FText, Params->FState,
                                                    Params->FBackground, f);
    }
    if (Params->FHighlight) Params->FState.Include(gdSelected);
    if (Params->FFont) Canvas()->Font()->Assign(Params->FFont);
    Canvas()->Brush()->SetColor(Params->FBackground);

    // Relies on the brush colour set just above, since the plain fill is made with the canvas
    // brush.
    DrawDataCellBackground(Cell, AreaCell, AxisBar, r, Params);
    if (!Params->FBlankCell && FDefaultDrawing && !r.IsEmpty()) {
        // The boxes are laid out for the size of the adjusted rectangle r, and their rectangles
        // are relative to its top left corner. Without a bar there is no box.
        TInCellPlaceBoxVz* box =
            AxisBar ? CellPlaceBox(Cell.X, Cell.Y, AxisBar, TSize(r.Width(), r.Height())) : nullptr;
        // The content's text may run a descendant's handlers (its search hits), which may free the
        // grid, and the cell's place boxes with it: the cell ends there.
        const TCellPaintAliveVz alive(*this);
        // With no child boxes the content takes all of r. Otherwise the loop below draws each
        // child in order, either as content or as a button.
        if (!box || box->ChildCount() == 0)
            DrawDataCellContent(Cell, AreaCell, AxisBar, r, Params, TRect(0, 0, r.Width(), r.Height()));
        if (!alive) return;
        for (int i = 0; box && i < box->ChildCount(); ++i) {
            TInCellPlaceBoxVz* child = box->ChildItems(i);
            auto* button = dynamic_cast<TEditButtonVz*>(child->Control());
            // A child whose control is not an edit button stands for the cell's content. Its
            // rectangle is passed unshifted, because DrawDataCellContent adds the origin of the
            // area itself.
            if (!button) {
                DrawDataCellContent(Cell, AreaCell, AxisBar, r, Params, child->AreaRect());
                if (!alive) return;
            } else {
                TRect br = child->CtrlClientRect();
                br.Offset(r.Left, r.Top);
                if (auto* cb = dynamic_cast<TCellButtonVz*>(button)) {
                    // Both the button and the cell are compared, so that the same button shown in
                    // another cell is not drawn pressed.
                    const bool pressedHere = cb == FMouseDownCellButton && Cell == FMouseDownCellButtonCell;
                    cb->DrawInCell(this, Canvas(), Cell, AreaCell, r, br, pressedHere, Params->FBackground);
                } else
                    DrawInCellEditButton(button, Cell, AxisBar, r, br, Params->FBackground);
            }
        }
    }
    // A blank cell has no content. Its title background is painted over the fill made by
    // DrawDataCellBackground, with the highlight passed on as the hot state.
    if (Params->FBlankCell) DrawTitleCellBackground(r, Params->FHighlight, d3, Params);
    // The frame goes round the original AreaRect, not the shrunk r, and is drawn last so that no
    // fill covers it. In a flat grid with themes on, the right trailing edge is left out.
    if (d3 && !Params->FDrawCellByThemes)
        Draw3DCellFrame(Canvas(), AreaRect, false, Params->FHighlight, true, !(Flat() && AxisThemesEnabled()), Flat());
}

// Decides whether a cell shows as selected and changes its colours to match. Nothing changes
// without focus or without gdSelected. An unthemed selection in a focused grid gets the system
// highlight colours. Otherwise the background becomes clBtnFace and the font keeps its colour; for
// a themed selection, DrawDataCellContent then paints the theme's selection over it.
bool TCustomDBAxisGridVz::HighlightDataCellColor(int, int, const String&, TGridDrawState AState, TColor& AColor,
                                                 TFont* AFont) {
    if (!Focused() && !ContainsFocus()) {
        // The grid shows no selection while the focus is elsewhere.
        return false;
    }
    if (!AState.Contains(gdSelected)) return false;
    if (ContainsFocus() && !CellUsesThemedSelection(AState)) {
        AColor = clHighlight;
        if (AFont) AFont->SetColor(clHighlightText);
        return true;
    }
    AColor = clBtnFace;
    return true;
}

// Tries to fill a 3D cell like a fixed cell and returns true if it did. Otherwise the caller fills
// with the brush. It passes an empty clip rectangle, so the whole area is filled.
bool TCustomDBAxisGridVz::CheckFillDataCell(const TGridCoord& Cell, const TGridCoord&, TAxisBarVz*,
                                            const TRect& AreaRect, TAxisColCellParamsVz* Params) {
    const bool d3 = IsCellDraw3D(Cell.X, Cell.Y, Params->FState);
    const bool ok = d3 && !GetColCellParamsVz()->FState.Contains(gdSelected) &&
                    (Params->FDrawCellByThemes || (Flat() && AxisThemesEnabled()));
    if (ok)
        FillFixedCellBackground(Canvas(), Params->FDrawCellByThemes ? 1 : GetCellFrameStyle(), AreaRect, false, false,
                                TRect(), true, GetColCellParamsVz()->FState.Contains(gdFocused), clDefault);
    return ok;
}

void TCustomDBAxisGridVz::DrawDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                 TAxisBarVz* AxisBar, const TRect& ARect,
                                                 TAxisColCellParamsVz* Params) {
    Params->FCellBackgroundDrawnByThemed = false;
    Params->FIsCellFilled = CheckFillDataCell(Cell, AreaCell, AxisBar, ARect, Params);
    // Where the grid's background shows through and the cell has the grid's own colour, the cell
    // counts as filled although nothing was painted. Filling it would cover that background. A
    // cell with a different brush colour is still painted.
    if (IsBackgroundShowing() && Canvas()->Brush()->Color() == InternalColor()) Params->FIsCellFilled = true;
    if (!Params->FIsCellFilled) {
        Canvas()->FillRect(ARect);
        // From here FIsCellFilled is true on each path, so the fills in DrawDataCellContent are
        // for callers that reach it with the flag unset.
        Params->FIsCellFilled = true;
    }
}

// R comes in relative to AreaRect and is a copy, so it can be shifted and narrowed here. The order
// matters: the themed selection goes under everything, then the image strip takes its part from
// the left, and the bar type decides what fills the rest.
void TCustomDBAxisGridVz::DrawDataCellContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                              const TRect& AreaRect, TAxisColCellParamsVz* Params, TRect R) {
    R.Offset(AreaRect.Left, AreaRect.Top);
    if (R.IsEmpty() || !AxisBar) return;
    // The themed selection is drawn once per cell. The flag, cleared in DrawDataCellBackground,
    // keeps a second content box from drawing it again.
    if (!Params->FCellBackgroundDrawnByThemed && Params->FHighlight && CellUsesThemedSelection(Params->FState)) {
        if (!Params->FIsCellFilled) Canvas()->FillRect(R);
        DrawThemedSelection(Cell.X, Cell.Y, Params->FState, R);
        Params->FCellBackgroundDrawnByThemed = true;
    }
    if (AxisBar->ImageList() && AxisBar->ShowImageAndText()) {
        // The strip is the image width plus 4, cut off at the cell's right edge. For images 16
        // wide it covers 20 pixels, and the text area then starts 21 pixels from the left.
        TRect img(R.Left, R.Top, std::min(R.Right, R.Left + AxisBar->ImageList()->Width() + 4), R.Bottom);
        if (!Params->FIsCellFilled) {
            Canvas()->Brush()->SetColor(AxisBar->Color());
            Canvas()->FillRect(img);
        }
        DrawClippedImageVz(AxisBar->ImageList(), nullptr, Canvas(), img, Params->FImageIndex, 0, 0, taCenter, img, 1.0,
                           true);
        // Puts the cell's colour back after the strip may have used the bar's colour, because the
        // cases below paint with the current brush.
        Canvas()->Brush()->SetColor(Params->FBackground);
        R.Left = img.Right + 1;
    }
    switch (AxisBar->GetBarType()) {
    case ctCommon:
    case ctPickList:
    case ctLookupField:
    case ctKeyPickList:
    case ctDataList: {
        // Text wraps only if the bar asks for it and the bar accepts this height for wrapping. In
        // all other cases it is written as a single line.
        const bool wrap = AxisBar->WordWrap() && AxisBar->CurLineWordWrap(R.Height());
        DrawCellText(Cell, AreaCell, AxisBar, Canvas(), R, !Params->FIsCellFilled, Params->FXFrameOffs,
                     Params->FYFrameOffs, Params->FText, Params->FAlignment, AxisBar->Layout(), wrap,
                     AxisBar->EndEllipsis(), 0, 0, !wrap);
        break;
    }
    case ctKeyImageList:
        if (!Params->FIsCellFilled) Canvas()->FillRect(R);
        PaintListImage(AxisBar->ImageList(), Canvas(), R, Params->FImageIndex, taCenter, R);
        break;
    case ctCheckboxes: {
        if (!Params->FIsCellFilled) Canvas()->FillRect(R);
        const TSize cb = CheckBoxSizeVz();
        TRect box = R;
        // Centres the box on each axis where there is room: a box 13 wide in a cell 50 wide runs
        // from 18 to 31. Where the cell is smaller, the box takes the cell's size on that axis.
        if (R.Width() > cb.cx) {
            box.Left = R.Left + (R.Width() - cb.cx) / 2;
            box.Right = box.Left + cb.cx;
        }
        if (R.Height() > cb.cy) {
            box.Top = R.Top + (R.Height() - cb.cy) / 2;
            box.Bottom = box.Top + cb.cy;
        }
        PaintCheckBox(Canvas(), box, Canvas()->Brush()->Color(), Flat(), Params->FCheckboxState);
        break;
    }
    case ctGraphicData:
        DrawGraphicCellData(Canvas(), AxisBar, R, Canvas()->Brush()->Color(), !Params->FIsCellFilled, 1.0);
        break;
    }
}

// The step between a cell's content and the text output. It drops the cell coordinates, which are
// not needed here, and passes everything else on unchanged.
void TCustomDBAxisGridVz::DrawCellText(const TGridCoord&, const TGridCoord&, TAxisBarVz* AxisBar, TCanvas* ACanvas,
                                       const TRect& ARect, bool FillRect, int DX, int DY, const String& Text,
                                       TAlignment Alignment, TTextLayout Layout, bool WordWrap, bool EndEllipsis,
                                       int LeftMarg, int RightMarg, bool SingleLine) {
    WriteCellText(AxisBar, ACanvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg,
                  RightMarg, SingleLine);
}

void TCustomDBAxisGridVz::WriteCellText(TAxisBarVz* AxisBar, TCanvas* ACanvas, const TRect& ARect, bool FillRect,
                                        int DX, int DY, const String& Text, TAlignment Alignment, TTextLayout Layout,
                                        bool WordWrap, bool EndEllipsis, int LeftMarg, int RightMarg, bool SingleLine) {
    // The reading direction comes from the bar. Without a bar the text is written left to right.
    const bool rtl = AxisBar ? AxisBar->UseRightToLeftAlignment() : false;
    WriteCellTextVz(ACanvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, WordWrap, EndEllipsis, LeftMarg,
                    RightMarg, rtl, SingleLine);
}

void TCustomDBAxisGridVz::WriteCellTextVert(TAxisBarVz*, TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX,
                                            int DY, const String& Text, TAlignment Alignment, TTextLayout Layout,
                                            bool EndEllipsis) {
    HDC dc = ACanvas->Handle();
    if (!dc || !dc->Mirrored()) {
        WriteVerticalTextVz(ACanvas, ARect, FillRect, DX, DY, Text, Alignment, Layout, false, EndEllipsis);
        return;
    }
    // A mirrored canvas would mirror the turned text too: it is written unmirrored where the cell
    // shows, and the reading order turns round (left and right alignment change places).
    const TRect device = dc->LPtoDP(ARect);
    // The device rectangle was taken under the mirrored mapping, and DPtoLP below turns it back
    // under the unmirrored one, so the text lands on the same pixels. The saved mapping is
    // restored on both the normal and the exception path, since later drawing depends on it.
    const TDeviceContext::TMapping mapping = dc->Unmirror();
    if (Alignment == taLeftJustify) Alignment = taRightJustify;
    else if (Alignment == taRightJustify) Alignment = taLeftJustify;
    try {
        WriteVerticalTextVz(ACanvas, dc->DPtoLP(device), FillRect, DX, DY, Text, Alignment, Layout, false,
                            EndEllipsis);
    } catch (...) {
        dc->SetMapping(mapping);
        throw;
    }
    dc->SetMapping(mapping);
}

void TCustomDBAxisGridVz::PaintCheckBox(TCanvas* ACanvas, const TRect& ARect, TColor LineColor, bool AFlat,
                                        TCheckBoxState State) {
    PaintEditButtonVz(ACanvas, ARect, LineColor, bcsCheckboxVz, 0, AFlat, false, true, State, 1.0, true);
}

void TCustomDBAxisGridVz::PaintListImage(TCustomImageList* ImageList, TCanvas* ACanvas, const TRect& ARect,
                                         int ImageIndex, TAlignment Alignment, const TRect& ClipRect) {
    // A bar can have the key image type without an image list. Its cell then shows just the
    // background.
    if (!ImageList) return;
    DrawClippedImageVz(ImageList, nullptr, ACanvas, ARect, ImageIndex, 0, 0, Alignment, ClipRect, 1.0, true);
}

void TCustomDBAxisGridVz::GetThemedCellColors(TColor& Fill, TColor& FontColor, TColor& Gradient1, TColor& Gradient2,
                                              int Kind, bool Hot, bool Pressed) {
    // All four results start as clNone and stay so without an active custom style or with a kind
    // outside 1 to 3, so callers must be ready for clNone.
    Fill = FontColor = Gradient1 = Gradient2 = clNone;
    if (!StyleServices()->IsCustomStyleActive() || Kind < 1 || Kind > 3) return;
    static constexpr TThemedGrid Elements[3][3] = {
        {tgFixedCellNormal, tgFixedCellHot, tgFixedCellPressed},
        {tgClassicFixedCellNormal, tgClassicFixedCellHot, tgClassicFixedCellPressed},
        {tgGradientFixedCellNormal, tgGradientFixedCellHot, tgGradientFixedCellPressed}};
    // Kind picks the row and the state the column, with pressed taking precedence over hot. Kind
    // 3, hot and not pressed, reads Elements[2][1], which is tgGradientFixedCellHot.
    const TThemedGrid Element = Elements[Kind - 1][Pressed ? 2 : Hot ? 1 : 0];
    StyleServices()->GetElementColor(Element, ecFillColor, Fill);
    StyleServices()->GetElementColor(Element, ecTextColor, FontColor);
    if (Kind == 3) {
        StyleServices()->GetElementColor(Element, ecGradientColor1, Gradient1);
        StyleServices()->GetElementColor(Element, ecGradientColor2, Gradient2);
    }
}

void TCustomDBAxisGridVz::GetThemedFixedCellColors(TColor& Gradient1, TColor& Gradient2, bool Hot, bool Pressed) {
    TColor Fill, FontColor;
    GetThemedCellColors(Fill, FontColor, Gradient1, Gradient2, 3, Hot, Pressed);
}

// Kind 3 paints a gradient and returns. Kind 1 fills and then draws the style's header section if
// themes are on. Other kinds fill ARect with the current brush, so the caller must set the brush
// colour first.
void TCustomDBAxisGridVz::FillFixedCellBackground(TCanvas* ACanvas, int StyleKind, const TRect& ARect, bool Pressed, bool Hot,
                                                  const TRect& ClipRect, bool, bool, TColor AColor) {
    if (StyleKind == 3) {
        TColor brush = ACanvas->Brush()->Color();
        TColor top;
        // The gradient runs from top to the brush colour. A custom style supplies both ends.
        // Without one, hot blends the brush about half and half with the window colour, clDefault
        // derives a grey from the brush and the grid's colour, and another AColor is used as it
        // is.
        if (StyleServices()->IsCustomStyleActive()) {
            GetThemedFixedCellColors(top, brush, Hot, Pressed);
            ACanvas->Brush()->SetColor(brush);
        } else if (Hot) top = BlendColorsVz(brush, clWindow, 127);
        else if (AColor == clDefault) top = ColorToGrayVz(BlendColorsVz(brush, Color(), 240));
        else top = AColor;
        FillGradient(ACanvas, ARect, top, brush);
        return;
    }
    ACanvas->FillRect(StyleKind == 1 && !ClipRect.IsEmpty() ? ClipRect : ARect);
    if (StyleKind != 1 || !ThemesEnabledVz()) return;
    // The style's header section, pressed while pressed or under the mouse.
    HDC dc = ACanvas->Handle();
    // The saved state confines the clipping to this section. The section is laid out for the whole
    // of ARect, and just the part inside ClipRect appears.
    const int saved = dc->SaveDC();
    if (!ClipRect.IsEmpty()) dc->IntersectClipRect(ClipRect);
    StyleServices()->DrawHeaderSection(dc, ARect, Pressed || Hot ? tsPressed : tsNormal);
    dc->RestoreDC(saved);
}

void TCustomDBAxisGridVz::DrawTitleCellBackground(const TRect& ARect, bool Highlight, bool Is3D,
                                                  TAxisColCellParamsVz* Params) {
    // The area doubles as the clip rectangle, so fill and header section cover the same pixels. A
    // highlighted cell passes as hot, which gives the pressed header look.
    FillFixedCellBackground(Canvas(), Params->FDrawCellByThemes ? 1 : GetCellFrameStyle(), ARect, false, Highlight,
                            ARect, Is3D, false, clDefault);
}

// Without leading edges the left line is left out, and without trailing edges the right line, so
// neighbouring cells can look joined. Top and bottom lines are drawn in each case.
void TCustomDBAxisGridVz::Draw3DCellFrame(TCanvas* ACanvas, const TRect& ARect, bool Sunken, bool, bool LeadingEdges,
                                          bool TrailingEdges, bool AFlat) {
    const unsigned edge = Sunken ? BDR_SUNKENINNER : BDR_RAISEDINNER;
    TRect r = ARect;
    if (!AFlat) {
        if (LeadingEdges && TrailingEdges) DrawEdge(ACanvas->Handle(), r, edge, BF_RECT);
        else {
            DrawEdge(ACanvas->Handle(), r, edge, LeadingEdges ? BF_TOPLEFT : BF_TOP);
            // The second call starts again from the full rectangle, because DrawEdge takes r and
            // may alter it.
            r = ARect;
            DrawEdge(ACanvas->Handle(), r, edge, TrailingEdges ? BF_BOTTOMRIGHT : BF_BOTTOM);
        }
        return;
    }
    // The flat look draws the bottom and right lines in the brush colour, then a thin edge at the
    // top and left.
    ACanvas->Pen()->SetColor(ACanvas->Brush()->Color());
    if (TrailingEdges) {
        ACanvas->MoveTo(ARect.Left, ARect.Bottom - 1);
        ACanvas->LineTo(ARect.Right - 1, ARect.Bottom - 1);
        // A line leaves out its end point, so it aims one pixel above the top to include the top
        // pixel itself.
        ACanvas->LineTo(ARect.Right - 1, ARect.Top - 1);
    } else {
        ACanvas->MoveTo(ARect.Left, ARect.Bottom - 1);
        ACanvas->LineTo(ARect.Right, ARect.Bottom - 1);
    }
    DrawEdge(ACanvas->Handle(), r, edge, LeadingEdges ? BF_TOPLEFT : BF_TOP);
}

// ---- pictures ----------------------------------------------------------------------------------

TOwned<TPicture> TCustomDBAxisGridVz::LoadPictureFromBlobField(TAxisBarVz* AxisBar) {
    // The result is a picture object in each case that returns. With no field, a field that is not
    // a blob, or a null value it is simply empty, which the caller detects by its missing or empty
    // graphic.
    TOwned<TPicture> pic = NewOwned<TPicture>();
    TField* f = AxisBar ? AxisBar->Field() : nullptr;
    if (!f || !f->IsBlob() || f->IsNull()) return pic;
    const TBytes bytes = f->AsBytes();
    auto load = [&pic](const TBytes& B, size_t From) {
        TMemoryStream s;
        if (B.size() > From) s.WriteBuffer(B.data() + From, static_cast<Integer>(B.size() - From));
        // Writing leaves the position at the end of the stream; without the rewind the loader
        // would find nothing to read.
        s.SetPosition(0);
        pic->LoadFromStream(&s);
    };
    try {
        load(bytes, 0);
    } catch (const EInvalidGraphic&) {
        // The framework's graphic header before the picture's own bytes.
        int header = 0;
        // Without a recognised header the original exception goes on to the caller. If the second
        // load fails too, its exception also leaves here, and DrawGraphicCellData turns an
        // EInvalidGraphic into a text in the cell.
        if (!HasGraphicHeader(bytes, header)) throw;
        load(bytes, static_cast<size_t>(header));
    }
    return pic;
}

void TCustomDBAxisGridVz::DrawGraphicCellData(TCanvas* ACanvas, TAxisBarVz* AxisBar, const TRect& ARect, TColor,
                                              bool FillBack, double Scale) {
    // With picture drawing switched off the cell shows the field's display text, centred.
    if (!FDrawGraphicData) {
        if (FillBack) ACanvas->FillRect(ARect);
        TField* f = AxisBar ? AxisBar->Field() : nullptr;
        WriteCellTextVz(ACanvas, ARect, false, 0, 0, f ? f->DisplayText() : String(), taCenter, tlCenter, false, false,
                        0, 0, false, true);
        return;
    }
    TOwned<TPicture> pic;
    try {
        pic = LoadPictureFromBlobField(AxisBar);
    } catch (const EInvalidGraphic& E) {
        // An unreadable picture must not stop the painting of the grid, so its message is written
        // into the cell, wrapped and in the grid's font. Other kinds of exception are not caught
        // here.
        if (FillBack) ACanvas->FillRect(ARect);
        ACanvas->Font()->Assign(Font());
        WriteCellTextVz(ACanvas, ARect, false, 0, 0, E.Message() + u" - Incorrect image format."_S, taCenter, tlCenter,
                        true, false, 0, 0, false, false);
        return;
    }
    TGraphic* g = pic->Graphic();
    if (!g || g->Empty()) {
        if (FillBack) ACanvas->FillRect(ARect);
        return;
    }
    const int w = static_cast<int>(std::trunc(pic->Width() * Scale));
    const int h = static_cast<int>(std::trunc(pic->Height() * Scale));
    int tw = w, th = h;
    // Shrinks to fit and keeps the proportions; a smaller picture is not enlarged. The axis with
    // the larger ratio decides. A picture of 400 by 300 in a cell of 100 by 50 has ratios 4 and 6,
    // so it becomes 67 by 50 and starts 16 pixels from the left. The lower bound of 1 prevents a
    // division by zero in an empty cell.
    if (w > ARect.Width() || h > ARect.Height()) {
        const double rx = double(w) / std::max(1, ARect.Width()), ry = double(h) / std::max(1, ARect.Height());
        if (ry >= rx) {
            th = ARect.Height();
            tw = static_cast<int>(std::nearbyint(w / ry));
        } else {
            tw = ARect.Width();
            th = static_cast<int>(std::nearbyint(h / rx));
        }
    }
    const int x = ARect.Left + (ARect.Width() - tw) / 2, y = ARect.Top + (ARect.Height() - th) / 2;
    if (FillBack) ACanvas->FillRect(ARect);
    ACanvas->StretchDraw(TRect(x, y, x + tw, y + th), g);
}

// ---- data hint ---------------------------------------------------------------------------------

void TCustomDBAxisGridVz::DefaultFillDataHintShowInfo(const TPoint& CursorPos, const TGridCoord& Cell,
                                                      TAxisBarVz* AxisBar, TDBAxisGridDataHintParamsVz* Params) {
    if (!AxisBar) return;
    const TAxisBarVzType t = AxisBar->GetBarType();
    String text;
    TField* f = AxisBar->Field();
    if (t == ctKeyImageList) {
        // The field's text is looked up in the key list, and the pick list entry at the same index
        // becomes the hint. A key that is not found leaves the text empty.
        const int i = f ? AxisBar->KeyListIndexOf(f->Text()) : -1;
        if (i >= 0 && AxisBar->HasPickListItems() && i < AxisBar->PickList()->Count()) text = AxisBar->PickList()->Strings(i);
    } else if (t == ctCheckboxes) {
        // The numeric value of the check state is the index into the pick list, so the order of
        // its entries must follow that of TCheckBoxState.
        const int i = static_cast<int>(AxisBar->CheckboxState());
        if (AxisBar->HasPickListItems() && i < AxisBar->PickList()->Count()) text = AxisBar->PickList()->Strings(i);
    } else if (f) text = AxisBar->DisplayText();

    // Over an in-cell button: its hint, asked again once the pointer leaves the button.
    const TRect cell = CellRect(Cell.X, Cell.Y);
    if (TInCellPlaceBoxVz* box = GetInCellControlAtPos(Cell.X, Cell.Y, AxisBar, CursorPos.X - cell.Left,
                                                       CursorPos.Y - cell.Top)) {
        if (auto* b = dynamic_cast<TEditButtonVz*>(box->Control())) {
            Params->HintStr = b->Hint();
            TRect r = box->CtrlClientRect();
            r.Offset(cell.Left, cell.Top);
            Params->CursorRect = r;
            Params->EditButtonControl = b;
            Params->HideTimeout = HintHidePause();
            return;
        }
    }
    // The visible part of the cell is the area the pointer may hover; the whole cell, also where it is
    // scrolled out of view, is where a right-aligned text ends.
    // Read right to left the cell stands mirrored: its room is measured as it stands read left to
    // right, and the hint put back where the cell shows.
    const bool rtl = UseRightToLeftAlignment();
    const int clientWidth = ClientWidth();
    // Mirroring is its own inverse: in a client width of 200, 10 to 50 becomes 150 to 190 and back
    // again. The same function therefore serves to return the cursor rectangle to screen order
    // further down.
    auto mirror = [rtl, clientWidth](TRect& r) {
        if (!rtl) return;
        const int left = r.Left;
        r.Left = clientWidth - r.Right;
        r.Right = clientWidth - left;
    };
    TRect area = CellDataRect(Cell.X, Cell.Y);
    TRect textArea = CellRectAbs(Cell.X, Cell.Y);
    mirror(area);
    mirror(textArea);
    textArea.Top = area.Top;
    textArea.Bottom = area.Bottom;
    {
        bool extends = false;
        TColor lineColor;
        if (GetCellBorder(Cell.X, Cell.Y, cbtRightVz, extends, lineColor)) textArea.Right -= GridLineWidth();
    }
    // Buttons that are always shown take their width from the room for text. A pointer over that
    // part clears the text, so the cell's text is not offered as a hint there.
    area.Right -= AxisBar->EditButtonsWidth() * (AxisBar->AlwaysShowEditButton() ? 1 : 0);
    if (AxisBar->AlwaysShowEditButton() && (rtl ? clientWidth - CursorPos.X : CursorPos.X) > area.Right) text.clear();
    TAlignment al = t == ctKeyImageList || t == ctCheckboxes ? taLeftJustify : AxisBar->Alignment();
    const bool wrap = AxisBar->WordWrap() && AxisBar->CurLineWordWrap(area.Height());
    // A copy, so that the changes made to the hint font below do not reach the bar's own font.
    FHintFont.Assign(AxisBar->Font());
    AxisBar->FillColCellParams(GetColCellParamsVz());
    GetColCellParamsVz()->FBackground = Color();
    GetColCellParamsVz()->FFont = &FHintFont;
    GetColCellParamsVz()->FState = TGridDrawState();
    GetColCellParamsVz()->FAlignment = al;
    GetColCellParamsVz()->FText = text;
    // The cell is evaluated as if unselected. Text and alignment are put into the shared cell
    // parameters before these two calls and read back afterwards, so the hint shows what they left
    // there. The font colour is set after them, so it overrides theirs.
    GetCellParams(AxisBar, &FHintFont, TGridDrawState(), GetColCellParamsVz()->FBackground);
    AxisBar->GetColCellParams(false, GetColCellParamsVz());
    FHintFont.SetColor(clWindowText);
    text = GetColCellParamsVz()->FText;
    al = GetColCellParamsVz()->FAlignment;
    TCanvas* measure = AxisGridCanvas();
    measure->Font()->Assign(&FHintFont);
    Params->HintFont = &FHintFont;
    const int tw = measure->TextWidth(text);
    // Images and check boxes show no text in the cell, so they count as not fitting and their text
    // is offered as the hint.
    bool fits = t != ctKeyImageList && t != ctCheckboxes;
    int measuredHeight = 0, measuredWidth = 0;
    // The text is measured as the cell lays it out (an end ellipsis would hide what does not fit):
    // wrapped, or on one line, which is cut at the bottom too when its font is taller than the row.
    if (fits)
        fits = !CheckCellTextOverflow(0, measure, 0, false, false, measuredHeight, measuredWidth, !wrap, wrap, area,
                                      text, FInterlinear);
    // A right-aligned text also gets a hint when the visible area ends more than 2 pixels before
    // the cell's text does, even if its width would fit, because its end is then out of sight.
    if (!fits || (al == taRightJustify && area.Right < textArea.Right - 2)) {
        Params->HintStr = text;
        Params->CursorRect = area;
        mirror(Params->CursorRect);
        Params->HintPos.Y = area.Top - (Flat() ? 2 : 1);
        if (al == taLeftJustify) Params->HintPos.X = area.Left - 1;
        else if (al == taRightJustify) Params->HintPos.X = textArea.Right - tw - 6;
        else Params->HintPos.X = textArea.Right + tw / 2 - tw - (textArea.Width() - 4) / 2 - 5;
        Params->HintPos.X += 1;
        if (wrap) Params->HintMaxWidth = area.Width() - 4;
        if (rtl)
            Params->HintPos.X = MirroredHintPosXVz(measure, clientWidth, Params->HintPos.X, text, Params->HintMaxWidth);
    } else Params->HintStr.clear();
}

void TCustomDBAxisGridVz::DrawInCellEditButton(TEditButtonVz* Button, const TGridCoord& Cell, TAxisBarVz* AxisBar,
                                               const TRect& CellRect, const TRect& ButtonRect, TColor BackColor) {
    const int transparency = GetEditButtonTransparency(Cell);
    // Hot means that the mouse is over this button in this cell, not merely over the cell.
    const bool hot = IsMouseInRect(Cell, ButtonRect);
    bool back = true;
    int t = 0;
    switch (Button->DrawBackTime()) {
    // A background that is always drawn is opaque under the mouse and otherwise uses the cell's
    // transparency. In the hot-only mode it appears just while hot, with t left at 0.
    case edbtAlwaysVz: t = hot ? 0 : transparency; break;
    case edbtWhenHotVz: back = hot; break;
    case edbtNeverVz: back = false; break;
    }
    TCustomImageList* images = Button->Images()->GetStateImages(ebstNormalVz);
    const int index = images ? Button->Images()->GetStateIndex(ebstNormalVz) : -1;
    // The button is painted disabled while there is no active data link, whatever its own setting.
    const bool enabled = FDataLink && FDataLink->Active() && Button->Enabled();
    PaintEditButton(AxisBar, Canvas(), Button->Style(), ButtonRect, CellRect, 0, hot, Flat(), enabled, BackColor,
                    Button->Glyph(), t, images, index, back);
}

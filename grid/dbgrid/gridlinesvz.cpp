// The grid-line settings, and the grid's side of every side of every cell: the rules that decide
// whether its line is drawn and in which colour are the cell painting's (cellpaintvz.h), and under
// a grouped grid's first visible column the group indent draws the bottom line itself.
#include "grid/dbgrid/gridlinesvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/optionrulesvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/selectionfeaturevz.h"
#include "platform/gui/themes.h"
#include "grid/dbmodel/grouptreevz.h"

// ---- the settings ------------------------------------------------------------------------------

TDBGridLineParamsVz::TDBGridLineParamsVz(TCustomDBGridVz* AGrid) : TDBAxisGridLineParamsVz(AGrid), FDBGrid(AGrid) {}

void TDBGridLineParamsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridLineParamsVz*>(Source)) FHorzEmptySpaceStyle = s->FHorzEmptySpaceStyle;
    TDBAxisGridLineParamsVz::Assign(Source);
}

TGridLinesColorSchemeVz TDBGridLineParamsVz::GetActualColorScheme() {
    if (FColorScheme != glcsDefaultVz) return FColorScheme;
    if (FDBGrid && FDBGrid->IsTitleFillThemed()) return glcsThemedVz;
    if (ThemesEnabledVz() || (FDBGrid && FDBGrid->Flat())) return glcsFlatVz;
    return glcsClassicVz;
}

bool TDBGridLineParamsVz::DefaultDataHorzLines() { return FDBGrid && FDBGrid->Options().Contains(dgRowLines); }
bool TDBGridLineParamsVz::DefaultDataVertLines() { return FDBGrid && FDBGrid->Options().Contains(dgColLines); }

void TDBGridLineParamsVz::SetGridBoundaries(bool Value) {
    if (FGridBoundaries == Value) return;
    FGridBoundaries = Value;
    if (FDBGrid) {
        FDBGrid->FOptionRules->UpdateEngineOptions();
        FDBGrid->LayoutChanged();
    }
}

void TDBGridLineParamsVz::SetVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value) {
    if (FVertEmptySpaceStyle == Value) return;
    FVertEmptySpaceStyle = Value;
    if (FDBGrid) {
        TDBGridVzOptions o = FDBGrid->OptionsVz();
        if (Value == dessNonVz) o.Exclude(dghExtendVertLines);
        else o.Include(dghExtendVertLines);
        FDBGrid->SetOptionsVz(o);
    }
    Repaint();
}

void TDBGridLineParamsVz::SetHorzEmptySpaceStyle(TDrawEmptySpaceHorzStyleVz Value) {
    if (FHorzEmptySpaceStyle == Value) return;
    FHorzEmptySpaceStyle = Value;
    Repaint();
}

TColor TDBGridLineParamsVz::GetVertAreaContraVertColor() {
    if (FVertAreaContraVertColor != clDefault) return FVertAreaContraVertColor;
    if (FDBGrid && !FDBGrid->OptionsVz().Contains(dghFooter3D) &&
        ColorToRGB(FDBGrid->FooterParams()->Color()) == ColorToRGB(clWindow))
        return GetBrightColor();
    return GetDarkColor();
}

// ---- the grid ----------------------------------------------------------------------------------

TGridLineColorsVz* TCustomDBGridVz::CreateGridLineColors() { return New<TDBGridLineParamsVz>(this); }

TDBGridLineParamsVz* TCustomDBGridVz::GridLineParams() const {
    return static_cast<TDBGridLineParamsVz*>(GridLineColors());
}

bool TCustomDBGridVz::GetCellBorder(int ACol, int ARow, TGridCellBorderTypeVz BorderType, bool& Extends,
                                    TColor& Color) {
    const bool drawn = FCellPaint->CellBorderRules(ACol, ARow, BorderType, Extends, Color);
    // Under the first visible column of a grouped grid the group indent draws the bottom line
    // itself: the boxes of groups that go on below stay open.
    if (drawn && BorderType == cbtBottomVz && FGroupingView->IsGroupIndentCell(*this, ACol, ARow)) return false;
    return drawn;
}

// ---- the empty area beyond the cells -------------------------------------------------------------

namespace {
// A one-pixel line at one side of R in Color (a vertical gradient to BottomColor when Fade); R
// loses the pixel.
void EmptyAreaLineVz(TCanvas* C, TRect& R, TGridCellBorderTypeVz Side, TColor Color, bool Fade, TColor BottomColor) {
    TRect l = R;
    switch (Side) {
    case cbtLeftVz: l.Right = l.Left + 1, R.Left += 1; break;
    case cbtRightVz: l.Left = l.Right - 1, R.Right -= 1; break;
    case cbtTopVz: l.Bottom = l.Top + 1, R.Top += 1; break;
    case cbtBottomVz: l.Top = l.Bottom - 1, R.Bottom -= 1; break;
    }
    if (l.IsEmpty()) return;
    if (Fade) FillGradientVz(C, l, Color, BottomColor);
    else {
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color);
        C->FillRect(l);
    }
}
}  // namespace

void TCustomDBGridVz::DrawEmptyAreaCell(int ACol, int ARow, TRect ARect) {
    TDBGridLineParamsVz* lp = GridLineParams();
    TCanvas* c = Canvas();
    const TColor internal = InternalColor();
    if (ACol < 0 && ARow < 0) {
        TCustomDBAxisGridVz::DrawEmptyAreaCell(ACol, ARow, ARect);
        return;
    }
    // A side of the piece takes the line the neighbouring cell draws on that side.
    auto line = [&](int CellCol, int CellRow, TGridCellBorderTypeVz CellSide, TGridCellBorderTypeVz PieceSide,
                    bool Fade = false) {
        bool ext = false;
        TColor color = clNone;
        if (CellCol < 0 || CellRow < 0 || !GetCellBorder(CellCol, CellRow, CellSide, ext, color)) return;
        EmptyAreaLineVz(c, ARect, PieceSide, color, Fade, internal);
    };
    if (ARow < 0) {
        // Below the rows: the columns run on with their lines and colours.
        TColor color = internal;
        const bool fade = lp->VertEmptySpaceStyle() == dessGradiendVz;
        if (TCustomGridVz::Options().Contains(goExtendVertLinesVz)) {
            const int lastRow = RowCount() - 1;
            if (ACol == ColCount() && ContraColCount() > 0) line(ACol, lastRow, cbtLeftVz, cbtLeftVz, fade);
            else line(ACol, lastRow, cbtRightVz, cbtRightVz, fade);
            const int dataCol = GridColToDataCol(ACol);
            if (dataCol >= 0 && dataCol < Columns()->Count()) {
                const TColor cc = Columns()->Items(dataCol)->Color();
                if (ColorToRGB(cc) != ColorToRGB(Color())) color = cc;
            }
        }
        if (IsBackgroundShowing() && color == internal) return;
        if (fade && color != internal) FillGradientVz(c, ARect, color, internal);
        else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(color);
            c->FillRect(ARect);
        }
        return;
    }
    // Right of the columns: the rows run on to the grid's edge.
    const TDrawEmptySpaceHorzStyleVz hs = lp->HorzEmptySpaceStyle();
    const bool wide = hs == deshExtendGridWideSpaceVz;
    const int lastCol = ColCount() - 1;
    const bool noPinned = ContraColCount() == 0;
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(lastCol, ARow, areaRow, areaCol);
    auto rowLines = [&](bool Top) {
        if (Top) line(lastCol, ARow, cbtTopVz, cbtTopVz);
        line(lastCol, ARow, cbtBottomVz, cbtBottomVz);
        if (noPinned) line(lastCol, ARow, cbtRightVz, cbtRightVz);
    };
    auto fill = [&](TColor Color) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color);
        c->FillRect(ARect);
    };
    // The titles and the footers run on in their own fill (theme, gradient or raised frame), as
    // one of their cells with no state.
    auto fixedPiece = [&](TColor Color, TGridCellFillStyleVz FillStyle, TFont* Font, TDBGridParamsBaseVz* Params,
                          bool The3D) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color);
        if (!FStyle) {
            c->FillRect(ARect);
            return;
        }
        TDBGridDrawFixedStateVz st;
        st.FillColor = Color;
        st.FillStyle = FillStyle;
        st.FontColor = Font->Color();
        st.HorzLineColor = Params->GetHorzLineColor();
        st.VertLineColor = Params->GetVertLineColor();
        st.DrawByThemesOverLines =
            st.FillStyle == cfstThemedVz && FStyle->ThemeTitleFillElement() == gtfeSplitButtonVz;
        st.The3DRect = The3D;
        TRect inside;
        FStyle->DrawFixedCellBackground(this, c, st, TGridDrawState{}, inside, true, ARect);
    };
    if (area.VertType == vctTitleVz && hs != deshNonVz) {
        rowLines(false);
        fixedPiece(FTitleParams->Color(), FTitleParams->GetActualFillStyle(), TitleFont(), FTitleParams.get(),
                   FOptionsVz.Contains(dghFixed3D));
    } else if (area.VertType == vctSubTitleVz && wide) {
        rowLines(false);
        fill(FSTFilter->GetColor());
    } else if (area.VertType == vctFooterVz && wide) {
        rowLines(areaRow == 0);
        fixedPiece(FFooterParams->Color(), FFooterParams->GetActualFillStyle(), FFooterParams->Font(), FFooterParams.get(),
                   FOptionsVz.Contains(dghFooter3D));
    } else if (area.VertType == vctDataVz && wide) {
        FCellPaint->ReleasePaintHeldRow();
        const bool active = DataLink() && DataLink()->Active() && DataLink()->DataSet();
        const int dataRow = areaRow;
        const bool entered = active && dataRow >= 0 && dataRow < InstantReadRecordCount() &&
                             !DataLink()->DataSet()->IsEmpty();
        if (entered) InstantReadEnterRow(dataRow);
        // The application's cell parameters may free the grid: the piece ends there, and the
        // grid's own end left the row it read.
        const TCellPaintAliveVz alive(*this);
        try {
            rowLines(false);
            TColor color = Color();
            if (entered) FRowNumbers->OddEvenRowColor(color);
            GetCellParams(nullptr, c->Font(), color, TGridDrawState{});
            if (!alive) return;
            fill(color);
            const bool focused = Focused() || ContainsFocus();
            // The current row runs on highlighted whatever it shows: a group row or a group footer
            // row is current as a record's row is.
            const bool current = GroupingWorks() ? dataRow == Row() - TopDataOffset() : IsCurrentDataRow(dataRow);
            if (entered && FOptions.Contains(dgRowSelect) && (focused || FOptions.Contains(dgAlwaysShowSelection)) &&
                (current || FSelect->DataCellSelectedForPaint(0))) {
                TGridDrawState st{gdSelected, gdCurrent, gdRowSelected};
                if (focused) st += gdFocused;
                if (IsCellSelectionThemed(st)) {
                    // The theme's band of the row runs on: its element starts left of the piece
                    // (no edge of its own here) and is clipped to it.
                    const TThemedSelectionDetailsVz d =
                        GetSelectionThemeDetails(SelectionDrawParams()->GetActualSelectionStyle(), st);
                    if (d != tsdNoneVz) {
                        TRect element = ARect;
                        element.Left -= 10;
                        std::unique_ptr<TRegion> saved = IntersectCanvasClipRectVz(c, ARect);
                        StyleServices()->DrawItemSelection(c->Handle(), element, d == tsdSelectedVz);
                        RestoreCanvasClipRgnVz(c, saved);
                    }
                } else {
                    TColor sel = color;
                    TFont f;
                    f.Assign(c->Font());
                    const int lastData = GridColToDataCol(lastCol);
                    if (HighlightDataCellColor(lastData, dataRow, String(), st, sel, &f)) fill(sel);
                }
            }
        } catch (...) {
            if (entered && alive) InstantReadLeaveRow();
            throw;
        }
        if (entered) InstantReadLeaveRow();
    } else if (!IsBackgroundShowing()) {
        TCustomDBAxisGridVz::DrawEmptyAreaCell(ACol, ARow, ARect);
    }
}

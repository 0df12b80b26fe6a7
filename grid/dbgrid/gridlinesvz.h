// The data grid's grid-line settings (the grid's GridLineParams): the line colours of the grid
// engine, plus the colour of the data area's boundary, the colour scheme, whether the data lines
// are drawn (following dgRowLines and dgColLines until set), whether the grid draws its boundaries,
// and how the empty space below the rows and right of the columns is painted.
#pragma once

#include "grid/axis/axisgridlinesvz.h"

class TCustomDBGridVz;

// Right of the last column: nothing, the titles run on, or every row runs on to the grid's edge.
enum TDrawEmptySpaceHorzStyleVz { deshNonVz, deshExtendTitleWideSpaceVz, deshExtendGridWideSpaceVz };

class TDBGridLineParamsVz : public TDBAxisGridLineParamsVz {
    SDELKA_CLASS(TDBGridLineParamsVz, TDBAxisGridLineParamsVz)
public:
    static void Published(TPublished<TDBGridLineParamsVz>& P);
    explicit TDBGridLineParamsVz(TCustomDBGridVz* AGrid);
    void Assign(TPersistent* Source) override;
    TCustomDBGridVz* DBGrid() const { return FDBGrid; }

    TGridLinesColorSchemeVz GetActualColorScheme() override;
    bool DefaultDataHorzLines() override;
    bool DefaultDataVertLines() override;
    void SetGridBoundaries(bool Value) override;
    void SetVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value) override;
    TDrawEmptySpaceHorzStyleVz HorzEmptySpaceStyle() const { return FHorzEmptySpaceStyle; }
    void SetHorzEmptySpaceStyle(TDrawEmptySpaceHorzStyleVz Value);

    // The vertical line colour of the footer area when not set: bright over a flat window-coloured
    // footer, dark otherwise.
    TColor GetVertAreaContraVertColor() override;

private:
    TCustomDBGridVz* FDBGrid;  // owner
    TDrawEmptySpaceHorzStyleVz FHorzEmptySpaceStyle = deshNonVz;
};

// The data grid's grid-line settings (the grid's GridLineParams): the line colours of the grid
// engine, plus the colour of the data area's boundary, the colour scheme, whether the data lines
// are drawn (following dgRowLines and dgColLines until set), whether the grid draws its boundaries,
// and how the empty space below the rows and right of the columns is painted.
#pragma once

#include "grid/base/gridsvz.h"

class TCustomDBGridVz;

enum TGridLinesColorSchemeVz { glcsDefaultVz, glcsClassicVz, glcsFlatVz, glcsThemedVz };
// Below the last row: nothing, the columns' colours and lines run on plain, or fading to the grid's.
enum TDrawEmptySpaceStyleVz { dessNonVz, dessSolidVz, dessGradiendVz };
// Right of the last column: nothing, the titles run on, or every row runs on to the grid's edge.
enum TDrawEmptySpaceHorzStyleVz { deshNonVz, deshExtendTitleWideSpaceVz, deshExtendGridWideSpaceVz };

class TDBGridLineParamsVz : public TGridLineColorsVz {
    SDELKA_CLASS(TDBGridLineParamsVz, TGridLineColorsVz)
public:
    explicit TDBGridLineParamsVz(TCustomDBGridVz* AGrid);
    void Assign(TPersistent* Source) override;
    TCustomDBGridVz* DBGrid() const { return FDBGrid; }

    TColor DataBoundaryColor() const { return FDataBoundaryColor; }
    void SetDataBoundaryColor(TColor Value);
    TGridLinesColorSchemeVz ColorScheme() const { return FColorScheme; }
    void SetColorScheme(TGridLinesColorSchemeVz Value);
    virtual TGridLinesColorSchemeVz GetActualColorScheme();

    bool DataHorzLines();
    void SetDataHorzLines(bool Value);
    bool DataHorzLinesStored() const { return FDataHorzLinesStored; }
    void SetDataHorzLinesStored(bool Value);
    bool DataVertLines();
    void SetDataVertLines(bool Value);
    bool DataVertLinesStored() const { return FDataVertLinesStored; }
    void SetDataVertLinesStored(bool Value);
    virtual bool DefaultDataHorzLines();
    virtual bool DefaultDataVertLines();

    bool GridBoundaries() const { return FGridBoundaries; }
    virtual void SetGridBoundaries(bool Value);
    TDrawEmptySpaceStyleVz VertEmptySpaceStyle() const { return FVertEmptySpaceStyle; }
    virtual void SetVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value);
    // Set by the grid when its options change, without touching the options again.
    void StoreVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value) { FVertEmptySpaceStyle = Value; }
    TDrawEmptySpaceHorzStyleVz HorzEmptySpaceStyle() const { return FHorzEmptySpaceStyle; }
    void SetHorzEmptySpaceStyle(TDrawEmptySpaceHorzStyleVz Value);

    // The vertical line colour of the footer area when not set: bright over a flat window-coloured
    // footer, dark otherwise.
    TColor GetVertAreaContraVertColor() override;

private:
    void Repaint();
    TCustomDBGridVz* FDBGrid;
    TColor FDataBoundaryColor = clDefault;
    TGridLinesColorSchemeVz FColorScheme = glcsDefaultVz;
    bool FDataHorzLines = true;
    bool FDataHorzLinesStored = false;
    bool FDataVertLines = true;
    bool FDataVertLinesStored = false;
    bool FGridBoundaries = false;
    TDrawEmptySpaceStyleVz FVertEmptySpaceStyle = dessGradiendVz;
    TDrawEmptySpaceHorzStyleVz FHorzEmptySpaceStyle = deshNonVz;
};

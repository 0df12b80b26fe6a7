// The data-aware grid's grid-line settings: the line colours of the grid engine, plus the colour of
// the data area's boundary, the colour scheme, whether the data lines are drawn (following the
// grid's defaults until set), whether the grid draws its boundaries, and how the empty space below
// the rows is painted. The defaults and the actual scheme come from the grid that derives it.
#pragma once

#include "grid/base/gridsvz.h"

class TCustomDBAxisGridVz;

enum TGridLinesColorSchemeVz { glcsDefaultVz, glcsClassicVz, glcsFlatVz, glcsThemedVz };
// Below the last row: nothing, the columns' colours and lines run on plain, or fading to the grid's.
enum TDrawEmptySpaceStyleVz { dessNonVz, dessSolidVz, dessGradiendVz };

class TDBAxisGridLineParamsVz : public TGridLineColorsVz {
    SDELKA_CLASS(TDBAxisGridLineParamsVz, TGridLineColorsVz)
public:
    explicit TDBAxisGridLineParamsVz(TCustomDBAxisGridVz* AGrid);
    void Assign(TPersistent* Source) override;
    TCustomDBAxisGridVz* AxisGrid() const { return FAxisGrid; }

    TColor DataBoundaryColor() const { return FDataBoundaryColor; }
    void SetDataBoundaryColor(TColor Value);
    // The colour of the data area's boundary: DataBoundaryColor when set; else, over data lines
    // of one colour, the dark colour, and over lines of two colours the darker of them.
    virtual TColor GetDataBoundaryColor();
    // Unless set, the dark and bright lines take the colours of the scheme the lines are drawn in.
    TColor GetDarkColor() override;
    TColor GetBrightColor() override;
    TGridLinesColorSchemeVz ColorScheme() const { return FColorScheme; }
    virtual void SetColorScheme(TGridLinesColorSchemeVz Value);
    // The scheme the lines are drawn in; a grid that derives these settings answers it.
    virtual TGridLinesColorSchemeVz GetActualColorScheme();

    // Until set, the data lines follow the grid's defaults.
    bool DataHorzLines();
    virtual void SetDataHorzLines(bool Value);
    bool DataHorzLinesStored() const { return FDataHorzLinesStored; }
    virtual void SetDataHorzLinesStored(bool Value);
    bool DataVertLines();
    virtual void SetDataVertLines(bool Value);
    bool DataVertLinesStored() const { return FDataVertLinesStored; }
    virtual void SetDataVertLinesStored(bool Value);
    virtual bool DefaultDataHorzLines();
    virtual bool DefaultDataVertLines();

    bool GridBoundaries() const { return FGridBoundaries; }
    virtual void SetGridBoundaries(bool Value);
    TDrawEmptySpaceStyleVz VertEmptySpaceStyle() const { return FVertEmptySpaceStyle; }
    virtual void SetVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value);
    // Set by the grid when its options change, without touching the options again.
    void StoreVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value) { FVertEmptySpaceStyle = Value; }

protected:
    void Repaint();
    void Relayout();
    TColor FDataBoundaryColor = clDefault;
    TGridLinesColorSchemeVz FColorScheme = glcsDefaultVz;
    bool FGridBoundaries = false;
    TDrawEmptySpaceStyleVz FVertEmptySpaceStyle = dessGradiendVz;

private:
    TCustomDBAxisGridVz* FAxisGrid;  // owner
    bool FDataHorzLines = true;
    bool FDataHorzLinesStored = false;
    bool FDataVertLines = true;
    bool FDataVertLinesStored = false;
};

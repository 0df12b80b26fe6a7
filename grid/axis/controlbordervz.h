// The border object of the data-aware grid: the frame the grid reserves around its cells, on the
// edges it names, drawn as a sunken edge or as single lines in a colour. The grid draws it while
// its extended drawing is on (by default a flat grid's).
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/forms.h"

class TCustomDBAxisGridVz;

class TControlBorderVz : public TPersistent {
    SDELKA_CLASS(TControlBorderVz, TPersistent)
protected:
    explicit TControlBorderVz(TCustomDBAxisGridVz* AGrid);
    ~TControlBorderVz() override = default;

public:
    static void Published(TPublished<TControlBorderVz>& P);
    void Assign(TPersistent* Source) override;
    TCustomDBAxisGridVz* Grid() const { return FGrid; }

    // clDefault: a sunken edge; any other colour: single lines in it.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
    void SetEdgeBorders(TEdgeBorders Value);
    bool ExtendedDraw() const { return FExtendedDrawStored ? FExtendedDraw : DefaultExtendedDraw(); }
    void SetExtendedDraw(bool Value);
    bool ExtendedDrawStored() const { return FExtendedDrawStored; }
    void SetExtendedDrawStored(bool Value);
    // The grid's own Ctl3D and BorderStyle.
    bool Ctl3D() const;
    void SetCtl3D(bool Value);
    TFormBorderStyle Style() const;
    void SetStyle(TFormBorderStyle Value);
    // A flat grid draws its border when it is 3D, coloured or not on every edge.
    bool DefaultExtendedDraw() const;

private:
    void UpdateExtendedDraw();
    TCustomDBAxisGridVz* FGrid;  // owner
    TColor FColor = clDefault;
    TEdgeBorders FEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
    bool FExtendedDraw = false;
    bool FExtendedDrawStored = false;
    bool FOldExtendedDraw = false;
};

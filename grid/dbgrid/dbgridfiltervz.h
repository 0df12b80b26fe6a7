// The grid's filter-row settings as the grid's STFilter: the model's settings
// (grid/dbmodel/columnfiltervz.h) with the row's font, colours and filter buttons.
#pragma once

#include "grid/base/buttonsvz.h"
#include "grid/dbmodel/columnfiltervz.h"
#include "platform/gui/graphics.h"

enum TDBGridFilterButtonDrawTimeVz { fbdtAlwaysVz, fbdtWhenRowHotVz, fbdtWhenCellHotVz };

// The grid's filter-row settings with their look.
class TSTDBGridVzFilter : public TSTFilterRowSettingsVz {
    SDELKA_CLASS(TSTDBGridVzFilter, TSTFilterRowSettingsVz)
protected:
    explicit TSTDBGridVzFilter(IFilterHostGridVz* AGrid = nullptr);
    ~TSTDBGridVzFilter() override;

public:
    static void Published(TPublished<TSTDBGridVzFilter>& P);

    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    bool IsFontStored() const { return !FParentFont; }
    // The grid's font, blue unless a custom style paints the grid.
    virtual void DefaultFont(TFont* AFont);
    void RefreshDefaultFont();

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor HorzLineColor() const { return FHorzLineColor; }
    void SetHorzLineColor(TColor Value);
    TColor VertLineColor() const { return FVertLineColor; }
    void SetVertLineColor(TColor Value);
    // The colours the row is painted in: the own ones once set; until then the row is the window's
    // colour tinged with the grid's fixed colour, and its lines are the grid lines' dark colour.
    virtual TColor GetColor();
    virtual TColor GetHorzLineColor();
    virtual TColor GetVertLineColor();
    TDBGridFilterButtonDrawTimeVz FilterButtonDrawTime() const { return FFilterButtonDrawTime; }
    void SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeVz Value);
    // The stored value once set, else Default (the grid column defaults' value).
    TEditButtonDrawBackTimeVz FilterButtonDrawBackTime(TEditButtonDrawBackTimeVz Default) const {
        return FFilterButtonDrawBackTimeStored ? FFilterButtonDrawBackTime : Default;
    }
    void SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeVz Value);
    bool FilterButtonDrawBackTimeStored() const { return FFilterButtonDrawBackTimeStored; }
    void SetFilterButtonDrawBackTimeStored(bool Value, TEditButtonDrawBackTimeVz Default);

    // The row's height: RowHeight + RowLines text lines when either is set, else the grid's
    // default row height when the filter font is the grid font's size, else a text line of the
    // filter font and the grid's interlinear spacing. The measures are the caller's (the grid's
    // canvas).
    int RowFullRowHeight(int TextHeightWithLeading, int GridDefaultRowHeight, int WgTextHeight,
                         int Interlinear) const;
    // The in-place button's height: the row height unless it is above 1.5 button widths, then the
    // toolkit's height for that width.
    int UpdateInplaceEditorButtonHeight(int RowHeight, int ButtonWidth, bool Flat);
    int InplaceEditorButtonHeight() const { return FInplaceEditorButtonHeight; }

private:
    void FontChanged(TObject* Sender);
    void Repaint();

    TOwned<TFont> FFont;
    bool FParentFont = true;
    bool FRefreshingFont = false;
    TColor FColor = clDefault;
    TColor FHorzLineColor = clDefault;
    TColor FVertLineColor = clDefault;
    TDBGridFilterButtonDrawTimeVz FFilterButtonDrawTime = fbdtAlwaysVz;
    TEditButtonDrawBackTimeVz FFilterButtonDrawBackTime = edbtAlwaysVz;
    bool FFilterButtonDrawBackTimeStored = false;
    int FInplaceEditorButtonHeight = 0;
};

// Where the mouse and the grid stand for one in-title filter button as it is painted.
struct TTitleFilterButtonStateVz {
    bool Designing = false;      // the form is being designed
    bool CellHot = false;        // the title cell is the hot cell and no mouse operation runs
    bool MouseOnButton = false;  // the pointer is on the button (the hot cell's button 0)
    bool MouseOnLeaf = false;    // the pointer is on the column's own part of the title, not a super-title
    bool ListOpen = false;       // the title filter list is open for this column
    bool Filtered = false;       // the column has a filter expression
};
// How the button is painted: Transparency in percent, drawn hot, with its back.
struct TTitleFilterButtonLookVz {
    int Transparency = 80;
    bool Hot = false;
    bool Back = true;
};
// Faint at rest, lighter on a hot title, opaque under the mouse, while its list is open or the
// column filters; its back follows BackTime.
TTitleFilterButtonLookVz TitleFilterButtonLookVz(const TTitleFilterButtonStateVz& S, TEditButtonDrawBackTimeVz BackTime);

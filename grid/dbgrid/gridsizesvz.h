// The data grid's sizes as a feature of the grid: it owns the heights the layout measures (the
// title row's from the title fonts and settings, one line of the grid's text, whether a row is tall enough to wrap) and the width the
// fitted columns were last fitted to with a refit that waits for a lock or a layout at work; it
// works out the standard row height from the grid's font and settings, gives the data rows that
// height, and says whether footers may wrap. The grid owns one and forwards its members of the
// sizes here; the feature sees the grid only through the host the grid gives it
// (IDBGridSizesHostVz, implemented in dbgridlayoutvz.cpp).
#pragma once

#include <memory>

class TCustomDBGridVz;

class IDBGridSizesHostVz {
public:
    virtual ~IDBGridSizesHostVz();

    // ---- the grid's font and settings
    // One line of "Wg" in the grid's font, and the font's full text height; the same line on the
    // grid's own canvas (where footers are painted).
    virtual int LineHeight() = 0;
    virtual int FullTextHeight() = 0;
    virtual int CanvasLineHeight() = 0;
    // A row's border: flat cells take one pixel, raised ones three, and the row line its width.
    virtual bool Flat() = 0;
    virtual int RowLineWidth() = 0;
    virtual int Interlinear() = 0;
    // RowHeight and RowLines as set; the option that fits a row's height to whole lines of text.
    virtual int RowHeight() = 0;
    virtual int RowLines() = 0;
    virtual void SetRowHeightAndLines(int Height, int Lines) = 0;
    virtual bool FitRowHeightToText() = 0;
    // The grid's standard row height, and the application's say on it (OnGetRowHeight changes it).
    virtual int StdDefaultRowHeight() = 0;
    virtual void SetStdDefaultRowHeight(int Height) = 0;
    virtual void AskRowHeight() = 0;

    // ---- the data rows
    // Group rows take heights of their own (true when the grid groups); every record's row is
    // fitted to its own text (true when the grid does so).
    virtual bool ApplyGroupRowHeights() = 0;
    virtual bool FitRecordRowHeights() = 0;
    virtual int TopDataOffset() = 0;
    virtual int RowCount() = 0;
    virtual int FullRowCount() = 0;
    virtual int RowHeights(int ARow) = 0;
    virtual void SetRowHeights(int ARow, int Height) = 0;
    // The grid row of the open detail panel, -1 none.
    virtual int DetailPanelRow() = 0;

    // ---- the titles
    // One line of "Wg" in the tallest of the columns' title fonts and the interline spacing; that
    // font's full text height. TitleLines and TitleHeight as set, and the row line's width.
    virtual int TitleTextHeight() = 0;
    virtual int TitleFontFullTextHeight() = 0;
    virtual int TitleLines() = 0;
    virtual int TitleHeight() = 0;
    virtual int TitleLineWidth() = 0;
    // The columns; a visible column whose title is turned gives the length of its one line (its
    // caption, a space when empty, in its title font).
    virtual int ColumnCount() = 0;
    virtual bool TurnedTitleLength(int DataCol, int& Length) = 0;

    // ---- fitting the columns
    // The columns are fitted to the client width and the grid has its window; the width they can
    // take now.
    virtual bool FitsColumns() = 0;
    virtual int GridClientWidth() = 0;
    // A lock, a layout or a record sync is at work, or the grid is loaded or freed.
    virtual bool LayoutHeld() = 0;
    virtual bool LoadingOrGoing() = 0;
    virtual void LayoutChanged() = 0;
};

// The host a grid gives its sizes (dbgridlayoutvz.cpp).
std::unique_ptr<IDBGridSizesHostVz> NewDBGridSizesHostVz(TCustomDBGridVz& Grid);

class TDBGridSizesVz {
public:
    explicit TDBGridSizesVz(std::unique_ptr<IDBGridSizesHostVz> Host);
    ~TDBGridSizesVz();
    TDBGridSizesVz(const TDBGridSizesVz&) = delete;
    TDBGridSizesVz& operator=(const TDBGridSizesVz&) = delete;

    // ---- the heights
    // The title row's height as the last layout measured it (the grid's own and its row panels').
    int TitleRowHeight() const { return FTitleRowHeight; }
    void SetTitleRowHeight(int Height) { FTitleRowHeight = Height; }
    // The title row is as tall as the tallest of the columns' title fonts: one line of "Wg" and
    // the interline spacing; TitleLines and TitleHeight, when either is set, make it that many full
    // lines of that font plus that many pixels (and the row line). A turned title stands on its one
    // line's length and a margin.
    void CalcTitleRowHeight();
    // One line of the grid's text in the standard row.
    int StdDefaultTextHeight() const { return FStdDefaultTextHeight; }
    // The standard row holds more than one line: a cell's text may wrap.
    bool AllowWordWrap() const { return FAllowWordWrap; }
    // RowLines lines of the font's full height plus RowHeight pixels when either is set, else one
    // line of "Wg" with its border (and the row line). Fitted to the text, the height becomes whole
    // lines of text and RowLines and RowHeight say so. The application has the last word.
    void UpdateStdDefaultRowHeight();
    // Rows made before the standard height changed keep the height they were made with: they take
    // the new one, the detail panel's row keeping its own (group rows and rows fitted to their
    // records take their own heights).
    void SyncDataRowHeights();
    // Wrapping a footer pays only when a row is at least two lines of the grid's font high.
    bool FooterWordWrapAllowed();

    // ---- the fitted width
    // The columns were fitted to this client width.
    void ColumnsFitted(int ClientWidth) { FFittedWidth = ClientWidth; }
    // A scroll bar came or went: the fitted columns are fitted again to the width it leaves, once
    // no lock or layout is at work.
    void ScrollBarShowingChanged();
    // Runs a refit that waited, when nothing holds it any longer.
    void ApplyPendingAutoFit();

private:
    std::unique_ptr<IDBGridSizesHostVz> FHost;
    IDBGridSizesHostVz& H() { return *FHost; }
    int FTitleRowHeight = 0;
    int FStdDefaultTextHeight = 0;
    bool FAllowWordWrap = false;
    int FFittedWidth = -1;
    bool FRefitPending = false;
};

/*
 * Provides two printable report controls: a grid of cells, each with its own font, brush, picture
 * and caption, and a check box. Both draw themselves twice, by separate routes: Paint works in the
 * pixels the control shows on the design surface, Print in native units, 254 to the inch, which
 * the printer's XPos and YPos turn into device dots. While the report is exporting, Print also
 * hands the export filter small temporary shapes, images and text that mirror what it draws. The
 * grid's column and row counts, its two size lists and its matrix of cells have to agree: the
 * setters keep them in step, and Loaded settles what a layout being read left open. Printing may
 * stretch a control with its band, so each Print first notes the height and has it put back on the
 * way out.
 */
#include "report/rppctrls.h"

#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"
#include "report/rperror.h"
#include "report/rpframe.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"
#include "report/rpreportparts.h"
#include "report/rpshapes.h"
#include "report/rptypes.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The frame's width taken as screen pixels (a one-pixel frame is stored as -1).
int FramePixels(const TRpFrame* F) { return F->Width() < 0 ? 1 : F->Width(); }

// The band the control sits on, when it is a report band.
TRpCustomBand* BandOf(TControl* C) { return dynamic_cast<TRpCustomBand*>(C->Parent()); }

// Resizes the control for the current print alone: the layout keeps its size, and the report is not
// told it changed.
template <class TResize>
void ResizeForPrint(TRpPrintable* C, TResize Resize) {
    // The old flag is kept and restored, not simply cleared, so a resize nested in another leaves
    // the outer one still marked as a print resize.
    const bool Was = C->PrintResizing();
    C->SetPrintResizing(true);
    try {
        Resize();
    } catch (...) {
        // A resize that throws must not leave the flag set, or later layout changes would be taken
        // for print changes.
        C->SetPrintResizing(Was);
        throw;
    }
    C->SetPrintResizing(Was);
}

// Keeps the control's height of before a print and puts it back on every way out: the layout's
// own value, not the pixel height that shows it (which would round the stored height at each print).
class THeightKeeper {
public:
    explicit THeightKeeper(TRpPrintable* C) : FControl(C), FHeight(C->Size()->NativeHeight()) {}
    ~THeightKeeper() {
        if (!FControl) return;
        TRpPrintableSize* S = FControl->Size();
        // An untouched height needs no resize, which is the usual case when the band did not
        // expand.
        if (S->NativeHeight() == FHeight) return;
        ResizeForPrint(FControl.Get(), [&] {
            // The height was saved in native units, so the size object is switched to them for the
            // assignment and then back to the units it had. Setting FHeight under other units
            // would read the number on the wrong scale.
            const TRpUnit Was = S->GetUnits();
            S->SetUnits(Native);
            S->SetHeight(FHeight);
            S->SetUnits(Was);
        });
    }
    THeightKeeper(const THeightKeeper&) = delete;
    THeightKeeper& operator=(const THeightKeeper&) = delete;

private:
    TWeakRef<TRpPrintable> FControl;  // the control may be freed by its own event while it prints
    Extended FHeight;
};

// Moves the band offset down by the band's expansion, or stretches the control with it. The
// expansion is in report units and the control's height in screen pixels: the growth goes through
// the screen's resolution, whatever the printer's (a printer's dots taken as screen pixels would
// stretch a directly printed control several times too far), at the zoom the control shows.
void FollowBand(TRpPrintable* C, bool FixBottom, bool Stretch, int& OfsY) {
    TRpCustomBand* Band = BandOf(C);
    // A control that sits on something other than a report band has no expansion to follow: offset
    // and height stay as they are.
    if (!Band) return;
    // OfsY is in native units like the band's expansion, so it is added without conversion.
    if (FixBottom) OfsY += RoundToInt(Band->Expanded());
    if (Stretch) {
        // Worked example: an expansion of 254 units is one inch, so on a 96 dpi screen at zoom 50
        // it gives 254 * 96 / 254 * 50 / 100 = 48 pixels of growth.
        const int Grow = RoundToInt(Band->Expanded() * ScreenDpi() / 254.0L * C->Zoom() / 100);
        // Growth that rounds to nothing leaves the control alone. Setting the pixel height even to
        // its own value could round the stored native height.
        if (Grow != 0) ResizeForPrint(C, [&] { C->SetHeight(C->Height() + Grow); });
    }
}

// Draws a graphic into a page rectangle: a bitmap through its pixels (stretched), any other
// graphic stretched.
void StretchGraphic(TCanvas* C, const TRect& R, TGraphic* G) {
    if (!G || G->Empty()) return;
    C->StretchDraw(R, G);
}

}  // namespace

// ---- TRpPGridCell --------------------------------------------------------------------------------

TRpPGridCell::TRpPGridCell() : FFont(NewOwned<TFont>()), FBrush(NewOwned<TBrush>()) {}

TRpPGridCell::~TRpPGridCell() = default;

// ---- TRpPGrid ------------------------------------------------------------------------------------

TRpPGrid::TRpPGrid(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpPGrid::~TRpPGrid() = default;

// The order matters here. The size lists must exist before the counts are set, because SetRows and
// SetColumns trim them, and the counts must be set before the colours, because a colour written to
// a cell that does not exist is dropped.
void TRpPGrid::AfterConstruction() {
    inherited::AfterConstruction();
    FColumnSizes = New<TStringList>();
    FRowSizes = New<TStringList>();
    SetBounds(Left(), Top(), 65, 65);
    FPen = New<TPen>();
    FPen->OnChange = [this](TObject* S) { StyleChanged(S); };
    FBrush = New<TBrush>();
    // The colour is set before OnChange is attached, so the handler does not run on a half-built
    // grid.
    FBrush->SetColor(TColor(0xFFFFFF));
    FBrush->OnChange = [this](TObject* S) { StyleChanged(S); };
    SetRows(3);
    SetColumns(3);
    SetTransparent(false);
    SetFirstRowColor(TColor(0xFFFFFF));
    SetFirstColumnColor(TColor(0xFFFFFF));
    SetFirstCellColor(TColor(0xFFFFFF));
    FLinebmp = New<TBitmap>();
}

void TRpPGrid::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPen);
    FreeAndNil(FBrush);
    FreeAndNil(FColumnSizes);
    FreeAndNil(FRowSizes);
    // Clearing the outer vector destroys the cells with their fonts and brushes, since the vectors
    // own them.
    FCellColumns.clear();
    FreeAndNil(FLinebmp);
}

void TRpPGrid::Published(TPublished<TRpPGrid>& P) {
    P.Boolean("FixBottomPosition", &TRpPGrid::FixBottomPosition, &TRpPGrid::SetFixBottomPosition).Default(0);
    P.Boolean("StretchHeightWithBand", &TRpPGrid::StretchHeightWithBand, &TRpPGrid::SetStretchHeightWithBand)
        .Default(0);
    P.Enum("CellHorizAlignment", &TRpPGrid::CellHorizAlignment, &TRpPGrid::SetCellHorizAlignment,
           {"haNone", "haLeft", "haCenter", "haRight"})
        .Default(haNone);
    P.Enum("CellVertAlignment", &TRpPGrid::CellVertAlignment, &TRpPGrid::SetCellVertAlignment,
           {"vaNone", "vaTop", "vaCenter", "vaBottom"})
        .Default(vaNone);
    P.Integer("Columns", &TRpPGrid::Columns, &TRpPGrid::SetColumns);
    // The list's setter cuts the list to the current Columns, so a list assigned before the count
    // is raised loses the lines beyond the old count.
    P.Object("ColumnSizes", &TRpPGrid::ColumnSizes, &TRpPGrid::SetColumnSizes);
    P.Integer("Rows", &TRpPGrid::Rows, &TRpPGrid::SetRows);
    P.Object("RowSizes", &TRpPGrid::RowSizes, &TRpPGrid::SetRowSizes);
    P.Boolean("DrawFirstRowLine", &TRpPGrid::DrawFirstRowLine, &TRpPGrid::SetDrawFirstRowLine).Default(1);
    P.Integer("FirstRowColor", &TRpPGrid::FirstRowColor, &TRpPGrid::SetFirstRowColor).NoDefault();
    P.Integer("FirstColumnColor", &TRpPGrid::FirstColumnColor, &TRpPGrid::SetFirstColumnColor).NoDefault();
    P.Integer("FirstCellColor", &TRpPGrid::FirstCellColor, &TRpPGrid::SetFirstCellColor).NoDefault();
    P.Boolean("FirstColumnJoined", &TRpPGrid::FirstColumnJoined, &TRpPGrid::SetFirstColumnJoined).Default(0);
    P.Boolean("FirstRowJoined", &TRpPGrid::FirstRowJoined, &TRpPGrid::SetFirstRowJoined).Default(0);
    P.Boolean("Transparent", &TRpPGrid::Transparent, &TRpPGrid::SetTransparent).Default(0);
    P.Object("Brush", &TRpPGrid::Brush, &TRpPGrid::SetBrush);
    P.Object("Pen", &TRpPGrid::Pen, &TRpPGrid::SetPen);
    // The handlers, by the names the form that holds the grid declares.
    P.Event("OnDrawCell", &TRpPGrid::OnDrawCell);
    P.Event("OnPaintCell", &TRpPGrid::OnPaintCell);
    P.Event("OnDrawLine", &TRpPGrid::OnDrawLine);
    P.Event("OnPrintImage", &TRpPGrid::OnPrintImage);
    P.Integer("XLColumn", &TRpPGrid::XLColumn, &TRpPGrid::SetXLColumn).Default(0);
}

TStrings* TRpPGrid::ColumnSizes() const { return FColumnSizes; }
TStrings* TRpPGrid::RowSizes() const { return FRowSizes; }

namespace {
// The most cells a grid makes. Its counts are 16-bit, so a damaged layout may claim 65535 × 65535
// cells, each with its own font and brush: that takes the memory and minutes. Any grid of one
// line, and any up to 256 × 256, fits.
constexpr Int64 MaxGridCells = Int64(1) << 16;

// The product is taken in 64 bits, because 65535 * 65535 = 4294836225 does not fit a 32-bit int.
// The limit itself is allowed: 256 by 256 is 65536 and fits, 257 by 256 is 65792 and does not.
bool CellsFit(Int64 Columns, Int64 Rows) { return Columns * Rows <= MaxGridCells; }

String GridSizeText(int Columns, int Rows) {
    return String::number(Columns) + u" columns by "_s + String::number(Rows) + u" rows"_s;
}
}  // namespace

void TRpPGrid::SetColumns(int Value) {
    // Out-of-range counts are pulled to the nearest limit without an error: -1 becomes 0 and 70000
    // becomes 65535.
    Value = std::clamp(Value, 0, 0xFFFF);
    const bool loading = ComponentState().Contains(csLoading);
    // The test stands before the first change, so a refused count leaves the grid as it was. While
    // a layout is loading nothing is refused here; Loaded makes the final check on the two counts
    // together.
    if (!loading && !CellsFit(Value, FRows))
        throw ERpError(u"A grid of "_s + GridSizeText(Value, FRows) + u" is too large"_s);
    FColumns = Value;
    while (FColumnSizes->Count() > FColumns) FColumnSizes->Delete(FColumnSizes->Count() - 1);
    // While a layout is read the rows may follow: the cells wait until the two counts fit.
    if (CellsFit(FColumns, FRows)) FitCells();
    Invalidate();
}

void TRpPGrid::SetRows(int Value) {
    Value = std::clamp(Value, 0, 0xFFFF);
    const bool loading = ComponentState().Contains(csLoading);
    if (!loading && !CellsFit(FColumns, Value))
        throw ERpError(u"A grid of "_s + GridSizeText(FColumns, Value) + u" is too large"_s);
    FRows = Value;
    while (FRowSizes->Count() > FRows) FRowSizes->Delete(FRowSizes->Count() - 1);
    // The second count to arrive makes the cells that the first could not. With 3 rows standing,
    // loading 30000 columns asks for 90000 cells and waits; when the rows then come as 2, the
    // 60000 cells fit and are made.
    if (CellsFit(FColumns, FRows)) FitCells();
    Invalidate();
}

// Brings the matrix to FColumns vectors of FRows cells each. It drops and adds at the ends, so
// cells that stay keep their captions, colours and pictures, while pointers to dropped cells
// become invalid. Surplus columns go first, which saves resizing them, and new columns are made at
// full height. Callers check CellsFit beforehand, as nothing limits the size in here.
void TRpPGrid::FitCells() {
    while (int(FCellColumns.size()) > FColumns) FCellColumns.pop_back();
    for (auto& Column : FCellColumns) {
        while (int(Column.size()) > FRows) Column.pop_back();
        while (int(Column.size()) < FRows) Column.push_back(NewOwned<TRpPGridCell>());
    }
    while (int(FCellColumns.size()) < FColumns) {
        std::vector<TOwned<TRpPGridCell>> Column;
        Column.reserve(size_t(FRows));
        for (int r = 0; r < FRows; ++r) Column.push_back(NewOwned<TRpPGridCell>());
        FCellColumns.push_back(std::move(Column));
    }
}

namespace {
// The largest size a line may give, in pixels: the sizes of the most columns (rows) a grid can
// have add up within an int.
constexpr int MaxGridLine = 32767;

// The range is -32768 to 32767. With the most lines, 65535 * 32767 = 2147385345 and 65535 * -32768
// = -2147450880, both within a 32-bit int, so the sum in CheckSizeLines cannot overflow.
int BoundedLine(int V) { return std::clamp(V, -MaxGridLine - 1, MaxGridLine); }
}  // namespace

// Trims the list to Count, repairs its lines and returns their sum in layout pixels. A short list
// is not padded: the lines it lacks are worked out later from the space left over. The lines "40",
// "abc" and "50000" become 40, 20 and 20 and give 80.
int TRpPGrid::CheckSizeLines(TStringList* List, int Count) {
    while (List->Count() > Count) List->Delete(List->Count() - 1);
    int Sum = 0;
    for (int i = 0; i < List->Count(); ++i) {
        Integer V = 0;
        // Text that is no integer and a number outside the range get the same replacement. A
        // number with blanks around it passes and its text stays as written; negative numbers
        // within the range pass too.
        if (!TryStrToInt(List->Strings(i).trimmed(), V) || V != BoundedLine(V)) {
            List->SetStrings(i, u"20"_s);
            V = 20;
        }
        Sum += V;
    }
    return Sum;
}

void TRpPGrid::Loaded() {
    inherited::Loaded();
    // This is the check the two count setters put off while loading. The cells were not made for
    // such a pair of counts, so refusing it costs little memory.
    if (!CellsFit(FColumns, FRows)) {
        // Refused as damaged; a grid read into a layout that stays keeps no cells it does not have.
        const String Size = GridSizeText(FColumns, FRows);
        // The counts go to 0 before FitCells runs, so that it empties the matrix. The message text
        // is built beforehand, while the counts still hold the refused values.
        FColumns = 0;
        FRows = 0;
        FColumnSizes->Clear();
        FRowSizes->Clear();
        FitCells();
        throw EReadError(u"Damaged grid "_s + Name() + u": "_s + Size);
    }
    // The lists may have been filled or changed before the final counts were known, so they are
    // trimmed and repaired once more. The sums are ignored: the control keeps the bounds it was
    // loaded with.
    CheckSizeLines(FColumnSizes, FColumns);
    CheckSizeLines(FRowSizes, FRows);
}

// Shared by both size setters. It copies the lines, repairs them, and makes the control as large
// as they ask, but only when there is a line for each column or row. With a shorter list the
// control keeps its size, and the unlisted lines share what is left.
void TRpPGrid::WriteSizes(TStringList* List, TStrings* Value, int Count, bool Horizontal) {
    // Assigning the grid's own list back skips the copy but still repairs the lines and resizes
    // the control, which is how edits made in the list itself can be taken over.
    if (Value != List) List->Assign(Value);
    int Sum = CheckSizeLines(List, Count);
    if (List->Count() == Count) {
        const int Fw = FramePixels(FFrame);
        // The lines are pixels of the layout (as printing reads them); the control shows them at
        // its zoom.
        if (Horizontal) {
            // The frame stands outside the cells, so each drawn side adds its width. Columns of
            // 40, 60 and 80 with a one-pixel frame left and right give 182, shown as 91 at zoom
            // 50. ColumnWidth takes the same sides off again.
            if (FFrame->DrawLeft()) Sum += Fw;
            if (FFrame->DrawRight()) Sum += Fw;
            SetWidth(AtZoom(Sum));
        } else {
            if (FFrame->DrawTop()) Sum += Fw;
            if (FFrame->DrawBottom()) Sum += Fw;
            SetHeight(AtZoom(Sum));
        }
    }
    Invalidate();
}

void TRpPGrid::SetColumnSizes(TStrings* Value) { WriteSizes(FColumnSizes, Value, FColumns, true); }
void TRpPGrid::SetRowSizes(TStrings* Value) { WriteSizes(FRowSizes, Value, FRows, false); }

int TRpPGrid::AtZoom(Extended Pixels) const { return RoundToInt(Pixels * Zoom() / 100); }

// Gives the shown size of line i. A listed line is its own value at the zoom; the unlisted ones
// share equally what the listed ones leave of Available, which already follows the zoom. With 300
// pixels for 4 columns at zoom 100 and a list of 40 and 60, the last two get (300 - 100) / 2 = 100
// each.
int TRpPGrid::DesignSize(TStringList* List, int Count, int Available, int i) const {
    if (Count <= 0) return 0;
    // A line changed through the list itself is not checked: the design view draws one that is
    // no number as the writer would make it, and does not fail.
    auto Line = [List](int k) {
        Integer V = 0;
        return TryStrToInt(List->Strings(k).trimmed(), V) ? BoundedLine(V) : 20;
    };
    Int64 Listed = 0;
    for (int k = 0; k < List->Count(); ++k) Listed += Line(k);
    if (i < List->Count()) return AtZoom(Line(i));
    // This is integer division, so a remainder stays unused at the far edge: 100 pixels for 3
    // columns give 33 each and leave 1.
    if (List->Count() == 0) return Available / Count;
    // For an i below Count the divisor cannot be 0, because this point is reached only when the
    // list is no longer than i. The listed sum is in layout pixels and goes to the zoom before it
    // is subtracted from shown pixels.
    return RoundToInt((Extended(Available) - Extended(Listed) * Zoom() / 100) / (Count - List->Count()));
}

int TRpPGrid::ColumnWidth(int i) const {
    // Width() is in shown pixels, so the frame's width is brought to the zoom as well before the
    // drawn sides come off.
    const int Fw = AtZoom(FramePixels(FFrame));
    const int Wa = Width() - (FFrame->DrawLeft() ? Fw : 0) - (FFrame->DrawRight() ? Fw : 0);
    return DesignSize(FColumnSizes, FColumns, Wa, i);
}

int TRpPGrid::RowHeight(int i) const {
    const int Fw = AtZoom(FramePixels(FFrame));
    const int Ha = Height() - (FFrame->DrawTop() ? Fw : 0) - (FFrame->DrawBottom() ? Fw : 0);
    return DesignSize(FRowSizes, FRows, Ha, i);
}

// The print counterpart of DesignSize, giving all sizes at once in native units, without the zoom
// and without rounding. On a 96 dpi screen a listed 96 becomes 254; with 762 units for 3 columns
// the other two then get (762 - 254) / 2 = 254 each.
std::vector<Extended> TRpPGrid::NativeSizes(TStringList* List, int Count, Extended Available) const {
    std::vector<Extended> R(size_t(std::max(Count, 0)), 0);
    if (Count <= 0) return R;
    const int Dpi = ScreenDpi();
    Extended Listed = 0;
    // A list changed directly may hold more lines than the grid has. The extra ones are ignored,
    // since writing them would run past the end of R.
    const int Lines = std::min(List->Count(), Count);
    for (int k = 0; k < Lines; ++k) {
        R[size_t(k)] = StrToFloat(List->Strings(k).trimmed()) * 254 / Dpi;
        Listed += R[size_t(k)];
    }
    for (int k = Lines; k < Count; ++k) R[size_t(k)] = Lines == 0 ? Available / Count : (Available - Listed) / (Count - Lines);
    return R;
}

// Returns nullptr for a position outside the matrix. It tests the vectors' real sizes and not
// FColumns and FRows, which can run ahead of the cells while a layout loads. The cell stays the
// grid's and lives until FitCells or the grid's destruction drops it.
TRpPGridCell* TRpPGrid::Cells(int ACol, int ARow) const {
    if (ACol < 0 || ARow < 0 || ACol >= int(FCellColumns.size())) return nullptr;
    const auto& Column = FCellColumns[size_t(ACol)];
    if (ARow >= int(Column.size())) return nullptr;
    return Column[size_t(ARow)].get();
}

TColor TRpPGrid::CellColor(int ACol, int ARow) const {
    TRpPGridCell* C = Cells(ACol, ARow);
    // A missing cell reads as white, so the colour getters work on a grid without rows or columns.
    return C ? C->Brush()->Color() : TColor(0xFFFFFF);
}

void TRpPGrid::SetCellColor(int ACol, int ARow, TColor Value) {
    if (TRpPGridCell* C = Cells(ACol, ARow)) C->Brush()->SetColor(Value);
}

// SetFirstRowColor leaves the corner cell out, so the row's colour is read from its last cell,
// which that setter did write. In a grid of one column the last cell is the corner itself.
// FirstColumnColor reads the bottom cell for the same reason.
TColor TRpPGrid::FirstRowColor() const { return CellColor(FColumns - 1, 0); }
TColor TRpPGrid::FirstColumnColor() const { return CellColor(0, FRows - 1); }
TColor TRpPGrid::FirstCellColor() const { return CellColor(0, 0); }

void TRpPGrid::SetFirstRowColor(TColor Value) {
    // Starts at 1 because the corner belongs to SetFirstCellColor alone. SetFirstColumnColor
    // leaves it out in the same way.
    for (int c = 1; c < FColumns; ++c) SetCellColor(c, 0, Value);
    Invalidate();
}

void TRpPGrid::SetFirstColumnColor(TColor Value) {
    for (int r = 1; r < FRows; ++r) SetCellColor(0, r, Value);
    Invalidate();
}

void TRpPGrid::SetFirstCellColor(TColor Value) {
    SetCellColor(0, 0, Value);
    Invalidate();
}

void TRpPGrid::SetDrawFirstRowLine(bool Value) {
    FDrawFirstRowLine = Value;
    Invalidate();
}

void TRpPGrid::SetFirstColumnJoined(bool Value) {
    FFirstColumnJoined = Value;
    Invalidate();
}

void TRpPGrid::SetFirstRowJoined(bool Value) {
    FFirstRowJoined = Value;
    Invalidate();
}

void TRpPGrid::SetBrush(TBrush* Value) {
    if (!Value || Value == FBrush) return;
    const TColor Old = FBrush->Color();
    // Header colours that still equal the old brush colour follow it to the new one, while those
    // set apart stay. If a white brush turns yellow over a grey first row, the corner and the
    // first column become yellow and the row stays grey. This has to run before Assign, which
    // overwrites the old colour.
    if (!FFirstRowJoined && !FFirstColumnJoined && Value->Color() != Old) {
        if (FirstCellColor() == Old) SetFirstCellColor(Value->Color());
        if (FirstColumnColor() == Old) SetFirstColumnColor(Value->Color());
        if (FirstRowColor() == Old) SetFirstRowColor(Value->Color());
    }
    FBrush->Assign(Value);
    Invalidate();
}

void TRpPGrid::SetPen(TPen* Value) {
    if (Value && Value != FPen) FPen->Assign(Value);
}

void TRpPGrid::Paint() {
    TCanvas* C = Canvas();
    C->SetPen(FPen);
    C->SetBrush(FBrush);
    const int Fw = AtZoom(FramePixels(FFrame));
    const int Fx = FFrame->DrawLeft() ? Fw : 0;
    const int Fy = FFrame->DrawTop() ? Fw : 0;
    // The sizes are worked out once up front, since each call of ColumnWidth or RowHeight walks
    // its whole size list again.
    std::vector<int> Cw(static_cast<size_t>(FColumns)), Rh(static_cast<size_t>(FRows));
    for (int i = 0; i < FColumns; ++i) Cw[size_t(i)] = ColumnWidth(i);
    for (int i = 0; i < FRows; ++i) Rh[size_t(i)] = RowHeight(i);
    if (!Transparent()) {
        int X = 0;
        for (int c = 0; c < FColumns; ++c) {
            int Y = 0;
            for (int r = 0; r < FRows; ++r) {
                C->SetBrush(Cells(c, r)->Brush());
                C->FillRect(TRect(X + Fx, Y + Fy, X + Fx + Cw[size_t(c)], Y + Fy + Rh[size_t(r)]));
                Y += Rh[size_t(r)];
            }
            X += Cw[size_t(c)];
        }
    }
    int Y = 0;
    for (int i = 1; i < FRows; ++i) {
        Y += Rh[size_t(i - 1)];
        // The test stands after Y has moved on, so a suppressed first line still counts towards
        // the position of the lines below it.
        if (i == 1 && !FDrawFirstRowLine) continue;
        // With a joined first column the row lines begin at that column's right edge and leave it
        // undivided. The column lines below do the same under a joined first row.
        C->MoveTo(FFirstColumnJoined && FColumns > 0 ? Cw[0] + Fx : 0, Y + Fy);
        C->LineTo(Width(), Y + Fy);
    }
    int X = 0;
    for (int i = 1; i < FColumns; ++i) {
        X += Cw[size_t(i - 1)];
        C->MoveTo(X + Fx, FFirstRowJoined && FRows > 0 ? Rh[0] + Fy : 0);
        C->LineTo(X + Fx, Height());
    }
    // The frame comes last so that cell fills and grid lines do not cover it.
    PaintCornersAndFrame();
}

// Call it only while exporting: neither the report nor its filter is checked here. The shape is
// freed on return, so the filter must have taken what it needs by the end of AcceptGraphic.
// ExportLine and ExportImage follow the same rules.
void TRpPGrid::ExportRectangle(Extended X, Extended Y, TColor Color, int W, int H) {
    TOwned<TRpShape> S = NewOwned<TRpShape>(this);
    S->SetShape(rpsRectangle);
    S->Pen()->SetStyle(psClear);
    S->Brush()->SetStyle(bsSolid);
    S->Brush()->SetColor(Color);
    S->SetBounds(0, 0, W, H);
    FParentReport->ExportFilter()->AcceptGraphic(X, Y, S.get());
}

void TRpPGrid::ExportLine(Extended X, Extended Y, bool Horizontal, int W, int H) {
    TOwned<TRpShape> S = NewOwned<TRpShape>(this);
    S->SetShape(Horizontal ? rpsHorLine : rpsVertLine);
    // An exported grid line is a plain one-pixel black rule.
    S->Pen()->SetStyle(psSolid);
    S->Pen()->SetWidth(1);
    S->Pen()->SetColor(clBlack);
    S->Brush()->SetStyle(bsClear);
    S->SetBounds(0, 0, W, H);
    FParentReport->ExportFilter()->AcceptGraphic(X, Y, S.get());
}

void TRpPGrid::ExportImage(Extended X, Extended Y, const String& Name, TGraphic* Graphic) {
    TOwned<TRpImage> I = NewOwned<TRpImage>(this);
    I->SetName(Name);
    // Without a graphic the image is 0 by 0, so the size is not read through a null pointer.
    I->SetBounds(0, 0, Graphic ? Graphic->Width() : 0, Graphic ? Graphic->Height() : 0);
    I->Picture()->SetGraphic(Graphic);
    FParentReport->ExportFilter()->AcceptGraphic(X, Y, I.get());
}

// The line event may hand back another bitmap for the grid's line bitmap (having freed the one it
// was given, as it may): the grid keeps what it was handed and never touches the one replaced.
TBitmap* TRpPGrid::TakeLineBitmap(TBitmap* Handed) {
    // When the event hands back nothing, the grid makes itself a fresh bitmap for the next line,
    // and the null return makes Print draw an ordinary line for this one.
    if (Handed != FLinebmp) FLinebmp = Handed ? Handed : New<TBitmap>();
    return Handed;
}

// Draws from back to front: background, cell fills with their pictures, row lines, column lines,
// texts and finally the frame. Positions stay in native units as long as possible and become
// device dots only at the drawing call, which keeps rounding from adding up across the columns.
void TRpPGrid::Print(int OfsX, int OfsY) {
    if (FColumns == 0 || FRows == 0) return;
    TRpPrinter* P = RpPrinter();
    // The host's drawing events may resize the grid, or free it: the print goes on over the
    // columns and rows it began with, reading each cell again after an event (one that went is
    // passed over), and ends where the grid itself went.
    const int Cols = FColumns, Rows = FRows;
    const TWeakRef<TRpPGrid> Self(this);
    auto AfterEvent = [&Self] {
        RpReportParts::CheckRunAlive();
        // Throwing is the only way out here, since going on would use members of a freed object.
        // The height keeper holds a weak reference and does nothing once the grid is gone.
        if (!Self) throw ERpPrintableFreed(u"The grid was freed while it was being printed"_s);
    };
    if (!P || !P->Canvas()) return;
    // Must stand before FollowBand. Taken afterwards, the keeper would store the stretched height
    // as the one to go back to.
    THeightKeeper KeepHeight(this);
    FollowBand(this, FFixBottomPosition, FStretchHeightWithBand, OfsY);

    const int Dpi = ScreenDpi();
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    // Read after FollowBand, so it includes the stretch. Rows without a listed size take up the
    // extra height through NativeSizes.
    const Extended H = FSize->NativeHeight();
    const Extended XF = P->XFactor(), YF = P->YFactor();
    // The frame's width is rounded to a whole native unit: one pixel at 96 dpi is 2.65 units and
    // becomes 3.
    const Extended Fw = Round(Extended(FramePixels(FFrame)) * 254 / Dpi);
    const Extended FxL = FFrame->DrawLeft() ? Fw : 0;
    const Extended FyT = FFrame->DrawTop() ? Fw : 0;
    const Extended Wa = W - (FFrame->DrawLeft() ? Fw : 0) - (FFrame->DrawRight() ? Fw : 0);
    const Extended Ha = H - (FFrame->DrawTop() ? Fw : 0) - (FFrame->DrawBottom() ? Fw : 0);
    const std::vector<Extended> Cw = NativeSizes(FColumnSizes, Cols, Wa);
    const std::vector<Extended> Rh = NativeSizes(FRowSizes, Rows, Ha);
    // Running sums: Xs[c] is the left edge of column c inside the frame and Xs[Cols] the right
    // edge of the last one. Widths of 100, 50 and 70 give 0, 100, 150 and 220.
    std::vector<Extended> Xs(size_t(Cols) + 1, 0), Ys(size_t(Rows) + 1, 0);
    for (int c = 0; c < Cols; ++c) Xs[size_t(c) + 1] = Xs[size_t(c)] + Cw[size_t(c)];
    for (int r = 0; r < Rows; ++r) Ys[size_t(r) + 1] = Ys[size_t(r)] + Rh[size_t(r)];
    auto CellRect = [&](int c, int r) {
        // Each edge is converted from its own native position, not built from a rounded width. The
        // right edge of one cell and the left edge of the next therefore start from the same sum
        // and land on the same dot, without gaps or overlaps.
        return TRect(P->XPos(L + Xs[size_t(c)] + FxL), P->YPos(T + Ys[size_t(r)] + FyT),
                     P->XPos(L + Xs[size_t(c)] + Cw[size_t(c)] + FxL), P->YPos(T + Ys[size_t(r)] + Rh[size_t(r)] + FyT));
    };
    const bool Exporting = FParentReport && FParentReport->Exporting() && FParentReport->ExportFilter();
    TRpExportFilter* Filter = Exporting ? FParentReport->ExportFilter() : nullptr;
    TCanvas* C = P->Canvas();

    if (Enabled()) {
        HDC DC = C->Handle();
        // Background mode and text alignment belong to the device context, which other controls
        // draw on too, so both are put back after the texts.
        const int SavedBkMode = DC->BkMode();
        const unsigned SavedAlign = DC->TextAlign();
        if (Transparent()) DC->SetBkMode(TRANSPARENT);
        C->SetBrush(FBrush);
        C->SetPen(FPen);

        if (!Transparent()) {
            C->FillRect(TRect(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H)));
            // A white area is not sent to the export; any other colour goes out as a borderless
            // rectangle. The cells below follow the same rule.
            if (Exporting && C->Brush()->Color() != TColor(0xFFFFFF))
                ExportRectangle(P->XPos(L), P->YPos(T), C->Brush()->Color(), Width(), Height());
            for (int c = 0; c < Cols; ++c) {
                for (int r = 0; r < Rows; ++r) {
                    TRpPGridCell* Cell = Cells(c, r);
                    if (!Cell) continue;
                    C->SetBrush(Cell->Brush());
                    TRect R = CellRect(c, r);
                    C->FillRect(R);
                    if (Exporting && C->Brush()->Color() != TColor(0xFFFFFF))
                        ExportRectangle(R.Left, R.Top, C->Brush()->Color(), RoundToInt(Cw[size_t(c)] * XF),
                                        RoundToInt(Rh[size_t(r)] * YF));
                    // The event comes before the cell's picture is read, so a handler can supply
                    // or change the picture for this very cell. The cell pointer is fetched again
                    // because the handler may have resized the grid.
                    if (OnPrintImage) {
                        OnPrintImage(Cell, c, r, R, C);
                        AfterEvent();
                        if (!(Cell = Cells(c, r))) continue;
                    }
                    TGraphic* G = Cell->Picture ? Cell->Picture->Graphic() : nullptr;
                    if (G && !G->Empty()) {
                        // The picture's size and offset are screen pixels.
                        const Extended PX = Extended(Cell->PicXoff) * 254 / Dpi;
                        const Extended PY = Extended(Cell->PicYoff) * 254 / Dpi;
                        const Extended PW = Extended(G->Width()) * 254 / Dpi;
                        const Extended PH = Extended(G->Height()) * 254 / Dpi;
                        const Extended Left = L + Xs[size_t(c)] + FxL + PX;
                        const Extended Top = T + Ys[size_t(r)] + FyT + PY;
                        const TRect Pic(P->XPos(Left), P->YPos(Top), P->XPos(Left + PW), P->YPos(Top + PH));
                        // On a printer the picture is stretched to the size it has on the screen,
                        // since its own pixels would come out tiny at printer resolution. For
                        // other destinations it is drawn pixel for pixel from its top left corner.
                        if (P->Destination() == rpdPrinter)
                            StretchGraphic(C, Pic, G);
                        else
                            C->Draw(Pic.Left, Pic.Top, G);
                        if (Exporting)
                            ExportImage(Pic.Left, Pic.Top, Name() + IntToStr(c) + IntToStr(r), G);
                    }
                }
            }
            // The loop leaves the last cell's brush on the canvas, so the grid's own is selected
            // again for the lines.
            C->SetBrush(FBrush);
        }

        // Row lines
        for (int i = 1; i < Rows; ++i) {
            if (i == 1 && !FDrawFirstRowLine) continue;
            const int LY = P->YPos(T + Ys[size_t(i)] + FyT);
            const TPoint S(FFirstColumnJoined ? P->XPos(L + Cw[0] + FxL) : P->XPos(L), LY);
            C->SetPen(FPen);
            C->MoveTo(S.X, S.Y);
            bool Done = false, UseBmp = false;
            // The size is set anew for each line, because the event may have changed the bitmap or
            // put another in its place, and the column lines need it one pixel wide instead of one
            // high.
            FLinebmp->SetSize(Width(), 1);
            TBitmap* Bmp = FLinebmp;
            // The handler chooses between three results: UseBmp draws the bitmap it returns, Done
            // alone means it has drawn the line itself, and neither gets the ordinary line.
            if (OnDrawLine) {
                OnDrawLine(this, P->XPos(L), LY, S.X, S.Y, C, Bmp, Done, UseBmp);
                AfterEvent();
                Bmp = TakeLineBitmap(Bmp);
            }
            if (UseBmp && Bmp) {
                C->Draw(P->XPos(L), LY, Bmp);
                if (Exporting) ExportImage(S.X, S.Y, u"LineImage_H"_s, Bmp);
            } else if (!Done) {
                C->LineTo(P->XPos(L + W), LY);
                // A line that starts after a joined first column is that much shorter: it ends
                // where the others do.
                const Extended Skipped = FFirstColumnJoined ? Cw[0] + FxL : 0;
                // The length is turned into device dots, plus a small addition that depends on the
                // resolution: with 96 dpi and an XF of 96 / 254 it is one dot, and on a device of
                // much finer resolution it rounds to 0.
                if (Exporting)
                    ExportLine(S.X, S.Y, true, RoundToInt((Wa - Skipped) * XF) + RoundToInt(Dpi / 254.0L / XF), 1);
            }
        }
        // Column lines
        for (int i = 1; i < Cols; ++i) {
            const int LX = P->XPos(L + Xs[size_t(i)] + FxL);
            const int Y0 = P->YPos(T);
            const TPoint S(LX, FFirstRowJoined ? P->YPos(T + Rh[0] + FyT) : Y0);
            C->SetPen(FPen);
            C->MoveTo(S.X, S.Y);
            bool Done = false, UseBmp = false;
            FLinebmp->SetSize(1, Height());
            TBitmap* Bmp = FLinebmp;
            if (OnDrawLine) {
                OnDrawLine(this, LX, Y0, S.X, S.Y, C, Bmp, Done, UseBmp);
                AfterEvent();
                Bmp = TakeLineBitmap(Bmp);
            }
            if (UseBmp && Bmp) {
                C->Draw(LX, Y0, Bmp);
                if (Exporting) ExportImage(S.X, S.Y, u"LineImage_V"_s, Bmp);
            } else if (!Done) {
                C->LineTo(LX, P->YPos(T + H));
                // below a joined first row: as much shorter as it starts lower
                const int Skipped = FFirstRowJoined ? S.Y - Y0 : 0;
                if (Exporting) ExportLine(S.X, S.Y, false, 1, std::max(0, Height() - Skipped));
            }
        }

        // Texts
        const int Pw = FPen->Width();
        for (int c = 0; c < Cols; ++c) {
            for (int r = 0; r < Rows; ++r) {
                TRpPGridCell* Cell = Cells(c, r);
                if (!Cell) continue;
                // A and B are the text's anchor in native units, set in from the cell's corner by
                // the pen's width plus 5 units across and 3 down. The alignment steps below move
                // this anchor.
                Extended A = L + FxL + Pw + 5 + Xs[size_t(c)];
                Extended B = T + FyT + Pw + 3 + Ys[size_t(r)];
                // Cells without a caption are left to OnDrawCell and get no text; cells with one
                // raise OnPaintCell further down instead. So one cell raises one or the other in
                // this pass.
                if (Cell->Caption.isEmpty()) {
                    if (OnDrawCell) {
                        TRect R(P->XPos(A - 2), P->YPos(B), P->XPos(A + Cw[size_t(c)] - 5), P->YPos(B + Rh[size_t(r)] - 4));
                        OnDrawCell(this, c, r, R, C);
                        AfterEvent();
                    }
                    continue;
                }
                C->SetFont(Cell->ParentFont ? Font() : Cell->Font());
                // The cell's own alignment wins, and haNone falls back to the grid's. If that is
                // haNone as well, neither branch below applies and the text stays at the left. The
                // vertical alignment is resolved in the same way and then stays at the top.
                const THorizAlignment Ha = Cell->HorizAlignment == haNone ? FCellHorizAlignment : Cell->HorizAlignment;
                // The inset is taken off on both sides: a column of 254 units with a pen width of
                // 1 leaves 254 - 2 * 6 = 242.
                const Extended InnerW = Cw[size_t(c)] - 2 * (Pw + 5);
                TRect K(P->XPos(A), P->YPos(B), P->XPos(A + InnerW), P->YPos(B + Rh[size_t(r)] - 2 * (Pw + 3)));
                unsigned Align = TA_LEFT | TA_TOP;
                if (Ha == haCenter) {
                    Align = TA_CENTER | TA_TOP;
                    // With TA_CENTER the output position means the middle of the text, so the
                    // anchor moves to the middle of the inner width. With TA_RIGHT it means the
                    // right end, hence the full width below.
                    A += InnerW / 2;
                } else if (Ha == haRight) {
                    Align = TA_RIGHT | TA_TOP;
                    A += InnerW;
                    // Italic text ends one space's width before the right edge, which leaves room
                    // for the slant of its last letter inside the clipping rectangle.
                    if (C->Font()->Style().Contains(fsItalic) && FParentReport)
                        A -= ScreenPixelsToNative(FParentReport->TextWidth(C->Font(), u" "_s));
                }
                const TVertAlignment Va = Cell->VertAlignment == vaNone ? FCellVertAlignment : Cell->VertAlignment;
                if ((Va == vaCenter || Va == vaBottom) && FParentReport) {
                    // The text's height is measured in screen pixels, the cell on the page: on a
                    // printer of another resolution the height goes to the page's dots first.
                    const Extended TH = FParentReport->TextHeight(C->Font(), u"Yy"_s) * 254.0L / Dpi * YF;
                    // Room is in device dots and B in native units, hence the division by YF. With
                    // a rectangle 60 dots high, a text of 40 and a YF of 2, Room is 20: centring
                    // adds 20 / 4 = 5 units, which is 10 dots, and bottom alignment adds 10 units,
                    // which is 20 dots. A text taller than the cell gives a negative Room and
                    // moves up, to be clipped by K.
                    const Extended Room = K.Bottom - K.Top - TH;
                    B += Va == vaCenter ? Room / (2 * YF) : Room / YF;
                }
                // Position and alignment are settled before the event, while caption and brush are
                // read after it. A handler can therefore still change this cell's text and colour,
                // but a new alignment comes too late for this print.
                if (OnPaintCell) {
                    OnPaintCell(this, c, r, K, C);
                    AfterEvent();
                    if (!(Cell = Cells(c, r))) continue;
                }
                C->SetBrush(Cell->Brush());
                C->SetFont(Cell->Font());
                HDC TextDC = C->Handle();
                // The alignment stays in the device context from one cell to the next, so it is
                // set for each text, left-aligned ones included.
                TextDC->SetTextAlign(Align);
                ExtTextOut(TextDC, P->XPos(A), P->YPos(B), ETO_CLIPPED, &K, Cell->Caption);
                if (Exporting) {
                    // A filter that understands grid cells gets a full record with column, number
                    // format and background; any other gets plain text at a position.
                    if (Filter->TakesGridCells()) {
                        TExportInfoRec Rec;
                        Rec.Xpos = P->XPos(A);
                        Rec.Ypos = P->YPos(B) + Top();
                        Rec.Font = C->Font();
                        // White counts as not set: a header colour replaces the cell's own only
                        // when it is another one. The corner is tested first, then the first row,
                        // then the first column, so a corner cell with a white corner colour can
                        // still take the first row's.
                        TColor Bg = Cell->Brush()->Color();
                        if (c == 0 && r == 0 && FirstCellColor() != TColor(0xFFFFFF))
                            Bg = FirstCellColor();
                        else if (r == 0 && FirstRowColor() != TColor(0xFFFFFF))
                            Bg = FirstRowColor();
                        else if (c == 0 && FirstColumnColor() != TColor(0xFFFFFF))
                            Bg = FirstColumnColor();
                        Rec.BGColor = Bg;
                        Rec.Alignment = Cell->HorizAlignment == haCenter  ? taCenter
                                        : Cell->HorizAlignment == haRight ? taRightJustify
                                                                          : taLeftJustify;
                        Rec.Text = Cell->Caption;
                        Rec.Column = FXLColumnGrid + c;
                        Rec.ExportAs = Cell->ExportType;
                        Rec.XLNumFormat = Cell->XLNumFormat;
                        Filter->TextOutRec(Rec);
                    } else {
                        Filter->TextOut(A, B, C->Font(), C->Brush()->Color(), taLeftJustify, Cell->Caption);
                    }
                }
            }
        }
        C->Handle()->SetTextAlign(SavedAlign);
        C->Handle()->SetBkMode(SavedBkMode);
    }

    // Frame
    const bool WasTransparent = Transparent();
    SetTransparent(true);
    if (FFrame->AnyFrame() && Enabled())
        FFrame->PaintIt(C, TRect(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H)), XF, YF);
    SetTransparent(WasTransparent);
}

// ---- TRpPCheckBox --------------------------------------------------------------------------------

TRpPCheckBox::TRpPCheckBox(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpPCheckBox::~TRpPCheckBox() = default;

void TRpPCheckBox::AfterConstruction() {
    inherited::AfterConstruction();
    FPen = New<TPen>();
    FPen->OnChange = [this](TObject*) { Invalidate(); };
    FBrush = New<TBrush>();
    // As in the grid, the colour is set before the change handler is attached, so it triggers no
    // repaint during construction.
    FBrush->SetColor(TColor(0xFFFFFF));
    FBrush->OnChange = [this](TObject*) { Invalidate(); };
    FChecked = true;
    // A new check box has its frame on all four sides; without them an unchecked box would show as
    // an empty area.
    for (int i = 0; i < 4; ++i) FFrame->SetSide(i, true);
    FFrame->SetSidesByDefault(true);
    SetBounds(Left(), Top(), 17, 17);
    SetTransparent(false);
    FCtl3d = false;
    FCheckmarkDistance = 3;
    FGlyphChecked = New<TPicture>();
    FGlyphChecked->OnChange = [this](TObject*) { Invalidate(); };
    FGlyphUnchecked = New<TPicture>();
    FGlyphUnchecked->OnChange = [this](TObject*) { Invalidate(); };
}

void TRpPCheckBox::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPen);
    FreeAndNil(FBrush);
    FreeAndNil(FGlyphChecked);
    FreeAndNil(FGlyphUnchecked);
}

void TRpPCheckBox::Published(TPublished<TRpPCheckBox>& P) {
    P.Object("GlyphChecked", &TRpPCheckBox::GlyphChecked, &TRpPCheckBox::SetGlyphChecked);
    P.Object("GlyphUnchecked", &TRpPCheckBox::GlyphUnchecked, &TRpPCheckBox::SetGlyphUnchecked);
    P.Enum("CheckmarkType", &TRpPCheckBox::CheckmarkType, &TRpPCheckBox::SetCheckmarkType,
           {"cmCross", "cmHook", "cmGlyph"})
        .Default(cmCross);
    P.Integer("CheckmarkDistance", &TRpPCheckBox::CheckmarkDistance, &TRpPCheckBox::SetCheckmarkDistance).Default(3);
    P.Boolean("Checked", &TRpPCheckBox::Checked, &TRpPCheckBox::SetChecked).Default(1);
    P.Object("Brush", &TRpPCheckBox::Brush, &TRpPCheckBox::SetBrush);
    P.Object("Pen", &TRpPCheckBox::Pen, &TRpPCheckBox::SetPen);
    P.Boolean("Transparent", &TRpPCheckBox::Transparent, &TRpPCheckBox::SetTransparent).Default(0);
    P.Boolean("Ctl3D", &TRpPCheckBox::Ctl3D, &TRpPCheckBox::SetCtl3D).Default(0);
    P.Boolean("FixBottomPosition", &TRpPCheckBox::FixBottomPosition, &TRpPCheckBox::SetFixBottomPosition).Default(0);
    P.Boolean("StretchHeightWithBand", &TRpPCheckBox::StretchHeightWithBand,
              &TRpPCheckBox::SetStretchHeightWithBand)
        .Default(0);
}

void TRpPCheckBox::SetGlyphChecked(TPicture* Value) {
    // The picture is copied into the control's own, so the caller keeps the one it passed. A null
    // value leaves the glyph as it is and does not clear it; assign an empty picture for that.
    if (Value && Value != FGlyphChecked) FGlyphChecked->Assign(Value);
    Invalidate();
}

void TRpPCheckBox::SetGlyphUnchecked(TPicture* Value) {
    if (Value && Value != FGlyphUnchecked) FGlyphUnchecked->Assign(Value);
    Invalidate();
}

void TRpPCheckBox::SetCheckmarkType(TRpPCheckmarkType Value) {
    FCheckmarkType = Value;
    Invalidate();
}

void TRpPCheckBox::SetCheckmarkDistance(int Value) {
    FCheckmarkDistance = std::clamp(Value, 0, 0xFFFF);
    Invalidate();
}

void TRpPCheckBox::SetChecked(bool Value) {
    // Setting the state it already has causes no repaint.
    if (Value == FChecked) return;
    FChecked = Value;
    Invalidate();
}

void TRpPCheckBox::SetBrush(TBrush* Value) {
    if (Value && Value != FBrush) FBrush->Assign(Value);
    Invalidate();
}

void TRpPCheckBox::SetPen(TPen* Value) {
    if (Value && Value != FPen) FPen->Assign(Value);
    Invalidate();
}

void TRpPCheckBox::SetCtl3D(bool Value) {
    FCtl3d = Value;
    Invalidate();
}

// Draws background, bevel, mark and then the frame. Unlike the grid it needs a parent report,
// which tells it about the pass and the export, and prints nothing without one.
void TRpPCheckBox::Print(int OfsX, int OfsY) {
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas() || !FParentReport) return;
    // Stands before FollowBand so that the height kept is the one from before the stretch.
    THeightKeeper KeepHeight(this);
    FollowBand(this, FFixBottomPosition, FStretchHeightWithBand, OfsY);
    const int Dpi = ScreenDpi();
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    const Extended H = FSize->NativeHeight();
    TCanvas* C = P->Canvas();
    const bool Exporting = FParentReport->Exporting() && FParentReport->ExportFilter();
    // In a report that runs through several passes the box is drawn in the final one, or whenever
    // an export is running.
    if ((FParentReport->FinalPass() || FParentReport->Exporting()) && Enabled()) {
        C->SetBrush(FBrush);
        C->SetPen(FPen);
        if (!Transparent()) {
            const TRect Box(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H));
            C->FillRect(Box);
            // An export gets the same background, before the mark that stands on it.
            if (Exporting && FBrush->Style() != bsClear) {
                TOwned<TRpShape> Fill = NewOwned<TRpShape>(nullptr);
                Fill->Brush()->Assign(FBrush);
                Fill->Pen()->SetStyle(psClear);
                Fill->SetBounds(Box.Left, Box.Top, Box.Width(), Box.Height());
                FParentReport->ExportFilter()->AcceptGraphic(Box.Left, Box.Top, Fill.get());
            }
        }
        if (FCtl3d) {
            const int Fwp = FramePixels(FFrame);
            // The bevel starts at the frame's inner edge, and its second line lies one screen
            // pixel further in. With a one-pixel frame at 96 dpi, D is about 2.65 units and D1
            // about 5.29.
            const Extended D = Extended(Fwp) * 254 / Dpi;
            const Extended D1 = Extended(Fwp + 1) * 254 / Dpi;
            // The bevel is two nested corners along the top and left sides: dark grey outside,
            // light grey inside.
            C->Pen()->SetColor(TColor(0x808080));
            C->Pen()->SetWidth(1);
            C->Pen()->SetStyle(psSolid);
            C->MoveTo(P->XPos(L + D), P->YPos(T + D));
            C->LineTo(P->XPos(L + W - D), P->YPos(T + D));
            C->MoveTo(P->XPos(L + D), P->YPos(T + D));
            C->LineTo(P->XPos(L + D), P->YPos(T + H - D));
            C->Pen()->SetColor(TColor(0xC0C0C0));
            C->MoveTo(P->XPos(L + D1), P->YPos(T + D1));
            C->LineTo(P->XPos(L + W - D), P->YPos(T + D1));
            C->MoveTo(P->XPos(L + D1), P->YPos(T + D1));
            C->LineTo(P->XPos(L + D1), P->YPos(T + H - D));
            // Puts the control's own pen back, or the mark below would be drawn in the bevel's
            // light grey.
            C->SetPen(FPen);
        }
        // The distance is given in screen pixels: 3 of them at 96 dpi are about 7.94 native units,
        // kept free on each side of the mark.
        const Extended S = Extended(FCheckmarkDistance) * 254 / Dpi;
        auto DrawGlyph = [&](TPicture* Pic) {
            // The glyph is stretched to the box inside the distance, so its proportions follow the
            // control's and not its own. An empty glyph draws nothing.
            StretchGraphic(C, TRect(P->XPos(L + S), P->YPos(T + S), P->XPos(L + W - S), P->YPos(T + H - S)),
                           Pic->Graphic());
            if (Exporting) {
                TOwned<TRpImage> I = NewOwned<TRpImage>(this);
                I->SetBounds(0, 0, Width(), Height());
                I->Picture()->Assign(Pic);
                FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), I.get());
            }
        };
        // A stroke of the mark to an export: a diagonal line over the box its ends span, at its
        // device place, its size in screen pixels as a filter reads a control's size.
        auto ExportStroke = [&](Extended X0, Extended Y0, Extended X1, Extended Y1) {
            if (!Exporting) return;
            TOwned<TRpShape> Stroke = NewOwned<TRpShape>(nullptr);
            // down to the right: top left to bottom right; up to the right: bottom left to top right
            Stroke->SetShape((Y1 > Y0) == (X1 > X0) ? rpsRightDiagonal : rpsLeftDiagonal);
            // The stroke gets a copy of the pen, so raising the width below does not change the
            // control's own pen. A width of 0 would still draw a thin line on a canvas, but might
            // mean no line when read as a number.
            Stroke->Pen()->Assign(FPen);
            if (Stroke->Pen()->Width() < 1) Stroke->Pen()->SetWidth(1);
            Stroke->Brush()->SetStyle(bsClear);
            const Extended Px = Extended(Dpi) / 254;
            // The ends come in native units: a stroke from 8 to 37 spans 29 units, which at 96 dpi
            // is 29 * 96 / 254 = 10.96, so 11 pixels. The size has no sign; the direction is
            // carried by the shape chosen above.
            Stroke->SetBounds(0, 0, RoundToInt(std::fabs(X1 - X0) * Px), RoundToInt(std::fabs(Y1 - Y0) * Px));
            // The smaller coordinate on each axis gives the top left corner of the stroke's box,
            // whichever way the line runs.
            FParentReport->ExportFilter()->AcceptGraphic(P->XPos(std::min(X0, X1)), P->YPos(std::min(Y0, Y1)),
                                                         Stroke.get());
        };
        if (FChecked) {
            switch (FCheckmarkType) {
                case cmCross:
                    C->MoveTo(P->XPos(L + S), P->YPos(T + S));
                    C->LineTo(P->XPos(L + W - S), P->YPos(T + H - S));
                    C->MoveTo(P->XPos(L + S), P->YPos(T + H - S));
                    C->LineTo(P->XPos(L + W - S), P->YPos(T + S));
                    ExportStroke(L + S, T + S, L + W - S, T + H - S);
                    ExportStroke(L + S, T + H - S, L + W - S, T + S);
                    break;
                case cmHook:
                    // The hook starts halfway down the left side, drops to the bottom a third of
                    // the way across and rises to the top right. With W and H at 45 and S at 8 its
                    // points are (8, 22.5), (17.67, 37) and (37, 8).
                    C->MoveTo(P->XPos(L + S), P->YPos(T + S + (H - 2 * S) / 2));
                    C->LineTo(P->XPos(L + S + (W - 2 * S) / 3), P->YPos(T + H - S));
                    C->LineTo(P->XPos(L + W - S), P->YPos(T + S));
                    ExportStroke(L + S, T + S + (H - 2 * S) / 2, L + S + (W - 2 * S) / 3, T + H - S);
                    ExportStroke(L + S + (W - 2 * S) / 3, T + H - S, L + W - S, T + S);
                    break;
                case cmGlyph: DrawGlyph(FGlyphChecked); break;
            }
        } else if (FCheckmarkType == cmGlyph) {
            // An unchecked box has a mark of its own only in the glyph style; with a cross or a
            // hook it stays empty.
            DrawGlyph(FGlyphUnchecked);
        }
    }
    // The frame does not depend on Enabled, so a disabled box still prints its frame around an
    // empty area. It comes last to lie over the background.
    if ((FParentReport->FinalPass() || FParentReport->Exporting()) && FFrame->AnyFrame())
        FFrame->PaintIt(C, TRect(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H)), P->XFactor(),
                        P->YFactor());
}

// The design view's counterpart of Print, in the control's shown pixels and without regard to
// passes or to Enabled. A change to the mark's geometry has to be made in both methods, or the
// design view will no longer match the printed page.
void TRpPCheckBox::Paint() {
    TCanvas* C = Canvas();
    C->SetPen(FPen);
    C->SetBrush(FBrush);
    const int Cw = Width(), Ch = Height();
    if (!Transparent()) C->FillRect(ClientRect());
    if (FCtl3d) {
        const int Fwp = FramePixels(FFrame);
        C->Pen()->SetColor(TColor(0x808080));
        C->Pen()->SetWidth(1);
        C->Pen()->SetStyle(psSolid);
        C->MoveTo(Fwp, Fwp);
        C->LineTo(Cw - Fwp, Fwp);
        C->MoveTo(Fwp, Fwp);
        C->LineTo(Fwp, Ch - Fwp);
        C->Pen()->SetColor(TColor(0xC0C0C0));
        C->MoveTo(Fwp + 1, Fwp + 1);
        C->LineTo(Cw - Fwp, Fwp + 1);
        C->MoveTo(Fwp + 1, Fwp + 1);
        C->LineTo(Fwp + 1, Ch - Fwp);
        C->SetPen(FPen);
    }
    const int D = FCheckmarkDistance;
    if (FChecked && FCheckmarkType == cmCross) {
        C->MoveTo(D, D);
        C->LineTo(Cw - D, Ch - D);
        // A thin line stops one pixel short of the end point given to LineTo, so the rising
        // diagonal is moved up by one to mirror the falling one. In a box of 17 with a distance of
        // 3 the first covers (3,3) to (13,13) and the second (3,13) to (13,3). For wider pens the
        // shift does not matter and the plain corners are used.
        if (C->Pen()->Width() <= 1) {
            C->MoveTo(D, Ch - D - 1);
            C->LineTo(Cw - D, D - 1);
        } else {
            C->MoveTo(D, Ch - D);
            C->LineTo(Cw - D, D);
        }
    } else if (FChecked && FCheckmarkType == cmHook) {
        C->MoveTo(D, D + (Ch - 2 * D) / 2);
        C->LineTo(D + (Cw - 2 * D) / 3, Ch - D);
        C->LineTo(Cw - D, D);
    } else if (FCheckmarkType == cmGlyph) {
        // Reached for both states in the glyph style, since the two branches above ask for a cross
        // or a hook.
        TPicture* Pic = FChecked ? FGlyphChecked : FGlyphUnchecked;
        // The box's bounds follow the zoom already: the picture fills the box inside the distance.
        StretchGraphic(C, TRect(D, D, Cw - D, Ch - D), Pic->Graphic());
    }
    PaintCornersAndFrame();
}

// Column footers, their texts and the grid's footer area: the grand totals of the grouping first,
// then the column-footer rows; the grid's reactions to its sum list.
#include "grid/dbgrid/footersvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/groupappearancevz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

// ---- TColumnFooterVz ---------------------------------------------------------------------------

TColumnFooterVz::TColumnFooterVz(TCollection* Collection) : TColumnFooterDataVz(Collection) {
    // Only a footer made inside a column's footer collection learns its column here. One made with
    // a nil collection gets it from CreateApart.
    if (auto* fs = dynamic_cast<TColumnFootersVz*>(Collection)) FColumn = fs->Column();
}

TColumnFooterVz* TColumnFooterVz::CreateApart(TColumnVz* Column) {
    auto* f = New<TColumnFooterVz>(nullptr);
    // The column must be set before the font is refreshed: without one DefaultFont answers nil and
    // there is no font to copy from.
    f->FColumn = Column;
    f->RefreshDefaultFont();
    return f;
}

void TColumnFooterVz::AfterConstruction() {
    TCollectionItem::AfterConstruction();
    FFont = NewOwned<TFont>();
    if (TFont* d = DefaultFont()) FFont->Assign(d);
    // The handler is connected after the default font is copied. Connected earlier, the copy would
    // run FontChanged and mark the font as set by hand.
    FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
    if (Collection()) InvalidateGridFooter();
}

void TColumnFooterVz::BeforeDestruction() {
    InvalidateGridFooter();
    TColumnFooterDataVz::BeforeDestruction();
}

void TColumnFooterVz::Published(TPublished<TColumnFooterVz>& P) {
    using C = TColumnFooterVz;
    // Alignment, Color, Font and ToolTips inherit their defaults from the field or the grid, so
    // whether they are stored is asked of the footer at that moment. EndEllipsis, ValueType and
    // WordWrap have fixed defaults.
    P.Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->AlignmentStored(); }));
    GroupColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Stored(TGroupStoredFnVz([](TObject* O) {
        return static_cast<C*>(O)->ColorStored();
    })));
    P.String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
    P.Boolean("EndEllipsis", &C::EndEllipsis, &C::SetEndEllipsis).Default(false);
    P.String("FieldName", &C::FieldName, &C::SetFieldName);
    P.Object("Font", &C::Font, &C::SetFont).Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->FontStored(); }));
    P.Boolean("ToolTips", &C::ToolTips, &C::SetToolTips)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->ToolTipsStored(); }));
    P.String("Value", &C::Value, &C::SetValue);
    P.Enum("ValueType", &C::ValueType, &C::SetValueType,
           {"fvtNon", "fvtSum", "fvtAvg", "fvtCount", "fvtFieldValue", "fvtStaticText"})
        .Default(fvtNon);
    P.Boolean("WordWrap", &C::WordWrap, &C::SetWordWrap).Default(false);
}

TCustomDBGridVz* TColumnFooterVz::GridOfColumn() const { return FColumn ? FColumn->Grid() : nullptr; }

void TColumnFooterVz::InvalidateGridFooter() {
    TCustomDBGridVz* g = GridOfColumn();
    // A grid being destroyed is left alone, as the footers of its columns go down with it and
    // still call here.
    if (g && !g->ComponentState().Contains(csDestroying)) g->InvalidateFooter();
}

void TColumnFooterVz::NotifyColumn(bool AllItems) {
    if (FColumn) FColumn->NotifyChanged(AllItems);
}

String TColumnFooterVz::FooterColumnFieldName() { return FColumn ? FColumn->FieldName() : String(); }

TDBSumListProducer* TColumnFooterVz::FooterSumList() {
    TCustomDBGridVz* g = GridOfColumn();
    return g ? g->SumList() : nullptr;
}

bool TColumnFooterVz::FooterColumnEnsureSums() {
    // The column is kept in a local because the handlers run by the count may free this footer.
    // After the call its fields must not be read until it is found again.
    TColumnVz* column = FColumn;
    if (!column) return true;
    if (!column->EnsureFooterSumValues()) return false;
    // The column stands; this footer may have been taken off it by the same handlers.
    if (column->Footer() == this) return true;
    for (int i = 0; i < column->Footers()->Count(); ++i)
        if (column->Footers()->Items(i) == this) return true;
    return false;
}

TAlignment TColumnFooterVz::DefaultAlignment() {
    TField* f = FColumn ? FColumn->Field() : nullptr;
    return f ? f->Alignment() : taLeftJustify;
}

TColor TColumnFooterVz::DefaultColor() {
    TCustomDBGridVz* g = GridOfColumn();
    return g ? g->FooterParams()->Color() : clWindow;
}

// The grid's footer font comes first, then the column's own font when the column has no grid. Nil
// means there is no column to inherit from.
TFont* TColumnFooterVz::DefaultFont() {
    if (!FColumn) return nullptr;
    TCustomDBGridVz* g = GridOfColumn();
    return g ? g->FooterParams()->Font() : FColumn->Font();
}

bool TColumnFooterVz::DefaultToolTips() {
    TCustomDBGridVz* g = GridOfColumn();
    return g && g->ColumnDefValues() ? g->ColumnDefValues()->Footer()->ToolTips() : false;
}

TAlignment TColumnFooterVz::Alignment() {
    // The flag, not the field's value, decides: until cvFooterAlignment is included, FAlignment is
    // ignored and the alignment follows the column's field.
    return FAssignedValues.Contains(cvFooterAlignment) ? FAlignment : DefaultAlignment();
}

void TColumnFooterVz::SetAlignment(TAlignment Value) {
    if (FAssignedValues.Contains(cvFooterAlignment) && Value == FAlignment) return;
    FAlignment = Value;
    FAssignedValues.Include(cvFooterAlignment);
    NotifyColumn(false);
}

TColor TColumnFooterVz::Color() { return FAssignedValues.Contains(cvFooterColor) ? FColor : DefaultColor(); }

void TColumnFooterVz::SetColor(TColor Value) {
    // Setting the colour that is already inherited still counts as setting it. If the grid's
    // footers are clWindow and clWindow is set here, a later change of the grid's footer colour no
    // longer reaches this footer.
    if (FAssignedValues.Contains(cvFooterColor) && Value == FColor) return;
    FColor = Value;
    FAssignedValues.Include(cvFooterColor);
    NotifyColumn(false);
}

bool TColumnFooterVz::ToolTips() {
    return FAssignedValues.Contains(cvFooterToolTips) ? FToolTips : DefaultToolTips();
}

void TColumnFooterVz::SetToolTips(bool Value) {
    FToolTips = Value;
    FAssignedValues.Include(cvFooterToolTips);
}

TFont* TColumnFooterVz::Font() {
    // An inherited font is copied afresh on each read, so a change of the grid's footer font needs
    // no notice to this footer. Changing the font returned here makes it the footer's own, through
    // FontChanged.
    if (!FAssignedValues.Contains(cvFooterFont)) RefreshDefaultFont();
    return FFont.get();
}

void TColumnFooterVz::RefreshDefaultFont() {
    if (!FFont) return;
    // Copying the default fires the font's OnChange. The flag makes FontChanged ignore it, and the
    // guard clears the flag even if the copy throws.
    FCopyingFont = true;
    TGroupFinallyVz done([this] { FCopyingFont = false; });
    CopyParentFontVz(FFont.get(), DefaultFont());
}

void TColumnFooterVz::FontChanged(TObject*) {
    if (FCopyingFont) return;
    FAssignedValues.Include(cvFooterFont);
    NotifyColumn(true);
}

bool TColumnFooterVz::AlignmentStored() {
    // A value that was set but equals the inherited one is not stored, so after loading it is
    // inherited again.
    return FAssignedValues.Contains(cvFooterAlignment) && FAlignment != DefaultAlignment();
}

bool TColumnFooterVz::ColorStored() { return FAssignedValues.Contains(cvFooterColor) && FColor != DefaultColor(); }

void TColumnFooterVz::SetEndEllipsis(bool Value) {
    FEndEllipsis = Value;
    NotifyColumn(false);
}

void TColumnFooterVz::SetWordWrap(bool Value) {
    FWordWrap = Value;
    NotifyColumn(false);
}

void TColumnFooterVz::RestoreDefaults() {
    // This is read before the flags are cleared, since the column is told afterwards whether a
    // font of the footer's own was dropped.
    const bool fontWasSet = FAssignedValues.Contains(cvFooterFont);
    // Clearing the flags is enough to restore the defaults: the old alignment and colour stay in
    // their fields but are no longer read. The font is copied again because its object is handed
    // out directly.
    FAssignedValues = TColumnFooterValues{};
    RefreshDefaultFont();
    NotifyColumn(fontWasSet);
}

void TColumnFooterVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumnFooterVz*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Only values set on the source are copied. Copying an inherited one through its setter would
    // fix it here and cut this footer off from its own column's defaults.
    if (s->FAssignedValues.Contains(cvFooterAlignment)) SetAlignment(s->Alignment());
    if (s->FAssignedValues.Contains(cvFooterColor)) SetColor(s->Color());
    if (s->FAssignedValues.Contains(cvFooterFont)) SetFont(s->Font());
    SetEndEllipsis(s->EndEllipsis());
    SetValueType(s->ValueType());
    SetFieldName(s->FieldName());
    SetValue(s->Value());
    SetWordWrap(s->WordWrap());
    SetDisplayFormat(s->DisplayFormat());
    if (s->FAssignedValues.Contains(cvFooterToolTips)) SetToolTips(s->ToolTips());
}

// ---- TColumnFootersVz --------------------------------------------------------------------------

TColumnFootersVz::TColumnFootersVz(TColumnVz* Column, TClass FooterClass) : TCollection(FooterClass), FColumn(Column) {}

TPersistent* TColumnFootersVz::GetOwner() { return FColumn; }

// ---- the grid's footer area --------------------------------------------------------------------

TColumnFooterVz* TColumnVz::UsedFooter(int Index) const {
    // With two entries in Footers, rows 0 and 1 use them, while row 2 or row -1 uses the single
    // Footer. The answer is therefore not nil while FFooter exists.
    return Index >= 0 && Index < FFooters->Count() ? FFooters->Items(Index) : FFooter;
}

void TColumnVz::SetFooter(TColumnFooterVz* Value) { FFooter->Assign(Value); }

void TColumnVz::SetFooters(TColumnFootersVz* Value) { FFooters->Assign(Value); }

bool TColumnVz::EnsureFooterSumValues() {
    // While either object is not there yet, there is nothing to count, and that is a success.
    if (!FFooter || !FFooters) return true;
    // Each definition changed makes the sum list count again, and the application's handlers of
    // the count may free the grid (a window closed by them), this column with it, or the column
    // alone: the footers are left there.
    TCustomDBGridVz* grid = Grid();
    const TWeakRef<TCustomDBGridVz> alive(grid);
    // The ID is taken while the column surely exists. Afterwards the check reads only locals:
    // first that the grid lives, then that this ID still leads to this very column. Without a grid
    // nothing is checked.
    const Integer id = ID();
    auto stands = [&] { return !grid || (alive && alive->Columns()->FindItemID(id) == this); };
    FFooter->EnsureSumValue();
    if (!stands()) return false;
    // The count is read again on each pass, as the handlers may change the list while the column
    // stays.
    for (int i = 0; i < FFooters->Count(); ++i) {
        FFooters->Items(i)->EnsureSumValue();
        if (!stands()) return false;
    }
    return true;
}

TField* TColumnVz::GetField() {
    // This is noted before the base class looks the field up. The sums are then ensured only by
    // the call that binds the field, not by each later read.
    const bool bound = FField != nullptr;
    TField* f = TBaseColumnVz::GetField();
    if (f && !bound) EnsureFooterSumValues();
    return f;
}

void TColumnVz::SetField(TField* Value) {
    if (IsDefaultBar()) {
        // A column made for a field shares a fitted width by its field's: it was made at the
        // grid's default width, before it had one.
        if (Value && Value != FField.Get() && Grid()) FInitWidth = FWidthAssigned ? FWidth : FieldDefaultWidth(Value);
        // A default column tells the grid last and may be made again by the layout that starts.
        TBaseColumnVz::SetField(Value);
        // The column may have been replaced by the call above, so nothing of it is touched after
        // that, the footer sums included.
        return;
    }
    TBaseColumnVz::SetField(Value);
    // Taking the field away needs no count, so nil skips it.
    if (Value) EnsureFooterSumValues();
}

int TCustomDBGridVz::GetFullFooterRowCount() {
    int n = FFooterRowCount;
    if (GroupingWorks()) n += FDataGrouping->Footers()->VisibleItemsCount();
    return n;
}

void TCustomDBGridVz::InvalidateFooter() {
    if (!HandleAllocated()) return;
    const int full = FullRowCount();
    // Counts up from the last row: with 10 rows in full and 2 footer rows, rows 9 and 8 are
    // repainted. The second test stops before a negative row.
    for (int i = 1; i <= GetFullFooterRowCount() && full - i >= 0; ++i) RepaintRow(full - i);
}

void TCustomDBGridVz::InvalidateTitle() {
    if (!HandleAllocated()) return;
    for (int i = 0; i < TopDataOffset(); ++i) RepaintRow(i);
}

void TCustomDBGridVz::SetSumList(TDBGridVzSumList* Value) { FSumList->Assign(Value); }

void TCustomDBGridVz::SumListChanged(TObject*) {
    if (ComponentState().Contains(csDestroying)) return;
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    // The scroll bars are updated only for an active data set whose controls are enabled, while
    // the footer is repainted either way.
    if (DataLink() && DataLink()->Active() && ds && !ds->ControlsDisabled()) UpdateScrollBars();
    InvalidateFooter();
}

void TCustomDBGridVz::SumListRecalcAll(TObject*) {
    if (OnSumListRecalcAll) OnSumListRecalcAll(FSumList.get());
}

void TCustomDBGridVz::SumListAfterRecalcAll(TObject*) {
    if (OnSumListAfterRecalcAll) OnSumListAfterRecalcAll(FSumList.get());
}

String TCustomDBGridVz::GetFooterValue(int Row, TColumnVz* Column) {
    // The footer is the one UsedFooter picks for the row. Without a data source the data set is
    // passed as nil.
    return FooterValueTextVz(Column->UsedFooter(Row), Column->FieldName(),
                             DataSource() ? DataSource()->DataSet() : nullptr, FSumList.get(), FormatFieldText);
}

void TCustomDBGridVz::DoGetFooterParams(int DataCol, int Row, TColumnVz* Column, TFont* AFont, TColor& Background,
                                        TAlignment& Alignment, TGridDrawState State, String& Text) {
    // Background, alignment and text go by reference and the font by pointer, so the handler's
    // changes come back to the painting code.
    if (OnGetFooterParams) OnGetFooterParams(this, DataCol, Row, Column, AFont, Background, Alignment, State, Text);
}

void TCustomDBGridVz::GetCellParams(TColumnVz* Column, TFont* AFont, TColor& Background, TGridDrawState State) {
    if (OnGetCellParams) OnGetCellParams(this, Column, AFont, Background, State);
}


void TCustomDBGridVz::DefaultDrawFooterCell(const TRect& Rect, int DataCol, int Row, TColumnVz* Column,
                                            TGridDrawState State) {
    TRect r = Rect;
    int margin = 2;
    // The rectangle shrinks by one pixel and the margin drops from 2 to 1, so the text starts 2
    // pixels from the cell's edge with or without the 3D look.
    if (FOptionsVz.Contains(dghFooter3D)) {
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        margin = 1;
    }
    const int vmargin = Flat() ? margin - 1 : margin;
    TCanvas* c = Canvas();
    String text = GetFooterValue(Row, Column);
    // The starting background is whatever brush colour the canvas holds at the call, so the
    // caller's choice stands unless the handler changes it.
    TColor back = c->Brush()->Color();
    TAlignment align = Column->Footer()->Alignment();
    // The handler gets the font the text is written in: a change to it is this cell's, not the
    // grid's own font (which every cell and the layout follow).
    // The handler may free the grid: the cell's painting ends there.
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    DoGetFooterParams(DataCol, Row, Column, c->Font(), back, align, State, text);
    if (!alive) return;
    c->Brush()->SetColor(back);
    // Both must agree: the footer asks for wrapping and the grid's sizes allow it.
    const bool wrap = Column->Footer()->WordWrap() && FSizes->FooterWordWrapAllowed();
    WriteCellText(Column, c, r, true, margin, vmargin, text, align, Column->Layout(), wrap,
                  Column->Footer()->EndEllipsis(), 0, 0, !wrap);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TColumnFooterDefValuesVz::~TColumnFooterDefValuesVz() = default;

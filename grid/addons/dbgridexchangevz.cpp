#include "grid/addons/dbgridexchangevz.h"

#include "grid/dbgrid/footersvz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "grid/dbmodel/titlesvz.h"
#include "platform/ado/adodb.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

TDataSet* GridDataSetOf(TCustomDBGridVz* Grid) {
    TDataSet* DataSet = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    return DataSet && DataSet->Active() ? DataSet : nullptr;
}

bool InEditOrInsert(TDataSet* DataSet) { return DataSet->State() == dsEdit || DataSet->State() == dsInsert; }

// The field names of a semicolon-separated list.
QStringList FieldNameList(const String& Names) {
    QStringList List;
    for (const String& N : Names.split(u';'))
        if (!N.trimmed().isEmpty()) List << N.trimmed();
    return List;
}

// The lookup a column shows through (its own or its lookup field's), when it is usable.
TDBLookupDataVz* ActiveLookupOf(TColumnVz* Column) {
    TDBLookupDataVz* Lookup = Column->LookupParams();
    return Lookup && Lookup->LookupActive() ? Lookup : nullptr;
}

bool PlainDigitFormat(const String& Format) {
    for (QChar C : Format)
        if (C != u'#' && C != u',' && C != u'.' && C != u'0') return false;
    return true;
}

// The view rows of the records in the order a grouped grid shows them: group by group, the groups
// in the order of their keys, the records of shut groups too. Empty when the grid is not grouped,
// so that it shows the table's own order.
std::vector<int> GroupedViewRows(TCustomDBGridVz* Grid) {
    std::vector<int> Rows;
    if (!Grid->GroupingWorks() || !Grid->MemTableInt()) return Rows;
    TGridGroupDataTreeVz* Tree = Grid->DataGrouping()->GroupDataTree();
    if (!Tree) return Rows;
    // read as the tree lists them, without making the nodes of records it keeps unmade in shut groups
    Tree->Root()->ForEachRecordViewNo([&](Integer Row) { Rows.push_back(Row); });
    return Rows;
}

// The walks over the records run the data set's scroll events, which may free it (a window closed
// from them): the walk ends there, and the caller finds the data set gone.
std::vector<TBookmark> BookmarksOfViewRows(TDataSet* DataSet, const std::vector<int>& Rows, size_t From, size_t To) {
    std::vector<TBookmark> Marks;
    const TWeakRef<TDataSet> Alive(DataSet);
    for (size_t I = From; I < To && I < Rows.size(); ++I) {
        DataSet->SetRecNo(Rows[I] + 1);
        if (!Alive) break;
        Marks.push_back(DataSet->Bookmark());
    }
    return Marks;
}

// The position of a record among the shown rows, or -1.
std::ptrdiff_t ShownIndexOf(TCustomDBGridVz* Grid, const std::vector<int>& Rows, const TBookmark& Mark) {
    const int Row = Grid->MemTableInt()->InstantReadIndexOfBookmark(Mark);
    auto At = std::find(Rows.begin(), Rows.end(), Row);
    return Row < 0 || At == Rows.end() ? -1 : At - Rows.begin();
}

// The records in the order a grouped grid shows them (group by group); records it does not show
// keep their order behind them. Any other grid shows the table's own order, which the marks follow.
std::vector<TBookmark> InShownOrder(TCustomDBGridVz* Grid, std::vector<TBookmark> Marks) {
    if (Marks.size() < 2) return Marks;
    const std::vector<int> Grouped = GroupedViewRows(Grid);
    if (Grouped.empty()) return Marks;
    std::vector<int> Rank;  // view row -> its place among the rows shown
    for (size_t I = 0; I < Grouped.size(); ++I) {
        if (Grouped[I] < 0) continue;
        if (size_t(Grouped[I]) >= Rank.size()) Rank.resize(size_t(Grouped[I]) + 1, -1);
        Rank[size_t(Grouped[I])] = int(I);
    }
    std::vector<std::pair<size_t, size_t>> Keyed;  // (place shown, place in the list)
    Keyed.reserve(Marks.size());
    for (size_t I = 0; I < Marks.size(); ++I) {
        const int Row = Grid->MemTableInt()->InstantReadIndexOfBookmark(Marks[I]);
        const bool Shown = Row >= 0 && size_t(Row) < Rank.size() && Rank[size_t(Row)] >= 0;
        Keyed.emplace_back(Shown ? size_t(Rank[size_t(Row)]) : Grouped.size(), I);
    }
    std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TBookmark> Ordered;
    Ordered.reserve(Marks.size());
    for (const auto& K : Keyed) Ordered.push_back(std::move(Marks[K.second]));
    return Ordered;
}

}  // namespace

std::vector<TBookmark> GridRecordsInShownOrderVz(TCustomDBGridVz* Grid, TDataSet* DataSet, const TBookmark& From) {
    const std::vector<int> Grouped = GroupedViewRows(Grid);
    if (!Grouped.empty()) {
        std::ptrdiff_t First = 0;
        if (!From.empty() && (First = ShownIndexOf(Grid, Grouped, From)) < 0) return {};
        return BookmarksOfViewRows(DataSet, Grouped, size_t(First), Grouped.size());
    }
    std::vector<TBookmark> Marks;
    const TWeakRef<TDataSet> Alive(DataSet);
    if (From.empty()) DataSet->First();
    else if (DataSet->BookmarkValid(From)) DataSet->GotoBookmark(From);
    else return Marks;
    for (; Alive && !DataSet->Eof(); DataSet->Next()) Marks.push_back(DataSet->Bookmark());
    return Marks;
}

std::vector<TBookmark> GridRectangleRowsVz(TCustomDBGridVz* Grid, TDataSet* DataSet) {
    TDBGridVzSelectionRect* Rect = Grid->Selection()->Rect();
    const std::vector<int> Grouped = GroupedViewRows(Grid);
    if (Grouped.empty()) return Rect->Rows(DataSet);
    // the rows the grid shows between the rectangle's two corner records
    const TBookmark Top = Rect->TopRow(), Bottom = Rect->BottomRow();
    if (!DataSet->BookmarkValid(Top) || !DataSet->BookmarkValid(Bottom)) return {};
    const std::ptrdiff_t A = ShownIndexOf(Grid, Grouped, Top), B = ShownIndexOf(Grid, Grouped, Bottom);
    if (A < 0 || B < 0) return {};
    return BookmarksOfViewRows(DataSet, Grouped, size_t(std::min(A, B)), size_t(std::max(A, B)) + 1);
}

TColumnsVzList GridSelectedColumnsVz(TCustomDBGridVz* Grid) {
    TColumnsVzList Shown;
    const TColumnsVzList Selected = Grid->Selection()->Columns()->ListAs<TColumnVz>();
    for (int I = 0; I < Selected.Count(); ++I)
        if (Selected.Items(I)->Visible()) Shown.Add(Selected.Items(I));
    return Shown;
}

std::vector<int> GridRectangleViewRowsVz(TCustomDBGridVz* Grid, const TBookmark& Top, const TBookmark& Bottom) {
    std::vector<int> Rows;
    TDataSet* DataSet = GridDataSetOf(Grid);
    auto* Table = DataSet ? dynamic_cast<IMemTableVz*>(DataSet) : nullptr;
    if (!Table) return Rows;
    const std::vector<int> Grouped = GroupedViewRows(Grid);
    if (!Grouped.empty()) {
        // the rows the grid shows between the rectangle's two corner records
        const std::ptrdiff_t A = ShownIndexOf(Grid, Grouped, Top), B = ShownIndexOf(Grid, Grouped, Bottom);
        if (A < 0 || B < 0) return Rows;
        Rows.assign(Grouped.begin() + std::min(A, B), Grouped.begin() + std::max(A, B) + 1);
        return Rows;
    }
    const int First = Table->InstantReadIndexOfBookmark(Top), Last = Table->InstantReadIndexOfBookmark(Bottom);
    const int Count = Table->InstantReadRowCount();
    if (First < 0 || Last < 0) return Rows;
    for (int Row = First; Row <= Last && Row < Count; ++Row) Rows.push_back(Row);
    return Rows;
}

TDBGridExchangeVz::TDBGridExchangeVz(TCustomDBGridVz* Grid, bool ForWholeGrid, TDBGridExchangeRoleVz Role)
    : FGrid(Grid), FDataSet(GridDataSetOf(Grid)), FGridAlive(Grid), FDataSetAlive(FDataSet) {
    if (!FDataSet) {
        FNothing = true;
        return;
    }
    if (Role == gxrExportVz && FDataSet->State() != dsInsert) FHome = FDataSet->Bookmark();
    TDBGridVzSelection* Sel = Grid->Selection();
    if (Role == gxrImportVz && ForWholeGrid) {
        Sel->Clear();
        FDataSet->First();
        TColumnsVzList Visible = Grid->VisibleColumns();
        if (Visible.Count() > 0) Grid->SetSelectedIndex(Visible.Items(0)->Index());
    }
    FKind = ForWholeGrid && Role == gxrExportVz ? gstAll : Sel->SelectionType();
    if (FKind == gstRecordBookmarks && Sel->Rows()->Count() == 0) FKind = gstNon;
    if (FKind == gstColumns && GridSelectedColumnsVz(Grid).Count() == 0) FKind = gstNon;
    FInsertMode = Role == gxrImportVz && FDataSet->State() == dsInsert;

    switch (FKind) {
        case gstRecordBookmarks:
            FCols = Grid->VisibleColumns();
            for (int I = 0; I < Sel->Rows()->Count(); ++I)
                if (FDataSet->BookmarkValid(Sel->Rows()->Items(I))) FRows.push_back(Sel->Rows()->Items(I));
            // copied, and pasted into, in the order the grid shows them
            FRows = InShownOrder(Grid, std::move(FRows));
            break;
        case gstRectangle: {
            TDBGridVzSelectionRect* Rect = Sel->Rect();
            for (int I = std::max(0, Rect->LeftCol()); I <= Rect->RightCol() && I < Grid->Columns()->Count(); ++I)
                if (Grid->Columns()->Items(I)->Visible()) FCols.Add(Grid->Columns()->Items(I));
            if (!FInsertMode) FRows = GridRectangleRowsVz(Grid, FDataSet);
            break;
        }
        case gstColumns:
            FCols = GridSelectedColumnsVz(Grid);
            FWalkAll = true;
            break;
        case gstAll:
            FCols = Grid->VisibleColumns();
            FWalkAll = true;
            break;
        case gstNon: {
            const int Selected = Grid->GetSelectedIndex();
            if (Role == gxrImportVz) {
                TColumnsVzList Visible = Grid->VisibleColumns();
                for (int I = 0; I < Visible.Count(); ++I)
                    if (Visible.Items(I)->Index() >= Selected) FCols.Add(Visible.Items(I));
            } else if (FDataSet->IsEmpty() || Selected < 0 || Selected >= Grid->Columns()->Count()) {
                FNothing = true;
                return;
            } else {
                FCols.Add(Grid->Columns()->Items(Selected));
                FRows.push_back(FDataSet->Bookmark());
            }
            break;
        }
    }
    // An import writes the records that stand in the selection now: a record whose written value
    // moves it in a sorted view, or out of a filtered one, neither ends the walk early nor brings
    // another record round twice.
    if (Role == gxrImportVz && !FInsertMode && (FWalkAll || FKind == gstNon)) {
        FWalkAll = false;
        FRows = GridRecordsInShownOrderVz(Grid, FDataSet, FKind == gstNon ? FDataSet->Bookmark() : TBookmark());
    }
    // A grouped grid shows its records group by group: an export lists them so too.
    if (Role == gxrExportVz && FWalkAll && Grid->GroupingWorks()) {
        FRows = GridRecordsInShownOrderVz(Grid, FDataSet, TBookmark());
        FWalkAll = false;
    }
    FRowCount = FWalkAll ? CountToTheEnd() : static_cast<int>(FRows.size());
    CheckAlive();  // the data set's scroll events have run
}

// The records from the first to the end of the data: a data set still reading from its driver
// knows of fewer than it holds until the walk has reached its end.
int TDBGridExchangeVz::CountToTheEnd() const {
    int Count = 0;
    for (FDataSet->First(); FDataSetAlive && !FDataSet->Eof(); FDataSet->Next()) ++Count;
    FRow = -1;
    return Count;
}

bool TDBGridExchangeVz::HasTitles() const {
    return FKind != gstNon && FGrid->Options().Contains(dgTitles);
}

String TDBGridExchangeVz::Title(int Col) const { return FCols.Items(Col)->Title()->Caption(); }

int TDBGridExchangeVz::ColumnWidth(int Col) const { return FCols.Items(Col)->Width(); }

void TDBGridExchangeVz::GoToRow(int Row) const {
    CheckAlive();
    if (FRow == Row) return;
    if (FKind == gstNon) {  // the current record itself, read where it is (it may be in edit)
        FRow = Row;
        return;
    }
    if (!FWalkAll) {
        FDataSet->GotoBookmark(FRows[Row]);
        FRow = Row;
    } else {
        if (FRow < 0 || Row < FRow) {
            FDataSet->First();
            FRow = 0;
        }
        FRow += FDataSet->MoveBy(Row - FRow);
    }
    CheckAlive();  // the data set's scroll events have run
}

void TDBGridExchangeVz::GoHome() const {
    CheckAlive();
    if (FHome.empty() || FRow == AtHome || !FDataSet->BookmarkValid(FHome)) return;
    FDataSet->GotoBookmark(FHome);
    FRow = AtHome;
    CheckAlive();  // the data set's scroll events have run
}

// A data cell's parameters as the grid paints them: the column's font, colour, alignment and
// display text, as the grid's and the column's cell-parameter events leave them.
void TDBGridExchangeVz::FillCellParams(int Col, TColCellParamsVz& Params, TFont* Font) const {
    TColumnVz* Column = FCols.Items(Col);
    Font->Assign(Column->Font());
    Params.FFont = Font;
    Params.FBackground = Column->Color();
    Params.FAlignment = Column->Alignment();
    Params.FText = Column->DisplayText();
    CheckAlive();
    if (FGrid->OnGetCellParams) {
        FGrid->OnGetCellParams(FGrid, Column, Font, Params.FBackground, TGridDrawState());
        CheckAlive();
    }
    Column->GetColCellParams(false, &Params);
    CheckAlive();
}

TFont* TDBGridExchangeVz::ScratchFont() const {
    if (!FScratchFont) FScratchFont = NewOwned<TFont>();
    return FScratchFont.get();
}

String TDBGridExchangeVz::DisplayText(int Row, int Col) const {
    GoToRow(Row);
    TFont* Font = ScratchFont();
    TColCellParamsVz Params;
    FillCellParams(Col, Params, Font);
    return Params.FText;
}

Variant TDBGridExchangeVz::Value(int Row, int Col) const {
    GoToRow(Row);
    TField* Field = FCols.Items(Col)->Field();
    if (!Field) return Variant::Unassigned();
    return Field->AsVariant();
}

Variant TDBGridExchangeVz::TransferValue(int Row, int Col) const {
    TColumnVz* Column = FCols.Items(Col);
    TDBLookupDataVz* Lookup = ActiveLookupOf(Column);
    if (!Lookup) return Value(Row, Col);
    GoToRow(Row);
    TStringList Keys;
    for (const String& Name : FieldNameList(Lookup->KeyFieldNames()))
        Keys.Add(FDataSet->FieldByName(Name)->AsString());
    return Variant(Keys.CommaText());
}

bool TDBGridExchangeVz::WideTextColumn(int Col) const {
    TColumnVz* Column = FCols.Items(Col);
    if (ActiveLookupOf(Column)) return true;
    TField* Field = Column->Field();
    if (!Field) return false;
    const TFieldType Type = Field->DataType();
    return Type == ftWideString || Type == ftFixedWideChar || Type == ftWideMemo;
}

bool TDBGridExchangeVz::PlainNumberFormat(int Col) const { return PlainDigitFormat(FCols.Items(Col)->DisplayFormat()); }

int TDBGridExchangeVz::FooterRowCount() const {
    return FKind == gstNon || FNothing ? 0 : FGrid->FooterRowCount();
}

void TDBGridExchangeVz::AccumulateFooterValues() const {
    if (FFootersDone) return;
    FFootersDone = true;
    const int Rows = FooterRowCount();
    const int Cols = ColCount();
    FFooterValues.assign(size_t(Rows) * Cols, TSumValueVz());
    // a count counts the records, whatever field its column shows or has none, as the grid's own
    // footer does; a sum needs its field
    std::vector<TField*> Fields(FFooterValues.size(), nullptr);
    std::vector<char> Counts(FFooterValues.size(), 0);
    bool AnySum = false, AnyCount = false;
    for (int R = 0; R < Rows; ++R)
        for (int C = 0; C < Cols; ++C) {
            TColumnFooterVz* F = FCols.Items(C)->UsedFooter(R);
            if (F->ValueType() == fvtCount) {
                Counts[R * Cols + C] = 1;
                AnyCount = true;
            } else if (F->ValueType() == fvtSum) {
                Fields[R * Cols + C] = FDataSet->FindField(F->FieldName().isEmpty() ? FCols.Items(C)->FieldName() : F->FieldName());
                AnySum = AnySum || Fields[R * Cols + C];
            }
        }
    if (AnyCount)
        for (size_t I = 0; I < Counts.size(); ++I)
            if (Counts[I]) FFooterValues[I] = TSumValueVz(Currency(RowCount()));
    if (!AnySum) return;
    for (int Row = 0; Row < RowCount(); ++Row) {
        GoToRow(Row);
        for (int R = 0; R < Rows; ++R)
            for (int C = 0; C < Cols; ++C)
                if (TField* Field = Fields[R * Cols + C]) FFooterValues[R * Cols + C] += TSumValueVz::OfField(Field);
    }
}

// A footer cell as the grid paints it: the footer's font, colour, alignment and text (sums and
// counts of the exported records), as the grid's footer-parameter event leaves them.
void TDBGridExchangeVz::FooterParams(int FooterRow, int Col, TFont* Font, TColor& Background, TAlignment& Alignment,
                                     String& Text) const {
    TColumnVz* Column = FCols.Items(Col);
    TColumnFooterVz* F = Column->UsedFooter(FooterRow);
    Font->Assign(F->Font());
    Background = F->Color();
    Alignment = F->Alignment();
    const bool OwnTotal = F->ValueType() == fvtSum || F->ValueType() == fvtCount;
    if (OwnTotal) Text = FormatFooterValue(FooterRow, Col);
    // the grid's own footer texts and its footer event read the record current in the grid
    GoHome();
    if (!OwnTotal) Text = FGrid->GetFooterValue(FooterRow, Column);
    CheckAlive();
    if (FGrid->OnGetFooterParams) {
        FGrid->OnGetFooterParams(FGrid, Column->Index(), FooterRow, Column, Font, Background, Alignment,
                                 TGridDrawState(), Text);
        CheckAlive();
    }
}

String TDBGridExchangeVz::FooterText(int FooterRow, int Col) const {
    TFont* Font = ScratchFont();
    TColor Background;
    TAlignment Alignment;
    String Text;
    FooterParams(FooterRow, Col, Font, Background, Alignment, Text);
    return Text;
}

String TDBGridExchangeVz::FormatFooterValue(int FooterRow, int Col) const {
    TColumnVz* Column = FCols.Items(Col);
    TColumnFooterVz* F = Column->UsedFooter(FooterRow);
    TField* Field = FDataSet->FindField(F->FieldName().isEmpty() ? Column->FieldName() : F->FieldName());
    if (!Field && F->ValueType() != fvtCount) return String();
    AccumulateFooterValues();
    const TSumValueVz V = FFooterValues[size_t(FooterRow) * ColCount() + Col];
    if (F->ValueType() == fvtSum) return FormatFooterSumVz(F, Field, V);
    return F->DisplayFormat().isEmpty() ? FloatToStr(V.ToExtended()) : FormatFloat(F->DisplayFormat(), V.ToExtended());
}

namespace {

TGridExchangeLookVz LookOf(TFont* Font, TColor Background, TAlignment Alignment) {
    TGridExchangeLookVz Look;
    Look.FontName = Font->Name();
    Look.FontSize = Font->Size();
    Look.FontStyle = Font->Style();
    Look.FontColor = Font->Color();
    Look.Background = Background;
    Look.Alignment = Alignment;
    return Look;
}

}  // namespace

TGridExchangeLookVz TDBGridExchangeVz::TitleLook(int Col) const {
    TAxisBarTitleVz* Title = FCols.Items(Col)->Title();
    TGridExchangeLookVz Look = LookOf(Title->Font(), Title->Color(), Title->Alignment());
    WithLines(Look, FGrid->TitleParams()->HorzLines(), FGrid->TitleParams()->VertLines());
    Look.VerticalText = Title->Orientation() == tohVertical;
    return Look;
}

// The grid's lines on a cell, in the data lines' colours, and the wrapping of row heights that
// fit their texts.
void TDBGridExchangeVz::WithLines(TGridExchangeLookVz& Look, bool Horz, bool Vert) const {
    TDBGridLineParamsVz* Lines = FGrid->GridLineParams();
    Look.HorzLines = Horz;
    Look.VertLines = Vert;
    Look.HorzLineColor = Lines->GetDataHorzColor();
    Look.VertLineColor = Lines->GetDataVertColor();
    Look.WrapText = FGrid->OptionsVz().Contains(dghAutoFitRowHeight);
}

TGridExchangeLookVz TDBGridExchangeVz::CellLook(int Row, int Col) const {
    GoToRow(Row);
    TFont* Font = ScratchFont();
    TColCellParamsVz Params;
    FillCellParams(Col, Params, Font);
    TGridExchangeLookVz Look = LookOf(Params.FFont, Params.FBackground, Params.FAlignment);
    WithLines(Look, FGrid->GridLineParams()->DataHorzLines(), FGrid->GridLineParams()->DataVertLines());
    return Look;
}

TGridExchangeLookVz TDBGridExchangeVz::FooterLook(int FooterRow, int Col) const {
    TFont* Font = ScratchFont();
    TColor Background;
    TAlignment Alignment;
    String Text;
    FooterParams(FooterRow, Col, Font, Background, Alignment, Text);
    TGridExchangeLookVz Look = LookOf(Font, Background, Alignment);
    WithLines(Look, true, true);
    return Look;
}

TColor TDBGridExchangeVz::GridColor() const { return FGrid->Color(); }

std::vector<TGridExchangeTitleNodeVz> TDBGridExchangeVz::TitleChain(int Col) const {
    std::vector<TGridExchangeTitleNodeVz> Chain;
    const int Index = FCols.Items(Col)->Index();
    const auto& Leaves = FGrid->LeafFieldArr();
    if (!FGrid->UseMultiTitle() || Index < 0 || Index >= int(Leaves.size()) || !Leaves[size_t(Index)]) return Chain;
    for (TDBGridMultiTitleNodeVz* N = Leaves[size_t(Index)]; N && N->NodeType != gmtnRootVz; N = N->ParentNode())
        Chain.push_back({N, N->Text(), N->Height});
    return Chain;
}

TGridExchangeLookVz TDBGridExchangeVz::SuperTitleLook() const {
    return LookOf(FGrid->TitleFont(), FGrid->FixedColor(), taCenter);
}

int TDBGridExchangeVz::TitleVertMargin() const { return FGrid->TitleParams()->VTitleMargin(); }

// The resolution the grid draws at: its canvas's while it paints, else its window's (the screen
// the window stands on); a grid without a window takes the program's.
int TDBGridExchangeVz::PixelsPerInch() const {
    if (FGrid->Canvas() && FGrid->Canvas()->HandleAllocated()) {
        const int ppi = FGrid->Canvas()->Handle()->LogPixelsX();
        if (ppi > 0) return ppi;
    }
    if (FGrid->HandleAllocated() && FGrid->Handle()->logicalDpiX() > 0) return FGrid->Handle()->logicalDpiX();
    return Screen && Screen->PixelsPerInch() > 0 ? Screen->PixelsPerInch() : 96;
}

bool TDBGridExchangeVz::Flat() const { return FGrid->Flat(); }

String TDBGridExchangeVz::EditText(int Row, int Col) const {
    GoToRow(Row);
    const String Text = FCols.Items(Col)->EditText();
    CheckAlive();
    return Text;
}

bool TDBGridExchangeVz::TextOnlyCell(int Row, int Col, String& Text) const {
    TColumnVz* Column = FCols.Items(Col);
    TField* Field = Column->Field();
    if (!Field) return false;
    if (Field->OnGetText) {
        GoToRow(Row);
        Text = Field->Text();
        CheckAlive();
        return true;
    }
    if (Column->GetBarType() == ctKeyPickList || ActiveLookupOf(Column)) {
        Text = DisplayText(Row, Col);
        return true;
    }
    return false;
}

bool TDBGridExchangeVz::PrefersEditText(int Col) const {
    return dynamic_cast<TNumericField*>(FCols.Items(Col)->Field()) && DBGridVzCenter() &&
           DBGridVzCenter()->PreferEditFormatForNumberFields;
}

bool TDBGridExchangeVz::FooterShowsValue(int FooterRow, int Col) const {
    switch (FCols.Items(Col)->UsedFooter(FooterRow)->ValueType()) {
        case fvtSum: case fvtAvg: case fvtCount: case fvtFieldValue: return true;
        default: return false;
    }
}

void TDBGridExchangeVz::PostIfEditing() {
    if (!InEditOrInsert(FDataSet)) return;
    try {
        FDataSet->Post();
    } catch (...) {
        // a handler of the post may have freed or closed the table
        if (FDataSetAlive && InEditOrInsert(FDataSet)) FDataSet->Cancel();
        throw;
    }
}

void TDBGridExchangeVz::CheckAlive() const {
    if (!FGridAlive || !FDataSetAlive || !FDataSet->Active()) throw EAbort(String());
    // a data set closed (or opened again) makes the grid's columns anew: the ones taken are gone
    TDBGridColumnsVz* Columns = FGrid->Columns();
    bool Same = Columns->Count() == static_cast<int>(FGridColumns.size());
    for (int I = 0; Same && I < Columns->Count(); ++I) Same = Columns->Items(I) == FGridColumns[size_t(I)];
    if (Same && !FGridColumns.empty()) return;
    for (int C = 0; C < FCols.Count(); ++C) {
        bool Found = false;
        for (int I = 0; I < Columns->Count() && !Found; ++I) Found = Columns->Items(I) == FCols.Items(C);
        if (!Found) throw EAbort(String());
    }
    FGridColumns.clear();
    for (int I = 0; I < Columns->Count(); ++I) FGridColumns.push_back(Columns->Items(I));
}

bool TDBGridExchangeVz::BeginRecord() {
    CheckAlive();
    if (!FDataSet->Active()) return false;
    const int I = FImported++;
    if (FInsertMode) {
        // each row goes in ahead of the record that was current, in the source's order
        if (I > 0) {
            if (!AnyWritableColumn()) return false;
            PostIfEditing();
            CheckAlive();  // the post's and the move's handlers may free the grid or the table
            FDataSet->Next();
            CheckAlive();
            if (FDataSet->Eof()) FDataSet->Append();
            else FDataSet->Insert();
        }
        return true;
    }
    if (FKind == gstNon) {
        if (!FAppending) {
            if (I < static_cast<int>(FRows.size())) {
                FDataSet->GotoBookmark(FRows[size_t(I)]);
                return true;
            }
            if (!FGrid->AllowedOperations().Contains(alopAppendVz) || !AnyWritableColumn()) return false;
            FAppending = true;
        }
        FDataSet->Append();
        return true;
    }
    if (I >= static_cast<int>(FRows.size())) return false;
    FDataSet->GotoBookmark(FRows[size_t(I)]);
    return true;
}

bool TDBGridExchangeVz::AnyWritableColumn() {
    if (!FDataSet->CanModify()) return false;
    for (int Col = 0; Col < FCols.Count(); ++Col)
        if (FImportsValues ? FCols.Items(Col)->CanModifyValue(false) : FCols.Items(Col)->CanModify(false)) return true;
    return false;
}

bool TDBGridExchangeVz::Writable(int Col, bool AsValue) {
    TColumnVz* Column = FCols.Items(Col);
    if (!(AsValue ? Column->CanModifyValue(false) : Column->CanModify(false)) || !FDataSet->CanModify()) return false;
    if (!InEditOrInsert(FDataSet)) {
        FDataSet->Edit();
        CheckAlive();  // a handler of the edit may have freed the grid (its columns) or the table
    }
    return InEditOrInsert(FDataSet);
}

void TDBGridExchangeVz::SetText(int Col, const String& Text) {
    CheckAlive();
    TColumnVz* Column = FCols.Items(Col);
    TField* Field = Column->Field();
    if (Field && Field->Lookup() && Field->KeyFields().isEmpty()) return;
    if (!Writable(Col, false)) return;
    if (TDBLookupDataVz* Lookup = ActiveLookupOf(Column)) {
        // the shown text stands for the keys of the one list record showing exactly that text
        TDataSet* List = Lookup->LookupDataSet();
        const QStringList Keys = FieldNameList(Lookup->KeyFieldNames());
        const QStringList ListKeys = FieldNameList(Lookup->LookupKeyFieldNames());
        TField* Shown = List->FieldByName(Lookup->LookupDisplayFieldName());
        std::vector<Variant> Found;
        const TBookmark Back = List->Bookmark();
        // the list's scroll handlers may free the list, or the grid and its columns: the paste ends
        const TWeakRef<TDataSet> ListAlive(List);
        auto Restore = [&] {
            if (!ListAlive) return;
            if (List->Active() && List->BookmarkValid(Back)) List->GotoBookmark(Back);
            if (ListAlive) List->EnableControls();
        };
        List->DisableControls();
        try {
            for (List->First(); ListAlive && !List->Eof() && Found.empty(); List->Next()) {
                if (Shown->AsString().compare(Text, Qt::CaseInsensitive) == 0)
                    for (const String& K : ListKeys) Found.push_back(List->FieldByName(K)->AsVariant());
                if (!Found.empty()) break;
                CheckAlive();
            }
            if (!ListAlive) throw EAbort(String());
        } catch (...) {
            Restore();
            throw;
        }
        Restore();
        CheckAlive();
        if (Found.empty() || Keys.size() != ListKeys.size())
            throw Exception(u"Значение \""_S + Text + u"\" отсутствует в списке"_S);
        // a key field's change handler may free the grid or the table: the value ends there
        for (int K = 0; K < Keys.size(); ++K) {
            if (K > 0) CheckAlive();
            FDataSet->FieldByName(Keys[K])->SetAsVariant(Found[K]);
        }
        return;
    }
    if (Column->GetBarType() == ctKeyPickList) {
        // the shown text stands for its key; a text that is not in the list leaves the cell as it was
        int Index = Column->PickList()->IndexOf(Text);
        if (Index < 0 || Index >= Column->KeyList()->Count())
            throw Exception(u"Значение \""_S + Text + u"\" отсутствует в списке"_S);
        Column->SetValueAsText(Column->KeyList()->Strings(Index));
        return;
    }
    // a number keeps every character but blanks and grouping, so that a wrong one is refused
    Column->SetValueAsText(dynamic_cast<TNumericField*>(Field) ? ImportedNumberTextVz(Text)
                                                               : Column->GetAcceptableEditText(Text));
}

void TDBGridExchangeVz::SetValue(int Col, const Variant& Value) {
    CheckAlive();
    // a value travels whole: a long text the grid does not show, or bytes, still arrive
    if (!Writable(Col, true)) return;
    TColumnVz* Column = FCols.Items(Col);
    auto Assign = [](TField* Field, const Variant& V) {
        if (dynamic_cast<TNumericField*>(Field) && !VarIsNull(V) && V.AsString().isEmpty()) Field->Clear();
        else Field->SetAsVariant(V);
    };
    if (TDBLookupDataVz* Lookup = ActiveLookupOf(Column)) {
        TStringList Items;
        Items.SetCommaText(Value.AsString());
        const QStringList Keys = FieldNameList(Lookup->KeyFieldNames());
        for (int K = 0; K < Keys.size() && K < Items.Count(); ++K) {
            if (K > 0) CheckAlive();  // a key field's change handler may free the grid or the table
            Assign(FDataSet->FieldByName(Keys[K]), Variant(Items.Strings(K)));
        }
        return;
    }
    TField* Field = Column->Field();
    if (dynamic_cast<TNumericField*>(Field) && !VarIsNull(Value) && Value.AsString().isEmpty())
        Column->SetValueAsVariant(Variant::Null());
    else
        Column->SetValueAsVariant(Value);
}

void TDBGridExchangeVz::EndRecord() {
    CheckAlive();
    // a row pasted into a record being inserted stays open until the next one (or the end) comes
    if (!FInsertMode) PostIfEditing();
}

void TDBGridExchangeVz::FinishImport() {
    CheckAlive();
    if (FInsertMode && FImported > 1) PostIfEditing();
}

void ExportGridToStream(TDBGridVzExport* Export, TCustomDBGridVz* Grid, TStream* Stream, bool ForWholeGrid) {
    TDataSet* DataSet = GridDataSetOf(Grid);
    if (!DataSet) return;
    // a record being edited stays in edit: the current cell alone is read where it is, and only a
    // walk over other records posts it, as any move does
    const TBookmark Mark = DataSet->State() == dsInsert ? TBookmark() : DataSet->Bookmark();
    // a data set freed by an event of the grid during the export is left alone
    TWeakRef<TDataSet> Alive(DataSet);
    auto Restore = [&] {
        if (!Alive) return;
        if (DataSet->Active() && !InEditOrInsert(DataSet) && DataSet->BookmarkValid(Mark)) DataSet->GotoBookmark(Mark);
        // the way back runs the data set's scroll events, which may free it (a window closed)
        if (Alive) DataSet->EnableControls();
    };
    DataSet->DisableControls();
    try {
        TDBGridExchangeVz Source(Grid, ForWholeGrid, gxrExportVz);
        if (!Source.NothingToExport()) Export->ExportToStream(Stream, &Source);
    } catch (...) {
        Restore();
        throw;
    }
    Restore();
}

namespace {

// Added to the message of a change that failed as a whole.
String NothingWrittenText() { return u"Изменения не записаны: в базе данных всё осталось как было."_S; }

// A data set over the server that writes each posted record at once: its posts run in a
// transaction of its connection, committed once all of them are in; on a failure it is rolled back
// and the data set reads its records again, so that it shows what the server holds.
void WriteInConnectionTransaction(TCustomADODataSet* DataSet, const std::function<bool()>& Work) {
    TADOConnection* Connection = DataSet->Connection();
    // a transaction of the program's own frames the change already
    if (!DataSet->Active() || !Connection || !Connection->Connected() || Connection->InTransaction()) {
        Work();
        return;
    }
    const TWeakRef<TCustomADODataSet> Alive(DataSet);
    const TWeakRef<TADOConnection> ConnectionAlive(Connection);
    auto Undo = [&] {
        if (ConnectionAlive && Connection->InTransaction()) {
            try {
                Connection->RollbackTrans();
            } catch (const Exception&) {
                // a session that is gone took its transaction with it
            }
        }
        if (!Alive || !DataSet->Active()) return;
        try {
            if (InEditOrInsert(DataSet)) DataSet->Cancel();
            if (Alive) DataSet->Refresh();  // the cancel's handler may free the data set
        } catch (const Exception&) {
            // the records stay as the failure left them; the server holds none of the change
        }
    };
    Connection->BeginTrans();
    try {
        const bool Whole = Work();
        if (!ConnectionAlive || !Connection->InTransaction()) return;  // ended by a handler meanwhile
        if (Whole) Connection->CommitTrans();
        else Undo();
    } catch (Exception& E) {
        Undo();
        if (!dynamic_cast<EAbort*>(&E)) E.SetMessage(E.Message() + u"\n"_S + NothingWrittenText());
        throw;
    } catch (...) {
        Undo();
        throw;
    }
}

}  // namespace

void WriteAsOneChangeVz(TDataSet* DataSet, const std::function<bool()>& Work) {
    if (auto* Server = dynamic_cast<TCustomADODataSet*>(DataSet)) {
        WriteInConnectionTransaction(Server, Work);
        return;
    }
    auto* Table = dynamic_cast<TCustomMemTableVz*>(DataSet);
    if (!Table || !Table->Active() || Table->CachedUpdates() || !Table->DataDriver() || Table->HasCachedChanges()) {
        Work();
        return;
    }
    // Work's events may free or close the table.
    const TWeakRef<TCustomMemTableVz> Alive(Table);
    // Nothing of the change reached the server: the records written so far go back to what they
    // held (a record left open by the failure with them). Answers whether there was any to undo.
    auto Undo = [&] {
        if (!Alive) return false;
        bool Undone = false;
        if (Table->Active() && Table->HasCachedChanges()) {
            Undone = true;
            if (InEditOrInsert(Table)) Table->Cancel();
            // the cancel's handler may free the table (a window closed from it)
            if (!Alive) return Undone;
            Table->CancelUpdates();
        }
        Table->SetCachedUpdates(false);
        return Undone;
    };
    Table->SetCachedUpdates(true);
    try {
        if (Work() && Alive && Table->Active() && Table->HasCachedChanges()) Table->ApplyUpdates(0);
        else Undo();
    } catch (Exception& E) {
        if (Undo() && !dynamic_cast<EAbort*>(&E))
            E.SetMessage(E.Message() + u"\n"_S + NothingWrittenText());
        throw;
    } catch (...) {
        Undo();
        throw;
    }
    if (!Alive) return;
    // A driver's error handler that skipped a record the server refused leaves its change in the
    // log: it shows again what the server holds rather than a value written nowhere.
    if (Table->Active() && Table->HasCachedChanges()) Table->CancelUpdates();
    Table->SetCachedUpdates(false);
}

void ImportGridFromStream(TDBGridVzImport* Import, TCustomDBGridVz* Grid, TStream* Stream, bool ForWholeGrid) {
    TDataSet* DataSet = GridDataSetOf(Grid);
    if (!DataSet) return;
    const bool Inserting = DataSet->State() == dsInsert;
    if (!Inserting) DataSet->CheckBrowseMode();
    const TBookmark Mark = Inserting ? TBookmark() : DataSet->Bookmark();
    // a data set freed during the import (while a refused value's question was open) is left alone
    TWeakRef<TDataSet> Alive(DataSet);
    auto Restore = [&] {
        if (!Alive) return;
        if (!Inserting && !InEditOrInsert(DataSet) && DataSet->BookmarkValid(Mark)) DataSet->GotoBookmark(Mark);
        // the way back runs the data set's scroll events, which may free it (a window closed)
        if (Alive) DataSet->EnableControls();
    };
    DataSet->DisableControls();
    try {
        // the pasted records reach a table writing to the server all together, or none of them
        WriteAsOneChangeVz(DataSet, [&] {
            TDBGridExchangeVz Target(Grid, ForWholeGrid, gxrImportVz);
            Target.SetImportsValues(Import->ImportsValues());
            Import->ImportFromStream(Stream, &Target);
            Target.FinishImport();
            return true;
        });
    } catch (...) {
        if (Alive && !Inserting && InEditOrInsert(DataSet)) DataSet->Cancel();
        Restore();
        throw;
    }
    Restore();
}

String ImportedNumberTextVz(const String& Text) {
    // a sum copied as the grid or a spreadsheet shows money carries its currency sign
    String Bare = Text;
    if (!FormatSettings.CurrencyString.isEmpty()) Bare.remove(FormatSettings.CurrencyString);
    Bare.remove(QChar(0x20BD));
    String R;
    for (QChar C : Bare)
        if (C != u' ' && C != QChar(0xA0) && C != QChar(0x202F) && C != FormatSettings.ThousandSeparator) R += C;
    return R;
}

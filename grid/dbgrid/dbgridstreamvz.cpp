// The data grid in a component stream: what a form holds of the grid (its columns with their
// widths, footers and filters, the column defaults, the grouping, the filter row, the search
// panel, the row and detail panels, the sum list and the footer rows) and what the grid does once
// such a stream has been read.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/axis/controlbordervz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/gui/colorprops.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/filer.h"

#include <algorithm>
#include <functional>

// Tells the component stream, class by class, which properties and handlers of the data grid and
// its parts it carries, and completes the grid after reading. Each Published call ties a stream
// name to a getter and mostly a setter; a Default or a Stored test keeps out of the stream what
// needs no writing. DefineProperties adds names that are accepted on reading only and passed on to
// the parameter objects. Loaded then prepares the columns, runs the inherited layout, and brings
// up the grouping and the sums, in that order.
void TColumnVz::Published(TPublished<TColumnVz>& P) {
    using C = TColumnVz;
    using TStoredFn = std::function<bool(TObject*)>;
    // An assigned width is kept only where it is not what the column would answer anyway.
    P.Integer("Width", &C::GetWidth, &C::SetWidth).Stored(TStoredFn([](TObject* O) {
        auto* c = static_cast<C*>(O);
        // With a default width of 64, an assigned 64 is left out and an assigned 120 is written. A
        // column that was never given a width writes nothing, so after loading it goes on
        // following its default.
        return c->WidthAssigned() && c->Width() != c->DefaultWidth();
    }));
    // A Default only tells the writer what to leave out; it does not set the value on reading. It
    // has to equal what a new column starts with, or a form that omits the property comes back
    // different.
    P.Integer("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(0);
    P.Integer("MaxWidth", &C::MaxWidth, &C::SetMaxWidth).Default(0);
    P.Boolean("AutoFitColWidth", &C::AutoFitColWidth, &C::SetAutoFitColWidth).Default(true);
    P.Boolean("HideDuplicates", &C::HideDuplicates, &C::SetHideDuplicates).Default(false);
    P.Object("Footer", &C::Footer, &C::SetFooter);
    P.Object("Footers", &C::Footers, &C::SetFooters);
    // The filter goes through GetSTFilter and SetSTFilter, as Width goes through GetWidth and
    // SetWidth, while most properties here use the plain accessor names.
    P.Object("STFilter", &C::GetSTFilter, &C::SetSTFilter);
    // The place of the column on a row panel's lines (written where it is not the first line, one
    // high); a line before the first or a height under one line reads as the first line, one high.
    P.Integer("InRowLinePos", &C::InRowLinePos, [](C* Col, int V) { Col->SetInRowLinePos(std::max(0, V)); })
        .Default(0);
    // A stream value of 0 or -2 becomes 1, and 3 stays 3. The limit sits in this stream setter, so
    // code that calls SetInRowLineHeight directly does not pass through it.
    P.Integer("InRowLineHeight", &C::InRowLineHeight, [](C* Col, int V) { Col->SetInRowLineHeight(std::max(1, V)); })
        .Default(1);
    // Handlers are kept by name, and these strings are part of the form's format: changing one
    // makes existing forms that name it unreadable.
    P.Event("OnGetCellParams", &C::OnGetCellParams);
    P.Event("OnGroupGetKeyValue", &C::OnGroupGetKeyValue);
    P.Event("OnGroupGetKeyValueAsText", &C::OnGroupGetKeyValueAsText);
    P.Event("OnDataHintShow", &C::OnDataHintShow);
    P.Event("OnHintShowPause", &C::OnHintShowPause);
    P.Event("OnCheckDrawRequiredState", &C::OnCheckDrawRequiredState);
    P.Event("OnAdvDrawDataCell", &C::OnAdvDrawDataCell);
    P.Event("OnGetHideDuplicatesValue", &C::OnGetHideDuplicatesValue);
    P.Event("OnDataGroupFooterAggregateValue", &C::OnDataGroupFooterAggregateValue);
    P.Event("OnDataGroupFooterFinalizeValue", &C::OnDataGroupFooterFinalizeValue);
    P.Event("OnDataGroupFooterToDisplayText", &C::OnDataGroupFooterToDisplayText);
}

// A sorted column keeps its marker and its place in the sort; a title's own choice of showing its
// image beside the text is written once made.
void TColumnTitleVz::Published(TPublished<TColumnTitleVz>& P) {
    using T = TColumnTitleVz;
    // The names are tied to the enumeration by position alone, so the list must keep the order of
    // the enumerators. A new marker needs its name at the matching place.
    P.Enum("SortMarker", &T::SortMarker, &T::SetSortMarker, {"smNoneVz", "smDownVz", "smUpVz"}).Default(smNoneVz);
    // Marker and index arrive separately, column by column, so the sort cannot be put together
    // here. TCustomDBGridVz::Loaded does that through SetSortMarkedColumns once all the columns
    // are read.
    P.Integer("SortIndex", &T::SortIndex, &T::SetSortIndex).Default(0);
    // There is no Default because either answer can be a deliberate choice: the title's own flag
    // decides, not the value.
    P.Boolean("ShowImageAndText", &T::ShowImageAndText, &T::SetShowImageAndText)
        .Stored(std::function<bool(TObject*)>(
            [](TObject* O) { return static_cast<T*>(O)->ShowImageAndTextStored(); }));
}

// The indicator column's title button and its menu, and how the cell menus are built.
void TDBGridVzIndicatorTitle::Published(TPublished<TDBGridVzIndicatorTitle>& P) {
    using T = TDBGridVzIndicatorTitle;
    // The menu is a component of its own, so the stream holds a reference to it, not its contents.
    P.Component("DropdownMenu", &T::DropdownMenu, &T::SetDropdownMenu);
    P.Boolean("ShowDropDownSign", &T::ShowDropDownSign, &T::SetShowDropDownSign).Default(false);
    P.Boolean("TitleButton", &T::TitleButton, &T::SetTitleButton).Default(false);
    // The default here is true, so only false is written. The property of the same name in
    // TDBGridVzPopupMenuParams defaults to false, and there only true is written.
    P.Boolean("UseGlobalMenu", &T::UseGlobalMenu, &T::SetUseGlobalMenu).Default(true);
}

// The three settings all default to false, so parameters nobody touched add no values to the form.
void TDBGridVzPopupMenuParams::Published(TPublished<TDBGridVzPopupMenuParams>& P) {
    using T = TDBGridVzPopupMenuParams;
    P.Boolean("UseGlobalMenu", &T::UseGlobalMenu, &T::SetUseGlobalMenu).Default(false);
    P.Boolean("UseIndicatorMenu", &T::UseIndicatorMenu, &T::SetUseIndicatorMenu).Default(false);
    P.Boolean("BuildMenuOnPopup", &T::BuildMenuOnPopup, &T::SetBuildMenuOnPopup).Default(false);
}

// The order of these calls matters, as properties are written in it and read back in the same
// order. The option sets come first and the parameter objects that depend on them later, so a new
// property that interacts with another needs its place chosen with care.
void TDBGridVz::Published(TPublished<TDBGridVz>& P) {
    using C = TDBGridVz;
    using TStoredFn = std::function<bool(TObject*)>;
    // The option sets (read while the grid loads, so the rules between them wait for the end).
    P.Set("Options", &C::Options, &C::SetOptions,
          {"dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
           "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect"})
        .Default(Int64(TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                                      dgConfirmDelete, dgCancelOnExit}
                           .ToBits()));
    // Names match the set's members by position, so an option added to the enumeration must be
    // added at the same place here. The default is given as bits because Default takes a number,
    // and the comparison is with the whole set: one option more or less and the full list of
    // chosen names is written.
    P.Set("OptionsVz", &C::OptionsVz, &C::SetOptionsVz,
          {"dghFixed3D", "dghFrozen3D", "dghFooter3D", "dghData3D", "dghResizeWholeRightPart", "dghHighlightFocus",
           "dghClearSelection", "dghFitRowHeightToText", "dghAutoSortMarking", "dghMultiSortMarking", "dghEnterAsTab",
           "dghTraceColSizing", "dghIncSearch", "dghPreferIncSearch", "dghRowHighlight", "dghDblClickOptimizeColWidth",
           "dghDialogFind", "dghRecordMoving", "dghShowRecNo", "dghColumnResize", "dghColumnMove",
           "dghAutoFitRowHeight", "dghHotTrack", "dghExtendVertLines"})
        .Default(Int64(TDBGridVzOptions{dghFixed3D, dghHighlightFocus, dghClearSelection, dghDialogFind,
                                        dghColumnResize, dghColumnMove, dghExtendVertLines}
                           .ToBits()));
    P.Set("IndicatorOptions", &C::IndicatorOptions, &C::SetIndicatorOptions,
          {"gioShowRowIndicatorVz", "gioShowRecNoVz", "gioShowRowselCheckboxesVz"})
        .Default(Int64(TDBGridVzIndicatorOptions{gioShowRowIndicatorVz}.ToBits()));
    // The default leaves out gstNon and holds the other four. A grid that allows only record
    // bookmarks therefore writes a set with the single name gstRecordBookmarks.
    P.Set("AllowedSelections", &C::AllowedSelections, &C::SetAllowedSelections,
          {"gstRecordBookmarks", "gstRectangle", "gstColumns", "gstAll", "gstNon"})
        .Default(Int64(TDBGridVzAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll}.ToBits()));
    // The default 0 is the empty set in bits, so the property appears as soon as one option is
    // chosen.
    P.Set("EditButtonsShowOptions", &C::EditButtonsShowOptions, &C::SetEditButtonsShowOptions,
          {"sebShowOnlyForCurCellVz", "sebShowOnlyForCurRowVz", "sebShowOnlyWhenGridActiveVz",
           "sebShowOnlyWhenDataEditingVz"})
        .Default(0);
    P.Component("TitleImages", &C::TitleImages, &C::SetTitleImages);
    P.Boolean("AutoFitColWidths", &C::AutoFitColWidths, &C::SetAutoFitColWidths).Default(false);
    P.Integer("MinAutoFitWidth", &C::MinAutoFitWidth, &C::SetMinAutoFitWidth).Default(0);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Boolean("RowSizingAllowed", &C::RowSizingAllowed, &C::SetRowSizingAllowed).Default(false);
    P.Integer("FrozenCols", &C::FrozenCols, &C::SetFrozenCols).Default(0);
    // A negative count in the stream is read as 0, for example -2 becomes 0, and 0 is then not
    // written again. Calls to SetContraColCount from code do not get this limit here.
    P.Integer("ContraColCount", &C::ContraColCount, [](C* G, int V) { G->SetContraColCount(std::max(0, V)); })
        .Default(0);
    // The odd and even row colours follow Color until set: only a set one is written.
    P.Integer("EvenRowColor", &C::EvenRowColor, &C::SetEvenRowColor)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->IsEvenRowColorStored(); }))
        .Idents(ColorIntToIdent, IdentToColorInt);
    // The stored test looks at whether a colour was set, not at which one. A row colour chosen to
    // equal Color must still be written, or after loading it would follow Color when that changes.
    // The two conversion functions let the stream hold a colour by name where it has one and by
    // number otherwise.
    P.Integer("OddRowColor", &C::OddRowColor, &C::SetOddRowColor)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->IsOddRowColorStored(); }))
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Boolean("TryUseMemTableInt", &C::TryUseMemTableInt, &C::SetTryUseMemTableInt).Default(true);
    P.Component("DataSource", &C::DataSource, &C::SetDataSource);
    // All four operations are allowed by default. Taking away alopDeleteVz writes the remaining
    // three names, not the one removed.
    P.Set("AllowedOperations", &C::AllowedOperations, &C::SetAllowedOperations,
          {"alopInsertVz", "alopUpdateVz", "alopDeleteVz", "alopAppendVz"})
        .Default(Int64(TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz}.ToBits()));
    P.Set("EditActions", &C::EditActions, &C::SetEditActions,
          {"geaCutVz", "geaCopyVz", "geaPasteVz", "geaDeleteVz", "geaSelectAllVz"})
        .Default(Int64(TDBGridVzEditActions{geaCutVz, geaCopyVz, geaPasteVz, geaDeleteVz, geaSelectAllVz}.ToBits()));
    P.Boolean("ReadOnly", &C::ReadOnly, &C::SetReadOnly).Default(false);
    P.Boolean("Flat", &C::Flat, &C::SetFlat).Default(false);
    // Unlike the row colours, this one has a fixed default, so a chosen clBtnFace cannot be told
    // from an untouched one and is not written.
    P.Integer("FixedColor", &C::FixedColor, &C::SetFixedColor)
        .Default(clBtnFace)
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Boolean("DefaultDrawing", &C::DefaultDrawing, &C::SetDefaultDrawing).Default(true);
    P.Boolean("DrawGraphicData", [](C* G) { return G->DrawGraphicData(); }, &C::SetDrawGraphicData).Default(false);
    P.Boolean("DrawMemoText", [](C* G) { return G->DrawMemoText(); }, &C::SetDrawMemoText).Default(false);
    P.Object("Border", &C::Border, &C::SetBorder);
    // An object published without a setter can be filled from the stream but not replaced, so its
    // getter has to return an existing object by the time the grid is read.
    P.Object("DynProps", &C::DynProps);
    P.Object("EmptyDataInfo", &C::EmptyDataInfo);
    P.Object("SelectionDrawParams", &C::SelectionDrawParams, &C::SetSelectionDrawParams);
    P.Object("HorzScrollBar", &C::HorzScrollBar);
    P.Object("VertScrollBar", &C::VertScrollBar);
    // The grid keeps its own object and copies the values into it, so the caller's object is not
    // taken over. A null value changes nothing, and passing the grid's own object back is skipped
    // so that it is not assigned to itself.
    P.Object("ColumnDefValues", &C::ColumnDefValues, [](C* G, TColumnDefValuesVz* Value) {
        if (Value && Value != G->ColumnDefValues()) G->ColumnDefValues()->Assign(Value);
    });
    // Columns built from the data set's fields are not the form's: only customised ones are kept.
    P.Object("Columns", &C::Columns).Stored(TStoredFn([](TObject* O) {
        // The state belongs to the collection, so the choice is made for all the columns together
        // and not column by column.
        return static_cast<C*>(O)->Columns()->State() == csCustomized;
    }));
    // The levels read here have no columns yet. Loaded attaches them through ResolveLevelColumns,
    // so nothing that runs during reading may count on a level's column.
    P.Object("DataGrouping", &C::DataGrouping, &C::SetDataGrouping);
    P.Integer("FooterRowCount", &C::FooterRowCount, &C::SetFooterRowCount).Default(0);
    P.Object("RowDetailPanel", &C::RowDetailPanel, &C::SetRowDetailPanel);
    P.Object("RowPanel", &C::RowPanel, &C::SetRowPanel);
    P.Object("SearchPanel", &C::SearchPanel);
    P.Object("STFilter", &C::STFilter);
    // Reading only takes in the sum list's settings; Loaded calls ActivateAfterLoading on it as
    // its last step.
    P.Object("SumList", &C::SumList, &C::SetSumList);
    P.Object("IndicatorTitle", &C::IndicatorTitle);
    P.Object("PopupMenuParams", &C::PopupMenuParams);
    // After the options: the empty-space style and the options' dghExtendVertLines follow each other.
    P.Object("GridLineParams", &C::GridLineParams);
    // TitleParams and FooterParams have a second way in: the flat names that DefineProperties
    // accepts, such as TitleHeight and FooterColor, end up in the same setters.
    P.Object("TitleParams", &C::TitleParams);
    P.Object("IndicatorParams", &C::IndicatorParams);
    P.Object("FooterParams", &C::FooterParams);
    P.Object("TreeViewParams", &C::TreeViewParams);
    P.Object("BackgroundData", &C::BackgroundData);
    // The handlers, by the names the form that holds the grid declares.
    P.Event("OnActiveGroupingStructChanged", &C::OnActiveGroupingStructChanged);
    // Some names, such as OnAdvDrawDataCell, OnGetCellParams and OnDataHintShow, are published by
    // TColumnVz too. The grid's handler and a column's are separate values, each kept with the
    // object it belongs to.
    P.Event("OnAdvDrawDataCell", &C::OnAdvDrawDataCell);
    P.Event("OnApplyFilter", &C::OnApplyFilter);
    P.Event("OnBuildIndicatorTitleMenu", &C::OnBuildIndicatorTitleMenu);
    P.Event("OnCellClick", &C::OnCellClick);
    P.Event("OnCellMouseClick", &C::OnCellMouseClick);
    P.Event("OnCellMouseDown", &C::OnCellMouseDown);
    P.Event("OnCheckButton", &C::OnCheckButton);
    P.Event("OnCheckRowHaveDetailPanel", &C::OnCheckRowHaveDetailPanel);
    P.Event("OnColEnter", &C::OnColEnter);
    P.Event("OnColExit", &C::OnColExit);
    P.Event("OnColWidthsChanged", &C::OnColWidthsChanged);
    P.Event("OnColumnMoved", &C::OnColumnMoved);
    P.Event("OnDataGroupFooterAggregateValue", &C::OnDataGroupFooterAggregateValue);
    P.Event("OnDataGroupFooterFinalizeValue", &C::OnDataGroupFooterFinalizeValue);
    P.Event("OnDataGroupFooterToDisplayText", &C::OnDataGroupFooterToDisplayText);
    P.Event("OnDataGroupGetFooterParams", &C::OnDataGroupGetFooterParams);
    P.Event("OnDataGroupGetRowParams", &C::OnDataGroupGetRowParams);
    P.Event("OnDataGroupGetRowText", &C::OnDataGroupGetRowText);
    P.Event("OnDataHintShow", &C::OnDataHintShow);
    P.Event("OnDrawColumnCell", &C::OnDrawColumnCell);
    P.Event("OnDrawDataCell", &C::OnDrawDataCell);
    P.Event("OnDrawFooterCell", &C::OnDrawFooterCell);
    P.Event("OnDrawTitleCell", &C::OnDrawTitleCell);
    P.Event("OnEditButtonClick", &C::OnEditButtonClick);
    P.Event("OnFillSTFilterListValues", &C::OnFillSTFilterListValues);
    P.Event("OnGetBtnParams", &C::OnGetBtnParams);
    P.Event("OnGetCellParams", &C::OnGetCellParams);
    P.Event("OnGetFooterParams", &C::OnGetFooterParams);
    P.Event("OnGetRowHeight", &C::OnGetRowHeight);
    P.Event("OnGetTitleParams", &C::OnGetTitleParams);
    P.Event("OnHintShowPause", &C::OnHintShowPause);
    P.Event("OnIndicatorTitleMouseDown", &C::OnIndicatorTitleMouseDown);
    P.Event("OnMouseWheelDown", &C::OnMouseWheelDown);
    P.Event("OnMouseWheelUp", &C::OnMouseWheelUp);
    P.Event("OnMoveRecords", &C::OnMoveRecords);
    P.Event("OnNavigatorPanelButtonClick", &C::OnNavigatorPanelButtonClick);
    P.Event("OnRowDetailPanelHide", &C::OnRowDetailPanelHide);
    P.Event("OnRowDetailPanelShow", &C::OnRowDetailPanelShow);
    P.Event("OnSelectedRowsItemChanged", &C::OnSelectedRowsItemChanged);
    P.Event("OnSelectionChanged", &C::OnSelectionChanged);
    P.Event("OnSortMarkingChanged", &C::OnSortMarkingChanged);
    P.Event("OnSumListAfterRecalcAll", &C::OnSumListAfterRecalcAll);
    P.Event("OnSumListRecalcAll", &C::OnSumListRecalcAll);
    P.Event("OnTitleBtnClick", &C::OnTitleBtnClick);
    P.Event("OnTitleClick", &C::OnTitleClick);
    P.Event("OnTopLeftChanged", &C::OnTopLeftChanged);
}

// Each name below is given a reader, a null writer and false for having data, which is what keeps
// it out of a saved form. The value comes out again under the parameter object that received it.
void TDBGridVz::DefineProperties(TFiler* Filer) {
    // The base class must declare its own names as well, or a stream that holds one of them would
    // meet a name the grid does not know.
    TCustomDBGridVz::DefineProperties(Filer);
    // Read, never written: the title and footer settings now live in their parameter objects.
    auto integer = [Filer](const char* Name, std::function<void(int)> Set) {
        // Set is captured by copy, so the reader does not depend on the parameter, which is gone
        // once this helper returns.
        Filer->DefineProperty(
            QString::fromLatin1(Name), [Set](TReader* R) { Set(static_cast<int>(R->ReadInteger())); }, nullptr, false);
    };
    // The name changes on the way: TitleHeight with 30 ends as RowHeight 30 of TitleParams, and
    // since that differs from the default 0 it is saved there.
    integer("TitleHeight", [this](int V) { TitleParams()->SetRowHeight(V); });
    integer("TitleLines", [this](int V) { TitleParams()->SetRowLines(V); });
    integer("VTitleMargin", [this](int V) { TitleParams()->SetVTitleMargin(V); });
    // This one is declared apart because the helper above reads integers only.
    Filer->DefineProperty(
        u"UseMultiTitle"_S, [this](TReader* R) { TitleParams()->SetMultiTitle(R->ReadBoolean()); }, nullptr, false);
    Filer->DefineProperty(
        u"FooterColor"_S,
        [this](TReader* R) {
            // A colour by its name or its number.
            Int64 v = 0;
            // NextValue looks at the kind of the coming value without consuming it, so whichever
            // read follows still finds the value whole.
            if (R->NextValue() == vaIdent) {
                // An unknown name stops the reading with an error. Going on would leave v at 0,
                // which is itself a valid colour, and the footer would silently turn black.
                if (!IdentToColorInt(R->ReadIdent(), v)) throw EReadError(u"Invalid property value"_S);
            } else {
                v = R->ReadInteger();
            }
            // This is the setter that Color of TDBGridFooterParamsVz uses, so a colour read under
            // the flat name is afterwards saved as the footer parameters' own.
            FooterParams()->SetColor(TColor(v));
        },
        nullptr, false);
}

// Runs after the stream has been read, and its order matters. Initial widths, footer columns and
// sort marks are set before the inherited call, which may lay the grid out; a column read with
// Width 120 thus has 120 as its initial width before any stretching. Grouping and sums come after
// it, since they need the finished columns.
void TCustomDBGridVz::Loaded() {
    // Columns that fit the width share it by the widths they were written with.
    if (AutoFitColWidths())
        for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetInitWidth(Columns()->Items(i)->Width());
    // The footers' items read from the stream take their columns before the layout runs, which may
    // tell the grouping of columns changed.
    if (FDataGrouping) FDataGrouping->ColumnsLoaded();
    // The titles read their markers and places while the columns loaded: the sort follows them.
    SetSortMarkedColumns();
    // Calling this any earlier would let the layout change the widths first, and the stretched
    // widths would then be recorded as the initial ones.
    TCustomDBAxisGridVz::Loaded();
    // The grouping levels name their columns and the footers' items take theirs: the columns exist
    // only now. A tree built while the stream was read is built again over them.
    if (FDataGrouping) {
        // This must come before the structure change below, because the tree is rebuilt by the
        // levels' columns. It runs even when grouping is not in force, so the levels are ready if
        // it is switched on later.
        FDataGrouping->ResolveLevelColumns();
        // The footers are summed with the application's handlers, which may free the grid.
        const TGridGroupDataTreeVz::TAliveVz alive(FDataGrouping->GroupDataTree());
        if (FDataGrouping->IsGroupingWorks()) FDataGrouping->ActiveGroupingStructChanged();
        // If a handler freed the grid, FSumList below would be read from a destroyed object. The
        // guard is a local variable, so it can still be asked, and the return touches no member.
        if (!alive) return;
    }
    // Reached with or without grouping. The pointer is tested because a grid may have no sum list
    // at this point.
    if (FSumList) FSumList->ActivateAfterLoading();
}

// ---- the appearance objects ---------------------------------------------------------------------
// A value that follows the grid until set is written only once set (reading it sets it); a font
// only while it does not follow the grid's.

namespace {
using TStoredFn = std::function<bool(TObject*)>;

// Makes a Stored test from a const bool method. C is deduced from the method pointer, so for an
// inherited method it is the class that declares it, and the cast goes to that class. Use it only
// on properties of that class or of classes derived from it.
template <class C>
TStoredFn StoredBy(bool (C::*Flag)() const) {
    // The lambda keeps a copy of the method pointer and gets the object at each call, so one test
    // serves every object of the class.
    return [Flag](TObject* O) { return (static_cast<C*>(O)->*Flag)(); };
}

// The names stand in the enumeration's order, as in the other lists. The array behind an
// initializer_list lives as long as the list object itself, so at namespace scope it remains valid
// for the whole run.
const std::initializer_list<const char*> FillStyleNames = {"cfstDefaultVz", "cfstSolidVz", "cfstGradientVz",
                                                           "cfstThemedVz"};
}  // namespace

void TGridEmptyDataInfoVz::Published(TPublished<TGridEmptyDataInfoVz>& P) {
    using C = TGridEmptyDataInfoVz;
    P.Boolean("Active", &C::Active, &C::SetActive).Default(false);
    P.String("Text", &C::Text, &C::SetText);
    // Font and ParentFont work as a pair: with ParentFont true neither is written, and with false
    // both are, the font first.
    P.Object("Font", &C::Font, &C::SetFont).Stored(TStoredFn([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
}

void THorzDBGridVzScrollBar::Published(TPublished<THorzDBGridVzScrollBar>& P) {
    P.Object("ExtraPanel", &THorzDBGridVzScrollBar::ExtraPanel, &THorzDBGridVzScrollBar::SetExtraPanel);
}

void TDBGridVzScrollBarPanel::Published(TPublished<TDBGridVzScrollBarPanel>& P) {
    using C = TDBGridVzScrollBarPanel;
    // All ten buttons are the default. Leaving out nbDeleteVz writes the other nine names, so a
    // button added to the enumeration later would not appear in a form saved that way.
    P.Set("NavigatorButtons", &C::NavigatorButtons, &C::SetNavigatorButtons,
          {"nbFirstVz", "nbPriorVz", "nbNextVz", "nbLastVz", "nbInsertVz", "nbDeleteVz", "nbEditVz", "nbPostVz",
           "nbCancelVz", "nbRefreshVz"})
        .Default(Int64(TNavButtonSetVz{nbFirstVz, nbPriorVz, nbNextVz, nbLastVz, nbInsertVz, nbDeleteVz, nbEditVz,
                                       nbPostVz, nbCancelVz, nbRefreshVz}
                           .ToBits()));
    // Showing the panel with its usual contents writes Visible alone, because VisibleItems still
    // equals its default of all three items.
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(false);
    P.Set("VisibleItems", &C::VisibleItems, &C::SetVisibleItems,
          {"gsbiRecordsInfoVz", "gsbiNavigator", "gsbiSelAggregationInfoVz"})
        .Default(Int64(TGridSBItemsVz{gsbiRecordsInfoVz, gsbiNavigator, gsbiSelAggregationInfoVz}.ToBits()));
}

void TDBGridParamsBaseVz::Published(TPublished<TDBGridParamsBaseVz>& P) {
    using C = TDBGridParamsBaseVz;
    P.Object("Font", &C::Font, &C::SetFont).Stored(TStoredFn([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Enum("FillStyle", &C::FillStyle, &C::SetFillStyle, FillStyleNames).Default(cfstDefaultVz);
    // The default is the value clDefault itself, so a line colour set back to clDefault disappears
    // from the form again.
    P.Integer("HorzLineColor", &C::HorzLineColor, &C::SetHorzLineColor)
        .Default(clDefault)
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Integer("VertLineColor", &C::VertLineColor, &C::SetVertLineColor)
        .Default(clDefault)
        .Idents(ColorIntToIdent, IdentToColorInt);
    // No fixed default would do here: with Default(true), a chosen true would be dropped and the
    // setting would go back to following the grid. Once set, true and false are both written.
    P.Boolean("HorzLines", &C::HorzLines, &C::SetHorzLines).Stored(StoredBy(&C::HorzLinesStored));
    P.Boolean("VertLines", &C::VertLines, &C::SetVertLines).Stored(StoredBy(&C::VertLinesStored));
}

void TDBGridLinedParamsVz::Published(TPublished<TDBGridLinedParamsVz>& P) {
    using C = TDBGridLinedParamsVz;
    P.Integer("Color", &C::Color, &C::SetColor).Stored(StoredBy(&C::ColorStored)).Idents(ColorIntToIdent, IdentToColorInt);
}

void TDBGridTitleParamsVz::Published(TPublished<TDBGridTitleParamsVz>& P) {
    using C = TDBGridTitleParamsVz;
    P.Boolean("BorderInFillStyle", &C::BorderInFillStyle, &C::SetBorderInFillStyle).Default(false);
    P.Boolean("MultiTitle", &C::MultiTitle, &C::SetMultiTitle).Default(false);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Integer("SecondColor", &C::SecondColor, &C::SetSecondColor)
        .Stored(StoredBy(&C::SecondColorStored))
        .Idents(ColorIntToIdent, IdentToColorInt);
    // The flag decides and not the style, so whether smstDefaultVz is written also depends on
    // SortMarkerStyleStored alone.
    P.Enum("SortMarkerStyle", &C::SortMarkerStyle, &C::SetSortMarkerStyle,
           {"smstDefaultVz", "smstClassicVz", "smstFrameVz", "smst3DFrameVz", "smstSolidVz", "smstThemeDefinedVz"})
        .Stored(StoredBy(&C::SortMarkerStyleStored));
    // The resting value is 10 here, not 0. A margin of 10 is left out and a margin of 0 is
    // written, and the same holds for one that came in through the flat VTitleMargin name.
    P.Integer("VTitleMargin", &C::VTitleMargin, &C::SetVTitleMargin).Default(10);
}

void TDBGridIndicatorParamsVz::Published(TPublished<TDBGridIndicatorParamsVz>& P) {
    using C = TDBGridIndicatorParamsVz;
    // A step of 1 is the resting value and is left out; a step of 5 is written.
    P.Integer("RecNoShowStep", &C::RecNoShowStep, &C::SetRecNoShowStep).Default(1);
}

void TDBGridFooterParamsVz::Published(TPublished<TDBGridFooterParamsVz>& P) {
    using C = TDBGridFooterParamsVz;
    // ColorSet is asked instead of comparing colours, so a footer colour that was set is kept even
    // if it equals the one the footer would show anyway.
    P.Integer("Color", [](C* F) { return F->Color(); }, &C::SetColor)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->ColorSet(); }))
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
}

void TGridTreeViewParamsVz::Published(TPublished<TGridTreeViewParamsVz>& P) {
    using C = TGridTreeViewParamsVz;
    P.Enum("GlyphStyle", &C::GlyphStyle, &C::SetGlyphStyle,
           {"tvgsDefaultVz", "tvgsClassicVz", "tvgsThemedVz", "tvgsExplorerThemedVz"})
        .Default(tvgsDefaultVz);
    P.Boolean("ShowTreeLines", &C::ShowTreeLines, &C::SetShowTreeLines).Default(true);
}

// The background picture's settings of the grid engine and the data grid's own, all published here.
void TDBGridBackgroundDataVz::Published(TPublished<TDBGridBackgroundDataVz>& P) {
    using C = TDBGridBackgroundDataVz;
    P.Integer("HorzMargin", &C::HorzMargin, &C::SetHorzMargin).Default(0);
    P.Object("Picture", &C::Picture, &C::SetPicture);
    // The first nine names run row by row, three to a row, which puts the default ipCenterCenterVz
    // at position 4 counted from 0. The five that follow scale or repeat the picture. A new
    // placement has to go where the enumeration has it.
    P.Enum("Placement", &C::Placement, &C::SetPlacement,
           {"ipTopLeftVz", "ipTopCenterVz", "ipTopRightVz", "ipCenterLeftVz", "ipCenterCenterVz", "ipCenterRightVz",
            "ipBottomLeftVz", "ipBottomCenterVz", "ipBottomRightVz", "ipFillVz", "ipReduceFitVz", "ipFitVz",
            "ipStretchVz", "ipTileVz"})
        .Default(ipCenterCenterVz);
    P.Integer("VertMargin", &C::VertMargin, &C::SetVertMargin).Default(0);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(false);
    P.Boolean("ExcludeTitle", &C::ExcludeTitle, &C::SetExcludeTitle).Default(false);
    P.Boolean("ExcludeIndicator", &C::ExcludeIndicator, &C::SetExcludeIndicator).Default(false);
    P.Boolean("ExcludeFooter", &C::ExcludeFooter, &C::SetExcludeFooter).Default(false);
}

// The line settings of the grid engine and of the data-aware grids, all published here.
void TDBGridLineParamsVz::Published(TPublished<TDBGridLineParamsVz>& P) {
    using C = TDBGridLineParamsVz;
    // Gives the five colours the same default and the same conversion to and from names. P is
    // captured by reference, which is sound because the helper is used only inside this method.
    auto colour = [&P](const char* Name, TColor (C::*Get)() const, void (C::*Set)(TColor)) {
        P.Integer(Name, Get, Set).Default(clDefault).Idents(ColorIntToIdent, IdentToColorInt);
    };
    colour("BrightColor", &C::BrightColor, &C::SetBrightColor);
    colour("DarkColor", &C::DarkColor, &C::SetDarkColor);
    colour("DataHorzColor", &C::DataHorzColor, &C::SetDataHorzColor);
    colour("DataVertColor", &C::DataVertColor, &C::SetDataVertColor);
    colour("DataBoundaryColor", &C::DataBoundaryColor, &C::SetDataBoundaryColor);
    P.Enum("ColorScheme", &C::ColorScheme, &C::SetColorScheme,
           {"glcsDefaultVz", "glcsClassicVz", "glcsFlatVz", "glcsThemedVz"})
        .Default(glcsDefaultVz);
    // Like the line switches of the parameter objects, these are written by their flags, so a
    // deliberate false survives just as a deliberate true does.
    P.Boolean("DataHorzLines", &C::DataHorzLines, &C::SetDataHorzLines).Stored(StoredBy(&C::DataHorzLinesStored));
    P.Boolean("DataVertLines", &C::DataVertLines, &C::SetDataVertLines).Stored(StoredBy(&C::DataVertLinesStored));
    P.Boolean("GridBoundaries", &C::GridBoundaries, &C::SetGridBoundaries).Default(false);
    // The grid registers GridLineParams after OptionsVz, so a style found in the stream is applied
    // after dghExtendVertLines and has the last word. dessGradiendVz is left out, while dessNonVz
    // is written.
    P.Enum("VertEmptySpaceStyle", &C::VertEmptySpaceStyle, &C::SetVertEmptySpaceStyle,
           {"dessNonVz", "dessSolidVz", "dessGradiendVz"})
        .Default(dessGradiendVz);
    P.Enum("HorzEmptySpaceStyle", &C::HorzEmptySpaceStyle, &C::SetHorzEmptySpaceStyle,
           {"deshNonVz", "deshExtendTitleWideSpaceVz", "deshExtendGridWideSpaceVz"})
        .Default(deshNonVz);
}

// A form that holds a data grid names its class when it is read.
namespace {
// The constant exists only for its initialiser, which registers the class at program start, before
// a form can be read. RegisterClass therefore has to work during static initialisation, when other
// files' globals may not be built yet.
const bool DBGridClassRegistered = [] {
    RegisterClass(TDBGridVz::StaticClass());
    return true;
}();
}  // namespace

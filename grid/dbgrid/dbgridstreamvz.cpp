// The data grid in a component stream: what a form holds of the grid (its columns with their
// widths, footers and filters, the column defaults, the grouping, the filter row, the search
// panel, the row and detail panels, the sum list and the footer rows) and what the grid does once
// such a stream has been read.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/columnfiltervz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/gui/colorprops.h"
#include "platform/rtl/filer.h"

#include <algorithm>
#include <functional>

void TColumnVz::Published(TPublished<TColumnVz>& P) {
    using C = TColumnVz;
    using TStoredFn = std::function<bool(TObject*)>;
    // An assigned width is kept only where it is not what the column would answer anyway.
    P.Integer("Width", &C::GetWidth, &C::SetWidth).Stored(TStoredFn([](TObject* O) {
        auto* c = static_cast<C*>(O);
        return c->WidthAssigned() && c->Width() != c->DefaultWidth();
    }));
    P.Integer("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(0);
    P.Integer("MaxWidth", &C::MaxWidth, &C::SetMaxWidth).Default(0);
    P.Boolean("AutoFitColWidth", &C::AutoFitColWidth, &C::SetAutoFitColWidth).Default(true);
    P.Boolean("HideDuplicates", &C::HideDuplicates, &C::SetHideDuplicates).Default(false);
    P.Object("Footer", &C::Footer, &C::SetFooter);
    P.Object("Footers", &C::Footers, &C::SetFooters);
    P.Object("STFilter", &C::GetSTFilter, &C::SetSTFilter);
    // The place of the column on a row panel's lines (written where it is not the first line, one
    // high); a line before the first or a height under one line reads as the first line, one high.
    P.Integer("InRowLinePos", &C::InRowLinePos, [](C* Col, int V) { Col->SetInRowLinePos(std::max(0, V)); })
        .Default(0);
    P.Integer("InRowLineHeight", &C::InRowLineHeight, [](C* Col, int V) { Col->SetInRowLineHeight(std::max(1, V)); })
        .Default(1);
}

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
    P.Set("AllowedSelections", &C::AllowedSelections, &C::SetAllowedSelections,
          {"gstRecordBookmarks", "gstRectangle", "gstColumns", "gstAll", "gstNon"})
        .Default(Int64(TDBGridVzAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll}.ToBits()));
    P.Boolean("AutoFitColWidths", &C::AutoFitColWidths, &C::SetAutoFitColWidths).Default(false);
    P.Integer("MinAutoFitWidth", &C::MinAutoFitWidth, &C::SetMinAutoFitWidth).Default(0);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Boolean("RowSizingAllowed", &C::RowSizingAllowed, &C::SetRowSizingAllowed).Default(false);
    P.Integer("FrozenCols", &C::FrozenCols, &C::SetFrozenCols).Default(0);
    P.Boolean("TryUseMemTableInt", &C::TryUseMemTableInt, &C::SetTryUseMemTableInt).Default(true);
    P.Object("ColumnDefValues", &C::ColumnDefValues, [](C* G, TColumnDefValuesVz* Value) {
        if (Value && Value != G->ColumnDefValues()) G->ColumnDefValues()->Assign(Value);
    });
    // Columns built from the data set's fields are not the form's: only customised ones are kept.
    P.Object("Columns", &C::Columns).Stored(TStoredFn([](TObject* O) {
        return static_cast<C*>(O)->Columns()->State() == csCustomized;
    }));
    P.Object("DataGrouping", &C::DataGrouping, &C::SetDataGrouping);
    P.Integer("FooterRowCount", &C::FooterRowCount, &C::SetFooterRowCount).Default(0);
    P.Object("RowDetailPanel", &C::RowDetailPanel, &C::SetRowDetailPanel);
    P.Object("RowPanel", &C::RowPanel, &C::SetRowPanel);
    P.Object("SearchPanel", &C::SearchPanel);
    P.Object("STFilter", &C::STFilter);
    P.Object("SumList", &C::SumList, &C::SetSumList);
}

void TDBGridVz::DefineProperties(TFiler* Filer) {
    TCustomDBGridVz::DefineProperties(Filer);
    // Read, never written: the title and footer settings now live in their parameter objects.
    auto integer = [Filer](const char* Name, std::function<void(int)> Set) {
        Filer->DefineProperty(
            QString::fromLatin1(Name), [Set](TReader* R) { Set(static_cast<int>(R->ReadInteger())); }, nullptr, false);
    };
    integer("TitleHeight", [this](int V) { TitleParams()->SetRowHeight(V); });
    integer("TitleLines", [this](int V) { TitleParams()->SetRowLines(V); });
    integer("VTitleMargin", [this](int V) { TitleParams()->SetVTitleMargin(V); });
    Filer->DefineProperty(
        u"UseMultiTitle"_S, [this](TReader* R) { TitleParams()->SetMultiTitle(R->ReadBoolean()); }, nullptr, false);
    Filer->DefineProperty(
        u"FooterColor"_S,
        [this](TReader* R) {
            // A colour by its name or its number.
            Int64 v = 0;
            if (R->NextValue() == vaIdent) {
                if (!IdentToColorInt(R->ReadIdent(), v)) throw EReadError(u"Invalid property value"_S);
            } else {
                v = R->ReadInteger();
            }
            FooterParams()->SetColor(TColor(v));
        },
        nullptr, false);
}

void TCustomDBGridVz::Loaded() {
    TCustomDBAxisGridVz::Loaded();
    // The grouping levels name their columns and the footers' items take theirs: the columns exist
    // only now. A tree built while the stream was read is built again over them.
    if (FDataGrouping) {
        FDataGrouping->ResolveLevelColumns();
        if (FDataGrouping->IsGroupingWorks()) FDataGrouping->ActiveGroupingStructChanged();
    }
    if (FSumList) FSumList->ActivateAfterLoading();
}

// A form that holds a data grid names its class when it is read.
namespace {
const bool DBGridClassRegistered = [] {
    RegisterClass(TDBGridVz::StaticClass());
    return true;
}();
}  // namespace

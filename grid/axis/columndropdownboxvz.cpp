/*
 * Holds the drop-down list settings of a bar and, further down, the bar's own half of the
 * arrangement. The settings object keeps plain values such as rows, width and options, while the
 * list's columns and column defaults live in the owning bar and are reached through its
 * lookup-grid interface. There a Create flag of true makes the object on first use and false only
 * looks, which is how the streaming tests ask. The list box comes from a factory, also on first
 * use, and receives the options as they stand at that moment. SetLookupGridOptions writes both the
 * settings and the box, so the two agree afterwards.
 */
#include "grid/axis/columndropdownboxvz.h"

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/specrowvz.h"
#include "platform/db/datasource.h"

#include <algorithm>
#include <functional>

TColumnDropDownBoxVz::TColumnDropDownBoxVz(TAxisBarVz* AOwner) : FOwner(AOwner) {
    FSpecRow = New<TSpecRowVz>(this);
}

TColumnDropDownBoxVz::~TColumnDropDownBoxVz() {
    // The special row made in the constructor belongs to this object and goes with it.
    if (FSpecRow) FSpecRow->Free();
}

TPersistent* TColumnDropDownBoxVz::GetOwner() { return FOwner; }

String TColumnDropDownBoxVz::GetNamePath() {
    const String owner = FOwner ? FOwner->GetNamePath() : String();
    return owner.isEmpty() ? u"DropDownBox"_S : owner + u".DropDownBox"_S;
}

void TColumnDropDownBoxVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumnDropDownBoxVz*>(Source);
    // A null source fails the cast as well, so it also ends up in the inherited Assign.
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The fields are copied directly because their setters only store the value; nothing is
    // notified here.
    FAlign = s->FAlign;
    FAutoDrop = s->FAutoDrop;
    FAutoFitColWidths = s->FAutoFitColWidths;
    FRows = s->FRows;
    FWidth = s->FWidth;
    FSizable = s->FSizable;
    FShowTitles = s->FShowTitles;
    FUseMultiTitle = s->FUseMultiTitle;
    FOptions = s->FOptions;
    if (ILookupGridOwnerVz* own = LookupGridOwner()) {
        // The source is asked with false, so copying from it does not make defaults in it. When it
        // has none, the defaults of this bar stay as they are.
        if (TAxisBarDefValuesVz* d = s->LookupGridOwner() ? s->LookupGridOwner()->GetLookupGridColumnDefValues(false) : nullptr)
            own->GetLookupGridColumnDefValues(true)->Assign(d);
        // IsColumnsStored has already found the source's collection, so Columns() makes nothing
        // new in it. In the other case the own collection is emptied only if it exists.
        if (s->IsColumnsStored()) own->GetLookupGridColumns(true)->Assign(s->Columns());
        else if (TGridAxisBarsVz* c = own->GetLookupGridColumns(false)) c->Clear();
    }
    // This goes through the setter, unlike the fields above, because a changed source must notify
    // the bar. It comes last, so the bar is told when the other settings are already in place.
    SetListSource(s->FListSource);
}

TGridAxisBarsVz* TColumnDropDownBoxVz::Columns() {
    ILookupGridOwnerVz* o = LookupGridOwner();
    // Asking for the columns makes the collection; use GetLookupGridColumns(false) to find out
    // whether there is one.
    return o ? o->GetLookupGridColumns(true) : nullptr;
}

void TColumnDropDownBoxVz::SetColumns(TGridAxisBarsVz* Value) {
    TGridAxisBarsVz* c = Columns();
    // The bar keeps its own collection and takes over only the contents of Value. Null, or the
    // bar's own collection handed back, changes nothing.
    if (c && Value && Value != c) c->Assign(Value);
}

TAxisBarDefValuesVz* TColumnDropDownBoxVz::ColumnDefValues() {
    ILookupGridOwnerVz* o = LookupGridOwner();
    return o ? o->GetLookupGridColumnDefValues(true) : nullptr;
}

void TColumnDropDownBoxVz::SetColumnDefValues(TAxisBarDefValuesVz* Value) {
    TAxisBarDefValuesVz* d = ColumnDefValues();
    if (d && Value && Value != d) d->Assign(Value);
}

bool TColumnDropDownBoxVz::IsColumnsStored() {
    ILookupGridOwnerVz* o = LookupGridOwner();
    // Looks without creating, so that asking whether there is something to write does not itself
    // make a collection.
    TGridAxisBarsVz* c = o ? o->GetLookupGridColumns(false) : nullptr;
    return c && c->State() == csCustomized;
}

void TColumnDropDownBoxVz::SetListFieldNames(const String& Value) {
    if (FListFieldNames == Value) return;
    FListFieldNames = Value;
    if (FOwner) FOwner->NotifyChanged(false);
}

void TColumnDropDownBoxVz::SetListSource(TDataSource* Value) {
    if (FListSource == Value) return;
    FListSource = Value;
    // The owner is told only after the field has changed, and not at all when the same source is
    // set again.
    if (FOwner) FOwner->NotifyChanged(false);
}

String TColumnDropDownBoxVz::GetLikeWildcardForSeveralCharacters() {
    TDataSet* list = FListSource ? FListSource->DataSet() : nullptr;
    if (list && DataSetLikeWildcardRoutine()) {
        const String own = DataSetLikeWildcardRoutine()(list);
        // An empty answer counts as no answer, and the "*" below stands.
        if (!own.isEmpty()) return own;
    }
    return u"*"_S;
}

String TColumnDropDownBoxVz::GetActualListField() {
    // For "CustNo;Name" the separator is at 6 and the result is "CustNo". Without a separator the
    // whole text is the field, and a text that begins with one gives an empty result.
    const int i = FListFieldNames.indexOf(u';');
    return (i < 0 ? FListFieldNames : FListFieldNames.left(i)).trimmed();
}

void TColumnDropDownBoxVz::Published(TPublished<TColumnDropDownBoxVz>& P) {
    using T = TColumnDropDownBoxVz;
    P.Object("Columns", &T::Columns, &T::SetColumns)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->IsColumnsStored(); }));
    // Written once the bar made them (the stream holds those that differ from fresh defaults).
    P.Object("ColumnDefValues", &T::ColumnDefValues, &T::SetColumnDefValues)
        .Stored(std::function<bool(TObject*)>([](TObject* o) {
            ILookupGridOwnerVz* own = static_cast<T*>(o)->LookupGridOwner();
            return own && own->GetLookupGridColumnDefValues(false);
        }));
    // The defaults given here must equal the initial values of the fields in the header: a value
    // equal to its default is left out of the stream, and a reader then relies on what
    // construction set.
    P.Boolean("AutoFitColWidths", &T::AutoFitColWidths, &T::SetAutoFitColWidths).Default(1);
    P.String("ListFieldNames", &T::ListFieldNames, &T::SetListFieldNames);
    P.Boolean("ListSourceAutoFilter", &T::ListSourceAutoFilter, &T::SetListSourceAutoFilter).Default(0);
    P.Enum("ListSourceAutoFilterType", &T::ListSourceAutoFilterType, &T::SetListSourceAutoFilterType,
           {"lsftBeginsWithVz", "lsftContainsVz"})
        .Default(lsftBeginsWithVz);
    P.Component("ListSource", &T::ListSource, &T::SetListSource);
    P.Set("Options", &T::Options, &T::SetOptions,
          {"dlgColumnResizeVz", "dlgColLinesVz", "dlgRowLinesVz", "dlgAutoSortMarkingVz", "dlgMultiSortMarkingVz",
           "dlgAutoFitRowHeightVz"})
        .Default(static_cast<::Int64>(TDBLookupGridVzOptions{dlgColLinesVz}.ToBits()));
    P.Boolean("SortLocal", &T::SortLocal, &T::SetSortLocal).Default(0);
    P.Boolean("UseMultiTitle", &T::UseMultiTitle, &T::SetUseMultiTitle).Default(0);
}

// ================================================================================================
// The bar's side: the open list's columns and column defaults, made on first use

TGridAxisBarsVz* TAxisBarVz::GetLookupGridColumns(bool Create) {
    if (!FDropDownColumns && Create) {
        // The collection makes TDropDownBoxColumnVz items. It is created with a null argument and
        // then tied to the settings object, which thus serves as its bar owner.
        FDropDownColumns = New<TGridAxisBarsVz>(nullptr, TDropDownBoxColumnVz::StaticClass());
        FDropDownColumns->SetBarOwner(FDropDownBox);
    }
    return FDropDownColumns;
}

IAxisGridDataListVz* TAxisBarVz::DataListBox() {
    // Without a factory, or when the factory gives nothing, the result is null and the next call
    // tries again. Callers must therefore handle null.
    if (!FDataListBox && AxisGridDataListFactory()) {
        FDataListBox = AxisGridDataListFactory()(nullptr);
        if (FDataListBox) {
            TWinControl* box = FDataListBox->ListControl();
            box->SetName(u"DropDownBox"_S);
            box->SetVisible(false);
            FDataListBox->SetBarsOwner(FDropDownBox);
            // Options set before the box existed reach it here.
            FDataListBox->SetOptions(FDropDownBox->Options());
        }
    }
    return FDataListBox.get();
}

TWinControl* TAxisBarVz::GetLookupGrid() {
    // Asking for the grid makes the list box if it can be made.
    IAxisGridDataListVz* box = DataListBox();
    return box ? box->LookupGrid() : nullptr;
}

TDBLookupGridVzOptions TAxisBarVz::GetLookupGridOptions() {
    // Reading does not make the box; until there is one, the settings answer.
    return FDataListBox ? FDataListBox->Options() : FDropDownBox->Options();
}

void TAxisBarVz::SetLookupGridOptions(TDBLookupGridVzOptions Value) {
    // The settings are written first, so a box made by the next line already starts with Value,
    // and the value is kept when no box can be made.
    FDropDownBox->SetOptions(Value);
    if (IAxisGridDataListVz* box = DataListBox()) box->SetOptions(Value);
}

namespace {
// An event of the list box's grid, or the bar's stand-in while no box can be made.
template <class E>
E& BoxEvent(IAxisGridDataListVz* Box, E& (IAxisGridDataListVz::*Of)(), E& StandIn) {
    // A reference is returned, so a handler assigned through the OnDropDownBox accessors lands in
    // the event itself. Their use of DataListBox() means that even reading an event makes the box.
    return Box ? (Box->*Of)() : StandIn;
}
}  // namespace

TCheckTitleVzBtnEvent& TAxisBarVz::OnDropDownBoxCheckButton() {
    return BoxEvent(DataListBox(), &IAxisGridDataListVz::CheckButtonEvent, FNoBoxEvents.CheckButton);
}
TDrawColumnVzCellEvent& TAxisBarVz::OnDropDownBoxDrawColumnCell() {
    return BoxEvent(DataListBox(), &IAxisGridDataListVz::DrawColumnCellEvent, FNoBoxEvents.DrawColumnCell);
}
TGetCellVzParamsEvent& TAxisBarVz::OnDropDownBoxGetCellParams() {
    return BoxEvent(DataListBox(), &IAxisGridDataListVz::GetCellParamsEvent, FNoBoxEvents.GetCellParams);
}
TNotifyEvent& TAxisBarVz::OnDropDownBoxSortMarkingChanged() {
    return BoxEvent(DataListBox(), &IAxisGridDataListVz::SortMarkingChangedEvent, FNoBoxEvents.SortMarkingChanged);
}
TTitleVzBtnClickEvent& TAxisBarVz::OnDropDownBoxTitleBtnClick() {
    return BoxEvent(DataListBox(), &IAxisGridDataListVz::TitleBtnClickEvent, FNoBoxEvents.TitleBtnClick);
}

TAxisBarDefValuesVz* TAxisBarVz::GetLookupGridColumnDefValues(bool Create) {
    if (!FDropDownColumnDefValues && Create) {
        const TAxisBarDefValuesFactoryVz& make = DropDownListColumnDefValuesFactory();
        // A registered factory may supply another kind of defaults object; without one the plain
        // class is used.
        FDropDownColumnDefValues = make ? make() : New<TAxisBarDefValuesVz>();
    }
    return FDropDownColumnDefValues;
}

// ================================================================================================
// A column of the open list

void TDropDownBoxColumnVz::Assign(TPersistent* Source) {
    TBaseColumnVz::Assign(Source);
    // The width is taken from any base column, not just from one of this class, and passes through
    // SetWidth for its lower limit and its notification.
    if (auto* s = dynamic_cast<TBaseColumnVz*>(Source)) SetWidth(s->GetWidth());
}

void TDropDownBoxColumnVz::SetWidth(int Value) {
    // Limiting comes before the comparison: -5 on a column of width 0 becomes 0 and notifies
    // nobody.
    Value = std::max(0, Value);
    if (FWidth == Value) return;
    FWidth = Value;
    NotifyChanged(false);
}

void TDropDownBoxColumnVz::Published(TPublished<TDropDownBoxColumnVz>& P) {
    P.Integer("Width", &TDropDownBoxColumnVz::Width, &TDropDownBoxColumnVz::SetWidth).Default(0);
}

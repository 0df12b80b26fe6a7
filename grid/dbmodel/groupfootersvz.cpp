/*
 * Computes and formats group footer values for a grid: each footer holds one item per grid column,
 * and an item sums, averages, counts, takes extremes of or labels its column's values. Values go
 * through three steps: records are aggregated into an accumulator, child group accumulators are
 * combined into the parent's, and a finalised copy becomes the shown value. Accumulators stay raw,
 * so a parent can be summed from its groups without rereading their records. Settings an item
 * lacks are looked up in its footer, then in the group level or grouping object. Changes travel
 * the same way up, as a repaint, a value change or a structure change.
 */
#include "grid/dbmodel/groupfootersvz.h"

#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/groupfootersrowsvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

namespace {

// A null column counts as not in the collection. UpdateColumnItems relies on this to drop items
// that are bound to no column.
bool ColumnInCollection(TCollection* Columns, TPersistent* Column) {
    if (!Column) return false;
    for (int I = 0; I < Columns->Count(); ++I)
        if (Columns->Items(I) == Column) return true;
    return false;
}

// Gives an empty string when the column does not provide the grouping interface, so callers can
// compare and store the name without a null check.
String ColumnFieldName(TPersistent* Column) {
    IDataGroupsColumnVz* C = DataGroupsColumnVz(Column);
    return C ? C->GroupingFieldName() : String();
}

// Returns null for the kinds without a function name (none, static text, custom), and
// ConvertToDisplayText then adds no prefix even when function names are switched on.
const char16_t* FunctionNamePrefix(TGroupFooterValueTypeVz T) {
    switch (T) {
    case gfvSumVz: return u"Sum = ";
    case gfvAvgVz: return u"Avg = ";
    case gfvCountVz: return u"Cnt = ";
    case gfvMaxVz: return u"Max = ";
    case gfvMinVz: return u"Min = ";
    default: return nullptr;
    }
}

// The grouping object of the footers or column items an item is being made for (its collection
// takes it only after it is made).
TGridDataGroupsVz* FootersMasterGroups(TCollection* Footers) {
    // The cast is unchecked, so a footer may only be created in a TGridDataGroupFootersVz
    // collection. A null collection gives no grouping object.
    auto* C = static_cast<TGridDataGroupFootersVz*>(Footers);
    return C ? C->GetMasterGroups() : nullptr;
}

TGridDataGroupsVz* ItemsMasterGroups(TCollection* Items) {
    auto* C = static_cast<TGridDataGroupFooterColumnItemsVz*>(Items);
    return C && C->Footer() ? C->Footer()->MasterGroups() : nullptr;
}

}  // namespace

// ---- TGridDataGroupFootersDefValuesVz ----

void TGridDataGroupFootersDefValuesVz::Published(TPublished<TGridDataGroupFootersDefValuesVz>& P) {
    using C = TGridDataGroupFootersDefValuesVz;
    P.Boolean("ShowFunctionName", &C::ShowFunctionName, &C::SetShowFunctionName).Default(false);
    P.Boolean("RunTimeCustomizable", &C::RunTimeCustomizable, &C::SetRunTimeCustomizable).Default(false);
}

void TGridDataGroupFootersDefValuesVz::Assign(TPersistent* Source) {
    if (auto* S = dynamic_cast<TGridDataGroupFootersDefValuesVz*>(Source)) {
        // Going through the setters lets a changed ShowFunctionName reach the grouping object;
        // copying the fields would leave the footers showing the old text.
        SetShowFunctionName(S->ShowFunctionName());
        SetRunTimeCustomizable(S->RunTimeCustomizable());
        return;
    }
    inherited::Assign(Source);
}

void TGridDataGroupFootersDefValuesVz::SetShowFunctionName(bool Value) {
    if (FShowFunctionName == Value) return;
    FShowFunctionName = Value;
    // These defaults may exist without a grouping object, in which case there is nobody to tell.
    if (FDataGroups) FDataGroups->FooterValuesChanged();
}

// ---- TGridDataGroupFooterColumnItemVz ----

void TGridDataGroupFooterColumnItemVz::Published(TPublished<TGridDataGroupFooterColumnItemVz>& P) {
    using C = TGridDataGroupFooterColumnItemVz;
    P.Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames)
        .Default(taRightJustify);
    // The Stored predicates keep inherited settings out of the saved layout: a colour or font is
    // written only when the parent's is not used, and the two customisable flags only when their
    // own Stored flag is set. A reloaded item therefore goes on following its footer.
    GroupModelColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Stored(TGroupStoredFnVz([](TObject* O) {
        return !static_cast<C*>(O)->ParentColor();
    })));
    P.String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
    P.Object("Font", &C::FontObject, &C::SetFontObject).Stored(TGroupStoredFnVz([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true);
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Boolean("RunTimeCustomizable", &C::RunTimeCustomizable, &C::SetRunTimeCustomizable)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->RunTimeCustomizableStored(); }));
    P.Boolean("RunTimeCustomizableStored", &C::RunTimeCustomizableStored, &C::SetRunTimeCustomizableStored).Default(false);
    P.Boolean("ShowFunctionName", &C::ShowFunctionName, &C::SetShowFunctionName)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->ShowFunctionNameStored(); }));
    P.Boolean("ShowFunctionNameStored", &C::ShowFunctionNameStored, &C::SetShowFunctionNameStored).Default(false);
    P.String("Text", &C::Text, &C::SetText);
    P.Enum("ValueType", &C::ValueType, &C::SetValueType,
           {"gfvNonVz", "gfvSumVz", "gfvAvgVz", "gfvCountVz", "gfvMaxVz", "gfvMinVz", "gfvStaticTextVz", "gfvCustomVz"})
        .Default(gfvNonVz);
}

TGridDataGroupFooterColumnItemVz::TGridDataGroupFooterColumnItemVz(TCollection* Collection)
    : TCollectionItem(Collection),
      TGroupLookPartVz(NewGroupLookVz(ItemsMasterGroups(Collection), [this] { InvalidateGrid(); })) {}

// An item's look falls back to its footer, whose own defaults come from the group level or the
// grouping object. Without a footer there is nothing to inherit, so the item's own colour is used.
TColor TGridDataGroupFooterColumnItemVz::ParentLookColor() const { return Footer() ? Footer()->Color() : Look().OwnColor(); }

TFont* TGridDataGroupFooterColumnItemVz::ParentLookFont() const { return Footer() ? Footer()->Font() : nullptr; }

TGridDataGroupFooterColumnItemVz::~TGridDataGroupFooterColumnItemVz() = default;

void TGridDataGroupFooterColumnItemVz::Assign(TPersistent* Source) {
    auto* S = dynamic_cast<TGridDataGroupFooterColumnItemVz*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    // The column and field name are not copied: the item stays bound to its own column and takes
    // over only the settings. The fields are written directly, so a single ValuesChanged at the
    // end reports them together.
    FAlignment = S->FAlignment;
    Look().Assign(S->Look());
    FDisplayFormat = S->FDisplayFormat;
    FValueType = S->FValueType;
    FShowFunctionName = S->FShowFunctionName;
    FShowFunctionNameStored = S->FShowFunctionNameStored;
    FRunTimeCustomizable = S->FRunTimeCustomizable;
    ValuesChanged();
}

TGridDataGroupFooterVz* TGridDataGroupFooterColumnItemVz::Footer() const {
    auto* C = static_cast<TGridDataGroupFooterColumnItemsVz*>(Collection());
    return C ? C->Footer() : nullptr;
}

TGridDataGroupsVz* TGridDataGroupFooterColumnItemVz::MasterGroups() const {
    return Footer() ? Footer()->MasterGroups() : nullptr;
}

void TGridDataGroupFooterColumnItemVz::SetAlignment(TAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    // Alignment, like the display format, affects only how a value is drawn, so a repaint is
    // enough. The value type and the text change what is aggregated and go through ValuesChanged
    // instead.
    InvalidateGrid();
}

void TGridDataGroupFooterColumnItemVz::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat == Value) return;
    FDisplayFormat = Value;
    InvalidateGrid();
}

void TGridDataGroupFooterColumnItemVz::SetValueType(TGroupFooterValueTypeVz Value) {
    if (FValueType == Value) return;
    FValueType = Value;
    ValuesChanged();
}

void TGridDataGroupFooterColumnItemVz::SetText(const String& Value) {
    if (FText == Value) return;
    FText = Value;
    // Static text is put into the accumulator as the footer's value, so new text shows only after
    // the values are worked out again; a repaint would draw the old one.
    ValuesChanged();
}

// The item's own flag counts once it is marked as stored, or when there is no footer to ask.
// Otherwise the footer answers, and it in turn falls back to the grouping object's
// FootersDefValues.
bool TGridDataGroupFooterColumnItemVz::ShowFunctionName() const {
    if (FShowFunctionNameStored || !Footer()) return FShowFunctionName;
    return Footer()->ShowFunctionName();
}

void TGridDataGroupFooterColumnItemVz::SetShowFunctionName(bool Value) {
    // An equal value is ignored only if it is already the item's own. If the footer says true and
    // the item inherits that, setting true still marks it as stored, so a later change of the
    // footer no longer affects the item.
    if (FShowFunctionNameStored && FShowFunctionName == Value) return;
    FShowFunctionName = Value;
    FShowFunctionNameStored = true;
    InvalidateGrid();
}

void TGridDataGroupFooterColumnItemVz::SetShowFunctionNameStored(bool Value) {
    if (FShowFunctionNameStored == Value) return;
    FShowFunctionNameStored = Value;
    // Taking over the footer's current value means that switching to an own setting does not
    // change the shown text by itself; the two can differ only from then on.
    if (Footer()) FShowFunctionName = Footer()->ShowFunctionName();
    ValuesChanged();
}

bool TGridDataGroupFooterColumnItemVz::RunTimeCustomizable() const {
    return FRunTimeCustomizable.Value(DefaultRunTimeCustomizable());
}

void TGridDataGroupFooterColumnItemVz::SetRunTimeCustomizable(bool Value) { FRunTimeCustomizable.Set(Value); }

void TGridDataGroupFooterColumnItemVz::SetRunTimeCustomizableStored(bool Value) {
    FRunTimeCustomizable.SetStored(Value, DefaultRunTimeCustomizable());
}

bool TGridDataGroupFooterColumnItemVz::DefaultRunTimeCustomizable() const {
    return Footer() ? Footer()->RunTimeCustomizable() : false;
}

TField* TGridDataGroupFooterColumnItemVz::Field() const {
    IDataGroupsColumnVz* C = DataGroupsColumnVz(FColumn);
    return C ? C->GroupingField() : nullptr;
}

void TGridDataGroupFooterColumnItemVz::InvalidateGrid() {
    if (Footer()) Footer()->InvalidateGrid();
}

void TGridDataGroupFooterColumnItemVz::ValuesChanged() {
    // The collection passes this on to the footer, its footers collection and the grouping object.
    // An item outside a collection changes silently.
    if (auto* C = static_cast<TGridDataGroupFooterColumnItemsVz*>(Collection())) C->FooterValuesChanged();
}

String TGridDataGroupFooterColumnItemVz::GetDisplayName() {
    if (!Footer()) return inherited::GetDisplayName();
    String S = Footer()->DisplayName();
    String F = ColumnFieldName(FColumn);
    // The field name tells apart the items of one footer. With a grid named Grid1, the item for
    // field Price in the grouping object's first footer reads
    // "Grid1.DataGrouping.Footers[0][Price]".
    if (!F.isEmpty()) S += u"["_S + F + u"]"_S;
    return S;
}

// The application's handlers are called only when there is a grid and it has finished loading. The
// three CheckCustom methods test this first, so they can use MasterGroups() without a null check
// of their own.
bool TGridDataGroupFooterColumnItemVz::EventsEnabled() const {
    TGridDataGroupsVz* G = MasterGroups();
    return G && G->Grid() && !G->GroupsGrid().GridLoading();
}

bool TGridDataGroupFooterColumnItemVz::CheckCustomAggregateValue(Variant& AValue, TGroupDataTreeNodeVz* Node) {
    return EventsEnabled() && MasterGroups()->GroupsGrid().DoFooterAggregateValue(this, AValue, Node);
}

bool TGridDataGroupFooterColumnItemVz::CheckCustomFinalizeValue(Variant& AValue) {
    return EventsEnabled() && MasterGroups()->GroupsGrid().DoFooterFinalizeValue(this, AValue);
}

bool TGridDataGroupFooterColumnItemVz::CheckCustomConvertToDisplayText(Variant& AValue, String& DisplayValue) {
    return EventsEnabled() && MasterGroups()->GroupsGrid().DoFooterToDisplayText(this, AValue, DisplayValue);
}

void TGridDataGroupFooterColumnItemVz::AggregateValue(Variant& AValue, TGroupDataTreeNodeVz* Node) {
    TField* F = Field();
    // Reads the item's field from the record that is current now. RecalculateFooterPaths calls
    // AggregateFieldValue itself, with values it has already read, so that one read can serve
    // several items.
    AggregateFieldValue(AValue, FooterFieldValueVz(F), Node);
}

void TGridDataGroupFooterColumnItemVz::AggregateFieldValue(Variant& AValue, const Variant& V, TGroupDataTreeNodeVz* Node) {
    // A handler that returns true has done the whole step for this record, and the built-in rule
    // is skipped. Items without a value type do not ask the handler.
    if (FValueType != gfvNonVz && CheckCustomAggregateValue(AValue, Node)) return;
    const bool VNull = VarIsNullish(V);
    // An Empty accumulator means no record has been seen yet, while Null means only null values
    // were seen. The two must stay distinct: a sum over null, 5, 7 goes from Empty to Null, 5 and
    // 12.
    if (VarIsEmpty(AValue)) {
        switch (FValueType) {
        case gfvNonVz: AValue = Null(); break;
        case gfvSumVz:
        case gfvMaxVz:
        case gfvMinVz: AValue = VNull ? Null() : V; break;
        case gfvAvgVz:
            // An average is kept as a pair of sum and count of non-null values, divided only in
            // FinalizeValue. Values 4, null, 8 give [4, 1], [4, 1], [12, 2] and finally 6.
            AValue = VarArrayCreate({0, 1}, varVariant);
            AValue.PutElement(0, VNull ? Null() : V);
            AValue.PutElement(1, Variant(VNull ? 0 : 1));
            break;
        case gfvCountVz: AValue = Variant(VNull ? 0 : 1); break;
        case gfvStaticTextVz: AValue = Variant(FText); break;
        case gfvCustomVz: AValue = Variant(u"Custom"_S); break;
        }
        return;
    }
    switch (FValueType) {
    case gfvNonVz: AValue = Variant(String()); break;
    case gfvSumVz:
        if (VNull) break;
        // The accumulator is Null here if the records so far held only nulls. The first real value
        // replaces it, because adding to Null would not give a number.
        if (VarIsNull(AValue))
            AValue = V;
        else
            AValue += V;
        break;
    case gfvAvgVz: {
        if (VNull) break;
        Variant Sum = AValue.GetElement(0);
        AValue.PutElement(0, VarIsNull(Sum) ? V : Sum + V);
        AValue.PutElement(1, AValue.GetElement(1) + Variant(1));
        break;
    }
    case gfvCountVz:
        if (!VNull) AValue += Variant(1);
        break;
    case gfvMaxVz:
        // Nulls do not take part in the comparison, and a Null accumulator gives way to the first
        // real value. The minimum below follows the same rule.
        if (!VNull && (VarIsNull(AValue) || AValue < V)) AValue = V;
        break;
    case gfvMinVz:
        if (!VNull && (VarIsNull(AValue) || AValue > V)) AValue = V;
        break;
    case gfvStaticTextVz: AValue = Variant(FText); break;
    case gfvCustomVz: AValue = Variant(u"Custom"_S); break;
    }
}

// Merges the accumulator of a child group into its parent's. Both must be raw, as
// AggregateFieldValue leaves them and before FinalizeValue, since an average can be merged only
// while its sum and count are apart: [12, 2] and [3, 1] make [15, 3], so 5, whereas averaging 6
// and 3 would give 4.5.
void TGridDataGroupFooterColumnItemVz::CombineValue(Variant& AValue, const Variant& Part) const {
    // An Empty part comes from a group in which nothing was aggregated and adds nothing. An Empty
    // accumulator takes the first part whole, which for an average brings its array along, so the
    // cases below find a started value on both sides.
    if (VarIsEmpty(Part)) return;
    if (VarIsEmpty(AValue)) {
        AValue = Part;
        return;
    }
    switch (FValueType) {
    case gfvNonVz: AValue = Variant(String()); break;
    case gfvSumVz:
        if (VarIsNull(Part)) break;
        if (VarIsNull(AValue))
            AValue = Part;
        else
            AValue += Part;
        break;
    case gfvAvgVz: {
        if (!VarIsArray(Part) || !VarIsArray(AValue)) break;
        const Variant PartSum = Part.GetElement(0);
        // A Null sum means the child had only null values. Its count is then 0, so adding the
        // counts below is right in that case too.
        if (!VarIsNull(PartSum)) {
            const Variant Sum = AValue.GetElement(0);
            AValue.PutElement(0, VarIsNull(Sum) ? PartSum : Sum + PartSum);
        }
        AValue.PutElement(1, AValue.GetElement(1) + Part.GetElement(1));
        break;
    }
    case gfvCountVz: AValue += Part; break;
    case gfvMaxVz:
        if (!VarIsNull(Part) && (VarIsNull(AValue) || AValue < Part)) AValue = Part;
        break;
    case gfvMinVz:
        if (!VarIsNull(Part) && (VarIsNull(AValue) || AValue > Part)) AValue = Part;
        break;
    case gfvStaticTextVz: AValue = Variant(FText); break;
    case gfvCustomVz: AValue = Variant(u"Custom"_S); break;
    }
}

// Turns a raw accumulator into the value to show. A handler may replace this step for items with a
// value type. It must work on a copy if the accumulator is still needed, because an average loses
// its sum and count here.
void TGridDataGroupFooterColumnItemVz::FinalizeValue(Variant& AValue) {
    if (FValueType != gfvNonVz && CheckCustomFinalizeValue(AValue)) return;
    if (FValueType == gfvAvgVz && VarIsArray(AValue)) {
        Variant Count = AValue.GetElement(1);
        // A group with only null values has a count of 0. Its average is Null, which also avoids
        // dividing by zero.
        if (!VarIsNullish(Count) && Count.AsInteger() != 0)
            AValue = AValue.GetElement(0) / Count;
        else
            AValue = Null();
    } else if (FValueType == gfvCountVz && VarIsEmpty(AValue)) {
        // With no record aggregated, a count shows 0, while a sum or an extreme stays Empty.
        AValue = Variant(0);
    }
}

// Footer values are stored by column position, so the value is found at the position of the item's
// column in the grid, not at the item's own index. The index is used only when the grid has no
// column collection. An item whose column is not in the grid gets Unassigned.
Variant TGridDataGroupFooterColumnItemVz::AggrValue(TGroupDataTreeNodeVz* FooterNode) const {
    if (!FooterNode) return Unassigned();
    TGridDataGroupsVz* G = MasterGroups();
    TCollection* Columns = G ? G->GroupsGrid().GridColumns() : nullptr;
    if (!Columns) return FooterNode->FooterValues(Index());
    for (int I = 0; I < Columns->Count(); ++I)
        if (Columns->Items(I) == FColumn) return FooterNode->FooterValues(I);
    return Unassigned();
}

String TGridDataGroupFooterColumnItemVz::ConvertToDisplayText(const Variant& AValue) {
    String Text;
    if (FValueType != gfvNonVz) {
        // The handler receives a copy, so whatever it does to the value does not reach the caller.
        // Text it supplies is final: neither the display format nor the function name is added.
        Variant V = AValue;
        if (CheckCustomConvertToDisplayText(V, Text)) return Text;
    }
    IDataGroupsColumnVz* C = DataGroupsColumnVz(FColumn);
    // The item's own format wins over the column's. Sums and extremes use this result, but an
    // average without its own format uses "0.####" instead, so its fraction stays visible under a
    // whole-number column format: 5 / 2 shows as 2.5.
    const String Fmt = FDisplayFormat.isEmpty() && C ? C->GroupingDisplayFormat() : FDisplayFormat;
    TField* F = Field();
    if (!F) {
        Text = VarToStr(AValue);
    } else {
        switch (FValueType) {
        case gfvSumVz:
        case gfvMaxVz:
        case gfvMinVz: Text = FormatFieldValueVz(AValue, F, Fmt); break;
        case gfvAvgVz: Text = FormatFieldValueVz(AValue, F, FDisplayFormat.isEmpty() ? u"0.####"_S : FDisplayFormat); break;
        // A count or a text is not a value of the field, so the field's formatting is not applied
        // to it.
        default: Text = VarToStr(AValue); break;
        }
    }
    if (ShowFunctionName())
        if (const char16_t* P = FunctionNamePrefix(FValueType)) Text = String::fromUtf16(P) + Text;
    return Text;
}

// ---- TGridDataGroupFooterColumnItemsVz ----

void TGridDataGroupFooterColumnItemsVz::Assign(TPersistent* Source) {
    auto* S = dynamic_cast<TGridDataGroupFooterColumnItemsVz*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    BeginUpdate();
    // Closes the update when the scope is left, even through an exception. An unbalanced
    // BeginUpdate would leave the collection's notifications switched off.
    TGroupFinallyVz End([this] { EndUpdate(); });
    // Items are matched by position, not by column or field name. Each target item keeps its own
    // column and takes the settings of the source item at the same index.
    for (int I = 0; I < S->Count(); ++I) Items(I)->Assign(S->Items(I));
}

TPersistent* TGridDataGroupFooterColumnItemsVz::GetOwner() { return FOwner; }

// Returns -1 when no item shows the column, which UpdateColumnItems takes as the sign to add one.
int TGridDataGroupFooterColumnItemsVz::ItemIndexByColumn(TPersistent* Column) const {
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->Column() == Column) return I;
    return -1;
}

void TGridDataGroupFooterColumnItemsVz::FooterValuesChanged() {
    if (FOwner) FOwner->FooterValuesChanged();
}

// ---- TGridDataGroupFooterVz ----

void TGridDataGroupFooterVz::Published(TPublished<TGridDataGroupFooterVz>& P) {
    using C = TGridDataGroupFooterVz;
    GroupModelColorIdentsVz(P.Integer("Color", &C::Color, &C::SetColor).Stored(TGroupStoredFnVz([](TObject* O) {
        return !static_cast<C*>(O)->ParentColor();
    })));
    P.Object("ColumnItems", &C::ColumnItems, &C::SetColumnItems).Stored(TGroupStoredFnVz([](TObject* O) {
        return static_cast<C*>(O)->ColumnItems()->Count() > 0;
    }));
    P.Object("Font", &C::FontObject, &C::SetFontObject).Stored(TGroupStoredFnVz([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true);
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    P.Boolean("RunTimeCustomizable", &C::RunTimeCustomizable, &C::SetRunTimeCustomizable)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->RunTimeCustomizableStored(); }));
    P.Boolean("RunTimeCustomizableStored", &C::RunTimeCustomizableStored, &C::SetRunTimeCustomizableStored).Default(false);
    P.Boolean("ShowFunctionName", &C::ShowFunctionName, &C::SetShowFunctionName)
        .Stored(TGroupStoredFnVz([](TObject* O) { return static_cast<C*>(O)->ShowFunctionNameStored(); }));
    P.Boolean("ShowFunctionNameStored", &C::ShowFunctionNameStored, &C::SetShowFunctionNameStored).Default(false);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(false);
}

TGridDataGroupFooterVz::TGridDataGroupFooterVz(TCollection* Collection)
    : TCollectionItem(Collection),
      TGroupLookPartVz(NewGroupLookVz(FootersMasterGroups(Collection), [this] { InvalidateGrid(); })) {
    FColumnItems = NewOwned<TGridDataGroupFooterColumnItemsVz>(this, TGridDataGroupFooterColumnItemVz::StaticClass());
}

TGridDataGroupFooterVz::~TGridDataGroupFooterVz() = default;

void TGridDataGroupFooterVz::AfterConstruction() {
    inherited::AfterConstruction();
    TGridDataGroupsVz* G = MasterGroups();
    // By now the footer is in its collection, so MasterGroups() can be used. During loading the
    // items come from the saved layout and are bound in ColumnsLoaded; making them here as well
    // would double them.
    if (G && !G->GroupsGrid().GridLoading())
        if (TCollection* Columns = G->GroupsGrid().GridColumns()) UpdateColumnItems(Columns);
}

void TGridDataGroupFooterVz::BeforeDestruction() { inherited::BeforeDestruction(); }

void TGridDataGroupFooterVz::Assign(TPersistent* Source) {
    auto* S = dynamic_cast<TGridDataGroupFooterVz*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    Look().Assign(S->Look());
    // The field is set directly rather than through SetVisible, so the footers are listed anew
    // once, at the end, after the settings and items are complete.
    FVisible = S->FVisible;
    FColumnItems->Assign(S->ColumnItems());
    FShowFunctionName = S->FShowFunctionName;
    FRunTimeCustomizable = S->FRunTimeCustomizable;
    if (FootersCollection()) FootersCollection()->VisibleFootersChanged();
}

TGridDataGroupFootersVz* TGridDataGroupFooterVz::FootersCollection() const {
    return static_cast<TGridDataGroupFootersVz*>(Collection());
}

TGridDataGroupsVz* TGridDataGroupFooterVz::MasterGroups() const {
    return FootersCollection() ? FootersCollection()->GetMasterGroups() : nullptr;
}

// A footer in a group level's collection takes that level's default, and one owned by the grouping
// object takes the grouping object's. The fixed window colour serves a footer that belongs to
// neither. DefaultFont follows the same order but may return null.
TColor TGridDataGroupFooterVz::DefaultColor() const {
    TGridDataGroupFootersVz* C = FootersCollection();
    if (C && C->GroupLevel()) return C->GroupLevel()->GetDefaultFooterColor();
    if (TGridDataGroupsVz* G = MasterGroups()) return G->GetDefaultFooterColor();
    return GroupWindowColorVz;
}

TFont* TGridDataGroupFooterVz::DefaultFont() const {
    TGridDataGroupFootersVz* C = FootersCollection();
    if (C && C->GroupLevel()) return C->GroupLevel()->GetDefaultFooterFont();
    if (TGridDataGroupsVz* G = MasterGroups()) return G->GetDefaultFooterFont();
    return nullptr;
}

void TGridDataGroupFooterVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    if (FootersCollection()) FootersCollection()->VisibleFootersChanged();
}

bool TGridDataGroupFooterVz::DefaultShowFunctionName() const {
    TGridDataGroupsVz* G = MasterGroups();
    return G && G->FootersDefValues() ? G->FootersDefValues()->ShowFunctionName() : false;
}

bool TGridDataGroupFooterVz::ShowFunctionName() const { return FShowFunctionName.Value(DefaultShowFunctionName()); }

void TGridDataGroupFooterVz::SetShowFunctionName(bool Value) {
    if (FShowFunctionName.Set(Value)) InvalidateGrid();
}

void TGridDataGroupFooterVz::SetShowFunctionNameStored(bool Value) {
    if (FShowFunctionName.SetStored(Value, DefaultShowFunctionName())) FooterValuesChanged();
}

bool TGridDataGroupFooterVz::DefaultRunTimeCustomizable() const {
    TGridDataGroupsVz* G = MasterGroups();
    return G && G->FootersDefValues() ? G->FootersDefValues()->RunTimeCustomizable() : false;
}

bool TGridDataGroupFooterVz::RunTimeCustomizable() const { return FRunTimeCustomizable.Value(DefaultRunTimeCustomizable()); }

void TGridDataGroupFooterVz::SetRunTimeCustomizable(bool Value) { FRunTimeCustomizable.Set(Value); }

void TGridDataGroupFooterVz::SetRunTimeCustomizableStored(bool Value) {
    FRunTimeCustomizable.SetStored(Value, DefaultRunTimeCustomizable());
}

// Adjusts the items to the given columns and reports whether anything changed, so the caller can
// rebuild the footers. Settings survive for items whose column is still there. Items bound to no
// column are deleted, so a loaded layout must go through ColumnsLoaded before this is called.
bool TGridDataGroupFooterVz::UpdateColumnItems(TCollection* Columns) {
    if (!Columns) return false;
    // A deleted item moves the items after it, so the footer values must be laid out again: a
    // deletion is a change too.
    bool Changed = false;
    // Runs backwards, because a deletion moves the later items down and a forward loop would step
    // over the next one.
    for (int I = FColumnItems->Count() - 1; I >= 0; --I)
        if (!ColumnInCollection(Columns, FColumnItems->Items(I)->Column())) {
            FColumnItems->Delete(I);
            Changed = true;
        }
    for (int I = 0; I < Columns->Count(); ++I) {
        TPersistent* Column = Columns->Items(I);
        const String FieldName = ColumnFieldName(Column);
        const int J = FColumnItems->ItemIndexByColumn(Column);
        if (J == I) {
            TGridDataGroupFooterColumnItemVz* Item = FColumnItems->Items(J);
            // A column can stay in place and show another field. The remembered name follows it,
            // and this counts as a change because the values must come from the new field.
            if (Item->FieldName() != FieldName) {
                Item->SetFieldName(FieldName);
                Changed = true;
            }
        } else if (J == -1) {
            TGridDataGroupFooterColumnItemVz* Item = FColumnItems->Add();
            Item->SetColumn(Column);
            Item->SetFieldName(FieldName);
            Changed = true;
        } else {
            FColumnItems->Items(J)->SetIndex(I);
            Changed = true;
        }
    }
    return Changed;
}

void TGridDataGroupFooterVz::InvalidateGrid() {
    if (FootersCollection()) FootersCollection()->InvalidateGrid();
}

void TGridDataGroupFooterVz::FooterValuesChanged() {
    if (FootersCollection()) FootersCollection()->FooterValuesChanged();
}

String TGridDataGroupFooterVz::GetDisplayName() {
    TGridDataGroupsVz* G = MasterGroups();
    if (!G) return inherited::GetDisplayName();
    String S = (G->Grid() ? G->Grid()->Name() : String()) + u".DataGrouping"_S;
    // Only footers of the grouping object get an index; those of a group level show just the
    // grid's name and ".DataGrouping". The collection is not null here, since MasterGroups() was
    // found through it.
    if (FootersCollection()->Groups()) S += u".Footers["_S + IntToStr(Index()) + u"]"_S;
    return S;
}

// ---- TGridDataGroupFootersVz ----

TGridDataGroupFooterVz* TGridDataGroupFootersVz::VisibleItems(int Index) const {
    if (Index < 0 || Index >= VisibleItemsCount())
        throw EListError(Format(u"List index out of bounds (%d)"_S, {Index}));
    return FVisibleFooters[std::size_t(Index)];
}

TGridDataGroupLevelVz* TGridDataGroupFootersVz::GroupLevel() const { return dynamic_cast<TGridDataGroupLevelVz*>(FOwner); }

TGridDataGroupsVz* TGridDataGroupFootersVz::Groups() const { return dynamic_cast<TGridDataGroupsVz*>(FOwner); }

TGridDataGroupsVz* TGridDataGroupFootersVz::GetMasterGroups() const {
    // The owner is either a group level or the grouping object itself, and the casts in
    // GroupLevel() and Groups() tell which. A level leads on to the grouping object, so both kinds
    // of footers report to the same one.
    if (TGridDataGroupLevelVz* L = GroupLevel()) return L->DataGroups();
    return Groups();
}

void TGridDataGroupFootersVz::InvalidateGrid() {
    if (TGridDataGroupLevelVz* L = GroupLevel())
        L->InvalidateGrid();
    else if (TGridDataGroupsVz* G = Groups())
        G->InvalidateGrid();
}

void TGridDataGroupFootersVz::FooterValuesChanged() {
    if (TGridDataGroupsVz* G = GetMasterGroups()) G->FooterValuesChanged();
}

void TGridDataGroupFootersVz::VisibleFootersChanged() {
    // The list holds plain pointers to footers owned by the collection, in collection order. It
    // must be complete before FooterStructureChanged, as whoever reacts to that call may read
    // VisibleItems.
    FVisibleFooters.clear();
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->Visible()) FVisibleFooters.push_back(Items(I));
    if (TGridDataGroupsVz* G = GetMasterGroups()) G->FooterStructureChanged();
}

void TGridDataGroupFootersVz::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    inherited::Notify(Item, Action);
    // A footer on its way out must not be listed while the tree is told about it.
    if (Action == cnExtracting)
        FVisibleFooters.erase(std::remove(FVisibleFooters.begin(), FVisibleFooters.end(), Item), FVisibleFooters.end());
}

void TGridDataGroupFootersVz::Update(TCollectionItem* Item) {
    inherited::Update(Item);
    // Adding, moving or deleting footers does not go through SetVisible, so the visible list is
    // rebuilt on the collection's own update as well.
    VisibleFootersChanged();
}

// ---- the grouping object's column binding ----

void TGridDataGroupsVz::ColumnsLoaded() {
    // Set even when there are no columns or footers yet. Until then ColumnsChanged does not align
    // items, because loaded items are still unbound and would be deleted along with their
    // settings.
    FColumsLoaded = true;
    TCollection* Columns = GroupsGrid().GridColumns();
    if (!Columns || !FFooters) return;
    for (int F = 0; F < FFooters->Count(); ++F) {
        TGridDataGroupFooterColumnItemsVz* Items = FFooters->Items(F)->ColumnItems();
        // A layout saved with more columns than the grid has now binds only the columns that exist.
        const int N = std::min(Items->Count(), Columns->Count());
        for (int I = 0; I < N; ++I) {
            // Items are bound by position: the first item gets the first column. The saved layout
            // must therefore list its items in the order of the grid's columns.
            Items->Items(I)->SetColumn(Columns->Items(I));
            Items->Items(I)->SetFieldName(ColumnFieldName(Columns->Items(I)));
        }
    }
}

void TGridDataGroupsVz::ColumnsChanged() {
    TCollection* Columns = GroupsGrid().GridColumns();
    if (!Columns || !FFooters) return;
    // An item never keeps a column the grid has freed: the items that are not aligned below (the
    // levels' own footers, or all while grouping is off) forget it and keep their places.
    auto Forget = [Columns](TGridDataGroupFootersVz* Footers) {
        for (int F = 0; F < Footers->Count(); ++F) {
            TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(F)->ColumnItems();
            for (int I = 0; I < Items->Count(); ++I)
                if (Items->Items(I)->Column() && !ColumnInCollection(Columns, Items->Items(I)->Column()))
                    Items->Items(I)->SetColumn(nullptr);
        }
    };
    if (FGroupLevels)
        for (int L = 0; L < FGroupLevels->Count(); ++L) Forget(FGroupLevels->Items(L)->Footers());
    // Before the columns are loaded or while grouping is off, the footers keep their items, and
    // only pointers to columns no longer in the grid are cleared.
    if (!FColumsLoaded || !FActive) {
        Forget(FFooters.get());
        return;
    }
    bool Changed = false;
    for (int F = 0; F < FFooters->Count(); ++F)
        if (FFooters->Items(F)->UpdateColumnItems(Columns)) Changed = true;
    // The tree's footer rows store values by item position, so they are rebuilt when items were
    // added, moved, deleted or given another field, and left alone otherwise.
    if (Changed && FGroupDataTree) FGroupDataTree->RebuildFooters();
}

// ---- footer values over the tree ----

void TGridGroupDataTreeVz::RecalculateFootersOnPaths(std::initializer_list<TGroupDataTreeNodeVz*> From) {
    // Gathers the given nodes with all their ancestors, since a changed record alters the footers
    // of every group around it. Two nodes under one parent share the rest of the path, and the
    // search keeps those nodes from being listed and summed twice. Null entries are passed over.
    std::vector<TGroupDataTreeNodeVz*> Dirty;
    for (TGroupDataTreeNodeVz* N : From)
        for (; N; N = N->Parent())
            if (std::find(Dirty.begin(), Dirty.end(), N) == Dirty.end()) Dirty.push_back(N);
    // The application's handlers may free the grid, and this tree with it, on the way.
    const TAliveVz alive(this);
    if (!RecalculateFooterPaths(std::move(Dirty)) && alive) RecalculateFootersValues();
}

// Sums only the listed groups again, reading their direct records and combining the accumulators
// of their subgroups. False means this shortcut does not apply and the caller must recalculate
// everything; it can come after some accumulators have been cleared, so it must not be ignored.
bool TGridGroupDataTreeVz::RecalculateFooterPaths(std::vector<TGroupDataTreeNodeVz*> Dirty) {
    TGridDataGroupsVz* G = FGridDataGroups;
    // Aggregating handlers rule the shortcut out: they may look at each record's node and keep
    // accumulators of their own form, which CombineValue cannot merge.
    if (!G || !G->Footers() || G->GroupsGrid().FooterAggregateEventsAssigned()) return false;
    // Every group must show the grouping object's footers, so that a parent's footer k is the
    // same definition as its groups' footer k.
    for (int I = 0; I < G->ActiveGroupLevelsCount(); ++I)
        if (G->ActiveGroupLevels(I)->UsedFooters() != G->Footers()) return false;
    TGridDataGroupFootersVz* Footers = G->Footers();
    std::vector<TField*> Fields;
    // Gives each item a slot, FAggrSlot, in the list of fields. Items with the same slot share one
    // read per record.
    for (int K = 0; K < Footers->Count(); ++K) AssignFooterSlots(Footers->Items(K)->ColumnItems(), Fields);
    // The children's footers must have been summed for them to be combined.
    auto Summed = [Footers](TGroupDataTreeNodeVz* N) {
        if (N->FooterItemCount() != Footers->Count()) return false;
        for (Integer K = 0; K < N->FooterItemCount(); ++K) {
            TGroupDataTreeNodeVz* F = N->FooterItems(K);
            if (F->DataGroupFooter() != Footers->Items(K) ||
                F->FooterAcc().size() != std::size_t(Footers->Items(K)->ColumnItems()->Count()))
                return false;
        }
        return true;
    };
    // Deepest first: a group is summed after the groups in it.
    std::stable_sort(Dirty.begin(), Dirty.end(),
                     [](TGroupDataTreeNodeVz* A, TGroupDataTreeNodeVz* B) { return A->Level() > B->Level(); });
    for (TGroupDataTreeNodeVz* N : Dirty)
        if (N->FooterItemCount() != Footers->Count()) return false;
    IMemTableVz* MT = G->GroupsGrid().GridMemTable();
    std::vector<Variant> Values(Fields.size());
    // The finalising handlers may free the grid, and this tree with it: the summing ends there
    // (true: nothing is to be summed again).
    const TAliveVz alive(this);
    for (TGroupDataTreeNodeVz* N : Dirty) {
        // Every accumulator starts as Empty, the state in which AggregateFieldValue and
        // CombineValue take the first value as it is. Leftover values would be counted again.
        for (Integer K = 0; K < N->FooterItemCount(); ++K)
            N->FooterItems(K)->FooterAcc().assign(std::size_t(Footers->Items(K)->ColumnItems()->Count()), Variant());
        auto AddRecord = [&](Integer V, TGroupDataTreeNodeVz* Rec) {
            if (MT) MT->InstantReadEnter(V);
            // The record entered for reading must be left again, also when reading a field or
            // aggregating throws; otherwise the table would stay on that record.
            TGroupFinallyVz Leave([MT] {
                if (MT) MT->InstantReadLeave();
            });
            // The field values are taken while the record is entered, once for each slot, and then
            // handed to the items of all footers.
            for (std::size_t S = 0; S < Fields.size(); ++S) Values[S] = FooterFieldValueVz(Fields[S]);
            RowValuesReadEntered(V);
            for (Integer K = 0; K < N->FooterItemCount(); ++K) {
                TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
                std::vector<Variant>& Acc = N->FooterItems(K)->FooterAcc();
                for (int J = 0; J < Items->Count(); ++J)
                    Items->Items(J)->AggregateFieldValue(Acc[std::size_t(J)], Values[std::size_t(Items->Items(J)->FAggrSlot)], Rec);
            }
        };
        // Records not made yet are read by their numbers, without making them (they stand before
        // the children made, in their order); no aggregating handler looks at their nodes here.
        if (const Integer Pending = N->ChildrenPending()) {
            const int* Rows = PendingRows(N);
            for (Integer P = 0; P < Pending; ++P) AddRecord(Rows[P], N);
        }
        // Footer nodes stand last among the made children, so leaving out that many at the end
        // visits just the records and subgroups.
        for (Integer C = 0; C < N->MadeCount() - N->FooterItemCount(); ++C) {
            auto* Child = static_cast<TGroupDataTreeNodeVz*>(N->MadeItem(C));
            if (Child->NodeType() == dntDataSetRecordVz) {
                AddRecord(Child->DataSetRecordViewNo(), Child);
            } else {
                // A subgroup whose footers do not match or have no accumulators of the right size
                // cannot be combined. Indexing its parts below would run past their end.
                if (!Summed(Child)) return false;
                for (Integer K = 0; K < N->FooterItemCount(); ++K) {
                    TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
                    std::vector<Variant>& Acc = N->FooterItems(K)->FooterAcc();
                    const std::vector<Variant>& Part = Child->FooterItems(K)->FooterAcc();
                    for (int J = 0; J < Items->Count(); ++J) Items->Items(J)->CombineValue(Acc[std::size_t(J)], Part[std::size_t(J)]);
                }
            }
        }
        for (Integer K = 0; K < N->FooterItemCount(); ++K) {
            TGroupDataTreeNodeVz* F = N->FooterItems(K);
            TGridDataGroupFooterColumnItemsVz* Items = Footers->Items(K)->ColumnItems();
            // Finalising works on a copy. The raw accumulators stay in place for the parent group,
            // which is summed later in this loop, and for later runs that sum only the parent
            // again.
            F->FooterValue() = F->FooterAcc();
            for (int J = 0; J < Items->Count(); ++J) {
                Items->Items(J)->FinalizeValue(F->FooterValue()[std::size_t(J)]);
                // After a finalising handler has freed the tree, F, Items and the members are
                // gone, so the check must come before anything else is touched.
                if (!alive) return true;
            }
            F->RowDataChanged();
        }
    }
    return true;
}

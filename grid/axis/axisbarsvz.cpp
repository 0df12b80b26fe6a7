/*
 * Gives a grid its columns: a bar finds its dataset field by name and answers for colour, font,
 * alignment, read-only state, editing style and drop-down lists. A value set on the bar is marked
 * in FAssignedValues; without that mark the getter falls back to the field, the grid or the grid's
 * default values. A change runs from a setter through NotifyChanged to TGridAxisBarsVz::Update and
 * on to the grid, while moves and removals are announced before they happen. The parts of a bar
 * are built in AfterConstruction and freed in BeforeDestruction, so setters that use them need a
 * fully constructed bar. A default bar writes alignment and read-only changes into its field while
 * the data is active, and a layout started by one of its changes may free it.
 */
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/columndropdownboxvz.h"

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbargridvz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/specrowvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/streams.h"

#include <cmath>

// ftFmtMemo does not count as a memo here, although DefaultWordWrap does wrap it.
bool IsMemoFieldTypeVz(int DataType) {
    return DataType == ftMemo || DataType == ftOraClob || DataType == ftWideMemo;
}

namespace {
// Right-to-left reading and alignment need a right-to-left capable system; this one is not.
constexpr bool RightToLeftCapable = false;

// The logical font holds face, size and style but no colour, so the colour needs its own
// comparison.
bool BarFontsDiffer(const TFont& A, const TFont& B) { return !(A.LogFont() == B.LogFont()) || A.Color() != B.Color(); }
}  // namespace

// ================================================================================================
// Buttons and defaults

void TAxisBarMainEditButtonVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TAxisBarMainEditButtonVz*>(Source);
    if (s) {
        OnEditButtonClick = s->OnEditButtonClick;
        OnEditButtonDown = s->OnEditButtonDown;
    }
    TEditButtonVz::Assign(Source);
    // The visibility pair is copied straight into the fields. Going through DoSetVisible would set
    // FVisibleStored even when the source still follows its default.
    if (s) {
        FVisibleStored = s->FVisibleStored;
        FVisible = s->FVisible;
    }
}

// Folds three values into one: visibility not stored gives cbsAuto, stored but hidden gives
// cbsNone, and otherwise the style decides. A stored, visible button with ebsUpDownVz therefore
// reads as cbsUpDown, and a style without a case here reads as cbsAuto.
TCellButtonStyleVz TAxisBarMainEditButtonVz::ButtonStyle() const {
    if (!FVisibleStored) return cbsAuto;
    if (!Visible()) return cbsNone;
    switch (Style()) {
    case ebsDropDownVz: return cbsDropDown;
    case ebsEllipsisVz: return cbsEllipsis;
    case ebsUpDownVz: return cbsUpDown;
    case ebsAltDropDownVz: return cbsAltDropDown;
    case ebsAltUpDownVz: return cbsAltUpDown;
    default: return cbsAuto;
    }
}

void TAxisBarMainEditButtonVz::SetButtonStyle(TCellButtonStyleVz Value) {
    if (ButtonStyle() == Value) return;
    switch (Value) {
    case cbsAuto:
        // Auto leaves at once, because the SetVisible(true) further down would turn the automatic
        // visibility back into a fixed one.
        SetVisibleStored(false);
        NotifyChanged();
        return;
    case cbsNone:
        // Hiding also resets the style, so a button that is made visible again later starts as a
        // plain drop-down.
        SetVisible(false);
        SetStyle(ebsDropDownVz);
        break;
    case cbsEllipsis: SetStyle(ebsEllipsisVz); break;
    case cbsUpDown: SetStyle(ebsUpDownVz); break;
    case cbsDropDown: SetStyle(ebsDropDownVz); break;
    case cbsAltUpDown: SetStyle(ebsAltUpDownVz); break;
    case cbsAltDropDown: SetStyle(ebsAltDropDownVz); break;
    }
    // ButtonStyle ignores the style until visibility is stored, so choosing a concrete style has
    // to make the button explicitly visible as well.
    if (Value != cbsNone) SetVisible(true);
    NotifyChanged();
}

// Switching either way loads FVisible with the default, so a newly stored visibility starts from
// the automatic value. The grid is not told here; SetButtonStyle notifies after its call.
void TAxisBarMainEditButtonVz::SetVisibleStored(bool Value) {
    if (FVisibleStored == Value) return;
    FVisibleStored = Value;
    FVisible = DefaultVisible();
}

void TAxisBarMainEditButtonVz::DoSetVisible(bool Value) {
    // An equal value is skipped only once visibility is stored. Before that, setting the current
    // value still matters, since it fixes the value and stops it following DefaultVisible.
    if (FVisibleStored && FVisible == Value) return;
    FVisibleStored = true;
    FVisible = Value;
    NotifyChanged();
}

// Decides whether an automatic button shows, from what the bar can offer. An active lookup or a
// ctDataList bar gets one even when read-only, while pick lists and date fields need an editable
// bar. A read-only date bar can still get its button from the drop-down form test at the end.
bool TAxisBarMainEditButtonVz::DefaultVisible() const {
    TAxisBarVz* bar = FAxisBar;
    if (!bar) return false;
    if (bar->LookupParams() && bar->LookupParams()->Active()) return true;
    const TAxisBarVzType t = bar->GetBarType();
    if ((t == ctPickList || t == ctKeyPickList) && !bar->ReadOnly()) return true;
    if (t == ctDataList) return true;
    if (TField* f = bar->Field())
        if ((f->DataType() == ftDate || f->DataType() == ftDateTime || f->DataType() == ftTimeStamp) && !bar->ReadOnly())
            return true;
    // A drop-down form counts whether it is given as an object or only by class name.
    TDropDownFormCallParamsVz* p = DropDownFormParams();
    return p && (p->DropDownForm() || !p->DropDownFormClassName().isEmpty());
}

TEditButtonDrawBackTimeVz TAxisBarMainEditButtonVz::DefaultDrawBackTime() const {
    return FAxisBar ? FAxisBar->GetDefaultEditButtonDrawBackTime() : TEditButtonVz::DefaultDrawBackTime();
}

void TCellButtonVz::Assign(TPersistent* Source) {
    // The placement is copied without a notification, and a source that is not a cell button
    // leaves it as it was.
    if (auto* s = dynamic_cast<TCellButtonVz*>(Source)) FHorzPlacement = s->FHorzPlacement;
    TEditButtonVz::Assign(Source);
}

void TCellButtonVz::SetHorzPlacement(TEditButtonHorzPlacementVz Value) {
    if (FHorzPlacement == Value) return;
    FHorzPlacement = Value;
    NotifyChanged();
}

// ================================================================================================
// The bar

TAxisBarVz::TAxisBarVz(TCollection* Collection) : TCollectionItem(Collection) {
    // Only a TGridAxisBarsVz supplies a grid. In another kind of collection the bar has none,
    // which is why the methods test FGrid before using it.
    FCreateBars = dynamic_cast<TGridAxisBarsVz*>(Collection);
    if (FCreateBars) FGrid = FCreateBars->Grid();
}

TAxisBarVz::~TAxisBarVz() = default;

void TAxisBarVz::AfterConstruction() {
    // Adding a bar relays the grid out once, unless the bars are being updated anyway.
    const bool bracket = FGrid && FCreateBars && FCreateBars->UpdateCount() == 0;
    // The choice is kept in bracket so that both the normal exit and the exception path close
    // exactly the layout that was opened here.
    if (bracket) FGrid->BeginLayout();
    try {
        if (FGrid) FCheckModifyColCellParamsVz.reset(FGrid->CreateColCellParams());
        FDynProps = New<TDynVarsVz>(this);
        FFontSyncing = true;
        FFont.Assign(DefaultFont());
        FFontSyncing = false;
        // Attached after the default font is in place, so only later edits reach FontChanged and
        // mark the font as the bar's own.
        FFont.OnChange = [this](TObject*) { FontChanged(); };
        FEditButton = CreateMainEditButton();
        FEditButton->SetAxisBar(this);
        // Edits inside the button or button lists come out as a change of this one bar, so code
        // that alters them need not notify the grid itself.
        FEditButton->OnChanged = [this](TObject*) { NotifyChanged(false); };
        FEditButtons = CreateEditButtons();
        FEditButtons->OnChanged = [this](TObject*) { NotifyChanged(false); };
        FCellButtons = CreateCellButtons();
        FCellButtons->OnChanged = [this](TObject*) { NotifyChanged(false); };
        FDropDownSpecRow = New<TSpecRowVz>(this);
        FDropDownSpecRow->OnChanged = [this](TObject* S) { DropDownSpecRowChanged(S); };
        FDropDownBox = New<TColumnDropDownBoxVz>(this);
        FMRUList = New<TMRUListVz>(this);
        FMRUList->OnFillAutogenItems = [this](TMRUListVz* S, TStrings* Items) { FillMRUAutogenItems(S, Items); };
        FImageChangeLink = New<TChangeLink>();
        FImageChangeLink->OnChange = [this](TObject*) {
            // The link compares its sender with the current list, so a notification from another
            // image list causes no redraw.
            if (FGrid && FImageChangeLink->Sender() == FImageList) FGrid->InvalidateAxisGrid();
        };
        FLookupParams = CreateLookupParams();
        FTitle = CreateTitle();
        TCollectionItem::AfterConstruction();
    } catch (...) {
        if (bracket) FGrid->EndLayout();
        throw;
    }
    if (bracket) FGrid->EndLayout();
}

void TAxisBarVz::BeforeDestruction() {
    // Text typed under the bar goes into its field while the bar still takes it.
    if (auto* bars = dynamic_cast<TGridAxisBarsVz*>(Collection()); bars && bars->Grid()) {
        TComponent* g = bars->Grid()->AxisGridComponent();
        // A grid component that is being destroyed is not asked to finish its editing. A grid that
        // reports no component still is.
        if (!g || !g->ComponentState().Contains(csDestroying)) bars->Grid()->AxisBarsChanging(false);
    }
    *FAlive = false;
    // By now the alive flag is false. SetReadOnly holds its own share of that flag, so it can
    // learn that the bar went even after the bar's memory is released.
    TCollectionItem::BeforeDestruction();
    FCheckModifyColCellParamsVz.reset();
    // Each pointer is cleared after its object is freed, so code that runs while later parts go
    // and tests for null does not meet a dead object.
    auto release = [](auto*& P) {
        if (P) P->Free();
        P = nullptr;
    };
    release(FDynProps);
    release(FDropDownSpecRow);
    // The list box's bars name the drop-down box settings as their owner: the box goes first.
    FDataListBox.reset();
    release(FDropDownBox);
    release(FDropDownColumns);
    release(FDropDownColumnDefValues);
    release(FPickList);
    release(FKeyList);
    release(FEditButton);
    release(FEditButtons);
    release(FCellButtons);
    release(FMRUList);
    // The bar does not own the image list, so it only unregisters. This must come before the link
    // is freed, or the list would keep a pointer to a dead link.
    if (FImageList && FImageChangeLink) FImageList->UnRegisterChanges(FImageChangeLink);
    release(FImageChangeLink);
    release(FLookupParams);
    release(FTitle);
    release(FSystemPopupMenu);
}

TAxisBarTitleVz* TAxisBarVz::CreateTitle() { return New<TAxisBarTitleVz>(this); }

// Created without a bar; AfterConstruction connects it with SetAxisBar. Until then DefaultVisible
// answers false.
TAxisBarMainEditButtonVz* TAxisBarVz::CreateMainEditButton() { return New<TAxisBarMainEditButtonVz>(nullptr); }

TAxisBarEditButtonsVz* TAxisBarVz::CreateEditButtons() {
    return New<TAxisBarEditButtonsVz>(this, TAxisBarVisibleEditButtonVz::StaticClass());
}

TCellButtonsVz* TAxisBarVz::CreateCellButtons() { return New<TCellButtonsVz>(this, TCellButtonVz::StaticClass()); }

TDBLookupDataVz* TAxisBarVz::CreateLookupParams() { return New<TDBLookupDataVz>(this); }

// Null without a grid, so callers test the link before asking whether it is active.
TAxisGridDataLinkVz* TAxisBarVz::Link() const { return FGrid ? FGrid->AxisGridDataLink() : nullptr; }

TDataSet* TAxisBarVz::GridDataSet() const {
    TAxisGridDataLinkVz* l = Link();
    return l ? l->DataSet() : nullptr;
}

// FGrid follows the new collection only after the inherited call, so the removal from the old
// collection still runs with the old grid. Leaving a collection altogether makes FGrid null.
void TAxisBarVz::SetCollection(TCollection* Value) {
    TCollectionItem::SetCollection(Value);
    auto* bars = dynamic_cast<TGridAxisBarsVz*>(Value);
    FGrid = bars ? bars->Grid() : nullptr;
}

String TAxisBarVz::GetDisplayName() { return FFieldName.isEmpty() ? TCollectionItem::GetDisplayName() : FFieldName; }

// Position and field together form the name: the bar at index 2 bound to Price is Column_2_Price.
// Moving a bar changes its name, so a name kept for FindBarByName holds only until the order
// changes.
String TAxisBarVz::Name() const { return u"Column_"_S + String::number(Index()) + u"_"_S + FFieldName; }

// False passes this bar to the collection's Update and true passes null, meaning all bars. While
// the collection is inside BeginUpdate nothing is passed on until the last EndUpdate.
void TAxisBarVz::NotifyChanged(bool AllItems) { Changed(AllItems); }

// ---- binding -----------------------------------------------------------------------------------

void TAxisBarVz::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    BindField();
}

// Looks the name up again and passes the result on even when it is null, so a bar lets go of a
// field that the dataset no longer has. During loading the lookup is skipped. A bar that is not a
// default one keeps its name, so GetField can try again later.
void TAxisBarVz::BindField() {
    TField* f = nullptr;
    TDataSet* ds = GridDataSet();
    if (FGrid && ds && !FGrid->AxisGridLoading() && !FFieldName.isEmpty()) f = ds->FindField(FFieldName);
    SetField(f);
}

void TAxisBarVz::SetField(TField* Value) {
    if (FField == Value) return;
    FField = Value;
    if (Value) {
        // Asks for the grid component to be told when the field is destroyed, since the bar holds
        // only a plain pointer to it.
        if (FGrid && FGrid->AxisGridComponent()) Value->FreeNotification(FGrid->AxisGridComponent());
        // FindField ignores case, so the name is replaced with the field's own spelling.
        FFieldName = Value->FieldName();
        FLookupParams->UpdateDataFields();
    } else if (FFieldName.isEmpty()) FLookupParams->UpdateDataFields();
    // A default bar describes only its current field, so a new field wipes the settings made for
    // the old one, and losing the field also drops the name. RestoreDefaults sends the
    // notification itself; the return keeps this method from touching a bar that may be gone.
    if (IsDefaultBar()) {
        if (!Value) FFieldName.clear();
        // Tells the grid last: the layout that starts may make a default bar again, freeing this one.
        RestoreDefaults();
        return;
    }
    NotifyChanged(false);
}

// Binds on first use when BindField could not. The dataset must be open or have persistent fields,
// as otherwise its fields do not exist yet. FField is written directly instead of through
// SetField, so that merely reading the field neither notifies the grid nor resets a default bar.
TField* TAxisBarVz::GetField() {
    if (FField) return FField;
    TDataSet* ds = GridDataSet();
    if (!FFieldName.isEmpty() && FGrid && ds && (ds->Active() || !ds->DefaultFields())) {
        if (TField* f = ds->FindField(FFieldName)) {
            FField = f;
            if (FGrid->AxisGridComponent()) f->FreeNotification(FGrid->AxisGridComponent());
            FFieldName = f->FieldName();
            FLookupParams->UpdateDataFields();
        }
    }
    return FField;
}

void TAxisBarVz::SetIndex(int Value) {
    auto* bars = dynamic_cast<TGridAxisBarsVz*>(Collection());
    // The grid hears about the move while the bars are still in their old order.
    if (bars && bars->Grid() && Value != Index() && Index() >= 0) bars->Grid()->AxisBarsChanging(true);
    TAxisGridDataLinkVz* l = Link();
    // In the default state the bars mirror the fields, so the field moves too. The target is the
    // dataset index of the field now at that position, not the position itself: if the link's
    // fields have dataset indexes 0, 2 and 3, moving a bar to position 2 gives its field index 3.
    if (bars && bars->IsDefaultState() && l && l->Active() && l->Fields(Value) && FField)
        FField->SetIndex(l->Fields(Value)->Index());
    // Read after the field has moved, so the announcement below is made only if the bar is still
    // not at the wanted place.
    const int cur = Index();
    // Code 2 stands for a move, next to 0 and 1 in TGridAxisBarsVz::Notify. It is sent before the
    // list changes and only for a target inside the list.
    if (bars && cur >= 0 && Value != cur && Value >= 0 && Value < bars->Count()) bars->BarListChanging(this, 2);
    TCollectionItem::SetIndex(Value);
    if (bars) bars->VisibleOrderChanged();
}

// With the three methods below, this lets lookup settings work through the bar: the dataset and
// link come from the grid, and notifications about components go to the grid's component.
TDataSet* TAxisBarVz::LookupOwnerDataSet() { return GridDataSet(); }

TDataLink* TAxisBarVz::LookupOwnerDataLink() { return Link(); }

void TAxisBarVz::LookupFreeNotification(TComponent* Component) {
    if (Component && FGrid && FGrid->AxisGridComponent()) Component->FreeNotification(FGrid->AxisGridComponent());
}

void TAxisBarVz::LookupStateChanged() {
    if (FGrid) FGrid->AxisBarLookupChanged(this);
}

// The drop-down box's own list source wins over the lookup dataset here, whereas GetBarType tests
// the lookup first. A bar with both is a ctLookupField that lists the rows of the list source.
TDataSet* TAxisBarVz::ListDataSet() const {
    if (FDropDownBox && FDropDownBox->ListSource() && FDropDownBox->ListSource()->DataSet())
        return FDropDownBox->ListSource()->DataSet();
    return FLookupParams && FLookupParams->Active() ? FLookupParams->LookupDataSet() : nullptr;
}

void TAxisBarVz::SetDropDownBox(TColumnDropDownBoxVz* Value) {
    // Copies the settings into the bar's own box and keeps no pointer to Value. Null and the box
    // itself are ignored.
    if (Value && Value != FDropDownBox) FDropDownBox->Assign(Value);
}

// ---- assignable properties ---------------------------------------------------------------------

TColor TAxisBarVz::DefaultColor() { return FGrid ? FGrid->AxisGridColor() : clWindow; }

// Without a grid this returns the bar's own font, so assigning the default font changes nothing.
// Font tests for that case before comparing.
TFont* TAxisBarVz::DefaultFont() { return FGrid ? FGrid->AxisGridFont() : &FFont; }

TAlignment TAxisBarVz::DefaultAlignment() {
    TField* f = GetField();
    return f ? f->Alignment() : taLeftJustify;
}

bool TAxisBarVz::DefaultReadOnly() {
    if (FGrid && FGrid->AxisGridReadOnly()) return true;
    TField* f = GetField();
    return f && f->ReadOnly();
}

void TAxisBarVz::SetColor(TColor Value) {
    // Setting the colour already in effect is skipped only when it is assigned. The first call
    // always records it, which fixes the colour so that it no longer follows the grid. Most
    // setters below keep this rule.
    if (FAssignedValues.Contains(cvColor) && FColor == Value) return;
    FColor = Value;
    FAssignedValues.Include(cvColor);
    NotifyChanged(false);
}

// While no font is assigned, FFont is a copy of the grid's font, refreshed on each read.
// FFontSyncing keeps that refresh from counting as an edit. A caller that changes the returned
// font makes it the bar's own through FontChanged.
TFont* TAxisBarVz::Font() {
    if (!FAssignedValues.Contains(cvFont)) {
        TFont* def = DefaultFont();
        if (def != &FFont && BarFontsDiffer(FFont, *def)) {
            FFontSyncing = true;
            FFont.Assign(def);
            FFontSyncing = false;
        }
    }
    return &FFont;
}

void TAxisBarVz::SetFont(TFont* Value) {
    // The flag silences FontChanged during the copy, so that the grid is notified once, at the
    // end.
    FFontSyncing = true;
    FFont.Assign(Value);
    FFontSyncing = false;
    FAssignedValues.Include(cvFont);
    NotifyChanged(false);
}

void TAxisBarVz::FontChanged() {
    if (FFontSyncing) return;
    FAssignedValues.Include(cvFont);
    NotifyChanged(false);
}

void TAxisBarVz::SetAlignment(TAlignment Value) {
    TAxisGridDataLinkVz* l = Link();
    // A default bar passes the alignment to its field and records nothing itself, so the value
    // survives when the bar is made again.
    if (IsDefaultBar() && l && l->Active() && GetField()) {
        GetField()->SetAlignment(Value);
        return;
    }
    if (FAssignedValues.Contains(cvAlignment) && FAlignment == Value) return;
    FAlignment = Value;
    FAssignedValues.Include(cvAlignment);
    NotifyChanged(false);
}

void TAxisBarVz::SetAlignmentStored(bool Value) {
    if (Value == FAssignedValues.Contains(cvAlignment)) return;
    if (Value) {
        // Taken before the bit is set, so storing the alignment freezes the value that was in
        // effect.
        FAlignment = DefaultAlignment();
        FAssignedValues.Include(cvAlignment);
    } else FAssignedValues.Exclude(cvAlignment);
    NotifyChanged(false);
}

void TAxisBarVz::SetReadOnly(bool Value) {
    TAxisGridDataLinkVz* l = Link();
    IAxisBarsEditingGridVz* editing = EditingGrid();
    // Text typed before the switch is written first: a handler that write reaches may take this
    // bar away or free the grid with it, which ends the switch.
    const std::shared_ptr<bool> alive = FAlive;
    // For a default bar the field carries the read-only state, and the bar's own flag and bit stay
    // untouched.
    if (IsDefaultBar() && l && l->Active() && GetField()) {
        if (GetField()->ReadOnly() == Value) return;
        if (Value && editing) editing->AxisBarReadOnlyChanging(this);
        // Tested through the local copy, because FAlive is a member and may have gone with the
        // bar.
        if (!*alive) return;
        GetField()->SetReadOnly(Value);
        if (*alive && editing) editing->AxisBarReadOnlyChanged(this);
        return;
    }
    if (FAssignedValues.Contains(cvReadOnly) && FReadonly == Value) return;
    // This is the effective value, not the flag. Fixing a value that already applies sets the bit
    // but calls neither editing hook.
    const bool was = ReadOnly();
    if (Value && !was && editing) editing->AxisBarReadOnlyChanging(this);
    if (!*alive) return;
    FReadonly = Value;
    FAssignedValues.Include(cvReadOnly);
    NotifyChanged(false);
    if (was != ReadOnly() && editing) editing->AxisBarReadOnlyChanged(this);
}

bool TAxisBarVz::DefaultWordWrap() {
    TField* f = FGrid ? GetField() : nullptr;
    if (!f) return false;
    switch (f->DataType()) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftWideString:
    case ftOraClob:
    case ftWideMemo: return true;
    default: return false;
    }
}

bool TAxisBarVz::WordWrap() { return FAssignedValues.Contains(cvWordWrap) ? FWordWrap : DefaultWordWrap(); }

// The value is recorded every time, but the grid is told only when the effective wrapping changes.
void TAxisBarVz::SetWordWrap(bool Value) {
    const bool old = WordWrap();
    FWordWrap = Value;
    FAssignedValues.Include(cvWordWrap);
    if (old != Value) NotifyChanged(false);
}

String TAxisBarVz::LookupDisplayFields() {
    return FAssignedValues.Contains(cvLookupDisplayFields) ? FLookupDisplayFields
                                                            : FLookupParams->LookupDisplayFieldName();
}

void TAxisBarVz::SetLookupDisplayFields(const String& Value) {
    // A value equal to what the lookup itself gives is not recorded unless one was assigned
    // before, so the bar keeps following the lookup when that changes.
    if (FAssignedValues.Contains(cvLookupDisplayFields) || Value != FLookupParams->LookupDisplayFieldName()) {
        FLookupDisplayFields = Value;
        FAssignedValues.Include(cvLookupDisplayFields);
    }
    NotifyChanged(false);
}

// Unassigned, a Boolean field turns check boxes on. GetBarType asks this first, so such a bar is
// ctCheckboxes even with a pick list, until SetCheckboxes(false) is called.
bool TAxisBarVz::Checkboxes() {
    if (FAssignedValues.Contains(cvCheckboxes)) return FCheckboxes;
    TField* f = GetField();
    return f && f->DataType() == ftBoolean;
}

void TAxisBarVz::SetCheckboxes(bool Value) {
    if (FAssignedValues.Contains(cvCheckboxes) && FCheckboxes == Value) return;
    FCheckboxes = Value;
    FAssignedValues.Include(cvCheckboxes);
    NotifyChanged(false);
}

// Writes a getter and a setter for a flag with three levels: the bar's own value if Bit is set,
// then the grid's AxisBarDefValues, then Fallback. Notify is true only for AlwaysShowEditButton
// and EndEllipsis; the other five take effect the next time they are read, without telling the
// grid.
#define VZ_BAR_DEFVALUE(Name, Bit, Field, Fallback, Notify)                                      \
    bool TAxisBarVz::Name() {                                                                    \
        if (FAssignedValues.Contains(Bit)) return Field;                                         \
        return FGrid && FGrid->AxisBarDefValues() ? FGrid->AxisBarDefValues()->Name() : Fallback; \
    }                                                                                            \
    void TAxisBarVz::Set##Name(bool Value) {                                                     \
        if (FAssignedValues.Contains(Bit) && Field == Value) return;                             \
        Field = Value;                                                                           \
        FAssignedValues.Include(Bit);                                                            \
        if (Notify) NotifyChanged(false);                                                        \
    }
VZ_BAR_DEFVALUE(AlwaysShowEditButton, cvAlwaysShowEditButton, FAlwaysShowEditButton, false, true)
VZ_BAR_DEFVALUE(EndEllipsis, cvEndEllipsis, FEndEllipsis, false, true)
VZ_BAR_DEFVALUE(AutoDropDown, cvAutoDropDown, FAutoDropDown, false, false)
VZ_BAR_DEFVALUE(DblClickNextVal, cvDblClickNextVal, FDblClickNextVal, false, false)
VZ_BAR_DEFVALUE(ToolTips, cvToolTips, FToolTips, false, false)
VZ_BAR_DEFVALUE(DropDownSizing, cvDropDownSizing, FDropDownSizing, false, false)
VZ_BAR_DEFVALUE(DropDownShowTitles, cvDropDownShowTitles, FDropDownShowTitles, false, false)
#undef VZ_BAR_DEFVALUE

bool TAxisBarVz::HighlightRequired() {
    if (FAssignedValues.Contains(cvHighlightRequired)) return FHighlightRequired;
    return FGrid && FGrid->AxisBarDefValues() ? FGrid->AxisBarDefValues()->HighlightRequired() : false;
}

void TAxisBarVz::SetHighlightRequired(bool Value) {
    if (FAssignedValues.Contains(cvHighlightRequired) && FHighlightRequired == Value) return;
    FHighlightRequired = Value;
    FAssignedValues.Include(cvHighlightRequired);
    NotifyChanged(false);
}

// Follows the same levels as the flags above, ending at tlTop when there is no grid or it has no
// default values.
TTextLayout TAxisBarVz::Layout() {
    if (FAssignedValues.Contains(cvLayout)) return FLayout;
    return FGrid && FGrid->AxisBarDefValues() ? FGrid->AxisBarDefValues()->Layout() : tlTop;
}

void TAxisBarVz::SetLayout(TTextLayout Value) {
    if (FAssignedValues.Contains(cvLayout) && FLayout == Value) return;
    FLayout = Value;
    FAssignedValues.Include(cvLayout);
    NotifyChanged(false);
}

TBiDiMode TAxisBarVz::BiDiMode() {
    if (FAssignedValues.Contains(cvBiDiMode)) return FBiDiMode;
    return FGrid ? FGrid->AxisGridBiDiMode() : FBiDiMode;
}

void TAxisBarVz::SetBiDiMode(TBiDiMode Value) {
    if (FAssignedValues.Contains(cvBiDiMode) && FBiDiMode == Value) return;
    FBiDiMode = Value;
    FAssignedValues.Include(cvBiDiMode);
    NotifyChanged(false);
}

// Bars that show a picture or a check box have no text to edit, so typing is off for them unless
// it is assigned.
bool TAxisBarVz::DefaultTextEditing() {
    const TAxisBarVzType t = GetBarType();
    return t != ctKeyImageList && t != ctCheckboxes && t != ctGraphicData;
}

bool TAxisBarVz::TextEditing() { return FAssignedValues.Contains(cvTextEditing) ? FTextEditing : DefaultTextEditing(); }

void TAxisBarVz::SetTextEditing(bool Value) {
    // Outside loading, a value equal to the default is left unrecorded so that it follows the bar
    // type. While loading it is recorded regardless, because the default depends on the field,
    // lists and images, which may still be on their way.
    if (FAssignedValues.Contains(cvTextEditing) || Value != DefaultTextEditing() || (FGrid && FGrid->AxisGridLoading())) {
        FTextEditing = Value;
        FAssignedValues.Include(cvTextEditing);
    }
    NotifyChanged(false);
}

// ---- other properties --------------------------------------------------------------------------

void TAxisBarVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    // The visible order is renewed before the grid is notified, so the grid's answer sees the new
    // order. The notification covers all bars, since showing or hiding one affects the places of
    // the others.
    if (auto* bars = dynamic_cast<TGridAxisBarsVz*>(Collection())) bars->VisibleOrderChanged();
    NotifyChanged(true);
}

void TAxisBarVz::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat == Value) return;
    FDisplayFormat = Value;
    NotifyChanged(false);
}

void TAxisBarVz::SetEditMask(const String& Value) {
    if (FEditMask == Value) return;
    FEditMask = Value;
    NotifyChanged(false);
}

void TAxisBarVz::SetShowImageAndText(bool Value) {
    if (FShowImageAndText == Value) return;
    FShowImageAndText = Value;
    NotifyChanged(false);
}

void TAxisBarVz::SetDropDownWidth(int Value) {
    if (FDropDownWidth == Value) return;
    FDropDownWidth = Value;
    NotifyChanged(false);
}

// Created on first request. The pointer is good only until SetPickList(nullptr) or
// RestoreDefaults, which free the list.
TStrings* TAxisBarVz::PickList() {
    if (!FPickList) FPickList = New<TStringList>();
    return FPickList;
}

void TAxisBarVz::SetPickList(TStrings* Value) {
    if (!Value) {
        if (FPickList) FPickList->Free();
        FPickList = nullptr;
        return;
    }
    PickList()->Assign(Value);
}

TStrings* TAxisBarVz::KeyList() {
    if (!FKeyList) {
        auto* l = New<TStringList>();
        // Keys are compared exactly, so that a and A can be two different keys; a string list
        // ignores case unless told otherwise.
        l->SetCaseSensitive(true);
        FKeyList = l;
    }
    return FKeyList;
}

void TAxisBarVz::SetKeyList(TStrings* Value) {
    if (!Value) {
        if (FKeyList) FKeyList->Free();
        FKeyList = nullptr;
    } else KeyList()->Assign(Value);
    if (FGrid) FGrid->InvalidateAxisGrid();
}

// This and the next test look at the pointer instead of calling PickList or KeyList, which would
// create an empty list merely to count it.
bool TAxisBarVz::HasPickListItems() const { return FPickList && FPickList->Count() > 0; }
bool TAxisBarVz::HasKeyListItems() const { return FKeyList && FKeyList->Count() > 0; }

void TAxisBarVz::SetNotInKeyListIndex(int Value) {
    if (FNotInKeyListIndex == Value) return;
    FNotInKeyListIndex = Value;
    if (FGrid) FGrid->InvalidateAxisGrid();
}

void TAxisBarVz::SetImageList(TCustomImageList* Value) {
    if (FImageList == Value) return;
    // One link serves whichever list is current, so it leaves the old list before joining the new
    // one. Otherwise the old list would go on notifying this bar.
    if (FImageList) FImageList->UnRegisterChanges(FImageChangeLink);
    FImageList = Value;
    if (Value) Value->RegisterChanges(FImageChangeLink);
    if (FGrid) FGrid->InvalidateAxisGrid();
}

void TAxisBarVz::SetPopupMenu(TPopupMenu* Value) {
    FPopupMenu = Value;
}

// By default lookup and key pick list bars accept only listed text, unless an OnNotInList handler
// is there to deal with other entries. This property has its own stored flag outside
// FAssignedValues, so RestoreDefaults leaves it alone.
bool TAxisBarVz::LimitTextToListValues() {
    if (FLimitTextToListValuesStored) return FLimitTextToListValues;
    const TAxisBarVzType t = GetBarType();
    return (t == ctLookupField || t == ctKeyPickList) && !OnNotInList;
}

void TAxisBarVz::SetLimitTextToListValues(bool Value) {
    if (!FLimitTextToListValuesStored || Value != FLimitTextToListValues) {
        SetLimitTextToListValuesStored(true);
        FLimitTextToListValues = Value;
    }
}

void TAxisBarVz::SetLimitTextToListValuesStored(bool Value) {
    if (Value == FLimitTextToListValuesStored) return;
    // The default is read while the flag is still off, so storing begins with the value in effect.
    if (Value) FLimitTextToListValues = LimitTextToListValues();
    else {
        // The flag must go first here, or the getter would return the old stored value instead of
        // the computed default.
        FLimitTextToListValuesStored = false;
        FLimitTextToListValues = LimitTextToListValues();
    }
    FLimitTextToListValuesStored = Value;
}

TCellButtonStyleVz TAxisBarVz::ButtonStyle() const { return FEditButton->ButtonStyle(); }
void TAxisBarVz::SetButtonStyle(TCellButtonStyleVz Value) { FEditButton->SetButtonStyle(Value); }

// The first match wins, so the order of the tests matters. With an image list, filled pick and key
// lists give ctKeyImageList, or ctKeyPickList once FShowImageAndText is on, while a filled pick
// list without keys gives ctPickList despite the images. A key list alone, without images, leaves
// the bar ctCommon.
TAxisBarVzType TAxisBarVz::GetBarType() {
    if (Checkboxes()) return ctCheckboxes;
    if (FLookupParams && FLookupParams->Active()) return ctLookupField;
    if (FDropDownBox && FDropDownBox->ListSource()) return ctDataList;
    TField* f = GetField();
    if (f && f->IsBlob() && f->DataType() == ftGraphic && FGrid && FGrid->DrawGraphicData()) return ctGraphicData;
    if (HasPickListItems() && !HasKeyListItems()) return ctPickList;
    if (FImageList && !FShowImageAndText) return ctKeyImageList;
    if (HasPickListItems() && HasKeyListItems()) return ctKeyPickList;
    return ctCommon;
}

void TAxisBarVz::RestoreDefaults() {
    // Read before the bits are cleared. A bar that had its own font notifies for all bars, others
    // only for themselves.
    const bool hadFont = FAssignedValues.Contains(cvFont);
    FAssignedValues = TAxisBarVzValues();
    FFontSyncing = true;
    FFont.Assign(DefaultFont());
    FFontSyncing = false;
    if (FPickList) FPickList->Free();
    FPickList = nullptr;
    FEditButton->SetButtonStyle(cbsAuto);
    if (FKeyList) FKeyList->Free();
    FKeyList = nullptr;
    // Last: a default bar may be made again by the layout this starts.
    NotifyChanged(hadFont);
}

void TAxisBarVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TAxisBarVz*>(Source);
    if (!s) {
        TCollectionItem::Assign(Source);
        return;
    }
    TCollection* c = Collection();
    // Holds back the many notifications of the setters below until the matching EndUpdate, which
    // also runs when one of them throws.
    if (c) c->BeginUpdate();
    try {
        // Clears this bar first, so that a value not assigned in the source returns to its default
        // here instead of keeping an old setting.
        RestoreDefaults();
        SetFieldName(s->FieldName());
        const TAxisBarVzValues sv = s->FAssignedValues;
        // For this group only values assigned in the source are taken over. The rest go on
        // following this bar's own grid and field, which may differ from the source's.
        if (sv.Contains(cvColor)) SetColor(s->Color());
        if (sv.Contains(cvFont)) SetFont(s->Font());
        if (sv.Contains(cvAlignment)) SetAlignment(s->Alignment());
        if (sv.Contains(cvReadOnly)) SetReadOnly(s->ReadOnly());
        if (sv.Contains(cvLookupDisplayFields)) SetLookupDisplayFields(s->LookupDisplayFields());
        if (sv.Contains(cvCheckboxes)) SetCheckboxes(s->Checkboxes());
        FCaseInsensitiveTextSearch = s->FCaseInsensitiveTextSearch;
        if (!FLookupParams->LookupInDataField()) FLookupParams->Assign(s->FLookupParams);
        FDropDownBox->Assign(s->FDropDownBox);
        if (s->FLimitTextToListValuesStored) SetLimitTextToListValues(s->LimitTextToListValues());
        FDropDownRows = s->FDropDownRows;
        SetButtonStyle(s->ButtonStyle());
        SetPickList(s->PickList());
        SetPopupMenu(s->FPopupMenu);
        // From here several flags, word wrapping and layout are copied by effective value, and
        // their setters mark them as assigned. If the source merely inherits EndEllipsis true from
        // its grid, this bar ends with its own fixed true.
        SetEndEllipsis(s->EndEllipsis());
        SetDropDownWidth(s->FDropDownWidth);
        SetAutoDropDown(s->AutoDropDown());
        SetAlwaysShowEditButton(s->AlwaysShowEditButton());
        SetWordWrap(s->WordWrap());
        // An empty source list is passed as null, which frees the list here and avoids creating
        // one in the source.
        SetKeyList(s->HasKeyListItems() ? s->FKeyList : nullptr);
        FIncrement = s->FIncrement;
        SetToolTips(s->ToolTips());
        FTag = s->FTag;
        SetVisible(s->FVisible);
        SetImageList(s->FImageList);
        SetNotInKeyListIndex(s->FNotInKeyListIndex);
        SetDblClickNextVal(s->DblClickNextVal());
        SetDropDownSizing(s->DropDownSizing());
        SetDropDownShowTitles(s->DropDownShowTitles());
        OnNotInList = s->OnNotInList;
        OnUpdateData = s->OnUpdateData;
        FEditButton->OnEditButtonClick = s->FEditButton->OnEditButtonClick;
        FEditButton->OnEditButtonDown = s->FEditButton->OnEditButtonDown;
        FEditButtons->Assign(s->FEditButtons);
        FMRUList->Assign(s->FMRUList);
        SetDisplayFormat(s->FDisplayFormat);
        SetEditMask(s->FEditMask);
        SetShowImageAndText(s->FShowImageAndText);
        SetLayout(s->Layout());
        FTitle->Assign(s->FTitle);
    } catch (...) {
        if (c) c->EndUpdate();
        throw;
    }
    if (c) c->EndUpdate();
}

void TAxisBarVz::DropDownSpecRowChanged(TObject*) { NotifyChanged(false); }

int TAxisBarVz::GetCellHeight(int Row) { return FGrid ? FGrid->AxisGridRowHeight(Row) : 0; }

// Tells whether a row has room for more than one line in the bar's font. With a text height of 16
// and an interlinear of 4, a row of 20 does not wrap and a row of 21 does.
bool TAxisBarVz::CurLineWordWrap(int RowHeight) {
    if (!WordWrap() || !FGrid) return false;
    TCanvas* c = FGrid->AxisGridCanvas();
    if (!c) return false;
    TFont saved;
    // The canvas belongs to the grid, so its font is put aside for the measurement and restored
    // afterwards.
    saved.Assign(c->Font());
    c->Font()->Assign(Font());
    const int h = c->TextHeight(u"Wg"_S);
    c->Font()->Assign(&saved);
    return h + FGrid->AxisGridInterlinear() < RowHeight;
}

void TAxisBarVz::SetTextArea(TRect&) {
    throw Exception(u" TAxisBarVz.SetTextArea must be realized in the inherited class."_S);
}

// While RightToLeftCapable is false, this and the next two methods answer false whatever BiDiMode
// holds; the mode is still stored.
bool TAxisBarVz::UseRightToLeftReading() { return RightToLeftCapable && BiDiMode() != bdLeftToRight; }

bool TAxisBarVz::UseRightToLeftAlignment() { return RightToLeftCapable && BiDiMode() == bdRightToLeft; }

bool TAxisBarVz::UseRightToLeftScrollBar() {
    return RightToLeftCapable && (BiDiMode() == bdRightToLeft || BiDiMode() == bdRightToLeftNoAlign);
}

TPopupMenu* TAxisBarVz::GetPopupMenu() { return FPopupMenu ? FPopupMenu : GetSystemPopupMenu(); }

// The menu object is made once and kept, but its items are rebuilt at each request. Pointers to
// items from an earlier request are no longer valid.
TPopupMenu* TAxisBarVz::GetSystemPopupMenu() {
    if (!FSystemPopupMenu) FSystemPopupMenu = New<TPopupMenu>(nullptr);
    FormSystemPopupMenu();
    return FSystemPopupMenu;
}

void TAxisBarVz::FormSystemPopupMenu() {
    if (!FSystemPopupMenu) return;
    FSystemPopupMenu->Items()->Clear();
    // Without an editing grid nobody fills the menu, and it stays empty.
    if (IAxisBarsEditingGridVz* e = EditingGrid()) e->FormSystemPopupMenuForBar(this, FSystemPopupMenu);
}

// ================================================================================================
// The collection

TGridAxisBarsVz::TGridAxisBarsVz(IAxisBarsGridVz* AGrid, TClass BarClass) : TCollection(BarClass), FGrid(AGrid) {}

// An explicitly set owner goes before the grid's component, which serves bars that belong to some
// other object.
TPersistent* TGridAxisBarsVz::GetOwner() {
    if (FBarOwner) return FBarOwner;
    return FGrid ? FGrid->AxisGridComponent() : nullptr;
}

// The first bar speaks for all of them, so stored and default bars must not be mixed. An empty
// collection counts as default, which is why SetState needs only Clear to return to it.
TAxisBarsStateVz TGridAxisBarsVz::State() const {
    return Count() > 0 && AxisBar(0)->Stored() ? csCustomized : csDefault;
}

void TGridAxisBarsVz::SetState(TAxisBarsStateVz Value) {
    if (Value == State()) return;
    if (Value == csCustomized) RebuildBars();
    else Clear();
}

void TGridAxisBarsVz::AddAllBars(bool DeleteExisting) {
    TAxisGridDataLinkVz* l = FGrid ? FGrid->AxisGridDataLink() : nullptr;
    if (!l || !l->DataSet()) {
        // With no dataset there is nothing to add, but the request to remove the existing bars is
        // still carried out.
        if (DeleteExisting) Clear();
        return;
    }
    FGrid->BeginLayout();
    try {
        if (DeleteExisting) Clear();
        std::vector<TField*> fields;
        FGrid->GetDataSetFields(fields);
        for (TField* f : fields) {
            TAxisBarVz* b = Add();
            // Marked before the name is set, so in an emptied collection State already answers
            // csCustomized when the binding notifies the grid.
            b->SetStored(true);
            b->SetFieldName(f->FieldName());
        }
    } catch (...) {
        FGrid->EndLayout();
        throw;
    }
    FGrid->EndLayout();
}

void TGridAxisBarsVz::RestoreDefaults() {
    // Holding updates keeps the grid from laying out, and possibly replacing default bars, while
    // the loop still walks over them by index.
    BeginUpdate();
    try {
        for (int i = 0; i < Count(); ++i) AxisBar(i)->RestoreDefaults();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TGridAxisBarsVz::Assign(TPersistent* Source) {
    if (!FGrid) {
        TCollection::Assign(Source);
        return;
    }
    // The removal of the old bars and the adding of the new ones share one layout, which is also
    // closed if the copy throws.
    FGrid->BeginLayout();
    try {
        TCollection::Assign(Source);
    } catch (...) {
        FGrid->EndLayout();
        throw;
    }
    FGrid->EndLayout();
}

TAxisBarVz* TGridAxisBarsVz::FindBarByName(const String& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (AxisBar(i)->Name() == Name) return AxisBar(i);
    return nullptr;
}

void TGridAxisBarsVz::GetBarNames(TStrings* List) const {
    for (int i = 0; i < Count(); ++i) List->Add(AxisBar(i)->Name());
}

// Compares addresses only and never reads through Bar, so it can be asked about a pointer whose
// bar may already be freed.
bool TGridAxisBarsVz::CheckItemInList(TAxisBarVz* Bar) const {
    for (int i = 0; i < Count(); ++i)
        if (AxisBar(i) == Bar) return true;
    return false;
}

void TGridAxisBarsVz::ActiveChanged() {
    for (int i = 0; i < Count(); ++i) AxisBar(i)->LookupParams()->UpdateLookupState();
}

void TGridAxisBarsVz::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    auto* bar = static_cast<TAxisBarVz*>(Item);
    // Done for every kind of notification, so the visible order is renewed before the grid is
    // called below.
    VisibleOrderChanged();
    // Delete announces cnDeleting first; Clear and a bar freed alone announce only cnExtracting. A
    // grid being destroyed is not told.
    TComponent* g = FGrid ? FGrid->AxisGridComponent() : nullptr;
    const bool gridGoes = g && g->ComponentState().Contains(csDestroying);
    // The grid finishes its editing first, while the bar is still usable, and only then hears that
    // the bar is leaving. Delete causes both notifications, so these two calls come twice for the
    // same bar and must tolerate that.
    if ((Action == cnDeleting || Action == cnExtracting) && FGrid && !gridGoes) FGrid->AxisBarsChanging(false);
    if ((Action == cnDeleting || Action == cnExtracting) && FGrid && !gridGoes) FGrid->AxisBarDeleting(bar);
    // Unlike the grid calls, this also runs while the grid is being destroyed or when there is
    // none. Code 0 marks an extraction and 1 a deletion.
    if (Action == cnExtracting) BarListChanging(bar, 0);
    else if (Action == cnDeleting) BarListChanging(bar, 1);
}

// Item is null when a change concerns all bars, and the grid receives that null unchanged.
void TGridAxisBarsVz::Update(TCollectionItem* Item) {
    if (FGrid) FGrid->AxisBarChanged(static_cast<TAxisBarVz*>(Item));
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ILookupGridOwnerVz::~ILookupGridOwnerVz() = default;
TAxisColCellParamsVz::~TAxisColCellParamsVz() = default;
TBaseColumnVz::~TBaseColumnVz() = default;
TBaseColumnsVz::~TBaseColumnsVz() = default;

// Out of line: each class's vtable and typeinfo have their home in this library.
IAxisBarsEditingGridVz::~IAxisBarsEditingGridVz() = default;
IAxisBarsGridVz::~IAxisBarsGridVz() = default;

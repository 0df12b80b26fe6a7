// The data-aware axis grid: creation, the update and layout locks, rebuilding the bars and the
// field map, the data link's notifications and component removal.
#include "grid/axis/dbaxisgridvz.h"
#include "grid/axis/controlbordervz.h"
#include "grid/axis/columndropdownboxvz.h"

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>

TCustomDBAxisGridVz::TCustomDBAxisGridVz(TComponent* AOwner) : TCustomGridVz(AOwner) {
    FAllowedOperations = TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz};
}

TCustomDBAxisGridVz::~TCustomDBAxisGridVz() { TStackMark::ObjectGone(FCellPaintAlive); }

void TCustomDBAxisGridVz::AfterConstruction() {
    TCustomGridVz::AfterConstruction();
    FColumnDefValues = CreateColumnDefValues();
    // A title default changes the titles' text and may change their height: the titles are laid out
    // again. Any other default repaints.
    FColumnDefValues->OnChanged = [this](TObject* Sender) {
        if (Sender != FColumnDefValues) LayoutChanged();
        else Invalidate();
    };
    FAxisBars = CreateAxisBars();
    FBorder = New<TControlBorderVz>(this);
    SetRowCount(2);
    SetColCount(2);
    FDataLink = CreateDataLink();
    SetColor(clWindow);
    SetParentColor(false);
    FInterlinear = Flat() ? 2 : 4;
    FDynProps = New<TDynVarsVz>(this);
    FInplaceEditorButtonWidth = GetSystemMetrics(SM_CXVSCROLL);
    FInplaceEditorButtonHeight = DefaultRowHeight();
    FCellPlaceBoxVisibleList = New<TCellPlaceBoxVisibleListVz>(this);
    FSparePlaceBox = New<TInCellPlaceBoxVz>();
}

// Made on first use, so a descendant's factory makes it.
TAxisColCellParamsVz* TCustomDBAxisGridVz::GetColCellParamsVz() {
    if (!FColCellParamsVz) FColCellParamsVz.reset(CreateColCellParams());
    return FColCellParamsVz.get();
}

void TCustomDBAxisGridVz::BeforeDestruction() {
    // Detach the data source first, so no notification reaches a half-destroyed grid.
    if (FDataLink) FDataLink->SetDataSource(nullptr);
    HoldMouseDownCellButton(nullptr);
    TCustomGridVz::BeforeDestruction();
    if (FAxisBars) FAxisBars->Free();
    FAxisBars = nullptr;
    FColCellParamsVz.reset();
    if (FColumnDefValues) FColumnDefValues->Free();
    FColumnDefValues = nullptr;
    if (FDataLink) FDataLink->Free();
    FDataLink = nullptr;
    if (FBorder) FBorder->Free();
    FBorder = nullptr;
    if (FDynProps) FDynProps->Free();
    FDynProps = nullptr;
    FreeAndNil(FCellPlaceBoxVisibleList);
    FreeAndNil(FSparePlaceBox);
}

TAxisBarDefValuesVz* TCustomDBAxisGridVz::CreateColumnDefValues() { return New<TAxisBarDefValuesVz>(); }

TGridAxisBarsVz* TCustomDBAxisGridVz::CreateAxisBars() {
    return New<TGridAxisBarsVz>(this, TAxisBarVz::StaticClass());
}

TAxisGridDataLinkVz* TCustomDBAxisGridVz::CreateDataLink() { return New<TAxisGridDataLinkVz>(this); }
GridsVz::TInplaceEdit* TCustomDBAxisGridVz::CreateEditor() { return New<TDBAxisGridInplaceEdit>(this); }

bool TCustomDBAxisGridVz::AxisGridLoading() { return ComponentState().Contains(csLoading); }

void TCustomDBAxisGridVz::SetAxisBars(TGridAxisBarsVz* Value) { FAxisBars->Assign(Value); }

TDataSource* TCustomDBAxisGridVz::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

bool TCustomDBAxisGridVz::DataSetActive() const {
    return FDataLink && FDataLink->Active() && FDataLink->DataSet() && FDataLink->DataSet()->Active();
}

void TCustomDBAxisGridVz::SetDataSource(TDataSource* Value) {
    if (Value == DataSource()) return;
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
    LayoutChanged();
}

void TCustomDBAxisGridVz::SetAllowedOperations(TDBGridVzAllowedOperations Value) {
    if (FAllowedOperations == Value) return;
    FAllowedOperations = Value;
    if (ComponentState().Contains(csDestroying)) return;
    LayoutChanged();
    EditRightsChanged();
}

void TCustomDBAxisGridVz::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    if (Value) {
        // A handler the write reaches may free the grid: the switch ends with it.
        const TWeakRef<TCustomDBAxisGridVz> self(this);
        WriteTypedEditText();
        if (!self) return;
    }
    FReadOnly = Value;
    Invalidate();
    // What read-only decides (the bars' buttons and widths, the rows' reading) follows at once,
    // unless the grid is being read from a stream.
    if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading)) {
        UpdateBarExtents();
        DataLinkDataChanged();
        EditRightsChanged();
        ReloadInplaceEditor();
    }
}

// Text typed while the cell was writable goes into its field before the cell turns read-only:
// the record keeps it and a post writes it. A text the field refuses raises here, before anything
// turned read-only, with the text still in the editor.
void TCustomDBAxisGridVz::WriteTypedEditText() {
    if (ComponentState().Contains(csDestroying) || !FDataLink->Active() || !FDataLink->Editing()) return;
    if (!IsEditorVisible() || !InplaceEditor()->Modified() || FInplaceCol == -1) return;
    UpdateText();
    UpdateData();
}

// The open editor reloads its cell: it turns read-only, or writable, at once.
void TCustomDBAxisGridVz::ReloadInplaceEditor() {
    if (ComponentState().Contains(csDestroying) || !InplaceEditor() || FInplaceCol == -1) return;
    RepaintInplaceEditor();
}

void TCustomDBAxisGridVz::AxisBarReadOnlyChanging(TAxisBarVz* Bar) {
    if (Bar && Bar == SelectedBar()) WriteTypedEditText();
}

void TCustomDBAxisGridVz::AxisBarReadOnlyChanged(TAxisBarVz* Bar) {
    if (Bar && Bar == SelectedBar()) ReloadInplaceEditor();
}

void TCustomDBAxisGridVz::SetDrawGraphicData(bool Value) {
    if (FDrawGraphicData == Value) return;
    FDrawGraphicData = Value;
    LayoutChanged();
}

void TCustomDBAxisGridVz::SetDrawMemoText(bool Value) {
    if (FDrawMemoText == Value) return;
    FDrawMemoText = Value;
    LayoutChanged();
}

TAxisBarVz* TCustomDBAxisGridVz::FindFieldColumn(const String& FieldName) const {
    for (int i = 0; i < FAxisBars->Count(); ++i)
        if (AnsiCompareText(FAxisBars->AxisBar(i)->FieldName(), FieldName) == 0) return FAxisBars->AxisBar(i);
    return nullptr;
}

TAxisBarVz* TCustomDBAxisGridVz::GetFieldAxisBars(const String& FieldName) const {
    TAxisBarVz* b = FindFieldColumn(FieldName);
    if (!b) throw EInvalidGridOperationVz(Format(GetViZevLanguageConsts()->FieldNameNotFound(), {FieldName}));
    return b;
}

void TCustomDBAxisGridVz::GetDataSetFields(std::vector<TField*>& List) {
    TDataSet* ds = FDataLink ? FDataLink->DataSet() : nullptr;
    if (!ds) return;
    for (int i = 0; i < ds->FieldCount(); ++i) List.push_back(ds->Fields()->Fields(i));
}

void TCustomDBAxisGridVz::SetSelectedIndex(int) {
    throw Exception(u" TCustomDBAxisGridVz.SetSelectedIndex must be realized in the inherited class."_S);
}

TFont* TCustomDBAxisGridVz::GetTitleFont() {
    throw Exception(u"Write TCustomDBAxisGridVz.GetTitleFont in the inherited class"_S);
}

void TCustomDBAxisGridVz::SetTitleFont(TFont*) {
    throw Exception(u"Write TCustomDBAxisGridVz.SetTitleFont in the inherited class"_S);
}

void TCustomDBAxisGridVz::GetAxisBarCell(TAxisBarVz*, int& Col, int& Row) {
    Col = this->Col();
    Row = this->Row();
}

// ---- update and layout locks -------------------------------------------------------------------

void TCustomDBAxisGridVz::BeginUpdate() {
    if (FUpdateLock == 0) FLayoutChangedInUpdateLock = false;
    ++FUpdateLock;
}

void TCustomDBAxisGridVz::EndUpdate() {
    if (FUpdateLock > 0) --FUpdateLock;
    if (FUpdateLock == 0 && FLayoutChangedInUpdateLock && !ComponentState().Contains(csDestroying)) {
        // A handler run as the layout ends may free the grid (a window closed by it).
        const TWeakRef<TCustomDBAxisGridVz> self(this);
        try {
            LayoutChanged();
        } catch (...) {
            if (self) FLayoutChangedInUpdateLock = false;
            throw;
        }
        if (!self) return;
        FLayoutChangedInUpdateLock = false;
    }
    if (FUpdateLock == 0 && !ComponentState().Contains(csDestroying)) UpdateLockReleased();
}

void TCustomDBAxisGridVz::BeginLayout() {
    BeginUpdate();
    if (FLayoutLock == 0) FAxisBars->BeginUpdate();
    ++FLayoutLock;
}

bool TCustomDBAxisGridVz::TryBeginLayout() {
    if (FUpdateLock != 0 || FLayoutLock != 0) return false;
    BeginLayout();
    return true;
}

void TCustomDBAxisGridVz::EndLayout() {
    if (FLayoutLock == 0) return;
    // The layout measures the rows, and the update lock's release tells of changes held back by
    // it: the application's handlers run by either may free the grid (a window closed by them).
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    auto finish = [this, &self] {
        if (!self) return;
        if (FLayoutLock == 1) {
            FAxisBars->EndUpdate();
            FLayoutChangedInUpdateLock = false;
        }
        const bool outermost = FLayoutLock == 1;
        if (FLayoutLock > 0) --FLayoutLock;
        EndUpdate();
        if (!self) return;
        if (!ComponentState().Contains(csDestroying)) {
            UpdateBoundaries();
            if (outermost && FEditButtonsBox && !ComponentState().Contains(csLoading)) UpdateEditButtonsBox();
            if (outermost) LetGoHiddenCellButton();
        }
    };
    try {
        if (FLayoutLock == 1) InternalLayout();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TCustomDBAxisGridVz::ReleaseLayoutLock() {
    if (FLayoutLock == 0) return;
    if (FLayoutLock == 1) FAxisBars->EndUpdate();
    --FLayoutLock;
    EndUpdate();
}

void TCustomDBAxisGridVz::DeferLayout() {
    if (HandleAllocated()) {
        TMsg m;
        if (!PeekMessage(m, Handle(), WM_AXISGRID_LAYOUT, WM_AXISGRID_LAYOUT, PM_NOREMOVE))
            PostMessage(Handle(), WM_AXISGRID_LAYOUT, reinterpret_cast<WPARAM>(GetActivePopupControl()), 0);
    }
    ReleaseLayoutLock();
}

void TCustomDBAxisGridVz::LayoutChanged() {
    if (FCellPlaceBoxVisibleList) FCellPlaceBoxVisibleList->Invalidate();
    if (TryBeginLayout()) EndLayout();
    else if (FUpdateLock > 0) FLayoutChangedInUpdateLock = true;
}

void TCustomDBAxisGridVz::Loaded() {
    TCustomGridVz::Loaded();
    LayoutChanged();
    DeferLayout();
}

void TCustomDBAxisGridVz::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_AXISGRID_LAYOUT) {
        if (TryBeginLayout()) EndLayout();
        else if (HandleAllocated())
            PostMessage(Handle(), WM_AXISGRID_LAYOUT, reinterpret_cast<WPARAM>(GetActivePopupControl()), 0);
        return;
    }
    TCustomGridVz::Dispatch(Message);
    // Unsaved changes: Escape belongs to the grid (it cancels the record's edit), not to the form.
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_ESCAPE && FDataLink && FDataLink->DataSet() &&
        FDataLink->DataSet()->Modified())
        Message.Result = 1;
}

// ---- the rebuild -------------------------------------------------------------------------------

void TCustomDBAxisGridVz::InternalLayout() {
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    if (HandleAllocated()) {
        TMsg m;
        PeekMessage(m, Handle(), WM_AXISGRID_LAYOUT, WM_AXISGRID_LAYOUT, PM_REMOVE);
    }
    LockPaint();
    try {
        // A stored bar after a non-stored one makes every non-stored bar go.
        bool seenDefault = false;
        for (int i = 0; i < FAxisBars->Count(); ++i) {
            TAxisBarVz* b = FAxisBars->AxisBar(i);
            if (!b->Stored()) seenDefault = true;
            else if (seenDefault) {
                for (int j = FAxisBars->Count() - 1; j >= 0; --j)
                    if (!FAxisBars->AxisBar(j)->Stored()) FAxisBars->Delete(j);
                break;
            }
        }
        FDataLink->ClearMapping();
        if (FDataLink->Active()) DefineFieldMap();
        if (FAxisBars->State() == csCustomized) BindBarFields();
        else {
            if (FDataLink->Active() || !FDataLink->DefaultFields()) {
                for (int i = FAxisBars->Count() - 1; i >= 0; --i) {
                    TAxisBarVz* b = FAxisBars->AxisBar(i);
                    bool mapped = false;
                    for (int k = 0; k < FDataLink->FieldCount() && !mapped; ++k)
                        mapped = b->Field() && FDataLink->Fields(k) == b->Field();
                    if (!mapped) FAxisBars->Delete(i);
                }
            } else FAxisBars->Clear();
            if (FAxisBars->IsDefaultState()) {
                int n = FDataLink->FieldCount();
                if (n == 0 && FAxisBars->Count() == 0) n = 1;
                for (int i = 0; i < n; ++i) {
                    TField* f = FDataLink->Fields(i);
                    TAxisBarVz* bar = nullptr;
                    if (f) {
                        for (int j = i; j < FAxisBars->Count() && !bar; ++j)
                            if (FAxisBars->AxisBar(j)->Field() == f) bar = FAxisBars->AxisBar(j);
                        if (!bar) {
                            bar = FAxisBars->Add();
                            bar->SetStored(false);
                            bar->SetFieldRef(f);
                        }
                    } else {
                        bar = FAxisBars->Add();
                        bar->SetStored(false);
                    }
                    bar->TCollectionItem::SetIndex(i);
                }
            } else if (!FAxisBars->KeepBarsOnRebuild()) {
                FAxisBars->Clear();
                for (int i = 0; i < FDataLink->FieldCount(); ++i) {
                    TAxisBarVz* bar = FAxisBars->Add();
                    bar->SetStored(false);
                    bar->SetFieldRef(FDataLink->Fields(i));
                }
            } else if (FAxisBars->Count() == 0) FAxisBars->Add()->SetStored(false);
        }
        FVisibleAxisBars.clear();
        FVisibleAxisBarsValid = false;
        // The box shows the buttons of a bar the layout may have dropped: placed again once the
        // layout is over.
        ReleaseEditButtonsBox();
    } catch (...) {
        UnlockPaint();
        throw;
    }
    UnlockPaint();
}

const std::vector<TAxisBarVz*>& TCustomDBAxisGridVz::VisibleAxisBars() {
    if (!FVisibleAxisBarsValid || !FAxisBars || FVisibleAxisBarsStamp != FAxisBars->VisibleOrderStamp()) {
        FVisibleAxisBars.clear();
        for (int i = 0; FAxisBars && i < FAxisBars->Count(); ++i)
            if (FAxisBars->AxisBar(i)->Visible()) FVisibleAxisBars.push_back(FAxisBars->AxisBar(i));
        FVisibleAxisBarsValid = FAxisBars != nullptr;
        if (FAxisBars) FVisibleAxisBarsStamp = FAxisBars->VisibleOrderStamp();
    }
    return FVisibleAxisBars;
}

void TCustomDBAxisGridVz::DefineFieldMap() {
    if (FAxisBars->State() == csCustomized) {
        FDataLink->SetSparseMap(true);
        for (int i = 0; i < FAxisBars->Count(); ++i) FDataLink->AddMapping(FAxisBars->AxisBar(i)->FieldName());
    } else {
        FDataLink->SetSparseMap(false);
        TDataSet* ds = FDataLink->DataSet();
        for (int i = 0; ds && i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()->Fields(i);
            if (f->Visible()) FDataLink->AddMapping(f->FieldName());
        }
    }
}

void TCustomDBAxisGridVz::BindBarFields() {
    for (int i = 0; i < FAxisBars->Count(); ++i) {
        TAxisBarVz* b = FAxisBars->AxisBar(i);
        if (FDataLink->Active() || !FDataLink->DefaultFields()) b->BindField();
        else b->SetFieldRef(nullptr);
    }
}

// ---- data link notifications -------------------------------------------------------------------

void TCustomDBAxisGridVz::DataLinkActiveChanged(bool Active) {
    if (ComponentState().Contains(csDestroying)) return;
    if (!Active) HideInplaceEditor();
    // A handler run as the layout ends may free the grid (a window closed by it).
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    LayoutChanged();
    if (!self) return;
    if (Active && AllowsAutoShowEditor() && Options().Contains(goAlwaysShowEditorVz)) ShowEditor();
    if (!ComponentState().Contains(csLoading)) FAxisBars->ActiveChanged();
}

void TCustomDBAxisGridVz::DataLinkLayoutChanged() {
    // A layout the data set asks for from inside another one it asked for leaves the outer one as it was.
    const bool was = FLayoutFromDataset;
    FLayoutFromDataset = true;
    try {
        LayoutChanged();
    } catch (...) {
        FLayoutFromDataset = was;
        throw;
    }
    FLayoutFromDataset = was;
    EditorFollowsFieldReadOnly();
}

// A field made read-only by the program while its cell is edited took the typed text before it
// turned (TField::SetReadOnly); the open editor then reloads and takes no more keys. Made writable
// again, the editor reloads and takes keys, unless it holds text not yet written (a cell hook let
// it be typed): that stays.
void TCustomDBAxisGridVz::EditorFollowsFieldReadOnly() {
    if (ComponentState().Contains(csDestroying) || FInplaceCol == -1 || !IsEditorVisible()) return;
    auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor());
    TAxisBarVz* bar = SelectedBar();
    if (!e || !bar || InplaceTextIsForeign(bar) || FDataLink->Modified()) return;
    if (e->LoadedCanModify() != bar->CanModify(false)) ReloadInplaceEditor();
}

bool TCustomDBAxisGridVz::DataLinkFocusControl(TField* Field) {
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    SetSelectedField(Field);
    if (!self || SelectedField() != Field || !AcquireFocus()) return false;
    ShowEditor();
    return true;
}

void TCustomDBAxisGridVz::DataLinkEditingChanged() {
    if (ComponentState().Contains(csDestroying) || !DataSource() || !FDataLink->DataSet()) return;
    const bool posted = FDataLink->DataSet()->State() == dsBrowse && FDataLink->WasEditingAtLastBrowseCheck();
    if (!posted) return;
    for (int i = 0; i < FAxisBars->Count(); ++i) FAxisBars->AxisBar(i)->RecordChanged(nullptr);
}

void TCustomDBAxisGridVz::RecordChangedForBars(TField* Field) {
    for (int i = 0; i < FAxisBars->Count(); ++i) FAxisBars->AxisBar(i)->RecordChanged(Field);
}

namespace {
// A field whose new value is a new value of the bar: its own field, or one of the key fields its
// lookup shows a name for (a lookup bar writes those, not its own field).
bool FieldHoldsBarValue(TAxisBarVz* Bar, TField* Field) {
    if (!Bar || !Field) return false;
    if (Bar->Field() == Field) return true;
    TDBLookupDataVz* lookup = Bar->LookupParams();
    if (!lookup->Active()) return false;
    const std::vector<TField*> keys = lookup->KeyFields();
    return std::find(keys.begin(), keys.end(), Field) != keys.end();
}
}  // namespace

void TCustomDBAxisGridVz::DataLinkRecordChanged(TField* Field) {
    if (!Field) {
        LetGoCellButtonOfAnotherRecord();
        LetEditorGoOfAnotherRecord();
    }
    // Another record, or a new value of the edited field: a text the editor wrote back is not
    // taken up again by the editor (the field's value is read).
    if (!Field || FieldHoldsBarValue(SelectedBar(), Field)) FEditTextPending = false;
    if (!HandleAllocated()) return;
    if (Field) {
        RecordChangedForBars(Field);
        RepaintRow(Row());
    } else Invalidate();
    TField* sel = SelectedField();
    if ((!Field || FieldHoldsBarValue(SelectedBar(), Field)) && sel && IsEditorVisible()) {
        TAxisBarVz* bar = SelectedBar();
        String fresh;
        if (IsMemoFieldTypeVz(sel->DataType()) && FDrawMemoText) {
            fresh = sel->AsString();
            fresh.replace(u"\r\n"_S, u"\n"_S);
            fresh.replace(u"\n"_S, u"\r\n"_S);
        } else if (bar->GetBarType() == ctKeyPickList) fresh = bar->DisplayText();
        else fresh = bar->EditText();
        if (InplaceEditorText() != fresh) {
            RepaintInplaceEditor();
            if (InplaceEditor()) InplaceEditor()->SetSel(0, 0);
        }
    }
}

// ---- component removal -------------------------------------------------------------------------

// The bars' menus, image lists and list sources are weak references that clear themselves; what
// is told here needs more than forgetting.
void TCustomDBAxisGridVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomGridVz::Notification(AComponent, Operation);
    if (Operation != opRemove || !FAxisBars) return;
    if (auto* src = dynamic_cast<TDataSource*>(AComponent)) {
        if (src == DataSource()) SetDataSource(nullptr);
    } else if (auto* ds = dynamic_cast<TDataSet*>(AComponent)) {
        for (int i = 0; i < FAxisBars->Count(); ++i) {
            TDBLookupDataVz* l = FAxisBars->AxisBar(i)->LookupParams();
            if (!l->LookupInDataField() && l->LookupDataSet() == ds) l->SetLookupDataSet(nullptr);
        }
    } else if (auto* field = dynamic_cast<TField*>(AComponent); field && FDataLink) {
        std::vector<TAxisBarVz*> bound;
        for (int i = 0; i < FAxisBars->Count(); ++i)
            if (FAxisBars->AxisBar(i)->Field() == field) bound.push_back(FAxisBars->AxisBar(i));
        if (bound.empty()) return;
        TDataSet* owner = FDataLink->DataSet();
        if (owner && owner->ControlsDisabled()) {
            for (TAxisBarVz* b : bound) b->ForgetField();
            return;
        }
        BeginLayout();
        try {
            for (TAxisBarVz* b : bound) b->SetFieldRef(nullptr);
        } catch (...) {
            EndLayout();
            throw;
        }
        if (!owner || owner->ControlsDisabled()) DeferLayout();
        else EndLayout();
    }
}

// ---- invalidation ------------------------------------------------------------------------------

void TCustomDBAxisGridVz::Invalidate() {
    InvalidatePlaceBoxes();
    if (ComponentState().Contains(csDestroying)) return;
    TCustomGridVz::Invalidate();
    FMouseCellTextBoundsObsolete = true;
}

void TCustomDBAxisGridVz::InvalidateRect(const TGridRect& ARect) {
    InvalidatePlaceBoxes();
    TCustomGridVz::InvalidateRect(ARect);
}

void TCustomDBAxisGridVz::InvalidatePlaceBoxes() {
    if (FCellPlaceBoxVisibleList) FCellPlaceBoxVisibleList->Invalidate();
}

void TCustomDBAxisGridVz::CellCountsChanged() {
    InvalidatePlaceBoxes();
    TCustomGridVz::CellCountsChanged();
}

void TCustomDBAxisGridVz::UpdateBoundaries() {
    InvalidatePlaceBoxes();
    TCustomGridVz::UpdateBoundaries();
}

// A column or row sized or moved shifts the current cell, in which the edit-buttons box stands.
// A descendant's width or move handler run by the change may free the grid: nothing of it is
// touched after (the grid's own stack mark costs no allocation; rows are sized by the thousand).
void TCustomDBAxisGridVz::AxisCelLenChanged(TGridAxisDataVz* Axis, Integer Index, Integer OldLen) {
    InvalidatePlaceBoxes();
    const TCellPaintAliveVz alive(*this);
    TCustomGridVz::AxisCelLenChanged(Axis, Index, OldLen);
    if (!alive) return;
    // (A layout places it when it ends.)
    if (FEditButtonsBox && FLayoutLock == 0 && !ComponentState().Contains(csDestroying) &&
        !ComponentState().Contains(csLoading))
        UpdateEditButtonsBox();
}

void TCustomDBAxisGridVz::AxisCelMoved(TGridAxisDataVz* Axis, Integer FromIndex, Integer ToIndex) {
    InvalidatePlaceBoxes();
    const TCellPaintAliveVz alive(*this);
    TCustomGridVz::AxisCelMoved(Axis, FromIndex, ToIndex);
    if (!alive) return;
    // (A layout places it when it ends.)
    if (FEditButtonsBox && FLayoutLock == 0 && !ComponentState().Contains(csDestroying) &&
        !ComponentState().Contains(csLoading))
        UpdateEditButtonsBox();
}

void TCustomDBAxisGridVz::AxisRolStartVisPosChanged(TGridAxisDataVz* Axis, Int64 OldPos) {
    InvalidatePlaceBoxes();
    TCustomGridVz::AxisRolStartVisPosChanged(Axis, OldPos);
}

// The boxes may hold the deleted bar's buttons, the editor its MRU list.
void TCustomDBAxisGridVz::AxisBarDeleting(TAxisBarVz* Bar) {
    InvalidatePlaceBoxes();
    ReleaseEditButtonsBox();
    if (FHotTrackAxisBar == Bar) {
        // Its link bounds go too: the bar that takes the cell is measured when the pointer enters it.
        FHotTrackAxisBar = nullptr;
        FHotTrackInCellControl = nullptr;
        FMouseCellTextBounds.clear();
        FMouseCellTextBoundsObsolete = true;
        FMousePointInCellTextBoundIndex = -1;
        FCellDataWantAsLink = false;
        FCellImageWantAsLink = false;
    }
    FVisibleAxisBars.clear();
    FVisibleAxisBarsValid = false;
    if (auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor())) e->AxisBarDeleting(Bar);
    if (FInplaceEditBar == Bar) FInplaceEditBar = nullptr;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IInplaceEditHolderVz::~IInplaceEditHolderVz() = default;

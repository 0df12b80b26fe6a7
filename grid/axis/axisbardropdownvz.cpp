// The drop-down forms of a bar's buttons: the value handed to the form and taken back, the bar's
// open and close events, and the marks a closing form leaves on the button and in the grid's queue.
#include "grid/axis/axisbarbuttonsvz.h"

#include "grid/axis/axisbarsvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/core/dynvarsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

namespace {

// The main button and the cell buttons are asked for their bar directly; another button is traced
// through the owner of its collection. Null, or a button outside a bar's collection, gives
// nullptr.
TAxisBarVz* ButtonBar(TEditButtonVz* Button) {
    if (auto* main = dynamic_cast<TAxisBarMainEditButtonVz*>(Button)) return main->AxisBar();
    if (auto* cell = dynamic_cast<TCellButtonVz*>(Button)) return cell->AxisBar();
    if (Button && Button->Collection()) return dynamic_cast<TAxisBarVz*>(Button->Collection()->GetOwner());
    return nullptr;
}

TCustomDBAxisGridVz* BarGrid(TAxisBarVz* Bar) { return Bar ? dynamic_cast<TCustomDBAxisGridVz*>(Bar->Grid()) : nullptr; }

}  // namespace

TDropDownFormCallParamsVz* TAxisBarMainEditButtonVz::CreateDropDownFormParams() {
    auto* p = New<TAxisBarDropDownFormCallParamsVz>(this);
    // The bar is looked up when the question is asked, not when the parameters are made. Without a
    // bar, ReadOnly keeps the value it came with.
    p->OnCheckDataIsReadOnly = [this](bool& ReadOnly) {
        if (FAxisBar) FAxisBar->CheckDataIsReadOnly(ReadOnly);
    };
    return p;
}

TAxisBarVz* TAxisBarVisibleEditButtonVz::AxisBar() const {
    return Collection() ? dynamic_cast<TAxisBarVz*>(Collection()->GetOwner()) : nullptr;
}

TDropDownFormCallParamsVz* TAxisBarVisibleEditButtonVz::CreateDropDownFormParams() {
    return New<TAxisBarDropDownFormCallParamsVz>(this);
}

TAxisBarVisibleEditButtonVz::~TAxisBarVisibleEditButtonVz() = default;

TDropDownFormCallParamsVz* TCellButtonVz::CreateDropDownFormParams() {
    return New<TAxisBarDropDownFormCallParamsVz>(this);
}

namespace {
// The grid's in-place editor while it edits Bar, else nullptr.
TDBAxisGridInplaceEdit* EditorOfBar(const TAxisBarVz* Bar) {
    auto* g = Bar->Grid() ? dynamic_cast<TCustomDBAxisGridVz*>(Bar->Grid()->AxisGridComponent()) : nullptr;
    auto* e = g ? dynamic_cast<TDBAxisGridInplaceEdit*>(g->InplaceEditor()) : nullptr;
    // The editor counts only while it stands on this very bar; otherwise one bar would report or
    // change the button state of another.
    return e && e->AxisBar() == Bar ? e : nullptr;
}
}  // namespace

bool TAxisBarVz::EditButtonPressed() const {
    const TDBAxisGridInplaceEdit* e = EditorOfBar(this);
    return e && e->GetMainButtonAlwaysDown();
}

void TAxisBarVz::SetEditButtonPressed(bool Value) {
    // With no editor on the bar the value is dropped, not kept for the next editor.
    if (TDBAxisGridInplaceEdit* e = EditorOfBar(this)) e->SetMainButtonAlwaysDown(Value);
}

TAxisBarVz* TAxisBarDropDownFormCallParamsVz::AxisBar() const { return ButtonBar(FOwnButton); }

void TAxisBarDropDownFormCallParamsVz::GetVarValue(Variant& Value) {
    // An editor's text wins over the field, so the form starts from what is typed even if the
    // field does not hold it yet.
    if (TWinControl* edit = GetEditControl()) {
        Value = Variant(edit->Text());
        return;
    }
    TAxisBarVz* bar = AxisBar();
    TField* f = bar ? bar->Field() : nullptr;
    // No bar or no field hands the form an empty Variant.
    Value = f ? f->AsVariant() : Variant();
}

void TAxisBarDropDownFormCallParamsVz::SetVarValue(const Variant& Value) {
    TAxisBarVz* bar = AxisBar();
    if (TWinControl* edit = GetEditControl()) {
        // The text goes into the editor first and is read back from it, so that bar and editor end
        // up with the same text.
        edit->SetText(VarToStr(Value));
        if (bar) bar->SetValueAsText(edit->Text());
        return;
    }
    if (bar) bar->SetValueAsVariant(Value);
}

TDropDownFormSysParams* TAxisBarDropDownFormCallParamsVz::CreateSysParams() {
    // The other methods here cast to this class; with plain parameters they would skip the cell
    // and button marks.
    return New<TAxisGridDropDownFormSysParams>();
}

void TAxisBarDropDownFormCallParamsVz::FillSysParams(TDropDownFormSysParams* SysParams) {
    TDropDownFormCallParamsVz::FillSysParams(SysParams);
    auto* s = dynamic_cast<TAxisGridDropDownFormSysParams*>(SysParams);
    if (!s) return;
    s->FAxisBar = AxisBar();
    s->FEditButton = FOwnButton;
    s->FEditControl = GetEditControl();
    s->FEditorScreenRect = FEditControlScreenRect;
    // X tells the later steps where the form was opened. Over a cell {2, 5} without an editor it
    // stays 2 and the cell button is pressed and released; with an editor it becomes -1 and cell
    // buttons are left alone.
    s->FInCell = GetEditControl() ? TGridCoord{-1, -1} : FInCell;
}

void TAxisBarDropDownFormCallParamsVz::CheckShowDropDownForm(bool& Handled) {
    // These parameters belong to the button: while it lives, they do.
    auto* cb = dynamic_cast<TCellButtonVz*>(FOwnButton);
    // The copied pointer keeps the flag readable after the button is gone. It is null for other
    // buttons, so cb is tested before it is dereferenced.
    const std::shared_ptr<bool> alive = cb ? cb->FAlive : nullptr;
    // A button that was down before this call is not this call's to release.
    const bool wasDown = cb && cb->PersistentDown();
    try {
        TDropDownFormCallParamsVz::CheckShowDropDownForm(Handled);
    } catch (...) {
        // The alive flag must be tested before FInCell, which dies with the button. If opening
        // fails after PrepareDropDownForm pressed the button, no close follows to release it, so
        // that is done here.
        if (cb && *alive && FInCell.X >= 0 && !wasDown && cb->PersistentDown()) {
            cb->SetPersistentDown(false);
            if (TCustomDBAxisGridVz* grid = BarGrid(AxisBar())) grid->Invalidate();
        }
        throw;
    }
}

void TAxisBarDropDownFormCallParamsVz::PrepareDropDownForm(TCustomForm* Form, TDynVarsVz* DynParams,
                                                           TDropDownFormSysParams* SysParams) {
    TDropDownFormCallParamsVz::PrepareDropDownForm(Form, DynParams, SysParams);
    auto* s = dynamic_cast<TAxisGridDropDownFormSysParams*>(SysParams);
    // Reads the cell from SysParams, where FillSysParams has put -1 for a form opened from an
    // editor. The button then stays down until DoCloseDropDownForm or a failed opening releases
    // it.
    if (s && s->FInCell.X >= 0)
        if (auto* cb = dynamic_cast<TCellButtonVz*>(s->FEditButton)) cb->SetPersistentDown(true);
}

void TAxisBarDropDownFormCallParamsVz::DoOpenDropDownForm(TCustomForm*& Form, TDynVarsVz* DynParams,
                                                          TDropDownFormSysParams* SysParams) {
    // Taken before the base call, during which these parameters may be freed; afterwards only this
    // local copy may be read until it is checked.
    const std::shared_ptr<bool> alive = AliveFlag();
    TDropDownFormCallParamsVz::DoOpenDropDownForm(Form, DynParams, SysParams);
    if (!*alive) return;
    TAxisBarVz* bar = AxisBar();
    // Form is passed by reference, so the handler can put another form in its place.
    if (bar && bar->OnOpenDropDownForm) bar->OnOpenDropDownForm(BarGrid(bar), bar, FOwnButton, Form, DynParams);
}

void TAxisBarDropDownFormCallParamsVz::DoCloseDropDownForm(bool Accept, TCustomForm* Form, TDynVarsVz* DynParams,
                                                           TDropDownFormSysParams* SysParams) {
    TDropDownFormCallParamsVz::DoCloseDropDownForm(Accept, Form, DynParams, SysParams);
    TAxisBarVz* bar = AxisBar();
    TCustomDBAxisGridVz* grid = BarGrid(bar);
    if (auto* editor = dynamic_cast<TDBAxisGridInplaceEdit*>(GetEditControl())) {
        // Releases all the editor's buttons, not just the one that opened the form; a place
        // without a control is skipped.
        for (int i = 0; i < editor->ButtonCount(); ++i)
            if (TEditButtonControlVz* c = editor->ButtonControl(i)) c->SetAlwaysDown(false);
    }
    auto* s = dynamic_cast<TAxisGridDropDownFormSysParams*>(SysParams);
    if (s && s->FInCell.X >= 0) {
        // Undoes the press made in PrepareDropDownForm, under the same test of the cell.
        if (auto* cb = dynamic_cast<TCellButtonVz*>(s->FEditButton)) cb->SetPersistentDown(false);
        if (grid) {
            // The message below is posted only to a window that exists, as asking for Handle could
            // create one. The button travels as a TObject pointer, so the receiver must cast back
            // from TObject.
            grid->Invalidate();
            // The press that closed the form reaches the grid after this: it must not open it again.
            if (grid->HandleAllocated())
                PostMessage(grid->Handle(), WM_USER, reinterpret_cast<WPARAM>(grid->Handle()),
                            reinterpret_cast<LPARAM>(static_cast<TObject*>(s->FEditButton)));
        }
    }
    // Comes last, so the handler finds the buttons already released. The grid it gets is null when
    // the bar has no data grid.
    if (bar && bar->OnCloseDropDownForm) bar->OnCloseDropDownForm(grid, bar, FOwnButton, Accept, Form, DynParams);
}

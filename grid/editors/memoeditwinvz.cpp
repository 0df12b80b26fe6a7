/*
 * Builds the memo window in code and serves it two ways: as a drop-down form fed through
 * parameters, and as a modal dialog behind a replaceable routine. A static object registers the
 * class and installs both uses. The text comes in through InitForm from the first parameter and
 * goes back through ReturnParams into that same item. DefaultEditMemoTextVz wraps a plain string
 * in a one-item parameter set to use the same path. One shared window serves both, so each use
 * must leave no parameters behind for the next.
 */
#include "grid/editors/memoeditwinvz.h"

#include "grid/axis/axisbarsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/memo.h"

namespace {

struct TMemoEditFormsUnitVz {
    TMemoEditFormsUnitVz() {
        if (!GetClass(u"TMemoEditWinVz"_S)) RegisterClass(TMemoEditWinVz::StaticClass());
        // Only a lambda is registered here, so the window itself is not made during static
        // initialization but when the form is first asked for.
        TCustomDropDownFormVz::RegisterGlobalRef(TMemoEditWinVz::StaticClass(),
                                                 [] { return static_cast<TCustomForm*>(TMemoEditWinVz::Shared()); });
        EditMemoTextProcVz() = DefaultEditMemoTextVz;
        // The axis bars' drop-down buttons of text cells open the shared window.
        AxisBarDefaultDropDownFormClassVz() = TMemoEditWinVz::StaticClass();
    }
} MemoEditFormsUnitVz;

}  // namespace

namespace {
struct TMemoEditRoutinesVz {
    TEditMemoTextProcVz EditMemoText;
};
}  // namespace

TEditMemoTextProcVz& EditMemoTextProcVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TMemoEditRoutinesVz>>().EditMemoText;
}

// The application owns the window, so a caller must not free it. Its text, read-only state and
// parameters carry over from one use to the next until they are set again.
TMemoEditWinVz* TMemoEditWinVz::Shared() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TMemoEditWinVz>>();
    if (!shared.Instance()) shared.SetInstance(New<TMemoEditWinVz>(Application));
    return shared.Instance();
}

TMemoEditWinVz::TMemoEditWinVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {
    SetBorderIcons({});
    SetBounds(Left(), Top(), 447 + 2 * BorderWidth(), 324 + 3 * BorderWidth());
    FPanel1 = New<TPanel>(this);
    FPanel1->SetName(u"Panel1"_S);
    FPanel1->SetParent(this);
    FPanel1->SetBevelOuter(bvNone);
    FPanel1->SetWidth(80);
    FPanel1->SetAlign(alRight);
    // A left-line bevel beside the panel: the line between the text and the buttons.
    FBevel1 = New<TBevel>(this);
    FBevel1->SetName(u"Bevel1"_S);
    FBevel1->SetParent(this);
    FBevel1->SetShape(bsLeftLine);
    FBevel1->SetWidth(2);
    FBevel1->SetAlign(alRight);
    FMemo1 = New<TMemo>(this);
    FMemo1->SetName(u"Memo1"_S);
    FMemo1->SetParent(this);
    FMemo1->SetAlign(alClient);
    FMemo1->SetScrollBars(ssVertical);
    FsbOk = New<TSpeedButtonVz>(this);
    FsbOk->SetName(u"sbOk"_S);
    FsbOk->SetParent(FPanel1);
    FsbOk->SetBounds(6, 15, 68, 22);
    FsbCancel = New<TSpeedButtonVz>(this);
    FsbCancel->SetName(u"sbCancel"_S);
    FsbCancel->SetParent(FPanel1);
    FsbCancel->SetBounds(6, 40, 68, 22);
    // Both buttons share one handler, which tells them apart by Sender.
    for (TSpeedButtonVz* b : {FsbOk, FsbCancel}) {
        b->SetStyle(ebsGlyphVz);
        b->OnClick = TNotifyEvent(this, &TMemoEditWinVz::ButtonClick);
    }
    TViZevLanguageConsts* texts = GetViZevLanguageConsts();
    FsbOk->SetCaption(texts->OKButtonVz());
    FsbCancel->SetCaption(texts->CancelButtonVz());
    SetCaption(texts->MemoEditWin_Caption());
}

// Setting the modal result is enough to end ShowModal. A dropped-down window runs no modal loop,
// so it has to be closed explicitly, after the result is set.
void TMemoEditWinVz::ButtonClick(TObject* Sender) {
    SetModalResult(Sender == FsbOk ? mrOk : mrCancel);
    if (DropDownMode()) Close();
}

// Null parameters count as none. Two or more items select the record mode, but the memo still
// shows only item 0. ReadOnly is read here, so it must be set before the form is initialised.
void TMemoEditWinVz::InitForm(TComponent* Host, TDynVarsVz* DynParams) {
    const int count = DynParams ? DynParams->Count() : 0;
    FPassParams = count == 0 ? pspByFieldNamesVz : count == 1 ? pspFieldValueVz : pspRecordValuesVz;
    // A window shared by every editor must not show the previous editor's text.
    FMemo1->SetText(count > 0 ? DynParams->GetItem(0)->AsString() : String());
    FsbOk->SetEnabled(!ReadOnly());
    FMemo1->SetReadOnly(ReadOnly());
    TCustomDropDownFormVz::InitForm(Host, DynParams);
}

void TMemoEditWinVz::ReturnParams(TComponent* Host, TDynVarsVz* DynParams) {
    // Only a value that was passed in goes back.
    if (DynParams && DynParams->Count() > 0) DynParams->GetItem(0)->SetValue(Variant(FMemo1->Text()));
    TCustomDropDownFormVz::ReturnParams(Host, DynParams);
}

bool DefaultEditMemoTextVz(String& Text, const TRect&, bool ReadOnly) {
    TMemoEditWinVz* win = TMemoEditWinVz::Shared();
    // Still dropped down for an editor: that use ends first, cancelled, and its editor gets its
    // parameters back before this one hands the window its own.
    win->CancelDropDown();
    // The window gets a plain pointer to this local set and outlives it, so the pointer is cleared
    // on the normal path and on an exception alike.
    TOwned<TDynVarsVz> params = NewOwned<TDynVarsVz>(nullptr);
    params->CreateDynVar(String(), Variant(Text));
    win->SetInDynParams(params.get());
    win->SetReadOnly(ReadOnly);
    bool ok = false;
    try {
        if (win->ShowModal() == mrOk) {
            TDynVarsVz* out = nullptr;
            win->GetOutDynParams(out);
            // Text changes only after OK; on cancel the caller's string stays as it was.
            if (out && out->Count() > 0) Text = out->GetItem(0)->AsString();
            ok = true;
        }
    } catch (...) {
        win->SetInDynParams(nullptr);
        throw;
    }
    win->SetInDynParams(nullptr);
    return ok;
}

/*
 * Connects commands to the controls that show them and to the code that carries them out. An
 * action pushes a changed property into its registered links, and each link passes it to its
 * control. Execution offers the action to its list's handler, then to its own handler, then to the
 * active control and the active form, stopping at the first taker; updating takes the same route.
 * Updates run for the registered lists just before the event loop blocks, or on request, and
 * shortcuts end in the same Execute. The edit actions rely on the last stage of that route, where
 * they work directly on the Qt text widget behind the focused control.
 */
#include "platform/gui/actnlist.h"

#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

// ================================================================================================
// links

TBasicActionLink::~TBasicActionLink() {
    // The action keeps a bare pointer to this link, so it has to be withdrawn before the link's
    // memory goes.
    if (FAction) FAction->UnRegisterChanges(this);
}

// Moves the registration from the old action to the new one. No properties are copied here; that
// is the separate job of AssignFromAction.
void TBasicActionLink::SetAction(TBasicAction* Value) {
    if (Value == FAction) return;
    if (FAction) FAction->UnRegisterChanges(this);
    FAction = Value;
    if (FAction) FAction->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* AComponent) {
    if (!FAction) return false;
    FAction->SetActionComponent(AComponent);
    // A local destructor clears the component, so it is also cleared when a handler throws.
    struct Reset {
        TBasicAction* A;
        ~Reset() { if (A) A->SetActionComponent(nullptr); }
    } reset{FAction};
    bool r = FAction->Execute();
    return r;
}

bool TBasicActionLink::Update() { return FAction && FAction->Update(); }

void TBasicActionLink::Change() {
    if (OnChange) OnChange(FClient);
}

// The property links need a TCustomAction, since a plain TBasicAction has no caption, check mark
// and so on. AssignFromAction relies on this test for its static_cast. Only the execute link is
// satisfied with any action.
bool TActionLink::Linked() const { return FAction && FAction->Is<TCustomAction>(); }
bool TActionLink::IsCaptionLinked() const { return Linked(); }
bool TActionLink::IsCheckedLinked() const { return Linked(); }
bool TActionLink::IsEnabledLinked() const { return Linked(); }
bool TActionLink::IsGroupIndexLinked() const { return Linked(); }
bool TActionLink::IsHintLinked() const { return Linked(); }
bool TActionLink::IsImageIndexLinked() const { return Linked(); }
bool TActionLink::IsShortCutLinked() const { return Linked(); }
bool TActionLink::IsVisibleLinked() const { return Linked(); }
bool TActionLink::IsOnExecuteLinked() const { return FAction != nullptr; }

// Copies the action's current state in one pass, property by property, asking the matching
// Is...Linked each time, so a link type that refuses one property still receives the others. Later
// changes arrive singly through the setters of TCustomAction.
void TActionLink::AssignFromAction() {
    if (!Linked()) return;
    auto* a = static_cast<TCustomAction*>(FAction);
    if (IsCaptionLinked()) SetCaption(a->Caption());
    if (IsCheckedLinked()) SetChecked(a->Checked());
    if (IsEnabledLinked()) SetEnabled(a->Enabled());
    if (IsGroupIndexLinked()) SetGroupIndex(a->GroupIndex());
    if (IsHintLinked()) SetHint(a->Hint());
    if (IsImageIndexLinked()) SetImageIndex(a->ImageIndex());
    if (IsShortCutLinked()) SetShortCut(a->ShortCut());
    if (IsVisibleLinked()) SetVisible(a->Visible());
}

void TControlActionLink::SetCaption(const String& Value) { Control()->SetCaption(Value); }
void TControlActionLink::SetEnabled(bool Value) { Control()->SetEnabled(Value); }
void TControlActionLink::SetHint(const String& Value) { Control()->SetHint(Value); }
void TControlActionLink::SetVisible(bool Value) { Control()->SetVisible(Value); }

// ================================================================================================
// TBasicAction

TBasicAction::~TBasicAction() {
    // Catches links still registered at this point, for instance any added after BeforeDestruction
    // emptied the list. Without it their destructors would call UnRegisterChanges on a dead
    // action.
    for (TBasicActionLink* l : FClients) l->FAction = nullptr;
}

void TBasicAction::BeforeDestruction() {
    // The clients lose the action (their properties stay as they are).
    std::vector<TBasicActionLink*> clients;
    // Taking the whole list first leaves FClients empty, so registrations changed by the handlers
    // below cannot disturb the loop.
    clients.swap(FClients);
    for (TBasicActionLink* l : clients) {
        // The pointer is cleared before Change, so a handler already sees the link without an
        // action, and giving the link a new action there does not call back into this one.
        l->FAction = nullptr;
        l->Change();
    }
    TComponent::BeforeDestruction();
}

// An assigned handler counts as having handled the action, whatever it did. The callers use this
// result to decide whether to go on to the next stage.
bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate) return false;
    OnUpdate(this);
    return true;
}

void TBasicAction::SetActionComponent(TComponent* Value) {
    if (FActionComponent == Value) return;
    // The free notification follows the component: dropped for the old one, requested for the new
    // one. If the component is destroyed while it is set, Notification resets the pointer.
    if (FActionComponent) FActionComponent->RemoveFreeNotification(this);
    FActionComponent = Value;
    if (FActionComponent) FActionComponent->FreeNotification(this);
}

void TBasicAction::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FActionComponent) FActionComponent = nullptr;
}

void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
    // A link is kept once even if it registers again; a second entry would make it receive each
    // change twice.
    if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), Value), FClients.end());
}

void TBasicAction::Change() {
    if (OnChange) OnChange(this);
    // Walks a copy, because a link's OnChange may register or unregister links and so invalidate
    // iterators into FClients.
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients)) l->Change();
}

// ================================================================================================
// TContainedAction

namespace {

// The control the routed actions work on: the active control of the active form (whatever its
// kind: each control answers for itself through ExecuteAction/UpdateAction), else the form.
bool RouteToTarget(TBasicAction* Action, bool Execute) {
    // With no screen object or no active form there is no target, and the action counts as not
    // handled.
    if (!Screen) return false;
    TCustomForm* form = Screen->ActiveForm();
    if (!form) return false;
    // The focused control is asked first and the form second; the casts give both one element type
    // for the list. A form without an active control yields null there, which is skipped.
    for (TControl* target : {static_cast<TControl*>(form->ActiveControl()), static_cast<TControl*>(form)}) {
        if (!target) continue;
        if (Execute ? target->ExecuteAction(Action) : target->UpdateAction(Action)) return true;
    }
    return false;
}

}  // namespace

// The action itself decides through HandlesTarget whether this control suits it. Returning true
// ends the routing, so the form is not asked once the active control has accepted.
bool TControl::ExecuteAction(TBasicAction* Action) {
    if (!Action->HandlesTarget(this)) return false;
    Action->ExecuteTarget(this);
    return true;
}

bool TControl::UpdateAction(TBasicAction* Action) {
    if (!Action->HandlesTarget(this)) return false;
    Action->UpdateTarget(this);
    return true;
}

void TContainedAction::BeforeDestruction() {
    // Leaving the list comes first, while the action is still whole.
    // TCustomActionList::BeforeDestruction depends on this step: its loop ends only because each
    // freed action removes itself here.
    if (FActionList) FActionList->RemoveAction(this);
    TBasicAction::BeforeDestruction();
}

void TContainedAction::SetActionList(TCustomActionList* Value) {
    if (Value == FActionList) return;
    // RemoveAction also clears FActionList, so passing null simply leaves the action without a
    // list.
    if (FActionList) FActionList->RemoveAction(this);
    if (Value) Value->AddAction(this);
}

int TContainedAction::Index() const {
    if (!FActionList) return -1;
    const auto& v = FActionList->FActions;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

bool TContainedAction::Execute() {
    // The list's handler can take the action before its own OnExecute sees it. Routing to a
    // control is the last resort, so an edit action given an OnExecute no longer reaches
    // ExecuteTarget.
    if (FActionList && FActionList->ExecuteAction(this)) return true;
    if (TBasicAction::Execute()) return true;
    return RouteToTarget(this, true);
}

bool TContainedAction::Update() {
    if (FActionList && FActionList->UpdateAction(this)) return true;
    if (TBasicAction::Update()) return true;
    return RouteToTarget(this, false);
}

// ================================================================================================
// TCustomAction

void TCustomAction::SetCaption(const String& Value) {
    if (Value == FCaption) return;
    // The links are served before FCaption is stored, so during this loop Caption() still returns
    // the old text. The cast passes over plain TBasicActionLink clients, which have no property
    // setters. The other property setters follow the same pattern.
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsCaptionLinked()) al->SetCaption(Value);
    FCaption = Value;
    TBasicAction::Change();
}

void TCustomAction::SetChecked(bool Value) {
    // A control that receives the new check state may report it back to the action. FChecking
    // makes such a nested call return at once. It stays set until the method ends, through the
    // group loop and Change as well.
    if (FChecking || Value == FChecked) return;
    FChecking = true;
    struct Done {
        bool& F;
        ~Done() { F = false; }
    } done{FChecking};
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsCheckedLinked()) al->SetChecked(Value);
    FChecked = Value;
    // Checking one member of a group unchecks the others; index 0 means no group. For example,
    // with A checked in group 1, checking B stores B's state and then calls A's SetChecked(false),
    // which skips this block because its value is false, so the calls do not chase each other.
    if (Value && FGroupIndex > 0 && ActionList()) {
        for (int i = 0; i < ActionList()->ActionCount(); ++i) {
            auto* a = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
            if (a && a != this && a->FGroupIndex == FGroupIndex) a->SetChecked(false);
        }
    }
    TBasicAction::Change();
}

void TCustomAction::SetEnabled(bool Value) {
    // Update handlers and the edit actions call this on every idle pass, so the equality test is
    // what keeps unchanged actions from refreshing their controls each time.
    if (Value == FEnabled) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsEnabledLinked()) al->SetEnabled(Value);
    FEnabled = Value;
    TBasicAction::Change();
}

void TCustomAction::SetVisible(bool Value) {
    if (Value == FVisible) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsVisibleLinked()) al->SetVisible(Value);
    FVisible = Value;
    TBasicAction::Change();
}

void TCustomAction::SetHint(const String& Value) {
    if (Value == FHint) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsHintLinked()) al->SetHint(Value);
    FHint = Value;
    TBasicAction::Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
    if (Value == FShortCut) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsShortCutLinked()) al->SetShortCut(Value);
    FShortCut = Value;
    TBasicAction::Change();
}

void TCustomAction::SetImageIndex(int Value) {
    if (Value == FImageIndex) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsImageIndexLinked()) al->SetImageIndex(Value);
    FImageIndex = Value;
    TBasicAction::Change();
}

void TCustomAction::SetGroupIndex(int Value) {
    if (Value == FGroupIndex) return;
    for (TBasicActionLink* l : std::vector<TBasicActionLink*>(FClients))
        if (auto* al = dynamic_cast<TActionLink*>(l); al && al->IsGroupIndexLinked()) al->SetGroupIndex(Value);
    FGroupIndex = Value;
    TBasicAction::Change();
}

bool TCustomAction::Execute() {
    // Refreshes the enabled state first, because the selection or focus may have changed since the
    // last idle update. The test below then sees the present situation.
    Update();
    if (!FEnabled) return false;
    // The check mark changes before the handlers run, so they read the new state. An ungrouped
    // checked action is unchecked by a second execution, while a checked one in group 1 stays
    // checked, as in a set of radio buttons.
    if (FAutoCheck && !(FChecked && FGroupIndex > 0)) SetChecked(!FChecked);
    return TContainedAction::Execute();
}

bool TCustomAction::Update() {
    if (TContainedAction::Update()) return true;
    // Reached only when neither handler nor target took the update. An edit action without
    // handlers thus goes grey when the focus moves to a control that is no text editor, and a
    // later UpdateTarget can enable it again.
    if (FDisableIfNoHandler && !OnExecute) SetEnabled(false);
    return false;
}

// ================================================================================================
// TCustomActionList

namespace {

// The registry is built on first use, so a list constructed during static initialisation already
// finds it ready.
std::vector<TCustomActionList*>& ActionLists() {
    static std::vector<TCustomActionList*> lists;
    return lists;
}

// Blocks re-entry: an update handler that runs its own event loop, such as a message box, would
// otherwise start another pass from inside this one.
bool gUpdating = false;

// Updates the action lists; on idle, those of hidden forms wait until their form shows.
void UpdateActionLists(bool OnIdle) {
    if (gUpdating) return;
    gUpdating = true;
    for (TCustomActionList* l : std::vector<TCustomActionList*>(ActionLists())) {
        auto& v = ActionLists();
        // The loop walks a copy, and an earlier handler may have destroyed this list. The pointer
        // is therefore looked up in the live registry before it is dereferenced.
        if (std::find(v.begin(), v.end(), l) == v.end()) continue;
        if (l->ComponentState().Contains(csDestroying) || l->ComponentState().Contains(csLoading)) continue;
        // A list whose owner is not a form has no visibility to wait for and is updated on every
        // idle pass.
        if (auto* f = dynamic_cast<TCustomForm*>(l->Owner()); OnIdle && f && !f->Visible()) continue;
        GuardedCall(l, [l] { l->UpdateActions(); });
    }
    gUpdating = false;
}

void HookIdle() {
    static bool hooked = false;
    // Returning before the flag is set lets a later list try again, so a list created ahead of the
    // application object or its event dispatcher does not lose the idle updates for good.
    if (hooked || !QCoreApplication::instance()) return;
    auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (!dispatcher) return;
    hooked = true;
    // Qt emits aboutToBlock when the pending events are done and the loop is about to wait, which
    // serves as the idle moment.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(),
                     [] { UpdateActionLists(true); });
}

}  // namespace

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
    ActionLists().push_back(this);
    HookIdle();
    InstallShortCutHandling();
}

TCustomActionList::~TCustomActionList() {
    auto& v = ActionLists();
    // Repeats the removal made in BeforeDestruction; erasing an absent entry does nothing.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TCustomActionList::BeforeDestruction() {
    auto& v = ActionLists();
    // Leaves the registry before any action is freed, so an update pass started meanwhile does not
    // visit a list that is being taken apart.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // The list frees its actions, last first.
    while (!FActions.empty()) {
        // The back is read afresh each round, since freeing an action shortens FActions through
        // RemoveAction.
        TContainedAction* a = FActions.back();
        a->Free();
    }
    TComponent::BeforeDestruction();
}

TContainedAction* TCustomActionList::Actions(int Index) const {
    // Valid indexes run from 0 to ActionCount() - 1; anything else, including -1, raises
    // EListError.
    if (Index < 0 || Index >= ActionCount())
        throw EListError(QStringLiteral("List index out of bounds (%d)"), {Index});
    return FActions[static_cast<size_t>(Index)];
}

void TCustomActionList::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    // Image lists are referenced, not owned. The notification lets Notification reset FImages when
    // the image list is destroyed first.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages) FImages->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FImages) FImages = nullptr;
}

void TCustomActionList::AddAction(TContainedAction* Action) {
    // Expects an action that is in no list. SetActionList ensures this by leaving the old list
    // first and ignoring a repeated assignment, so an action does not appear twice.
    FActions.push_back(Action);
    Action->FActionList = this;
    if (OnChange) OnChange(this);
}

void TCustomActionList::RemoveAction(TContainedAction* Action) {
    FActions.erase(std::remove(FActions.begin(), FActions.end(), Action), FActions.end());
    // The back pointer is cleared only if it still names this list.
    if (Action->FActionList == this) Action->FActionList = nullptr;
    if (OnChange && !ComponentState().Contains(csDestroying)) OnChange(this);
}

bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
    // Stays false without a handler, and also when the handler leaves it untouched, which lets the
    // action's own OnExecute have its turn.
    bool handled = false;
    if (OnExecute) OnExecute(Action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
    bool handled = false;
    if (OnUpdate) OnUpdate(Action, handled);
    return handled;
}

bool TCustomActionList::IsShortCut(TShortCut ShortCut) {
    // Zero means no shortcut; without this test it would match every action that has none. A list
    // whose state is not asNormal answers no keys.
    if (ShortCut == 0 || FState != asNormal) return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
        auto* ca = dynamic_cast<TCustomAction*>(a);
        // The first action with the shortcut decides the result. If it declines, later actions of
        // this list with the same shortcut are not tried.
        if (!ca || ca->ShortCut() != ShortCut) continue;
        // A disabled action, or one nobody handles, lets the key go on to the control.
        return ca->Execute();
    }
    return false;
}

void TCustomActionList::UpdateActions() {
    if (FState != asNormal) return;
    // Walks a copy because update handlers may add actions to the list or remove them.
    for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) a->Update();
}

// An explicit request also covers the lists of hidden forms, which the idle pass leaves out.
void UpdateAllActions() { UpdateActionLists(false); }

bool DispatchActionShortCut(TComponent* FormOrOwner, TShortCut ShortCut) {
    if (!FormOrOwner || ShortCut == 0) return false;
    // Looks only at components owned directly by the given one, in their order. A list that
    // declines the key passes it to the next, and false leaves it for the control.
    for (int i = 0; i < FormOrOwner->ComponentCount(); ++i) {
        auto* l = dynamic_cast<TCustomActionList*>(FormOrOwner->Components(i));
        if (l && l->IsShortCut(ShortCut)) return true;
    }
    return false;
}

// ================================================================================================
// edit actions

namespace {

QLineEdit* LineEditOf(TObject* Target) {
    auto* c = dynamic_cast<TWinControl*>(Target);
    // A control whose window handle does not exist yet counts as no editor.
    if (!c || !c->HandleAllocated()) return nullptr;
    return qobject_cast<QLineEdit*>(c->Handle());
}

// A multi-line text widget: QTextEdit or QPlainTextEdit (or one inside the control's widget).
QWidget* TextEditOf(TObject* Target) {
    auto* c = dynamic_cast<TWinControl*>(Target);
    if (!c || !c->HandleAllocated()) return nullptr;
    QWidget* w = c->Handle();
    // The two classes are unrelated by inheritance in Qt, so each needs its own cast.
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return w;
    return nullptr;
}

// One interface over three Qt editors, with at most one pointer set. With no editor the queries
// answer so that the edit actions become disabled: no selection, read-only and empty.
struct TEditOps {
    QLineEdit* Line = nullptr;
    QTextEdit* Text = nullptr;
    QPlainTextEdit* Plain = nullptr;
    explicit TEditOps(TObject* Target) {
        Line = LineEditOf(Target);
        if (QWidget* w = Line ? nullptr : TextEditOf(Target)) {
            Text = qobject_cast<QTextEdit*>(w);
            Plain = qobject_cast<QPlainTextEdit*>(w);
        }
    }
    bool Valid() const { return Line || Text || Plain; }
    bool HasSelection() const {
        if (Line) return Line->hasSelectedText();
        if (Text) return Text->textCursor().hasSelection();
        return Plain && Plain->textCursor().hasSelection();
    }
    bool ReadOnly() const {
        if (Line) return Line->isReadOnly();
        if (Text) return Text->isReadOnly();
        return !Plain || Plain->isReadOnly();
    }
    // Compares lengths, not text: QTextCursor::selectedText marks paragraph breaks with U+2029
    // where toPlainText has a newline, one character each. Two lines "ab" and "cd" fully selected
    // give 5 on both sides. An empty editor also counts as fully selected, 0 against 0.
    bool AllSelected() const {
        if (Line) return Line->selectedText().size() == Line->text().size();
        if (Text) return Text->textCursor().selectedText().size() == Text->toPlainText().size();
        return Plain && Plain->textCursor().selectedText().size() == Plain->toPlainText().size();
    }
    bool Empty() const {
        if (Line) return Line->text().isEmpty();
        if (Text) return Text->document()->isEmpty();
        return !Plain || Plain->document()->isEmpty();
    }
    void Copy() { if (Line) Line->copy(); else if (Text) Text->copy(); else if (Plain) Plain->copy(); }
    void Cut() { if (Line) Line->cut(); else if (Text) Text->cut(); else if (Plain) Plain->cut(); }
    void Paste() { if (Line) Line->paste(); else if (Text) Text->paste(); else if (Plain) Plain->paste(); }
    void SelectAll() { if (Line) Line->selectAll(); else if (Text) Text->selectAll(); else if (Plain) Plain->selectAll(); }
    void ClearSelection() {
        // QLineEdit::del removes the selection, or the character after the cursor when nothing is
        // selected, so the selection test in TEditDelete::UpdateTarget matters. For the other two,
        // textCursor() returns a copy of the cursor, but removing text through it still edits the
        // document.
        if (Line) Line->del();
        else if (Text) Text->textCursor().removeSelectedText();
        else if (Plain) Plain->textCursor().removeSelectedText();
    }
};

bool ClipboardHasText() {
    QClipboard* cb = QGuiApplication::clipboard();
    // The clipboard may offer no data at all, so the pointer is checked before use.
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    return md && md->hasText();
}

}  // namespace

void TEditAction::SetControl(TWinControl* Value) {
    if (FControl == Value) return;
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = Value;
    if (FControl) FControl->FreeNotification(this);
}

void TEditAction::Notification(TComponent* AComponent, TOperation Operation) {
    TAction::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FControl) FControl = nullptr;
}

bool TEditAction::HandlesTarget(TObject* Target) {
    // With FControl set the action serves that control alone; otherwise it serves whichever editor
    // has the focus.
    if (FControl && Target != FControl) return false;
    // Valid() also proves that the target is a TWinControl, since the editor was found through
    // that cast; the static_cast below depends on it.
    if (!TEditOps(Target).Valid()) return false;
    // Routing hands over the active control of the active form; a named control must be it.
    auto* c = static_cast<TWinControl*>(Target);
    TCustomForm* f = GetParentForm(c);
    return f && f->ActiveControl() == c;
}

TEditCopy::TEditCopy(TComponent* AOwner) : TEditAction(AOwner) {
    SetCaption(u"&Копировать"_S);
    SetHint(u"Копировать|Копировать выделенное в буфер обмена"_S);
    SetShortCut(::ShortCut('C', {ssCtrl}));
}
// Decides whether Ctrl+C belongs to the action. With text selected the action is enabled, copies
// and consumes the key; with none it is disabled, Execute returns false and the key goes on to the
// control.
void TEditCopy::UpdateTarget(TObject* Target) { SetEnabled(TEditOps(Target).HasSelection()); }
void TEditCopy::ExecuteTarget(TObject* Target) { TEditOps(Target).Copy(); }

TEditCut::TEditCut(TComponent* AOwner) : TEditAction(AOwner) {
    SetCaption(u"&Вырезать"_S);
    SetHint(u"Вырезать|Вырезать выделенное в буфер обмена"_S);
    SetShortCut(::ShortCut('X', {ssCtrl}));
}
void TEditCut::UpdateTarget(TObject* Target) {
    TEditOps ops(Target);
    SetEnabled(ops.HasSelection() && !ops.ReadOnly());
}
void TEditCut::ExecuteTarget(TObject* Target) { TEditOps(Target).Cut(); }

TEditPaste::TEditPaste(TComponent* AOwner) : TEditAction(AOwner) {
    SetCaption(u"Вст&авить"_S);
    SetHint(u"Вставить|Вставить содержимое буфера обмена"_S);
    SetShortCut(::ShortCut('V', {ssCtrl}));
}
// Depends on the clipboard as well as on the editor. A target without an editor reports read-only,
// so the action is disabled there.
void TEditPaste::UpdateTarget(TObject* Target) { SetEnabled(!TEditOps(Target).ReadOnly() && ClipboardHasText()); }
void TEditPaste::ExecuteTarget(TObject* Target) { TEditOps(Target).Paste(); }

TEditSelectAll::TEditSelectAll(TComponent* AOwner) : TEditAction(AOwner) {
    SetCaption(u"Выделить &всё"_S);
    SetHint(u"Выделить всё|Выделить весь текст"_S);
    SetShortCut(::ShortCut('A', {ssCtrl}));
}
void TEditSelectAll::UpdateTarget(TObject* Target) {
    TEditOps ops(Target);
    // Disabled once everything is selected, so a repeated Ctrl+A passes on to the control.
    SetEnabled(!ops.Empty() && !ops.AllSelected());
}
void TEditSelectAll::ExecuteTarget(TObject* Target) { TEditOps(Target).SelectAll(); }

// Sets no shortcut, so unless one is assigned the Del key goes straight to the editor, where it
// also deletes single characters.
TEditDelete::TEditDelete(TComponent* AOwner) : TEditAction(AOwner) {
    SetCaption(u"&Удалить"_S);
    SetHint(u"Удалить|Удалить выделенное"_S);
}
void TEditDelete::UpdateTarget(TObject* Target) {
    TEditOps ops(Target);
    SetEnabled(ops.HasSelection() && !ops.ReadOnly());
}
void TEditDelete::ExecuteTarget(TObject* Target) { TEditOps(Target).ClearSelection(); }

// Out of line: each class's vtable and typeinfo have their home in this library.
TAction::~TAction() = default;

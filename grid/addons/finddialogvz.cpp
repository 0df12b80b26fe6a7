/*
 * Gathers the settings of a grid text search in a form and runs one search step each time the user
 * asks for the next match. Execute binds the form to a grid, fills the column box and shows the
 * form; FindNext then refreshes that box if needed, turns the controls into parameters with
 * SearchParams and hands them to the grid's centre, or to LocateTextInGrid when there is none. The
 * column box is shared state: its entries carry column pointers, and its last entry, with a null
 * pointer, stands for all columns. IsFirstTry links one step to the next, since it decides whether
 * a search in direction "All" starts afresh or goes on downwards.
 */
#include "grid/addons/finddialogvz.h"
#include "grid/dbgrid/textsearchgridvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"

#include <QGuiApplication>

namespace {


// Each key is stored twice, as shown text and as key item, and UpdateLanguageVars later replaces
// only the shown texts. Selected is an index into Keys; a negative value, as for the two boxes
// that start empty, sets no selection.
TDBComboBoxVz* MakeBox(TDBGridVzFindDlg* Form, int L, int T, int W, int H, int TabOrder,
                       std::initializer_list<const char16_t*> Keys, int Selected) {
    auto* b = New<TDBComboBoxVz>(Form);
    b->SetParent(Form);
    b->SetBounds(L, T, W, H);
    b->SetTabOrder(TabOrder);
    b->DropDownBox()->SetRows(17);
    b->DropDownBox()->SetSizable(true);
    for (const char16_t* k : Keys) {
        b->Items()->Add(String::fromUtf16(k));
        b->KeyItems()->Add(String::fromUtf16(k));
    }
    if (Selected >= 0) b->SetItemIndex(Selected);
    return b;
}

TLabel* MakeLabel(TDBGridVzFindDlg* Form, int L, int T, const char16_t* Caption) {
    auto* l = New<TLabel>(Form);
    l->SetParent(Form);
    l->SetBounds(L, T, 76, 13);
    l->SetCaption(String::fromUtf16(Caption));
    return l;
}

}  // namespace

TDBGridVzFindDlg* TDBGridVzFindDlg::Shared() {
    // The instance is kept in the grid environment rather than in a static variable, and is tested
    // on each call, so the form is built only when somebody first asks for it.
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TDBGridVzFindDlg>>();
    if (!shared.Instance()) shared.SetInstance(New<TDBGridVzFindDlg>(Application));
    return shared.Instance();
}

TDBGridVzFindDlg::TDBGridVzFindDlg(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // With key preview the form sees keys before the focused control does, which FormKeyDown needs
    // to handle Enter and Esc wherever the focus is.
    SetKeyPreview(true);
    SetColor(clBtnFace);
    SetCaption(u"Find text"_S);
    SetClientWidth(505);
    SetClientHeight(150);
    Label1 = MakeLabel(this, 10, 12, u"Fi&nd What:");
    Label2 = MakeLabel(this, 10, 35, u"Find &in:");
    cbMatchType = MakeLabel(this, 10, 58, u"Matc&h:");
    Label3 = MakeLabel(this, 10, 82, u"Sea&rch:");
    Label4 = MakeLabel(this, 10, 128, u"Find in Tree:");
    cbText = MakeBox(this, 88, 9, 316, 21, 0, {}, -1);
    cbFindIn = MakeBox(this, 88, 32, 192, 21, 1, {}, -1);
    cbMatchinType = MakeBox(this, 88, 55, 144, 21, 2,
                            {u"From any part of field", u"Whole field", u"From beging of field"}, 0);
    cbFindDirection = MakeBox(this, 88, 79, 144, 21, 3, {u"Up", u"Down", u"All"}, 2);
    cbCharCase = New<TDBCheckBoxVz>(this);
    cbCharCase->SetParent(this);
    cbCharCase->SetBounds(88, 105, 144, 14);
    cbCharCase->SetTabOrder(4);
    cbCharCase->SetCaption(u"Match &Case"_S);
    cbUseFormat = New<TDBCheckBoxVz>(this);
    cbUseFormat->SetParent(this);
    cbUseFormat->SetBounds(260, 105, 144, 14);
    cbUseFormat->SetTabOrder(5);
    cbUseFormat->SetCaption(u"Match F&ormat"_S);
    cbUseFormat->SetChecked(true);
    bFind = New<TButton>(this);
    bFind->SetParent(this);
    bFind->SetBounds(413, 9, 82, 23);
    bFind->SetTabOrder(6);
    bFind->SetCaption(u"&Find next"_S);
    bCancel = New<TButton>(this);
    bCancel->SetParent(this);
    bCancel->SetBounds(413, 37, 82, 22);
    bCancel->SetTabOrder(7);
    bCancel->SetCaption(u"Close"_S);
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);
    dbcTreeFindRange =
        MakeBox(this, 88, 124, 145, 21, 8,
                {u"In all nodes", u"In expanded nodes", u"In current level", u"In current node"}, 0);
    // The outer height with the tree row included. Execute returns to it for tree data after a
    // plain grid has made the form shorter.
    FSourceHeight = Height();

    bFind->OnClick = TNotifyEvent(this, &TDBGridVzFindDlg::bFindClick);
    bCancel->OnClick = TNotifyEvent(this, &TDBGridVzFindDlg::bCancelClick);
    cbText->OnChange = TNotifyEvent(this, &TDBGridVzFindDlg::cbTextChange);
    cbFindDirection->OnChange = TNotifyEvent(this, &TDBGridVzFindDlg::cbTextChange);
    dbcTreeFindRange->OnChange = TNotifyEvent(this, &TDBGridVzFindDlg::cbTextChange);
    cbFindIn->OnChange = TNotifyEvent(this, &TDBGridVzFindDlg::cbFindInChange);
    OnKeyDown = TKeyEvent(this, &TDBGridVzFindDlg::FormKeyDown);
    // The English captions set above are replaced here. A virtual call inside a constructor runs
    // this class's version, so an override in a derived class is not reached from here.
    UpdateLanguageVars();
}

TDBGridVzFindDlg::~TDBGridVzFindDlg() = default;

// SearchParams reads these boxes by position, not by text, so Texts must keep the order of the
// keys given to MakeBox. For the direction box that is 0 up, 1 down, 2 all, whatever the language.
void TDBGridVzFindDlg::SetShownItems(TDBComboBoxVz* Box, std::initializer_list<String> Texts) {
    const int index = Box->ItemIndex();
    Box->Items()->Clear();
    for (const String& t : Texts) Box->Items()->Add(t);
    Box->SetItemIndex(index);
}

void TDBGridVzFindDlg::UpdateLanguageVars() {
    const auto* t = GetViZevLanguageConsts();
    SetCaption(t->DBGridVzFindDlg_Caption());
    Label1->SetCaption(t->DBGridVzFindDlg_FindWhat());
    Label2->SetCaption(t->DBGridVzFindDlg_FindIn());
    cbMatchType->SetCaption(t->DBGridVzFindDlg_Match());
    Label3->SetCaption(t->DBGridVzFindDlg_Search());
    Label4->SetCaption(t->DBGridVzFindDlg_FindInTree());
    bFind->SetCaption(t->DBGridVzFindDlg_FindNext());
    bCancel->SetCaption(t->DBGridVzFindDlg_Close());
    cbCharCase->SetCaption(t->DBGridVzFindDlg_MatchCase());
    cbUseFormat->SetCaption(t->DBGridVzFindDlg_MatchFormat());
    SetShownItems(cbMatchinType, {t->DBGridVzFindDlg_FromAnyPart(), t->DBGridVzFindDlg_WholeField(),
                                  t->DBGridVzFindDlg_FromBeging()});
    SetShownItems(cbFindDirection, {t->DBGridVzFindDlg_Direction_Up(), t->DBGridVzFindDlg_Direction_Down(),
                                    t->DBGridVzFindDlg_Direction_All()});
    SetShownItems(dbcTreeFindRange,
                  {t->DBGridVzFindDlg_TreeRange_InAllNodes(), t->DBGridVzFindDlg_TreeRange_InExpandedNodes(),
                   t->DBGridVzFindDlg_TreeRange_InCurrentLevel(), t->DBGridVzFindDlg_TreeRange_InCurrentNode()});
}

void TDBGridVzFindDlg::Execute(TCustomDBGridVz* AGrid, const String& Text, const String& /*ColumnFieldName*/,
                               const std::vector<TColumnFieldItemVz>& /*ColumnFields*/, bool Modal) {
    TDataSet* ds = AGrid && AGrid->DataSource() ? AGrid->DataSource()->DataSet() : nullptr;
    // The tree row needs an active dataset that implements IMemTableVz and is being viewed as a
    // tree. A null grid, a missing data source or a closed dataset all count as plain data.
    IMemTableVz* mt = ds && ds->Active() ? dynamic_cast<IMemTableVz*>(ds) : nullptr;
    const bool tree = mt && mt->GetViewAsTreeList();
    if (tree) {
        SetHeight(FSourceHeight);
    } else {
        // Cuts the client area off where the tree box begins: its top is at 124, so the form
        // shrinks from 150 to 124 and the last row falls outside.
        SetClientHeight(dbcTreeFindRange->Top());
    }
    Label4->SetVisible(tree);
    dbcTreeFindRange->SetVisible(tree);

    cbText->SetText(Text);
    // Must come before FillColumnsList, which reads the visible columns of FGrid.
    SetGrid(AGrid);
    FillColumnsList();
    // Preselects the grid's current column, matched by object and not by caption. If it is not in
    // the box, for example because it is hidden, the index stays -1 and FillFindColumnsList below
    // falls back to the entry for all columns.
    int sel = -1;
    const int si = AGrid ? AGrid->SelectedIndex() : -1;
    if (AGrid && si >= 0 && si < AGrid->Columns()->Count())
        sel = cbFindIn->Items()->IndexOfObject(AGrid->Columns()->Items(si));
    cbFindIn->SetItemIndex(sel);

    IsFirstTry = true;
    // A form still open from an earlier call is closed first, because the form style and the modal
    // state may differ this time and ShowModal needs a form that is not yet showing.
    if (Showing()) Close();
    FillFindColumnsList();
    FModal = Modal;
    if (Modal) {
        SetFormStyle(fsNormal);
        ShowModal();
    } else {
        SetFormStyle(fsStayOnTop);
        Show();
        SetFocus();
    }
}

void TDBGridVzFindDlg::DoShow() {
    TForm::DoShow();
    // Each showing puts the focus in the text box, so the user can type at once whatever control
    // was active when the form was last closed.
    if (cbText->CanFocus()) SetActiveControl(cbText);
}

void TDBGridVzFindDlg::FillColumnsList() {
    // The handler is taken off while the list is rebuilt, so that no change event can run
    // FillFindColumnsList over a half-filled list. It must be put back on the way out.
    const TNotifyEvent change = cbFindIn->OnChange;
    cbFindIn->OnChange = nullptr;
    cbFindIn->Items()->Clear();
    if (!FColumnFields.empty()) {
        for (const auto& f : FColumnFields) cbFindIn->Items()->AddObject(f.Caption, f.Column);
    } else if (FGrid) {
        const TColumnsVzList cols = FGrid->VisibleColumns();
        for (int i = 0; i < cols.Count(); ++i) cbFindIn->Items()->AddObject(cols.Items(i)->Title()->Caption(), cols.Items(i));
    }
    // This entry has to stay last and keep its null object: AllColumnsSelected recognises it by
    // position, and FillFindColumnsList leaves it out by stopping one short of the end.
    cbFindIn->Items()->AddObject(GetViZevLanguageConsts()->FindItemNameAllVz(), nullptr);
    cbFindIn->KeyItems()->Assign(cbFindIn->Items());
    cbFindIn->OnChange = change;
}

void TDBGridVzFindDlg::FillFindColumnsList() {
    // No selection means all columns. With three columns the box holds four entries, so index 3 is
    // chosen.
    if (cbFindIn->ItemIndex() < 0) cbFindIn->SetItemIndex(cbFindIn->Items()->Count() - 1);
    FFindColumnsList.clear();
    FCurInListColIndex = -1;
    if (AllColumnsSelected()) {
        for (int i = 0; i + 1 < cbFindIn->Items()->Count(); ++i)
            FFindColumnsList.push_back(static_cast<TColumnVz*>(cbFindIn->Items()->Objects(i)));
    } else if (auto* c = static_cast<TColumnVz*>(cbFindIn->Items()->Objects(cbFindIn->ItemIndex()))) {
        FFindColumnsList.push_back(c);
    }
    if (!FFindColumnsList.empty()) FCurInListColIndex = 0;
    IsFirstTry = true;
}

void TDBGridVzFindDlg::CheckColumnsList() {
    // Caller-supplied entries are not compared with the grid, and without a grid there is nothing
    // to compare with.
    if (!FColumnFields.empty() || !FGrid) return;
    const TColumnsVzList cols = FGrid->VisibleColumns();
    TStrings* items = cbFindIn->Items();
    // The box is up to date when it has one entry more than the grid has visible columns, and each
    // of the others matches in both object and caption. A renamed, moved, hidden or recreated
    // column therefore causes a refill.
    bool current = items->Count() == cols.Count() + 1;
    for (int i = 0; current && i < cols.Count(); ++i)
        current = items->Objects(i) == cols.Items(i) && items->Strings(i) == cols.Items(i)->Title()->Caption();
    if (current) return;
    // The old list's columns may be gone: the chosen one is only compared with the grid's own
    // columns, never read; failing that it is found again by its caption.
    const bool all = AllColumnsSelected();
    // Index, object and caption are saved before the refill, which clears the list they come from.
    const int chosen = cbFindIn->ItemIndex();
    TObject* column = chosen >= 0 ? items->Objects(chosen) : nullptr;
    const String caption = chosen >= 0 ? items->Strings(chosen) : String();
    FillColumnsList();
    const int last = items->Count() - 1;
    int found = all ? last : column ? items->IndexOfObject(column) : -1;
    if (found < 0) found = items->IndexOf(caption);
    // A column that can be found neither by object nor by caption gives way to the last entry, all
    // columns.
    cbFindIn->SetItemIndex(found >= 0 && found < last ? found : last);
    FillFindColumnsList();
}

bool TDBGridVzFindDlg::AllColumnsSelected() const {
    const int n = cbFindIn->Items()->Count();
    // The test for n > 0 matters: in an empty box the index -1 would equal n - 1 and pass for a
    // selection of all columns.
    return n > 0 && cbFindIn->ItemIndex() == n - 1;
}

TFindDialogSearchVz TDBGridVzFindDlg::SearchParams(bool InvertDirection) const {
    TFindDialogSearchVz p;
    if (!cbCharCase->Checked()) p.Options.Include(ltoCaseInsensitiveVz);
    if (cbUseFormat->Checked()) p.Options.Include(ltoMatchFormatVz);
    if (AllColumnsSelected()) p.Options.Include(ltoAllFieldsVz);
    switch (cbFindDirection->ItemIndex()) {
    case 0: p.Direction = ltdUpVz; break;
    case 1: p.Direction = ltdDownVz; break;
    default: p.Direction = ltdAllVz; break;
    }
    // Anything but up turns into up, so "All" with the direction inverted searches upwards and is
    // not touched by the next line.
    if (InvertDirection) p.Direction = p.Direction == ltdUpVz ? ltdDownVz : ltdUpVz;
    // After a hit "All" becomes down, so the next step moves on from the match instead of starting
    // the whole search again.
    if (!IsFirstTry && p.Direction == ltdAllVz) p.Direction = ltdDownVz;
    switch (cbMatchinType->ItemIndex()) {
    case 1: p.Matching = ltmWholeVz; break;
    case 2: p.Matching = ltmFromBegingVz; break;
    default: p.Matching = ltmAnyPartVz; break;
    }
    const int ci = cbFindIn->ItemIndex();
    // FieldName stays empty when all columns are chosen or the entry has no column, as after the
    // grid has been freed.
    if (ci >= 0 && !AllColumnsSelected())
        if (auto* c = static_cast<TColumnVz*>(cbFindIn->Items()->Objects(ci))) p.FieldName = c->FieldName();
    switch (dbcTreeFindRange->ItemIndex()) {
    case 1: p.TreeFindRange = lttInExpandedNodesVz; break;
    case 2: p.TreeFindRange = lttInCurrentLevelVz; break;
    case 3: p.TreeFindRange = lttInCurrentNodeVz; break;
    default: p.TreeFindRange = lttInAllNodesVz; break;
    }
    return p;
}

void TDBGridVzFindDlg::SetGrid(TCustomDBGridVz* AGrid) {
    if (FGrid == AGrid) return;
    // The free notification follows FGrid: it is withdrawn from the old grid and requested from
    // the new one, so that Notification hears when the current grid goes.
    if (FGrid) FGrid->RemoveFreeNotification(this);
    FGrid = AGrid;
    if (FGrid) FGrid->FreeNotification(this);
}

void TDBGridVzFindDlg::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove || AComponent != FGrid) return;
    // the grid searched is going: the dialog forgets it and, left open over nothing, closes
    FGrid = nullptr;
    // These pointers belong to columns of the departing grid. SearchParams would read a field name
    // through the box's objects, so they are set to null below while the captions stay.
    FFindColumnsList.clear();
    FCurInListColIndex = -1;
    // the column box names that grid's columns
    for (int i = 0; i < cbFindIn->Items()->Count(); ++i) cbFindIn->Items()->SetObjects(i, nullptr);
    // A modal form is left open; FindNext then returns false because there is no grid.
    if (!(ComponentState().Contains(csDestroying)) && Visible() && !FModal) Close();
}

bool TDBGridVzFindDlg::FindNext(bool InvertDirection) {
    const String text = cbText->Text();
    // The text enters the history before the dataset is checked, so it is kept even if no search
    // can run.
    if (cbText->Items()->IndexOf(text) < 0) cbText->Items()->Add(text);
    TDataSet* ds = FGrid && FGrid->DataSource() ? FGrid->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active()) return false;
    // Goes before SearchParams, which reads a column through the box and must not meet one the
    // grid has since replaced. A refill also sets IsFirstTry again.
    CheckColumnsList();
    const TFindDialogSearchVz p = SearchParams(InvertDirection);
    IDBGridCenterHostVz* host = FGrid->FilterHost();
    TDBGridVzCenter* centre = host->STFilterCenter();
    // Only the centre's search receives the tree range; LocateTextInGrid has no parameter for it.
    const bool found = centre ? centre->LocateText(host, p.FieldName, text, p.Options, p.Direction, p.Matching,
                                                   p.TreeFindRange, 0, nullptr)
                              : LocateTextInGrid(host, p.FieldName, text, p.Options, p.Direction, p.Matching, 0,
                                                 nullptr);
    // A failed search leaves the flag alone, so a first try in direction "All" that finds nothing
    // is repeated as "All".
    if (found) IsFirstTry = false;
    return found;
}

void TDBGridVzFindDlg::bFindClick(TObject*) {
    // A click event carries no shift state, so the keyboard is asked directly whether Ctrl is
    // down.
    FindNext(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
}

void TDBGridVzFindDlg::bCancelClick(TObject*) { Close(); }

// A new text, direction or tree range makes the next search a first try again.
void TDBGridVzFindDlg::cbTextChange(TObject*) { IsFirstTry = true; }

void TDBGridVzFindDlg::cbFindInChange(TObject*) { FillFindColumnsList(); }

void TDBGridVzFindDlg::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (Key != VK_RETURN && Key != VK_ESCAPE) return;
    // An open drop-down list takes Enter and Esc itself.
    if (TWinControl* active = ActiveControl(); active && active->Perform(CM_WANTSPECIALKEY, Key, 0) != 0) return;
    if (Key == VK_ESCAPE) {
        // Esc in a modal form is left unhandled here, for the Close button, which is set as the
        // cancel button and carries mrCancel.
        if (!FModal) {
            Close();
            Key = 0;
        }
    } else {
        FindNext(Shift.Contains(ssCtrl));
        // Clearing the key keeps the focused control from acting on the same Enter as well.
        Key = 0;
    }
    cbText->SetModified(false);
}

void DefaultExecuteFindDialog(TCustomDBGridVz* AGrid, const String& Text, const String& ColumnFieldName,
                              const std::vector<TColumnFieldItemVz>& ColumnFields, bool Modal) {
    TDBGridVzFindDlg::Shared()->Execute(AGrid, Text, ColumnFieldName, ColumnFields, Modal);
}

void RegisterDBGridVzFindDialogVz() {
    // The hook has no list of column entries to pass, so it hands over an empty one.
    ExecuteDBGridVzFindDialogProc = [](TCustomDBGridVz* Grid, const String& Text, const String& ColumnFieldName,
                                       bool Modal) { DefaultExecuteFindDialog(Grid, Text, ColumnFieldName, {}, Modal); };
}

/*
 * Lets the user edit a column's filter as one or two operator and value pairs in a modal dialog.
 * ShowSimpleFilterDialog hands the column and the reading direction to a shared form, then Init
 * fills the boxes from the column's stored expression. On OK the close query turns the boxes back
 * into expression text and gives it to the column's filter. Two functions that undo each other
 * carry the translation: one builds condition text from an operator tag and a value, the other
 * finds the tag and the bare value for a stored operator. Because the form is reused, Init has to
 * run before each showing.
 */
#include "grid/addons/simplefiltervz.h"

#include "grid/base/dragwinvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/stdctrls.h"

namespace {


// The operator texts of the tags, in tag order (tag 0 is the empty item).
String TagText(int Tag) {
    const auto* t = GetViZevLanguageConsts();
    switch (Tag) {
    case sftEqualsVz: return t->SimpFilter_equals();
    case sftNotEqualVz: return t->SimpFilter_does_not_equal();
    case sftGreaterVz: return t->SimpFilter_is_greate_than();
    case sftGreaterOrEqualVz: return t->SimpFilter_is_greate_than_or_equall_to();
    case sftLessVz: return t->SimpFilter_is_less_than();
    case sftLessOrEqualVz: return t->SimpFilter_is_less_than_or_equall_to();
    case sftBeginsWithVz: return t->SimpFilter_begins_with();
    case sftNotBeginsWithVz: return t->SimpFilter_does_not_begin_with();
    case sftEndsWithVz: return t->SimpFilter_ends_with();
    case sftNotEndsWithVz: return t->SimpFilter_does_not_end_with();
    case sftContainsVz: return t->SimpFilter_contains();
    case sftNotContainsVz: return t->SimpFilter_does_not_contain();
    case sftLikeVz: return t->SimpFilter_like();
    case sftNotLikeVz: return t->SimpFilter_not_like();
    case sftInListVz: return t->SimpFilter_in_list();
    case sftNotInListVz: return t->SimpFilter_not_in_list();
    case sftIsBlankVz: return t->SimpFilter_is_blank();
    case sftIsNotBlankVz: return t->SimpFilter_is_not_blank();
    // Tag 0 ends up here as well, which gives the operator lists their blank first item.
    default: return String();
    }
}

// The array is indexed by tag, so its order must follow the sft constants. Begins, ends, contains
// and like share one sign, as do their negations; what tells them apart is where
// SimpleFilterConditionTextVz puts the percent signs.
const char16_t* TagPiece(int Tag) {
    static const char16_t* const pieces[] = {u"",   u"=",  u"<>", u">",  u">=", u"<",  u"<=",
                                             u"~",  u"!~", u"~",  u"!~", u"~",  u"!~", u"~",
                                             u"!~", u"in", u"!in", u"=Null", u"<>Null"};
    return Tag >= 0 && Tag <= sftIsNotBlankVz ? pieces[Tag] : u"";
}

TComboBox* MakeSignBox(TDBGridVzSimpleFilterDialog* Form, int Top, int TabOrder) {
    auto* b = New<TComboBox>(Form);
    b->SetParent(Form);
    b->SetBounds(8, Top, 191, 21);
    // This style allows no free typing, so the item index alone tells which operator is chosen.
    b->SetStyle(csDropDownList);
    b->SetTabOrder(TabOrder);
    return b;
}

TEdit* MakePlaceEdit(TDBGridVzSimpleFilterDialog* Form, int Top, int TabOrder) {
    auto* e = New<TEdit>(Form);
    e->SetParent(Form);
    e->SetBounds(207, Top, 191, 21);
    e->SetTabOrder(TabOrder);
    // The edit stays hidden and serves as a position marker: Init puts the value box where this
    // edit stands.
    e->SetVisible(false);
    return e;
}

// The left and top given here last only until the first Init, which moves the box onto its marker
// edit and shows it; the width is kept.
TDBComboBoxVz* MakeValueBox(TDBGridVzSimpleFilterDialog* Form, int L, int T, int W, int TabOrder) {
    auto* b = New<TDBComboBoxVz>(Form);
    b->SetParent(Form);
    b->SetBounds(L, T, W, 21);
    b->SetTabOrder(TabOrder);
    b->DropDownBox()->SetRows(17);
    b->DropDownBox()->SetSizable(true);
    b->SetVisible(false);
    return b;
}

TLabel* MakeLabel(TDBGridVzSimpleFilterDialog* Form, int L, int T, int W) {
    auto* l = New<TLabel>(Form);
    l->SetParent(Form);
    l->SetBounds(L, T, W, 13);
    return l;
}

TRadioButton* MakeRadio(TDBGridVzSimpleFilterDialog* Form, int L, int W, int TabOrder) {
    auto* r = New<TRadioButton>(Form);
    r->SetParent(Form);
    r->SetBounds(L, 69, W, 17);
    r->SetTabOrder(TabOrder);
    return r;
}

TButton* MakeButton(TDBGridVzSimpleFilterDialog* Form, int L, int TabOrder, int Result) {
    auto* b = New<TButton>(Form);
    b->SetParent(Form);
    b->SetBounds(L, 188, 78, 22);
    b->SetTabOrder(TabOrder);
    b->SetModalResult(Result);
    return b;
}

}  // namespace

// Builds one condition in a fixed order: wildcards, then quotes around them, then brackets, then
// the sign in front. With Quote set, "contains" and ab give ~'%ab%', and "begins with" and ab give
// ~'ab%'. With the blank operator, tag 0, there is no sign and the value passes through as typed.
String SimpleFilterConditionTextVz(int Tag, const String& Value, bool Quote) {
    if (Tag < 0 || Tag > sftIsNotBlankVz) Tag = sftNoneVz;
    String result = String::fromUtf16(TagPiece(Tag));
    String value = Value;
    if (Tag == sftBeginsWithVz || Tag == sftNotBeginsWithVz || Tag == sftContainsVz || Tag == sftNotContainsVz)
        value += u'%';
    // The range test relies on the ends and contains tags being neighbours. The contains pair also
    // passed the test above, so it gets a percent sign on both sides.
    if (Tag >= sftEndsWithVz && Tag <= sftNotContainsVz) value = u'%' + value;
    // A quote inside the value is doubled, so that the filter compares with the text as typed.
    if (Quote && Tag >= sftEqualsVz && Tag <= sftNotLikeVz)
        value = u'\'' + String(value).replace(u"'"_S, u"''"_S) + u'\'';
    // Lists lie outside the quoted range, so their text goes in as typed: a,b becomes in(a,b).
    if (Tag == sftInListVz || Tag == sftNotInListVz) value = u'(' + value + u')';
    // The two blank tests already carry Null in their sign, so text left in the value box is
    // dropped for them.
    if (Tag != sftIsBlankVz && Tag != sftIsNotBlankVz && !value.isEmpty()) result += value;
    return result;
}

// The reverse of SimpleFilterConditionTextVz. ValueText is both input and output: for a like
// pattern whose shape matches a simpler operator, the outer percent signs are removed, so %ab%
// comes back as ab with the contains tag.
int SimpleFilterTagOfOperationVz(TSTFilterOperatorVz Operator, String& ValueText) {
    switch (Operator) {
    case foNon: return sftNoneVz;
    case foEqual: return sftEqualsVz;
    case foNotEqual: return sftNotEqualVz;
    case foGreaterThan: return sftGreaterVz;
    case foGreaterOrEqual: return sftGreaterOrEqualVz;
    case foLessThan: return sftLessVz;
    case foLessOrEqual: return sftLessOrEqualVz;
    case foIn: return sftInListVz;
    case foNotIn: return sftNotInListVz;
    case foNull: return sftIsBlankVz;
    case foNotNull: return sftIsNotBlankVz;
    case foLike:
    case foNotLike: {
        const bool negated = Operator == foNotLike;
        const String& t = ValueText;
        // Out-of-range positions yield a null character, so empty and one-character texts need no
        // separate checks.
        const auto at = [&t](qsizetype i) { return i >= 0 && i < t.size() ? t[i] : QChar(); };
        // A doubled percent sign at an end does not count as a wildcard, so %%ab stays a plain
        // like with its text untouched. A lone % counts as both start and end and becomes
        // "contains" with an empty value.
        const bool starts = at(0) == u'%' && at(1) != u'%';
        const bool ends = at(t.size() - 1) == u'%' && at(t.size() - 2) != u'%';
        if (starts && ends) {
            ValueText = t.mid(1, t.size() - 2);
            return negated ? sftNotContainsVz : sftContainsVz;
        }
        if (starts) {
            ValueText = t.mid(1);
            return negated ? sftNotEndsWithVz : sftEndsWithVz;
        }
        if (ends) {
            ValueText = t.left(t.size() - 1);
            return negated ? sftNotBeginsWithVz : sftBeginsWithVz;
        }
        return negated ? sftNotLikeVz : sftLikeVz;
    }
    // An operator the dialog has no item for gives -1, and FillDialogFromColumnFilter1 then leaves
    // the operator box without a selection.
    default: return -1;
    }
}

bool SimpleFilterIsTextColumnVz(TColumnVz* Column) {
    TField* f = Column ? Column->Field() : nullptr;
    // A column without a field is treated as text, so it is offered the full list of operators.
    if (!f) return true;
    const TSTOperandTypeVz t = FieldTypeOperandType(f->DataType());
    return t != botNumber && t != botDateTime && t != botBoolean;
}

// The form is made on first use and then reused, so texts and lists from the previous column are
// still in it until Init replaces them.
TDBGridVzSimpleFilterDialog* TDBGridVzSimpleFilterDialog::Shared() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TDBGridVzSimpleFilterDialog>>();
    if (!shared.Instance()) shared.SetInstance(New<TDBGridVzSimpleFilterDialog>(Application));
    return shared.Instance();
}

TDBGridVzSimpleFilterDialog::TDBGridVzSimpleFilterDialog(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetColor(clBtnFace);
    SetClientWidth(410);
    SetClientHeight(218);
    Font()->SetName(DefFontName);
    Label1 = MakeLabel(this, 6, 7, 100);
    Bevel1 = New<TBevel>(this);
    Bevel1->SetParent(this);
    Bevel1->SetBounds(4, 27, 399, 8);
    ComboBox1 = MakeSignBox(this, 39, 0);
    Edit1 = MakePlaceEdit(this, 39, 1);
    rbAnd = MakeRadio(this, 38, 47, 2);
    rbOr = MakeRadio(this, 105, 53, 3);
    rbAnd->SetChecked(true);
    ComboBox2 = MakeSignBox(this, 92, 4);
    Edit2 = MakePlaceEdit(this, 92, 5);
    Label2 = MakeLabel(this, 6, 131, 189);
    Label3 = MakeLabel(this, 6, 151, 208);
    bOk = MakeButton(this, 237, 6, mrOk);
    bOk->SetDefault(true);
    bCancel = MakeButton(this, 323, 7, mrCancel);
    bCancel->SetCancel(true);
    DBComboBoxVz1 = MakeValueBox(this, 215, 46, 190, 8);
    DBComboBoxVz2 = MakeValueBox(this, 213, 98, 191, 9);
    // The close query runs while the dialog is still open, so a filter that cannot be set can keep
    // it from closing.
    OnCloseQuery = TCloseQueryEvent(this, &TDBGridVzSimpleFilterDialog::FormCloseQuery);
    // Comes last because it sets captions on controls created above.
    UpdateLanguageVars();
}

TDBGridVzSimpleFilterDialog::~TDBGridVzSimpleFilterDialog() = default;

// The operator texts are not set here; InitSignComboBox fetches them afresh at each Init.
void TDBGridVzSimpleFilterDialog::UpdateLanguageVars() {
    const auto* t = GetViZevLanguageConsts();
    SetCaption(t->DBGridVzSimpleFilterDialog_Caption());
    Label1->SetCaption(t->DBGridVzSimpleFilterDialog_ShowRecordsWhere());
    Label2->SetCaption(t->DBGridVzSimpleFilterDialog_OneCharWildcardInfo());
    Label3->SetCaption(t->DBGridVzSimpleFilterDialog_SeveralCharsWildcardInfo());
    rbOr->SetCaption(t->DBGridVzSimpleFilterDialog_Or_Caption());
    rbAnd->SetCaption(t->DBGridVzSimpleFilterDialog_And_Caption());
    bOk->SetCaption(t->OKButtonVz());
    bCancel->SetCaption(t->CancelButtonVz());
}

// An item's index is not its tag, since some operators are left out for non-text columns. There
// item 7 is "in list", whose tag is 15, so the index must go through the tag list.
int TDBGridVzSimpleFilterDialog::SelectedTag(TComboBox* Box) const {
    const std::vector<int>& tags = TagsOf(Box);
    const int i = Box->ItemIndex();
    return i >= 0 && i < int(tags.size()) ? tags[size_t(i)] : sftNoneVz;
}

void TDBGridVzSimpleFilterDialog::SelectTag(TComboBox* Box, int Tag) {
    const std::vector<int>& tags = TagsOf(Box);
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == Tag) {
            Box->SetItemIndex(int(i));
            return;
        }
    // The tag is not offered for this column, for example a like condition on a number column.
    Box->SetItemIndex(-1);
}

namespace {
// Mirrors the children of Parent (and theirs) left to right: positions, side alignments and anchors.
void MirrorChildrenVz(TWinControl* Parent) {
    const int width = Parent->ClientWidth();
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        // Mirroring keeps the distance to the opposite edge: in a client width of 410, a box at 8
        // with width 191 moves to 410 - 8 - 191 = 211. A second pass brings it back to 8.
        if (c->Align() == alLeft) c->SetAlign(alRight);
        else if (c->Align() == alRight) c->SetAlign(alLeft);
        else if (c->Align() == alNone) c->SetLeft(width - c->Left() - c->Width());
        TAnchors a = c->Anchors();
        const bool left = a.Contains(akLeft), right = a.Contains(akRight);
        // A control anchored to both sides or to neither is already symmetrical, so only a single
        // side is swapped.
        if (left != right) {
            left ? a.Exclude(akLeft) : a.Exclude(akRight);
            left ? a.Include(akRight) : a.Include(akLeft);
            c->SetAnchors(a);
        }
        if (auto* w = dynamic_cast<TWinControl*>(c)) MirrorChildrenVz(w);
    }
}
}  // namespace

void TDBGridVzSimpleFilterDialog::UpdateChildrenDirection() {
    // The controls stand mirrored exactly while the dialog reads right to left.
    if (UseRightToLeftAlignment() == ChildrenRightToLeft) return;
    MirrorChildrenVz(this);
    // Mirroring twice restores the layout, so the same pass serves both directions, provided this
    // flag flips with each pass.
    ChildrenRightToLeft = !ChildrenRightToLeft;
}

// The order matters. Mirroring comes first because the value boxes take their places from the
// marker edits, and the operator lists must be filled before the stored filter is shown, since
// SelectTag searches them.
void TDBGridVzSimpleFilterDialog::Init() {
    UpdateChildrenDirection();
    InitSignComboBox(ComboBox1);
    InitSignComboBox(ComboBox2);
    InitValuesComboBox(DBComboBoxVz1, TPoint{Edit1->Left(), Edit1->Top()});
    InitValuesComboBox(DBComboBoxVz2, TPoint{Edit2->Left(), Edit2->Top()});
    if (TColumnVz* c = Column()) FillDialogFromColumnFilter(c->STFilter());
}

// The column is looked up by its ID on each call instead of being kept as a pointer, so one
// removed while the dialog is open comes back as null. Callers have to test for that.
TColumnVz* TDBGridVzSimpleFilterDialog::Column() const {
    TCustomDBGridVz* g = FColumnGrid;
    return g ? static_cast<TColumnVz*>(g->Columns()->FindItemID(FColumnID)) : nullptr;
}

void TDBGridVzSimpleFilterDialog::SetColumn(TColumnVz* Value) {
    FColumnGrid = Value ? Value->Grid() : nullptr;
    FColumnID = FColumnGrid ? Value->ID() : -1;
}

void TDBGridVzSimpleFilterDialog::InitSignComboBox(TComboBox* Box) {
    const bool text = SimpleFilterIsTextColumnVz(Column());
    // Items and tags are filled side by side and must stay in step, one tag for each item.
    std::vector<int>& tags = TagsOf(Box);
    tags.clear();
    Box->Items()->BeginUpdate();
    Box->Items()->Clear();
    for (int tag = sftNoneVz; tag <= sftIsNotBlankVz; ++tag) {
        // Pattern operators are left out for number, date and boolean columns. The test relies on
        // their tags being consecutive.
        if (!text && tag >= sftBeginsWithVz && tag <= sftNotLikeVz) continue;
        Box->Items()->Add(TagText(tag));
        tags.push_back(tag);
    }
    Box->Items()->EndUpdate();
    // Makes the drop-down tall enough for the whole list: 19 items for a text column, 11 for the
    // others.
    Box->SetDropDownCount(Box->Items()->Count());
}

void TDBGridVzSimpleFilterDialog::InitValuesComboBox(TDBComboBoxVz* Box, const TPoint& Pos) {
    Box->SetBounds(Pos.X, Pos.Y, Box->Width(), Box->Height());
    Box->SetVisible(true);
    // Removes the values of the column shown before; over other kinds of data set the list then
    // stays empty.
    Box->Items()->Clear();
    TColumnVz* c = Column();
    TCustomDBGridVz* g = c ? c->Grid() : nullptr;
    // The column's current values are offered for grids over an in-memory table.
    if (g && dynamic_cast<TCustomMemTableVz*>(g->FilterHost()->STFilterDataSet())) FillColumnValueList(Box->Items());
    Box->SetText(String());
}

void TDBGridVzSimpleFilterDialog::FillColumnValueList(TStrings* Items) {
    TColumnVz* c = Column();
    TCustomDBGridVz* g = c ? c->Grid() : nullptr;
    if (!g) return;
    // The grid's own value list of the column: a lookup column's keys come as the texts it shows
    // (an empty key that is not a text as an empty item), so the values are taken as they are.
    TDBGridVzCenter* center = g->FilterHost()->STFilterCenter();
    (center ? center : DBGridVzCenter())->StandardFillSTFilterListDataValues(g->FilterHost(), c, Items);
}

void TDBGridVzSimpleFilterDialog::FillDialogFromColumnFilter(TSTColumnFilterVz* Filter) {
    TSTFilterExpressionVz e = Filter->Expression();
    if (!Filter->ListSource()) Filter->CheckRecodeKeyList(e, false);
    FillDialogFromColumnFilter1(e.Operator1, e.Operand1, DBComboBoxVz1, ComboBox1);
    // Anything but OR is shown as And, including a filter with a single condition, which has no
    // need of a relation.
    if (e.Relation == foOR) rbOr->SetChecked(true);
    else rbAnd->SetChecked(true);
    FillDialogFromColumnFilter1(e.Operator2, e.Operand2, DBComboBoxVz2, ComboBox2);
}

void TDBGridVzSimpleFilterDialog::FillDialogFromColumnFilter1(TSTFilterOperatorVz Operator, const Variant& Operand,
                                                              TDBComboBoxVz* ValueBox, TComboBox* OperatorBox) {
    TColumnVz* c = Column();
    String text = c ? c->STFilter()->GetOperandAsString(Operator, Operand) : VarToStr(Operand);
    // Must run before the text is shown, because it may strip the percent signs from it.
    const int tag = SimpleFilterTagOfOperationVz(Operator, text);
    ValueBox->SetText(text);
    if (tag >= 0) SelectTag(OperatorBox, tag);
    else OperatorBox->SetItemIndex(-1);
}

String TDBGridVzSimpleFilterDialog::SetFilterFromDialog1(TComboBox* OperatorBox, TDBComboBoxVz* ValueBox) {
    // No selection becomes the blank first item, so the box shows what will be written.
    if (OperatorBox->ItemIndex() < 0) OperatorBox->SetItemIndex(0);
    TColumnVz* c = Column();
    // A value of a text column is quoted, so that it is read as the text typed and never as a
    // part of the filter's syntax ("Null", "a OR b"). A filter that was never written has no
    // kind yet: it takes the kind its text will be read as.
    TSTColumnFilterVz* f = c ? c->STFilter() : nullptr;
    TSTOperandTypeVz kind = f ? f->Expression().ExpressionType : botNon;
    if (f && kind == botNon) kind = f->TextOperandType();
    // Values of other kinds go in bare: "greater than" and 5 give >5.
    const bool quote = kind == botString;
    return SimpleFilterConditionTextVz(SelectedTag(OperatorBox), ValueBox->Text(), quote);
}

void TDBGridVzSimpleFilterDialog::SetFilterFromDialog() {
    const String text1 = SetFilterFromDialog1(ComboBox1, DBComboBoxVz1);
    const String text2 = SetFilterFromDialog1(ComboBox2, DBComboBoxVz2);
    String text = text1;
    // The relation is written only when there is a second condition: "equals" a or "equals" b on a
    // text column gives ='a' OR ='b'.
    if (!text2.isEmpty()) text = text1 + (rbOr->Checked() ? u" OR "_S : u" AND "_S) + text2;
    // a column gone while the dialog was open takes nothing
    if (TColumnVz* c = Column()) c->STFilter()->SetExpressionStr(text);
}

void TDBGridVzSimpleFilterDialog::FormCloseQuery(TObject*, bool& CanClose) {
    // Closing in any other way leaves the column's filter as it was.
    if (ModalResult() != mrOk) return;
    try {
        SetFilterFromDialog();
    } catch (const Exception&) {
        // The error is reported and the dialog stays open with the user's input, which can then be
        // corrected.
        CanClose = false;
        Application->HandleException(this);
    }
}

bool ShowSimpleFilterDialog(TColumnVz* Column) {
    TDBGridVzSimpleFilterDialog* d = TDBGridVzSimpleFilterDialog::Shared();
    d->SetColumn(Column);
    // the dialog reads in the grid's direction
    if (TCustomDBGridVz* g = Column ? Column->Grid() : nullptr) d->SetBiDiMode(g->BiDiMode());
    // Needs the column and the direction set above, as it reads both.
    d->Init();
    // By the time ShowModal returns mrOk, the close query has already handed the new expression to
    // the column.
    const bool ok = d->ShowModal() == mrOk;
    // OK over a column that went while the dialog was open wrote no filter
    return ok && d->Column();
}

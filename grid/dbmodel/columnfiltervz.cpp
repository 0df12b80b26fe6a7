#include "grid/dbmodel/columnfiltervz.h"

#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <QHash>
#include <QSet>

// The link to the column filter's ListSource: reads the list's texts and keys when it becomes
// active.
class TSTFilterListLinkVz : public TDataLink {
    SDELKA_CLASS(TSTFilterListLinkVz, TDataLink)
protected:
    explicit TSTFilterListLinkVz(TSTColumnFilterVz* AFilter = nullptr) : FFilter(AFilter) {}
    ~TSTFilterListLinkVz() override;

    void ActiveChanged() override {
        if (FFilter) FFilter->ListLinkActiveChanged();
    }

private:
    TSTColumnFilterVz* FFilter;
};
TSTFilterListLinkVz::~TSTFilterListLinkVz() = default;

namespace {

// Applies Map to each value of an operand (each element of an array).
template <class F>
Variant MapOperandVz(const Variant& Operand, F Map) {
    if (!VarIsArray(Operand)) return Map(Operand);
    std::vector<Variant> e = FilterArrayElementsVz(Operand);
    for (Variant& x : e) x = Map(x);
    return FilterArrayOfVz(e);
}

bool NonEmptyListVz(TStrings* L) { return L && L->Count() > 0; }

// The keys a lookup list shows a text for. One text may stand for several keys (two sections of
// one name): an in-memory list is read once for the keys of every text (a list of thousands of
// ticked texts is not searched once per text); any other data set answers the first key it finds.
class TKeysByTextVz {
public:
    TKeysByTextVz(TDataSet* List, const String& ListField, const String& KeyField)
        : FList(List), FListField(ListField), FKeyField(KeyField),
          FTable(KeyField == ListField || KeyField.contains(u';') ? nullptr
                                                                   : dynamic_cast<TCustomMemTableVz*>(List)) {}
    // Each key of the text; the list's own answer (Empty when none) where no row shows it.
    std::vector<Variant> KeysOf(const Variant& Text) {
        const String text = VarToStr(Text);
        if (FTable && !text.isEmpty()) {
            if (!FRead) Read();
            const auto it = FKeys.constFind(text);
            if (it != FKeys.constEnd()) return *it;
        }
        return {FList->Lookup(FListField, Text, FKeyField)};
    }

private:
    void Read() {
        FRead = true;
        TField* shown = FTable->FindField(FListField);
        TField* key = FTable->FindField(FKeyField);
        if (!shown || !key) return;
        for (int row = 0, rows = FTable->InstantReadRowCount(); row < rows; ++row) {
            FTable->InstantReadEnter(row);
            try {
                if (!shown->IsNull()) FKeys[shown->AsString()].push_back(key->AsVariant());
            } catch (...) {
                FTable->InstantReadLeave();
                throw;
            }
            FTable->InstantReadLeave();
        }
    }

    TDataSet* FList;  // for the call: the helper lives on the caller's stack
    String FListField, FKeyField;
    TCustomMemTableVz* FTable;  // for the call: the list itself when it is an in-memory table
    bool FRead = false;
    QHash<String, std::vector<Variant>> FKeys;
};

// A text the filter language does not read is matched as a pattern over the whole text. A number
// or date column has no text to match it against (nor would its text form read back), so the text
// is taken as the value it is typed as: refused with the message any other such value gets.
void RefuseUnreadTextVz(TSTFilterExpressionVz& E) {
    if (E.Operator1 != foLike || E.Relation != foNon || !VarIsStr(E.Operand1)) return;
    const String s = VarToStr(E.Operand1);
    if (E.ExpressionType == botNumber) {
        Extended x = 0;
        if (!TryStrToFloat(s, x, TFormatSettings::Invariant())) x = StrToFloat(s);
        E.Operator1 = foEqual;
        E.Operand1 = double(x);
    } else if (E.ExpressionType == botDateTime) {
        E.Operand1 = VarFromDateTime(StrToDateTime(s));
        E.Operator1 = foEqual;
    }
}

}  // namespace

// ---- TSTColumnFilterVz -----------------------------------------------------------------------

TSTColumnFilterVz::TSTColumnFilterVz(IFilterHostColumnVz* AColumn)
    : FColumn(AColumn),
      FKeys(NewOwned<TStringList>()),
      FList(NewOwned<TStringList>()),
      FListLink(NewOwned<TSTFilterListLinkVz>(this)) {}

TSTColumnFilterVz::~TSTColumnFilterVz() = default;

void TSTColumnFilterVz::Published(TPublished<TSTColumnFilterVz>& P) {
    P.String("DataField", &TSTColumnFilterVz::DataField, &TSTColumnFilterVz::SetDataField);
    P.String("KeyField", &TSTColumnFilterVz::KeyField, &TSTColumnFilterVz::SetKeyField);
    P.String("ListField", &TSTColumnFilterVz::ListField, &TSTColumnFilterVz::SetListField);
    P.Component("ListSource", &TSTColumnFilterVz::ListSource, &TSTColumnFilterVz::SetListSource);
    P.Boolean("Visible", &TSTColumnFilterVz::Visible, &TSTColumnFilterVz::SetVisible).Default(true);
}

void TSTColumnFilterVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TSTColumnFilterVz*>(Source)) {
        SetDataField(s->DataField());
        SetVisible(s->Visible());
        SetKeyField(s->KeyField());
        SetListField(s->ListField());
        SetListSource(s->ListSource());
        return;
    }
    TPersistent::Assign(Source);
}

TDataSource* TSTColumnFilterVz::GetListSource() const { return FListLink->DataSource(); }

void TSTColumnFilterVz::SetListSource(TDataSource* Value) { FListLink->SetDataSource(Value); }

void TSTColumnFilterVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    if (FColumn) FColumn->STFilterNotifyChanged();
}

void TSTColumnFilterVz::ListLinkActiveChanged() {
    if (FListLink->Active() && !FListField.isEmpty() && !FKeyField.isEmpty()) {
        TDataSet* ds = FListLink->DataSet();
        FList->Clear();
        FKeys->Clear();
        // A list or key field the list data set lacks leaves the lists empty: the data set that
        // is opening is no place to fail in.
        TField* listField = ds->FindField(FListField);
        TField* keyField = ds->FindField(FKeyField);
        if (!listField || !keyField) {
            if (FColumn) FColumn->STFilterDropValueList();
            return;
        }
        // A scroll handler may close the data set (its fields made anew at the next opening) or
        // free it: the reading ends there and keeps nothing half read; an opening reads it again.
        const TWeakRef<TDataSet> dsAlive(ds);
        const TWeakRef<TField> listAlive(listField), keyAlive(keyField);
        auto readable = [&] { return dsAlive && listAlive && keyAlive && ds->Active(); };
        auto forget = [this] {
            FList->Clear();
            FKeys->Clear();
        };
        ds->DisableControls();
        bool complete = false;
        try {
            ds->First();
            while (readable() && !ds->Eof()) {
                FList->Add(listField->AsString());
                FKeys->Add(keyField->AsString());
                ds->Next();
            }
            if (readable()) ds->First();
            complete = readable();
        } catch (...) {
            forget();
            if (dsAlive) ds->EnableControls();
            throw;
        }
        if (!complete) forget();
        if (dsAlive) ds->EnableControls();
    }
    if (FColumn) FColumn->STFilterDropValueList();
}

TField* TSTColumnFilterVz::DataSetLookupField() {
    IFilterHostGridVz* g = Grid();
    TDataSet* ds = g ? g->STFilterDataSet() : nullptr;
    if (!ds || !FColumn) return nullptr;
    TField* f = ds->FindField(FColumn->STFilterFieldName());
    return f && f->FieldKind() == fkLookup ? f : nullptr;
}

String TSTColumnFilterVz::CurrentKeyField() {
    IFilterHostGridVz* g = Grid();
    if (!g || !g->STFilterDataLinkActive()) return String();
    if (!FKeyField.isEmpty()) return FKeyField;
    if (TField* f = DataSetLookupField()) return f->LookupKeyFields();
    if (FColumn->STFilterLookupActive()) return FColumn->STFilterLookupListKeyFieldNames();
    return String();
}

String TSTColumnFilterVz::CurrentDataField() {
    IFilterHostGridVz* g = Grid();
    if (!g || !g->STFilterDataLinkActive()) return String();
    if (!FDataField.isEmpty()) return FDataField;
    if (TField* f = DataSetLookupField()) return f->KeyFields();
    if (FColumn->STFilterLookupActive()) return FColumn->STFilterLookupKeyFieldNames();
    return FColumn->STFilterFieldName();
}

TDataSet* TSTColumnFilterVz::CurrentListDataSet() {
    IFilterHostGridVz* g = Grid();
    if (!g || !g->STFilterDataLinkActive()) return nullptr;
    if (TDataSource* s = GetListSource()) return s->DataSet();
    if (TField* f = DataSetLookupField()) return f->LookupDataSet();
    if (FColumn->STFilterLookupActive()) return FColumn->STFilterLookupDataSet();
    return nullptr;
}

String TSTColumnFilterVz::CurrentListField() {
    IFilterHostGridVz* g = Grid();
    if (!g || !g->STFilterDataLinkActive()) return String();
    if (!FListField.isEmpty()) return FListField;
    if (TField* f = DataSetLookupField()) return f->LookupResultField();
    if (FColumn->STFilterLookupActive()) return FColumn->STFilterLookupDisplayFieldName();
    return String();
}

bool TSTColumnFilterVz::ListIsLookup() {
    return !CurrentKeyField().isEmpty() && CurrentListDataSet() && !CurrentListField().isEmpty();
}

String TSTColumnFilterVz::GetFilterFieldName() { return CurrentDataField(); }

Variant TSTColumnFilterVz::GetOperand1() {
    // The keys chosen from the list stand for the displayed texts (the list's own values when it
    // names no key field: Operand1 then holds only their text); a typed text is recoded into
    // Operand1 itself.
    if (!VarIsNull(FKeyValues)) return FKeyValues;
    return FExpression.Operand1;
}

Variant TSTColumnFilterVz::GetOperand2() { return FExpression.Operand2; }

TSTOperandTypeVz TSTColumnFilterVz::TextOperandType() const {
    if (FColumn && NonEmptyListVz(FColumn->STFilterKeyList()) && NonEmptyListVz(FColumn->STFilterPickList()))
        return botString;
    if (FColumn && FColumn->STFilterLookupActive()) return botString;
    if (TField* f = FColumn ? FColumn->STFilterField() : nullptr) return FieldTypeOperandType(f->DataType());
    return botNon;
}

void TSTColumnFilterVz::ReadTypedTextForField() {
    // Read while the column had no field (its data set closed), the condition stands for nothing
    // the data set filter can hold; with the field there now it is read for the field's values.
    if (FExpression.Operator1 == foNon || FExpressionStr.isEmpty()) return;
    if (FExpression.ExpressionType == botNon) {
        if (TextOperandType() == botNon) return;
    } else {
        // Typed while the lookup list was closed, the texts are read for their keys once it is open.
        TDataSet* list = FKeysUnread ? CurrentListDataSet() : nullptr;
        if (!list || !list->Active()) return;
    }
    ParseExpressionStr(FExpressionStr);
}

void TSTColumnFilterVz::ParseExpressionText(const String& Text, TSTFilterExpressionVz& AExpression) {
    AExpression.ExpressionType = TextOperandType();
    TSTFilterDefaultOperatorVz d = fdoAuto;
    IFilterHostGridVz* g = Grid();
    if (g) d = g->STFilterDefaultOperator(FColumn, AExpression);
    ParseColumnFilterText(Text, AExpression, d);
    RefuseUnreadTextVz(AExpression);
    if (!GetListSource()) CheckRecodeKeyList(AExpression, true);
}

void TSTColumnFilterVz::ParseExpressionStr(const String& Text) {
    // Parsed aside and taken only when the whole text is understood.
    TSTFilterExpressionVz e = FExpression;
    ParseExpressionText(Text, e);
    const bool keysUnread =
        (ListIsLookup() || (FColumn && FColumn->STFilterLookupActive())) && !RecodeDisplayToKeys(e);
    FExpression = e;
    FExpressionStr = Text;
    FKeysUnread = keysUnread;
    // A typed condition takes the place of keys picked from a list before it.
    FKeyValues = Null();
    if (IFilterHostGridVz* g = Grid()) g->STFilterChanged(fchTitle);
}

bool TSTColumnFilterVz::RecodeDisplayToKeys(TSTFilterExpressionVz& E) {
    TDataSet* list = CurrentListDataSet();
    if (!list || !list->Active()) return false;
    const String listField = CurrentListField();
    const String keyField = CurrentKeyField();
    // Equal to a text shown for several keys, or among such texts, means any of those keys.
    TKeysByTextVz keysByText(list, listField, keyField);
    auto keysOf = [&](const Variant& V, bool All) -> std::vector<Variant> {
        if (FColumn->STFilterSpecRowVisible() && VarEqualsVz(Variant(FColumn->STFilterSpecRowCellText()), V))
            return {FColumn->STFilterSpecRowValue()};
        std::vector<Variant> k = All ? keysByText.KeysOf(V) : std::vector<Variant>{list->Lookup(listField, V, keyField)};
        if (k.size() == 1 && VarIsEmpty(k.front()) && VarToStr(V).isEmpty()) return {Null()};
        return k;
    };
    auto recode = [&](TSTFilterOperatorVz& Op, Variant& Operand) {
        if (Op == foNon) return;
        const bool listed = Op == foIn || Op == foNotIn;
        if (!listed && Op != foEqual && Op != foNotEqual) {
            Operand = MapOperandVz(Operand, [&](const Variant& V) { return keysOf(V, false).front(); });
            return;
        }
        std::vector<Variant> keys;
        for (const Variant& v : VarIsArray(Operand) ? FilterArrayElementsVz(Operand) : std::vector<Variant>{Operand})
            for (Variant& k : keysOf(v, true)) keys.push_back(std::move(k));
        if (VarIsArray(Operand) || keys.size() > 1) {
            if (!listed) Op = Op == foEqual ? foIn : foNotIn;
            Operand = FilterArrayOfVz(keys);
        } else {
            Operand = keys.front();
            if (Op == foEqual && VarIsNull(Operand)) Op = foNull;
        }
    };
    recode(E.Operator1, E.Operand1);
    recode(E.Operator2, E.Operand2);
    return true;
}

void TSTColumnFilterVz::CheckRecodeKeyList(TSTFilterExpressionVz& E, bool DisplayToData) {
    if (!FColumn) return;
    TStrings* keys = FColumn->STFilterKeyList();
    TStrings* picks = FColumn->STFilterPickList();
    if (!NonEmptyListVz(keys) || !NonEmptyListVz(picks)) return;
    TStrings* from = DisplayToData ? picks : keys;
    TStrings* to = DisplayToData ? keys : picks;
    auto recode = [&](const Variant& V) -> Variant {
        const int i = from->IndexOf(VarToStr(V));
        return i >= 0 && i < to->Count() ? Variant(to->Strings(i)) : V;
    };
    if (E.Operator1 >= foEqual && E.Operator1 <= foNotIn) E.Operand1 = MapOperandVz(E.Operand1, recode);
    if (E.Operator2 >= foEqual && E.Operator2 <= foNotIn) E.Operand2 = MapOperandVz(E.Operand2, recode);
}

void TSTColumnFilterVz::SetExpressionStr(const String& Value) {
    ParseExpressionStr(Value);
    if (IFilterHostGridVz* g = Grid()) {
        g->STFilterChanged(fchShows);
        if (g->STFilterEditorVisible()) g->STFilterUpdateEditor(true);
    }
}

void TSTColumnFilterVz::Clear() {
    FKeyValues = Null();
    SetExpressionStr(String());
}

String TSTColumnFilterVz::WithoutOwnCondition(const std::function<String()>& Build) {
    const TSTFilterOperatorVz op1 = FExpression.Operator1;
    const TSTFilterOperatorVz rel = FExpression.Relation;
    FExpression.Operator1 = foNon;
    FExpression.Relation = foNon;
    TGroupFinallyVz putBack([&] {
        FExpression.Operator1 = op1;
        FExpression.Relation = rel;
    });
    return Build();
}

void TSTColumnFilterVz::SetExpression(const TSTFilterExpressionVz& Value) {
    // A written condition takes the place of keys picked from a list before it, as a typed one does.
    StoreExpression(Value, Null());
}

void TSTColumnFilterVz::StoreExpression(const TSTFilterExpressionVz& Value, const Variant& Keys) {
    FExpression = Value;
    FKeyValues = Keys;
    FKeysUnread = false;
    FExpressionStr = GetExpressionAsText();
    IFilterHostGridVz* g = Grid();
    if (!g) return;
    g->STFilterChanged(fchTitle);
    // An editor open over the filter row shows the new condition, as it shows a typed one: its
    // old text would otherwise take the condition's place when the cell is left.
    if (g->STFilterEditorVisible()) g->STFilterUpdateEditor(true);
}

String TSTColumnFilterVz::GetExpressionAsText() {
    if (FExpression.ExpressionType == botNon || FExpression.Operator1 == foNon) return String();
    if (GetListSource()) {
        // Values picked from the list read back as typed: each quoted, a quote inside doubled.
        if (!VarIsArray(FExpression.Operand1)) return VarToStr(FExpression.Operand1);
        String s;
        for (const Variant& v : FilterArrayElementsVz(FExpression.Operand1)) {
            if (!s.isEmpty()) s += u',';
            s += QuotedStr(VarToStr(v));
        }
        return s;
    }
    return FilterExpressionAsText(FExpression);
}

TOwned<TDatasetFieldValueListVz> TSTColumnFilterVz::GetFieldValueList() {
    IFilterHostGridVz* g = Grid();
    TDataSource* src = GetListSource();
    if (!g || !g->STFilterDataLinkActive() || !src || !src->DataSet() || !src->DataSet()->Active()) return nullptr;
    const String name = !FListField.isEmpty() ? FListField : FColumn->STFilterFieldName();
    if (!src->DataSet()->FindField(name)) return nullptr;
    auto list = NewOwned<TDatasetFieldValueListVz>();
    list->SetFieldName(name);
    list->SetDataSource(src);
    return list;
}

void TSTColumnFilterVz::SetKeyListValues(const String& AText, const Variant& KeyVals) {
    SetExpressionStr(String());
    if (VarIsNull(KeyVals)) {
        FKeyValues = Null();
        return;
    }
    TSTFilterExpressionVz e = FExpression;
    e.ExpressionType = botString;
    e.Operator1 = foIn;
    e.Operand1 = AText;
    StoreExpression(e, KeyVals);
}

void TSTColumnFilterVz::SetKeysFromListValues(TStrings* Strings) {
    if (!FListLink->Active() || FListField.isEmpty()) return;
    TDataSet* ds = FListLink->DataSet();
    // A text shown for several keys stands for them all.
    TKeysByTextVz keysByText(ds, FListField, FKeyField.isEmpty() ? FListField : FKeyField);
    std::vector<Variant> keys;
    String text;
    for (int i = 0; i < Strings->Count(); ++i) {
        const String s = Strings->Strings(i);
        for (Variant& k : keysByText.KeysOf(s)) keys.push_back(std::move(k));
        text += QuotedStr(s) + u',';
    }
    text.chop(1);
    SetKeyListValues(text, keys.empty() ? Null() : FilterArrayOfVz(keys));
}

void TSTColumnFilterVz::SetExpressionFromCheckedItems(TStrings* Items, const std::vector<bool>& Checked) {
    TField* f = FColumn ? FColumn->STFilterField() : nullptr;
    const TSTOperandTypeVz kind = f ? FieldTypeOperandType(f->DataType()) : botNon;
    const bool lookup = FColumn && FColumn->STFilterLookupActive();
    QStringList entries;
    for (int i = 0; i < Items->Count() && i < int(Checked.size()); ++i) {
        auto* item = dynamic_cast<ISTFilterListItemVz*>(Items->Objects(i));
        if (!item || !item->IsDataItem() || !Checked[size_t(i)]) continue;
        const String text = Items->Strings(i);
        if (text.isEmpty() && !lookup && (kind == botNumber || kind == botDateTime || kind == botBoolean))
            entries << QStringLiteral("Null");
        else if (text.isEmpty() && !lookup && kind == botString)
            entries << QStringLiteral("''") << QStringLiteral("Null");  // the list's one empty value: '' and Null alike
        else
            entries << QuotedStr(text);
    }
    String text;
    if (entries.size() == 1) text = u'=' + entries.front();
    else if (entries.size() > 1) text = QStringLiteral("in (") + entries.join(u',') + u')';
    ParseExpressionStr(text);
    IFilterHostGridVz* g = Grid();
    if (!g) return;
    if (g->STFilterEditorVisible()) g->STFilterSetEditorText(text);
    if (g->STFilterSettings() && g->STFilterSettings()->InstantApply()) g->STFilterApply();
}

void TSTColumnFilterVz::SetCheckedItemsFromExpression(TStrings* Items, std::vector<bool>& Checked) {
    std::vector<Variant> values;
    const TSTFilterExpressionVz& e = FExpression;
    const bool secondEqual = e.Relation == foOR && e.Operator2 == foEqual;
    if (e.Operator1 == foIn) {
        // Keys picked from the list stand for the condition: its text is their texts joined, which
        // no single item of the list is.
        values = FilterArrayElementsVz(VarIsNull(FKeyValues) ? e.Operand1 : FKeyValues);
    } else if (e.Operator1 == foEqual || e.Operator1 == foNull) {
        values.push_back(e.Operator1 == foNull ? Null() : e.Operand1);
        if (secondEqual) values.push_back(e.Operand2);
    }
    if (ListIsLookup()) {
        // A closed list has no texts for the keys: they stay keys, and no text of the list is theirs.
        TDataSet* list = CurrentListDataSet();
        for (Variant& v : values) {
            if (FColumn->STFilterSpecRowVisible() && VarToStr(FColumn->STFilterSpecRowValue()) == VarToStr(v))
                v = FColumn->STFilterSpecRowCellText();
            else if (list && list->Active())
                v = list->Lookup(CurrentKeyField(), v, CurrentListField());
        }
    }
    QSet<String> texts;  // looked up once per listed value: a long list against a long condition
    for (const Variant& v : values) texts.insert(VarToStr(v));
    TStrings* keys = FColumn ? FColumn->STFilterKeyList() : nullptr;
    TStrings* picks = FColumn ? FColumn->STFilterPickList() : nullptr;
    const bool byPick = FColumn && FColumn->STFilterShowsKeysByPickList() && keys && picks;
    // The whole state comes from the condition: marks left from an earlier reading go.
    Checked.assign(size_t(Items->Count()), false);
    for (int i = 0; i < Items->Count(); ++i) {
        auto* item = dynamic_cast<ISTFilterListItemVz*>(Items->Objects(i));
        if (!item || !item->IsDataItem()) continue;
        String text = Items->Strings(i);
        if (byPick) {
            const int k = picks->IndexOf(text);
            if (k >= 0 && k < keys->Count()) text = keys->Strings(k);
        }
        if (texts.contains(text)) Checked[size_t(i)] = true;
    }
}

String TSTColumnFilterVz::GetOperandAsString(TSTFilterOperatorVz Operator, const Variant& Value) {
    Variant v = Value;
    // A closed list has no text for a key: the key is shown as it is.
    if (ListIsLookup() && CurrentListDataSet()->Active()) {
        const String keyField = CurrentKeyField();
        if (VarIsNull(v)) {
            const int n = int(keyField.count(u';')) + 1;
            if (n > 1) v = FilterArrayOfVz(std::vector<Variant>(size_t(n), Null()));
        }
        v = CurrentListDataSet()->Lookup(keyField, v, CurrentListField());
    }
    // Each value gets its quotes by itself: a list's values stay apart when the text is read back.
    auto Text = [Operator](const String& text) {
        const String upper = text.toUpper();
        const bool quote = ((Operator == foIn || Operator == foNotIn) && text.contains(u',')) ||
                           text.startsWith(u' ') || text.endsWith(u' ') || text.startsWith(u'\'') ||
                           upper.endsWith(u" OR") || upper.endsWith(u" AND") || upper == u"OR" || upper == u"AND";
        return quote ? QuotedStr(text) : text;
    };
    if (!VarIsArray(v)) return Text(VarToStr(v));
    std::vector<Variant> e = FilterArrayElementsVz(v);
    if (!e.empty() && VarIsArray(e.front())) e = FilterArrayElementsVz(e.front());
    QStringList parts;
    for (const Variant& x : e) parts << Text(VarToStr(x));
    return parts.join(u',');
}

// ---- TSTFilterRowSettingsVz -------------------------------------------------------------------

void TSTFilterRowSettingsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TSTFilterRowSettingsVz*>(Source)) {
        SetVisible(s->Visible());
        SetLocal(s->Local());
        return;
    }
    TPersistent::Assign(Source);
}

void TSTFilterRowSettingsVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    if (!FGrid) return;
    // Ending the editing commits the editor's text, which may be refused: the row goes all the same.
    if (!Value) {
        try {
            FGrid->STFilterEndFilterEditing();
        } catch (...) {
            FGrid->STFilterChanged(fchShown);
            throw;
        }
    }
    FGrid->STFilterChanged(fchShown);
}

void TSTFilterRowSettingsVz::SetLocation(TSTFilterLocationVz Value) {
    if (FLocation == Value) return;
    FLocation = Value;
    if (FGrid) FGrid->STFilterChanged(fchLayout);
}

void TSTFilterRowSettingsVz::SetInstantApply(bool Value) {
    FInstantApply = Value;
    FInstantApplyStored = true;
}

void TSTFilterRowSettingsVz::SetRowHeight(int Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    if (FGrid) FGrid->STFilterChanged(fchLayout);
}

void TSTFilterRowSettingsVz::SetRowLines(int Value) {
    if (FRowLines == Value) return;
    FRowLines = Value;
    if (FGrid) FGrid->STFilterChanged(fchLayout);
}

String BuildGridFilterText(IFilterHostGridVz* Grid, const TBuildFilterOperationTextProc& Builder,
                           const DateValueToTextProc& DateValueToText, bool UseFieldOrigin, bool SupportsLike,
                           bool NullAsEqualsNull, bool UseInSyntax) {
    String text;
    if (!Grid) return text;
    TDataSet* ds = Grid->STFilterDataSet();
    if (!ds) return text;
    for (int i = 0; i < Grid->STFilterColumnCount(); ++i) {
        IFilterHostColumnVz* col = Grid->STFilterColumn(i);
        TSTColumnFilterVz* cf = col->STFilter();
        TField* field = col->STFilterField();
        TField* filterField = field;
        if (col->STFilterLookupActive()) {
            const std::vector<String> keys = ExtractFieldNames(col->STFilterLookupKeyFieldNames());
            filterField = keys.empty() ? nullptr : ds->FindField(keys.front());
        }
        if (!filterField) continue;
        String name;
        if (UseFieldOrigin && !filterField->Origin().isEmpty() && cf->DataField().isEmpty() && field)
            name = field->Origin();
        else
            name = cf->GetFilterFieldName();
        cf->ReadTypedTextForField();
        const TSTFilterExpressionVz& e = cf->Expression();
        if (e.ExpressionType == botNon || e.Operator1 == foNon) continue;
        String columnText = Builder(e.Operator1, cf->GetOperand1(), name, ds, DateValueToText, SupportsLike,
                                    NullAsEqualsNull, UseInSyntax);
        if (e.Relation != foNon) {
            columnText += u' ' + String::fromUtf16(FilterOperatorSQLTexts[e.Relation]) +
                          Builder(e.Operator2, cf->GetOperand2(), name, ds, DateValueToText, SupportsLike,
                                  NullAsEqualsNull, false);
            if (e.Relation == foOR) columnText = u'(' + columnText + u')';
        }
        if (!columnText.isEmpty()) text += columnText + QStringLiteral(" AND ");
    }
    if (!text.isEmpty()) text.chop(4);
    return text;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IFilterHostColumnVz::~IFilterHostColumnVz() = default;
IFilterHostGridVz::~IFilterHostGridVz() = default;
ISTFilterListItemVz::~ISTFilterListItemVz() = default;

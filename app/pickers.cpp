/*
 * Turns typed search text into dataset filters and puts a list's cursor back after its rows are
 * read anew. ApplySearch escapes and quotes the text, joins it with the caller's restriction, then
 * sets the filter or switches it off. RecordPlace has to run while the dataset is still open and
 * GoBackTo once it is open again; the way back tries the key first and the row number second.
 */
#include "app/pickers.h"

#include "platform/rtl/sysutils.h"

#include <algorithm>

String FilterQuoted(const String& Text) {
    String q = Text;
    q.replace(QStringLiteral("'"), QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

String SearchFilterText(const String& Field, const String& Text, TSearchMatch Match) {
    // What the user typed is matched as it stands: its "%", "_" and "\" are no wildcards.
    String typed = Text;
    // The backslash goes first: done later, it would double the ones added for "%" and "_". So
    // "5%" becomes "5\%".
    typed.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    typed.replace(QStringLiteral("%"), QStringLiteral("\\%"));
    typed.replace(QStringLiteral("_"), QStringLiteral("\\_"));
    const String pattern = (Match == smContains ? QStringLiteral("%") : String()) + typed + QStringLiteral("%");
    return Field + QStringLiteral(" like ") + FilterQuoted(pattern);
}

void ApplySearch(TDataSet* DataSet, const TListSearch& Search, const String& Text, const String& Restriction) {
    const bool off = Search.OffWhenBlank ? Trim(Text).isEmpty() : Text.isEmpty();
    String filter;
    if (!off) filter = SearchFilterText(Search.Field, Text, Search.Match);
    // The brackets keep an "or" inside Restriction from combining with the search term, as "and"
    // binds tighter.
    if (!Restriction.isEmpty())
        filter = filter.isEmpty() ? Restriction : u'(' + Restriction + QStringLiteral(") and ") + filter;
    if (filter.isEmpty()) {
        DataSet->SetFiltered(false);
        return;
    }
    DataSet->SetFilter(filter);
    DataSet->SetFiltered(true);
}

void GoToRecNo(TDataSet* DataSet, int RecNo) {
    if (!DataSet->Active()) return;
    DataSet->First();
    if (RecNo >= 1 && DataSet->RecordCount() >= RecNo) DataSet->SetRecNo(RecNo);
}

void GoToRecord(TDataSet* DataSet, const String& KeyField, const Variant& Key, int RecNo) {
    if (!DataSet->Active() || DataSet->IsEmpty()) return;
    if (!VarIsNull(Key) && !VarIsEmpty(Key) && DataSet->Locate(KeyField, Key, {})) return;
    // With RecNo 5 and four rows left, this gives row 4.
    GoToRecNo(DataSet, std::min(RecNo, DataSet->RecordCount()));
}

TRecordPlace RecordPlace(TDataSet* DataSet, const String& KeyFields) {
    TRecordPlace place;
    place.KeyFields = KeyFields;
    if (!DataSet->Active() || DataSet->IsEmpty()) return place;
    place.Key = DataSet->FieldValues(KeyFields);
    place.RecNo = DataSet->RecNo();
    return place;
}

void GoBackTo(TDataSet* DataSet, const TRecordPlace& Place) {
    if (Place.RecNo > 0) GoToRecord(DataSet, Place.KeyFields, Place.Key, Place.RecNo);
}

void ReopenAtRecNo(TDataSet* DataSet, int RecNo) {
    DataSet->Close();
    DataSet->Open();
    GoToRecNo(DataSet, RecNo);
}

void Reopen(TDataSet* DataSet) {
    DataSet->Close();
    DataSet->Open();
}

// The pointers are captured, not their targets, so Edit and *Id must outlive the receiver; a null
// one is skipped.
TPickReceiver PickInto(TEdit* Edit, int* Id, bool TrimText) {
    return [Edit, Id, TrimText](int PickedId, const String& Text, TDataSet*) {
        if (Edit) Edit->SetText(TrimText ? Trim(Text) : Text);
        if (Id) *Id = PickedId;
        return true;
    };
}

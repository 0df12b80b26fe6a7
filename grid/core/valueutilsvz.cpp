/*
 * Converts, compares, searches and copies the values the grid shows and edits, mostly in free
 * functions that keep no state between calls. Comparison treats Null and arrays itself and leaves
 * plain values to the Variant operators. Text search reduces case-insensitive work to an exact
 * search over upper-cased copies of equal length, so positions found in a copy hold for the
 * original. Data-set writes collect their values first and then go through one routine that undoes
 * a partial write. What is shared is the text-position hook in the grid environment, the global
 * format settings, which are read here and not changed, and two constants built on first use.
 */
#include "grid/core/valueutilsvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>

namespace {
struct TValueUtilsRoutinesVz {
    TTextPosFuncVz TextPos = nullptr;
};
}  // namespace

// The reference is bound once, during static initialisation, to the slot inside the grid
// environment, so assigning to it installs the routine for everyone who uses that environment. A
// null slot means that none is installed.
TTextPosFuncVz& TextPosFuncVz = GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TValueUtilsRoutinesVz>>().TextPos;

// The hyphen is a delimiter and the underscore is not: "mail" is a whole word in "e-mail" but not
// in "e_mail".
const String& WholeWordDelimitersVz() {
    static const String delimiters = String::fromUtf16(
        u" .;,:(){}\"'/\\<>!?[]-+*=\t\u2018\u2019\u201C\u201D\u00A0\u201E");
    return delimiters;
}

// ---- Variants ----------------------------------------------------------------------------------------

namespace {

// Both arguments must already be known to be arrays. Only the bounds of the first dimension are
// compared, besides the number of dimensions.
bool SameArrayShapeVz(const Variant& V1, const Variant& V2) {
    return VarArrayDimCount(V1) == VarArrayDimCount(V2) && VarArrayLowBound(V1, 1) == VarArrayLowBound(V2, 1) &&
           VarArrayHighBound(V1, 1) == VarArrayHighBound(V2, 1);
}

// Settles Null before the library comparison is asked, so Null sorts first and two Nulls are
// equal. Only a failed type cast becomes vrNotEqual; another exception reaches the caller.
TVariantRelationship CompareScalarVz(const Variant& V1, const Variant& V2) {
    const bool n1 = VarIsNull(V1), n2 = VarIsNull(V2);
    if (n1 && n2) return vrEqual;
    if (n1) return vrLessThan;
    if (n2) return vrGreaterThan;
    try {
        return VarCompareValue(V1, V2);
    } catch (const EVariantTypeCastError&) {
        return vrNotEqual;  // text that is not a number against a number: not comparable
    }
}

}  // namespace

bool VarEqualsVz(const Variant& V1, const Variant& V2) {
    const bool a1 = VarIsArray(V1), a2 = VarIsArray(V2);
    if (a1 != a2) return false;
    try {
        // Arrays of different shapes skip this block and are compared as whole Variants further
        // down, where an exception also counts as unequal.
        if (a1 && SameArrayShapeVz(V1, V2)) {
            const int lo = VarArrayLowBound(V1, 1), hi = VarArrayHighBound(V1, 1);
            if (hi < lo) return false;
            for (int i = lo; i <= hi; ++i)
                if (!(V1.GetElement(i) == V2.GetElement(i))) return false;
            return true;
        }
        // Tested apart from the operator, so that Empty against Null, zero or an empty text does
        // not depend on the conversions == makes.
        if (VarIsEmpty(V1) != VarIsEmpty(V2)) return false;
        return V1 == V2;
    } catch (...) {
        return false;
    }
}

// The first pair of elements that differs decides, as with words in a dictionary: [1, 5] against
// [1, 7] gives vrLessThan. An incomparable pair ends the loop too, with vrNotEqual, so callers
// that sort must expect a result that is neither less nor greater. Two empty arrays of the same
// shape also give vrNotEqual, in line with VarEqualsVz.
TVariantRelationship CompareVarValuesVz(const Variant& V1, const Variant& V2) {
    const bool a1 = VarIsArray(V1), a2 = VarIsArray(V2);
    if (a1 != a2) return vrNotEqual;
    if (a1 && SameArrayShapeVz(V1, V2)) {
        const int lo = VarArrayLowBound(V1, 1), hi = VarArrayHighBound(V1, 1);
        if (hi < lo) return vrNotEqual;
        for (int i = lo; i <= hi; ++i) {
            const TVariantRelationship r = CompareScalarVz(V1.GetElement(i), V2.GetElement(i));
            if (r != vrEqual) return r;
        }
        return vrEqual;
    }
    return CompareScalarVz(V1, V2);
}

String VarToDisplayStrVz(const Variant& V) {
    if (VarType(V) == varDate) return DateTimeToStr(V.AsDateTime());
    return VarToStr(V);
}

String VarArrayToStrVz(const Variant& V) {
    if (!VarIsArray(V)) return VarToStr(V);
    String s = u"["_S;
    const int lo = VarArrayLowBound(V, 1), hi = VarArrayHighBound(V, 1);
    for (int i = lo; i <= hi; ++i) {
        if (i > lo) s += u", "_S;
        // The recursion prints nested arrays with their own brackets; a plain element returns at
        // once through the VarIsArray test.
        s += VarArrayToStrVz(V.GetElement(i));
    }
    return s + u"]"_S;
}

// For numbers the explicit Format wins, then the field's DisplayFormat, then a default for the
// type. The casts to field classes may fail without harm: the field's own settings are then passed
// over. Field is read only after the Empty and Null test, so it must not be null for any other
// value.
String FormatFieldValueVz(const Variant& Value, TField* Field, const String& Format) {
    if (VarIsEmpty(Value) || VarIsNull(Value)) return String();
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        if (!Format.isEmpty()) return FormatFloat(Format, Value.AsExtended());
        auto* nf = dynamic_cast<TNumericField*>(Field);
        if (nf && !nf->DisplayFormat().isEmpty()) return FormatFloat(nf->DisplayFormat(), Value.AsExtended());
        return IntToStr(Value.AsInt64());
    }
    case ftFloat:
    case ftCurrency: {
        if (!Format.isEmpty()) return FormatFloat(Format, Value.AsExtended());
        auto* ff = dynamic_cast<TFloatField*>(Field);
        if (ff && !ff->DisplayFormat().isEmpty()) return FormatFloat(ff->DisplayFormat(), Value.AsExtended());
        const bool cur = ff && ff->Currency();
        // A field that is not a TFloatField has no precision to ask for, so 15 significant digits
        // are used, about what a double can hold.
        const int precision = ff ? ff->Precision() : 15;
        return cur ? FloatToStrF(Value.AsExtended(), ffCurrency, precision, FormatSettings.CurrencyDecimals)
                   : FloatToStrF(Value.AsExtended(), ffGeneral, precision, 0);
    }
    case ftBCD:
    case ftFMTBcd: {
        if (!Format.isEmpty()) return FormatFloat(Format, Value.AsExtended());
        auto* nf = dynamic_cast<TNumericField*>(Field);
        // The field's own format and the defaults work on the Currency value, a scaled integer
        // with four decimals, while an explicit Format above gets the value as Extended.
        const Currency c = Value.AsCurrency();
        if (nf && !nf->DisplayFormat().isEmpty()) return FormatCurr(nf->DisplayFormat(), c);
        bool cur = false;
        if (auto* bf = dynamic_cast<TBCDField*>(Field)) cur = bf->Currency();
        else if (auto* fb = dynamic_cast<TFMTBCDField*>(Field)) cur = fb->Currency();
        return cur ? CurrToStrF(c, ffCurrency, FormatSettings.CurrencyDecimals) : CurrToStrF(c, ffGeneral, 0);
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        String fmt = Format;
        if (fmt.isEmpty()) {
            if (Field->DataType() == ftDate) fmt = FormatSettings.ShortDateFormat;
            else if (Field->DataType() == ftTime) fmt = FormatSettings.LongTimeFormat;
        }
        String s;
        DateTimeToString(s, fmt, Value.AsDateTime());
        return s;
    }
    default: return VarToStr(Value);
    }
}

namespace {

// The culture-independent settings: dot, ISO dates, 24-hour times. A copy of its own, so the
// process-wide settings are never touched (another caller may read them meanwhile).
const TFormatSettings& InvariantSettingsVz() {
    // Built on the first call and constant afterwards; the language guarantees that concurrent
    // first calls initialise it once.
    static const TFormatSettings fs = [] {
        TFormatSettings f;
        f.DecimalSeparator = u'.';
        f.ThousandSeparator = u',';
        f.DateSeparator = u'-';
        // In a format the slash stands for DateSeparator, so with the hyphen set above 5 March
        // 2024 comes out as 2024-03-05.
        f.ShortDateFormat = u"YYYY/MM/DD"_S;
        f.TimeSeparator = u':';
        f.ShortTimeFormat = u"HH:NN:SS"_S;
        f.LongTimeFormat = u"HH:NN:SS"_S;
        return f;
    }();
    return fs;
}

}  // namespace

// Only currency, dates and floating-point values are given the fixed settings; other types go
// through plain VarToStr. InvariantStrToVarVz must keep reading with the same settings, or stored
// texts no longer convert back.
String VarToInvariantStrVz(const Variant& V) {
    const TFormatSettings& fs = InvariantSettingsVz();
    switch (VarType(V)) {
    case varCurrency: return CurrToStr(V.AsCurrency(), fs);
    case varDate: return DateTimeToStr(V.AsDateTime(), fs);
    case varSingle:
    case varDouble: return FloatToStr(V.AsDouble(), fs);
    default: return VarToStr(V);
    }
}

// The caller has to supply the type, since the text does not carry it. Inside this function
// VarType is the parameter and hides the library function of that name. Text that does not parse
// raises the conversion error of the routine called.
Variant InvariantStrToVarVz(const String& S, TVarType VarType) {
    const TFormatSettings& fs = InvariantSettingsVz();
    switch (VarType) {
    case varSingle: return Variant(static_cast<float>(StrToFloat(S, fs)));
    case varDouble: return Variant(static_cast<double>(StrToFloat(S, fs)));
    case varCurrency: return Variant(StrToCurr(S, fs));
    case varDate: return VarFromDateTime(StrToDateTime(S, fs));
    default: return VarAsType(Variant(S), VarType);
    }
}

String FloatToStrDotVz(Extended Value) { return FloatToStr(Value, InvariantSettingsVz()); }


bool VarIsNumericVz(const Variant& V) {
    // The mask removes the flag bits and leaves the base type. The first range ends at varDate, so
    // dates count as numeric, while strings and Booleans lie outside both ranges.
    const TVarType t = VarType(V) & varTypeMask;
    return (t >= varSmallint && t <= varDate) || (t >= varShortInt && t <= varInt64) || t == varFMTBcd;
}

// ---- dates ------------------------------------------------------------------------------------------

TDateTime ClearMillisecondsVz(TDateTime Value) {
    // Rebuilding from the decoded parts cuts the milliseconds off instead of rounding:
    // 10:20:30.900 becomes 10:20:30.
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(Value, y, m, d, h, n, s, ms);
    return EncodeDateTime(y, m, d, h, n, s, 0);
}

void ReplaceTimePartVz(TDateTime& DateTime, TDateTime Source) {
    const double day = std::trunc(DateTime);
    const double time = std::fabs(Source - std::trunc(Source));
    // A TDateTime before day zero counts its time away from zero. With DateTime -2.25 (day -2,
    // 06:00) and a Source time of 0.5 the result is -2.5, the same day at noon; adding would give
    // -1.5, another day.
    DateTime = day < 0 ? day - time : day + time;
}

TCalendarDateTimeUnitsVz GetDateTimeFormatElementsVz(const String& Format) {
    TCalendarDateTimeUnitsVz result;
    const String f = Format.toUpper();
    const int n = static_cast<int>(f.size());
    Char quote;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        const Char c = f[i];
        if (quoted) {
            // Only the character that opened the run closes it, so an apostrophe inside double
            // quotes is plain text.
            if (c == quote) quoted = false;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            quoted = true;
            continue;
        }
        // Handled before the letter switch, because the M in AM/PM would otherwise be taken for a
        // month. "hh:nn AM/PM" gives hour, minute and the designator. An A that starts none of the
        // tags is ignored.
        if (c == u'A') {
            for (const char16_t* tag : {u"AM/PM", u"A/P", u"AMPM"}) {
                const String t = String::fromUtf16(tag);
                if (f.mid(i, t.size()) == t) {
                    result.Include(cdtuAmPmVz);
                    // One less than the tag's length, since the loop's own increment makes the
                    // last step.
                    i += static_cast<int>(t.size()) - 1;
                    break;
                }
            }
            continue;
        }
        switch (c.unicode()) {
        case u'Y': result.Include(cdtuYearVz); break;
        case u'M': result.Include(cdtuMonthVz); break;
        case u'D': result.Include(cdtuDayVz); break;
        case u'H': result.Include(cdtuHourVz); break;
        case u'N': result.Include(cdtuMinuteVz); break;
        case u'S': result.Include(cdtuSecondVz); break;
        default: break;
        }
    }
    return result;
}

void GetLocaleTimeFormatVz(bool& Is24Hour, bool& IsAmPmFirst) {
    // The clock of the short time format (the Russian one has 24 hours and no designator).
    const String f = FormatSettings.ShortTimeFormat.toUpper();
    // indexOf gives -1 for a missing tag, so the maximum is the position of a tag that is present,
    // or -1 when there is none.
    const int ampm = std::max(f.indexOf(u"AM/PM"_S), std::max(f.indexOf(u"A/P"_S), f.indexOf(u"AMPM"_S)));
    Is24Hour = ampm < 0;
    // "AM/PM h:nn" has the tag at 0 and the H at 6, so the designator comes first; in "h:nn AM/PM"
    // the tag at 5 follows the H at 0.
    IsAmPmFirst = ampm >= 0 && ampm < f.indexOf(u'H');
}

// ---- texts ------------------------------------------------------------------------------------------

namespace {

// The text upper-cased character by character, keeping its length: a hit found in it stands at the
// same place in the text itself. (A full upper-casing turns "ß" into "SS" and would shift every hit
// behind it.) A character whose capital takes another number of code units stays as it is.
String SearchUpperCaseVz(const String& Text) {
    String result = Text;
    const qsizetype n = result.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = result[i];
        // A surrogate pair is one character and is converted as a whole; its halves have no
        // capitals of their own. The extra increment below steps over the low half.
        if (c.isHighSurrogate() && i + 1 < n && result[i + 1].isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, result[i + 1]);
            const char32_t upper = QChar::toUpper(code);
            if (QChar::requiresSurrogates(upper)) {
                result[i] = Char(QChar::highSurrogate(upper));
                result[i + 1] = Char(QChar::lowSurrogate(upper));
            }
            ++i;
            continue;
        }
        const char32_t upper = QChar::toUpper(static_cast<char32_t>(c.unicode()));
        if (!QChar::requiresSurrogates(upper)) result[i] = Char(static_cast<char16_t>(upper));
    }
    return result;
}

}  // namespace

// Positions are 1-based while the strings are indexed from 0, so text[p - 2] is the character
// before the hit and text[p + len - 1] the one after it. Searching the whole word "cat" in "concat
// cat" finds p = 4 first and rejects it because of the "n" before it; the search resumes at 5,
// finds 8, and accepts it between a blank and the end of the text.
Integer FindTextPosVz(const String& SubText, const String& Text, bool CaseInsensitive, Integer StartPos,
                      bool WholeWord) {
    if (SubText.isEmpty()) return 0;
    const String sub = CaseInsensitive ? SearchUpperCaseVz(SubText) : SubText;
    const String text = CaseInsensitive ? SearchUpperCaseVz(Text) : Text;
    if (!WholeWord) return PosEx(sub, text, StartPos);
    const String& delims = WholeWordDelimitersVz();
    const Integer len = static_cast<Integer>(sub.size()), n = static_cast<Integer>(text.size());
    Integer offset = StartPos;
    for (;;) {
        const Integer p = PosEx(sub, text, offset);
        if (p == 0) return 0;
        const bool beforeOk = p == 1 || delims.contains(text[p - 2]);
        const bool afterOk = p + len - 1 >= n || delims.contains(text[p + len - 1]);
        if (beforeOk && afterOk) return p;
        // The rejected hit already touches the end, so a later one of the same length cannot fit.
        if (p + len - 1 >= n) return 0;
        // The next try starts one character behind the rejected hit, so overlapping hits are seen.
        offset = p + 1;
    }
}

bool FindAllTextPosVz(const String& Text, const String& SubText, std::vector<int>& Positions, bool CaseInsensitive,
                      bool WholeWord, bool FromBeginning) {
    Positions.clear();
    String text = Text, sub = SubText;
    // Both texts are upper-cased once here, and the searches below are told to match exactly; this
    // spares converting the text again for every hit.
    if (CaseInsensitive) {
        text = SearchUpperCaseVz(text);
        sub = SearchUpperCaseVz(sub);
    }
    auto find = [&](Integer Start) {
        // An installed routine must return a 1-based position at or after Start, or 0. The loop
        // below relies on that to move forward and to end.
        if (CaseInsensitive && TextPosFuncVz) return TextPosFuncVz(sub, text, false, Start, WholeWord);
        return FindTextPosVz(sub, text, false, Start, WholeWord);
    };
    Integer start = 1;
    for (;;) {
        const Integer h = find(start);
        if (h == 0) break;
        // From the beginning, a hit later in the text is no hit at all.
        if (FromBeginning && h != 1) break;
        Positions.push_back(h - 1);
        if (FromBeginning) break;
        // Moving on by one character, not by the length of the hit, reports overlapping hits: "aa"
        // in "aaa" gives 0 and 1.
        start = h + 1;
    }
    return !Positions.empty();
}

// Lengths are compared before the texts, so a case-insensitive match must also have the same
// number of code units. With loPartialKey an empty Text matches the first item of a list that is
// not empty.
int LocateInStringsVz(TStrings* Strings, const String& Text, TLocateOptions Options) {
    const bool partial = Options.Contains(loPartialKey);
    const bool noCase = Options.Contains(loCaseInsensitive);
    const int len = static_cast<int>(Text.size());
    for (int i = 0; i < Strings->Count(); ++i) {
        String item = Strings->Strings(i);
        if (partial) {
            if (item.size() < len) continue;
            item = item.left(len);
        } else if (item.size() != len) {
            continue;
        }
        if ((noCase ? AnsiCompareText(item, Text) : CompareStr(item, Text)) == 0) return i;
    }
    return -1;
}

// ---- Variant arrays -------------------------------------------------------------------------------

void ArrayInsertRange(TVariantArrayVz& Extents, int StartIndex, int Amount) {
    if (Amount < 0) throw Exception(u"ArrayInsertRange: (Amount < 0)"_S);
    const int n = static_cast<int>(Extents.size());
    if (StartIndex > n) throw Exception(u"ArrayInsertRange: StartIndex > Length(Extents)"_S);
    if (StartIndex < 0) throw Exception(u"ArrayInsertRange: StartIndex < 0"_S);
    // The arguments are checked before this point, so a call refused by those checks leaves the
    // array as it was.
    Extents.resize(static_cast<std::size_t>(n + Amount));
    if (StartIndex == n) return;
    // Runs from the back so that no element is overwritten before it has moved. Opening one slot
    // at 1 in [a, b, c] gives [a, b, b, c]; the caller then fills slot 1.
    for (int i = n - 1; i >= StartIndex; --i)
        Extents[static_cast<std::size_t>(i + Amount)] = Extents[static_cast<std::size_t>(i)];
}

void ArrayDeleteRange(TVariantArrayVz& Extents, int StartIndex, int Amount) {
    if (Amount < 0) throw Exception(u"ArrayDeleteRange: (Amount < 0)"_S);
    const int n = static_cast<int>(Extents.size());
    if (StartIndex + Amount > n) throw Exception(u"ArrayDeleteRange: StartIndex + Amount > Length(Extents)"_S);
    if (StartIndex < 0) throw Exception(u"ArrayDeleteRange: StartIndex < 0"_S);
    // Runs from the front, the opposite of insertion, as elements move down. Deleting two at 1
    // from [a, b, c, d] moves d to index 1 and cuts the array to [a, d].
    for (int i = StartIndex; i + Amount < n; ++i)
        Extents[static_cast<std::size_t>(i)] = Extents[static_cast<std::size_t>(i + Amount)];
    Extents.resize(static_cast<std::size_t>(n - Amount));
}

// ---- data-set fields ------------------------------------------------------------------------------

void GetFieldsListByNamesVz(TFieldListVz* List, TDataSet* DataSet, TComponent* Component, const String& Names) {
    for (const String& name : ExtractFieldNames(Names)) {
        TField* f = DataSet->FindField(name);
        // DatabaseErrorFmt raises, so no null field is added. Fields found before the missing name
        // stay in List.
        if (!f) DatabaseErrorFmt(String::fromLatin1(DbConsts::SFieldNotFound), {name}, Component);
        // With a null List the call only checks that every name exists.
        if (List) List->Add(f);
    }
}

// A missing name raises before anything is returned, so the caller never gets a partial array. The
// pointers are borrowed from the data set, which still owns the fields.
TFieldsArrVz GetFieldsArrayByNamesVz(TDataSet* DataSet, TComponent* Component, const String& Names) {
    TFieldsArrVz result;
    for (const String& name : ExtractFieldNames(Names)) {
        TField* f = DataSet->FindField(name);
        if (!f) DatabaseErrorFmt(String::fromLatin1(DbConsts::SFieldNotFound), {name}, Component);
        result.push_back(f);
    }
    return result;
}

void SetDataSetFieldValuesVz(TDataSet* DataSet, const String& Names, const Variant& Value) {
    std::vector<TField*> fields;
    DataSet->GetFieldList(fields, Names);
    // Starting from Null makes a Null Value clear every named field without a branch of its own.
    TVariantArrayVz values(fields.size(), Null());
    // Every element is taken before any field is written: a value too short for the names writes
    // none of them.
    if (!VarEqualsVz(Value, Null())) {
        // A single field takes a plain value as it is, or the first element when Value is an
        // array. Several fields need an array.
        if (fields.size() == 1 && !VarIsArray(Value)) {
            values[0] = Value;
        } else {
            // Elements are counted from the array's own low bound: in an array with bounds 1 to 2
            // the first field gets element 1. Elements beyond the number of fields are ignored.
            const int low = VarArrayLowBound(Value, 1);
            for (std::size_t i = 0; i < fields.size(); ++i) values[i] = Value.GetElement(low + static_cast<int>(i));
        }
    }
    SetFieldsValuesWholeVz(fields, values);
}

void SetFieldsValuesWholeVz(const TFieldsArrVz& Fields, const TVariantArrayVz& Values) {
    // Writing a field can run handlers that free other fields; the weak references turn null then,
    // where the raw pointers of the caller's array would dangle.
    const std::vector<TWeakRef<TField>> fields(Fields.begin(), Fields.end());
    TVariantArrayVz before;
    before.reserve(fields.size());
    // All old values are read before the first write, since a handler of one field may change
    // another. A null reference still adds an entry, which keeps the indexes of both arrays in
    // step.
    for (const TWeakRef<TField>& f : fields) before.push_back(f ? f->Value() : Null());
    std::size_t written = 0;
    try {
        for (; written < fields.size(); ++written) {
            TField* f = fields[written];
            if (!f) continue;
            // Fields beyond the end of Values are treated as Null and cleared.
            const Variant& v = written < Values.size() ? Values[written] : Null();
            if (VarIsNull(v))
                f->Clear();
            else
                f->SetValue(v);
        }
    } catch (...) {
        // Here written is the index of the field that refused, so the undo starts just before it
        // and runs backwards: a refusal at index 2 restores 1, then 0. Testing before the
        // decrement also ends the loop correctly for the unsigned index when the first field
        // refuses.
        for (std::size_t i = written; i-- > 0;) {
            try {
                if (TField* f = fields[i]) f->SetValue(before[i]);
            } catch (...) {
                // Taken back as far as the field lets it: the first error is the one reported.
            }
        }
        // Rethrows the error of the refused write; errors raised while restoring were swallowed
        // above.
        throw;
    }
}

// The result has the form SetDataSetFieldValuesVz accepts: a plain value for one field, a
// zero-based array in field order for several. An empty list raises, as it has no value to stand
// for it.
Variant GetFieldsValuesVz(const TFieldsArrVz& Fields) {
    if (Fields.empty()) throw Exception(u"GetFieldsValuesVz: no fields"_S);
    if (Fields.size() == 1) return Fields[0]->AsVariant();
    Variant a = VarArrayCreate({0, static_cast<int>(Fields.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < Fields.size(); ++i) a.PutElement(static_cast<int>(i), Fields[i]->AsVariant());
    return a;
}

// An empty list counts as modifiable, here and in FieldsArrayCanModifyVz, so callers that need at
// least one field must test for that themselves.
bool FieldListCanModifyVz(TFieldListVz* Fields) {
    for (int i = 0; i < Fields->Count(); ++i)
        if (!Fields->Items(i)->CanModify()) return false;
    return true;
}

bool FieldsArrayCanModifyVz(const TFieldsArrVz& Fields) {
    for (TField* f : Fields)
        if (!f->CanModify()) return false;
    return true;
}

// A type not listed is not numeric, and that includes ftAutoInc, although FormatFieldValueVz
// formats it as an integer.
bool IsNumericFieldTypeVz(TFieldType FieldType) {
    switch (FieldType) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
    case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle: return true;
    default: return false;
    }
}

// Memo and CLOB types count as strings, and so do ftVariant and ftGuid.
bool IsStringFieldTypeVz(TFieldType FieldType) {
    switch (FieldType) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftOraClob:
    case ftVariant: case ftGuid: case ftFixedWideChar: case ftWideMemo: return true;
    default: return false;
    }
}

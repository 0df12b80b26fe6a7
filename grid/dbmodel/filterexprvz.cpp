/*
 * Turns the text typed into a column filter into a condition of one or two operations, writes a
 * condition back as text, and renders single operations as dataset filter strings.
 * ParseColumnFilterText pulls tokens from a reader that walks the text once, fills a working
 * expression, converts its operands to the value kind the expression came with, and then hands it
 * over. FilterExpressionAsText goes the other way, in a notation the parser reads.
 * BuildFilterOperationText works on one operator and operand, expands IN lists and several-field
 * keys, and leaves the joining of operations to its caller. The tables of operator texts are
 * indexed by operator value, and the field name marks are shared state that callers can change.
 */
#include "grid/dbmodel/filterexprvz.h"

#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "platform/db/db.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <vector>

// Indexed by operator value, so the entries must keep the order of the operator enumeration. Both
// Null tests read the same here, which is why FilterOperationAsTextVz writes them itself instead
// of taking them from this table.
const std::array<const char16_t*, FilterOperatorCount> FilterOperatorSymbols = {
    u"", u"=", u"<>", u">", u"<", u">=", u"<=", u"~", u"!~", u"In", u"!In", u"Null", u"Null", u"AND", u"OR", u"",
    u"Null", u"Null"};
// Same index as the table above. The entries of the four Null tests hold the whole test, such as
// IS NULL or = NULL, so the builders must not put an operand after them.
const std::array<const char16_t*, FilterOperatorCount> FilterOperatorSQLTexts = {
    u"", u"=", u"<>", u">", u"<", u">=", u"<=", u"LIKE", u"NOT LIKE", u"IN", u"NOT IN", u"IS NULL", u"IS NOT NULL",
    u"AND", u"OR", u"", u"= NULL", u"<> NULL"};
namespace {
// What stands around a field name in a filter string: with these defaults the field Price is
// written [Price].
struct TFilterFieldNameMarksVz {
    String Open = QStringLiteral("[");
    String Close = QStringLiteral("]");
};
// Returns a reference, so a write through it changes the marks for the filter strings built
// afterwards.
TFilterFieldNameMarksVz& FilterFieldNameMarksVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TFilterFieldNameMarksVz>>();
}
}  // namespace

// Bound once, while the globals are initialised, to the environment's own strings. Assigning to
// these names changes the marks themselves, and FilterFieldRefVz reads them anew at each call.
String& FilterFieldNameOpen = FilterFieldNameMarksVz().Open;
String& FilterFieldNameClose = FilterFieldNameMarksVz().Close;

// The kind decides how typed text is converted and which operator a bare value gets. Memo, binary,
// variant and GUID fields count as text. A type not named here gives botNon, for which
// FilterExpressionAsText returns an empty text.
TSTOperandTypeVz FieldTypeOperandType(TFieldType Type) {
    switch (Type) {
        case ftString: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: case ftCursor: case ftFixedChar: case ftWideString: case ftADT: case ftArray:
        case ftOraBlob: case ftOraClob: case ftVariant: case ftGuid: case ftFixedWideChar: case ftWideMemo:
        case ftOraInterval:
            return botString;
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
        case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
            return botNumber;
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
            return botDateTime;
        case ftBoolean:
            return botBoolean;
        default:
            return botNon;
    }
}

// The array starts at 0 and holds variants, so one list can mix Null with numbers or texts. Three
// values give the bounds 0 to 2.
Variant FilterArrayOfVz(const std::vector<Variant>& Values) {
    Variant A = VarArrayCreate({0, int(Values.size()) - 1}, varVariant);
    for (int i = 0; i < int(Values.size()); ++i) VarArrayPut(A, Values[size_t(i)], {i});
    return A;
}

// A value that is no array comes back as a list of one, so callers loop over a single IN value and
// a real list alike. Null therefore gives one Null element, not an empty list. The array's own
// bounds are used, so it need not start at 0.
std::vector<Variant> FilterArrayElementsVz(const Variant& A) {
    std::vector<Variant> r;
    if (!VarIsArray(A)) {
        r.push_back(A);
        return r;
    }
    for (int i = VarArrayLowBound(A, 1); i <= VarArrayHighBound(A, 1); ++i) r.push_back(VarArrayGet(A, {i}));
    return r;
}

// A single value is written plain, an array as quoted items: a and b become 'a','b'. The test for
// a separator looks at the text so far, which works for empty items too, since the quotes alone
// make the text non-empty.
void VariantToListTextVz(const Variant& Value, String& Text) {
    if (!VarIsArray(Value)) {
        Text = VarToStr(Value);
        return;
    }
    Text.clear();
    for (const Variant& v : FilterArrayElementsVz(Value)) {
        if (!Text.isEmpty()) Text += u',';
        Text += u'\'' + VarToStr(v) + u'\'';
    }
}

// ExpressionType is left as it is: it belongs to the column, not to the condition, and the
// parser's fallback relies on it surviving.
void ClearFilterExpression(TSTFilterExpressionVz& Expression) {
    Expression.Operator1 = foNon;
    Expression.Operand1 = Null();
    Expression.Relation = foNon;
    Expression.Operator2 = foNon;
    Expression.Operand2 = Null();
}

namespace {

// The keywords of the language, beside the English words: the language texts for Not, AND, OR,
// LIKE, In and Null (an empty text is no keyword).
enum TFilterKeywordVz { fkNotVz, fkAndVz, fkOrVz, fkLikeVz, fkInVz, fkNullVz, fkNoneVz };
// The position of a word is its TFilterKeywordVz value, here and in the next table. A new keyword
// needs an entry in both, a place before fkNoneVz, and a higher loop limit in KeywordAt.
const std::array<const char16_t*, 6> FilterKeywordWordsVz = {u"NOT", u"AND", u"OR", u"LIKE", u"IN", u"NULL"};
const std::array<const char16_t*, 6> FilterKeywordLanguageTextsVz = {u"Not", u"AND", u"OR", u"", u"In", u"Null"};

// The message is the language text followed by the whole filter text. Callers count on this not
// returning and go on without a return of their own.
[[noreturn]] void RaiseFilterTextError(const String& LanguageText, const String& Text) {
    throw Exception(LanguageText + Text);
}

// What the token reader found at a position.
struct TFilterTokenVz {
    bool Found = false;          // False: nothing (end of text, or no operator and no value)
    TSTFilterOperatorVz Op = foNon;
    bool NullKeyword = false;    // the keyword NULL itself (Op is foNull)
    Variant Value;               // the value of foValue / foIn
};

// Reads one token per ReadToken call. KeywordAt, OperatorStartsAt and NegatedAt only look ahead
// and leave P alone, while the Read methods move it. The reader does not remember that an IN came
// before: the caller passes that to the next ReadToken as InList.
class TFilterTextReaderVz {
public:
    explicit TFilterTextReaderVz(const String& AText) : S(AText), N(int(AText.size())) {}

    // A reference, not a copy: the string given to the constructor must outlive the reader.
    const String& S;
    int N;
    // The next unread character. The parser uses it as well, to tell the end of the text from text
    // that gave no token, and to step over the closing bracket of a list.
    int P = 0;

    bool AtEnd() const { return P >= N; }
    void SkipBlanks() {
        while (P < N && S[P] == u' ') ++P;
    }
    // Operator signs, quotes, brackets and common punctuation end a word, so the keyword in
    // In(1,2) is found without a blank before the bracket. Letters, digits and signs such as %
    // belong to the word.
    static bool IsWordChar(QChar c) {
        if (c.unicode() < 0x20 || c == u' ') return false;
        switch (c.unicode()) {
            case u'!': case u'"': case u'&': case u'\'': case u'(': case u')': case u'+': case u',': case u'-':
            case u'.': case u'<': case u'=': case u'>': case u'|': case u'~':
                return false;
            default:
                return true;
        }
    }
    // The keyword of the word at At and its length (fkNoneVz when the word is none).
    TFilterKeywordVz KeywordAt(int At, int& Len) const {
        int e = At;
        while (e < N && IsWordChar(S[e])) ++e;
        Len = e - At;
        if (Len == 0) return fkNoneVz;
        // The whole word is compared, regardless of case, so ORDER is not taken for OR.
        const String w = AnsiUpperCase(S.mid(At, Len));
        for (int k = 0; k < 6; ++k) {
            if (w == QStringView(FilterKeywordWordsVz[size_t(k)])) return TFilterKeywordVz(k);
            const String lt = String::fromUtf16(FilterKeywordLanguageTextsVz[size_t(k)]);
            if (!lt.isEmpty() && w == AnsiUpperCase(lt)) return TFilterKeywordVz(k);
        }
        return fkNoneVz;
    }
    // The operator that starts at At, without consuming anything (for the end of an unquoted
    // value): True when one of the operators, AND, OR, LIKE, NULL, IN or a negation starts there.
    bool OperatorStartsAt(int At) const {
        if (At >= N) return false;
        const QChar c = S[At];
        if (c == u'=' || c == u'<' || c == u'>' || c == u'~' || c == u'&' || c == u'|') return true;
        // An exclamation mark counts when = or ~ follows directly, or when a word that can be
        // negated follows, with or without blanks between. Otherwise it is part of the value.
        if (c == u'!') {
            if (At + 1 < N && (S[At + 1] == u'=' || S[At + 1] == u'~')) return true;
            int q = At + 1;
            while (q < N && S[q] == u' ') ++q;
            return NegatedAt(q);
        }
        int len = 0;
        switch (KeywordAt(At, len)) {
            case fkAndVz: case fkOrVz: case fkLikeVz: case fkNullVz:
                return true;
            case fkInVz: {
                int q = At + len;
                while (q < N && S[q] == u' ') ++q;
                // This runs while an unquoted value is being scanned, so the text made in China
                // raises here: the word In after a blank needs a bracket. Quoted, the same text is
                // read as a value.
                if (q >= N || S[q] != u'(') RaiseFilterTextError(GetViZevLanguageConsts()->LeftBracketExpectedVz(), S);
                return true;
            }
            case fkNotVz: {
                int q = At + len;
                while (q < N && S[q] == u' ') ++q;
                // Not alone ends no value. In the text do not go, the word after Not cannot be
                // negated, so the three words stay one value.
                return NegatedAt(q);
            }
            default:
                return false;
        }
    }
    // Tells whether something that a negation can apply to stands at this place: ~, LIKE, IN or
    // NULL. The bracket after IN is not looked for here; ReadIn demands it when the token is
    // consumed.
    bool NegatedAt(int At) const {
        if (At >= N) return false;
        if (S[At] == u'~') return true;
        int len = 0;
        const TFilterKeywordVz k = KeywordAt(At, len);
        return k == fkLikeVz || k == fkInVz || k == fkNullVz;
    }

    // A quoted value; the position is on the opening quote.
    String ReadQuoted() {
        String r;
        int i = P + 1;
        for (;;) {
            if (i >= N) RaiseFilterTextError(GetViZevLanguageConsts()->QuoteIsAbsentVz(), S);
            if (S[i] == u'\'') {
                // A doubled quote stands for one quote and does not end the value: 'O''Brien'
                // gives O'Brien.
                if (i + 1 < N && S[i + 1] == u'\'') {
                    r += u'\'';
                    i += 2;
                    continue;
                }
                break;
            }
            r += S[i++];
        }
        // The position moves past the closing quote once the value is complete.
        P = i + 1;
        return r;
    }
    // An unquoted value (Null for the text NULL, unless it runs to the end of the text).
    Variant ReadUnquoted(bool InList) {
        const int start = P;
        int i = P;
        // Blanks may be part of a value: it ends at a blank only if an operator follows, so New
        // York AND gives New York. An operator sign without a blank before it stays in the value,
        // so a=b is one value. Brackets end a value anywhere, and commas end it inside a list.
        while (i < N) {
            const QChar c = S[i];
            if (c == u'(' || c == u')') break;
            if (InList && c == u',') break;
            if (c == u' ') {
                int q = i;
                while (q < N && S[q] == u' ') ++q;
                if (OperatorStartsAt(q)) break;
            }
            ++i;
        }
        P = i;
        // A value that runs to the end is returned before the NULL test, so the test matters for
        // items with something after them, such as the last one in In (1,Null).
        if (i >= N) return S.mid(start);
        const String v = S.mid(start, i - start);
        if (AnsiUpperCase(v) == u"NULL") return Null();
        return v;
    }
    Variant ReadOneValue(bool InList) {
        SkipBlanks();
        if (P < N && S[P] == u'\'') return ReadQuoted();
        return ReadUnquoted(InList);
    }
    // A value, or in an IN list all values up to the end of the list.
    Variant ReadValues(bool InList) {
        std::vector<Variant> values;
        values.push_back(ReadOneValue(InList));
        if (InList) {
            for (;;) {
                // Blanks are skipped on a separate index: if no comma follows, P stays where the
                // last value ended.
                int q = P;
                while (q < N && S[q] == u' ') ++q;
                if (q >= N || S[q] != u',') break;
                P = q + 1;
                values.push_back(ReadOneValue(true));
            }
        }
        // One value stays a plain variant and several become an array, so In (5) yields a single
        // value. Later code must accept both forms for an IN operand.
        return values.size() == 1 ? values.front() : FilterArrayOfVz(values);
    }

    // The next token. InList: the previous operator was IN / NOT IN, so a value list follows.
    TFilterTokenVz ReadToken(bool InList) {
        TFilterTokenVz t;
        SkipBlanks();
        if (AtEnd()) return t;
        // Inside a list the operator tests below are bypassed, so signs and words there are read
        // as value text. A quote likewise starts a value, which lets a quoted operator or keyword
        // be used as one.
        if (InList || S[P] == u'\'') {
            t.Value = ReadValues(InList);
            t.Found = true;
            // For a value token, foIn means that the value is an array; it is not the IN operator.
            t.Op = VarIsArray(t.Value) ? foIn : foValue;
            return t;
        }
        const QChar c = S[P];
        // A null character at the end of the text, so the tests for two-character operators fail
        // without reading past it.
        const QChar d = P + 1 < N ? S[P + 1] : QChar();
        auto op = [&](TSTFilterOperatorVz o, int len) {
            t.Found = true;
            t.Op = o;
            P += len;
            return t;
        };
        if (c == u'=') return op(foEqual, 1);
        if (c == u'<') return d == u'>' ? op(foNotEqual, 2) : d == u'=' ? op(foLessOrEqual, 2) : op(foLessThan, 1);
        if (c == u'>') return d == u'=' ? op(foGreaterOrEqual, 2) : op(foGreaterThan, 1);
        if (c == u'!' && d == u'=') return op(foNotEqual, 2);
        if (c == u'~') return op(foLike, 1);
        if (c == u'&') return op(foAND, 1);
        if (c == u'|') return op(foOR, 1);
        // An opening bracket where a token should begin gives a token that is not found and leaves
        // P on it. The parser can then see that text is left over.
        if (c == u'(') return t;
        if (c == u'!') {
            ++P;
            return ReadNegated();
        }
        int len = 0;
        switch (KeywordAt(P, len)) {
            case fkNotVz:
                P += len;
                return ReadNegated();
            case fkAndVz: return op(foAND, len);
            case fkOrVz: return op(foOR, len);
            case fkLikeVz: return op(foLike, len);
            case fkNullVz:
                // Tells the word NULL used as an operand, as in = Null, from other operators that
                // follow an operator.
                t.NullKeyword = true;
                return op(foNull, len);
            case fkInVz:
                P += len;
                return ReadIn(foIn);
            default:
                break;
        }
        // No operator: a value.
        t.Value = ReadValues(false);
        if (VarIsNull(t.Value)) return TFilterTokenVz();
        t.Found = true;
        t.Op = foValue;
        return t;
    }

private:
    // Consumes the opening bracket, so the next ReadToken with InList set begins at the first
    // value. The closing bracket is left for the parser.
    TFilterTokenVz ReadIn(TSTFilterOperatorVz Op) {
        SkipBlanks();
        if (AtEnd() || S[P] != u'(') RaiseFilterTextError(GetViZevLanguageConsts()->LeftBracketExpectedVz(), S);
        ++P;
        TFilterTokenVz t;
        t.Found = true;
        t.Op = Op;
        return t;
    }
    // Called with P behind Not or the exclamation mark. If nothing that can be negated follows,
    // the token is not found although P has moved, so the text not good raises when it begins a
    // filter.
    TFilterTokenVz ReadNegated() {
        SkipBlanks();
        TFilterTokenVz t;
        if (AtEnd()) return t;
        if (S[P] == u'~') {
            ++P;
            t.Found = true;
            t.Op = foNotLike;
            return t;
        }
        int len = 0;
        switch (KeywordAt(P, len)) {
            case fkLikeVz:
                P += len;
                t.Found = true;
                t.Op = foNotLike;
                return t;
            case fkNullVz:
                P += len;
                t.Found = true;
                t.Op = foNotNull;
                return t;
            case fkInVz:
                P += len;
                return ReadIn(foNotIn);
            default:
                return t;
        }
    }
};

// Catches the word as text, for instance quoted: = 'Null' on a number column gets a Null operand
// instead of failing as a number. For text columns the conversion leaves it as ordinary text.
bool IsNullWordVz(const Variant& V) { return VarIsStr(V) && V.AsString().compare(u"Null", Qt::CaseInsensitive) == 0; }

Variant ConvertFilterOperandElement(const Variant& V, TSTOperandTypeVz Type) {
    if (VarIsNull(V)) return V;
    switch (Type) {
        case botNumber: {
            if (IsNullWordVz(V)) return Null();
            const String s = VarToStr(V);
            Extended x = 0;
            // The invariant format is tried first because FilterOperandText writes numbers that
            // way, so written text reads back the same under other regional settings. What it
            // cannot read goes to StrToFloat with the current settings, which raises if the text
            // is no number there either.
            if (TryStrToFloat(s, x, TFormatSettings::Invariant())) return double(x);
            return double(StrToFloat(s));
        }
        case botDateTime: {
            if (IsNullWordVz(V)) return Null();
            const String s = VarToStr(V);
            // Kept as a word and not turned into the present moment, so the stored condition is
            // not tied to the time of typing.
            if (s.compare(u"NOW", Qt::CaseInsensitive) == 0) return s;
            return VarFromDateTime(StrToDateTime(s));
        }
        default:
            return V;
    }
}

Variant ConvertFilterOperand(TSTFilterOperatorVz Op, const Variant& V, TSTOperandTypeVz Type) {
    // Depends on the operators from foEqual to foNotIn being consecutive. An operator outside that
    // range, such as none or a Null test, has no operand, so whatever was there becomes Null.
    if (Op < foEqual || Op > foNotIn) return Null();
    if (!VarIsArray(V)) return ConvertFilterOperandElement(V, Type);
    std::vector<Variant> e = FilterArrayElementsVz(V);
    for (Variant& x : e) x = ConvertFilterOperandElement(x, Type);
    return FilterArrayOfVz(e);
}

String WrapPatternVz(const String& Text, TSTFilterDefaultOperatorVz D) {
    String s = Text;
    const bool appendPct = D == fdoBeginsWith || D == fdoDoesntBeginWith || D == fdoContains || D == fdoDoesntContain;
    const bool prependPct = D == fdoEndsWith || D == fdoDoesntEndWith || D == fdoContains || D == fdoDoesntContain;
    // Taken before the percent sign is appended. For contains, ab becomes %ab%, while an empty
    // text becomes a single %, because the second test then finds the sign just added. A text that
    // already begins with % is returned unchanged.
    const bool startsWithPct = s.startsWith(u'%');
    if (appendPct && !startsWithPct) s += u'%';
    if (prependPct && !s.startsWith(u'%')) s.prepend(u'%');
    return s;
}

// The begins, ends and contains variants all become LIKE or its negation; what sets them apart is
// the percent signs that WrapPatternVz adds. fdoAuto is handled by the caller before it gets here.
TSTFilterOperatorVz DefaultOperatorToFilterOperator(TSTFilterDefaultOperatorVz D) {
    switch (D) {
        case fdoEqual: return foEqual;
        case fdoNotEqual: return foNotEqual;
        case fdoGreaterThan: return foGreaterThan;
        case fdoLessThan: return foLessThan;
        case fdoGreaterOrEqual: return foGreaterOrEqual;
        case fdoLessOrEqual: return foLessOrEqual;
        case fdoLike: case fdoBeginsWith: case fdoEndsWith: case fdoContains: return foLike;
        case fdoNotLike: case fdoDoesntBeginWith: case fdoDoesntEndWith: case fdoDoesntContain: return foNotLike;
        case fdoIn: return foIn;
        case fdoNotIn: return foNotIn;
        default: return foEqual;
    }
}

// The choice for a value typed without an operator: abc in a text column becomes LIKE abc with no
// percent signs added, and 5 in a number column becomes = 5.
TSTFilterOperatorVz AutoOperatorForValue(const Variant& V, TSTOperandTypeVz Type) {
    if (VarIsArray(V)) return foIn;
    return Type == botString ? foLike : foEqual;
}

}  // namespace

// Expression.ExpressionType is an input and must be set before the call. The result is built in E
// and assigned at the exits, so a text that raises leaves the caller's expression untouched. For a
// number column, >=10 AND <20 gives foGreaterOrEqual with 10, foAND, and foLessThan with 20.
void ParseColumnFilterText(const String& Text, TSTFilterExpressionVz& Expression,
                           TSTFilterDefaultOperatorVz DefaultOperator) {
    TSTFilterExpressionVz E;
    E.ExpressionType = Expression.ExpressionType;
    const String text = Trim(Text);
    if (text.isEmpty()) {
        // Blank text is no error: it removes the condition and keeps the value kind.
        Expression = E;
        return;
    }
    // Text that does not fit the grammar but can still be searched for becomes one LIKE on the
    // whole text. Smith (jr) ends up here, because the bracket stops the value and begins no
    // relation. The operand is not converted and stays text, whatever the column's kind.
    auto fallBack = [&] {
        ClearFilterExpression(E);
        E.Operator1 = foLike;
        E.Operand1 = text;
        Expression = E;
    };
    const auto* texts = GetViZevLanguageConsts();
    TFilterTextReaderVz r(text);

    TFilterTokenVz t = r.ReadToken(false);
    if (t.Found && t.Op == foValue) {
        if (DefaultOperator == fdoAuto) {
            E.Operator1 = AutoOperatorForValue(t.Value, E.ExpressionType);
            E.Operand1 = t.Value;
        } else {
            E.Operator1 = DefaultOperatorToFilterOperator(DefaultOperator);
            // Depends on fdoBeginsWith and the operators after it being the ones that need percent
            // signs. With fdoContains, ab is stored as LIKE %ab%.
            E.Operand1 = DefaultOperator >= fdoBeginsWith ? Variant(WrapPatternVz(VarToStr(t.Value), DefaultOperator))
                                                          : t.Value;
        }
    } else {
        // AND / OR join operations; where the first is to start they join nothing.
        if (!t.Found || t.Op == foAND || t.Op == foOR) RaiseFilterTextError(texts->ErrorInExpressionVz(), text);
        E.Operator1 = t.Op;
        const bool inList = t.Op == foIn || t.Op == foNotIn;
        const TFilterTokenVz v = r.ReadToken(inList);
        // = Null and <> Null become the Null tests, which carry no operand. Another operator
        // before Null, such as >, makes the whole text a LIKE pattern here, while in the second
        // operation it raises.
        if (v.Found && v.NullKeyword) {
            if (E.Operator1 == foEqual) E.Operator1 = foNull;
            else if (E.Operator1 == foNotEqual) E.Operator1 = foNotNull;
            else return fallBack();
        } else if (v.Found && (v.Op == foValue || v.Op == foIn)) {
            E.Operand1 = v.Value;
        } else {
            RaiseFilterTextError(texts->UnexpectedExpressionAfterOperatorVz(), text);
        }
        if (inList) {
            r.SkipBlanks();
            // The list reader stops before the closing bracket. If something else stands there,
            // the text is not taken as a list.
            if (r.AtEnd() || r.S[r.P] != u')') return fallBack();
            ++r.P;
        }
    }

    // A relation and a second operation.
    r.SkipBlanks();
    // Remembered before the read, because a failed read may already have moved the position past a
    // Not or an exclamation mark. Compared with the length, it shows whether text was left over or
    // the filter simply ended.
    const int beforeRelation = r.P;
    const TFilterTokenVz rel = r.ReadToken(false);
    if (!rel.Found) {
        if (beforeRelation < r.N) return fallBack();
    } else {
        if (rel.Op != foAND && rel.Op != foOR) RaiseFilterTextError(texts->UnexpectedANDorORVz(), text);
        E.Relation = rel.Op;
        r.SkipBlanks();
        const int beforeSecond = r.P;
        const TFilterTokenVz t2 = r.ReadToken(false);
        if (!t2.Found || t2.Op == foAND || t2.Op == foOR) {
            if (beforeSecond < r.N) RaiseFilterTextError(texts->IncorrectExpressionVz(), text);
        } else if (t2.Op == foValue) {
            // DefaultOperator applies to the first operation only. With fdoContains on a text
            // column, ab OR cd becomes LIKE %ab% OR LIKE cd.
            E.Operator2 = AutoOperatorForValue(t2.Value, E.ExpressionType);
            E.Operand2 = t2.Value;
        } else {
            E.Operator2 = t2.Op;
            const TFilterTokenVz v2 = r.ReadToken(t2.Op == foIn || t2.Op == foNotIn);
            if (v2.Found && v2.NullKeyword) {
                if (E.Operator2 == foEqual) E.Operator2 = foNull;
                else if (E.Operator2 == foNotEqual) E.Operator2 = foNotNull;
                else RaiseFilterTextError(texts->UnexpectedExpressionBeforeNullVz(), text);
            } else if (v2.Found && (v2.Op == foValue || v2.Op == foIn)) {
                E.Operand2 = v2.Value;
            } else {
                RaiseFilterTextError(texts->UnexpectedExpressionAfterOperatorVz(), text);
            }
        }
        // Catches a relation with nothing after it, such as 5 AND, which passes the test above
        // because no text is left.
        if (E.Operator2 == foNon) RaiseFilterTextError(texts->ErrorInExpressionVz(), text);
    }

    // Conversion waits until the operators are final, since they decide whether an operand is
    // kept. It can raise on a bad number or date, so it has to come before the assignment to
    // Expression.
    E.Operand1 = ConvertFilterOperand(E.Operator1, E.Operand1, E.ExpressionType);
    E.Operand2 = ConvertFilterOperand(E.Operator2, E.Operand2, E.ExpressionType);
    Expression = E;
}

// ---- text form -------------------------------------------------------------------------------

String FilterOperandText(const Variant& Value) {
    const TVarType t = VarType(Value);
    if (t == varDate) return DateTimeToStr(VarToDateTime(Value));
    // Booleans are ordinal too and are excluded so that they are written as quoted words, not as
    // numbers.
    if (VarIsFloat(Value) || (VarIsOrdinal(Value) && t != varBoolean))
        return FloatToStr(Value.AsExtended(), TFormatSettings::Invariant());
    return QuotedStr(VarToStr(Value));
}

namespace {

String FilterOperationAsTextVz(TSTFilterOperatorVz Op, const Variant& Operand) {
    // Written as a comparison with Null because the parser turns = followed by NULL back into
    // foNull, and <> followed by NULL into foNotNull.
    if (Op == foNull) return QStringLiteral("=Null");
    if (Op == foNotNull) return QStringLiteral("<>Null");
    if (Op == foIn || Op == foNotIn) {
        String s = String::fromUtf16(FilterOperatorSymbols[Op]) + QStringLiteral(" (");
        const std::vector<Variant> e = FilterArrayElementsVz(Operand);
        for (size_t i = 0; i < e.size(); ++i) {
            if (i) s += u',';
            // Unquoted, so that the list reader sees the keyword and not a text: 1 and Null are
            // written In (1,Null).
            s += VarIsNull(e[i]) ? QStringLiteral("Null") : FilterOperandText(e[i]);
        }
        return s + u')';
    }
    return String::fromUtf16(FilterOperatorSymbols[Op]) + u' ' + FilterOperandText(Operand);
}

}  // namespace

String FilterExpressionAsText(const TSTFilterExpressionVz& Expression) {
    // Without a value kind there is no text, even if an operator is set. The second operation is
    // written only when a relation joins it, as in >= 10 AND < 20.
    if (Expression.ExpressionType == botNon || Expression.Operator1 == foNon) return String();
    String s = FilterOperationAsTextVz(Expression.Operator1, Expression.Operand1);
    if (Expression.Relation != foNon)
        s += u' ' + String::fromUtf16(FilterOperatorSymbols[Expression.Relation]) + u' ' +
             FilterOperationAsTextVz(Expression.Operator2, Expression.Operand2);
    return s;
}

// ---- dataset filter strings ------------------------------------------------------------------

String FilterOperandLiteral(const Variant& Value, TDataSet* DataSet, const DateValueToTextProc& DateValueToText) {
    const TVarType t = VarType(Value);
    if (t == varDate) {
        // The callback, when given, decides the whole date literal including its quotes or marks;
        // nothing is added to its result.
        if (DateValueToText) return DateValueToText(DataSet, Value);
        return QuotedStr(DateTimeToStr(VarToDateTime(Value)));
    }
    if (VarIsFloat(Value) || (VarIsOrdinal(Value) && t != varBoolean))
        return FloatToStr(Value.AsExtended(), TFormatSettings::Invariant());
    return QuotedStr(VarToStr(Value));
}

namespace {

String FilterFieldRefVz(const String& FieldName) { return FilterFieldNameOpen + FieldName + FilterFieldNameClose; }

// These operators carry their whole test in FilterOperatorSQLTexts, so builders ask here before
// they append an operand.
bool IsNullOperatorVz(TSTFilterOperatorVz Op) {
    return Op == foNull || Op == foNotNull || Op == foEqualToNull || Op == foNotEqualToNull;
}

}  // namespace

// Pairs the field names with the operand's elements by position and joins the comparisons with
// AND. For A;B with the values 1 and 2 and foEqual, the result is (  [A] = 1 AND  [B] = 2 ). A
// field without a value of its own is compared with Null.
String BuildMultiFieldFilterText(TSTFilterOperatorVz Operator, const Variant& Operand, const String& FieldNames,
                                 TDataSet* DataSet, const DateValueToTextProc& DateValueToText) {
    const std::vector<String> names = ExtractFieldNames(FieldNames);
    const std::vector<Variant> values = FilterArrayElementsVz(Operand);
    String s = QStringLiteral("( ");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) s += QStringLiteral(" AND ");
        s += u' ' + FilterFieldRefVz(names[i]) + u' ' + String::fromUtf16(FilterOperatorSQLTexts[Operator]);
        if (!IsNullOperatorVz(Operator))
            s += u' ' + FilterOperandLiteral(i < values.size() ? values[i] : Null(), DataSet, DateValueToText);
    }
    return s + QStringLiteral(" )");
}

String BuildFilterOperationText(TSTFilterOperatorVz Operator, const Variant& Operand, const String& FieldName,
                                TDataSet* DataSet, const DateValueToTextProc& DateValueToText, bool SupportsLike,
                                bool NullAsEqualsNull, bool UseInSyntax) {
    // Changes the spelling of the Null test from IS NULL to = NULL, and from IS NOT NULL to <>
    // NULL. It covers the two plain tests; Nulls beside other values in a list are still written
    // Is Null below.
    if (NullAsEqualsNull) {
        if (Operator == foNull) Operator = foEqualToNull;
        else if (Operator == foNotNull) Operator = foNotEqualToNull;
    }
    const String F = FilterFieldRefVz(FieldName);
    // A semicolon separates the fields of a key made of several. Each element of an IN operand is
    // then itself a set of values, one per field.
    const bool multi = FieldName.contains(u';');
    // An unassigned value stands for no record (a list's lookup of a text it does not show): it
    // drops out of an IN list, and a comparison with it holds for no record, or negated for all.
    const String noRecord = QStringLiteral(" FALSE"), everyRecord = QStringLiteral(" TRUE");
    if (Operator == foIn || Operator == foNotIn) {
        const bool isArray = VarIsArray(Operand);
        std::vector<Variant> elements = FilterArrayElementsVz(Operand);
        elements.erase(std::remove_if(elements.begin(), elements.end(), [](const Variant& e) { return VarIsEmpty(e); }),
                       elements.end());
        if (elements.empty()) return Operator == foIn ? noRecord : everyRecord;
        if (!multi) {
            // Starting from true is sound because an empty list has already returned above.
            bool allNull = true;
            for (const Variant& e : elements) allNull = allNull && VarIsNull(e);
            // A list of nothing but Nulls is the plain Null test (an empty IN list reads nowhere).
            if (allNull)
                return BuildFilterOperationText(Operator == foIn ? foNull : foNotNull, Null(), FieldName, DataSet,
                                                DateValueToText, SupportsLike, NullAsEqualsNull, UseInSyntax);
        }
        // The short In(...) form needs a real array and a single field. Otherwise the list is
        // spelled out: 1 and 2 become ([F] = 1 OR [F] = 2), with NOT before it for foNotIn.
        const bool inSyntax = UseInSyntax && isArray && !multi;
        String s = QStringLiteral(" (");
        if (inSyntax) s += F + (Operator == foIn ? QStringLiteral(" In(") : QStringLiteral(" Not In("));
        else if (Operator == foNotIn) s = QStringLiteral(" NOT") + s;
        bool skippedNull = false;
        for (const Variant& e : elements) {
            if (multi) {
                s += BuildMultiFieldFilterText(foEqual, e, FieldName, DataSet, DateValueToText) + QStringLiteral(" OR ");
            } else if (inSyntax) {
                // Null is kept out of the In(...) list and added as a separate test after it: 1, 2
                // and Null give ([F] In(1 ,  2)  OR [F] Is Null ).
                if (VarIsNull(e)) skippedNull = true;
                else s += FilterOperandLiteral(e, DataSet, DateValueToText) + QStringLiteral(" ,  ");
            } else if (VarIsNull(e)) {
                s += F + QStringLiteral(" Is Null OR ");
            } else {
                s += F + QStringLiteral(" = ") + FilterOperandLiteral(e, DataSet, DateValueToText) + QStringLiteral(" OR ");
            }
        }
        // Removes the last separator. Both separators are four characters long, and a new one must
        // be too. At least one has been written, since lists that are empty or hold nothing but
        // Nulls returned earlier.
        s.chop(4);
        if (inSyntax) s += QStringLiteral(") ");
        // NOT IN with a Null in its list also leaves out the empty values.
        if (skippedNull)
            s += Operator == foIn ? QStringLiteral(" OR ") + F + QStringLiteral(" Is Null ")
                                  : QStringLiteral(" AND ") + F + QStringLiteral(" Is Not Null ");
        return s + u')';
    }
    // The Null tests are exempt because they ignore their operand, so an unassigned one says
    // nothing about them.
    if (VarIsEmpty(Operand) && !IsNullOperatorVz(Operator))
        return Operator == foNotEqual || Operator == foNotLike ? everyRecord : noRecord;
    if (Operator == foLike || Operator == foNotLike) {
        String s;
        // Without LIKE support the pattern is compared as a plain literal: ab% gives [F] = 'ab%',
        // so the percent sign is sent as an ordinary part of the text.
        if (SupportsLike)
            s = Operator == foLike ? u' ' + F + QStringLiteral(" Like ") : QStringLiteral(" Not ( ") + F + QStringLiteral(" Like ");
        else
            s = u' ' + F + (Operator == foLike ? QStringLiteral(" = ") : QStringLiteral(" <> "));
        s += FilterOperandLiteral(Operand, DataSet, DateValueToText);
        if (SupportsLike && Operator == foNotLike) s += u')';
        return s;
    }
    // Reached by comparisons and Null tests; IN lists and LIKE have returned before this point.
    if (multi) return BuildMultiFieldFilterText(Operator, Operand, FieldName, DataSet, DateValueToText);
    // For example [F] >= 10, or [F] IS NULL with nothing after it.
    String s = u' ' + F + u' ' + String::fromUtf16(FilterOperatorSQLTexts[Operator]);
    if (!IsNullOperatorVz(Operator)) s += u' ' + FilterOperandLiteral(Operand, DataSet, DateValueToText);
    return s;
}

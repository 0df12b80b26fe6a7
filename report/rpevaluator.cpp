// The expression compiler and the evaluation of operators and fields.
//
// The compiler is a recursive descent over the text that splits it at its operators: a
// comparison, then "+", "-" and "or", then "*", "/" and "and", then the factors. It appends the
// elements in prefix order (an operator first, then its left operand, then its right operand);
// evaluation reads the queue in the same order, every element taking its own operands.
#include "report/rpevaluator.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"
#include "report/rpevenvironment.h"
#include "report/rpevfunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

Char ArgumentSeparator = u',';

TRpEvEnvironment* TRpEvContext::ResolvedEnvironment() const {
    return SharedEnvironment ? SharedEnvironment : GlobalEnvironment();
}

TRpFunctionLibrary* TRpEvContext::ResolvedLibrary() const {
    return FunctionLibrary ? FunctionLibrary : GlobalFunctionLibrary();
}

Char TRpEvContext::ResolvedSeparator() const {
    if (!ArgumentSeparator.isNull()) return ArgumentSeparator;
    GlobalFunctionLibrary();  // the start of the expression unit sets the process-wide one
    return ::ArgumentSeparator;
}

namespace {

const char* const OperatorSymbols[] = {"<", "<=", ">", ">=", "=", "<>", "+", "-", "OR", "*", "/", "AND"};

inline Integer WrapAdd(Integer a, Integer b) {
    return static_cast<Integer>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline Integer WrapSub(Integer a, Integer b) {
    return static_cast<Integer>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline Integer WrapMul(Integer a, Integer b) {
    return static_cast<Integer>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Scanner state shared by the operator levels and SwapTopLevelChars: quotes (not inside
// brackets), parenthesis depth and brackets (both outside quotes).
struct TScanState {
    bool Quote = false;
    int Depth = 0;
    bool Bracket = false;
    void Step(QChar c) {
        if (c == u'\'') {
            if (!Bracket) Quote = !Quote;
        } else if (c == u'(') {
            if (!Quote && !Bracket) ++Depth;
        } else if (c == u')') {
            if (!Quote && !Bracket) --Depth;
        } else if (c == u'[') {
            if (!Quote && !Bracket) Bracket = true;
        } else if (c == u']') {
            if (!Quote) Bracket = false;
        }
    }
    bool TopLevel() const { return Depth == 0 && !Quote && !Bracket; }
};

// Blanks (U+0020 only) off both ends; a text of blanks keeps one.
String TrimBlanks(const String& S) {
    int b = 0, e = static_cast<int>(S.size());
    while (b < e && S[b] == u' ') ++b;
    while (e > b && S[e - 1] == u' ') --e;
    if (b == e && !S.isEmpty()) return QStringLiteral(" ");
    return S.mid(b, e - b);
}

bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Evaluates the next element of the queue; a queue that ends early gives an error result.
void EvalNext(TRpFiFo* FiFo, TRpEvResult& Result) {
    TRpEvElement* e = FiFo ? FiFo->Get() : nullptr;
    if (!e) {
        SetErrorResult(String(), Result);
        return;
    }
    e->Value(FiFo, Result);
}

// An integer widened to a float keeps its exact value.
void WidenInteger(TRpEvResult& R) {
    R.Kind = resDouble;
    R.dblResult = R.intResult;
    R.curValid = true;
    R.curResult = static_cast<Int64>(R.intResult) * Currency::Scale;
    R.curDouble = R.dblResult;  // what CurrencyRawToDouble gives for it: the whole number itself
}

void MatchKinds(TRpEvResult& L, TRpEvResult& R) {
    if (L.Kind == resError || R.Kind == resError || L.Kind == R.Kind) return;
    if (L.Kind == resInt && R.Kind == resDouble) {
        WidenInteger(L);
        return;
    }
    if (L.Kind == resDouble && R.Kind == resInt) {
        WidenInteger(R);
        return;
    }
    L.StringVal = ResultAsText(L);
    L.Kind = resString;
    R.StringVal = ResultAsText(R);
    R.Kind = resString;
}

template <class T>
bool Compare(TRpEvOperator Op, const T& a, const T& b) {
    switch (Op) {
        case opLess: return a < b;
        case opLessOrEqual: return a <= b;
        case opGreater: return a > b;
        case opGreaterOrEqual: return a >= b;
        case opEqual: return a == b;
        default: return !(a == b);
    }
}

void SetBool(TRpEvResult& Result, bool Value) {
    Result.Kind = resBool;
    Result.booResult = Value;
}

void IncompatibleError(TRpEvOperator Op, const char* What, TRpEvResult& Result) {
    SetErrorResult(Format(QStringLiteral("Operator %s is not compatible with %s expressions"),
                          {QString::fromLatin1(OperatorSymbols[Op]), What}),
                   Result);
}

void CannotError(const char* Verb, const char* What, TRpEvResult& Result) {
    SetErrorResult(Format(QStringLiteral("Cannot %s %s expressions"), {Verb, What}), Result);
}

const char* VerbOf(TRpEvOperator Op) {
    switch (Op) {
        case opPlus: return "add";
        case opMinus: return "subtract";
        case opMul: return "multiply";
        default: return "divide";
    }
}

}  // namespace

// ---- unit routines ----------------------------------------------------------------------------

String ResultAsText(const TRpEvResult& Result) {
    switch (Result.Kind) {
        case resInt: return IntToStr(Result.intResult);
        case resDouble: return FloatToStr(static_cast<Extended>(Result.dblResult));
        case resString: return Result.StringVal;
        case resBool: return Result.booResult ? QStringLiteral("True") : QStringLiteral("False");
        default: throw Exception(QStringLiteral("Error in expression : %s"), {Result.StringVal});
    }
}

void SetErrorResult(const String& Text, TRpEvResult& Result) {
    Result.Kind = resError;
    Result.StringVal = Text;
}

double CurrencyRawToDouble(Int64 Raw) { return Currency::FromRaw(Raw).ToDouble(); }

void SetCurrencyResult(TRpEvResult& Result, Int64 Raw) {
    Result.Kind = resDouble;
    Result.dblResult = CurrencyRawToDouble(Raw);
    Result.curValid = true;
    Result.curResult = Raw;
    Result.curDouble = Result.dblResult;
}

void SetStringResult(TRpEvResult& Result, const String& S) {
    Result.Kind = resString;
    Result.StringVal = S;
}

void SetWholeResult(TRpEvResult& Result, Int64 Value) {
    if (Value >= INT32_MIN && Value <= INT32_MAX) {
        Result.Kind = resInt;
        Result.intResult = static_cast<Integer>(Value);
        return;
    }
    Int64 raw = 0;
    if (!__builtin_mul_overflow(Value, Currency::Scale, &raw)) {
        SetCurrencyResult(Result, raw);
        return;
    }
    Result.Kind = resDouble;
    Result.dblResult = static_cast<double>(Value);
    Result.curValid = false;
}

bool ExactCurrency(const TRpEvResult& Result, Int64& Raw) {
    if (Result.Kind == resInt) {
        Raw = static_cast<Int64>(Result.intResult) * Currency::Scale;
        return true;
    }
    // curResult and curDouble are set together: dblResult is still the exact value's double when
    // it equals the double kept with it.
    if (Result.Kind != resDouble || !Result.curValid || Result.dblResult != Result.curDouble) return false;
    Raw = Result.curResult;
    return true;
}

namespace {
// a op b in ten-thousandths; false when the result leaves the range, or for a product that
// ten-thousandths cannot hold (its digits beyond them would be lost: it is the float product).
bool ExactArithmetic(TRpEvOperator Op, Int64 a, Int64 b, Int64& r) {
    if (Op == opPlus) return !__builtin_add_overflow(a, b, &r);
    if (Op == opMinus) return !__builtin_sub_overflow(a, b, &r);
    const __int128 p = static_cast<__int128>(a) * b;
    if (p % Currency::Scale != 0) return false;
    const __int128 q = p / Currency::Scale;
    if (q < INT64_MIN || q > INT64_MAX) return false;
    r = static_cast<Int64>(q);
    return true;
}
}  // namespace

namespace {
// The range of Round and Trunc, [-2^63, 2^63): both ends are exact in a double.
constexpr double WholeLimit = 9223372036854775808.0;
}  // namespace

Integer RoundToInteger(double Value) {
    if (!(Value >= -WholeLimit && Value < WholeLimit)) return static_cast<Integer>(Round(static_cast<Extended>(Value)));
    // Every step is exact in a double, so this is Round's nearest value, ties to even.
    const double t = std::trunc(Value);
    const double diff = std::fabs(Value - t);
    double r = t;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(t, 2.0) != 0)) r = t + (Value < 0 ? -1 : 1);
    if (!(r >= -WholeLimit && r < WholeLimit)) return static_cast<Integer>(Round(static_cast<Extended>(Value)));
    return static_cast<Integer>(static_cast<Int64>(r));
}

bool FitsWholeNumber(double Value) { return Value >= -WholeLimit && Value < WholeLimit; }

Integer TruncToInteger(double Value) {
    if (!(Value >= -WholeLimit && Value < WholeLimit)) return static_cast<Integer>(Trunc(static_cast<Extended>(Value)));
    return static_cast<Integer>(static_cast<Int64>(Value));
}

String SwapTopLevelChars(const String& Text, Char A, Char B) {
    String r = Text;
    TScanState st;
    for (int i = 0; i < r.size(); ++i) {
        st.Step(r[i]);
        if (!st.TopLevel()) continue;
        if (r[i] == A) r[i] = B;
        else if (r[i] == B) r[i] = A;
    }
    return r;
}

namespace {

// The right part of a minus with its top-level "+" and "-" exchanged, so that a chain keeps its
// left-to-right value. Only the signs that join two terms change: a sign that begins the part or
// follows another operator belongs to its number (a - -b is a + b, a - +b is a - b, and a - b * -c
// is refused as b * -c alone is, where exchanging it made b * c silently).
String SwapBinarySigns(const String& Text) {
    String r = Text;
    TScanState st;
    QChar previous;  // the last character before this one that is no blank, in the text as written
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        st.Step(c);
        const bool sign = c == u'+' || c == u'-';
        if (sign && st.TopLevel() && !previous.isNull() && !QStringView(u"+-*/").contains(previous))
            r[i] = c == u'+' ? u'-' : u'+';
        if (c != u' ') previous = c;
    }
    return r;
}

}  // namespace

// ---- elements ---------------------------------------------------------------------------------

void TRpEvElement::Value(TRpFiFo*, TRpEvResult&) {}

void TRpEvElementOperator::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    TRpEvResult L, R;
    EvalNext(FiFo, L);
    EvalNext(FiFo, R);
    MatchKinds(L, R);
    if (L.Kind == resError) {
        Result = L;
        return;
    }
    if (R.Kind == resError) {
        Result = R;
        return;
    }
    const TRpEvResultType kind = L.Kind;
    Int64 la = 0, ra = 0;
    const bool exact = kind == resDouble && ExactCurrency(L, la) && ExactCurrency(R, ra);
    switch (FOpCode) {
        case opLess: case opLessOrEqual: case opGreater: case opGreaterOrEqual:
        case opEqual: case opUnequal:
            switch (kind) {
                case resInt: SetBool(Result, Compare(FOpCode, L.intResult, R.intResult)); break;
                case resDouble:
                    if (exact) SetBool(Result, Compare(FOpCode, la, ra));
                    else SetBool(Result, Compare(FOpCode, L.dblResult, R.dblResult));
                    break;
                case resString: SetBool(Result, Compare(FOpCode, CompareStr(L.StringVal, R.StringVal), 0)); break;
                default:
                    if (FOpCode == opEqual) SetBool(Result, L.booResult == R.booResult);
                    else if (FOpCode == opUnequal) SetBool(Result, L.booResult != R.booResult);
                    else IncompatibleError(FOpCode, "boolean", Result);
                    break;
            }
            break;
        case opPlus: case opMinus: case opMul:
            if (kind == resInt) {
                Result.Kind = resInt;
                Result.intResult = FOpCode == opPlus ? WrapAdd(L.intResult, R.intResult)
                                   : FOpCode == opMinus ? WrapSub(L.intResult, R.intResult)
                                                        : WrapMul(L.intResult, R.intResult);
            } else if (Int64 raw = 0; exact && ExactArithmetic(FOpCode, la, ra, raw)) {
                SetCurrencyResult(Result, raw);
            } else if (kind == resDouble) {
                Result.Kind = resDouble;
                Result.curValid = false;
                Result.dblResult = FOpCode == opPlus ? L.dblResult + R.dblResult
                                   : FOpCode == opMinus ? L.dblResult - R.dblResult
                                                        : L.dblResult * R.dblResult;
            } else if (kind == resString && FOpCode == opPlus) {
                Result.Kind = resString;
                Result.StringVal = L.StringVal + R.StringVal;
            } else {
                CannotError(VerbOf(FOpCode), kind == resString ? "string" : "boolean", Result);
            }
            break;
        case opDiv:
            if (kind == resInt || kind == resDouble) {
                const double a = kind == resInt ? L.intResult : L.dblResult;
                const double b = kind == resInt ? R.intResult : R.dblResult;
                if (b == 0.0) {
                    SetErrorResult(QStringLiteral("Cannot divide by 0"), Result);
                } else {
                    Result.Kind = resDouble;
                    Result.curValid = false;
                    Result.dblResult = a / b;
                }
            } else {
                CannotError("divide", kind == resString ? "string" : "boolean", Result);
            }
            break;
        case opOr: case opAnd:
            if (kind == resInt) {
                Result.Kind = resInt;
                Result.intResult = FOpCode == opOr ? (L.intResult | R.intResult) : (L.intResult & R.intResult);
            } else if (kind == resBool) {
                SetBool(Result, FOpCode == opOr ? (L.booResult || R.booResult) : (L.booResult && R.booResult));
            } else {
                IncompatibleError(FOpCode, kind == resDouble ? "numeric" : "string", Result);
            }
            break;
    }
}

void TRpEvElementNot::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    TRpEvResult v;
    EvalNext(FiFo, v);
    if (v.Kind == resBool) SetBool(Result, !v.booResult);
    else SetErrorResult(QStringLiteral("Invalid use of NOT"), Result);
}

void TRpEvElementConstant::Value(TRpFiFo*, TRpEvResult& Result) { Result = FValue; }

void TRpEvElementString::Value(TRpFiFo*, TRpEvResult& Result) {
    Result.Kind = resString;
    Result.StringVal = FValue;
}

void TRpEvElementError::Value(TRpFiFo*, TRpEvResult& Result) { SetErrorResult(FErrorMessage, Result); }

TRpEvElementDataField::TRpEvElementDataField(TField* AField)
    : FDataSet(AField->DataSet()), FField(AField), FFieldName(AField->FieldName()) {
    FFieldNo = FDataSet ? FDataSet->Fields()->IndexOf(AField) : -1;
}

TField* RpFieldAtOrNamed(TFields* Fields, Integer& FieldNo, const String& Name) {
    TField* At = FieldNo >= 0 && FieldNo < Fields->Count() ? Fields->Fields(FieldNo) : nullptr;
    if (At && At->FieldName().compare(Name, Qt::CaseInsensitive) == 0) return At;
    At = Fields->FindField(Name);
    if (At) FieldNo = At->Index();
    return At;
}

TField* TRpEvElementDataField::CurrentField() {
    TField* f = FField;
    TDataSet* ds = FDataSet;
    if (ds && ds->DefaultFields()) {
        // Fields that the dataset makes itself are made again when it reopens, perhaps others in
        // another order (a query run again for each master record): the field at the same place
        // is taken when it has the name, else the field of the name.
        TFields* Fields = ds->Fields();
        if (f && FFieldNo >= 0 && FFieldNo < Fields->Count() && Fields->Fields(FFieldNo) == f) return f;
        TField* At = RpFieldAtOrNamed(Fields, FFieldNo, FFieldName);
        if (!At) {
            // raises the dataset's own error: a closed dataset has no fields to name
            ds->CheckActive();
            At = ds->FieldByName(FFieldName);
        }
        FField = At;
        return At;
    }
    if (f) return f;
    // a persistent field freed under the expression
    if (!ds) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FFieldName});
    ds->CheckActive();
    f = ds->FieldByName(FFieldName);
    FField = f;
    return f;
}

TRpEvElementDataField::TReadKind TRpEvElementDataField::ReadKindOf(TField* f) {
    if (f->InheritsFrom(TStringField::StaticClass())) return rkString;
    if (f->InheritsFrom(TLargeintField::StaticClass()) || f->InheritsFrom(TLongWordField::StaticClass()))
        return rkLargeInteger;
    if (f->InheritsFrom(TIntegerField::StaticClass())) return rkInteger;
    // Money: currency and BCD fields hold ten-thousandths, and so does a BCD of at most four
    // decimals; a BCD field's value is a Currency already, read as it is.
    if (f->InheritsFrom(TBCDField::StaticClass())) return rkBcd;
    if (f->InheritsFrom(TCurrencyField::StaticClass()) ||
        (f->InheritsFrom(TFMTBCDField::StaticClass()) && f->Size() <= 4))
        return rkCurrency;
    if (f->InheritsFrom(TFMTBCDField::StaticClass()) || f->InheritsFrom(TFloatField::StaticClass()) ||
        f->DataType() == ftFMTBcd)
        return rkFloat;
    if (f->InheritsFrom(TBooleanField::StaticClass())) return rkBoolean;
    if (f->InheritsFrom(TDateTimeField::StaticClass()) || f->DataType() == ftTimeStamp) return rkDateTime;
    return rkUnknown;
}

// The value of a field as last read, with what tells whether it is still the field's value: the
// data set it was read in, on the record it stood on (its moves: every scroll, change of state,
// refresh or reopening counts one), in browse state. An edit puts the data set in another state
// first, where a field's values change without a move, and its post or cancel is a move again; a
// filter's or calculation's temporary state reads other records' buffers. So in browse state with
// the same moves the record and its values are the same, and the value is given again as read.
struct TRpEvFieldValue {
    TWeakRef<TField> Field;  // the field it was read from (cleared when the field goes)
    TWeakRef<TDataSet> DataSet;  // the data set it was read in (cleared when it goes)
    unsigned Moves = 0;
    Byte Kind = 0;  // how it was read (TRpEvElementDataField's read kind)
    bool Valid = false;
    TRpEvResult Value;
};

namespace {

// The shared value of F for the elements of this thread: one per field, kept while an element
// holds it.
std::shared_ptr<TRpEvFieldValue> SharedFieldValue(TField* F) {
    thread_local std::unordered_map<const TField*, std::weak_ptr<TRpEvFieldValue>> Values;
    thread_local std::size_t SweepAt = 64;
    std::weak_ptr<TRpEvFieldValue>& Slot = Values[F];
    std::shared_ptr<TRpEvFieldValue> V = Slot.lock();
    // a field at the address of one that went is another field
    if (V && V->Field.Get() == F) return V;
    V = std::make_shared<TRpEvFieldValue>();
    V->Field = F;
    Slot = V;
    if (Values.size() >= SweepAt) {
        for (auto i = Values.begin(); i != Values.end();) i = i->second.expired() ? Values.erase(i) : std::next(i);
        SweepAt = std::max<std::size_t>(64, Values.size() * 2);
    }
    return V;
}

// The members of a field's value that a read writes, by its kind: the others of To stay as they
// were, as when the field is read.
void CopyReadValue(const TRpEvResult& From, TRpEvResult& To) {
    To.Kind = From.Kind;
    switch (From.Kind) {
        case resInt: To.intResult = From.intResult; break;
        case resString: To.StringVal = From.StringVal; break;
        case resBool: To.booResult = From.booResult; break;
        case resDouble:
            To.dblResult = From.dblResult;
            To.curValid = From.curValid;
            if (From.curValid) {
                To.curResult = From.curResult;
                To.curDouble = From.curDouble;
            }
            break;
        default: To.StringVal = From.StringVal; break;
    }
}

}  // namespace

void TRpEvElementDataField::Value(TRpFiFo*, TRpEvResult& Result) {
    // The field bound while it stands where it stood (CurrentField's first answer, read in place:
    // every field of every record passes here); any other case goes through CurrentField.
    TField* f = FField;
    if (f) {
        TDataSet* ds = FDataSet;
        if (ds && ds->DefaultFields()) {
            const TFields* Fields = ds->Fields();
            if (FFieldNo < 0 || FFieldNo >= Fields->Count() || Fields->begin()[FFieldNo] != f) f = CurrentField();
        }
    } else {
        f = CurrentField();
    }
    // Decide how to read the field once, not on every evaluation.
    if (f != FKindOf || static_cast<int>(f->DataType()) != FKindType) {
        FKind = ReadKindOf(f);
        FKindOf = f;
        FKindType = static_cast<int>(f->DataType());
    }
    // A value read for this record already (by this expression or another) is given again. Dates
    // are read as texts of the format settings of the moment: they are read each time.
    TDataSet* Data = f->DataSet();
    const bool Shareable = FKind != rkUnknown && FKind != rkDateTime && Data && Data->State() == dsBrowse;
    TRpEvFieldValue* Shared = nullptr;
    if (Shareable) {
        Shared = FShared.get();
        if (!Shared || Shared->Field.Get() != f) {
            FShared = SharedFieldValue(f);
            Shared = FShared.get();
        }
        if (Shared->Valid && Shared->Moves == Data->Moves() && Shared->DataSet.Get() == Data && Shared->Kind == FKind) {
            CopyReadValue(Shared->Value, Result);
            return;
        }
    }
    const unsigned MovesBefore = Shareable ? Data->Moves() : 0;
    switch (FKind) {
        case rkString:
        case rkDateTime:
            Result.Kind = resString;
            Result.StringVal = f->AsString();
            break;
        case rkInteger:
            Result.Kind = resInt;
            Result.intResult = f->AsInteger();
            break;
        case rkLargeInteger:
            // A whole number beyond 32 bits stays whole, as an exact float.
            SetWholeResult(Result, f->AsLargeInt());
            break;
        case rkBcd:
            // its float is its Currency's, whose ten-thousandths the float's reading below finds
            SetCurrencyResult(Result, f->AsCurrency().Raw());
            break;
        case rkCurrency: {
            // The value as ten-thousandths, unless it is beyond their range (then as a float). A
            // currency field holds a double: one within a quarter of a ten-thousandth of a whole
            // number of them is that number (what its Currency gives, without the decimal text).
            const double d = f->AsFloat();
            if (std::isfinite(d) && std::fabs(d) < 9.0e14) {
                const double x = d * Currency::Scale;
                const double r = std::nearbyint(x);
                const bool Near = std::fabs(x) < 1e15 && std::fabs(x - r) < 0.25;
                SetCurrencyResult(Result, Near ? static_cast<Int64>(r) : f->AsCurrency().Raw());
            } else {
                Result.Kind = resDouble;
                Result.dblResult = d;
                Result.curValid = false;
            }
            break;
        }
        case rkFloat:
            Result.Kind = resDouble;
            Result.dblResult = f->AsFloat();
            Result.curValid = false;
            break;
        case rkBoolean:
            Result.Kind = resBool;
            Result.booResult = f->AsBoolean();
            break;
        default:
            SetErrorResult(Format(QStringLiteral("Field %s is of unknown type"), {f->FieldName()}), Result);
            break;
    }
    // Kept only when the read left the data set where it was (a field whose reading moves its
    // own data set is read each time).
    if (Shareable && Data->Moves() == MovesBefore && Data->State() == dsBrowse) {
        Shared->Valid = false;
        CopyReadValue(Result, Shared->Value);
        if (Shared->DataSet.Get() != Data) Shared->DataSet = Data;
        Shared->Moves = MovesBefore;
        Shared->Kind = FKind;
        Shared->Valid = true;
    }
}

TRpEvElementLateField::TRpEvElementLateField(const std::vector<TDataSet*>& DataSets, const String& FieldName,
                                             const String& Name)
    : FFieldName(FieldName), FName(Name) {
    FDataSets.reserve(DataSets.size());
    for (TDataSet* ds : DataSets) FDataSets.emplace_back(ds);
}

TRpEvElementLateField::~TRpEvElementLateField() {
    if (FBound) FBound->Free();
}

void TRpEvElementLateField::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    // Once found, the field is read as any bound one while its dataset is open; the datasets are
    // searched again only when it is closed (between two master records) or gone.
    TDataSet* Bound = FBound ? FBoundDataSet.Get() : nullptr;
    if (!Bound || !Bound->Active()) {
        TField* Found = nullptr;
        for (const TWeakRef<TDataSet>& ds : FDataSets)
            if (ds && ds->Active() && (Found = ds->FindField(FFieldName)) != nullptr) break;
        if (!Found) {
            SetErrorResult(Format(QStringLiteral("Unknown function : %s"), {FName}), Result);
            return;
        }
        if (!FBound || FBound->Field() != Found) {
            TRpEvElementDataField* Old = FBound;
            FBound = New<TRpEvElementDataField>(Found);
            FBoundDataSet = Found->DataSet();
            if (Old) Old->Free();
        }
    }
    FBound->Value(FiFo, Result);
}

// ---- the queue --------------------------------------------------------------------------------

TRpFiFo::~TRpFiFo() {
    std::vector<TRpEvElement*> items;
    items.swap(FiFo);
    for (TRpEvElement* e : items) e->Free();
}

TRpEvElement* TRpFiFo::GetAndFree() {
    if (FiFo.empty()) return nullptr;
    TRpEvElement* e = FiFo.front();
    FiFo.erase(FiFo.begin());
    return e;
}

// ---- the evaluator ----------------------------------------------------------------------------

TRpEvaluator::~TRpEvaluator() {
    if (FPrepared) UnPrepare();
    if (OwnDataSets) OwnDataSets->Free();
}

TRpDataSetList* TRpEvaluator::DataSets() {
    if (!FDataSets) {
        OwnDataSets = New<TRpDataSetList>();
        FDataSets = OwnDataSets;
    }
    return FDataSets;
}

void TRpEvaluator::SetDataSets(TRpDataSetList* Value) {
    if (OwnDataSets && FDataSets == OwnDataSets && Value != OwnDataSets) {
        OwnDataSets->Free();
        OwnDataSets = nullptr;
    }
    FDataSets = Value;
}

bool TRpEvaluator::IsAggreg() const {
    if (!FFiFo) return false;
    for (int i = 0; i < FFiFo->Count(); ++i)
        if (FFiFo->Items(i)->IsAggreg()) return true;
    return false;
}

bool TRpEvaluator::Aggregate() const {
    if (!FFiFo) throw Exception(QStringLiteral("Evaluator not prepared"));
    return FFiFo->Aggreg();
}

void TRpEvaluator::SetAggregate(bool Value) {
    if (!FFiFo) throw Exception(QStringLiteral("Evaluator not prepared"));
    FFiFo->SetAggreg(Value);
}

namespace {

// Parentheses, operators and calls nest the compiler's calls and the evaluation of the result:
// an expression nested deeper than any report needs is refused before it exhausts the stack. The
// compiler leaves it at once (ENestedTooDeeply); Prepare makes it the expression's error.
constexpr int MaxParseDepth = 512;

struct ENestedTooDeeply {};

class TParseDepth {
public:
    explicit TParseDepth(int& Depth) : FDepth(Depth) {
        if (FDepth >= MaxParseDepth) throw ENestedTooDeeply();
        ++FDepth;
    }
    ~TParseDepth() { --FDepth; }

private:
    int& FDepth;
};

}  // namespace

void TRpEvaluator::Prepare(const String& StrExpr) {
    if (FPrepared) UnPrepare();
    FPreparedShared = FContext.ResolvedEnvironment();
    FSharedIsGlobal = !FContext.SharedEnvironment;
    FPreparedShared->Prepare();
    FFiFo = New<TRpFiFo>();
    FPrepared = true;
    TRpEvResult scratch;
    try {
        try {
            ParseComparison(StrExpr.isEmpty() ? QStringLiteral("' '") : StrExpr, scratch);
        } catch (const ENestedTooDeeply&) {
            // A damaged text, not a misuse: it evaluates to its error like any other fault.
            FFiFo->Free();
            FFiFo = New<TRpFiFo>();
            PutError(QStringLiteral("Expression nested too deeply"));
        }
    } catch (...) {
        UnPrepare();
        throw;
    }
}

void TRpEvaluator::UnPrepare() {
    TRpFiFo* q = FFiFo;
    FFiFo = nullptr;
    if (q) q->Free();
    if (FPrepared) {
        FPrepared = false;
        TRpEvEnvironment* shared = FPreparedShared;
        const bool global = FSharedIsGlobal;
        FPreparedShared = nullptr;
        FSharedIsGlobal = false;
        // The process-wide environment is gone at the end of the process; while an environment
        // releases its entries, their evaluators leave the shared environment prepared.
        if (global) shared = GlobalEnvironmentIfCreated();
        if (shared && !EnvironmentUnpreparing) shared->Unprepare();
    }}

void TRpEvaluator::Value(TRpEvResult& Result) {
    if (!FPrepared || !FFiFo) throw Exception(QStringLiteral("Evaluator not prepared"));
    FFiFo->Start();
    TRpEvElement* e = FFiFo->Get();
    if (!e) {
        SetErrorResult(String(), Result);
        return;
    }
    e->Value(FFiFo, Result);
}

void TRpEvaluator::Reset() {
    if (!FFiFo) throw Exception(QStringLiteral("Evaluator not prepared"));
    for (int i = 0; i < FFiFo->Count(); ++i) FFiFo->Items(i)->Reset();
}

void TRpEvaluator::DoAggregate() {
    TRpEvResult scratch;
    SetAggregate(true);
    try {
        if (FFiFo->AggregatesNoted()) {
            // Only the aggregate functions keep anything of the pass: each outermost one is
            // evaluated from its place, the rest of the expression (whose value is dropped) is
            // left alone.
            for (const int Start : FFiFo->AggregateStarts()) {
                FFiFo->SetCursor(Start);
                FFiFo->Get()->Value(FFiFo, scratch);
            }
        } else {
            FFiFo->StartNotingAggregates();
            Value(scratch);
            FFiFo->EndNotingAggregates(true);
        }
    } catch (...) {
        FFiFo->EndNotingAggregates(false);
        SetAggregate(false);
        throw;
    }
    SetAggregate(false);
}

void TRpEvaluator::Calculate(const String& StrExpr, TRpEvResult& Result) {
    Prepare(StrExpr);
    try {
        Value(Result);
    } catch (...) {
        UnPrepare();
        throw;
    }
    UnPrepare();
}

String TRpEvaluator::AsString() {
    TRpEvResult r;
    Value(r);
    return ResultAsText(r);
}

Integer TRpEvaluator::AsInteger() {
    TRpEvResult r;
    Value(r);
    if (r.Kind == resInt) return r.intResult;
    if (r.Kind == resDouble) return RoundToInteger(r.dblResult);
    throw Exception(QStringLiteral("Not a %s value"), {"numeric"});
}

double TRpEvaluator::AsFloat() {
    TRpEvResult r;
    Value(r);
    if (r.Kind == resInt) return r.intResult;
    if (r.Kind == resDouble) return r.dblResult;
    throw Exception(QStringLiteral("Not a %s value"), {"numeric"});
}

bool TRpEvaluator::AsBoolean() {
    TRpEvResult r;
    Value(r);
    if (r.Kind == resBool) return r.booResult;
    if (r.Kind == resString) {
        const String u = r.StringVal.toUpper();
        if (u == u"TRUE") return true;
        if (u == u"FALSE") return false;
    }
    throw Exception(QStringLiteral("Not a %s value"), {"boolean"});
}

Variant TRpEvaluator::AsVariant() {
    TRpEvResult r;
    Value(r);
    switch (r.Kind) {
        case resInt: return Variant(r.intResult);
        case resDouble: return Variant(r.dblResult);
        case resString: return Variant(r.StringVal);
        case resBool: return Variant(r.booResult);
        default: throw Exception(QStringLiteral("Error in expression : %s"), {r.StringVal});
    }
}

// ---- the compiler -----------------------------------------------------------------------------

void TRpEvaluator::PutError(const String& Message) { FFiFo->Put(New<TRpEvElementError>(Message)); }

void TRpEvaluator::ParseComparison(const String& Text, TRpEvResult& Result) {
    TParseDepth depth(FParseDepth);
    TScanState st;
    const int n = static_cast<int>(Text.size());
    for (int i = 0; i + 1 < n; ++i) {
        const QChar c = Text[i];
        st.Step(c);
        if (!st.TopLevel() || i < 1) continue;
        TRpEvOperator op;
        int len = 1;
        if (c == u'<') {
            if (Text[i + 1] == u'>') op = opUnequal, len = 2;
            else if (Text[i + 1] == u'=') op = opLessOrEqual, len = 2;
            else op = opLess;
        } else if (c == u'=') {
            op = opEqual;
        } else if (c == u'>') {
            if (Text[i + 1] == u'=') op = opGreaterOrEqual, len = 2;
            else op = opGreater;
        } else {
            continue;
        }
        FFiFo->Put(New<TRpEvElementOperator>(op));
        ParseSum(Text.left(i), Result);
        ParseSum(Text.mid(i + len), Result);
        return;
    }
    ParseSum(Text, Result);
}

void TRpEvaluator::ParseSum(const String& Text, TRpEvResult& Result) {
    TParseDepth depth(FParseDepth);
    TScanState st;
    const int n = static_cast<int>(Text.size());
    for (int i = 0; i + 1 < n; ++i) {
        const QChar c = Text[i];
        st.Step(c);
        if (!st.TopLevel() || i < 1) continue;
        if (c == u'+' || c == u'-') {
            const TRpEvOperator op = c == u'+' ? opPlus : opMinus;
            FFiFo->Put(New<TRpEvElementOperator>(op));
            ParseProduct(Text.left(i), Result);
            String right = Text.mid(i + 1);
            if (op == opMinus) right = SwapBinarySigns(right);
            ParseSum(right, Result);
            return;
        }
        if (c == u' ' && QStringView(Text).mid(i + 1, 3).compare(u"or ", Qt::CaseInsensitive) == 0) {
            FFiFo->Put(New<TRpEvElementOperator>(opOr));
            ParseProduct(Text.left(i + 1), Result);
            ParseSum(Text.mid(i + 3), Result);
            return;
        }
    }
    ParseProduct(Text, Result);
}

void TRpEvaluator::ParseProduct(const String& Text, TRpEvResult& Result) {
    TParseDepth depth(FParseDepth);
    TScanState st;
    const int n = static_cast<int>(Text.size());
    for (int i = 0; i + 1 < n; ++i) {
        const QChar c = Text[i];
        st.Step(c);
        if (!st.TopLevel() || i < 1) continue;
        if (c == u'*' || c == u'/') {
            const TRpEvOperator op = c == u'*' ? opMul : opDiv;
            FFiFo->Put(New<TRpEvElementOperator>(op));
            ParseFactor(Text.left(i), Result);
            String right = Text.mid(i + 1);
            if (op == opDiv) right = SwapTopLevelChars(right, u'*', u'/');
            ParseProduct(right, Result);
            return;
        }
        if (c == u' ' && QStringView(Text).mid(i + 1, 4).compare(u"and ", Qt::CaseInsensitive) == 0) {
            FFiFo->Put(New<TRpEvElementOperator>(opAnd));
            ParseFactor(Text.left(i + 1), Result);
            ParseProduct(Text.mid(i + 4), Result);
            return;
        }
    }
    ParseFactor(Text, Result);
}

void TRpEvaluator::ParseFactor(const String& AText, TRpEvResult& Result) {
    TParseDepth depth(FParseDepth);
    const String Text = TrimBlanks(AText);
    const int n = static_cast<int>(Text.size());
    if (n >= 3 && Text.left(3).toLower() == u"not") {
        FFiFo->Put(New<TRpEvElementNot>());
        ParseSum(Text.mid(3), Result);
        return;
    }
    const QChar c = n > 0 ? Text[0] : QChar();
    if (n > 0 && c == u'\'') {
        if (Text[n - 1] == u'\'') {
            TRpEvResult lit;
            lit.Kind = resString;
            lit.StringVal = n > 1 ? Text.mid(1, n - 2) : String();
            FFiFo->Put(New<TRpEvElementString>(lit));
        } else {
            PutError(Format(QStringLiteral("Missing %s"), {"'"}));
        }
    } else if (n > 0 && c == u'(') {
        if (Text[n - 1] == u')' && n > 1) ParseComparison(Text.mid(1, n - 2), Result);
        else PutError(Format(QStringLiteral("Missing %s"), {")"}));
    } else if (n > 0 && c == u'+') {
        ParseFactor(Text.mid(1), Result);
    } else if (n > 0 && c == u'-') {
        ParseSum(QStringLiteral("0-") + Text.mid(1), Result);
    } else if (n > 0 && IsDigit(c)) {
        ParseNumber(Text, Result);
    } else if (n > 0 && IsAsciiLetter(c)) {
        ParseNameOrCall(Text, Result);
    } else if (n > 0 && c == u'[') {
        if (Text[n - 1] == u']' && n > 1) ResolveName(Text.mid(1, n - 2), Result);
        else PutError(Format(QStringLiteral("Missing %s"), {"]"}));
    } else {
        PutError(Format(QStringLiteral("Error in expression : %s"), {Text}));
    }
}

void TRpEvaluator::ParseNumber(const String& Text, TRpEvResult& Result) {
    const int n = static_cast<int>(Text.size());
    int i = 0;
    while (i < n && IsDigit(Text[i])) ++i;
    const int digits = i;
    while (i < n && (IsDigit(Text[i]) || Text[i] == u'+' || Text[i] == u'-' || Text[i] == u'.' ||
                     Text[i] == u'E' || Text[i] == u'e'))
        ++i;
    const String error = Format(QStringLiteral("Illegal character in numeric contant \"%s\""), {Text});
    if (i < n) {
        PutError(error);
        return;
    }
    TRpEvResult v;
    if (digits == n) {
        Integer iv = 0;
        if (TryStrToInt(Text, iv)) {
            v.Kind = resInt;
            v.intResult = iv;
            FFiFo->Put(New<TRpEvElementConstant>(v));
            return;
        }
    }
    // The text of an expression always writes its fractions with a point, whatever the locale.
    static const TFormatSettings PointSettings = [] {
        TFormatSettings f = TFormatSettings::Create();
        f.DecimalSeparator = u'.';
        return f;
    }();
    Extended d = 0;
    // A constant beyond the range of the evaluator's numbers is no number either.
    if (!TextToFloat(Text, d, PointSettings) || !std::isfinite(static_cast<double>(d))) {
        PutError(error);
        return;
    }
    v.Kind = resDouble;
    v.dblResult = static_cast<double>(d);
    // A decimal written with at most four decimals (and no exponent) is exact in ten-thousandths:
    // 10.37 or 1.2 take part in exact sums and products.
    Currency c;
    if (std::fabs(d) < 9.0e14 && !Text.contains(u'e', Qt::CaseInsensitive) && Text.count(u'.') <= 1 &&
        (Text.indexOf(u'.') < 0 || Text.size() - Text.indexOf(u'.') - 1 <= 4) && TryStrToCurr(Text, c, PointSettings))
        SetCurrencyResult(v, c.Raw());
    FFiFo->Put(New<TRpEvElementConstant>(v));
    (void)Result;
}

void TRpEvaluator::ParseNameOrCall(const String& Text, TRpEvResult& Result) {
    const int p = static_cast<int>(Text.indexOf(u'('));
    if (p < 0) {
        ParseFunctionCall(Text, String(), Result);
    } else if (Text.endsWith(u')')) {
        ParseFunctionCall(Text.left(p), Text.mid(p + 1, Text.size() - p - 2), Result);
    } else {
        ParseFunctionCall(String(), String(), Result);
    }
}

namespace {
// 1-based position of the first argument separator outside quotes at depth 0, looking at all
// but the last character; 0 when there is none.
int FindArgumentSeparator(const String& Text, Char ArgumentSeparator) {
    bool quote = false;
    int depth = 0;
    for (int i = 0; i + 1 < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\'') quote = !quote;
        else if (!quote && c == u'(') ++depth;
        else if (!quote && c == u')') --depth;
        else if (!quote && depth == 0 && c == ArgumentSeparator) return i + 1;
    }
    return 0;
}
}  // namespace

void TRpEvaluator::ParseFunctionCall(const String& Name, const String& Args, TRpEvResult& Result) {
    const String upper = Name.toUpper();
    TRpEvElement* e = FContext.ResolvedLibrary()->GetFunction(upper);
    if (e->InheritsFrom(TRpEvElementError::StaticClass())) {
        if (Args.isEmpty()) {
            e->Free();
            ResolveName(upper, Result);
        } else {
            FFiFo->Put(e);
        }
        return;
    }
    FFiFo->Put(e);
    const Char separator = FContext.ResolvedSeparator();
    String rest = Args;
    for (;;) {
        const int p = FindArgumentSeparator(rest, separator);
        if (p > 0) {
            ParseComparison(rest.left(p - 1), Result);
            rest.remove(0, p);
        } else {
            if (!rest.isEmpty()) ParseComparison(rest, Result);
            break;
        }
    }
    FFiFo->Put(New<TRpEvElementArgumentEnd>());
}

void TRpEvaluator::ResolveName(const String& Name, TRpEvResult& Result) {
    if (!FDataSets) {
        ResolveInEnvironment(Name, Result);
        return;
    }
    const int dot = static_cast<int>(Name.indexOf(u'.'));
    const String dsPart = dot >= 0 ? Name.left(dot).toUpper() : String();
    const String fieldPart = (dot >= 0 ? Name.mid(dot + 1) : Name).toUpper();
    TField* field = nullptr;
    // Datasets that are closed and have no field objects yet: their fields exist only once they
    // open, perhaps after the run has begun.
    std::vector<TDataSet*> later;
    for (int i = 0; i < FDataSets->Count() && !field; ++i) {
        TDataSet* ds = FDataSets->Items(i);
        if (!ds) continue;
        const bool match = dsPart.isEmpty() || ds->Name().toUpper() == dsPart;
        if (match) field = ds->FindField(fieldPart);
        if (match && !field && !ds->Active() && ds->FieldCount() == 0) later.push_back(ds);
        if (!dsPart.isEmpty() && match) break;
    }
    if (field) {
        FFiFo->Put(New<TRpEvElementDataField>(field));
        return;
    }
    TRpEvElement* e = EnvironmentElement(Name);
    // A name the environments do not know either may be a field of a dataset that opens later.
    if (!later.empty() && e->InheritsFrom(TRpEvElementError::StaticClass())) {
        e->Free();
        e = New<TRpEvElementLateField>(later, fieldPart, Name);
    }
    FFiFo->Put(e);
}

TRpEvElement* TRpEvaluator::EnvironmentElement(const String& Name) {
    TRpEvElement* e = nullptr;
    if (FEnvironment) {
        e = FEnvironment->Element(Name);
        if (e->InheritsFrom(TRpEvElementError::StaticClass())) {
            e->Free();
            e = nullptr;
        }
    }
    if (!e) e = (FPreparedShared ? FPreparedShared : FContext.ResolvedEnvironment())->Element(Name);
    return e;
}

void TRpEvaluator::ResolveInEnvironment(const String& Name, TRpEvResult&) { FFiFo->Put(EnvironmentElement(Name)); }

// Out of line: each class's vtable and typeinfo have their home in this library.
TRpEvElementArgumentEnd::~TRpEvElementArgumentEnd() = default;

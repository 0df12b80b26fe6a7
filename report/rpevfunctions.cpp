// The function registry, the function element protocol, the built-in functions and the start of
// the expression unit (the registry, the built-ins, the additional functions and the global
// environment, made together on first use and freed at the end of the process).
#include "report/rpevfunctions.h"

#include "platform/gui/forms.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"
#include "report/rpevenvironment.h"
#include "report/rpevextra.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

// ---- the unit ---------------------------------------------------------------------------------

thread_local bool EnvironmentUnpreparing = false;

namespace {

const char* const BuiltInVendor = "Sdelka report engine";

// Set last in StartUnit with release order, so a thread that reads true with acquire order also
// sees the finished registry and environment without taking the lock.
std::atomic<bool> GStarted{false};
// True while the start runs. It needs no atomic because it is read and written only under the lock
// in StartUnit.
bool GStarting = false;
TRpFunctionLibrary* GLibrary = nullptr;
TRpEvEnvironment* GGlobalEnvironment = nullptr;

void RegisterBuiltInFunctions();

// Frees the environment and the registry at the end of the process. The entries' evaluators
// unprepare while the environment goes: they find no global environment to report to.
struct TRpEvUnitEnd {
    // Each pointer is cleared before its object is freed, so code that runs during the destruction
    // gets nullptr instead of a half-destroyed object. The environment goes first, while the
    // registry still stands. GStarted stays true, so a later call does not build the unit again
    // but gets nullptr.
    ~TRpEvUnitEnd() {
        TRpEvEnvironment* env = GGlobalEnvironment;
        GGlobalEnvironment = nullptr;
        if (env) env->Free();
        TRpFunctionLibrary* lib = GLibrary;
        GLibrary = nullptr;
        if (lib) lib->Free();
    }
};

// The start of the expression unit, once per process: the registry, the built-in functions, the
// additional functions, the global environment. The registrations reach the registry through
// GlobalFunctionLibrary while the start is under way.
void StartUnit() {
    if (GStarted.load(std::memory_order_acquire)) return;
    // The mutex is recursive because the registrations below come back into StartUnit on the same
    // thread through GlobalFunctionLibrary; a plain mutex would deadlock there. Other threads wait
    // here until the start is complete.
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Two cases leave here: a thread that waited for the lock finds GStarted set, and a nested
    // call from a registration finds GStarting set and goes on to use the registry already in
    // GLibrary.
    if (GStarted.load(std::memory_order_relaxed) || GStarting) return;
    GStarting = true;
    // A local static, so its destructor is scheduled only if the unit was really started.
    static TRpEvUnitEnd end;
    EnvironmentUnpreparing = false;
    ArgumentSeparator = u',';
    // Must be set before the registrations, which fetch it through GlobalFunctionLibrary.
    GLibrary = New<TRpFunctionLibrary>();
    RegisterBuiltInFunctions();
    RegisterAdditionalFunctions();
    // Filled through the local pointer and published only when complete; until then
    // GlobalEnvironment and GlobalEnvironmentIfCreated answer nullptr.
    TRpEvEnvironment* env = New<TRpEvEnvironment>();
    // Read once for both constants, so the start time and the start date belong to the same moment
    // even around midnight. The quotes put around each value make it a text in an expression.
    const TDateTime now = Now();
    env->AddFunction(QStringLiteral("AppStartTime"), u'\'' + FormatDateTime(FormatSettings.LongTimeFormat, now) + u'\'');
    env->AddFunction(QStringLiteral("AppStartDate"), u'\'' + FormatDateTime(FormatSettings.ShortDateFormat, now) + u'\'');
    env->AddFunction(QStringLiteral("AppName"), u'\'' + (Application ? Application->Title() : String()) + u'\'');
    GGlobalEnvironment = env;
    GStarting = false;
    GStarted.store(true, std::memory_order_release);
}

}  // namespace

// Starts the unit on first use. Called from within the start, it returns the registry still being
// filled.
TRpFunctionLibrary* GlobalFunctionLibrary() {
    StartUnit();
    return GLibrary;
}

// Starts the unit on first use. A call made from within the start itself returns nullptr, as the
// environment is published at its end.
TRpEvEnvironment* GlobalEnvironment() {
    StartUnit();
    return GGlobalEnvironment;
}

// Never starts the unit, so it can be asked before the first use and during the shutdown, when the
// answer is nullptr.
TRpEvEnvironment* GlobalEnvironmentIfCreated() { return GGlobalEnvironment; }

// The first call from anywhere starts the unit, so the built-in functions are already in the
// registry when an outside registration is added.
void RegisterExprFunction(TRpLibraryItemClass Item, const String& Name, const String& Description,
                          const String& Vendor, const String& Data) {
    GlobalFunctionLibrary()->Add(Item, Name, Description, Vendor, Data);
}

// ---- the registry -----------------------------------------------------------------------------

TRpLibrary::TRpLibrary() : Entries(NewOwned<TStringList>(true)) {}

TRpLibrary::~TRpLibrary() = default;

// The name is kept twice: as the list's text, which GetFunction searches, and inside the entry
// itself.
void TRpLibrary::Add(TRpLibraryItemClass aItem, const String& AName, const String& ADescription,
                     const String& AVendor, const String& AData) {
    Entries->AddObject(AName, New<TRpLibraryEntry>(aItem, AName, ADescription, AVendor, AData));
}

// The unchecked cast relies on every object in the list being a TRpLibraryEntry, as Add stores
// them.
TRpLibraryEntry* TRpLibrary::GetEntry(int Index) { return static_cast<TRpLibraryEntry*>(Entries->Objects(Index)); }

// Makes a new element on each call, so two SUMs in one expression each keep their own total. An
// unknown name does not give nullptr but an error element carrying the message.
TRpEvElement* TRpFunctionLibrary::GetFunction(const String& Name) {
    const int i = Entries->IndexOf(Name);
    if (i >= 0) {
        TObject* o = GetEntry(i)->Item()->Create();
        if (auto* e = dynamic_cast<TRpEvElement*>(o)) return e;
        // The registered class is not an expression element: the object is dropped and the name is
        // treated as unknown.
        if (o) o->Free();
    }
    return New<TRpEvElementError>(Format(QStringLiteral("Unknown function : %s"), {Name}));
}

// ---- the function element ---------------------------------------------------------------------

void SetEmptyErrorResult(TRpEvResult& Result) { SetErrorResult(String(), Result); }

// Reads elements from the queue up to this function's end marker, or to the end of the queue.
// Evaluating an element takes its own arguments from the same queue, so a nested function consumes
// its own marker and the first one seen here belongs to this function.
void TRpEvElementFunction::CollectArguments(TRpFiFo* FiFo) {
    // Every argument starts from an empty result, as the functions read the text of a result of
    // any kind (UPPER of a number answers with it as its error).
    ArgList.clear();
    for (;;) {
        TRpEvElement* e = FiFo->Get();
        if (!e || e->IsArgumentEnd()) break;
        TRpEvResult r;
        e->Value(FiFo, r);
        ArgList.push_back(std::move(r));
    }
}

// Collects the arguments, lets the function accumulate them if this is an aggregating pass, then
// asks for the result. Accumulating comes first, so the result includes the current values: SUM
// over 10 and then 5 answers 10 and then 15. In any other pass the total is read without being
// changed.
void TRpEvElementFunction::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    // Decided once, before EnterAggregate, so that the enter and leave calls stay paired.
    const bool Accumulates = FIsAggreg && FiFo->Aggreg();
    if (Accumulates) FiFo->EnterAggregate();
    CollectArguments(FiFo);
    if (Accumulates) FiFo->LeaveAggregate();
    try {
        if (FiFo->Aggreg()) Aggregate();
        Calculate(Result);
    } catch (...) {
        // The arguments are released on a raised exception too, so none are left over for the next
        // evaluation.
        ReleaseArguments();
        throw;
    }
    ReleaseArguments();
}

// A function that does not override this answers with an error without a message.
void TRpEvElementFunction::Calculate(TRpEvResult& Result) { SetEmptyErrorResult(Result); }

// ---- built-in functions -----------------------------------------------------------------------

namespace {

bool IsNumeric(const TRpEvResult& R) { return R.Kind == resInt || R.Kind == resDouble; }
// Reads dblResult for every kind but an integer, so callers check IsNumeric first.
double NumberOf(const TRpEvResult& R) { return R.Kind == resInt ? R.intResult : R.dblResult; }

void WrongArguments(const char* Name, TRpEvResult& Result) {
    SetErrorResult(Format(QStringLiteral("Wrong arguments for %s"), {Name}), Result);
}

// UPPER, LOWER and PRETTY: one text argument.
template <class F>
void CaseFunction(const std::vector<TRpEvResult>& Args, const char* Name, F Map, TRpEvResult& Result) {
    if (Args.size() != 1) {
        SetErrorResult(Format(QStringLiteral("Missing argument for %s"), {Name}), Result);
        return;
    }
    if (Args[0].Kind != resString) {
        // The argument's text becomes the error message. When the argument is itself an error, its
        // message is thus passed on instead of being replaced.
        SetErrorResult(Args[0].StringVal, Result);
        return;
    }
    SetStringResult(Result, Map(Args[0].StringVal));
}

}  // namespace

void TRpEvTrue::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 0) return SetErrorResult(QStringLiteral("Too many arguments"), Result);
    Result.Kind = resBool;
    Result.booResult = true;
}

void TRpEvFalse::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 0) return SetErrorResult(QStringLiteral("Too many arguments"), Result);
    Result.Kind = resBool;
    Result.booResult = false;
}

// All three arguments have been evaluated by now, so an aggregate in the branch not taken has
// accumulated as well, and an error there does no harm. A condition that is not boolean, an error
// included, gives the wrong arguments message.
void TRpEvIfFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 3 || Arg(0).Kind != resBool) return WrongArguments("IF", Result);
    // The arguments are released after the call: the chosen one is moved, not copied.
    Result = std::move(ArgList[Arg(0).booResult ? 1 : 2]);
}

void TRpEvTypeOfFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 1) return WrongArguments("TypeOf", Result);
    // Indexed by the result kind, so the order must follow the order of the kinds up to resError.
    // An error argument is answered with the text ERROR and is not passed on.
    static const char* const Names[] = {"INTEGER", "FLOAT", "STRING", "BOOLEAN", "ERROR"};
    const int k = Arg(0).Kind <= resError ? Arg(0).Kind : resError;
    SetStringResult(Result, QString::fromLatin1(Names[k]));
}

void TRpEvIntFunction::Calculate(TRpEvResult& Result) {
    // A float outside the range of a whole number is refused before the conversion, which could
    // not represent it.
    if (ArgCount() != 1 || !IsNumeric(Arg(0)) || (Arg(0).Kind == resDouble && !FitsWholeNumber(Arg(0).dblResult)))
        return WrongArguments("INT", Result);
    Result.Kind = resInt;
    Result.intResult = Arg(0).Kind == resInt ? Arg(0).intResult
                                             : TruncToInteger(Arg(0).dblResult);
}

void TRpEvFracFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 1 || !IsNumeric(Arg(0))) return SetEmptyErrorResult(Result);
    Result.Kind = resDouble;
    // Truncation goes towards zero, so the fraction keeps the sign: -2.75 gives -0.75.
    Result.dblResult = Arg(0).Kind == resInt ? 0.0 : Arg(0).dblResult - std::trunc(Arg(0).dblResult);
}

void TRpEvSQRTFunction::Calculate(TRpEvResult& Result) {
    // The kind is tested before the sign, as NumberOf has a meaning only for numbers.
    if (ArgCount() != 1 || !IsNumeric(Arg(0)) || NumberOf(Arg(0)) < 0)
        return SetErrorResult(QStringLiteral("Invalid argument to SQRT function"), Result);
    Result.Kind = resDouble;
    Result.dblResult = std::sqrt(NumberOf(Arg(0)));
}

// Floats are rounded, not truncated, before the division, while the quotient is cut towards zero:
// DIV(7.6, 3) divides 8 by 3 and gives 2.
void TRpEvDivFunction::Calculate(TRpEvResult& Result) {
    auto whole = [](const TRpEvResult& R) { return R.Kind == resInt || (R.Kind == resDouble && FitsWholeNumber(R.dblResult)); };
    if (ArgCount() != 2 || !whole(Arg(0)) || !whole(Arg(1))) return WrongArguments("DIV", Result);
    auto value = [](const TRpEvResult& R) -> Integer {
        return R.Kind == resInt ? R.intResult : RoundToInteger(R.dblResult);
    };
    const Integer x = value(Arg(0)), y = value(Arg(1));
    // Tested after the rounding, so a divisor such as 0.3, which becomes 0, is caught here too.
    if (y == 0) return SetErrorResult(QStringLiteral("Division by Zero"), Result);
    Result.Kind = resInt;
    // The one quotient that does not fit wraps, as the other integer operations do.
    Result.intResult = (x == std::numeric_limits<Integer>::min() && y == -1) ? x : x / y;
}

void TRpEvStrFunction::Calculate(TRpEvResult& Result) {
    // Booleans pass and are converted as numbers are; a text is refused, and an error loses its
    // own message to this one.
    if (ArgCount() != 1 || Arg(0).Kind == resString || Arg(0).Kind == resError)
        return SetErrorResult(QStringLiteral("Conversion error"), Result);
    SetStringResult(Result, ResultAsText(Arg(0)));
}

void TRpEvUpperFunction::Calculate(TRpEvResult& Result) {
    CaseFunction(ArgList, "UPPER", [](const String& s) { return AnsiUpperCase(s); }, Result);
}

void TRpEvLowerFunction::Calculate(TRpEvResult& Result) {
    CaseFunction(ArgList, "LOWER", [](const String& s) { return AnsiLowerCase(s); }, Result);
}

// Only the start of the whole text is raised, not each word: "NEW YORK" becomes "New york".
void TRpEvPrettyFunction::Calculate(TRpEvResult& Result) {
    CaseFunction(ArgList, "PRETTY", [](const String& s) {
        if (s.isEmpty()) return s;
        // A character outside the basic plane takes two code units: both belong to the head.
        const int head = (s.size() > 1 && s[0].isHighSurrogate()) ? 2 : 1;
        return AnsiUpperCase(s.left(head)) + AnsiLowerCase(s.mid(head));
    }, Result);
}

// Reads the clock at each evaluation, unlike AppStartTime, which stays fixed from the start of the
// unit.
void TRpEvTimeFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 0) return SetEmptyErrorResult(Result);
    SetStringResult(Result, FormatDateTime(FormatSettings.LongTimeFormat, Now()));
}

void TRpEvDateFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 0) return SetEmptyErrorResult(Result);
    SetStringResult(Result, FormatDateTime(FormatSettings.ShortDateFormat, Now()));
}

// Positions count from 1 in UTF-16 code units. A start below 1 is taken as 1 with the length
// unchanged, so COPY('hello', -3, 2) gives "he". A start past the end or a length of 0 or less
// gives an empty text, not an error.
void TRpEvCopyFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 3 || Arg(0).Kind != resString || Arg(1).Kind != resInt || Arg(2).Kind != resInt)
        return SetEmptyErrorResult(Result);
    const String& x = Arg(0).StringVal;
    const Int64 n = x.size();
    // Held in 64 bits so that the start plus the length cannot overflow when both are large.
    Int64 st = Arg(1).intResult, len = Arg(2).intResult;
    if (st == 0) st = 1;
    // Never cut a character outside the basic plane in half.
    if (st >= 1 && st <= n && x[st - 1].isLowSurrogate() && len > 0) {
        // The start falls on the second half of a pair. It moves past it and the length shrinks by
        // one, so the end of the piece stays where it was asked for.
        ++st;
        --len;
    }
    // The position of the last unit asked for. If that is the first half of a pair, its other half
    // would be cut off, so the piece ends one unit earlier.
    const Int64 last = (st < 1 ? 1 : st) + len - 1;
    if (len > 0 && last >= 1 && last <= n && x[last - 1].isHighSurrogate()) --len;
    if (st < 1) st = 1;
    if (st > n || len <= 0) return SetStringResult(Result, String());
    // The length is limited to what remains: with 5 units, start 4 and length 10, two units are
    // returned.
    SetStringResult(Result, x.mid(static_cast<qsizetype>(st - 1), static_cast<qsizetype>(std::min<Int64>(len, n - st + 1))));
}

void TRpEvFormatNumericFunction::Calculate(TRpEvResult& Result) {
    if (ArgCount() != 2 || Arg(0).Kind != resString || !IsNumeric(Arg(1))) return SetEmptyErrorResult(Result);
    const String& mask = Arg(0).StringVal;
    try {
        // Only a float with "%m" in the mask is formatted as money by Format. An integer goes to
        // FormatFloat whatever the mask says.
        if (Arg(1).Kind == resDouble && mask.contains(QStringLiteral("%m")))
            SetStringResult(Result, Format(mask, {static_cast<Extended>(Arg(1).dblResult)}));
        else
            SetStringResult(Result, FormatFloat(mask, static_cast<Extended>(NumberOf(Arg(1)))));
    } catch (const Exception&) {
        // A mask the formatting routines reject becomes an error result, so the exception does not
        // leave the function.
        SetErrorResult(QStringLiteral("Invalid format or value specified"), Result);
    }
}

// ---- aggregates -------------------------------------------------------------------------------

TRpEvSumFunction::TRpEvSumFunction() { FIsAggreg = true; }

// Lowers the flag only; the next Aggregate sets up the sums afresh, and until then Calculate
// answers 0.
void TRpEvSumFunction::Reset() { ResAssigned = false; }

// Adds to the float sum while FCompensation gathers what rounding drops. With 1e16 in the sum,
// adding 1 leaves 1e16 and puts 1 into the compensation; adding -1e16 then leaves 0, and SumValue
// adds the two to the correct 1.
void TRpEvSumFunction::AddFloat(double Value) {
    if (FExact) {
        // The exact sum ends: go on as a float, keeping what the double of it leaves out.
        const long double exact = static_cast<long double>(FRawSum) / Currency::Scale;
        FFloatSum = static_cast<double>(exact);
        FCompensation = static_cast<double>(exact - FFloatSum);
        FExact = false;
    }
    // Neumaier's compensated sum.
    const double t = FFloatSum + Value;
    // The lost part is worked out from the operand with the larger magnitude, as it is the smaller
    // one whose low digits disappear.
    if (std::fabs(FFloatSum) >= std::fabs(Value)) FCompensation += (FFloatSum - t) + Value;
    else FCompensation += (Value - t) + FFloatSum;
    FFloatSum = t;
}

// The first value after a reset fixes the kind of the total, and later values are added in that
// kind. Once the total is an error, nothing but a reset brings it back.
void TRpEvSumFunction::Aggregate() {
    if (ArgCount() != 1) {
        SumResult.Kind = resError;
        return;
    }
    const TRpEvResult& v = Arg(0);
    // A value that could not be computed (a division by zero, an unknown name) leaves the total
    // unknown: the sum says that error until it is reset, rather than print a total without it.
    if (v.Kind == resError) {
        // The first error stays, so the message shown is that of the value that broke the total.
        if (!ResAssigned || SumResult.Kind != resError) SumResult = v;
        ResAssigned = true;
        return;
    }
    if (!ResAssigned) {
        SumResult = TRpEvResult();
        // Only a number can begin a sum; a text or a boolean as the first value makes the total an
        // error.
        SumResult.Kind = IsNumeric(v) ? v.Kind : resError;
        FWholeSum = v.Kind == resInt ? v.intResult : 0;
        // ExactCurrency fills FRawSum when the value has an exact currency form. The sum then runs
        // in whole currency units, free of binary rounding.
        FExact = v.Kind == resDouble && ExactCurrency(v, FRawSum);
        FFloatSum = FExact ? 0.0 : v.dblResult;
        FCompensation = 0.0;
    } else if (SumResult.Kind == resInt || SumResult.Kind == resDouble) {
        if (IsNumeric(v)) {
            // A whole total stays whole, so a float is rounded before it is added: 1 and then 2.6
            // gives 4, while 2.6 and then 1 gives 3.6. An exact total stays exact as long as the
            // values have a currency form; the first one without it sends the sum through AddFloat
            // for good.
            Int64 raw = 0;
            if (SumResult.Kind == resInt && v.Kind == resDouble && !FitsWholeNumber(v.dblResult))
                SumResult.Kind = resError;  // no whole number: the total is lost
            else if (SumResult.Kind == resInt)
                FWholeSum += v.Kind == resInt ? v.intResult : RoundToInteger(v.dblResult);
            else if (!(FExact && ExactCurrency(v, raw) && !__builtin_add_overflow(FRawSum, raw, &FRawSum)))
                AddFloat(NumberOf(v));
        } else if (v.Kind == resString) {
            // A text among the numbers makes the total an error; a boolean is passed over.
            SumResult.Kind = resError;
        }
    }
    ResAssigned = true;
}

void TRpEvSumFunction::SumValue(TRpEvResult& Result) const {
    // Copied first, so that an error total keeps its kind and message; for numbers the running sum
    // then replaces the value.
    Result = SumResult;
    if (SumResult.Kind == resInt) {
        SetWholeResult(Result, FWholeSum);
    } else if (SumResult.Kind == resDouble) {
        if (FExact) {
            SetCurrencyResult(Result, FRawSum);
        } else {
            Result.dblResult = FFloatSum + FCompensation;
            // The float total is not an exact currency amount, so the result must not be marked as
            // one.
            Result.curValid = false;
        }
    }
}

// The total before it is narrowed to a result, for the division in AVERAGE. Meaningful only while
// SumResult is a number, which the caller checks.
long double TRpEvSumFunction::SumAsFloat() const {
    if (SumResult.Kind == resInt) return static_cast<long double>(FWholeSum);
    if (FExact) return static_cast<long double>(FRawSum) / Currency::Scale;
    return static_cast<long double>(FFloatSum) + FCompensation;
}

void TRpEvSumFunction::Calculate(TRpEvResult& Result) {
    if (ResAssigned) {
        SumValue(Result);
    } else {
        // No value since the reset: the sum is the integer 0.
        Result.Kind = resInt;
        Result.intResult = 0;
    }
}

TRpEvAverageFunction::TRpEvAverageFunction() {
    aResult.Kind = resInt;
    aResult.intResult = 0;
}

// Here the empty average is the float 0, whereas a newly made element starts with the integer 0.
void TRpEvAverageFunction::Reset() {
    TRpEvSumFunction::Reset();
    aResult = TRpEvResult();
    aResult.Kind = resDouble;
    aResult.dblResult = 0.0;
    Count = 0;
    FIsAggreg = true;
}

// Lets SUM take the value, then works out the average again for each value, so Calculate only has
// to hand it out.
void TRpEvAverageFunction::Aggregate() {
    TRpEvSumFunction::Aggregate();
    ++Count;
    aResult = TRpEvResult();
    if (SumResult.Kind == resInt || SumResult.Kind == resDouble) {
        aResult.Kind = resDouble;
        // The division is done in floating point even for a whole total: 1 and 2 average 1.5.
        aResult.dblResult = static_cast<double>(SumAsFloat() / Count);
    } else {
        aResult = SumResult;  // the sum's error, with its message
        aResult.Kind = resError;
    }
}

void TRpEvAverageFunction::Calculate(TRpEvResult& Result) { Result = aResult; }

namespace {
// -1, 0, 1 as V compares with the stored value S; 2 when they cannot be compared.
int CompareToStored(const TRpEvResult& V, const TRpEvResult& S) {
    switch (S.Kind) {
        case resInt: case resDouble: {
            if (!IsNumeric(V)) return 2;
            const double a = NumberOf(V), b = NumberOf(S);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        case resString: {
            if (V.Kind != resString) return 2;
            const int c = CompareStr(V.StringVal, S.StringVal);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case resBool:
            if (V.Kind != resBool) return 2;
            return V.booResult == S.booResult ? 0 : (V.booResult ? 1 : -1);
        default:
            // A stored error compares with nothing, which is what keeps it in place until the
            // reset.
            return 2;
    }
}

// Keeps the stored kind and changes only the value: after 3, a new maximum of 4.6 is stored as the
// integer 5. V must have passed CompareToStored, which guarantees that its kind suits S.
void TakeValue(const TRpEvResult& V, TRpEvResult& S) {
    switch (S.Kind) {
        case resInt:
            // a float with no whole number loses the extreme
            if (V.Kind == resDouble && !FitsWholeNumber(V.dblResult)) S.Kind = resError;
            else S.intResult = V.Kind == resInt ? V.intResult : RoundToInteger(V.dblResult);
            break;
        case resDouble: S.dblResult = NumberOf(V); break;
        case resString: S.StringVal = V.StringVal; break;
        default: S.booResult = V.booResult; break;
    }
}

// MAX (Sign 1) and MIN (Sign -1).
void AggregateExtreme(const std::vector<TRpEvResult>& Args, int Sign, TRpEvResult& Stored, bool& Assigned) {
    if (Args.size() != 1) {
        Stored.Kind = resError;
        return;
    }
    const TRpEvResult& v = Args[0];
    // The first value is taken whole, so its kind governs all later comparisons; an error is
    // stored in the same way.
    if (!Assigned) {
        Stored = v;
        Assigned = true;
        return;
    }
    // a value that could not be computed leaves the extreme unknown (its error stays until reset)
    if (v.Kind == resError && Stored.Kind != resError) {
        Stored = v;
        return;
    }
    const int c = CompareToStored(v, Stored);
    // Only a strictly better value replaces the stored one; on a tie the earlier value stays.
    if (c == Sign) TakeValue(v, Stored);
}

// With no value since the reset the answer is the integer 0, as for SUM.
void CalculateExtreme(const TRpEvResult& Stored, bool Assigned, TRpEvResult& Result) {
    if (Assigned) {
        Result = Stored;
    } else {
        Result.Kind = resInt;
        Result.intResult = 0;
    }
}
}  // namespace

TRpEvMaxFunction::TRpEvMaxFunction() { FIsAggreg = true; }
// The old extreme remains in MaxResult but is not read again: the flag makes the next value
// overwrite it.
void TRpEvMaxFunction::Reset() { ResAssigned = false; }
void TRpEvMaxFunction::Aggregate() { AggregateExtreme(ArgList, 1, MaxResult, ResAssigned); }
void TRpEvMaxFunction::Calculate(TRpEvResult& Result) { CalculateExtreme(MaxResult, ResAssigned, Result); }

TRpEvMinFunction::TRpEvMinFunction() { FIsAggreg = true; }
void TRpEvMinFunction::Reset() { ResAssigned = false; }
void TRpEvMinFunction::Aggregate() { AggregateExtreme(ArgList, -1, MinResult, ResAssigned); }
void TRpEvMinFunction::Calculate(TRpEvResult& Result) { CalculateExtreme(MinResult, ResAssigned, Result); }

TRpEvCountFunction::TRpEvCountFunction() { FIsAggreg = true; }

void TRpEvCountFunction::Reset() { FCount = 0; }

// Replaces the common protocol, as COUNT has nothing to accumulate but the passes themselves. An
// aggregating pass raises the count before answering, so the third one gives 3; other passes only
// read it.
void TRpEvCountFunction::Value(TRpFiFo* FiFo, TRpEvResult& Result) {
    if (FiFo->Aggreg()) FiFo->EnterAggregate();
    // Needed even though no argument is wanted: it takes the elements up to the end marker off the
    // queue, which the enclosing function would otherwise read as its own.
    CollectArguments(FiFo);
    if (FiFo->Aggreg()) FiFo->LeaveAggregate();
    if (ArgCount() == 0) {
        if (FiFo->Aggreg()) ++FCount;
        Result.Kind = resInt;
        Result.intResult = FCount;
    } else {
        // With an argument the count does not move, and the answer is an error in every pass.
        SetErrorResult(QStringLiteral("COUNT - ") + QStringLiteral("Too many arguments"), Result);
    }
    ReleaseArguments();
}

// ---- registration -----------------------------------------------------------------------------

namespace {
// Passes the class itself, from which GetFunction creates the elements. Syntax and description are
// joined into one text with the bar at the end of the syntax between them, as in "STR(<X>)|Convert
// a numeric <X> to a string".
template <class T>
void Reg(const char* Name, const char* Data, const char* Syntax, const char* Description) {
    RegisterExprFunction(T::StaticClass(), QString::fromLatin1(Name),
                         QString::fromLatin1(Syntax) + QString::fromLatin1(Description),
                         QString::fromLatin1(BuiltInVendor), QString::fromLatin1(Data));
}

// Runs inside StartUnit, after GLibrary is set. Each class listed must derive from TRpEvElement,
// or GetFunction will report its name as unknown.
void RegisterBuiltInFunctions() {
    Reg<TRpEvIfFunction>("IF", "5BVV", "IF(<Exp>, <X>, <Y>)|", "Returns <X> or <Y> depending on the boolean expression <Exp>");
    Reg<TRpEvStrFunction>("STR", "7N", "STR(<X>)|", "Convert a numeric <X> to a string");
    Reg<TRpEvUpperFunction>("UPPER", "7S", "UPPER(<X>)|", "Converts a string to upper case letters");
    Reg<TRpEvLowerFunction>("LOWER", "7S", "LOWER(<X>)|", "Converts a string to lower case letters");
    Reg<TRpEvPrettyFunction>("PRETTY", "7S", "PRETTY(<X>)|", "Makes the first character upper case and the rest lower case");
    Reg<TRpEvTimeFunction>("TIME", "1", "TIME|", "Return current time as a string");
    Reg<TRpEvDateFunction>("DATE", "1", "DATE|", "Return current date as a string");
    Reg<TRpEvCopyFunction>("COPY", "7SNN", "COPY(<X>, <St>,<Len>)|", "Returns a substring of string X");
    Reg<TRpEvSumFunction>("SUM", "3N", "SUM(<X>)|", "Sums the numeric <X>");
    Reg<TRpEvCountFunction>("COUNT", "3", "COUNT|", "Increments for each iteration");
    Reg<TRpEvMaxFunction>("MAX", "3V", "MAX(<X>)|", "Returns the highest <X>");
    Reg<TRpEvMinFunction>("MIN", "3V", "MIN(<X>)|", "Returns the lowest <X>");
    Reg<TRpEvAverageFunction>("AVERAGE", "3N", "AVERAGE(<X>)|", "Returns the average of numeric <X>");
    Reg<TRpEvTrue>("TRUE", "5", "TRUE|", "boolean value");
    Reg<TRpEvFalse>("FALSE", "5", "FALSE|", "boolean value");
    Reg<TRpEvIntFunction>("INT", "2N", "INT(<X>)|", "Returns the integer part of <X>");
    Reg<TRpEvFracFunction>("FRAC", "2N", "FRAC(<X>)|", "Returns the fractional part of <X>");
    Reg<TRpEvSQRTFunction>("SQRT", "2N", "SQRT(<X>)|", "Returns square root of <X>");
    Reg<TRpEvDivFunction>("DIV", "2NN", "DIV(<X>, <Y>) | ", "Integer division of <X> by <Y>");
    Reg<TRpEvTypeOfFunction>("TYPEOF", "6N", "TYPEOF(<Exp>)|", "Returns the data type of <Exp>");
    Reg<TRpEvFormatNumericFunction>("FORMATNUMERIC", "7SN", "FORMATNUMERIC(<F>,<N>)|", "Formats numeric <N> using the mask in <F>");
}
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TRpFunctionLibrary::~TRpFunctionLibrary() = default;
TRpLibraryEntry::~TRpLibraryEntry() = default;

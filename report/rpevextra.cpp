// The additional expression functions.
#include "report/rpevextra.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/registry.h"
#include "platform/rtl/sysutils.h"

#include <cmath>
#include <stdexcept>
#include <limits>

namespace {

const char* const ExtraVendor = "Sdelka report engine extras";

// Arguments are accepted by their exact kind: a number is not turned into text, and a double such
// as 3.0 does not count as an integer.
bool IsText(const TRpEvResult& R) { return R.Kind == resString; }
bool IsInt(const TRpEvResult& R) { return R.Kind == resInt; }

void SetInt(TRpEvResult& Result, Integer V) {
    Result.Kind = resInt;
    Result.intResult = V;
}

// Runs Body over a fresh error result; an exception inside leaves the error.
template <class F>
void Guarded(TRpEvResult& Result, F Body) {
    SetEmptyErrorResult(Result);
    // Body fills a separate result that is copied only at the end, so an exception halfway leaves
    // no partly written value. A Body that returns without setting r yields the error, which is
    // how the functions below refuse bad arguments.
    TRpEvResult r;
    SetEmptyErrorResult(r);
    try {
        Body(r);
    } catch (...) {
        // Conversion routines such as StrToInt and StrToDateTime report bad text by raising, and
        // this turns it into an error result in the report.
        return;
    }
    Result = r;
}

// The components owned by the open forms (and, with DataModules, the data modules) in the
// screen's order.
template <class F>
TComponent* FindOwned(bool DataModules, F Accept) {
    if (!Screen) return nullptr;
    // Only the components directly owned by Root are looked at; what those own in turn is not
    // searched. The first one accepted wins.
    auto search = [&Accept](TComponent* Root) -> TComponent* {
        if (!Root) return nullptr;
        for (int i = 0; i < Root->ComponentCount(); ++i)
            if (TComponent* c = Root->Components(i); Accept(c)) return c;
        return nullptr;
    };
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (TComponent* c = search(Screen->Forms(i))) return c;
    // Data modules come after all the forms, so a match on a form takes precedence over one in a
    // data module.
    if (DataModules)
        for (int i = 0; i < Screen->DataModuleCount(); ++i)
            if (TComponent* c = search(Screen->DataModules(i))) return c;
    return nullptr;
}

// Day numbers without the 16-bit cut, for range checks.
Int64 DayNumber64(Int64 d, Int64 m, Int64 y) {
    // Day 0 is 1 January 1900, so January covers 0 to 30 and February 31 to 58. These two months
    // are answered directly because the March-based year used below would be -1 for them.
    if (y == 1900 && m == 1) return d - 1;
    if (y == 1900 && m == 2) return d + 30;
    // Years are counted from March, which puts the leap day at the very end: March is month 0, and
    // January and February are months 10 and 11 of the year before.
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    y -= 1900;
    // (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92 and so on. 1461 is the
    // length of four years, leap day included. For 1 January 2000, m is 10 and y is 99, giving 1 +
    // 306 + 36159 + 58 = 36524. Every fourth year counts as leap, which holds from March 1900
    // through February 2100.
    return d + (153 * m + 2) / 5 + (1461 * y) / 4 + 58;
}

// Inverse of DayNumber64. n must not be negative: callers pass a Word or a number that has passed
// InDayRange.
void Date64(Int64 n, Integer& Day, Integer& Month, Integer& Year) {
    if (n <= 58) {
        Year = 1900;
        if (n <= 30) {
            Month = 1;
            Day = static_cast<Integer>(n + 1);
        } else {
            Month = 2;
            Day = static_cast<Integer>(n - 30);
        }
        return;
    }
    // This is 4 * (n - 59) + 3, where 59 is 1 March 1900; the 3 keeps a leap day in the year it
    // ends. For 36524, t is 145863, so y is 99 and r is 306; v is then 1532, which gives month 10
    // and day 1, that is 1 January 2000.
    const Int64 t = 4 * n - 233;
    Int64 y = t / 1461;
    const Int64 r = (t % 1461) / 4;
    const Int64 v = 5 * r + 2;
    Int64 m = v / 153;
    const Int64 d = (v % 153) / 5 + 1;
    y += 1900;
    // Months 0 to 9 are March to December. Months 10 and 11 are January and February, which belong
    // to the next calendar year.
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        y += 1;
    }
    Day = static_cast<Integer>(d);
    Month = static_cast<Integer>(m);
    Year = static_cast<Integer>(y);
}

// C++ division cuts toward zero, while borrowing needs rounding down: -10 / 60 is 0, but
// FloorDiv(-10, 60) is -1. b must not be zero.
Int64 FloorDiv(Int64 a, Int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Months and years are applied first, then days. The day of the month is not limited to the new
// month's length but runs over: 31 January 2000 plus one month is taken as 31 February and becomes
// 2 March 2000.
Int64 Shift64(Int64 n, Int64 Days, Int64 Months, Int64 Years) {
    Integer d, m, y;
    Date64(n, d, m, y);
    // k is the month counted from zero, so the year carry is a plain floor division. March less
    // three months gives k = -1, hence one year back and month 12. The sums are done in 64 bits,
    // so large arguments do not overflow.
    const Int64 k = m + Months - 1;
    const Int64 year = y + Years + FloorDiv(k, 12);
    const Int64 month = ((k % 12) + 12) % 12 + 1;
    return DayNumber64(d, month, year) + Days;
}

// The limits are those of a Word: 0 is 1 January 1900 and 65535 is 6 June 2079.
bool InDayRange(Int64 n) { return n >= 0 && n <= 65535; }

// Longer than any text a report prints: a padding asked beyond it is the function's error, not
// gigabytes of blanks.
constexpr Integer kMaxPaddedLength = 1 << 20;

String PadTo(const String& S, Integer Len, bool Left) {
    // Text that is long enough is returned whole, never cut. A zero or negative Len also ends
    // here, so the blank count below is positive.
    if (S.size() >= Len) return S;
    // The padding functions run inside Guarded, so this exception reaches the report as an error
    // result.
    if (Len > kMaxPaddedLength) throw std::length_error("padding too long");
    const String pad(static_cast<qsizetype>(Len - S.size()), u' ');
    return Left ? pad + S : S + pad;
}

// The search has already checked the class and the presence of the field, so the cast holds and
// callers use FindField's result without a null test. Data modules are not searched.
TDataSet* FindDataSetWithField(const String& Table, const String& FieldName) {
    return static_cast<TDataSet*>(FindNamedComponent(Table, TDataSet::StaticClass(), FieldName, false));
}

}  // namespace

// ---- lookups ----------------------------------------------------------------------------------

TRpEvReportAccess& RpEvReportAccess() {
    // One instance serves the whole process, created at the first call. The functions below test
    // its hooks before calling them, so one that is not set gives an error result.
    static TRpEvReportAccess access;
    return access;
}

TComponent* FindNamedComponent(const String& Name, TClass AClass, const String& FieldName, bool DataModules) {
    // A report class that has not been registered arrives here as null and simply finds nothing.
    if (!AClass) return nullptr;
    return FindOwned(DataModules, [&](TComponent* c) {
        // Names are compared without regard to case. A component of the right name but the wrong
        // class, or lacking the wanted field, is passed over and the search goes on.
        if (!SameText(c->Name(), Name) || !c->InheritsFrom(AClass)) return false;
        if (FieldName.isEmpty()) return true;
        auto* ds = dynamic_cast<TDataSet*>(c);
        return ds && ds->FindField(FieldName);
    });
}

TComponent* FindFirstReport() {
    TClass cls = RpEvReportAccess().ReportClass;
    if (!cls) return nullptr;
    return FindOwned(false, [cls](TComponent* c) { return c->InheritsFrom(cls); });
}

Word DateToDayNumber(Integer Day, Integer Month, Integer Year) {
    // The number is cut to 16 bits: 7 June 2079 is day 65536 and comes back as 0. Code that has to
    // detect this uses DayNumber64 with InDayRange, as CALCDATE does.
    return static_cast<Word>(DayNumber64(Day, Month, Year));
}

void DayNumberToDate(Word N, Integer& Day, Integer& Month, Integer& Year) { Date64(N, Day, Month, Year); }

Word ShiftDayNumber(Word N, Integer Days, Integer Months, Integer Years) {
    return static_cast<Word>(Shift64(N, Days, Months, Years));
}

bool HasPublishedProperty(TObject* Obj, const String& PropName) {
    return Obj && GetPropInfo(Obj, PropName) != nullptr;
}

bool PublishedPropertyIsTrue(TObject* Obj, const String& PropName) {
    PPropInfo p = Obj ? GetPropInfo(Obj, PropName) : nullptr;
    // The property kind is tested before its ordinal value is read. Exactly 1 counts as true, so a
    // missing, non-ordinal or differently valued property gives false.
    return p && p->IsOrdinal() && GetOrdProp(Obj, p) == 1;
}

String PublishedStringProperty(TObject* Obj, const String& PropName) {
    // A missing property reads the same as one with empty text; callers that need to tell them
    // apart use HasPublishedProperty.
    if (!HasPublishedProperty(Obj, PropName)) return String();
    return GetPropText(Obj, PropName);
}

// ---- the functions ----------------------------------------------------------------------------

void TRpEvPageCountFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        const TRpEvReportAccess& a = RpEvReportAccess();
        // The count is taken from a component named RpReport on an open form, not from the first
        // report found as in DETAILCOUNT. Any argument, a missing hook or no such component leaves
        // the error.
        if (ArgCount() != 0 || !a.PageCount) return;
        if (TComponent* c = FindNamedComponent(QStringLiteral("RpReport"), a.PageCountReportClass, String()))
            SetInt(r, a.PageCount(c));
    });
}

void TRpEvDetailCountFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [](TRpEvResult& r) {
        const TRpEvReportAccess& a = RpEvReportAccess();
        // The first report in the screen's form order answers, whatever its name. With reports on
        // two open forms, the one on the earlier form is used, and the same goes for DETAILNO and
        // COLUMNNO.
        if (TComponent* c = FindFirstReport(); c && a.RecordCount) SetInt(r, a.RecordCount(c));
    });
}

void TRpEvDetailNoFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [](TRpEvResult& r) {
        const TRpEvReportAccess& a = RpEvReportAccess();
        if (TComponent* c = FindFirstReport(); c && a.RecordNumber) SetInt(r, a.RecordNumber(c));
    });
}

void TRpEvColumnNoFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [](TRpEvResult& r) {
        const TRpEvReportAccess& a = RpEvReportAccess();
        if (TComponent* c = FindFirstReport(); c && a.CurrentColumn) SetInt(r, a.CurrentColumn(c));
    });
}

void TRpEvCurrencyFunction::Calculate(TRpEvResult& Result) {
    // The setting is read at each evaluation, so a change made while the program runs shows in the
    // next result.
    Guarded(Result, [](TRpEvResult& r) { SetStringResult(r, FormatSettings.CurrencyString); });
}

void TRpEvQueryParamFunction::Calculate(TRpEvResult& Result) { SetEmptyErrorResult(Result); }

void TRpEvStrToIntFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // Text that is not a whole number makes StrToInt raise, which leaves the error result
        // rather than 0.
        if (ArgCount() == 1 && IsText(Arg(0))) SetInt(r, StrToInt(Arg(0).StringVal));
    });
}

void TRpEvStrToNumFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 1 || !IsText(Arg(0))) return;
        // A number beyond the floats is no conversion, as a literal beyond them is none.
        const double d = static_cast<double>(StrToFloat(Arg(0).StringVal));
        if (!std::isfinite(d)) return;
        r.dblResult = d;
        r.Kind = resDouble;
    });
}

void TRpEvGetCaptionFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 1 || !IsText(Arg(0))) return;
        const TRpEvReportAccess& a = RpEvReportAccess();
        const String name = Arg(0).StringVal;
        // Both the class and the caption hook must be set before a component is treated as an
        // expression; otherwise only its published Caption counts.
        auto isExpr = [&a](TComponent* c) { return a.ExprClass && a.ExprCaption && c->InheritsFrom(a.ExprClass); };
        // The accept test includes having a caption, so a component of the same name without one
        // does not end the search.
        TComponent* c = FindOwned(false, [&](TComponent* x) {
            return SameText(x->Name(), name) && (isExpr(x) || HasPublishedProperty(x, QStringLiteral("Caption")));
        });
        if (!c) return;
        // An expression component is read through the hook even if it also publishes a Caption.
        SetStringResult(r, isExpr(c) ? a.ExprCaption(c) : PublishedStringProperty(c, QStringLiteral("Caption")));
    });
}

void TRpEvRecordCountFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 1 || !IsText(Arg(0))) return;
        // The class filter guarantees a TDataSet, so the static cast needs no further check. An
        // empty field name means that any dataset of that name will do.
        auto* ds = static_cast<TDataSet*>(FindNamedComponent(Arg(0).StringVal, TDataSet::StaticClass(), String(), false));
        if (ds) SetInt(r, ds->RecordCount());
    });
}

void TRpEvReadINIFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 3 || !IsText(Arg(0)) || !IsText(Arg(1)) || !IsText(Arg(2))) return;
        // The name is expanded to a full path, so a relative one is taken from the current
        // directory.
        TIniFile ini(ExpandFileName(Arg(0).StringVal));
        // A missing section or entry gives an empty string, which is a valid text result and not
        // an error.
        SetStringResult(r, ini.ReadString(Arg(1).StringVal, Arg(2).StringVal, String()));
    });
}

void TRpEvReadRegistryFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 3 || !IsText(Arg(0)) || !IsText(Arg(1)) || !IsText(Arg(2))) return;
        // The key is opened for reading only, so no write permission on it is needed.
        TRegIniFile reg(Arg(0).StringVal, KEY_READ);
        SetStringResult(r, reg.ReadString(Arg(1).StringVal, Arg(2).StringVal, String()));
    });
}

void TRpEvReformatDateFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 2 || !IsText(Arg(0)) || !IsText(Arg(1))) return;
        // The first argument is parsed according to the current format settings and the second is
        // the output pattern. Text that is no date raises and gives the error.
        SetStringResult(r, FormatDateTime(Arg(1).StringVal, StrToDateTime(Arg(0).StringVal)));
    });
}

void TRpEvCalcDateFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 4 || !IsText(Arg(0)) || !IsInt(Arg(1)) || !IsInt(Arg(2)) || !IsInt(Arg(3))) return;
        Word y, m, d;
        // Only the date part is used; a time of day in the argument does not appear in the result.
        DecodeDate(StrToDateTime(Arg(0).StringVal), y, m, d);
        // Outside the day-number range the arithmetic would wrap into another date: refuse.
        const Int64 n = DayNumber64(d, m, y);
        // The starting date is checked too, because Date64 inside Shift64 relies on a number that
        // is not negative.
        if (!InDayRange(n)) return;
        // The arguments come in the order days, months, years, the same order Shift64 takes them.
        const Int64 shifted = Shift64(n, Arg(1).intResult, Arg(2).intResult, Arg(3).intResult);
        if (!InDayRange(shifted)) return;
        Integer dd, mm, yy;
        Date64(shifted, dd, mm, yy);
        TDateTime dt;
        if (!TryEncodeDate(static_cast<Word>(yy), static_cast<Word>(mm), static_cast<Word>(dd), dt)) return;
        SetStringResult(r, DateToStr(dt));
    });
}

void TRpEvExtractDayFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // The date is passed as text and read by the current format settings, here and in the
        // month, year and weekday functions.
        if (ArgCount() == 1 && IsText(Arg(0))) SetInt(r, DayOf(StrToDateTime(Arg(0).StringVal)));
    });
}

void TRpEvExtractMonthFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() == 1 && IsText(Arg(0))) SetInt(r, MonthOf(StrToDateTime(Arg(0).StringVal)));
    });
}

void TRpEvExtractYearFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() == 1 && IsText(Arg(0))) SetInt(r, YearOf(StrToDateTime(Arg(0).StringVal)));
    });
}

void TRpEvDayOfWeekFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // The result runs from 1 for Sunday to 7 for Saturday, the numbering DAYSTRING expects, so
        // DAYSTRING(DAYOFWEEK(d)) names the day.
        if (ArgCount() == 1 && IsText(Arg(0))) SetInt(r, DayOfWeek(StrToDateTime(Arg(0).StringVal)));
    });
}

void TRpEvDayStringFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // The name array starts at 0, so day 1 reads element 0. The range test keeps 0 or 8 from
        // reading outside it.
        if (ArgCount() == 1 && IsInt(Arg(0)) && Arg(0).intResult >= 1 && Arg(0).intResult <= 7)
            SetStringResult(r, FormatSettings.LongDayNames[Arg(0).intResult - 1]);
    });
}

void TRpEvMonthStringFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // Months 1 to 12 map to elements 0 to 11; other numbers leave the error result.
        if (ArgCount() == 1 && IsInt(Arg(0)) && Arg(0).intResult >= 1 && Arg(0).intResult <= 12)
            SetStringResult(r, FormatSettings.LongMonthNames[Arg(0).intResult - 1]);
    });
}

void TRpEvCalcTimeFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 4 || !IsText(Arg(0)) || !IsInt(Arg(1)) || !IsInt(Arg(2)) || !IsInt(Arg(3))) return;
        Word hour, minute, second, msec;
        DecodeTime(StrToTime(Arg(0).StringVal), hour, minute, second, msec);
        // Seconds carry into minutes, minutes into hours; whole days are dropped.
        Int64 s = Int64(second) + Arg(3).intResult;
        // The carry has to be taken before s is reduced on the next line. 23:59:30 plus 45 seconds
        // gives s = 75, so m becomes 60 and s 15; then h becomes 24 and m 0, and the result is
        // 00:00:15.
        Int64 m = Int64(minute) + Arg(2).intResult + FloorDiv(s, 60);
        s -= FloorDiv(s, 60) * 60;
        Int64 h = Int64(hour) + Arg(1).intResult + FloorDiv(m, 60);
        m -= FloorDiv(m, 60) * 60;
        // Rounding down also handles negative shifts: 00:00:10 less 20 seconds gives s = 50, m =
        // 59 and h = -1, which becomes 23. Hours, minutes and seconds are thus in range for the
        // Word casts and EncodeTime.
        h -= FloorDiv(h, 24) * 24;
        SetStringResult(r, TimeToStr(EncodeTime(static_cast<Word>(h), static_cast<Word>(m), static_cast<Word>(s), msec)));
    });
}

void TRpEvTrimFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 1 || !IsText(Arg(0))) return;
        const String& s = Arg(0).StringVal;
        // b and e enclose the text that is kept. Only the blank character is stripped, so tabs and
        // line breaks stay; for a text of nothing but blanks b meets e and the result is empty.
        int b = 0, e = static_cast<int>(s.size());
        while (b < e && s[b] == u' ') ++b;
        while (e > b && s[e - 1] == u' ') --e;
        SetStringResult(r, s.mid(b, e - b));
    });
}

void TRpEvChrFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // Only the low 16 bits count, so 65 and 65601 both give "A". The step through an unsigned
        // type makes the cut well defined for negative numbers as well.
        if (ArgCount() == 1 && IsInt(Arg(0)))
            SetStringResult(r, String(QChar(static_cast<char16_t>(static_cast<std::uint32_t>(Arg(0).intResult) & 0xFFFFu))));
    });
}

void TRpEvIsNullFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 2 || !IsText(Arg(0)) || !IsText(Arg(1))) return;
        // An unknown dataset or field leaves the error result, so it is not mistaken for a field
        // that is null or filled.
        if (TDataSet* ds = FindDataSetWithField(Arg(0).StringVal, Arg(1).StringVal)) {
            r.Kind = resBool;
            r.booResult = ds->FindField(Arg(1).StringVal)->IsNull();
        }
    });
}

void TRpEvAbsFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 1) return;
        // The result keeps the kind of the argument: an integer stays an integer and a double
        // stays a double. Text gives the error.
        if (Arg(0).Kind == resInt) {
            const Integer v = Arg(0).intResult;
            // The lowest Integer has no positive counterpart and negating it would overflow, so it
            // is returned unchanged.
            SetInt(r, (v < 0 && v != std::numeric_limits<Integer>::min()) ? -v : v);
        } else if (Arg(0).Kind == resDouble) {
            r.Kind = resDouble;
            r.dblResult = std::fabs(Arg(0).dblResult);
        }
    });
}

void TRpEvFieldLenFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        if (ArgCount() != 2 || !IsText(Arg(0)) || !IsText(Arg(1))) return;
        // This is the size declared for the field, not the length of the value in the current
        // record.
        if (TDataSet* ds = FindDataSetWithField(Arg(0).StringVal, Arg(1).StringVal))
            SetInt(r, ds->FindField(Arg(1).StringVal)->Size());
    });
}

void TRpEvPadLeftFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // The blanks go before the text, so PADLEFT('42', 5) gives three blanks and then 42,
        // aligned to the right.
        if (ArgCount() == 2 && IsText(Arg(0)) && IsInt(Arg(1))) SetStringResult(r, PadTo(Arg(0).StringVal, Arg(1).intResult, true));
    });
}

void TRpEvPadRightFunction::Calculate(TRpEvResult& Result) {
    Guarded(Result, [this](TRpEvResult& r) {
        // The blanks go after the text, which keeps it at the left of a column Len characters
        // wide.
        if (ArgCount() == 2 && IsText(Arg(0)) && IsInt(Arg(1))) SetStringResult(r, PadTo(Arg(0).StringVal, Arg(1).intResult, false));
    });
}

// ---- registration -----------------------------------------------------------------------------

void RegisterAdditionalFunction(TRpLibraryItemClass Item, const String& Name, const String& Description,
                                const String& Vendor, const String& Data) {
    // The first registration of a name wins. An existing function is not replaced, and calling
    // RegisterAdditionalFunctions again adds nothing.
    if (GlobalFunctionLibrary()->EntryList()->IndexOf(Name) >= 0) return;
    RegisterExprFunction(Item, Name, Description, Vendor, Data);
}

namespace {
// The class T is handed over through StaticClass, and the strings are converted as Latin-1, so the
// literals below must stay within that character set.
template <class T>
void Reg(const char* Name, const char* Data, const char* Description) {
    RegisterAdditionalFunction(T::StaticClass(), QString::fromLatin1(Name), QString::fromLatin1(Description),
                               QString::fromLatin1(ExtraVendor), QString::fromLatin1(Data));
}
}  // namespace

// The name is what an expression writes to call the function. In the description, the part before
// the bar shows the call and the part after it explains the result.
void RegisterAdditionalFunctions() {
    Reg<TRpEvPageCountFunction>("PAGECOUNT", "7", "PAGENUMBER|Returns the total number of pages");
    Reg<TRpEvDetailCountFunction>("DETAILCOUNT", "4", "DETAILCOUNT|Returns the number of detail records");
    Reg<TRpEvDetailNoFunction>("DETAILNO", "4", "DETAILNO|Returns the current record number");
    Reg<TRpEvColumnNoFunction>("COLUMNNO", "4", "COLUMNNO|Returns the current column number");
    Reg<TRpEvCurrencyFunction>("CURRENCY", "7", "CURRENCY|Returns Windows'' default currency ");
    Reg<TRpEvQueryParamFunction>("QUERYPARAM", "7SS", "QUERYPARAM(<Q>,<P>)|Gets parameter value from a query");
    Reg<TRpEvStrToIntFunction>("STRTOINT", "7S", "STRTOINT(<X>)|Converts String to Integer");
    Reg<TRpEvStrToNumFunction>("STRTONUM", "7S", "STRTONUM(<X>)|Converts String to number");
    Reg<TRpEvGetCaptionFunction>("GETCAPTION", "7S", "GETCAPTION(<S>)|Returns a component''s caption");
    Reg<TRpEvRecordCountFunction>("RECORDCOUNT", "7S", "RECORDCOUNT(<DS>)|Returns a dataset's record count");
    Reg<TRpEvReadINIFunction>("READINI", "7SSS", "READINI(<S1>,<S2>,<S3>)|Reads entry S3 in section S2 from INI file S1");
    Reg<TRpEvReadRegistryFunction>("READREGISTRY", "7SSS",
                                   "READREGISTRY(S1,S2,S3)|Reads entry S3 in section S2 from registry key S1");
    Reg<TRpEvReformatDateFunction>("REFORMATDATE", "7SS", "REFORMATDATE(<D>,<F>)|Formats a date (and time)");
    // The letters after the digit line up with the arguments Calculate checks, here one text and
    // three integers. A change to the argument list has to be made in both places.
    Reg<TRpEvCalcDateFunction>("CALCDATE", "1SNNN", "CALCDATE( DT, D, M, Y )|Adds D days, M months and Y years to a given date DT");
    Reg<TRpEvExtractDayFunction>("EXTRACTDAY", "1S", "EXTRACTDAY(<DATE>)|Gets only the day from a given date.");
    Reg<TRpEvExtractMonthFunction>("EXTRACTMONTH", "1S", "EXTRACTMONTH(<DATE>)|Gets only the month from a given date.");
    Reg<TRpEvExtractYearFunction>("EXTRACTYEAR", "1S", "EXTRACTYEAR(<DATE>)|Gets only the year from a given date.");
    Reg<TRpEvDayOfWeekFunction>("DAYOFWEEK", "1S", "DAYOFWEEK(<DATE>)|Returns the day of the week (1..7) for a given date.");
    Reg<TRpEvDayStringFunction>("DAYSTRING", "1N", "DAYSTRING(<D>)|Returns the day name for the given day (1=Sunday,2=...).");
    Reg<TRpEvMonthStringFunction>("MONTHSTRING", "1N", "MONTHSTRING(<M>)|Returns the month name for the given month (1..12).");
    Reg<TRpEvCalcTimeFunction>("CALCTIME", "1SNNN", "CALCTIME( T, H, M, S )|Adds H hours, M minutes and S seconds to a given time T");
    Reg<TRpEvTrimFunction>("TRIM", "7S", "TRIM(<S>)|Removes leading and trailing blanks from a string");
    Reg<TRpEvChrFunction>("CHR", "7N", "CHR(<I>)|Converts the ordinal ASCII value to a character");
    // TABLE is the name of a dataset component on an open form, since that is what
    // FindDataSetWithField looks for.
    Reg<TRpEvIsNullFunction>("ISNULL", "4SS", "ISNULL(TABLE,FIELD)|Checks if a table's field contains no data.");
    Reg<TRpEvAbsFunction>("ABS", "2N", "ABS(<I>)|Returns the absolute value of I.");
    Reg<TRpEvFieldLenFunction>("FIELDLEN", "4SS", "FIELDLEN(TABLE,FIELD)|Returns the data field size in characters.");
    // Len is a minimum width: a longer text comes back unchanged, and a Len above kMaxPaddedLength
    // gives an error when the text is shorter than it.
    Reg<TRpEvPadLeftFunction>("PADLEFT", "7SN", "PADLEFT(<S>,<Len>)|Fills up the string S to Len characters.");
    Reg<TRpEvPadRightFunction>("PADRIGHT", "7SN", "PADRIGHT(<S>,<Len>)|Fills up the string S to Len characters");
}

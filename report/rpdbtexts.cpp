#include "report/rpdbtexts.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/sysutils.h"
#include "report/rpevaluator.h"
#include "report/rpevenvironment.h"
#include "report/rpevextra.h"

#include <cstdint>
#include <cstring>
#include <vector>

// ---- TRpDBText -----------------------------------------------------------------------------------

TRpDBText::TRpDBText(TComponent* AOwner) : TRpCustomLabel(AOwner) {}

void TRpDBText::Published(TPublished<TRpDBText>& P) {
    P.Component("DataSet", &TRpDBText::DataSet, &TRpDBText::SetDataSet);
    P.String("DataField", &TRpDBText::DataField, &TRpDBText::SetDataField);
    P.String("Mask", &TRpDBText::Mask, &TRpDBText::SetMask);
    PublishLabelCommon(P);
    P.Boolean("AutoStretch", &TRpDBText::AutoStretch, &TRpDBText::SetAutoStretch).Default(0);
    P.Boolean("WordWrap", &TRpDBText::WordWrap, &TRpDBText::SetWordWrap).Default(1);
    P.Enum("ExportAs", &TRpDBText::ExportAs, &TRpDBText::SetExportAs, {"exptText", "exptNumeric", "exptFormula"})
        .Default(exptText);
    P.Enum("WrapStyle", &TRpDBText::WrapStyle, &TRpDBText::SetWrapStyle, {"BreakOnSpaces", "BreakAnywhere"})
        .Default(BreakOnSpaces);
    P.Boolean("FullJustify", &TRpDBText::FullJustify, &TRpDBText::SetFullJustify).Default(0);
    P.Integer("MaxBreakChars", &TRpDBText::MaxBreakChars, &TRpDBText::SetMaxBreakChars).Default(5);
    P.Integer("XLColumn", &TRpDBText::XLColumn, &TRpDBText::SetXLColumn).Default(0);
    P.Enum("VerticalAlignment", &TRpDBText::VerticalAlignment, &TRpDBText::SetVerticalAlignment,
           TextLayoutNames)
        .Default(tlTop);
}

void TRpDBText::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (FDataSet) FDataSet->FreeNotification(this);
    // A data set switched while the report runs: the field is the new data set's field of the
    // name, found now or, while it has none, once it has one.
    if (FIsPrinting) BindField();
}

void TRpDBText::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FDataSet) {
        FDataSet = nullptr;
        FField = nullptr;
        FieldOK = false;
    }
}

void TRpDBText::SetDataField(const String& Value) {
    FDataField = Value;
    SetCaption(Value);
    if (FIsPrinting) BindField();  // another field named while the report runs
}

void TRpDBText::Prepare() {
    inherited::Prepare();
    BindField();
}

void TRpDBText::TakeField(TField* F) {
    FField = F;
    FFieldIsBlob = F && F->Is<TBlobField>();
}

void TRpDBText::BindField() {
    FField = nullptr;
    FieldOK = false;
    IsMemo = false;
    if (!FDataSet) return;
    TakeField(FDataSet->FindField(FDataField));
    if (!FField) return;
    FieldNo = FField->Index();
    FieldOK = true;
    if (FFieldIsBlob) {
        FPrintCaption.clear();
        IsMemo = true;
    }
}

String TRpDBText::FieldText(bool ForPrint) {
    if (FieldOK && FDataSet && FDataSet->DefaultFields()) {
        // The dataset may have rebuilt its field objects, and opened again it may have others in
        // another order: a field other than the one found before is taken only by its name.
        TFields* Fields = FDataSet->Fields();
        TField* At = FieldNo < Fields->Count() ? Fields->Fields(FieldNo) : nullptr;
        if (At != FField.Get()) TakeField(RpFieldAtOrNamed(Fields, FieldNo, FDataField));
    } else if (!FieldOK) {
        // A dataset that opens only once the run has begun (a sub-detail's query opened for each
        // master record) had no field of the name when the text was prepared: the field is found
        // by its name once the dataset has it.
        FField = nullptr;
        if (FDataSet && FDataSet->Active() && !FDataField.isEmpty())
            if (TField* Found = FDataSet->FindField(FDataField)) {
                TakeField(Found);
                FieldNo = Found->Index();
                FieldOK = true;
                IsMemo = FFieldIsBlob;
                if (IsMemo) FPrintCaption.clear();
            }
    }
    TField* F = FField;
    if (!F) return String();
    try {
        if (FFieldIsBlob) {
            FLines->SetText(F->AsString());
            DoneFormat = false;
            return FPrintCaption;
        }
        if (FMask.isEmpty() || F->Is<TStringField>() || F->IsNull()) return F->DisplayText();
        if (F->Is<TIntegerField>()) return FormatFloat(FMask, Extended(F->AsLargeInt()));
        if (F->Is<TBCDField>() || F->Is<TFMTBCDField>() || F->Is<TFloatField>())
            return FormatFloat(FMask, Extended(F->AsFloat()));
        if (F->Is<TDateTimeField>()) return FormatDateTime(FMask, F->AsDateTime());
        if (F->Is<TSQLTimeStampField>()) return ForPrint ? FormatDateTime(FMask, F->AsDateTime()) : F->DisplayText();
        // Booleans and every other kind show their display text (a mask would not fit them).
        return F->DisplayText();
    } catch (const Exception&) {
        return String();
    }
}

void TRpDBText::Print(int OfsX, int OfsY) {
    if (!IsPrintEnabled()) return;
    FPrintCaption = FieldText(true);
    DoneFormat = false;
    inherited::Print(OfsX, OfsY);
}

String TRpDBText::GetFieldString() {
    if (!IsPrintEnabled()) return String();
    return FieldText(false);
}

void TRpDBText::GetExpandedHeight(Extended& NewHeight) {
    FPrintCaption = GetFieldString();
    DoneFormat = false;
    inherited::GetExpandedHeight(NewHeight);
}

void TRpDBText::Unprepare() {
    FField = nullptr;
    inherited::Unprepare();
    SetCaption(FDataField.isEmpty() ? Name() : FDataField);
}

bool TRpDBText::MirrorsAlignment() const {
    if (BiDiMode() != bdRightToLeft) return false;
    if (!FField) return true;
    const TFieldType T = FField->DataType();
    // Numbers and moments keep their alignment, also of the kinds listed after the date and time.
    switch (T) {
        case ftAutoInc:
        case ftLargeint:
        case ftFMTBcd:
        case ftLongWord:
        case ftShortint:
        case ftByte:
        case ftExtended:
        case ftSingle:
        case ftTimeStamp:
        case ftOraTimeStamp:
        case ftTimeStampOffset: return false;
        default: break;
    }
    return T == ftUnknown || T == ftString || T == ftBoolean || T > ftDateTime;
}

// ---- TRpExpr -------------------------------------------------------------------------------------

TRpExpr::TRpExpr(TComponent* AOwner) : TRpCustomLabel(AOwner) {}

struct TRpExpr::TFormatted {
    struct TSlot {
        Int64 Raw = 0;
        int Kind = -1;  // none yet
        String Text;
    };
    static constexpr int Bits = 10;
    std::vector<TSlot> Slots = std::vector<TSlot>(size_t(1) << Bits);
    // Values that seldom come back (amounts of real pay) would each put an older text out of its
    // slot for nothing, and the look at a slot is a miss of the processor's cache: over a window
    // in which fewer than one value looked for in eight was found, the next window looks for only
    // every sixteenth value and keeps its text, enough to see values start coming back.
    static constexpr unsigned Window = 4096;
    unsigned Asked = 0, Looked = 0, Found = 0;
    bool FewFound = false;
    // The settings the texts were made under.
    TFormatSettings Settings = FormatSettings;

    bool SameSettings() const {
        const TFormatSettings& F = FormatSettings;
        return F.DecimalSeparator == Settings.DecimalSeparator && F.ThousandSeparator == Settings.ThousandSeparator &&
               F.CurrencyString == Settings.CurrencyString && F.CurrencyFormat == Settings.CurrencyFormat &&
               F.NegCurrFormat == Settings.NegCurrFormat && F.CurrencyDecimals == Settings.CurrencyDecimals;
    }
};

TRpExpr::~TRpExpr() = default;

void TRpExpr::AfterConstruction() {
    // GETCAPTION of an expression text answers its caption (the expression functions sit below
    // the printables and reach it through their access).
    TRpEvReportAccess& A = RpEvReportAccess();
    if (!A.ExprClass) {
        A.ExprClass = TRpExpr::StaticClass();
        A.ExprCaption = [](TComponent* C) { return static_cast<TRpExpr*>(C)->Caption(); };
    }
    FEvaluator = New<TRpEvaluator>();
    inherited::AfterConstruction();
    SetExpression(String());
}

void TRpExpr::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FEvaluator);
}

void TRpExpr::Published(TPublished<TRpExpr>& P) {
    P.String("Expression", &TRpExpr::Expression, &TRpExpr::SetExpression);
    P.String("Mask", &TRpExpr::Mask, &TRpExpr::SetMask);
    P.Component("Master", &TRpExpr::Master, &TRpExpr::SetMaster);
    P.Boolean("ResetAfterPrint", &TRpExpr::ResetAfterPrint, &TRpExpr::SetResetAfterPrint).Default(0);
    PublishLabelCommon(P);
    P.Boolean("AutoStretch", &TRpExpr::AutoStretch, &TRpExpr::SetAutoStretch).Default(0);
    P.Boolean("WordWrap", &TRpExpr::WordWrap, &TRpExpr::SetWordWrap).Default(1);
    P.Enum("ExportAs", &TRpExpr::ExportAs, &TRpExpr::SetExportAs, {"exptText", "exptNumeric", "exptFormula"})
        .Default(exptText);
    P.Enum("WrapStyle", &TRpExpr::WrapStyle, &TRpExpr::SetWrapStyle, {"BreakOnSpaces", "BreakAnywhere"})
        .Default(BreakOnSpaces);
    P.Integer("XLColumn", &TRpExpr::XLColumn, &TRpExpr::SetXLColumn).Default(0);
}

void TRpExpr::SetExpression(const String& Value) {
    const bool Changed = Value != FExpression;
    FExpression = Value;
    SetCaption(Value.isEmpty() ? QStringLiteral("(none)") : Value);
    Invalidate();
    // Set while the report runs (by a band's event, say): the text prints the new expression from
    // then on, compiled over the run's datasets and environment, its totals starting afresh.
    if (Changed && FEvaluator && FEvaluator->Prepared()) {
        FEvaluator->Prepare(FExpression);
        if (!FNotified) RegisterForRecords();
        Reset();
    }
}

void TRpExpr::SetMask(const String& Value) {
    FMask = Value;
    FFormatted.reset();
    SetExpression(FExpression);
}

void TRpExpr::SetMaster(TComponent* Value) {
    if (Value == FMaster) return;
    // Set while the report runs (by a band's event, say): the records counted from then on are
    // the new master's (or, with none, the report's when the expression aggregates).
    const bool Running = FEvaluator && FEvaluator->Prepared();
    if (Running && FNotified) {
        IRpNotifyMaster* Old = FMaster ? dynamic_cast<IRpNotifyMaster*>(FMaster) : FParentReport;
        if (Old) Old->RemoveNotifyClient(this);
        FNotified = false;
    }
    if (FMaster) FMaster->RemoveFreeNotification(this);
    FMaster = Value;
    if (FMaster) FMaster->FreeNotification(this);
    if (Running) RegisterForRecords();
}

void TRpExpr::RegisterForRecords() {
    if (FMaster) {
        if (auto M = dynamic_cast<IRpNotifyMaster*>(FMaster)) {
            M->AddNotifyClient(this);
            FNotified = true;
        }
    } else if (FParentReport && FEvaluator->IsAggreg()) {
        FParentReport->AddNotifyClient(this);
        FNotified = true;
    }
}

void TRpExpr::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FMaster) FMaster = nullptr;
}

TRpEvResult TRpExpr::Value() {
    TRpEvResult R;
    if (FEvaluator->Prepared())
        FEvaluator->Value(R);
    else
        R.Kind = resError;
    return R;
}

void TRpExpr::Reset() { FEvaluator->Reset(); }

void TRpExpr::ControllerNotify(int Operation) {
    inherited::ControllerNotify(Operation);
    if (Operation == 0 && FEvaluator->Prepared()) FEvaluator->DoAggregate();
}

void TRpExpr::Prepare() {
    inherited::Prepare();
    // The report's datasets and environment, for the run only: the report frees them, and it may go
    // before the control does.
    FEvaluator->SetDataSets(FParentReport ? FParentReport->AllDataSets() : nullptr);
    FEvaluator->SetEnvironment(FParentReport ? FParentReport->Functions() : nullptr);
    // the shared environment, library and separator of the report (the process-wide ones unless
    // the report was given its own)
    TRpEvEnvironment* Env = FParentReport ? FParentReport->Functions() : nullptr;
    FEvaluator->SetContext(Env ? Env->Context() : TRpEvContext());
    FEvaluator->Prepare(FExpression);
    FNotified = false;
    RegisterForRecords();
    Reset();
}

namespace {
// Whether the mask holds "%m" (the money of a Format): one pass over a mask that most often has
// no '%' at all, where a search for the pair costs several times as much for every amount.
bool HasMoneyFormat(const String& Mask) {
    const qsizetype n = Mask.size();
    const QChar* c = Mask.constData();
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (c[i] == u'%' && c[i + 1] == u'm') return true;
    return false;
}
}  // namespace

String TRpExpr::FormatResult(const TRpEvResult& R, const String& Mask) {
    switch (R.Kind) {
        case resInt:
            // Without a mask a whole number is its digits (it is far below the general format's
            // fifteen).
            if (Mask.isEmpty()) return String::number(R.intResult);
            return FormatFloat(Mask, Extended(R.intResult));
        case resDouble: {
            // Money is printed from its exact value: a total rounds as its digits say, not as
            // the nearest double happens to lie.
            Int64 raw = 0;
            if (ExactCurrency(R, raw)) {
                const Currency c = Currency::FromRaw(raw);
                if (HasMoneyFormat(Mask)) return Format(Mask, {c});
                return FormatCurr(Mask, c);
            }
            if (HasMoneyFormat(Mask)) return Format(Mask, {Extended(R.dblResult)});
            return FormatFloat(Mask, Extended(R.dblResult));
        }
        case resBool: return R.booResult ? QStringLiteral("True") : QStringLiteral("False");
        case resString:
        case resError: break;
    }
    return R.StringVal;
}

String TRpExpr::FormatValue(const TRpEvResult& R) {
    // The text is a function of the value: a whole number, an exact amount in ten-thousandths, or
    // the bits of any other float.
    if (FMask.isEmpty() || (R.Kind != resInt && R.Kind != resDouble)) return FormatResult(R, FMask);
    int Kind = 0;
    Int64 Raw = R.intResult;
    if (R.Kind == resDouble) {
        Kind = 1;
        if (!ExactCurrency(R, Raw)) {
            Kind = 2;
            static_assert(sizeof R.dblResult == sizeof Raw);
            std::memcpy(&Raw, &R.dblResult, sizeof Raw);
        }
    }
    if (FFormatted && !FFormatted->SameSettings()) FFormatted.reset();
    if (!FFormatted) FFormatted = std::make_unique<TFormatted>();
    TFormatted& F = *FFormatted;
    if (++F.Asked == TFormatted::Window) {
        F.FewFound = F.Found * 8 < F.Looked;
        F.Asked = F.Looked = F.Found = 0;
    }
    if (F.FewFound && (F.Asked & 15) != 0) return FormatResult(R, FMask);
    ++F.Looked;
    TFormatted::TSlot& S = F.Slots[size_t((std::uint64_t(Raw) * 0x9E3779B97F4A7C15ull) >> (64 - TFormatted::Bits))];
    if (S.Kind == Kind && S.Raw == Raw) {
        ++F.Found;
        return S.Text;
    }
    S.Text = FormatResult(R, FMask);
    S.Kind = Kind;
    S.Raw = Raw;
    return S.Text;
}

TExportType TRpExpr::PrintedExportAs() {
    return ExportAs() == exptText && FPrintedNumber ? exptNumeric : ExportAs();
}

TExportType TRpDBText::PrintedExportAs() {
    if (ExportAs() != exptText || !FField || IsMemo) return ExportAs();
    switch (FField->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
        case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
        case ftAutoInc:
            return exptNumeric;
        default: return ExportAs();
    }
}

void TRpExpr::Print(int OfsX, int OfsY) {
    if (!IsPrintEnabled()) return;
    const TRpEvResult Result = Value();
    FPrintedNumber = Result.Kind == resInt || Result.Kind == resDouble;
    FPrintCaption = FormatValue(Result);
    DoneFormat = false;
    inherited::Print(OfsX, OfsY);
    // A text that goes on over the next page is printed there from the same value: the total
    // starts afresh once it is out whole.
    if (FResetAfterPrint && PrintFinished()) Reset();
}

void TRpExpr::GetExpandedHeight(Extended& NewHeight) {
    if (IsPrintEnabled()) {
        FPrintCaption = FormatResult(Value(), FMask);
        DoneFormat = false;
    }
    inherited::GetExpandedHeight(NewHeight);
}

void TRpExpr::Unprepare() {
    FNotified = false;
    FEvaluator->SetDataSets(nullptr);
    FEvaluator->UnPrepare();
    FEvaluator->SetEnvironment(nullptr);
    FEvaluator->SetContext(TRpEvContext());
    inherited::Unprepare();
    SetExpression(FExpression);
}

// ---- TRpSysData ----------------------------------------------------------------------------------

String RpSysDataName(TRpSysDataType Value) {
    switch (Value) {
        case rpsTime: return QStringLiteral("Time");
        case rpsDate: return QStringLiteral("Date");
        case rpsDateTime: return QStringLiteral("Date/Time");
        case rpsPageNumber: return QStringLiteral("Page#");
        case rpsReportTitle: return QStringLiteral("Report title");
        case rpsDetailCount: return QStringLiteral("Detail count");
        case rpsDetailNo: return QStringLiteral("Detail no");
    }
    return String();
}

TRpSysData::TRpSysData(TComponent* AOwner) : TRpCustomLabel(AOwner) {}

void TRpSysData::AfterConstruction() {
    inherited::AfterConstruction();
    FText.clear();
    DesignCaption();
}

void TRpSysData::Published(TPublished<TRpSysData>& P) {
    P.Enum("Data", &TRpSysData::Data, &TRpSysData::SetData,
           {"rpsTime", "rpsDate", "rpsDateTime", "rpsPageNumber", "rpsReportTitle", "rpsDetailCount", "rpsDetailNo"})
        .Default(rpsTime);
    P.String("Text", &TRpSysData::Text, &TRpSysData::SetText);
    PublishLabelCommon(P);
    P.Enum("ExportAs", &TRpSysData::ExportAs, &TRpSysData::SetExportAs, {"exptText", "exptNumeric", "exptFormula"})
        .Default(exptText);
    P.Integer("XLColumn", &TRpSysData::XLColumn, &TRpSysData::SetXLColumn).Default(0);
    P.Enum("VerticalAlignment", &TRpSysData::VerticalAlignment, &TRpSysData::SetVerticalAlignment,
           TextLayoutNames)
        .Default(tlTop);
}

void TRpSysData::DesignCaption() {
    SetCaption(FText + QStringLiteral("(") + RpSysDataName(FData) + QStringLiteral(")"));
    Invalidate();
}

void TRpSysData::SetData(TRpSysDataType Value) {
    FData = Value;
    DesignCaption();
}

void TRpSysData::SetText(const String& Value) {
    FText = Value;
    DesignCaption();
}

void TRpSysData::Print(int OfsX, int OfsY) {
    IRpReport* R = FParentReport;
    switch (FData) {
        case rpsTime: SetCaption(FText + FormatDateTime(QStringLiteral("t"), Time())); break;
        case rpsDate: SetCaption(FText + FormatDateTime(QStringLiteral("c"), Date())); break;
        case rpsDateTime: SetCaption(FText + FormatDateTime(QStringLiteral("c"), Now())); break;
        case rpsPageNumber: SetCaption(FText + QString::number(R ? R->PageNumber() : 0)); break;
        case rpsReportTitle: SetCaption(FText + (R ? R->ReportTitle() : String())); break;
        case rpsDetailCount:
            if (R && R->IsDataReport()) SetCaption(FText + QString::number(R->RecordCount()));
            break;
        case rpsDetailNo:
            if (R && R->IsDataReport()) SetCaption(FText + QString::number(R->RecordNumber()));
            break;
    }
    inherited::Print(OfsX, OfsY);
}

// The data side of column footers: their settings, their sum definitions in the grid's sum list
// and the texts of their values.
#include "grid/dbmodel/footervaluesvz.h"

#include "grid/dbmodel/sumlistvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

namespace {

// Runs Work inside the sum collection's update bracket. Closing the bracket recalculates the sum
// list, which may raise (a field the dataset does not have), so it is not left to a destructor.
template <class F>
void InSumsUpdateVz(TDBSumCollection* Sums, F Work) {
    Sums->BeginUpdate();
    try {
        Work();
    } catch (...) {
        Sums->EndUpdate();
        throw;
    }
    Sums->EndUpdate();
}

}  // namespace

// ---- TColumnFooterDataVz -----------------------------------------------------------------------

void TColumnFooterDataVz::BeforeDestruction() {
    if (TDBSum* s = FDBSum) {
        FDBSum.Set(nullptr);
        s->Free();
    }
    TCollectionItem::BeforeDestruction();
}

void TColumnFooterDataVz::SetDisplayFormat(const String& Value) {
    if (FDisplayFormat == Value) return;
    FDisplayFormat = Value;
    NotifyColumn(false);
}

void TColumnFooterDataVz::SetValue(const String& Value) {
    FValue = Value;
    NotifyColumn(false);
}

void TColumnFooterDataVz::SetFieldName(const String& Value) {
    FFieldName = Value;
    if (!FooterColumnEnsureSums()) return;
    NotifyColumn(false);
}

void TColumnFooterDataVz::SetValueType(TFooterValueType Value) {
    if (FValueType == Value) return;
    FValueType = Value;
    if (!FooterColumnEnsureSums()) return;
    NotifyColumn(false);
}

Variant TColumnFooterDataVz::SumValue() const { return FDBSum ? FDBSum->SumValue.AsVariant() : Null(); }

void TColumnFooterDataVz::EnsureSumValue() {
    TDBSumListProducer* list = FooterSumList();
    if (!list) return;
    const String name = FFieldName.isEmpty() ? FooterColumnFieldName() : FFieldName;
    const bool summed = FValueType == fvtSum || FValueType == fvtAvg || FValueType == fvtCount;
    if (!FDBSum && !summed) return;
    TDBSumCollection* sums = list->SumCollection();
    if (!FDBSum) {
        InSumsUpdateVz(sums, [&] {
            FDBSum.Set(sums->Add());
            if (FValueType == fvtCount) FDBSum->SetGroupOperation(goCount);
            else {
                FDBSum->SetGroupOperation(FValueType == fvtSum ? goSum : goAvg);
                FDBSum->SetFieldName(name);
            }
        });
        return;
    }
    // A sum that already counts what the footer shows is left as it is: a column bound to its field
    // again (the data set opened anew) does not count the records once more for each footer, and
    // the count's handlers, which may free the grid, do not run in the middle of its layout.
    switch (FValueType) {
    case fvtSum:
    case fvtAvg: {
        const TGroupOperation op = FValueType == fvtSum ? goSum : goAvg;
        if (FDBSum->GroupOperation() == op && FDBSum->FieldName() == name) break;
        InSumsUpdateVz(sums, [&] {
            FDBSum->SetGroupOperation(op);
            FDBSum->SetFieldName(name);
        });
        break;
    }
    case fvtCount:
        if (FDBSum->GroupOperation() == goCount && FDBSum->FieldName().isEmpty()) break;
        InSumsUpdateVz(sums, [&] {
            FDBSum->SetGroupOperation(goCount);
            FDBSum->SetFieldName(String());
        });
        break;
    default: {
        TDBSum* s = FDBSum;
        FDBSum.Set(nullptr);
        s->Free();
    }
    }
}

// ---- footer texts ------------------------------------------------------------------------------

namespace {

bool FooterFloatTypeVz(TFieldType T) { return T == ftFloat || T == ftCurrency || T == ftBCD || T == ftFMTBcd; }

bool FooterFieldIsCurrencyVz(TField* F) {
    if (auto* f = dynamic_cast<TFloatField*>(F)) return f->Currency();
    if (auto* f = dynamic_cast<TBCDField*>(F)) return f->Currency();
    if (auto* f = dynamic_cast<TFMTBCDField*>(F)) return f->Currency();
    return false;
}

}  // namespace

String FormatFooterSumVz(TColumnFooterDataVz* Footer, TField* Field, const TSumValueVz& Value) {
    String fmt = Footer->DisplayFormat();
    if (fmt.isEmpty())
        if (auto* nf = dynamic_cast<TNumericField*>(Field)) fmt = nf->DisplayFormat();
    if (!fmt.isEmpty()) return FormatFloat(fmt, Value.ToExtended());
    const bool money = FooterFloatTypeVz(Field->DataType()) && FooterFieldIsCurrencyVz(Field);
    if (!Value.IsExact())
        return money ? FloatToStrF(Value.ToExtended(), ffCurrency, 15, FormatSettings.CurrencyDecimals)
                     : FloatToStr(Value.ToExtended());
    if (money) return CurrToStrF(Value.Exact(), ffCurrency, FormatSettings.CurrencyDecimals);
    return CurrToStrF(Value.Exact(), ffGeneral, 0);
}

String FooterValueTextVz(TColumnFooterDataVz* Footer, const String& ColumnFieldName, TDataSet* DataSet,
                         TDBSumListProducer* SumList, const TFooterFieldTextProcVz& FieldText) {
    switch (Footer->ValueType()) {
    case fvtSum:
    case fvtAvg: {
        if (!DataSet) return u"0"_S;
        TField* f = DataSet->FindField(Footer->FieldName().isEmpty() ? ColumnFieldName : Footer->FieldName());
        if (!f) return u"0"_S;
        TDBSum* s = SumList ? SumList->SumCollection()->GetSumByOpAndFName(
                                  Footer->ValueType() == fvtSum ? goSum : goAvg, f->FieldName())
                            : nullptr;
        return s ? FormatFooterSumVz(Footer, f, s->SumValue) : u"0"_S;
    }
    case fvtCount: {
        TDBSum* s = SumList ? SumList->SumCollection()->GetSumByOpAndFName(goCount, String()) : nullptr;
        if (!s) return u"0"_S;
        const Extended v = s->SumValue.ToExtended();
        return Footer->DisplayFormat().isEmpty() ? FloatToStr(v) : FormatFloat(Footer->DisplayFormat(), v);
    }
    case fvtFieldValue: {
        // A name that matches no field shows nothing rather than failing every paint.
        if (!DataSet || !DataSet->Active() || Footer->FieldName().isEmpty()) return String();
        TField* f = DataSet->FindField(Footer->FieldName());
        return f ? FieldText(f, Footer->DisplayFormat()) : String();
    }
    case fvtStaticText: return Footer->Value();
    case fvtNon: break;
    }
    return String();
}

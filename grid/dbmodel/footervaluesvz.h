// The data side of a column's footer: what it shows (nothing, a total, an average or a record
// count kept by the grid's sum list, the value of a field in the current record, or a fixed text),
// the one sum definition a summing footer owns in the grid's sum list, and the text of its value.
// The data grid's column footer (grid/dbgrid/footersvz.h) derives from it and adds the look.
#pragma once

#include "grid/dbmodel/sumrefvz.h"
#include "platform/rtl/collections.h"
#include "platform/rtl/variant.h"

#include <functional>

class TDataSet;
class TDBSum;
class TDBSumListProducer;
class TField;
class TSumValueVz;

enum TFooterValueType { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };

class TColumnFooterDataVz : public TCollectionItem {
    SDELKA_CLASS(TColumnFooterDataVz, TCollectionItem)
protected:
    explicit TColumnFooterDataVz(TCollection* Collection) : TCollectionItem(Collection) {}
    ~TColumnFooterDataVz() override = default;

public:
    // Frees the sum definition.
    void BeforeDestruction() override;

    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& Value);
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    const String& Value() const { return FValue; }
    void SetValue(const String& Value);
    TFooterValueType ValueType() const { return FValueType; }
    void SetValueType(TFooterValueType Value);

    // Null without a sum definition, else the definition's value: a Currency while it is exact, a
    // double for a float field's (or a total the money type does not hold).
    Variant SumValue() const;
    TDBSum* DBSum() const { return FDBSum; }
    // Keeps the sum definition in step with ValueType (only while the footer's column belongs to
    // a grid, which has a sum list).
    void EnsureSumValue();

protected:
    // What the footer asks of its column: the column's field name, the sum list of its grid
    // (nullptr while it has none), that the sum definitions of all its footers follow their
    // settings (false when the footer is gone by then: the count those run may free the grid),
    // and that it changed (all its footers when AllItems).
    virtual String FooterColumnFieldName() { return String(); }
    virtual TDBSumListProducer* FooterSumList() { return nullptr; }
    virtual bool FooterColumnEnsureSums() { return true; }
    virtual void NotifyColumn(bool AllItems) { (void)AllItems; }

private:
    String FDisplayFormat;
    String FFieldName;
    String FValue;
    TFooterValueType FValueType = fvtNon;
    TDBSumRefVz FDBSum;  // owned: freed with the footer; nil once its collection lets it go
};

// A total or an average as the footer shows it: in the footer's format, else the field's, else
// the field's number style (any field type, large integers included). A floating value is
// written with its own digits; one that is no number as "INF", "-INF" or "NAN".
String FormatFooterSumVz(TColumnFooterDataVz* Footer, TField* Field, const TSumValueVz& Value);

// The text of a footer's value over a dataset and its sum list: a total or an average of the
// footer's field (the column's when it names none), the record count, the footer field's value in
// the current record (as FieldText formats a field with a format; nothing when the name matches no
// field) or the fixed text.
using TFooterFieldTextProcVz = std::function<String(TField* Field, const String& Format)>;
String FooterValueTextVz(TColumnFooterDataVz* Footer, const String& ColumnFieldName, TDataSet* DataSet,
                         TDBSumListProducer* SumList, const TFooterFieldTextProcVz& FieldText);

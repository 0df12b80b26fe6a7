// Text printables whose text is computed at print time: a dataset field with an optional display
// mask (TRpDBText), the result of a report expression, optionally aggregated over the records it
// is notified of (TRpExpr), and a system value after a fixed prefix (TRpSysData). Each puts its
// text into the label's print caption and prints through the label's layout.
#pragma once

#include "report/rplabels.h"

#include <memory>

class TDataSet;
class TField;
class TRpEvaluator;
struct TRpEvResult;

class TRpDBText : public TRpCustomLabel {
    SDELKA_CLASS(TRpDBText, TRpCustomLabel)
protected:
    explicit TRpDBText(TComponent* AOwner);
    ~TRpDBText() override = default;

public:
    static void Published(TPublished<TRpDBText>& P);

    bool GetCaptionBased() override { return !IsMemo; }
    void Prepare() override;
    void Print(int OfsX, int OfsY) override;
    void Unprepare() override;
    String GetFieldString() override;
    void GetExpandedHeight(Extended& NewHeight) override;
    // A number field's value is a number.
    TExportType PrintedExportAs() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    String DataField() const { return FDataField; }
    void SetDataField(const String& Value);
    String Mask() const { return FMask; }
    void SetMask(const String& Value) { FMask = Value; }
    TField* Field() const { return FField.Get(); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    bool MirrorsAlignment() const override;

private:
    // The text of the current record's value; ForPrint also formats SQL time stamps by the mask.
    // A memo field fills the lines instead and answers the print caption unchanged.
    String FieldText(bool ForPrint);
    // Finds the field of the name in the data set (at Prepare, and for a data set switched while
    // the report runs).
    void BindField();

    // The field found for the run: the dataset frees it when it closes (its own fields) or the
    // owner of a persistent field may free it, and then it reads nil.
    TWeakRef<TField> FField;
    // Whether FField is a blob field, set with every field taken (a field's class stays; one
    // freed reads nil above before this is looked at).
    bool FFieldIsBlob = false;
    void TakeField(TField* F);
    int FieldNo = 0;
    bool FieldOK = false;
    String DataSourceName;
    TDataSet* FDataSet = nullptr;
    String FDataField;
    String FMask;
    bool IsMemo = false;
};

class TRpExpr : public TRpCustomLabel {
    SDELKA_CLASS(TRpExpr, TRpCustomLabel)
protected:
    explicit TRpExpr(TComponent* AOwner);
    ~TRpExpr() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    static void Published(TPublished<TRpExpr>& P);

    void Prepare() override;
    void Print(int OfsX, int OfsY) override;
    // The height of the text the expression prints for the current record (a band kept on one
    // page asks before it prints).
    void GetExpandedHeight(Extended& NewHeight) override;
    void Unprepare() override;
    void ControllerNotify(int Operation) override;
    // A numeric result is a number.
    TExportType PrintedExportAs() override;
    // The expression editor (TRpExprEditor).
    TClass GetEditorClass() override;

    String Expression() const { return FExpression; }
    void SetExpression(const String& Value);
    String Mask() const { return FMask; }
    void SetMask(const String& Value);
    TComponent* Master() const { return FMaster; }
    void SetMaster(TComponent* Value);
    bool ResetAfterPrint() const { return FResetAfterPrint; }
    void SetResetAfterPrint(bool Value) { FResetAfterPrint = Value; }
    // The evaluator's value when prepared, otherwise an error result.
    TRpEvResult Value();
    // Clears the aggregates.
    void Reset();
    TRpEvaluator* Evaluator() const { return FEvaluator; }

    // The printed text of a result under a mask.
    static String FormatResult(const TRpEvResult& Result, const String& Mask);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // The printed text of a result under the expression's mask; the texts of numbers printed
    // lately are known by their value (amounts repeat from record to record, and a mask formats
    // in microseconds).
    String FormatValue(const TRpEvResult& Result);
    // Asks to be told of the records of the run: by the master, or without one by the report when
    // the expression aggregates.
    void RegisterForRecords();
    struct TFormatted;
    std::unique_ptr<TFormatted> FFormatted;

    TRpEvaluator* FEvaluator = nullptr;
    bool FPrintedNumber = false;  // the value printed last is a number
    bool FNotified = false;       // told of the records of the run under way
    String FExpression;
    String FMask;
    TComponent* FMaster = nullptr;
    bool FResetAfterPrint = false;
};

enum TRpSysDataType { rpsTime, rpsDate, rpsDateTime, rpsPageNumber, rpsReportTitle, rpsDetailCount, rpsDetailNo };

// The design-time name of a system value kind.
String RpSysDataName(TRpSysDataType Value);

class TRpSysData : public TRpCustomLabel {
    SDELKA_CLASS(TRpSysData, TRpCustomLabel)
protected:
    explicit TRpSysData(TComponent* AOwner);
    ~TRpSysData() override = default;

public:
    void AfterConstruction() override;
    static void Published(TPublished<TRpSysData>& P);

    void Print(int OfsX, int OfsY) override;

    TRpSysDataType Data() const { return FData; }
    void SetData(TRpSysDataType Value);
    String Text() const { return FText; }
    void SetText(const String& Value);

private:
    void DesignCaption();

    TRpSysDataType FData = rpsTime;
    String FText;
};

// The column filter (a column's STFilter: its condition as text and as a parsed expression, and
// where the values of its drop-down list come from) and the grid's filter-row settings (the
// grid's STFilter without its look).
#pragma once

#include "grid/core/datalinkvz.h"
#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/dbmodel/filterexprvz.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/lists.h"

#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TSTFilterListLinkVz;

// The size the title's filter form had when it last closed over a column (-1: none yet).
class TSTFilterFormSizeVz {
public:
    bool SaveFormSize() const { return FSaveFormSize; }
    void SetSaveFormSize(bool Value) { FSaveFormSize = Value; }
    int FormWidth() const { return FFormWidth; }
    void SetFormWidth(int Value) { FFormWidth = Value; }
    int FormHeight() const { return FFormHeight; }
    void SetFormHeight(int Value) { FFormHeight = Value; }

private:
    bool FSaveFormSize = true;
    int FFormWidth = -1;
    int FFormHeight = -1;
};

class TSTColumnFilterVz : public TPersistent {
    SDELKA_CLASS(TSTColumnFilterVz, TPersistent)
protected:
    explicit TSTColumnFilterVz(IFilterHostColumnVz* AColumn = nullptr);
    ~TSTColumnFilterVz() override;

public:

    static void Published(TPublished<TSTColumnFilterVz>& P);
    void Assign(TPersistent* Source) override;

    IFilterHostColumnVz* Column() const { return FColumn; }
    IFilterHostGridVz* Grid() const { return FColumn ? FColumn->STFilterGrid() : nullptr; }

    const String& DataField() const { return FDataField; }
    void SetDataField(const String& Value) { FDataField = Value; }
    const String& KeyField() const { return FKeyField; }
    void SetKeyField(const String& Value) { FKeyField = Value; }
    const String& ListField() const { return FListField; }
    void SetListField(const String& Value) { FListField = Value; }
    TDataSource* ListSource() const { return GetListSource(); }
    void SetListSource(TDataSource* Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    int DropDownListRows() const { return FDropDownListRows; }
    void SetDropDownListRows(int Value) { FDropDownListRows = Value; }
    int DropDownListWidth() const { return FDropDownListWidth; }
    void SetDropDownListWidth(int Value) { FDropDownListWidth = Value; }
    // The size the title's filter form had when it last closed over this column.
    TSTFilterFormSizeVz* DropDownFormParams() { return &FDropDownFormParams; }
    const String& KeyCommaText() const { return FKeyCommaText; }
    void SetKeyCommaText(const String& Value) { FKeyCommaText = Value; }
    const Variant& KeyValues() const { return FKeyValues; }
    // The texts and keys read from the list dataset (ListField / KeyField), parallel.
    TStringList* List() const { return FList.get(); }
    TStringList* Keys() const { return FKeys.get(); }

    const TSTFilterExpressionVz& Expression() const { return FExpression; }
    // The kind of value a text written to the filter is read as (the expression takes it at each
    // write): a lookup column's or a column with key and pick lists reads texts, another column
    // its field's kind; botNon without a field.
    TSTOperandTypeVz TextOperandType() const;
    // What Build returns while the column's own condition is left out (the filter of the other
    // columns, which the column's value list shows); the condition is back afterwards, also when
    // Build raises.
    String WithoutOwnCondition(const std::function<String()>& Build);
    void SetExpression(const TSTFilterExpressionVz& Value);
    const String& ExpressionStr() const { return FExpressionStr; }
    // Parses and stores the text; a text that does not parse raises and leaves the previous text
    // and expression in force.
    void SetExpressionStr(const String& Value);
    // A condition typed while the column had no field is read again once it has one, and one
    // typed while its lookup list was closed once the list is open (its texts become keys); a
    // text that does not read for the field raises as typing it would.
    void ReadTypedTextForField();
    void Clear();

    // Working state of the filter row's drop-down list.
    int PopupListboxDownIndex = -1;
    int PopupListboxDragHoverIndex = -1;
    bool EnterNotClearData = false;
    bool InFilterListBox = false;
    std::vector<bool> ListValuesCheckingState;

    virtual String GetExpressionAsText();
    virtual bool IsDropDownButtonVisible() { return true; }
    virtual void ParseExpressionStr(const String& Text);
    virtual String GetFilterFieldName();
    virtual Variant GetOperand1();
    virtual Variant GetOperand2();
    // Maps operand texts between the column's PickList (displayed) and KeyList (stored).
    virtual void CheckRecodeKeyList(TSTFilterExpressionVz& AExpression, bool DisplayToData);

    String CurrentKeyField();
    String CurrentDataField();
    TDataSet* CurrentListDataSet();
    String CurrentListField();
    bool ListIsLookup();

    // A value list of the ListSource's field for the drop-down list (nullptr when none).
    TOwned<TDatasetFieldValueListVz> GetFieldValueList();

    void SetKeyListValues(const String& AText, const Variant& KeyVals);
    void SetKeysFromListValues(TStrings* Strings);
    // A filter from the checked data items of a drop-down list (Checked parallels Items).
    void SetExpressionFromCheckedItems(TStrings* Items, const std::vector<bool>& Checked);
    // The checked state of the data items that the expression names.
    void SetCheckedItemsFromExpression(TStrings* Items, std::vector<bool>& Checked);
    // An operand as a filter dialog shows it.
    String GetOperandAsString(TSTFilterOperatorVz Operator, const Variant& Value);

protected:
    TDataSource* GetListSource() const;
    // Parses Text into AExpression with the column's value kind and default operator.
    void ParseExpressionText(const String& Text, TSTFilterExpressionVz& AExpression);

private:
    friend class TSTFilterListLinkVz;
    void ListLinkActiveChanged();
    // False when the list to read the keys from is not open: the texts stay.
    bool RecodeDisplayToKeys(TSTFilterExpressionVz& AExpression);
    // Takes the condition with the keys that stand for its values (Null: its own operands).
    void StoreExpression(const TSTFilterExpressionVz& Value, const Variant& Keys);
    TField* DataSetLookupField();

    IFilterHostColumnVz* FColumn;
    String FDataField;
    int FDropDownListRows = 15;
    int FDropDownListWidth = 0;
    TSTFilterFormSizeVz FDropDownFormParams;
    String FKeyCommaText;
    String FKeyField;
    TOwned<TStringList> FKeys;
    Variant FKeyValues = Null();
    TOwned<TStringList> FList;
    String FListField;
    TOwned<TSTFilterListLinkVz> FListLink;
    bool FVisible = true;
    TSTFilterExpressionVz FExpression;
    String FExpressionStr;
    bool FKeysUnread = false;  // the texts of a lookup filter wait for its list to open
};

enum TSTFilterLocationVz { stflUnderTitleFilterVz, stflInTitleFilterVz };

// What the grid's filter row does: shown or not, where it stands, when a change applies and how
// tall it is. The grid's STFilter (grid/dbgrid/dbgridfiltervz.h) adds how the row looks.
class TSTFilterRowSettingsVz : public TPersistent {
    SDELKA_CLASS(TSTFilterRowSettingsVz, TPersistent)
protected:
    explicit TSTFilterRowSettingsVz(IFilterHostGridVz* AGrid = nullptr) : FGrid(AGrid) {}
    ~TSTFilterRowSettingsVz() override = default;

public:
    // Copies Visible and Local.
    void Assign(TPersistent* Source) override;

    IFilterHostGridVz* Grid() const { return FGrid; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TSTFilterLocationVz Location() const { return FLocation; }
    void SetLocation(TSTFilterLocationVz Value);
    // Apply the filter at every change: the stored value once set, else Local.
    bool InstantApply() const { return FInstantApplyStored ? FInstantApply : FLocal; }
    void SetInstantApply(bool Value);
    bool IsInstantApplyStored() const { return FInstantApplyStored; }
    bool Local() const { return FLocal; }
    void SetLocal(bool Value) { FLocal = Value; }
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);

    int UpdateCount() const { return FUpdateCount; }
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }

protected:
    IFilterHostGridVz* FGrid;
    bool FVisible = false;
    TSTFilterLocationVz FLocation = stflUnderTitleFilterVz;
    bool FInstantApply = false;
    bool FInstantApplyStored = false;
    bool FLocal = false;
    int FRowHeight = 0;
    int FRowLines = 0;
    int FUpdateCount = 0;
};

// The dataset filter string of all filtered columns of a grid ("" when none).
String BuildGridFilterText(IFilterHostGridVz* Grid, const TBuildFilterOperationTextProc& Builder,
                           const DateValueToTextProc& DateValueToText, bool UseFieldOrigin, bool SupportsLike,
                           bool NullAsEqualsNull, bool UseInSyntax);

// The lookup grid: a list grid for choosing a key value. It shows the records of a list data set
// in columns (the list fields by default), keeps a key value that names one of them by its key
// fields, puts its row under the cursor and tells the text that stands for it (SelectedItem).
// Bound to a master data set (DataSource/DataField) it writes the chosen key into the master
// fields; bound to a lookup field it takes the key, list and result fields from that field. A
// special row above the data may stand for a value that is not in the list.
// TPopupDataGridBoxVz is the borderless popup that hosts the popup variant of the grid, as the
// drop-down of a lookup column or edit.
#pragma once

#include "grid/base/popupformvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/base/specrowvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "platform/db/datasource.h"

#include <vector>


class TDBLookupGridVz;
class TDBLookupGridColumnVz;

// A column's own cell in the lookup grid's special row: its text, colour, font and image. What
// was never set reads as the special row's (the cell text at the column's index, the row's colour
// and font); only what was set is kept apart from the row.
class TGridColumnSpecCellVz : public TPersistent {
    SDELKA_CLASS(TGridColumnSpecCellVz, TPersistent)
public:
    explicit TGridColumnSpecCellVz(TDBLookupGridColumnVz* AOwner);
    ~TGridColumnSpecCellVz() override;
    // The text, the colour, and the font when the source's font was set.
    void Assign(TPersistent* Source) override;

    String Text() const;
    void SetText(const String& Value);
    TColor Color() const;
    void SetColor(TColor Value);
    TFont* Font();
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    // An image of the column's image list in place of the text; -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool TextAssigned() const { return FTextAssigned; }
    bool ColorAssigned() const { return FColorAssigned; }
    bool FontAssigned() const { return FFontAssigned; }
    TPersistent* GetOwner() override;

private:
    class TSpecRowVz* SpecRow() const;
    void FontChanged(TObject* Sender);
    void Changed();

    TDBLookupGridColumnVz* FOwner;
    TOwned<TFont> FFont;
    TColor FColor = clWindow;
    String FText;
    int FImageIndex = -1;
    bool FColorAssigned = false;
    bool FFontAssigned = false;
    bool FTextAssigned = false;
    bool FRefreshingFont = false;
};

// The column defaults of a lookup grid, and of the list a bar's drop-down box opens.
class TDBLookupGridColumnDefValuesVz : public TColumnDefValuesVz {
    SDELKA_CLASS(TDBLookupGridColumnDefValuesVz, TColumnDefValuesVz)
public:
    ~TDBLookupGridColumnDefValuesVz() override;
    TDBLookupGridColumnDefValuesVz() = default;
};

// A column of the lookup grid: a data grid column with its own cell in the special row.
class TDBLookupGridColumnVz : public TDBGridColumnVz {
    SDELKA_CLASS(TDBLookupGridColumnVz, TDBGridColumnVz)
protected:
    explicit TDBLookupGridColumnVz(TCollection* Collection);
    ~TDBLookupGridColumnVz() override;

public:
    void Assign(TPersistent* Source) override;
    TGridColumnSpecCellVz* SpecCell() const { return FSpecCell.get(); }
    void SetSpecCell(TGridColumnSpecCellVz* Value) { FSpecCell->Assign(Value); }
    // The lookup grid the column belongs to, if any.
    TDBLookupGridVz* LookupGrid() const;
    // Moving a column over an open list takes its special-row text along; a column the grid made
    // for a list field reorders the list fields with it.
    void SetIndex(int Value) override;
    // A column of a default layout keeps its width itself: the list's field is not resized.
    void SetWidth(int Value) override;
    bool IsDefaultBar() override;

private:
    TOwned<TGridColumnSpecCellVz> FSpecCell;
    bool FCountsAsStored = false;  // while the inherited index or width change runs
};

// The master link: its changes rebind the data fields and reread the key.
class TLookupGridDataLinkVz : public TDataLink {
    SDELKA_CLASS(TLookupGridDataLinkVz, TDataLink)
public:
    explicit TLookupGridDataLinkVz(TDBLookupGridVz* AGrid) : FDBLookupGrid(AGrid) {}
    TDBLookupGridVz* FDBLookupGrid;  // owner

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    // The master's field the grid shows asks for its control (a post refused for want of it):
    // the grid takes the focus.
    void FocusControl(TField** Field) override;
};

class TDBLookupGridVz : public TCustomDBGridVz {
    SDELKA_CLASS(TDBLookupGridVz, TCustomDBGridVz)
protected:
    explicit TDBLookupGridVz(TComponent* AOwner);
    ~TDBLookupGridVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ---- binding
    const String& DataField() const { return FDataFieldName; }
    void SetDataField(const String& Value);
    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetMasterSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }
    TField* Field() const { return FDataFields.empty() ? nullptr : FDataFields.front(); }
    String KeyField() const { return FLookupMode ? String() : FKeyFieldName; }
    void SetKeyField(const String& Value);
    const String& ListField() const { return FListFieldName; }
    void SetListField(const String& Value);
    int ListFieldIndex() const { return FListFieldIndex; }
    void SetListFieldIndex(int Value) { FListFieldIndex = Value; }
    const std::vector<TField*>& ListFields() const { return FListFields; }
    TField* ListFieldObj() const { return FListField; }
    TDataSource* ListSource() const { return FLookupMode ? nullptr : TCustomDBGridVz::DataSource(); }
    void SetListSource(TDataSource* Value);
    TAxisGridDataLinkVz* ListLink() const { return DataLink(); }
    bool ListActive() const { return FListActive; }
    bool LookupMode() const { return FLookupMode; }
    const std::vector<TField*>& MasterFields() const { return FMasterFields; }
    const String& MasterFieldNames() const { return FMasterFieldNames; }
    bool ReadOnly() const { return FDataLink->ReadOnly(); }
    void SetReadOnly(bool Value) { FDataLink->SetReadOnly(Value); }

    // Columns set up by the application in place of one per list field: they stay when the list
    // fields change. Nil goes back to one column per list field.
    void SetListColumns(TGridAxisBarsVz* Source);

    // ---- the key
    const Variant& KeyValue() const { return FKeyValue; }
    void SetKeyValue(const Variant& Value);
    const String& SelectedItem() const { return FSelectedItem; }
    const String& SearchText() const { return FSearchText; }
    void SetSearchText(const String& Value) { FSearchText = Value; }
    TSpecRowVz* SpecRow() const { return FSpecRow.get(); }
    void SetSpecRow(TSpecRowVz* Value) { FSpecRow->Assign(Value); }
    bool SpecRowSelected() const { return FSpecRowSelected; }
    TDBLookupGridVzOptions Options() const { return FOptions; }
    void SetOptions(TDBLookupGridVzOptions Value);

    // ---- sizes
    int RowCount() const { return FRowCount; }
    void SetRowCount(int Value);
    bool ShowTitles() const { return TCustomDBGridVz::Options().Contains(dgTitles); }
    void SetShowTitles(bool Value);
    // Titles of several levels are taller: the height is set again for the rows.
    void SetUseMultiTitle(bool Value);
    int CalcAutoHeightForRowCount(int Rows);
    int GetDataRowFullHeight() const;
    // The special row's height while it is shown (a data row's).
    int GetSpecRowHeight() const;
    int GetBorderHeight() const;
    int TitleHeightNow() const;
    // The height snapped to whole rows (title, special row and border included).
    int AdjustHeight(int Height);
    virtual bool AutoHeight() { return true; }
    // A new size passes ConstrainNewSize, then the rows that fit are counted.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // The size a resize may take: the height snapped to whole rows while AutoHeight; accepted.
    virtual bool ConstrainNewSize(int& NewWidth, int& NewHeight);
    // ---- column fitting: with it on the columns share the client width, and sizing a column
    //      makes the control wider or narrower by as much.
    bool AutoFitColWidths() const { return FLGAutoFitColWidths; }
    void SetAutoFitColWidths(bool Value);
    void UpdateColumnsAutoFit();
    // The width the visible columns need side by side.
    int GetColumnsWidthToFit();
    virtual void SetColResizedControlWidth(int NewWidth);
    // ---- the typed text marked in the list column (empty: none)
    void ResetHighlightSubstr(const String& Text);
    TGridHighlightTextParamsVz* HighlightTextParamsObj() const { return FHighlightTextParams.get(); }

    virtual bool CanModify();
    virtual bool CanLocateKeyValue(const String&, const Variant&) { return true; }
    virtual void KeyValueChanged();
    virtual void UpdateListPosition();
    // One typed character of the type-ahead search (Backspace and Escape clear it).
    virtual void ProcessSearchKey(Char Key);
    virtual void SelectKeyValue(const Variant& Value);
    virtual void UpdateDataFields();
    virtual void UpdateListFields();
    virtual void UpdateSelectedItem(bool Found);
    // The list fields, their names and the list field's index take the order of the grid's own
    // columns after one of them moved; the columns stay as they are.
    void FollowListColumnOrder();
    // The columns are the grid's own, made for the list fields (not set up by a caller).
    bool OwnColumns() const { return FOwnColumns; }
    bool InrenalListDataChanging() const { return FInrenalListDataChanging > 0; }
    // True when the key is in the list (the list is then on its record).
    bool LocateKey();
    void MasterRecordChanged(TField* Field);
    void SelectCurrent();
    void SelectSpecial();
    // The key of the list's current record.
    Variant ListKeyValue() const;

    // Over the list link's window the bar shows where the window stands among the list's records
    // (over an in-memory table the data grid's own bar, a row for every record).
    void GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) override;
    // The special row takes the filter row's place above the data.
    int FilterRowCount() override;
    void DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) override;
    bool IsCellDraw3D(int ACol, int ARow, TGridDrawState State) override;
    // The key's record stands among the rows shown and the list is on it (not the special row).
    bool IsRowFocusRectDrawn() override;
    // Only the key's row is painted chosen, in the selection colours.
    bool HighlightDataCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState, TColor& AColor,
                                TFont* AFont) override;
    // The colours of a cell of the key row (the chosen record, or the chosen special row).
    virtual void HighlightLookupGridCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState,
                                              TColor& AColor, TFont* AFont, bool IsKeyRow);

protected:
    // The special row's height in the filter row's place.
    int CalcFilterRowHeight() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    // The focus coming to the grid starts the type-ahead text anew.
    void HostFocusIn() override;
    // The window's borders and the titles' height are known now: the height is set again for the
    // rows asked for before.
    void CreateWnd() override;
    // A left press at X, Y lands on the expand sign of a node of a list shown as a tree.
    bool OnTreeSign(TMouseButton Button, int X, int Y);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // A wheel step shows the records after the last (before the first) visible one.
    bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
    void VertScrollBarMessage(int ScrollCode, int Pos) override;
    void GridTimerEvent(TObject* Sender) override;
    // While the pointer is dragged above or below the rows, one record per timer step, faster
    // the farther it is.
    void LookupAutoScrollSelecting();
    void ColumnWidthsChanged() override;
    void Resize() override;
    // A scroll bar shown or hidden changes the width the columns share, as a new size does.
    void ScrollBarShowingChanged() override;
    void RefitAfterScrollBarToggled();
    bool IsTracking() const { return FLookupTracking; }
    void DataLinkActiveChanged(bool Active) override;
    void DataLinkDataChanged() override;
    void DefineFieldMap() override;
    void GetDataSetFields(std::vector<TField*>& List) override;
    TGridAxisBarsVz* CreateAxisBars() override;
    TAxisBarDefValuesVz* CreateColumnDefValues() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Selects the record of a data row (row count from the first data row), or the special row.
    void SelectRowAt(int Y);
    // The data row under Y (0 the first record shown; over all the records in extended
    // scrolling), -1 above the data.
    int DataRowAt(int Y);
    // The list's current record as a data row, and how many data rows there are.
    int CurrentDataRow();
    int DataRowsShown();

    // A choice runs the grid's click handler, which may free the grid (a window closed by it): the
    // bracket then has nothing left to close.
    struct TListChanging {
        explicit TListChanging(TDBLookupGridVz* G) : Grid(G) { ++G->FInrenalListDataChanging; }
        ~TListChanging() {
            if (Grid) --Grid->FInrenalListDataChanging;
        }
        TWeakRef<TDBLookupGridVz> Grid;
    };

private:
    friend class TLookupGridDataLinkVz;
    void SetLookupMode(bool Value);
    void CheckNotCircular();
    void CheckNotLookup();
    void SpecRowChanged(TObject* Sender);

    String FDataFieldName;
    std::vector<TField*> FDataFields;
    TOwned<TLookupGridDataLinkVz> FDataLink;
    String FKeyFieldName;
    std::vector<TField*> FKeyFields;
    Variant FKeyValue = Null();
    bool FListActive = false;
    TWeakRef<TField> FListField;
    int FListFieldIndex = 0;
    String FListFieldName;
    std::vector<TField*> FListFields;
    bool FLockPosition = false;
    bool FLookupMode = false;
    TDataSource* FLookupSource = nullptr;  // owned
    String FMasterFieldNames;
    std::vector<TField*> FMasterFields;
    TDBLookupGridVzOptions FOptions{dlgColLinesVz};
    int FRowCount = 7;
    String FSearchText;
    qint64 FLastSearchKeyTime = 0;  // of the last character the type-ahead search took
    String FSelectedItem;
    TOwned<TSpecRowVz> FSpecRow;
    bool FSpecRowSelected = false;
    int FInrenalListDataChanging = 0;
    bool FOwnColumns = false;
    bool FLookupTracking = false;
    bool FSpecRowShown = false;
    int FMousePos = 0;
    bool FLGAutoFitColWidths = false;
    bool FInternalWidthSetting = false;
    bool FScrollBarToggled = false;  // the vertical scroll bar came or went while the columns fitted
    TOwned<TGridHighlightTextParamsVz> FHighlightTextParams;
};

using TCloseUpEventVz = TEvent<void(TObject* Sender, bool Accept)>;

// The grid inside the popup box: it paints as focused without ever taking the focus, follows the
// mouse, and tells its owner when a click should close the popup.
class TPopupInnerDataGridVz : public TDBLookupGridVz {
    SDELKA_CLASS(TPopupInnerDataGridVz, TDBLookupGridVz)
protected:
    explicit TPopupInnerDataGridVz(TComponent* AOwner);
    ~TPopupInnerDataGridVz() override = default;

public:
    bool Focused() const override { return true; }
    bool CanFocus() const override { return false; }
    bool SizeGripResized() const { return FSizeGripResized; }
    void SetSizeGripResized(bool Value) { FSizeGripResized = Value; }
    void KeyValueChanged() override;
    // Key presses the owner (an editor) hands on.
    void HandleKeyDown(Word& Key, TShiftState Shift) { KeyDown(Key, Shift); }
    void HandleKeyUp(Word& Key, TShiftState Shift) { KeyUp(Key, Shift); }
    // The rows' area, where a drag from the owner's button enters the list.
    TRect DataArea() { return DataRect(); }

    TCloseUpEventVz OnMouseCloseUp;
    TNotifyEvent OnUserKeyValueChange;

    bool AutoHeight() override { return false; }
    // A raised one-pixel border around the grid in its box (none under a custom style); off until
    // the owner turns it on.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    int Border3DWidth() const;
    // Its frame is its box's raised border, not a client edge of its own.
    bool ClientEdge() const override { return false; }
    // Never narrower than two scroll bars nor lower than one row.
    bool ConstrainNewSize(int& NewWidth, int& NewHeight) override;
    void SetColResizedControlWidth(int NewWidth) override;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Resize() override;
    // The owner's placement moves the size grip to the corner away from it.
    void Dispatch(TMessage& Message) override;

private:
    bool FCtl3D = false;
    bool FSizeGripResized = false;
    bool FUserKeyValueChanged = false;
    bool FKeySelection = false;
};

class TPopupDataGridBoxVz : public TPopupInactiveFormVz {
    SDELKA_CLASS(TPopupDataGridBoxVz, TPopupInactiveFormVz)
protected:
    explicit TPopupDataGridBoxVz(TComponent* AOwner);
    ~TPopupDataGridBoxVz() override = default;

public:
    TPopupInnerDataGridVz* InnerDataGrid() const { return FInnerDataGrid; }
    // The rows shown, 1 to 100; the box's height follows.
    int RowCount() const { return FInnerDataGrid->RowCount(); }
    void SetRowCount(int Value);
    bool ShowTitles() const { return FInnerDataGrid->ShowTitles(); }
    void SetShowTitles(bool Value) { FInnerDataGrid->SetShowTitles(Value); }
    String KeyField() const { return FInnerDataGrid->KeyField(); }
    void SetKeyField(const String& Value) { FInnerDataGrid->SetKeyField(Value); }
    const Variant& KeyValue() const { return FInnerDataGrid->KeyValue(); }
    void SetKeyValue(const Variant& Value) { FInnerDataGrid->SetKeyValue(Value); }
    const String& ListField() const { return FInnerDataGrid->ListField(); }
    void SetListField(const String& Value) { FInnerDataGrid->SetListField(Value); }
    int ListFieldIndex() const { return FInnerDataGrid->ListFieldIndex(); }
    void SetListFieldIndex(int Value) { FInnerDataGrid->SetListFieldIndex(Value); }
    TDataSource* ListSource() const { return FInnerDataGrid->ListSource(); }
    void SetListSource(TDataSource* Value) { FInnerDataGrid->SetListSource(Value); }
    const String& SelectedItem() const { return FInnerDataGrid->SelectedItem(); }
    TSpecRowVz* SpecRow() const { return FInnerDataGrid->SpecRow(); }
    bool SizeGripResized() const { return FInnerDataGrid->SizeGripResized(); }
    void SetSizeGripResized(bool Value) { FInnerDataGrid->SetSizeGripResized(Value); }
    bool LocateKey() { return FInnerDataGrid->LocateKey(); }
    // Takes the inner grid out of the client alignment while the owner sizes it, and back.
    void StartInitSize();
    void StopInitSize();
    bool AutoFitColWidths() const { return FInnerDataGrid->AutoFitColWidths(); }
    void SetAutoFitColWidths(bool Value) { FInnerDataGrid->SetAutoFitColWidths(Value); }
    int GetColumnsWidthToFit() { return FInnerDataGrid->GetColumnsWidthToFit(); }
    int CalcAutoHeightForRowCount(int Rows) { return FInnerDataGrid->CalcAutoHeightForRowCount(Rows); }
    void ResetHighlightSubstr(const String& Text) { FInnerDataGrid->ResetHighlightSubstr(Text); }
    bool SizeGripAlwaysShow() const { return FInnerDataGrid->SizeGripAlwaysShow(); }
    void SetSizeGripAlwaysShow(bool Value) { FInnerDataGrid->SetSizeGripAlwaysShow(Value); }
    TDBLookupGridVzOptions Options() const { return FInnerDataGrid->Options(); }
    void SetOptions(TDBLookupGridVzOptions Value) { FInnerDataGrid->SetOptions(Value); }
    bool ReadOnly() const { return FInnerDataGrid->ReadOnly(); }
    void SetReadOnly(bool Value) { FInnerDataGrid->SetReadOnly(Value); }
    const String& SearchText() const { return FInnerDataGrid->SearchText(); }
    void SetSearchText(const String& Value) { FInnerDataGrid->SetSearchText(Value); }
    const std::vector<TField*>& ListFields() const { return FInnerDataGrid->ListFields(); }
    TAxisGridDataLinkVz* ListLink() const { return FInnerDataGrid->ListLink(); }
    bool UseMultiTitle() const { return FInnerDataGrid->UseMultiTitle(); }
    void SetUseMultiTitle(bool Value) { FInnerDataGrid->SetUseMultiTitle(Value); }
    TDBGridTitleParamsVz* TitleParams() const { return FInnerDataGrid->TitleParams(); }
    bool DrawMemoText() const { return FInnerDataGrid->DrawMemoText(); }
    void SetDrawMemoText(bool Value) { FInnerDataGrid->SetDrawMemoText(Value); }
    bool InrenalListDataChanging() const { return FInnerDataGrid->InrenalListDataChanging(); }
    TRect DataRect() { return FInnerDataGrid->DataArea(); }
    // The box holds whole rows of its inner grid.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // The inner grid's columns were sized: the box takes the width they need.
    void SetColResizedControlWidth(int NewWidth);
    // Around the inner grid: its 3D border, drawn by the box.
    int FrameWidth() const { return FInnerDataGrid ? FInnerDataGrid->Border3DWidth() : 0; }
    TRect AdjustClientRect() const override;
    // The inner grid's border changed: the grid is placed inside it again.
    void FrameChanged();

protected:
    void PaintWindow(HDC DC) override;

private:
    // What the box's height has besides the inner grid's.
    int OuterHeight() const { return Height() - ClientHeight() + 2 * FrameWidth(); }
    TPopupInnerDataGridVz* FInnerDataGrid = nullptr;  // owned
};

// Installs the popup box as the drop-down data list of the axis grid's in-place editor (for its
// lookup bars). Called once at start-up by the application.
void RegisterAxisGridDataListVz();

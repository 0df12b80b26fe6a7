// The data grid's cell editing as a feature of the grid: it writes the text typed into the current
// cell into its field, gives the cell its value back on Escape, keeps the text typed into the open
// editor across a change that lays the grid out again, and sends a press on another row while the
// record is edited to the record that was pressed once the edit is posted (a sorted or filtered
// table may put it elsewhere). It owns the state of editing: whether the editor's text went into
// the record since the user began typing, the record a post left while the editor stayed open, and
// the current grid column moving with the column map. The grid owns one and forwards its editing
// reactions here; the feature sees the grid only through the host the grid gives it
// (IDBGridCellEditHostVz, implemented in gridinplacevz.cpp). Handlers of the data set and its
// fields may free the grid, this feature with it: the host says so (Alive false) and the feature
// touches nothing of itself then.
#pragma once

#include "platform/db/db.h"
#include "platform/gui/gridtypes.h"
#include "platform/rtl/system.h"

#include <functional>
#include <memory>

class TCustomDBGridVz;

class IDBGridCellEditHostVz {
public:
    virtual ~IDBGridCellEditHostVz();

    // ---- the data link and its data set
    virtual bool DataActive() = 0;
    // The data set edits or inserts a record (the link active).
    virtual bool DataSetEditing() = 0;
    // The data set browses (the link active) and the grid is not going.
    virtual bool DataSetBrowsing() = 0;
    // The data set has just left an edit for browsing (the link saw it edit at its last check),
    // and the grid is not going.
    virtual bool EditJustEnded() = 0;
    // The link holds an edit of the current cell not yet written into its field; and tells it so
    // again.
    virtual bool DataLinkModified() = 0;
    virtual void SetDataLinkModified() = 0;
    // The link writes the pending edit into its field (the record stays in edit).
    virtual void UpdateRecord(bool& Alive) = 0;
    // The link gives the edit up: a pending cell edit is forgotten, else the record's edit is
    // cancelled.
    virtual void ResetRecord(bool& Alive) = 0;
    // The record's edit is posted (a record nobody typed into is dropped).
    virtual void CheckBrowseMode(bool& Alive) = 0;
    // Runs a change of the grid: Alive false when a handler of it freed the grid.
    virtual void RunChange(const std::function<void()>& Change, bool& Alive) = 0;

    // ---- records
    virtual TBookmark CurrentRecord() = 0;
    virtual bool RecordValid(const TBookmark& Record) = 0;
    // The data set stands on the record (never while it is empty).
    virtual bool StandsOnRecord(const TBookmark& Record) = 0;
    virtual void GotoRecord(const TBookmark& Record) = 0;

    // ---- rows (grid rows, and data rows counted from the first row under the titles)
    virtual int Row() = 0;
    virtual int TopRow() = 0;
    virtual int TopDataOffset() = 0;
    virtual int VisibleDataRowCount() = 0;
    virtual int InstantReadRecordCount() = 0;
    virtual bool GroupingWorks() = 0;
    // A data row shows a record (a group row or a group footer row stands on one without showing
    // it); the record a data row shows, and whether it is the given one.
    virtual bool DataRowShowsRecord(int DataRow) = 0;
    virtual TBookmark RecordOfDataRow(int DataRow) = 0;
    virtual bool DataRowIsRecord(int DataRow, const TBookmark& Record) = 0;

    // ---- the columns and the editor
    virtual int Col() = 0;
    virtual void SetCol(int ACol, bool& Alive) = 0;
    virtual int SelectedIndex() = 0;
    // The grid allows editing (dgEditing) and keeps its editor shown (dgAlwaysShowEditor).
    virtual bool EditingAllowed() = 0;
    virtual bool AlwaysShowEditor() = 0;
    virtual bool EditorMode() = 0;
    virtual bool EditorVisible() = 0;
    virtual bool EditorModified() = 0;
    virtual String EditorText() = 0;
    virtual int EditorSelStart() = 0;
    virtual int EditorSelLength() = 0;
    virtual void SetEditorText(const String& Text, int SelStart, int SelLength) = 0;
    virtual void SetEditorModified() = 0;
    virtual void ShowEditor() = 0;
    virtual void HideEditor() = 0;
    // The editor's text becomes the cell's edit text.
    virtual void TakeEditorText() = 0;
    // The editor shows the current field's text again.
    virtual void ShowFieldTextInEditor() = 0;
    // The text goes into the field of the data column in the record the data set edits (nothing
    // without such a field, edit or with a read-only field; an error is the application's).
    virtual void WriteFieldText(int DataCol, const String& Text) = 0;
};

// The host a grid gives its cell editing (gridinplacevz.cpp).
std::unique_ptr<IDBGridCellEditHostVz> NewDBGridCellEditHostVz(TCustomDBGridVz& Grid);

// What the user typed into the open editor and not yet wrote, kept through a change that lays the
// grid out again.
struct TDBGridTypedEditVz {
    bool Typed = false;
    int DataCol = -1;
    String Text;
    int SelStart = 0, SelLength = 0;
};

class TDBGridCellEditVz {
public:
    explicit TDBGridCellEditVz(std::unique_ptr<IDBGridCellEditHostVz> Host);
    ~TDBGridCellEditVz();
    TDBGridCellEditVz(const TDBGridCellEditVz&) = delete;
    TDBGridCellEditVz& operator=(const TDBGridCellEditVz&) = delete;

    // ---- writing and escaping
    // Writes the current cell's pending edit into its field (the record stays in edit). False when
    // a handler of the write freed the grid: the caller touches nothing of it then.
    bool PostCellEdit();
    // The current cell moves to grid column ACol: leaving a column writes its pending edit first,
    // so the text never lands in the next column, unless the column only moves with the column map
    // (ShiftCol). False when a handler of the write freed the grid.
    bool WriteBeforeLeavingCol(int ACol);
    // Escape: an edited cell gets its field's value back, an untouched one cancels the record's
    // edit; the editor closes unless it is always shown. False with an inactive data link, or when
    // a handler of the cancel freed the grid.
    bool EscapeEditing();

    // ---- the typed edit kept across a layout
    TDBGridTypedEditVz TakeTypedEdit();
    // Over another column, or with editing switched off, the text has no cell to go back to; with
    // no editor over the current row (a closed group's row now stands for the record) it goes into
    // the field of the record typed into.
    void GiveTypedEditBack(const TDBGridTypedEditVz& Typed);
    // Runs a change that lays the grid out again keeping the typed edit; none is given back when
    // the change freed the grid.
    void KeepTypedEditAcross(const std::function<void()>& Change);

    // ---- a press on another row while the record is edited
    // The current row shows a record (every row does without grouping).
    bool CurrentRowShowsRecord();
    // Posting cannot move the rows: the data set does not edit.
    bool DataLinkRowsUnchangedByPost();
    // The cell of the pressed record once the edit is posted: found among the rows shown, else
    // gone to; the cell as it was when the press is not on a record, the record is gone or a
    // handler of the write or the post freed the grid (the caller ends the press then).
    TGridCoord RowOfPressedRecordAfterPost(TGridCoord Cell);

    // ---- the written state
    // The editor's text went into the record (the grid's UpdateData).
    void TextWritten() { FEditTextWritten = true; }
    // The user begins typing into the cell again (the grid's TryEditSelectedField).
    void TypingBegun() { FEditTextWritten = false; }
    // Whether the text went into the record since the user last began typing, forgotten: a post
    // writes it before the record leaves its edit, a cancel never does.
    bool TakeTextWritten();
    // The data set's editing state changed (after the grid's own reaction), Written what
    // TakeTextWritten told before it: a cancel from elsewhere while the editor is open shows the
    // value given back and closes the editor unless it is always shown; a post notes the record
    // it left while the editor stays open.
    void EditingChanged(bool Written);
    // The data set's records were read again (a record change without a field): when a post's
    // re-read put another record under the open editor it closes, or, always shown, takes that
    // record's text.
    void RecordsReread();

    // ---- the shifting column
    // The current grid column moves to ACol with the column map while its data column stays: the
    // edit is neither written nor given up.
    void ShiftCol(int ACol);
    bool ShiftingCol() const { return FShiftingEditCol; }

private:
    std::unique_ptr<IDBGridCellEditHostVz> FHost;
    IDBGridCellEditHostVz& H() { return *FHost; }
    bool FEditTextWritten = false;
    TBookmark FPostedEditRecord;
    bool FShiftingEditCol = false;
};

// The grid's cell editing on its own, over a stand-in for its grid that makes no window: writing
// the typed text, Escape, the typed edit kept across a layout, a press on another row while the
// record is edited, the editor following a post or a cancel from elsewhere, a column moving with
// the column map; and the handlers that free the grid on the way (the feature goes with it).
#include "grid/dbgrid/celleditvz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TBookmark CellEditMark(int Id) { return TBookmark{Byte(Id)}; }

// A grid whose data rows show the records of Rows in order (a record's id is its bookmark), the
// title row 0 above them, nine rows on screen; a group row is a negative id.
struct CellEditStandInHost : IDBGridCellEditHostVz {
    bool Active = true, Editing = true, Browsing = false, JustEnded = false, LinkModified = false;
    bool Grouped = false, EditAllowed = true, AlwaysShow = false, Mode = false, Visible = false,
         Modified = false, ShowsOnShow = true;
    std::vector<int> Rows;
    int Current = 0;  // the record the data set stands on
    int CurRow = 1, Top = 1, CurCol = 1, Selected = 0;
    String Text, FieldText = u"field"_S;
    int SelStart = 0, SelLength = 0;
    // The rows the post leaves (a sorted or filtered table puts the record elsewhere).
    std::vector<int> RowsAfterPost;
    std::vector<std::string> Log;
    // Set: that call's handler frees the grid, the feature with it.
    std::unique_ptr<TDBGridCellEditVz>* Owner = nullptr;
    std::string FreedBy;
    // Called as the current column moves (the grid's MoveFocusToCell asks the feature first).
    TDBGridCellEditVz* Feature = nullptr;

    void Note(const std::string& S) { Log.push_back(S); }
    // The handler of the call frees the grid when told to.
    void MaybeFree(const char* Call, bool& Alive) {
        if (Owner && FreedBy == Call) {
            Owner->reset();
            Alive = false;
        }
    }
    bool DataActive() override { return Active; }
    bool DataSetEditing() override { return Active && Editing; }
    bool DataSetBrowsing() override { return Active && Browsing; }
    bool EditJustEnded() override { return JustEnded; }
    bool DataLinkModified() override { return LinkModified; }
    void SetDataLinkModified() override { Note("link modified"); }
    void UpdateRecord(bool& Alive) override {
        Note("write");
        MaybeFree("write", Alive);
    }
    void ResetRecord(bool& Alive) override {
        Note("reset");
        MaybeFree("reset", Alive);
    }
    void CheckBrowseMode(bool& Alive) override {
        Note("post");
        if (!RowsAfterPost.empty()) Rows = RowsAfterPost;
        MaybeFree("post", Alive);
    }
    void RunChange(const std::function<void()>& Change, bool& Alive) override {
        Change();
        MaybeFree("change", Alive);
    }

    TBookmark CurrentRecord() override { return CellEditMark(Current); }
    bool RecordValid(const TBookmark& R) override {
        return std::find(Rows.begin(), Rows.end(), int(R[0])) != Rows.end();
    }
    bool StandsOnRecord(const TBookmark& R) override { return !Rows.empty() && int(R[0]) == Current; }
    void GotoRecord(const TBookmark& R) override {
        Current = int(R[0]);
        const auto at = std::find(Rows.begin(), Rows.end(), Current);
        CurRow = int(at - Rows.begin()) + TopDataOffset();
        Note("goto " + std::to_string(Current));
    }

    int Row() override { return CurRow; }
    int TopRow() override { return Top; }
    int TopDataOffset() override { return 1; }
    int VisibleDataRowCount() override { return 9; }
    int InstantReadRecordCount() override { return int(Rows.size()); }
    bool GroupingWorks() override { return Grouped; }
    bool DataRowShowsRecord(int DataRow) override { return DataRow < 0 || Rows[size_t(DataRow)] >= 0; }
    TBookmark RecordOfDataRow(int DataRow) override { return CellEditMark(Rows[size_t(DataRow)]); }
    bool DataRowIsRecord(int DataRow, const TBookmark& R) override { return Rows[size_t(DataRow)] == int(R[0]); }

    int Col() override { return CurCol; }
    void SetCol(int ACol, bool& Alive) override {
        if (Feature && !Feature->WriteBeforeLeavingCol(ACol)) return;
        CurCol = ACol;
        Note("col " + std::to_string(ACol));
        MaybeFree("col", Alive);
    }
    int SelectedIndex() override { return Selected; }
    bool EditingAllowed() override { return EditAllowed; }
    bool AlwaysShowEditor() override { return AlwaysShow; }
    bool EditorMode() override { return Mode; }
    bool EditorVisible() override { return Visible; }
    bool EditorModified() override { return Modified; }
    String EditorText() override { return Text; }
    int EditorSelStart() override { return SelStart; }
    int EditorSelLength() override { return SelLength; }
    void SetEditorText(const String& T, int S, int L) override {
        Text = T;
        SelStart = S;
        SelLength = L;
        Note("editor text");
    }
    void SetEditorModified() override { Note("editor modified"); }
    void ShowEditor() override {
        Note("show");
        Visible = ShowsOnShow;
    }
    void HideEditor() override {
        Note("hide");
        Visible = false;
    }
    void TakeEditorText() override { Note("take text"); }
    void ShowFieldTextInEditor() override {
        Text = FieldText;
        Note("field text");
    }
    void WriteFieldText(int DataCol, const String& T) override {
        Note("field " + std::to_string(DataCol) + " " + T.toStdString());
    }

    std::string TakeLog() {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : "; ") + e;
        Log.clear();
        return s;
    }
};

class CellEditFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<CellEditStandInHost>();
        H = host.get();
        F = std::make_unique<TDBGridCellEditVz>(std::move(host));
        H->Owner = &F;
    }
    CellEditStandInHost* H = nullptr;
    std::unique_ptr<TDBGridCellEditVz> F;
};

// The editor's text becomes the cell's before the link writes it; an inactive link writes nothing;
// a handler of the write that frees the grid is told to the caller.
TEST_F(CellEditFeatureTest, PostingWritesTheEditorsTextAndTellsAFreedGrid) {
    H->Active = false;
    EXPECT_TRUE(F->PostCellEdit());
    EXPECT_EQ(H->TakeLog(), "");
    H->Active = true;
    EXPECT_TRUE(F->PostCellEdit());
    EXPECT_EQ(H->TakeLog(), "write");
    H->Mode = true;
    EXPECT_TRUE(F->PostCellEdit());
    EXPECT_EQ(H->TakeLog(), "take text; write");

    H->FreedBy = "write";
    EXPECT_FALSE(F->PostCellEdit());
    EXPECT_EQ(F, nullptr);
}

// Leaving a column writes its edit first; a column that only moves with the column map does not,
// and a handler of the move that frees the grid leaves the feature untouched.
TEST_F(CellEditFeatureTest, LeavingAColumnWritesItsEditUnlessTheColumnOnlyShifts) {
    H->Feature = F.get();
    EXPECT_TRUE(F->WriteBeforeLeavingCol(1));
    EXPECT_EQ(H->TakeLog(), "");
    EXPECT_TRUE(F->WriteBeforeLeavingCol(2));
    EXPECT_EQ(H->TakeLog(), "write");

    F->ShiftCol(3);
    EXPECT_EQ(H->TakeLog(), "col 3");
    EXPECT_FALSE(F->ShiftingCol());
    F->ShiftCol(3);  // already there
    EXPECT_EQ(H->TakeLog(), "");

    H->FreedBy = "col";
    F->ShiftCol(2);
    EXPECT_EQ(F, nullptr);
}

// Escape: an open editor with a pending edit gets the field's text back before the link resets,
// and closes unless it is always shown.
TEST_F(CellEditFeatureTest, EscapeGivesTheFieldsTextBackAndClosesTheEditor) {
    struct Case {
        bool Active, LinkModified, Visible, AlwaysShow;
        bool Result;
        const char* Log;
    };
    const Case cases[] = {
        {false, true, true, false, false, ""},
        {true, true, true, false, true, "field text; reset; hide"},
        {true, true, true, true, true, "field text; reset"},
        {true, false, true, false, true, "reset; hide"},
        {true, true, false, false, true, "reset; hide"},
    };
    for (const Case& c : cases) {
        H->Active = c.Active;
        H->LinkModified = c.LinkModified;
        H->Visible = c.Visible;
        H->AlwaysShow = c.AlwaysShow;
        EXPECT_EQ(F->EscapeEditing(), c.Result) << c.Log;
        EXPECT_EQ(H->TakeLog(), c.Log);
    }
    // A handler of the cancel frees the grid: nothing follows.
    H->Active = true;
    H->FreedBy = "reset";
    EXPECT_FALSE(F->EscapeEditing());
    EXPECT_EQ(F, nullptr);
}

// The text typed into the open editor is taken with its selection and given back to the same
// column: into the editor (pending again for the link), or into the field when no editor can open;
// never to another column or with editing switched off.
TEST_F(CellEditFeatureTest, TheTypedEditGoesBackToItsColumnOnly) {
    EXPECT_FALSE(F->TakeTypedEdit().Typed);  // no editor
    H->Visible = true;
    EXPECT_FALSE(F->TakeTypedEdit().Typed);  // nothing typed
    H->Modified = true;
    H->Selected = 2;
    H->Text = u"typed"_S;
    H->SelStart = 3;
    H->SelLength = 1;
    const TDBGridTypedEditVz typed = F->TakeTypedEdit();
    ASSERT_TRUE(typed.Typed);
    EXPECT_EQ(typed.DataCol, 2);
    EXPECT_EQ(typed.Text, u"typed"_S);
    EXPECT_EQ(typed.SelStart, 3);
    EXPECT_EQ(typed.SelLength, 1);

    // The layout rebuilt the editor with the field's text.
    H->Text = u"field"_S;
    H->Visible = false;
    H->Selected = 1;
    F->GiveTypedEditBack(typed);
    EXPECT_EQ(H->TakeLog(), "");
    H->Selected = 2;
    H->EditAllowed = false;
    F->GiveTypedEditBack(typed);
    EXPECT_EQ(H->TakeLog(), "");
    H->EditAllowed = true;
    F->GiveTypedEditBack(typed);
    EXPECT_EQ(H->TakeLog(), "show; editor text; editor modified; link modified");
    EXPECT_EQ(H->Text, u"typed"_S);
    EXPECT_EQ(H->SelStart, 3);
    F->GiveTypedEditBack(typed);  // the same text stays with its selection
    EXPECT_EQ(H->TakeLog(), "editor modified; link modified");

    // No editor over the current row: the text goes into the record's field.
    H->Visible = false;
    H->ShowsOnShow = false;
    F->GiveTypedEditBack(typed);
    EXPECT_EQ(H->TakeLog(), "show; field 2 typed");
}

// A change kept around the typed edit gives it back after it, unless the change freed the grid.
TEST_F(CellEditFeatureTest, AChangeThatFreesTheGridGetsNoTextBack) {
    H->Visible = H->Modified = true;
    H->Text = u"typed"_S;
    F->KeepTypedEditAcross([this] {
        H->Text = u"field"_S;
        H->Note("change");
    });
    EXPECT_EQ(H->TakeLog(), "change; editor text; editor modified; link modified");
    H->Text = u"typed"_S;
    H->FreedBy = "change";
    F->KeepTypedEditAcross([this] { H->Note("change"); });
    EXPECT_EQ(F, nullptr);
}

// A press on another row while the record is edited goes to the record pressed once the post has
// put the rows of a sorted table in their new order, or to the record itself out of view; a group
// row, a row past the records, a record the post took away or a freed grid keep the cell.
TEST_F(CellEditFeatureTest, APressAfterAPostFindsThePressedRecord) {
    H->Rows = {10, 11, 12, 13, 14};
    EXPECT_FALSE(F->DataLinkRowsUnchangedByPost());
    H->Editing = false;
    EXPECT_TRUE(F->DataLinkRowsUnchangedByPost());
    H->Editing = true;

    // Record 13 in data row 3 (grid row 4) moves up to data row 1 as the edited one sorts below.
    H->RowsAfterPost = {11, 13, 12, 14, 10};
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 4}).Y, 2);
    EXPECT_EQ(H->TakeLog(), "write; post");

    // Below the view: the record is gone to.
    H->Rows = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    H->RowsAfterPost = {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 12};
    H->Top = 1;
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 3}).Y, 12);
    EXPECT_EQ(H->TakeLog(), "write; post; goto 12");

    // Past the records, or a record the post took away (a filter), keeps the cell.
    H->Rows = {10, 11};
    H->RowsAfterPost = {10};
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 5}).Y, 5);
    EXPECT_EQ(H->TakeLog(), "");
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 2}).Y, 2);
    EXPECT_EQ(H->TakeLog(), "write; post");

    // A group row shows no record: nothing is posted for it.
    H->Grouped = true;
    H->Rows = {-1, 10, 11};
    H->RowsAfterPost.clear();
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 1}).Y, 1);
    EXPECT_EQ(H->TakeLog(), "");
    // Grouped, the record is gone to rather than looked for among the rows.
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 3}).Y, 3);
    EXPECT_EQ(H->TakeLog(), "write; post; goto 11");

    H->FreedBy = "post";
    EXPECT_EQ(F->RowOfPressedRecordAfterPost(TGridCoord{2, 2}).Y, 2);
    EXPECT_EQ(F, nullptr);
}

// The current row of a grouped grid shows a record unless it is a group row or a footer row.
TEST_F(CellEditFeatureTest, OnlyARecordRowShowsARecord) {
    H->Rows = {-1, 10};
    H->CurRow = 1;
    EXPECT_TRUE(F->CurrentRowShowsRecord());  // without grouping every row does
    H->Grouped = true;
    EXPECT_FALSE(F->CurrentRowShowsRecord());
    H->CurRow = 2;
    EXPECT_TRUE(F->CurrentRowShowsRecord());
}

// A cancel from elsewhere while the editor is open shows the value given back and closes it; an
// edit whose text went in was posted, and the editor follows the posted record: it closes, or takes
// the record's text when always shown, once the re-read stands on another record.
TEST_F(CellEditFeatureTest, TheEditorFollowsACancelOrAPostFromElsewhere) {
    H->Rows = {10, 11};
    H->Current = 10;
    H->Visible = true;
    H->JustEnded = true;
    F->EditingChanged(F->TakeTextWritten());
    EXPECT_EQ(H->TakeLog(), "field text; hide");

    // Typing began, the text went in: a post.
    H->Visible = true;
    F->TypingBegun();
    F->TextWritten();
    F->EditingChanged(F->TakeTextWritten());
    EXPECT_FALSE(F->TakeTextWritten());
    EXPECT_EQ(H->TakeLog(), "");
    H->Browsing = true;
    F->RecordsReread();  // still on the posted record
    EXPECT_EQ(H->TakeLog(), "");

    struct Case {
        bool AlwaysShow;
        const char* Log;
    };
    for (const Case& c : {Case{false, "hide"}, Case{true, "field text"}}) {
        H->AlwaysShow = c.AlwaysShow;
        H->Current = 10;
        H->Visible = true;
        F->TextWritten();
        F->EditingChanged(F->TakeTextWritten());
        H->Current = 11;  // the posted record left the filter
        F->RecordsReread();
        EXPECT_EQ(H->TakeLog(), c.Log);
        F->RecordsReread();  // the post is told once
        EXPECT_EQ(H->TakeLog(), "");
    }

    // Always shown, a cancel leaves the editor open; without a just ended edit nothing is noted.
    H->AlwaysShow = true;
    H->Visible = true;
    F->EditingChanged(false);
    EXPECT_EQ(H->TakeLog(), "");
    H->JustEnded = false;
    F->EditingChanged(false);
    H->Current = 10;
    F->RecordsReread();
    EXPECT_EQ(H->TakeLog(), "");
}

}  // namespace

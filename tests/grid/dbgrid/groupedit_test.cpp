// Editing keys over a grouped grid: a group row and a group footer row show no record of their
// own, so neither typing nor F2 opens the editor there, and the record the data set stands on
// stays as it was.
#include "groupsgridfixture.h"

#include "grid/dbmodel/grouptreevz.h"
#include "support/input.h"

#include <QApplication>

#include <functional>
#include <string>

namespace {

using namespace sdelka::test;

class GroupEdit : public GroupsGridFixture {
protected:
    void SetUp() override {
        GroupsGridFixture::SetUp();
        G->SetOptions(G->Options() + dgEditing);
        Tree()->Root()->Items(0)->SetExpanded(true);
        ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
        G->SetFocus();
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (T->State() != dsBrowse) T->Cancel();
        GroupsGridFixture::TearDown();
    }
    bool EditorShown() { return G->InplaceEditor() && G->InplaceEditor()->Visible(); }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        SendKey(QApplication::focusWidget(), K, Mods);
        Application->ProcessMessages();
    }
    void Type(const String& Text) {
        for (QChar c : Text) SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(c));
        Application->ProcessMessages();
    }
    std::string Names() {
        std::string s;
        for (T->First(); !T->Eof(); T->Next()) s += T->FieldByName(u"NAME"_S)->AsString().toStdString() + ";";
        return s;
    }
};

TEST_F(GroupEdit, TypingOnAGroupOrFooterRowEditsNothing) {
    const int top = G->TopDataOffset();
    const std::string before = Names();
    for (int row : {0, 4}) {
        G->MoveCurrentCell(G->Col(), top + row, false, false);
        Application->ProcessMessages();
        ASSERT_NE(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz) << row;
        Key(Qt::Key_F2);
        EXPECT_FALSE(EditorShown()) << row;
        Type(u"Z"_S);
        EXPECT_FALSE(EditorShown()) << row;
        EXPECT_EQ(T->State(), dsBrowse) << row;
        Key(Qt::Key_Return);
        EXPECT_EQ(Names(), before) << row;
    }
    // A record row still edits as usual.
    G->MoveCurrentCell(G->Col(), top + 1, false, false);
    Application->ProcessMessages();
    Type(u"Z"_S);
    EXPECT_TRUE(EditorShown());
    EXPECT_EQ(T->State(), dsEdit);
}

// A check box column on a group row or a group footer row shows no record's value: Space, Delete
// and a click there step or clear nothing (the record the data set stands on keeps its value).
TEST_F(GroupEdit, SpaceDeleteOrAClickOnAGroupOrFooterRowStepNoCheckBox) {
    G->Columns()->Items(2)->SetCheckboxes(true);
    G->SetSelectedIndex(2);
    const int top = G->TopDataOffset();
    auto sums = [this] {
        std::string s;
        for (T->First(); !T->Eof(); T->Next()) s += T->FieldByName(u"SUMMA"_S)->AsString().toStdString() + ";";
        return s;
    };
    const std::string before = sums();
    const struct {
        const char* Name;
        std::function<void(int)> Run;
    } cases[] = {
        {"space", [this](int) { SendKey(QApplication::focusWidget(), Qt::Key_Space, Qt::NoModifier, u" "_S); }},
        {"delete", [this](int) { Key(Qt::Key_Delete); }},
        {"click",
         [this](int Row) {
             const TRect r = G->CellRect(G->DataColToGridCol(2), Row);
             Click(G, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0));
         }},
    };
    for (const auto& c : cases)
        for (int row : {0, 4}) {
            SCOPED_TRACE(std::string(c.Name) + " on row " + std::to_string(row));
            G->MoveCurrentCell(G->DataColToGridCol(2), top + row, false, false);
            Application->ProcessMessages();
            ASSERT_NE(G->DataGrouping()->CurDataNode()->NodeType(), dntDataSetRecordVz);
            c.Run(top + row);
            Application->ProcessMessages();
            EXPECT_EQ(T->State(), dsBrowse);
            EXPECT_EQ(sums(), before);
        }
}

// Insert on a record of a grouped grid whose new-record handler frees the grid (a window closed by
// it): the insert ends there, and the grid's going takes the group key it held for the record.
TEST_F(GroupEdit, InsertWhoseNewRecordHandlerFreesTheGridEndsThere) {
    G->MoveBy(-10);
    G->MoveBy(1);
    Application->ProcessMessages();
    ASSERT_EQ(G->GroupDataNodeOfRow(G->Row() - G->TopDataOffset())->NodeType(), dntDataSetRecordVz);
    const TWeakRef<TDBGridVz> alive(G);
    int calls = 0;
    T->OnNewRecord = [&](TDataSet*) {
        ++calls;
        if (G) std::exchange(G, nullptr)->Free();
    };
    SendKey(QApplication::focusWidget(), Qt::Key_Insert);
    Application->ProcessMessages();
    T->OnNewRecord = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(alive);
    T->Cancel();
    EXPECT_EQ(T->RecordCount(), 5);
}

}  // namespace

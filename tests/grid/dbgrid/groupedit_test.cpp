// Editing keys over a grouped grid: a group row and a group footer row show no record of their
// own, so neither typing nor F2 opens the editor there, and the record the data set stands on
// stays as it was.
#include "groupsgridfixture.h"

#include "grid/dbmodel/grouptreevz.h"
#include "support/input.h"

#include <QApplication>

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

}  // namespace

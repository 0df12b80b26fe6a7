// One program with both grids, as the client has them: the platform's plain grid and the data grid
// of the grid library, whose in-place editors and option sets carry the same names. Each grid
// opens its own editor over a cell, and the text typed into it reaches its own field.
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/forms.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

using namespace sdelka::test;

TMemTableVz* NamesTable(TComponent* Owner) {
    auto* t = New<TMemTableVz>(Owner);
    t->FieldDefs()->Add(u"ID"_S, ftInteger);
    t->FieldDefs()->Add(u"NAME"_S, ftString, 20);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), u"Болт"_S});
    t->AppendRecord({Variant(2), u"Гайка"_S});
    t->First();
    return t;
}

void Type(const String& Text) {
    for (QChar c : Text) SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(c));
    Application->ProcessMessages();
}

TEST(BothGrids, EachGridOpensItsOwnEditorAndWritesItsOwnField) {
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 640, 240);
    TMemTableVz* plainTable = NamesTable(form);
    TMemTableVz* gridTable = NamesTable(form);
    TDataSource* plainSrc = New<TDataSource>(form);
    plainSrc->SetDataSet(plainTable);
    TDataSource* gridSrc = New<TDataSource>(form);
    gridSrc->SetDataSet(gridTable);

    TDBGrid* plain = New<TDBGrid>(form);
    plain->SetBounds(0, 0, 300, 200);
    plain->SetParent(form);
    plain->SetOptions(plain->Options() + DBGrids::dgEditing);
    plain->SetDataSource(plainSrc);
    TDBGridVz* grid = New<TDBGridVz>(form);
    grid->SetBounds(320, 0, 300, 200);
    grid->SetParent(form);
    grid->SetOptions(grid->Options() + dgEditing);
    grid->SetDataSource(gridSrc);
    form->Show();
    Application->ProcessMessages();

    // The plain grid's editor is the plain grid's class.
    plain->SetFocus();
    plain->SetSelectedIndex(1);
    plain->ShowEditor();
    Application->ProcessMessages();
    DBGrids::TDBGridInplaceEdit* plainEdit = plain->InplaceEditor();
    ASSERT_NE(plainEdit, nullptr);
    EXPECT_TRUE(plainEdit->Visible());
    EXPECT_EQ(plainEdit->ClassType(), DBGrids::TDBGridInplaceEdit::StaticClass());
    EXPECT_TRUE(plainEdit->ClassType()->InheritsFrom(TInplaceEdit::StaticClass()));
    Type(u"Шайба"_S);
    plainTable->Post();
    EXPECT_EQ(plainTable->FieldByName(u"NAME"_S)->AsString(), u"Шайба"_S);

    // The data grid's editor is the data grid's, on the axis grid's editor.
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    grid->ShowEditor();
    Application->ProcessMessages();
    auto* gridEdit = dynamic_cast<TDBGridInplaceEdit*>(grid->InplaceEditor());
    ASSERT_NE(gridEdit, nullptr);
    EXPECT_TRUE(gridEdit->Visible());
    EXPECT_EQ(gridEdit->ClassType(), TDBGridInplaceEdit::StaticClass());
    EXPECT_TRUE(gridEdit->ClassType()->InheritsFrom(TDBAxisGridInplaceEdit::StaticClass()));
    EXPECT_EQ(gridEdit->DBGrid(), grid);
    Type(u"Винт"_S);
    SendKey(QApplication::focusWidget(), Qt::Key_Return);
    Application->ProcessMessages();
    gridTable->Post();
    EXPECT_EQ(gridTable->FieldByName(u"NAME"_S)->AsString(), u"Винт"_S);

    // Neither typed into the other's table.
    plainTable->First();
    gridTable->First();
    EXPECT_EQ(plainTable->FieldByName(u"NAME"_S)->AsString(), u"Шайба"_S);
    EXPECT_EQ(gridTable->FieldByName(u"NAME"_S)->AsString(), u"Винт"_S);
    FreeAndNil(form);
    Application->ProcessMessages();
}

}  // namespace

// The data grid grouped as the wage summaries group it: one level on a hidden column of an
// in-memory table and a footer with a fixed text and sums.
#pragma once

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <gtest/gtest.h>

#include <string>

// Builds a live form with an in-memory table, a data source and a grid, fills the table before the
// grid is bound, then turns grouping on and shows the form, so a test body starts with a grouped
// grid on screen. Rows() flattens what the grid then displays into one string to compare, and
// Tree() gives direct access to the group nodes behind it. Everything is created with the form as
// owner, so its release ends the whole set.
class GroupsGridFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 480, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"NG"_S, ftString, 20);
        T->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        T->FieldDefs()->Add(u"SUMMA"_S, ftInteger);
        T->CreateDataSet();
        // The two groups are interleaved on purpose of grouping: their records are not adjacent in
        // the table. The sums to expect are 100 + 30 = 130 for the first group and 250 + 20 + 5 =
        // 275 for the second.
        Add(u"Втулки", u"Втулка 12", 100);
        Add(u"Валы", u"Вал 40", 250);
        Add(u"Втулки", u"Втулка 16", 30);
        Add(u"Валы", u"Вал 60", 20);
        Add(u"Валы", u"Вал 80", 5);
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 480, 240);
        G->SetParent(Form);
        G->Columns()->BeginUpdate();
        // This order fixes the indexes used below and in Rows(): 0 is the grouping column, 1 the
        // name, 2 the sum.
        for (const char16_t* f : {u"NG", u"NAME", u"SUMMA"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->Columns()->Items(0)->Title()->SetCaption(u"Номенкл. гр."_S);
        // Hiding the column does not remove it from the collection, so the footer items 1 and 2
        // still match NAME and SUMMA.
        G->Columns()->Items(0)->SetVisible(false);
        G->SetDataSource(Src);

        TDBGridVzDataGroupsVz* dg = G->DataGrouping();
        TGridDataGroupFooterVz* f = dg->Footers()->Add();
        f->SetVisible(true);
        f->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
        f->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
        f->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
        dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
        dg->SetActive(true);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    // The values go in by position, so their order must match the FieldDefs in SetUp.
    void Add(const char16_t* Group, const char16_t* Name, int Sum) {
        T->AppendRecord({Variant(String::fromUtf16(Group)), Variant(String::fromUtf16(Name)), Variant(Sum)});
    }
    // The grid's data rows as text: a group row's caption, a footer row's cell texts, "r" for a
    // record row.
    std::string Rows() {
        std::string s;
        // Rows above the data, such as titles, are left out; r counts from 0 at the first data
        // row.
        const int n = G->RowCount() - G->TopDataOffset();
        for (int r = 0; r < n; ++r) {
            TGroupDataTreeNodeVz* node = G->GroupDataNodeOfRow(r);
            if (!s.empty()) s += " / ";
            if (!node) {
                s += "?";
                continue;
            }
            switch (node->NodeType()) {
            case dntDataGroupVz: s += node->DataGroupLevel()->GetGroupRowText(node).toStdString(); break;
            case dntDataGroupFooterVz:
                // Column 0 is hidden, so only the name and sum cells are joined, with one bar
                // between them.
                for (int c = 1; c < 3; ++c) {
                    auto* item = node->DataGroupFooter()->ColumnItems()->Items(c);
                    s += (c > 1 ? "|" : "") + item->ConvertToDisplayText(node->FooterValues(c)).toStdString();
                }
                break;
            case dntDataSetRecordVz: s += "r"; break;
            }
        }
        return s;
    }
    TGridGroupDataTreeVz* Tree() { return G->DataGrouping()->GroupDataTree(); }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

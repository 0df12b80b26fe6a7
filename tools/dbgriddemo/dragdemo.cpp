// The data grid demo's drag of selected cells (--drag, window "Data grid drag"): the grid drags in
// automatic mode, so a press on a selected cell picks the selection up and a move carries it; the
// list at the right takes a drag of a grid with a rectangle of cells and adds one line per record
// of it, the cells' texts joined by "|". Any other press is the grid's own (a click, a selection).
//   F10: "dcell COL ROW X Y" (screen centre of data column COL in data row ROW), "drop X Y" (the
//        middle of the list)
//   F11: "dselection KIND", "dcurrent ID", "ditem TEXT" per line of the list, "dlist N" (its lines)
//   a drag entering the list prints "dragover accepted" (or "refused"); the grid's drag ending
//   prints "enddrag list" or "enddrag none"
//   F12: with --shot FILE, a screenshot of the whole screen saved to FILE: "shot FILE"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include "demowindow.h"
#include "platform/gui/listctrls.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

// The rectangle of Grid's selected cells, a line per record.
std::vector<String> SelectedCellsText(TCustomDBGridVz* Grid) {
    std::vector<String> lines;
    TDBGridVzSelection* sel = Grid->Selection();
    if (sel->SelectionType() != gstRectangle) return lines;
    TDataSet* ds = Grid->DataSource()->DataSet();
    const TBookmark back = ds->Bookmark();
    const TBookmark bottom = sel->Rect()->BottomRow();
    ds->DisableControls();
    ds->GotoBookmark(sel->Rect()->TopRow());
    while (!ds->Eof()) {
        String line;
        for (int c = sel->Rect()->LeftCol(); c <= sel->Rect()->RightCol(); ++c)
            line += (c > sel->Rect()->LeftCol() ? u"|"_S : String()) + Grid->Columns()->Items(c)->DisplayText();
        lines.push_back(line);
        if (ds->CompareBookmarks(ds->Bookmark(), bottom) >= 0) break;
        ds->Next();
    }
    ds->GotoBookmark(back);
    ds->EnableControls();
    return lines;
}

}  // namespace

int RunCellsDragDemo(const QString& Shot) {
    TForm* form = NewDemoForm(QStringLiteral("Data grid drag"), 760, 320);

    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"ID"_S, ftInteger);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    table->FieldDefs()->Add(u"Qty"_S, ftInteger);
    table->CreateDataSet();
    const char16_t* names[] = {u"Болт", u"Гайка", u"Шайба", u"Винт", u"Заклёпка", u"Шпилька"};
    for (int i = 1; i <= 20; ++i)
        table->AppendRecord({Variant(i), Variant(String::fromUtf16(names[i % 6])), Variant((i * 7) % 11)});
    table->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);

    auto* list = New<TListBox>(form);
    list->SetParent(form);
    list->SetAlign(alRight);
    list->SetWidth(200);
    auto* grid = New<TDBGridVz>(form);
    grid->SetName(u"Grid"_S);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetOptions(grid->Options() + dgMultiSelect - dgEditing);
    grid->SetDataSource(src);
    grid->SetDragMode(dmAutomatic);
    grid->Columns()->BeginUpdate();
    for (const char16_t* f : {u"ID", u"Name", u"Qty"}) grid->Columns()->Add()->SetFieldName(String::fromUtf16(f));
    grid->Columns()->EndUpdate();

    list->OnDragOver = [](TObject*, TObject* Source, int, int, TDragState State, bool& Accept) {
        auto* g = dynamic_cast<TCustomDBGridVz*>(Source);
        Accept = g && g->Selection()->SelectionType() == gstRectangle;
        if (State == dsDragEnter) Print(Accept ? u"dragover accepted"_S : u"dragover refused"_S);
    };
    list->OnDragDrop = [list](TObject*, TObject* Source, int, int) {
        for (const String& line : SelectedCellsText(static_cast<TCustomDBGridVz*>(Source))) list->Items()->Add(line);
    };
    grid->OnEndDrag = [list](TObject*, TObject* Target, int, int) {
        Print(Target == list ? u"enddrag list"_S : u"enddrag none"_S);
    };

    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F10) {
            Key = 0;
            for (int c = 0; c < grid->Columns()->Count(); ++c)
                for (int r = 0; r < 6; ++r) {
                    const TRect cr = grid->CellRect(grid->DataColToGridCol(c), grid->DataRowToGridRow(r));
                    const TPoint p = grid->ClientToScreen(TPoint((cr.Left + cr.Right) / 2, (cr.Top + cr.Bottom) / 2));
                    Print(QStringLiteral("dcell %1 %2 %3 %4").arg(c).arg(r).arg(p.X).arg(p.Y));
                }
            const TPoint d = list->ClientToScreen(TPoint(list->Width() / 2, list->Height() / 2));
            Print(QStringLiteral("drop %1 %2").arg(d.X).arg(d.Y));
        } else if (Key == VK_F11) {
            Key = 0;
            const TDBGridVzSelectionType k = grid->Selection()->SelectionType();
            Print(u"dselection "_S + (k == gstRectangle ? u"rectangle"_S : k == gstNon ? u"none"_S : u"other"_S));
            Print(u"dcurrent "_S + table->FieldByName(u"ID"_S)->AsString());
            for (int i = 0; i < list->Items()->Count(); ++i) Print(u"ditem "_S + list->Items()->Strings(i));
            Print(QStringLiteral("dlist %1").arg(list->Items()->Count()));
        } else if (Key == VK_F12 && !Shot.isEmpty()) {
            Key = 0;
            SaveShot(Shot);
        }
    };
    return RunDemo();
}

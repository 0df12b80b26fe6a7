// The data grid over an in-memory table of piece-work lines, to look at and drive under a real X
// server: columns ID, "Name" (Cyrillic part names), "Qty" and "Price", several records selectable,
// titles that sort when clicked. It tells a driving script where things are and what it holds:
//   F10: "cell COL ROW X Y" (screen centre of data column COL, data row ROW; column -1 is the
//        indicator), "title COL X Y" (a title's upper part; column -1 the indicator's title),
//        "strip COL X Y" (the strip at the
//        bottom of a title that selects columns), "border COL X Y" (a title's right edge)
//   F11: "current ID", "selection KIND", "marked ID,ID,...", "width FIELD N" per column (and
//        "hidden FIELD" after a hidden one's),
//        "first ID QTY" (the table's first record), "sort FIELD MARKER" per sorted column
//   F8:  the keyboard's report: "key current ID", "key column N" (the selected column),
//        "key marked ID,ID,...", "key search TEXT" (the in-place search's text, "-" when none runs),
//        "key vbar VALUE MAX on|off", "key hbar on|off" (the scroll bar widgets as shown),
//        "key page N" (the rows a page key moves)
//   F9:  row selection on or off
//   F5:  the grouping panel shown, "panel 0 X Y" (a point inside it), "box I X Y" (the middle of
//        each level's box in it)
//   F4:  "groups FIELD,..." (the grouping levels' columns), "group TEXT" (the first group row)
//   F7:  dragging records by the indicator on or off
//   F6:  "view top N" (the data row at the top of the view), "view order ID,ID,..." (the first
//        six records of the table), "view width FIELD N" per column
// With --shot FILE, F12 saves a screenshot of the whole screen to FILE (PNG).
// With --rowpanel the window ("Data grid panels") shows every record as a panel of two lines,
// ID and Name over Qty and Price, the arrows stepping cell to cell (with --rtl too, the panels read
// right to left and mirrored):
//   F10: "pcell FIELD ROW X Y" (screen centre of a column's cell in data row ROW's panel),
//        "ptitle FIELD X Y" (a column's title cell), "pedge FIELD X Y" (its title cell's far edge in
//        reading order: the right edge, the left one for right-to-left)
//   F8:  "panel current ID", "panel column FIELD", "panel width FIELD N" per column,
//        "panel sort FIELD up|down" per sorted column
// With --grouped the window ("Data grid groups") groups the records by Name (the groups start shut,
// each with a footer row of the Qty sum):
//   F8:  "walk ROW KIND ROWID ID": the data row of the indicator, what it shows (group, record or
//        footer), the ID of the record that row stands for (a group row its first record, a footer
//        row its group's last) and the ID of the table's current record
//   F3:  the group rows' level in a 24 pt font, "grouprow HEIGHT TEXT STANDARD"
//   F2:  "footcell SHOWN SELECTION" (the current cell's colour on the screen and the selection
//        colour, RRGGBB), then Qty's title in a 24 pt font, "titlerow HEIGHT TEXT"
// With --indicator the window ("Data grid indicator") shows 200 records read through the data
// link's buffer (not as an in-memory table), with row numbers every ten records and editing on:
//   F8:  "ind glyph ROWS" (the current row's glyph as the screen shows it, 9 rows of 9 pixels,
//        '#' black, '.' anything else, rows joined by "|"), "ind state browse|edit|insert",
//        "ind nums N,N,..." (the row numbers of the rows in view, top to bottom), "ind end"
// With --editors the window ("Data grid editors") hosts a data-aware editor of each kind over the
// grid's cells (editorsdemo.cpp).
// With --drag the window ("Data grid drag") drags selected cells onto a list (dragdemo.cpp).
// With --search the window ("Data grid search") searches as the user types through 100 000 records
// whose names are slow to read (about 50 microseconds each, so that a search through them all runs
// for seconds), and the user may stop it with Escape:
//   F8:  "search reads N" (the names read so far), "search escapes N" (the Escape presses the grid
//        got), "search text TEXT" (the in-place search's text, "-" when none runs), "search current ID",
//        "search end"
// With --autofit the window ("Data grid fit") fits its columns to its width over five records; F3
// appends twenty records, F2 deletes them again:
//   F8:  "fit records N", "fit vbar on|off", "fit hbar on|off" (the scroll bars as shown), "fit right
//        X" (the last column's right edge), "fit edge X" (the client width less the vertical bar),
//        "fit end"
// With --exchange the window ("Data grid exchange") shows a second, empty grid under the first and
// the grids copy, cut, paste and delete through the clipboard's exchange formats:
//   F5: "paste X Y" (a point of the second grid under its first data cell, where a click gives the
//       grid the keys without opening the editor over its current cell), "rows1 N" / "rows2 N" and
//       "data1 ..." / "data2 ..." (every record of each table, fields joined by "|", Null as "<null>")
#include "grid/addons/clipboardexchangevz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include "demowindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const char* KindName(TDBGridVzSelectionType K) {
    switch (K) {
    case gstRecordBookmarks: return "records";
    case gstRectangle: return "rectangle";
    case gstColumns: return "columns";
    case gstAll: return "all";
    case gstNon: break;
    }
    return "none";
}

// Every record of the table, fields joined by "|".
String TableText(TMemTableVz* T) {
    String Text;
    const TBookmark back = T->Bookmark();
    T->DisableControls();
    for (T->First(); !T->Eof(); T->Next()) {
        for (int f = 0; f < T->Fields()->Count(); ++f)
            Text += (f ? u"|"_S : String()) + (T->Fields()->Fields(f)->IsNull() ? u"<null>"_S : T->Fields()->Fields(f)->AsString());
        Text += u';';
    }
    if (T->BookmarkValid(back)) T->GotoBookmark(back);
    T->EnableControls();
    return Text;
}

}  // namespace

int RunHostedEditorsDemo(const QString& Shot);  // editorsdemo.cpp
int RunCellsDragDemo(const QString& Shot);      // dragdemo.cpp

namespace {

int RunLongSearchDemo() {
    TForm* form = NewDemoForm(QStringLiteral("Data grid search"), 560, 320);
    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"ID"_S, ftInteger);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    table->CreateDataSet();
    table->DisableControls();
    for (int i = 1; i <= 100000; ++i) table->AppendRecord({Variant(i), Variant(u"Деталь "_S + String::number(i))});
    table->First();
    table->EnableControls();
    long long reads = 0;
    table->FieldByName(u"Name"_S)->OnGetText = [&reads](TField* Sender, String& Text, bool) {
        ++reads;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
        Text = Sender->AsString();
    };
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);
    auto* grid = New<TDBGridVz>(form);
    grid->SetName(u"Grid"_S);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetOptions(grid->Options() - dgEditing);
    grid->SetOptionsVz(grid->OptionsVz() + dghIncSearch);
    grid->SetDataSource(src);
    grid->SetSelectedIndex(1);
    int escapes = 0;
    grid->OnKeyDown = [&escapes](TObject*, Word& Key, TShiftState) {
        if (Key == VK_ESCAPE) ++escapes;
    };
    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
        if (Key != VK_F8) return;
        Key = 0;
        Print(QStringLiteral("search reads %1").arg(reads));
        Print(QStringLiteral("search escapes %1").arg(escapes));
        Print(u"search text "_S + (grid->InplaceSearching() ? grid->Search()->InplaceSearchText() : u"-"_S));
        Print(u"search current "_S + table->FieldByName(u"ID"_S)->AsString());
        Print(u"search end"_S);
    };
    return RunDemo();
}

// Columns fitted to the window's width over records added and deleted with keys.
int RunAutoFitDemo(const QString& Shot) {
    TForm* form = NewDemoForm(QStringLiteral("Data grid fit"), 560, 320);
    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"ID"_S, ftInteger);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    table->FieldDefs()->Add(u"Qty"_S, ftInteger);
    table->CreateDataSet();
    auto append = [table] {
        const int id = table->RecordCount() + 1;
        table->AppendRecord({Variant(id), Variant(u"Деталь "_S + String::number(id)), Variant(id % 7)});
    };
    for (int i = 0; i < 5; ++i) append();
    auto* grid = NewDemoGrid(form, table, [](TDBGridVz* g) { g->SetOptions(g->Options() - dgEditing); });
    grid->SetAutoFitColWidths(true);
    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [=](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F3) {
            Key = 0;
            for (int i = 0; i < 20; ++i) append();
        } else if (Key == VK_F2) {
            Key = 0;
            while (table->RecordCount() > 5) {
                table->Last();
                table->Delete();
            }
        } else if (Key == VK_F8) {
            Key = 0;
            const bool v = grid->VertScrollBar()->IsScrollBarShowing();
            int right = 0;
            for (int i = 0; i < grid->ColCount(); ++i) right += grid->ColWidths(i);
            Print(QStringLiteral("fit records %1").arg(table->RecordCount()));
            Print(QStringLiteral("fit vbar ") + (v ? u"on"_S : u"off"_S));
            Print(QStringLiteral("fit hbar ") + (grid->HorzScrollBar()->IsScrollBarShowing() ? u"on"_S : u"off"_S));
            Print(QStringLiteral("fit right %1").arg(right));
            Print(QStringLiteral("fit edge %1").arg(grid->ClientWidth() - (v ? grid->VertScrollBar()->ActualSize() : 0)));
            Print(u"fit end"_S);
        } else if (Key == VK_F12 && !Shot.isEmpty()) {
            Key = 0;
            SaveShot(Shot);
        }
    };
    return RunDemo();
}

}  // namespace

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    const QString shot = ShotArgument(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--editors") == 0) return RunHostedEditorsDemo(shot);
        if (std::strcmp(argv[i], "--drag") == 0) return RunCellsDragDemo(shot);
        if (std::strcmp(argv[i], "--search") == 0) return RunLongSearchDemo();
        if (std::strcmp(argv[i], "--autofit") == 0) return RunAutoFitDemo(shot);
    }
    bool exchange = false, rowPanel = false, rtl = false, grouped = false, indicator = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exchange") == 0) exchange = true;
        if (std::strcmp(argv[i], "--grouped") == 0) grouped = true;
        if (std::strcmp(argv[i], "--rowpanel") == 0) rowPanel = true;
        if (std::strcmp(argv[i], "--rtl") == 0) rtl = true;
        if (std::strcmp(argv[i], "--indicator") == 0) indicator = true;
    }
    if (exchange) RegisterGridClipboardExchangeVz();
    TForm* form = NewDemoForm(exchange    ? QStringLiteral("Data grid exchange")
                              : rowPanel  ? QStringLiteral("Data grid panels")
                              : grouped   ? QStringLiteral("Data grid groups")
                              : indicator ? QStringLiteral("Data grid indicator")
                                          : QStringLiteral("Data grid"),
                              560, exchange ? 560 : 320);

    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"ID"_S, ftInteger);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    table->FieldDefs()->Add(u"Qty"_S, ftInteger);
    table->FieldDefs()->Add(u"Price"_S, ftFloat);
    table->CreateDataSet();
    const char16_t* names[] = {u"Болт", u"Гайка", u"Шайба", u"Винт", u"Заклёпка", u"Шпилька"};
    for (int i = 1; i <= (indicator ? 200 : 30); ++i)
        table->AppendRecord({Variant(i), Variant(String::fromUtf16(names[i % 6])), Variant((i * 7) % 11),
                             Variant(i * 1.5)});
    if (exchange) {  // a Null among the prices, a name the ANSI code page cannot hold
        table->Edit();
        table->FieldByName(u"Price"_S)->Clear();
        table->FieldByName(u"Name"_S)->SetAsString(u"Болт Ø8 «М»"_S);
        table->Post();
    }
    auto* grid = NewDemoGrid(form, table, [](TDBGridVz* g) {
        g->SetOptions(g->Options() + dgMultiSelect - dgEditing);
        g->SetOptionsVz(g->OptionsVz() + dghAutoSortMarking + dghMultiSortMarking + dghIncSearch +
                        dghDblClickOptimizeColWidth);
    });
    grid->Columns()->BeginUpdate();
    for (const char16_t* f : {u"ID", u"Name", u"Qty", u"Price"}) {
        TColumnVz* c = grid->Columns()->Add();
        c->SetFieldName(String::fromUtf16(f));
        c->SetWidth(100);
        c->Title()->SetTitleButton(true);
    }
    grid->Columns()->EndUpdate();
    if (rowPanel) {
        // Two lines: ID and Name, then Qty and Price.
        const int widths[] = {60, 160, 80, 140};
        for (int i = 0; i < 4; ++i) {
            TColumnVz* c = grid->Columns()->Items(i);
            c->SetWidth(widths[i]);
            c->SetInRowLinePos(i / 2);
        }
        grid->SetOptionsVz(grid->OptionsVz() + dghColumnMove);
        grid->RowPanel()->SetNavKeysNavigationType(rpntCellToCellVz);
        grid->RowPanel()->SetActive(true);
        if (rtl) grid->SetBiDiMode(bdRightToLeft);
    }

    if (indicator) {
        grid->SetTryUseMemTableInt(false);
        grid->SetOptions(grid->Options() + dgEditing);
        grid->SetOptionsVz(grid->OptionsVz() + dghShowRecNo);
        grid->IndicatorParams()->SetRecNoShowStep(10);
    }

    if (grouped) {
        TDBGridVzDataGroupsVz* dg = grid->DataGrouping();
        TGridDataGroupFooterVz* footer = dg->Footers()->Add();
        footer->SetVisible(true);
        footer->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
        dg->GroupLevels()->Add()->SetColumn(grid->Columns()->Items(1));
        dg->SetActive(true);
    }

    TMemTableVz* table2 = nullptr;
    TDBGridVz* grid2 = nullptr;
    if (exchange) {
        grid->SetAlign(alTop);
        grid->SetHeight(260);
        table2 = New<TMemTableVz>(form);
        table2->FieldDefs()->Add(u"ID"_S, ftInteger);
        table2->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        table2->FieldDefs()->Add(u"Qty"_S, ftInteger);
        table2->FieldDefs()->Add(u"Price"_S, ftFloat);
        table2->CreateDataSet();
        auto* src2 = New<TDataSource>(form);
        src2->SetDataSet(table2);
        grid2 = New<TDBGridVz>(form);
        grid2->SetName(u"Grid2"_S);
        grid2->SetParent(form);
        grid2->SetAlign(alClient);
        grid2->SetOptions(grid2->Options() + dgMultiSelect);
        grid2->SetDataSource(src2);
    }

    auto id = [table] { return table->FieldByName(u"ID"_S)->AsString(); };
    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [grid, table, grid2, table2, shot, id, rowPanel, grouped, indicator](TObject*, Word& Key,
                                                                                      TShiftState) {
        auto column = [grid](int I) { return grid->Columns()->Items(I); };
        if (indicator && Key == VK_F8) {
            Key = 0;
            // Painted first; the cell rectangle less its grid lines, the glyph centred at its right.
            grid->Repaint();
            TRect r = grid->CellRect(0, grid->Row());
            r.Right -= 1;
            r.Bottom -= 1;
            const TPoint at = grid->ClientToScreen(TPoint(r.Right - 9, (r.Top + r.Bottom - 9) / 2));
            const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, at.X, at.Y, 9, 9).toImage();
            QString glyph;
            for (int y = 0; y < 9; ++y) {
                if (y) glyph += QLatin1Char('|');
                for (int x = 0; x < 9; ++x) glyph += (img.pixel(x, y) & 0xFFFFFF) == 0 ? QLatin1Char('#') : QLatin1Char('.');
            }
            Print(QStringLiteral("ind glyph ") + glyph);
            const TDataSetState st = table->State();
            Print(QStringLiteral("ind state ") + (st == dsEdit ? u"edit"_S : st == dsInsert ? u"insert"_S : u"browse"_S));
            QString nums;
            for (int row = 0; row < grid->VisibleDataRowCount(); ++row)
                nums += (row ? QStringLiteral(",") : QString()) + grid->RowNumbers()->IndicatorRecNoText(row);
            Print(QStringLiteral("ind nums ") + nums);
            Print(QStringLiteral("ind qty ") + table->FieldByName(u"Qty"_S)->AsString());
            Print(u"ind end"_S);
            return;
        }
        if (grouped && Key == VK_F8) {
            Key = 0;
            TGroupDataTreeNodeVz* node = grid->DataGrouping()->CurDataNode();
            const char* kind = !node ? "none"
                               : node->NodeType() == dntDataGroupVz       ? "group"
                               : node->NodeType() == dntDataGroupFooterVz ? "footer"
                                                                          : "record";
            // The row's record read in place, the data set staying where it is.
            String rowId = u"-"_S;
            const int viewNo = node ? node->RowRecordViewNo() : -1;
            if (IMemTableVz* mt = grid->MemTableInt(); mt && viewNo >= 0) {
                mt->InstantReadEnter(viewNo);
                rowId = id();
                mt->InstantReadLeave();
            }
            Print(QStringLiteral("walk %1 %2 %3 %4")
                      .arg(grid->Row() - grid->TopDataOffset())
                      .arg(QString::fromLatin1(kind), rowId, id()));
            return;
        }
        if (grouped && Key == VK_F3) {
            // The group rows' level in a 24 pt font: "grouprow HEIGHT TEXT STANDARD" (the first
            // group row's height, the font's text height, a record row's height).
            Key = 0;
            TGridDataGroupLevelVz* level = grid->DataGrouping()->ActiveGroupLevels(0);
            level->Font()->SetSize(24);
            const int top = grid->TopDataOffset();
            Print(QStringLiteral("grouprow %1 %2 %3")
                      .arg(grid->RowHeights(top))
                      .arg(GetFontTextHeightVz(nullptr, level->Font(), false))
                      .arg(grid->StdDataRowHeight()));
            return;
        }
        if (grouped && Key == VK_F2) {
            // The current cell as the screen shows it just inside its left edge, beside the
            // selection colour: "footcell SHOWN SELECTION" (RRGGBB); then a 24 pt title font on
            // Qty: "titlerow HEIGHT TEXT" (the title row's height, the font's text height).
            Key = 0;
            grid->Repaint();
            const TRect r = grid->CellRect(grid->Col(), grid->Row());
            const TPoint at = grid->ClientToScreen(TPoint(r.Left + 1, (r.Top + r.Bottom) / 2));
            const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, at.X, at.Y, 1, 1).toImage();
            const COLORREF sel = ColorToRGB(grid->Style()->GetSelectionColor());
            const unsigned selRgb = ((sel & 0xFF) << 16) | (sel & 0xFF00) | ((sel >> 16) & 0xFF);
            Print(QStringLiteral("footcell %1 %2")
                      .arg(img.pixel(0, 0) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(selRgb, 6, 16, QLatin1Char('0')));
            TColumnVz* qty = column(2);
            qty->Title()->Font()->SetSize(24);
            TCanvas* c = GetScreenCanvasVz();
            c->Font()->Assign(qty->Title()->Font());
            Print(QStringLiteral("titlerow %1 %2").arg(grid->RowHeights(0)).arg(c->TextHeight(u"Wg"_S)));
            return;
        }
        if (rowPanel && Key == VK_F10) {
            Key = 0;
            // Cells are laid out left to right inside the (unclipped) panel and shown mirrored for
            // right-to-left reading.
            auto print = [grid](const QString& What, const TRect& R, bool Edge) {
                const TRect s = grid->RowPanels()->RowPanelClientRect(R);
                const int x = Edge ? (grid->UseRightToLeftAlignment() ? s.Left - 1 : s.Right) : (s.Left + s.Right) / 2;
                const TPoint p = grid->ClientToScreen(TPoint(x, (s.Top + s.Bottom) / 2));
                Print(QStringLiteral("%1 %2 %3").arg(What).arg(p.X).arg(p.Y));
            };
            const TRect titles = grid->RowPanels()->RowPanelTitleOrigin();
            const int pc = grid->IndicatorOffset();
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                const String f = column(c)->FieldName();
                for (int r = 0; r < 6; ++r) {
                    const int gr = grid->DataRowToGridRow(r);
                    print(QStringLiteral("pcell %1 %2").arg(f).arg(r),
                          grid->RowPanels()->RowPanelCellRect(column(c), grid->GridRectToScreenRect(TGridRect{pc, gr, pc, gr}, false, false), true),
                          false);
                }
                print(u"ptitle "_S + f, grid->RowPanels()->RowPanelCellRect(column(c), titles, false), false);
                print(u"pedge "_S + f, grid->RowPanels()->RowPanelCellRect(column(c), titles, false), true);
            }
            return;
        }
        if (rowPanel && Key == VK_F8) {
            Key = 0;
            Print(u"panel current "_S + id());
            Print(u"panel column "_S + (grid->SelectedIndex() >= 0 ? column(grid->SelectedIndex())->FieldName() : u"-"_S));
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                Print(QStringLiteral("panel width %1 %2").arg(column(c)->FieldName()).arg(column(c)->Width()));
                if (column(c)->Title()->SortMarker() != smNoneVz)
                    Print(QStringLiteral("panel sort %1 %2").arg(column(c)->FieldName(),
                                                                 column(c)->Title()->SortMarker() == smUpVz ? u"up"_S : u"down"_S));
            }
            return;
        }
        if (Key == VK_F5 && grid2) {
            Key = 0;
            const TRect r = grid2->CellRect(grid2->DataColToGridCol(0), grid2->DataRowToGridRow(0));
            const TPoint p = grid2->ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Bottom + grid2->ClientHeight()) / 2));
            Print(QStringLiteral("paste %1 %2").arg(p.X).arg(p.Y));
            Print(QStringLiteral("rows1 %1").arg(table->RecordCount()));
            Print(QStringLiteral("rows2 %1").arg(table2->RecordCount()));
            Print(u"data1 "_S + TableText(table));
            Print(u"data2 "_S + TableText(table2));
        } else if (Key == VK_F10) {
            Key = 0;
            auto at = [grid](const char* What, int Col, int GridCol, int GridRow, int DX, int DY) {
                const TRect r = grid->CellRect(GridCol, GridRow);
                const TPoint p = grid->ClientToScreen(
                    TPoint(DX == 0 ? (r.Left + r.Right) / 2 : DX > 0 ? r.Right - DX : r.Left - DX,
                           DY == 0 ? (r.Top + r.Bottom) / 2 : DY > 0 ? r.Bottom - DY : r.Top - DY));
                Print(QStringLiteral("%1 %2 %3 %4").arg(QString::fromLatin1(What)).arg(Col).arg(p.X).arg(p.Y));
            };
            for (int c = -1; c < grid->Columns()->Count(); ++c)
                for (int r = 0; r < 8; ++r) {
                    const TRect cr = grid->CellRect(c < 0 ? 0 : grid->DataColToGridCol(c), grid->DataRowToGridRow(r));
                    const TPoint p = grid->ClientToScreen(TPoint((cr.Left + cr.Right) / 2, (cr.Top + cr.Bottom) / 2));
                    Print(QStringLiteral("cell %1 %2 %3 %4").arg(c).arg(r).arg(p.X).arg(p.Y));
                }
            at("title", -1, 0, 0, 0, 0);  // the indicator's title
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                at("title", c, grid->DataColToGridCol(c), 0, 0, -4);
                at("strip", c, grid->DataColToGridCol(c), 0, 0, 3);
                at("border", c, grid->DataColToGridCol(c), 0, 1, -6);
            }
        } else if (Key == VK_F7) {
            Key = 0;
            if (grid->OptionsVz().Contains(dghRecordMoving)) grid->SetOptionsVz(grid->OptionsVz() - dghRecordMoving);
            else grid->SetOptionsVz(grid->OptionsVz() + dghRecordMoving);
        } else if (Key == VK_F6) {
            Key = 0;
            Print(QStringLiteral("view top %1").arg(grid->TopRow() - grid->TopDataOffset()));
            String order;
            const TBookmark back = table->Bookmark();
            table->DisableControls();
            table->First();
            for (int i = 0; i < 6 && !table->Eof(); ++i, table->Next()) order += (i ? u","_S : String()) + id();
            table->GotoBookmark(back);
            table->EnableControls();
            Print(u"view order "_S + order);
            for (int c = 0; c < grid->Columns()->Count(); ++c)
                Print(QStringLiteral("view width %1 %2").arg(grid->Columns()->Items(c)->FieldName())
                          .arg(grid->Columns()->Items(c)->Width()));
        } else if (Key == VK_F9) {
            Key = 0;
            if (grid->Options().Contains(dgRowSelect)) grid->SetOptions(grid->Options() - dgRowSelect);
            else grid->SetOptions(grid->Options() + dgRowSelect);
        } else if (Key == VK_F8) {
            Key = 0;
            Print(u"key current "_S + id());
            Print(QStringLiteral("key column %1").arg(grid->SelectedIndex()));
            String marked;
            const TBookmark back = table->Bookmark();
            table->DisableControls();
            for (int i = 0; i < grid->SelectedRows()->Count(); ++i) {
                table->GotoBookmark(grid->SelectedRows()->Items(i));
                marked += (i ? u","_S : String()) + id();
            }
            table->GotoBookmark(back);
            table->EnableControls();
            Print(u"key marked "_S + marked);
            Print(u"key search "_S + (grid->InplaceSearching() ? grid->Search()->InplaceSearchText() : u"-"_S));
            const QScrollBar* vbar = static_cast<QScrollBar*>(grid->VertScrollBarPanelControl()->ScrollBar()->Handle());
            const QScrollBar* hbar = static_cast<QScrollBar*>(grid->HorzScrollBarPanelControl()->ScrollBar()->Handle());
            Print(QStringLiteral("key vbar %1 %2 %3").arg(vbar->value()).arg(vbar->maximum()).arg(vbar->isEnabled() ? "on" : "off"));
            Print(QStringLiteral("key hbar %1").arg(hbar->isEnabled() ? "on" : "off"));
            Print(QStringLiteral("key page %1").arg(grid->VisibleDataRowCount()));
        } else if (Key == VK_F11) {
            Key = 0;
            Print(u"current "_S + id());
            Print(QStringLiteral("selection %1").arg(QString::fromLatin1(KindName(grid->Selection()->SelectionType()))));
            String marked;
            const TBookmark back = table->Bookmark();
            table->DisableControls();
            for (int i = 0; i < grid->SelectedRows()->Count(); ++i) {
                table->GotoBookmark(grid->SelectedRows()->Items(i));
                marked += (i ? u","_S : String()) + id();
            }
            table->First();
            const String first = id() + u' ' + table->FieldByName(u"Qty"_S)->AsString();
            table->GotoBookmark(back);
            table->EnableControls();
            Print(u"marked "_S + marked);
            for (int c = 0; c < grid->Columns()->Count(); ++c) {
                TColumnVz* col = grid->Columns()->Items(c);
                Print(QStringLiteral("width %1 %2").arg(col->FieldName()).arg(col->Width()));
                if (!col->Visible()) Print(u"hidden "_S + col->FieldName());
                if (col->Title()->SortMarker() != smNoneVz)
                    Print(QStringLiteral("sort %1 %2").arg(col->FieldName(),
                                                           col->Title()->SortMarker() == smUpVz ? u"up"_S : u"down"_S));
            }
            Print(u"first "_S + first);
        } else if (Key == VK_F5) {
            // The grouping panel above the titles, empty; "panel 0 X Y" is a point inside it.
            Key = 0;
            grid->DataGrouping()->SetActive(true);
            grid->DataGrouping()->SetGroupPanelVisible(true);
            const TPoint p = grid->ClientToScreen(TPoint(grid->ClientWidth() - 60, grid->OutBoundaryData()->TopIndent() / 2));
            Print(QStringLiteral("panel 0 %1 %2").arg(p.X).arg(p.Y));
            // "box I X Y": the middle of each level's box in the panel.
            TDBGridVzDataGroupsVz* dg = grid->DataGrouping();
            for (int i = 0; i < dg->ActiveGroupLevelsCount(); ++i) {
                const TRect r = dg->ActiveGroupLevels(i)->GroupPanelRect();
                const TPoint b = grid->ClientToScreen(TPoint((r.Left + r.Right) / 2, dg->Top() + (r.Top + r.Bottom) / 2));
                Print(QStringLiteral("box %1 %2 %3").arg(i).arg(b.X).arg(b.Y));
            }
        } else if (Key == VK_F4) {
            // The grouping: "groups FIELD,FIELD" (the levels' columns), "group TEXT" (the first group row).
            Key = 0;
            TDBGridVzDataGroupsVz* dg = grid->DataGrouping();
            QString levels;
            for (int i = 0; i < dg->ActiveGroupLevelsCount(); ++i)
                levels += (i ? QStringLiteral(",") : QString()) + static_cast<TColumnVz*>(dg->ActiveGroupLevels(i)->Column())->FieldName();
            Print(u"groups "_S + levels);
            if (TGroupDataTreeNodeVz* n = grid->GroupDataNodeOfRow(0); n && n->NodeType() == dntDataGroupVz)
                Print(u"group "_S + n->DataGroupLevel()->GetGroupRowText(n));
        } else if (Key == VK_F12 && !shot.isEmpty()) {
            Key = 0;
            SaveShot(shot);
        }
    };
    return RunDemo();
}

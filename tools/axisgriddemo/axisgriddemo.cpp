// The data-aware axis grid over an in-memory table of parts, to look at and drive under a real X
// server: columns ID, "Name" (with a pick list of part names), "Dept" (a department code) and
// "DeptTitle" (the department's name, looked up by the code in a second table, with the add-ons'
// data list to drop down), "Due" (a date, with the calendar) and "Qty" (a number, with the
// calculator). Each record written is printed on standard output, one line each, so a script that
// drives the window can check it:
//   post ID NAME DEPT        a record was written (DEPT is the department's name)
//   due ID DATE QTY DEPTCODE  the same record's date, quantity and department code
//   editor TEXT|SELECTED     on F11: the editor's text and its selected part
//   at X Y                   on F10, first: the screen point of the current cell's middle
//   cell COL ROW LIST        on F10: the grid's column and row and whether a list is open
//   button X Y               on F9: the screen point of the ellipsis button drawn in the first
//                            record's ID cell
//   ellipsis ID              the ID column's ellipsis button was clicked, on that record
//   list FILTER|COUNT        on F8: the departments' filter and the records it leaves (the Dept
//                            column's open list is filtered by the typed text)
//   strip N                  on F8 while a data list is open, after the list line: the pixels at the
//                            right end of its selected row, as the screen shows them, that its
//                            highlight does not reach (up to the last column's line and the scroll
//                            bar, when one stands there)
// With --shot FILE, F12 saves a screenshot of the whole screen to FILE (PNG); so does creating
// FILE.req (polled), which works while a popup that holds the keyboard is open.
#include "grid/addons/lookupgridvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/editors/calculatorvz.h"
#include "grid/editors/datetimepickervz.h"
#include "platform/gui/forms.h"
#include "platform/rtl/dateutils.h"
#include "tests/grid/axis/testaxisgrid.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

void Print(const String& Line) {
    std::printf("%s\n", Line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    // The lists of the layers above the axis grid, as the application registers them.
    RegisterAxisGridDataListVz();
    GetViZevManager()->SetPopupDateTimePickerClass(TPopupDateTimeCalendarFormVz::StaticClass());
    GetViZevManager()->SetPopupCalculatorClass(TPopupCalculatorFormVz::StaticClass());
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption(QStringLiteral("Axis grid"));
    form->SetBounds(0, 0, 760, 260);

    auto* depts = New<TMemTableVz>(form);
    depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
    depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    depts->CreateDataSet();
    int code = 0;
    for (const char16_t* s : {u"Резка", u"Сварка", u"Сборка", u"Покраска"})
        depts->AppendRecord({Variant(QString::number(++code)), Variant(String::fromUtf16(s))});

    auto* parts = New<TMemTableVz>(form);
    parts->FieldDefs()->Add(u"ID"_S, ftInteger);
    parts->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    parts->FieldDefs()->Add(u"Dept"_S, ftString, 5);
    parts->FieldDefs()->Add(u"Due"_S, ftDate);
    parts->FieldDefs()->Add(u"Qty"_S, ftInteger);
    // The looked-up department stands beside its code, the date and the quantity after it.
    for (int i = 0; i < 3; ++i) parts->FieldDefs()->Items(i)->CreateField(parts);
    TField* look = New<TWideStringField>(parts);
    look->SetFieldName(u"DeptTitle"_S);
    look->SetFieldKind(fkLookup);
    look->SetSize(20);
    look->SetKeyFields(u"Dept"_S);
    look->SetLookupDataSet(depts);
    look->SetLookupKeyFields(u"Code"_S);
    look->SetLookupResultField(u"Title"_S);
    look->SetDataSet(parts);
    for (int i = 3; i < parts->FieldDefs()->Count(); ++i) parts->FieldDefs()->Items(i)->CreateField(parts);
    parts->CreateDataSet();
    const TDateTime due = EncodeDate(2026, 3, 16);
    parts->AppendRecord({Variant(1), Variant(u"Болт"_S), Variant(u"1"_S), Variant::Null(), VarFromDateTime(due), Variant(10)});
    parts->AppendRecord({Variant(2), Variant(u"Гайка"_S), Variant(u"1"_S), Variant::Null(), VarFromDateTime(due), Variant(20)});
    parts->AppendRecord({Variant(3), Variant(u"Шайба"_S), Variant(u"4"_S), Variant::Null(), VarFromDateTime(due), Variant(30)});
    parts->First();
    parts->AfterPost = [parts](TDataSet*) {
        Print(u"post "_S + parts->FieldByName(u"ID"_S)->AsString() + u' ' + parts->FieldByName(u"Name"_S)->AsString() +
              u' ' + parts->FieldByName(u"DeptTitle"_S)->AsString());
        Print(u"due "_S + parts->FieldByName(u"ID"_S)->AsString() + u' ' +
              FormatDateTime(u"yyyy-mm-dd"_S, parts->FieldByName(u"Due"_S)->AsDateTime()) + u' ' +
              parts->FieldByName(u"Qty"_S)->AsString() + u' ' + parts->FieldByName(u"Dept"_S)->AsString());
    };
    auto* src = New<TDataSource>(form);
    src->SetDataSet(parts);

    auto* grid = New<TTestAxisGridVz>(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(src);
    grid->AxisBars()->AddAllBars(true);
    TAxisBarVz* name = grid->FindFieldColumn(u"Name"_S);
    for (const char16_t* s : {u"Болт", u"Винт", u"Гайка", u"Заклёпка", u"Шайба", u"Шпилька"})
        name->PickList()->Add(String::fromUtf16(s));
    name->SetDropDownWidth(160);
    grid->FindFieldColumn(u"Qty"_S)->SetButtonStyle(cbsDropDown);
    // The department code picks from the departments' list, narrowed to the codes that hold the
    // typed text while it is open.
    TAxisBarVz* dept = grid->FindFieldColumn(u"Dept"_S);
    auto* deptSrc = New<TDataSource>(form);
    deptSrc->SetDataSet(depts);
    dept->DropDownBox()->SetListSource(deptSrc);
    dept->DropDownBox()->SetListFieldNames(u"Code"_S);
    dept->DropDownBox()->SetListSourceAutoFilter(true);
    dept->DropDownBox()->SetListSourceAutoFilterType(lsftContainsVz);
    // The ID cells show an ellipsis button in every row; a press on another row's button goes to
    // the editor's own button there.
    TAxisBarVz* id = grid->FindFieldColumn(u"ID"_S);
    id->SetButtonStyle(cbsEllipsis);
    id->SetAlwaysShowEditButton(true);
    id->EditButton()->OnEditButtonClick = [parts](TObject*, bool& Handled) {
        Print(u"ellipsis "_S + parts->FieldByName(u"ID"_S)->AsString());
        Handled = true;
    };

    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    QString shot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) shot = QString::fromLocal8Bit(argv[i + 1]);
    form->OnKeyDown = [grid, shot](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F10) {
            Key = 0;
            auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(grid->InplaceEditor());
            const TRect r = grid->CellRect(grid->Col(), grid->Row());
            const TPoint at = grid->ClientToScreen(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            Print(u"at "_S + QString::number(at.X) + u' ' + QString::number(at.Y));
            Print(u"cell "_S + QString::number(grid->Col()) + u' ' + QString::number(grid->Row()) + u' ' +
                  (e && e->ListVisible() ? u"open"_S : u"closed"_S));
        } else if (Key == VK_F8) {
            Key = 0;
            TDataSet* d = grid->FindFieldColumn(u"Dept"_S)->DropDownBox()->ListSource()->DataSet();
            Print(u"list "_S + d->Filter() + u'|' + QString::number(d->RecordCount()));
            auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(grid->InplaceEditor());
            auto* box = e && e->ListVisible() ? dynamic_cast<TPopupDataGridBoxVz*>(e->ActiveList()) : nullptr;
            if (box) {
                TPopupInnerDataGridVz* l = box->InnerDataGrid();
                const TRect row = l->CellRect(l->DataColToGridCol(l->Columns()->Count() - 1), l->Row());
                const int edge = l->ClientWidth() - (l->VertScrollBar()->IsScrollBarShowing() ? l->VertScrollBar()->ActualSize() : 0);
                // The last column's line stands at the edge itself.
                const TPoint at = l->ClientToScreen(TPoint(edge - 1 - l->GridLineWidth(), (row.Top + row.Bottom) / 2));
                const QImage img = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const TColor c = ColorToRGB(clHighlight);
                const QRgb highlight = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                int strip = 0;
                while (strip < edge && img.pixel(at.X - strip, at.Y) != highlight) ++strip;
                Print(u"strip "_S + QString::number(strip));
            }
        } else if (Key == VK_F9) {
            Key = 0;
            const TRect r = grid->CellRect(grid->FindFieldColumn(u"ID"_S)->Index() + 1, 1);
            const TPoint p = grid->ClientToScreen(TPoint(r.Right - 6, (r.Top + r.Bottom) / 2));
            Print(u"button "_S + QString::number(p.X) + u' ' + QString::number(p.Y));
        } else if (Key == VK_F11 && grid->InplaceEditor()) {
            Key = 0;
            Print(u"editor "_S + grid->InplaceEditor()->Text() + u'|' + grid->InplaceEditor()->SelText());
        } else if (Key == VK_F12 && !shot.isEmpty()) {
            Key = 0;
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            Print(u"shot "_S + shot);
        }
    };
    QTimer poll;
    if (!shot.isEmpty()) {
        QObject::connect(&poll, &QTimer::timeout, [shot] {
            if (!QFile::exists(shot + u".req"_S)) return;
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            QFile::remove(shot + u".req"_S);
            Print(u"shot "_S + shot);
        });
        poll.start(100);
    }
    Application->Run();
    DoneApplication();
    return 0;
}

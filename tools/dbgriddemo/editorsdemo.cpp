// The data grid demo's hosted editors (--editors, window "Data grid editors"): one data-aware
// editor of each kind stands over a cell of its column when the script asks, takes the keys typed
// into it, and its value reaches the table when it is hidden and the grid moves off the record.
// Columns: Name (edit), Qty (number), Day (date), Kind (combo), Dept (a combo of names over the
// department codes, the lookup), Done (check box), Note (rich text) and Photo (image).
//   F10: "ecell FIELD ROW X Y" (screen centre of the column's cell in data row ROW)
//   F3:  the editor of the grid's current column placed over the current cell, focused:
//        "hosted FIELD"
//   F5:  the hosted editor hidden, the focus back in the grid: "hidden FIELD"
//   F6:  whether the hosted editor has the focus: "focus FIELD 1" (0 when it went elsewhere)
//   F12: with --shot FILE, a screenshot of the whole screen saved to FILE: "shot FILE"
//   every post of the table prints "posted ID FIELD VALUE" for the field last edited (a picture
//   as its width and height, "WxH")
#include "grid/base/picturevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include "demowindow.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/exceptions.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <map>

namespace {

// A field's value as the script checks it.
String PostedText(TField* F) {
    if (F->IsNull()) return u"<null>"_S;
    if (F->DataType() == ftGraphic) {
        TOwned<TPicture> p = NewOwned<TPicture>();
        AssignPictureFromFieldVz(F, p.get());
        return QStringLiteral("%1x%2").arg(p->Width()).arg(p->Height());
    }
    return F->AsString().trimmed();
}

}  // namespace

int RunHostedEditorsDemo(const QString& Shot) {
    TForm* form = NewDemoForm(QStringLiteral("Data grid editors"), 760, 320);

    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"ID"_S, ftInteger);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    table->FieldDefs()->Add(u"Qty"_S, ftInteger);
    table->FieldDefs()->Add(u"Day"_S, ftDate);
    table->FieldDefs()->Add(u"Kind"_S, ftWideString, 20);
    table->FieldDefs()->Add(u"Dept"_S, ftString, 5);
    table->FieldDefs()->Add(u"Done"_S, ftBoolean);
    table->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    table->FieldDefs()->Add(u"Photo"_S, ftGraphic);
    table->CreateDataSet();
    for (int i = 1; i <= 10; ++i)
        table->AppendRecord({Variant(i), Variant(u"Болт"_S), Variant(i), Variant::Null(), Variant::Null(),
                             Variant(u"1"_S), Variant(false)});
    auto* grid = NewDemoGrid(form, table, [](TDBGridVz* g) { g->SetOptions(g->Options() - dgEditing); });
    const char16_t* fields[] = {u"ID", u"Name", u"Qty", u"Day", u"Kind", u"Dept", u"Done", u"Note", u"Photo"};
    grid->Columns()->BeginUpdate();
    for (const char16_t* f : fields) {
        TColumnVz* c = grid->Columns()->Add();
        c->SetFieldName(String::fromUtf16(f));
        c->SetWidth(f == String(u"ID"_S) ? 40 : 80);
    }
    grid->Columns()->EndUpdate();

    // One editor per column, on Parent and hidden until hosted; the grid's kind of editor is parented
    // to the grid and reports to it as its holder.
    std::map<String, TWinControl*> editors;
    auto place = [&](auto* E, TWinControl* Parent, const String& Field) {
        E->SetParent(Parent);
        E->SetVisible(false);
        E->SetDataSource(grid->DataSource());
        E->SetDataField(Field);
        editors[Field] = E;
        return E;
    };
    auto edit = [&](TCustomDBEditVz* E, const String& Field) { place(E, grid, Field)->SetInplaceEditHolder(grid); };
    edit(New<TDBEditVz>(form), u"Name"_S);
    edit(New<TDBNumberEditVz>(form), u"Qty"_S);
    edit(New<TDBDateTimeEditVz>(form), u"Day"_S);
    auto* kind = New<TDBComboBoxVz>(form);
    for (const char16_t* s : {u"Болт", u"Гайка", u"Шайба"}) kind->Items()->Add(String::fromUtf16(s));
    edit(kind, u"Kind"_S);
    auto* dept = New<TDBComboBoxVz>(form);
    for (const char16_t* s : {u"Резка", u"Сварка", u"Сборка"}) dept->Items()->Add(String::fromUtf16(s));
    for (const char16_t* s : {u"1", u"2", u"3"}) dept->KeyItems()->Add(String::fromUtf16(s));
    edit(dept, u"Dept"_S);
    // The check box and the picture are no editors of the grid's kind (no holder to report to): they
    // stand over the cell as the form's own controls.
    place(New<TDBCheckBoxVz>(form), form, u"Done"_S);
    place(New<TDBRichEditVz>(form), grid, u"Note"_S);
    place(New<TDBImageVz>(form), form, u"Photo"_S);

    String edited;
    TWinControl* hosted = nullptr;
    table->AfterPost = [&](TDataSet* DS) {
        if (edited.isEmpty()) return;
        // The rich text is kept as RTF: its words are read back through a rich edit of their own.
        String value;
        try {
            value = PostedText(DS->FieldByName(edited));
        } catch (const Exception& E) {
            value = u"error "_S + E.Message();
        }
        if (edited == u"Note"_S && !DS->FieldByName(edited)->IsNull()) {
            auto* reader = New<TDBRichEditVz>(form);
            reader->SetParent(form);
            reader->SetVisible(false);
            reader->SetRtfText(DS->FieldByName(edited)->AsString());
            value = reader->Text().trimmed();
            reader->Free();
        }
        Print(QStringLiteral("posted %1 %2 %3").arg(DS->FieldByName(u"ID"_S)->AsString(), edited, value));
    };

    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F10) {
            Key = 0;
            for (int c = 0; c < grid->Columns()->Count(); ++c)
                for (int r = 0; r < 8; ++r) {
                    const TRect cr = grid->CellRect(grid->DataColToGridCol(c), grid->DataRowToGridRow(r));
                    const TPoint p = grid->ClientToScreen(TPoint((cr.Left + cr.Right) / 2, (cr.Top + cr.Bottom) / 2));
                    Print(QStringLiteral("ecell %1 %2 %3 %4")
                                  .arg(grid->Columns()->Items(c)->FieldName()).arg(r).arg(p.X).arg(p.Y));
                }
        } else if (Key == VK_F3 && !hosted) {
            Key = 0;
            const String field = grid->SelectedIndex() >= 0 ? grid->Columns()->Items(grid->SelectedIndex())->FieldName()
                                                            : String();
            auto it = editors.find(field);
            if (it == editors.end()) return;
            hosted = it->second;
            edited = field;
            // Every editor stands over the current cell, as high as the cell.
            TRect r = grid->CellRect(grid->Col(), grid->Row());
            if (auto* e = dynamic_cast<TCustomDBEditVz*>(hosted)) e->Move(r);
            else {
                if (hosted->Parent() == form) {
                    const TPoint at = form->ScreenToClient(grid->ClientToScreen(TPoint(r.Left, r.Top)));
                    r.Offset(at.X - r.Left, at.Y - r.Top);
                }
                hosted->SetBoundsRect(r);
                hosted->SetVisible(true);
                hosted->BringToFront();
                hosted->SetFocus();
            }
            Print(u"hosted "_S + field);
            Print(QStringLiteral("focus %1 %2").arg(field).arg(hosted->Focused() ? 1 : 0));
        } else if (Key == VK_F6 && hosted) {
            Key = 0;
            Print(QStringLiteral("focus %1 %2").arg(edited).arg(hosted->Focused() ? 1 : 0));
        } else if (Key == VK_F12 && !Shot.isEmpty()) {
            Key = 0;
            SaveShot(Shot);
        } else if (Key == VK_F5 && hosted) {
            Key = 0;
            // Hidden, the editor writes what it holds into the record; the grid has the keys again.
            if (auto* e = dynamic_cast<TCustomDBEditVz*>(hosted)) e->Move(TRect());
            else {
                grid->SetFocus();
                hosted->SetVisible(false);
            }
            grid->SetFocus();
            hosted = nullptr;
            Print(u"hidden "_S + edited);
        }
    };
    return RunDemo();
}

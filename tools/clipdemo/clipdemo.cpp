// A data grid whose values hold tabs, line breaks and quotes, for a driving script to copy under a
// real X server and read back every clipboard target with xclip ("Grid clipboard"). The window
// prints "ready" when shown; F5 prints "values" and a JSON array of the rows (titles first) the
// clipboard's formats must hold.
#include "grid/addons/clipboardexchangevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

void Print(const QByteArray& Line) {
    std::printf("%s\n", Line.constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    RegisterGridClipboardExchangeVz();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption(QStringLiteral("Grid clipboard"));
    form->SetBounds(0, 0, 560, 300);

    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"Name"_S, ftWideString, 60);
    table->FieldDefs()->Add(u"Note"_S, ftWideString, 60);
    table->FieldDefs()->Add(u"Qty"_S, ftInteger);
    table->CreateDataSet();
    const char16_t* rows[][2] = {
        {u"Болт\tØ8", u"первая строка\r\nвторая строка"},
        {u"\"Гайка\" М8", u"кавычки \"внутри\"; точка с запятой, запятая"},
        {u"Шайба", u"одна\nстрока\tс табуляцией"},
        {u"Винт «А»", u""},
    };
    int qty = 1;
    for (const auto& r : rows)
        table->AppendRecord({Variant(String::fromUtf16(r[0])), Variant(String::fromUtf16(r[1])), Variant(qty++ * 10)});
    table->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);
    auto* grid = New<TDBGridVz>(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetOptions(grid->Options() + dgMultiSelect);
    grid->SetDataSource(src);

    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    form->OnShow = [](TObject*) { Print("ready"); };
    form->SetKeyPreview(true);
    form->OnKeyDown = [table](TObject*, Word& Key, TShiftState) {
        if (Key != VK_F5) return;
        Key = 0;
        QJsonArray all;
        all.append(QJsonArray{u"Name"_S, u"Note"_S, u"Qty"_S});
        const TBookmark back = table->Bookmark();
        for (table->First(); !table->Eof(); table->Next())
            all.append(QJsonArray{table->FieldByName(u"Name"_S)->AsString(), table->FieldByName(u"Note"_S)->AsString(),
                                  table->FieldByName(u"Qty"_S)->AsString()});
        table->GotoBookmark(back);
        Print("values " + QJsonDocument(all).toJson(QJsonDocument::Compact));
    };
    form->Show();
    Application->Run();
    DoneApplication();
    return 0;
}

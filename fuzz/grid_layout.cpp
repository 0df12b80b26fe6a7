// A data grid's stored layout as a damaged INI file brings it: the text is the file, restored
// with every part of the layout into a grid over a small in-memory table, which then lays out and
// paints, and writes its layout back.
#include "fuzz/fuzz_target.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/rtl/inifiles.h"

#include <QTemporaryDir>
#include <QWidget>

namespace {

const TDBGridVzRestoreParams AllOfTheLayout{grpColIndexVz,     grpColWidthsVz,     grpSortMarkerVz,
                                            grpColVisibleVz,   grpRowHeightVz,     grpDropDownRowsVz,
                                            grpDropDownWidthVz, grpRowPanelColPlacementVz};

void RunGridLayout(const std::uint8_t* Data, std::size_t Size) {
    EnsureFuzzApplication();
    TOwned<TForm> form = NewOwned<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 320, 160);
    auto* table = New<TMemTableVz>(form.get());
    table->FieldDefs()->Add(u"Name"_S, ftString, 20);
    table->FieldDefs()->Add(u"Hours"_S, ftFloat);
    table->FieldDefs()->Add(u"Shift"_S, ftInteger);
    table->CreateDataSet();
    for (int r = 0; r < 3; ++r) table->AppendRecord({Variant(u"Иванов И.И."_S), Variant(7.5 + r), Variant(r)});
    auto* source = New<TDataSource>(form.get());
    source->SetDataSet(table);
    auto* grid = New<TDBGridVz>(form.get());
    // The stored keys start with this name, as Grid1.Hours does in the seeds; under another name
    // the seeds' column entries would match nothing.
    grid->SetName(u"Grid1"_S);
    grid->SetBounds(0, 0, 320, 160);
    grid->SetParent(form.get());
    grid->SetDataSource(source);
    grid->Columns()->BeginUpdate();
    grid->Columns()->Clear();
    // Name is listed twice, so a single Grid1.Name entry in the file faces two columns with that
    // field.
    for (const char16_t* f : {u"Name", u"Hours", u"Shift", u"Name"}) grid->Columns()->Add()->SetFieldName(String::fromUtf16(f));
    grid->Columns()->EndUpdate();
    // Marks the columns as set by hand, not derived from the table's fields.
    grid->Columns()->SetState(csCustomized);

    // The directory and the file in it are removed when this goes out of scope, also when the
    // restore throws.
    QTemporaryDir dir;
    const String name = dir.filePath(QStringLiteral("layout.ini"));
    {
        // The inner block ends the life of f, which flushes and closes the file before the restore
        // opens it by name.
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    grid->RestoreGridLayoutIni(name, u"Layout"_S, AllOfTheLayout);
    // Shown only after the restore, so that layout and painting work with the restored widths,
    // order and visibility.
    form->Show();
    (void)grid->Handle()->grab();
    // Saves into the very file the input was written to.
    grid->SaveGridLayoutIni(name, u"Layout"_S, true);
}

std::vector<QByteArray> GridLayoutSeeds() {
    // The first seed is well formed, with an entry for each field. The second has stray spaces,
    // negative numbers, a letter and missing values. The third starts with a UTF-8 byte order mark
    // and uses 2147483647, the largest signed 32-bit number, and 4294967295, the largest unsigned
    // one.
    return {QByteArray("[Layout]\nGrid1.Name=1,120,1,1,1,7,0,0,1\nGrid1.Hours=0,64,2,1,2,12,200,1,2\n"
                       "Grid1.Shift=2,40,0,0,0,7,0,0,1\n(Default)=22,2\n"),
            QByteArray("[Layout]\r\nGrid1.Hours = 5 , -3 , 9 ,x,,\r\n(Default)=-1\r\n[Other]\r\nGrid1.Name=0\r\n"),
            QByteArray("\xEF\xBB\xBF[Layout]\nGrid1.Name=2147483647,2147483647,2,1,2147483647,4294967295,"
                       "2147483647,2147483647,2147483647\n(Default)=2147483647,2147483647\n")};
}

}  // namespace

SDELKA_FUZZ_TARGET("grid_layout", RunGridLayout, GridLayoutSeeds)

/*
 * Builds three sample forms, streams them out as seeds, and reads given bytes back into a
 * TFuzzForm that is then shown and painted. Each builder makes a root form with a Table and a
 * Source, adds components mostly through Named, and hands the root to Written. FuzzFormStreams and
 * ReadFuzzForm first make the application and register the classes, since widgets need the one and
 * the stream reader looks up the other by name. Events travel as method names, which the form's
 * constructor declares.
 */
#include "fuzz/fuzz_form.h"

#include "fuzz/fuzz_target.h"
#include "grid/addons/lookupgridvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/memtable/datadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"

#include <QWidget>

TFuzzForm::TFuzzForm(TComponent* AOwner) : TForm(AOwner) {
    // The string is the name an event property carries in the stream. A further handler needs its
    // own line here before a seed can refer to it.
    DeclareMethod(u"Clicked"_S, &TFuzzForm::Clicked);
    DeclareMethod(u"Changed"_S, &TFuzzForm::Changed);
}

TFuzzForm::~TFuzzForm() = default;

void RegisterFuzzFormClasses() {
    // The initializer of a local static runs once, so later calls, one for each input read, skip
    // the whole list.
    static const bool done = [] {
        // A class whose name is already known is passed over, so this can run beside other code
        // that registers some of the same classes. A component class newly used in a seed belongs
        // in this list too, or the reader could not find it by name.
        for (TClass c : {TFuzzForm::StaticClass(), TForm::StaticClass(), TLabel::StaticClass(), TPanel::StaticClass(),
                         TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                         TGroupBox::StaticClass(), TEdit::StaticClass(), TTimer::StaticClass(),
                         TPopupMenu::StaticClass(), TMenuItem::StaticClass(), TDataSource::StaticClass(),
                         TMemTableVz::StaticClass(), TDataDriverVz::StaticClass(), TDBEditVz::StaticClass(),
                         TDBNumberEditVz::StaticClass(), TDBDateTimeEditVz::StaticClass(),
                         TDBComboBoxVz::StaticClass(), TDBCheckBoxVz::StaticClass(), TDBImageVz::StaticClass(),
                         TDBRichEditVz::StaticClass(), TDBGridVz::StaticClass(), TDBLookupGridVz::StaticClass(),
                         TRowDetailPanelControlVz::StaticClass(), TRpReport::StaticClass(), TRpBand::StaticClass(),
                         TRpGroup::StaticClass(), TRpSubDetail::StaticClass(), TRpChildBand::StaticClass(),
                         TRpLabel::StaticClass(), TRpExpr::StaticClass(), TRpDBText::StaticClass(),
                         TRpShape::StaticClass(), TRpImage::StaticClass()})
            if (!GetClass(c->ClassName())) RegisterClass(c);
        return true;
    }();
    (void)done;
}

namespace {

template <class T>
T* Named(TComponent* Owner, const char16_t* Name, TWinControl* Parent = nullptr) {
    // The Owner keeps and frees the component, so callers hold plain pointers that are good only
    // while the owner lives.
    T* c = New<T>(Owner);
    c->SetName(String::fromUtf16(Name));
    // For a T that does not derive from TControl, such as TDataSource, the SetParent call is not
    // compiled at all, and a Parent passed for it would be ignored without a word.
    if constexpr (std::is_base_of_v<TControl, T>)
        if (Parent) c->SetParent(Parent);
    return c;
}

QByteArray Written(TComponent* Root) {
    auto s = NewOwned<TMemoryStream>();
    WriteComponentToStream(s.get(), Root);
    // This QByteArray constructor copies the bytes, which is needed because the stream that holds
    // them is freed on return.
    return QByteArray(static_cast<const char*>(s->Memory()), qsizetype(s->Size()));
}

// The in-memory table with a field of each kind and a few records, its structure kept in the
// stream.
TMemTableVz* Table(TComponent* Form) {
    auto* t = Named<TMemTableVz>(Form, u"Table");
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->FieldDefs()->Add(u"Price"_S, ftCurrency);
    t->FieldDefs()->Add(u"Mass"_S, ftFloat);
    t->FieldDefs()->Add(u"Day"_S, ftDateTime);
    t->FieldDefs()->Add(u"Done"_S, ftBoolean);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->SetOptions(t->Options() + mtoPersistentStructVz);
    // The table is created from the definitions above, so they have to be complete by now, and
    // records can be appended only afterwards.
    t->CreateDataSet();
    // Values follow the order of the definitions, from Id to Note. Day is a count of days with a
    // fraction, so 45000.5 is noon. The second record leaves Price, Day and Note null, which gives
    // the stream both filled and empty values for these fields.
    t->AppendRecord({Variant(1), Variant(u"Болт М12"_S), Variant(Currency(12.5L)), Variant(0.25), Variant(45000.5),
                     Variant(true), Variant(u"{\\rtf1 x}"_S)});
    t->AppendRecord({Variant(2), Variant(u"Гайка"_S), Variant::Null(), Variant(1.0), Variant::Null(), Variant(false),
                     Variant::Null()});
    return t;
}

// The controls and editors, bound to the table, a menu with items and events of the form.
QByteArray ControlsForm() {
    TOwned<TFuzzForm> f = NewOwned<TFuzzForm>(nullptr);
    f->SetName(u"FuzzForm"_S);
    f->SetCaption(u"Наряд"_S);
    f->SetBounds(0, 0, 640, 480);
    TMemTableVz* t = Table(f.get());
    auto* src = Named<TDataSource>(f.get(), u"Source");
    src->SetDataSet(t);
    auto* menu = Named<TPopupMenu>(f.get(), u"Menu");
    auto* item = Named<TMenuItem>(f.get(), u"Item1");
    item->SetCaption(u"Открыть"_S);
    item->OnClick = TNotifyEvent(f.get(), &TFuzzForm::Clicked);
    menu->Items()->Add(item);
    auto* sub = Named<TMenuItem>(f.get(), u"Item2");
    // A caption of a single dash makes a separator; it is added below Item1 rather than to the
    // menu itself, so the items nest two deep.
    sub->SetCaption(u"-"_S);
    item->Add(sub);
    // The form owns every component here, whatever its parent. Parents nest separately: Label1
    // sits in Box1, Box1 in Panel1, and Panel1 in the form.
    auto* panel = Named<TPanel>(f.get(), u"Panel1", f.get());
    panel->SetBounds(0, 0, 640, 120);
    panel->SetAlign(alTop);
    panel->SetPopupMenu(menu);
    auto* box = Named<TGroupBox>(f.get(), u"Box1", panel);
    box->SetCaption(u"Группа"_S);
    auto* label = Named<TLabel>(f.get(), u"Label1", box);
    label->SetCaption(u"&Марка:"_S);
    auto* button = Named<TButton>(f.get(), u"Button1", panel);
    button->SetCaption(u"OK"_S);
    button->SetDefault(true);
    button->OnClick = TNotifyEvent(f.get(), &TFuzzForm::Clicked);
    Named<TCheckBox>(f.get(), u"Check1", panel)->SetChecked(true);
    Named<TRadioButton>(f.get(), u"Radio1", panel)->SetCaption(u"Один"_S);
    auto* edit = Named<TEdit>(f.get(), u"Edit1", panel);
    // The quotes matter once FormTextSeeds turns this form into text, where single quotes delimit
    // strings and a quote inside one has to be written specially.
    edit->SetText(u"Текст 'в кавычках'"_S);
    edit->OnChange = TNotifyEvent(f.get(), &TFuzzForm::Changed);
    Named<TTimer>(f.get(), u"Timer1")->SetInterval(250);

    // The data-bound editors all share the one source and sit directly on the form; each names a
    // field that Table defines, except the image.
    auto* e = Named<TDBEditVz>(f.get(), u"DBEdit1", f.get());
    e->SetDataSource(src);
    e->SetDataField(u"Name"_S);
    e->SetFlat(true);
    auto* n = Named<TDBNumberEditVz>(f.get(), u"DBNumber1", f.get());
    n->SetDataSource(src);
    n->SetDataField(u"Price"_S);
    n->SetDecimalPlaces(2);
    n->SetDisplayFormat(u"#,##0.00"_S);
    n->SetMinValue(0);
    n->SetMaxValue(1e6);
    auto* d = Named<TDBDateTimeEditVz>(f.get(), u"DBDate1", f.get());
    d->SetDataSource(src);
    d->SetDataField(u"Day"_S);
    d->SetEditFormat(u"DD.MM.YYYY HH:NN"_S);
    auto* c = Named<TDBComboBoxVz>(f.get(), u"DBCombo1", f.get());
    c->SetDataSource(src);
    c->SetDataField(u"Name"_S);
    c->Items()->Add(u"Болт М12"_S);
    c->Items()->Add(u"Гайка"_S);
    c->KeyItems()->Add(u"1"_S);
    c->KeyItems()->Add(u"2"_S);
    auto* k = Named<TDBCheckBoxVz>(f.get(), u"DBCheck1", f.get());
    k->SetDataSource(src);
    k->SetDataField(u"Done"_S);
    k->SetValueChecked(u"Да;да"_S);
    k->SetAllowGrayed(true);
    // Table defines no picture field, so this control is streamed with a source and no field name.
    auto* i = Named<TDBImageVz>(f.get(), u"DBImage1", f.get());
    i->SetDataSource(src);
    auto* r = Named<TDBRichEditVz>(f.get(), u"DBRich1", f.get());
    r->SetDataSource(src);
    r->SetDataField(u"Note"_S);
    return Written(f.get());
}

// The data grid with every settings object in use, and the lookup grid.
QByteArray GridsForm() {
    TOwned<TFuzzForm> f = NewOwned<TFuzzForm>(nullptr);
    f->SetName(u"FuzzForm"_S);
    f->SetBounds(0, 0, 640, 480);
    TMemTableVz* t = Table(f.get());
    auto* src = Named<TDataSource>(f.get(), u"Source");
    src->SetDataSet(t);
    auto* g = Named<TDBGridVz>(f.get(), u"Grid1", f.get());
    g->SetBounds(0, 0, 600, 300);
    g->SetDataSource(src);
    g->OnDblClick = TNotifyEvent(f.get(), &TFuzzForm::Clicked);
    // Clear drops any columns already present, so the indices used below are known: 0 Id, 1 Name,
    // 2 Price, 3 Mass, 4 Day, 5 Done. Reordering the names in the loop would move the footer,
    // filter and grouping settings to other columns.
    g->Columns()->BeginUpdate();
    g->Columns()->Clear();
    for (const char16_t* name : {u"Id", u"Name", u"Price", u"Mass", u"Day", u"Done"})
        g->Columns()->Add()->SetFieldName(String::fromUtf16(name));
    g->Columns()->EndUpdate();
    g->Columns()->Items(1)->SetWidth(120);
    g->Columns()->Items(2)->PickList()->Add(u"1,00"_S);
    g->SetFrozenCols(1);
    g->SumList()->SetActive(true);
    g->SetFooterRowCount(2);
    g->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
    g->Columns()->Items(2)->Footer()->SetDisplayFormat(u"0.00"_S);
    g->STFilter()->SetVisible(true);
    g->Columns()->Items(1)->GetSTFilter()->SetDataField(u"Name"_S);
    TDBGridVzDataGroupsVz* groups = g->DataGrouping();
    // The cast is needed for SetColumnName and relies on GroupLevels making items of exactly this
    // kind.
    auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(groups->GroupLevels()->Add());
    // The level refers to its column by the column's own Name, not by the field name. Column 5
    // shows Done, which is true in one record and false in the other, so the grouped values
    // differ.
    level->SetColumnName(g->Columns()->Items(5)->Name());
    TGridDataGroupFooterVz* footer = groups->Footers()->Add();
    footer->SetVisible(true);
    // Item 2 is taken without being added here, which relies on the footer having made its column
    // items itself; the columns must therefore exist before this point.
    footer->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
    groups->SetGroupPanelVisible(true);
    // Grouping is switched on last, when its level and footer are already set up.
    groups->SetActive(true);
    g->RowDetailPanel()->SetActive(true);
    g->RowDetailPanel()->SetHeight(60);
    g->SearchPanel()->SetEnabled(true);

    auto* list = Named<TDBLookupGridVz>(f.get(), u"Lookup1", f.get());
    list->SetBounds(0, 300, 600, 150);
    list->SetListSource(src);
    list->SetKeyField(u"Id"_S);
    list->SetListField(u"Name"_S);
    return Written(f.get());
}

// A report with bands of every kind and its printables.
QByteArray ReportForm() {
    TOwned<TFuzzForm> f = NewOwned<TFuzzForm>(nullptr);
    f->SetName(u"FuzzForm"_S);
    TMemTableVz* t = Table(f.get());
    auto* src = Named<TDataSource>(f.get(), u"Source");
    src->SetDataSet(t);
    auto* report = Named<TRpReport>(f.get(), u"Report1");
    report->SetReportTitle(u"Выработка"_S);
    int n = 0;
    std::vector<TRpCustomBand*> bands;
    // The order fixes the indices used below: bands[0] is the title, bands[3] the detail and
    // bands[5] the summary. Group and sub-detail are appended after these, as 6 and 7, so they
    // shift nothing.
    for (TRpBandType type : {rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary}) {
        TRpBand* b = report->CreateBand(type);
        // The counter is raised before use, so names run one ahead of the indices: bands[0] is
        // Band1 and bands[3], the detail, is Band4.
        b->SetName(QStringLiteral("Band%1").arg(++n));
        bands.push_back(b);
    }
    auto* group = Named<TRpGroup>(report, u"Group1", report);
    bands.push_back(group);
    auto* subDetail = Named<TRpSubDetail>(report, u"Sub1", report);
    bands.push_back(subDetail);
    // The child band has to be switched on first, because the next line uses the result of
    // ChildBand at once.
    bands[0]->SetHasChild(true);
    bands[0]->ChildBand()->SetName(u"Child1"_S);
    auto* label = Named<TRpLabel>(report, u"Label1", bands[0]);
    label->SetCaption(u"Отчёт по рабочим"_S);
    auto* expr = Named<TRpExpr>(report, u"Expr1", bands[3]);
    // Table and Price are the component name and field name given in Table(), so renaming either
    // there would leave this expression pointing at nothing.
    expr->SetExpression(u"SUM(Table.Price) + 1"_S);
    auto* field = Named<TRpDBText>(report, u"DBText1", bands[3]);
    field->SetDataField(u"Name"_S);
    auto* shape = Named<TRpShape>(report, u"Shape1", bands[5]);
    shape->SetShape(rpsRoundRect);
    Named<TRpImage>(report, u"Image1", bands[5]);
    return Written(f.get());
}

}  // namespace

std::vector<QByteArray> FuzzFormStreams() {
    // The application must exist before the first form is built, as Qt does not allow widgets
    // without one.
    EnsureFuzzApplication();
    RegisterFuzzFormClasses();
    return {ControlsForm(), GridsForm(), ReportForm()};
}

void ReadFuzzForm(const QByteArray& Binary) {
    EnsureFuzzApplication();
    RegisterFuzzFormClasses();
    auto in = NewOwned<TMemoryStream>();
    // Empty input skips the write and still goes to the reader, as a stream of no bytes.
    if (!Binary.isEmpty()) in->WriteBuffer(Binary.constData(), Integer(Binary.size()));
    // Writing leaves the position at the end; without the rewind the reader would find nothing to
    // read.
    in->SetPosition(0);
    // Each input gets a new form, so nothing carries over from the one before. If reading throws,
    // the owners free form and stream on the way out, and RunFuzzInput swallows the project's own
    // errors.
    TOwned<TFuzzForm> form = NewOwned<TFuzzForm>(nullptr);
    ReadComponentFromStream(in.get(), form.get());
    // what was read lays out and paints
    form->SetBounds(0, 0, 640, 480);
    // The bounds just set replace any the stream brought, so a streamed size does not decide how
    // large a picture is grabbed. The grab renders the widget with its children into a pixmap,
    // which runs the paint code even on the offscreen platform.
    form->Show();
    (void)form->Handle()->grab();
    form->Hide();
}

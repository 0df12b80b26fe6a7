// A form's worth of the libraries' components in one component stream: a data grid with its
// grouping, footers, filter row, detail panel and appearance settings, a data-aware editor of every
// kind with settings of its own (buttons, caption label, hint, lists, formats; an image with its
// picture, a rich edit with its text), a report with its bands, another placed on no control and a
// popup menu, written together and read back into another form equal property by property, on the
// same parents.
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbimagevz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/memtable/memtablevz.h"
#include "grid/memtable/sqldatadrivervz.h"
#include "platform/db/datasource.h"
#include "report/rpreport.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/filer.h"

#include <gtest/gtest.h>

namespace sdelka::test {
namespace {

// A form: it writes the controls placed on it and the components it holds outside any control.
class TStreamedFormVz : public TForm {
    // The class name declared here is the one the stream text carries in its header line, "object
    // WageForm: TStreamedFormVz", and StaticClass() hands the same class to the registration in
    // the test.
    SDELKA_CLASS(TStreamedFormVz, TForm)
protected:
    // The constructor and destructor are protected, so a test cannot put a form on the stack or
    // delete it directly; it goes through NewOwned, which gives back the owning pointer.
    explicit TStreamedFormVz(TComponent* AOwner) : TForm(AOwner) {}
    ~TStreamedFormVz() override = default;
};

// Makes a component owned by Owner, gives it a name and, when it is a control, places it on Owner
// too. The name matters as much as the object: the tests find the read copy of each component with
// FindComponent, and references between components go through the text by name. The pointer
// returned is borrowed, since the owner frees the component.
template <class T>
T* Make(TComponent* Owner, const char16_t* Name) {
    T* c = New<T>(Owner);
    c->SetName(String::fromUtf16(Name));
    // The test is made at compile time, so a data source, which is no control and has no
    // SetParent, can be made by the same template. For a control, Owner has to be a window control
    // itself: the cast gives null otherwise, and the control would be left with no parent.
    if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(dynamic_cast<TWinControl*>(Owner));
    return c;
}

// The text form without the root's header line.
String Body(TComponent* Root) {
    // The cut is made at the first line break and keeps it, so the result starts with "\n". A
    // caller can therefore put a header of its own straight in front: "object WageForm:
    // TStreamedFormVz" + Body(...) is a whole text again, with no separator to add.
    const String text = ComponentToText(Root);
    return text.mid(text.indexOf(u'\n'));
}

// The form is written, read into a second form and written again, and the two texts are compared.
// Equal texts alone would not show a property the writer leaves out both times, so the test also
// looks for certain lines in the first text and then asks the copy's objects for their values one
// by one.
TEST(FormStream, AGridEditorsAndAReportReadBackEqual) {
    // Reading has to turn the class names in the text back into objects, so the classes are
    // registered before TextToComponent runs.
    RegisterClasses({TStreamedFormVz::StaticClass(), TDBEditVz::StaticClass(), TDBNumberEditVz::StaticClass(),
                     TDBDateTimeEditVz::StaticClass(), TDBCheckBoxVz::StaticClass(), TDBComboBoxVz::StaticClass(),
                     TDBImageVz::StaticClass(), TDBRichEditVz::StaticClass(), TRpReport::StaticClass()});
    // This pointer owns the form, and the form owns the components made below, so the raw pointers
    // in the rest of the test stay valid until it ends.
    TOwned<TStreamedFormVz> form = NewOwned<TStreamedFormVz>(nullptr);
    form->SetName(u"WageForm"_S);

    auto* grid = Make<TDBGridVz>(form.get(), u"Grid");
    grid->SetBounds(8, 40, 500, 300);
    grid->Columns()->BeginUpdate();
    // The order of this list fixes the column numbers used from here on: 0 is nom_group, 1 is fio,
    // 2 is summa and 3 is hours.
    for (const char16_t* f : {u"nom_group", u"fio", u"summa", u"hours"}) grid->Columns()->Add()->SetFieldName(String::fromUtf16(f));
    grid->Columns()->EndUpdate();
    // The column the rows are grouped by is hidden; the group level below still refers to it.
    grid->Columns()->Items(0)->SetVisible(false);
    grid->SetFooterRowCount(1);
    // The footer sums summa, column 2, while column 1 beside it carries the fixed caption for that
    // total. The group footer below repeats the same pair with value types of its own, gfv instead
    // of fvt.
    grid->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
    grid->Columns()->Items(1)->Footer()->SetValueType(fvtStaticText);
    grid->Columns()->Items(1)->Footer()->SetValue(u"ИТОГО:"_S);
    grid->STFilter()->SetVisible(true);
    // The filter row is on for the grid but off for this one column, so the grid's flag and the
    // column's flag hold opposite values and neither can stand in for the other after reading.
    grid->Columns()->Items(3)->GetSTFilter()->SetVisible(false);
    TDBGridVzDataGroupsVz* dg = grid->DataGrouping();
    // Add() returns the general level type, hence the cast to the grid's own one. The level names
    // its column by the column's Name, not by a pointer, so after reading it has to find the
    // column again in the new grid.
    static_cast<TDBGridVzDataGroupLevelVz*>(dg->GroupLevels()->Add())
        ->SetColumnName(grid->Columns()->Items(0)->Name());
    TGridDataGroupFooterVz* gf = dg->Footers()->Add();
    gf->SetVisible(true);
    // The footer's items are numbered like the grid's columns: item 1 belongs to fio and item 2 to
    // summa. The check on the copy relies on this when it expects item 2 to give back column 2.
    gf->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
    gf->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
    gf->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
    dg->SetActive(true);
    grid->RowDetailPanel()->SetActive(true);
    grid->RowDetailPanel()->SetHeight(60);

    // the editors, each with settings of its own
    auto* edit = Make<TDBEditVz>(form.get(), u"Edit");
    edit->SetAlignment(taRightJustify);
    edit->EmptyDataInfo()->SetText(u"не задано"_S);
    edit->ControlLabel()->SetCaption(u"Фамилия"_S);
    edit->ControlLabel()->SetLabelVisible(true);
    edit->ControlLabelLocation()->SetPosition(lpLeftCenterVz);
    edit->ControlLabelLocation()->SetSpacing(6);
    edit->MRUList()->SetActive(true);
    edit->MRUList()->SetLimit(7);
    // EditButtons() is a collection of added buttons, while EditButton() further down is the
    // editor's single built-in one. They get different styles, ellipsis and glyph, so that a
    // mix-up of the two in the stream would show in the checks.
    TEditButtonVz* more = edit->EditButtons()->Add();
    more->SetStyle(ebsEllipsisVz);
    more->SetHint(u"Выбрать"_S);
    more->SetWidth(18);
    edit->EditButton()->SetStyle(ebsGlyphVz);
    edit->SetMaxLength(40);
    // The grid was placed on the form before this editor, so 0 is not the place the order of
    // creation would give it. The copy has to take the number from the text and not from the order
    // in which controls are read.
    edit->SetTabOrder(0);
    auto* number = Make<TDBNumberEditVz>(form.get(), u"Number");
    number->SetDisplayFormat(u",0.00"_S);
    number->SetCursor(crHandPoint);
    auto* date = Make<TDBDateTimeEditVz>(form.get(), u"Date");
    date->SetKind(dtkCustomVz);
    date->SetEditFormat(u"DD.MM.YYYY"_S);
    auto* check = Make<TDBCheckBoxVz>(form.get(), u"Check");
    check->SetValueChecked(u"Да"_S);
    check->SetTabStop(false);
    auto* combo = Make<TDBComboBoxVz>(form.get(), u"Combo");
    combo->Items()->Add(u"Сдельная"_S);
    combo->Items()->Add(u"Повременная"_S);
    combo->KeyItems()->Add(u"1"_S);
    combo->KeyItems()->Add(u"2"_S);
    combo->SetCaseInsensitiveTextSearch(false);
    combo->DropDownBox()->SetRows(12);
    combo->DropDownBox()->SetAutoDrop(true);
    // The menu and its item are no controls, so they are made with New and named by hand. The form
    // owns both, while the item's place is inside the menu, set by the Add below.
    auto* menu = New<TPopupMenu>(form.get());
    menu->SetName(u"GridMenu"_S);
    auto* item = New<TMenuItem>(form.get());
    item->SetName(u"GridMenuCopy"_S);
    item->SetCaption(u"Копировать"_S);
    menu->Items()->Add(item);
    // A reference from one component to another, made after the grid itself. In the copy it must
    // lead to the copy's own menu, which the test compares with what FindComponent gives for
    // "GridMenu".
    grid->SetPopupMenu(menu);
    grid->TitleParams()->SetColor(clMoneyGreen);
    grid->GridLineParams()->SetDataVertLines(false);
    auto* image = Make<TDBImageVz>(form.get(), u"Image");
    // The bitmap is held by the test until its end, past both writings. Its size of 2 by 2 is what
    // the width check on the read picture goes by.
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetSize(2, 2);
    image->Picture()->SetGraphic(bmp.get());
    auto* rich = Make<TDBRichEditVz>(form.get(), u"Rich");
    rich->Lines()->Add(u"Примечание"_S);
    rich->ControlLabelLocation()->SetPosition(lpBelowLeftVz);
    rich->EditButtons()->Add()->SetStyle(ebsPlusVz);
    image->EditButton()->SetHint(u"Картинка"_S);
    auto* report = Make<TRpReport>(form.get(), u"Report");
    report->SetReportTitle(u"Сводная по зарплате"_S);
    report->CreateBand(rbTitle);
    // Only the detail band gets a height of its own, 80. The title band keeps the one CreateBand
    // gave it, so its check compares with the first report instead of a fixed number.
    report->CreateBand(rbDetail)->SetNativeHeight(80);
    // a report made in code and placed on no control
    auto* loose = New<TRpReport>(form.get());
    // Make would have set the form as the parent, so New is used and the name is given here.
    // Without a name FindComponent could not find this report in the copy.
    loose->SetName(u"Loose"_S);
    loose->SetReportTitle(u"Табель"_S);
    loose->CreateBand(rbDetail);

    const String written = Body(form.get());
    // These lines prove that the settings reached the text at all. Picture.Data and RtfText are
    // looked for by property name only; what they hold is checked on the copy through the
    // picture's width and the editor's text.
    for (const char16_t* line : {u"object Grid: TDBGridVz", u"DataGrouping.Active = True", u"FooterRowCount = 1",
                                 u"STFilter.Visible = True", u"RowDetailPanel.Active = True", u"object Rich: TDBRichEditVz",
                                 u"object Report: TRpReport", u"TitleParams.Color = clMoneyGreen",
                                 u"GridLineParams.DataVertLines = False", u"Picture.Data", u"RtfText"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();

    // The copy starts empty and unnamed and is passed as the root, so the text fills this object.
    // The header is put back in front of the body, which already begins with its line break.
    TOwned<TStreamedFormVz> copy = NewOwned<TStreamedFormVz>(nullptr);
    TextToComponent(u"object WageForm: TStreamedFormVz"_S + written, copy.get());
    // One comparison covers every property that was written. Both sides become std::string because
    // gtest prints that as readable text when they differ.
    EXPECT_EQ(Body(copy.get()).toStdString(), written.toStdString());
    auto* grid2 = static_cast<TDBGridVz*>(copy->FindComponent(u"Grid"_S));
    ASSERT_NE(grid2, nullptr);
    // Owner and parent are separate links, and both have to lead to the new form: the owner
    // decides who frees the grid, the parent where it is shown.
    EXPECT_EQ(grid2->Owner(), copy.get());
    EXPECT_EQ(grid2->Parent(), copy.get());
    EXPECT_EQ(grid2->BoundsRect(), grid->BoundsRect());
    TDBGridVzDataGroupsVz* dg2 = grid2->DataGrouping();
    ASSERT_EQ(dg2->GroupLevels()->Count(), 1);
    // The pointers are compared, not the names: the level must have found the column object of the
    // grid just read. A level still tied to the first grid's column would fail here.
    EXPECT_EQ(dg2->Level(0)->GridColumn(), grid2->Columns()->Items(0));
    EXPECT_EQ(dg2->Footers()->Items(0)->ColumnItems()->Items(2)->Column(), grid2->Columns()->Items(2));
    EXPECT_EQ(grid2->Columns()->Items(2)->Footer()->ValueType(), fvtSum);
    EXPECT_TRUE(grid2->STFilter()->Visible());
    EXPECT_FALSE(grid2->Columns()->Items(3)->GetSTFilter()->Visible());
    EXPECT_EQ(grid2->RowDetailPanel()->Height(), 60);
    EXPECT_EQ(grid2->TitleParams()->Color(), clMoneyGreen);
    EXPECT_FALSE(grid2->GridLineParams()->DataVertLines());
    auto* image2 = static_cast<TDBImageVz*>(copy->FindComponent(u"Image"_S));
    ASSERT_NE(image2, nullptr);
    // The picture is asked for its graphic first, so that an image read without one stops the test
    // before its width is used.
    ASSERT_NE(image2->Picture()->Graphic(), nullptr);
    EXPECT_EQ(image2->Picture()->Width(), 2);
    auto* rich2 = static_cast<TDBRichEditVz*>(copy->FindComponent(u"Rich"_S));
    ASSERT_NE(rich2, nullptr);
    // Text() ends each line with a line break, which is trimmed before the comparison.
    EXPECT_EQ(rich2->Lines()->Text().trimmed(), u"Примечание"_S);
    EXPECT_EQ(rich2->ControlLabelLocation()->Position(), lpBelowLeftVz);
    ASSERT_EQ(rich2->EditButtons()->Count(), 1);
    EXPECT_EQ(rich2->EditButtons()->Items(0)->Style(), ebsPlusVz);
    EXPECT_EQ(image2->EditButton()->Hint(), u"Картинка"_S);
    auto* report2 = static_cast<TRpReport*>(copy->FindComponent(u"Report"_S));
    ASSERT_NE(report2, nullptr);
    EXPECT_EQ(report2->ReportTitle(), u"Сводная по зарплате"_S);
    ASSERT_NE(report2->Bands()->TitleBand(), nullptr);
    // Heights are fractional numbers that went through the stream, so they are compared within
    // 1e-6 and not for exact equality.
    EXPECT_NEAR(double(report2->Bands()->TitleBand()->NativeHeight()),
                double(report->Bands()->TitleBand()->NativeHeight()), 1e-6);
    EXPECT_NEAR(double(report2->Bands()->DetailBand()->NativeHeight()), 80, 1e-6);
    // dynamic_cast gives null both when no component has the name and when it is of another class,
    // so the assert below covers the two cases.
    auto* loose2 = dynamic_cast<TRpReport*>(copy->FindComponent(u"Loose"_S));
    ASSERT_NE(loose2, nullptr);
    // A report placed on no control must come back the same way: owned by the form, since the form
    // found it by name, but with no parent.
    EXPECT_EQ(loose2->Parent(), nullptr);
    EXPECT_EQ(loose2->ReportTitle(), u"Табель"_S);
    EXPECT_NE(loose2->Bands()->DetailBand(), nullptr);
    EXPECT_EQ(grid2->PopupMenu(), copy->FindComponent(u"GridMenu"_S));
    auto* edit2 = dynamic_cast<TDBEditVz*>(copy->FindComponent(u"Edit"_S));
    ASSERT_NE(edit2, nullptr);
    EXPECT_EQ(edit2->Alignment(), taRightJustify);
    EXPECT_EQ(edit2->EmptyDataInfo()->Text(), u"не задано"_S);
    EXPECT_EQ(edit2->ControlLabel()->Caption(), u"Фамилия"_S);
    EXPECT_TRUE(edit2->ControlLabel()->LabelVisible());
    EXPECT_EQ(edit2->ControlLabelLocation()->Position(), lpLeftCenterVz);
    EXPECT_EQ(edit2->MRUList()->Limit(), 7);
    ASSERT_EQ(edit2->EditButtons()->Count(), 1);
    EXPECT_EQ(edit2->EditButtons()->Items(0)->Style(), ebsEllipsisVz);
    EXPECT_EQ(edit2->EditButtons()->Items(0)->Hint(), u"Выбрать"_S);
    EXPECT_EQ(edit2->EditButton()->Style(), ebsGlyphVz);
    EXPECT_EQ(edit2->MaxLength(), 40);
    EXPECT_EQ(edit2->TabOrder(), 0);
    auto* date2 = dynamic_cast<TDBDateTimeEditVz*>(copy->FindComponent(u"Date"_S));
    auto* check2 = dynamic_cast<TDBCheckBoxVz*>(copy->FindComponent(u"Check"_S));
    auto* combo2 = dynamic_cast<TDBComboBoxVz*>(copy->FindComponent(u"Combo"_S));
    // The three pointers are checked together before any of them is used; an assert that fails
    // leaves the test at once.
    ASSERT_TRUE(date2 && check2 && combo2);
    EXPECT_EQ(date2->EditFormat(), u"DD.MM.YYYY"_S);
    EXPECT_EQ(check2->ValueChecked(), u"Да"_S);
    EXPECT_FALSE(check2->TabStop());
    EXPECT_EQ(combo2->Items()->Text(), combo->Items()->Text());
    EXPECT_EQ(combo2->KeyItems()->Text(), combo->KeyItems()->Text());
    EXPECT_FALSE(combo2->CaseInsensitiveTextSearch());
    EXPECT_EQ(combo2->DropDownBox()->Rows(), 12);
    EXPECT_TRUE(combo2->DropDownBox()->AutoDrop());
    // The form class belongs to this file's tests, so its registration is taken back; the
    // library's component classes stay registered.
    UnRegisterClass(TStreamedFormVz::StaticClass());
}

// A form whose code declares its handlers: the stream names them.
class THandlersFormVz : public TStreamedFormVz {
    SDELKA_CLASS(THandlersFormVz, TStreamedFormVz)
protected:
    // Each handler is entered in a table of names while the form is being built, so the table is
    // ready for both directions: writing turns a handler into its name, and reading turns the name
    // into the same method of the form being read. A handler added to this class needs its line
    // here, with the spelling the text is expected to have.
    explicit THandlersFormVz(TComponent* AOwner) : TStreamedFormVz(AOwner) {
        DeclareMethod(u"GridTitleClick"_S, &THandlersFormVz::GridTitleClick);
        DeclareMethod(u"ColumnGetCellParams"_S, &THandlersFormVz::ColumnGetCellParams);
        DeclareMethod(u"ReportBeforePrint"_S, &THandlersFormVz::ReportBeforePrint);
        DeclareMethod(u"TableAfterOpen"_S, &THandlersFormVz::TableAfterOpen);
        DeclareMethod(u"TableFilterRecord"_S, &THandlersFormVz::TableFilterRecord);
        DeclareMethod(u"SourceDataChange"_S, &THandlersFormVz::SourceDataChange);
        DeclareMethod(u"DriverReadRecord"_S, &THandlersFormVz::DriverReadRecord);
        DeclareMethod(u"EditButtonClick"_S, &THandlersFormVz::EditButtonClick);
        DeclareMethod(u"ImageOpenDropDown"_S, &THandlersFormVz::ImageOpenDropDown);
        DeclareMethod(u"ImageCloseDropDown"_S, &THandlersFormVz::ImageCloseDropDown);
        DeclareMethod(u"SubNeedData"_S, &THandlersFormVz::SubNeedData);
    }
    ~THandlersFormVz() override = default;

public:
    // The handlers are empty because the test looks only at which method an event is bound to, not
    // at what the method does. Their parameters still have to match the event types they are
    // assigned to.
    void GridTitleClick(TColumnVz*) {}
    void ColumnGetCellParams(TColumnVz*, bool, TColCellParamsVz*) {}
    // One method serves two event types, the report's and the band's, which share this parameter
    // list.
    void ReportBeforePrint(TObject*, bool&) {}
    void TableAfterOpen(TDataSet*) {}
    void TableFilterRecord(TDataSet*, bool&) {}
    void SourceDataChange(TObject*, TField*) {}
    void DriverReadRecord(TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, bool&) {}
    void EditButtonClick(TObject*, bool&) {}
    void ImageOpenDropDown(TWinControl*, TEditButtonVz*, TCustomForm*&, TDynVarsVz*) {}
    void ImageCloseDropDown(TWinControl*, TEditButtonVz*, bool, TCustomForm*, TDynVarsVz*) {}
    void SubNeedData(TObject*, bool&) {}
};

// The handlers of a grid and its columns, a report and its bands, a table, its data source and
// driver and an editor go by the names the form declares, and are bound to the form read.
TEST(FormStream, EventsGoByTheFormsMethodNames) {
    RegisterClasses({THandlersFormVz::StaticClass(), TDBEditVz::StaticClass(), TRpReport::StaticClass(),
                     TRpBand::StaticClass(), TRpSubDetail::StaticClass()});
    TOwned<THandlersFormVz> form = NewOwned<THandlersFormVz>(nullptr);
    // The same name stands in the header put in front of the body when the copy is read.
    form->SetName(u"Form5"_S);
    THandlersFormVz* f = form.get();
    auto* grid = Make<TDBGridVz>(f, u"Grid");
    grid->Columns()->Add()->SetFieldName(u"fio"_S);
    // An event is made of an object and one of its methods. Here the object is the form f; after
    // reading, the expected events are built with the copy c instead, so a handler left bound to
    // the first form would not pass.
    grid->OnTitleClick = TDBGridVzClickEvent(f, &THandlersFormVz::GridTitleClick);
    grid->Columns()->Items(0)->OnGetCellParams = TGetColCellParamsEventVz(f, &THandlersFormVz::ColumnGetCellParams);
    grid->OnColEnter = [](TObject*) {};  // set in code, with no name: not written
    auto* report = Make<TRpReport>(f, u"Report");
    report->BeforePrint = TRpReportBeforePrintEvent(f, &THandlersFormVz::ReportBeforePrint);
    TRpBand* band = report->CreateBand(rbDetail);
    band->SetNativeHeight(100);
    band->BeforePrint = TRpBandBeforePrintEvent(f, &THandlersFormVz::ReportBeforePrint);
    // The table is no control, so Make only gives it an owner and a name. That name is what the
    // data source's DataSet goes by in the text.
    auto* table = Make<TMemTableVz>(f, u"Table");
    table->AfterOpen = TDataSetNotifyEvent(f, &THandlersFormVz::TableAfterOpen);
    // This event is set through a method, unlike the plain AfterOpen member above, and is read
    // back by calling OnFilterRecord().
    table->SetOnFilterRecord(TFilterRecordEvent(f, &THandlersFormVz::TableFilterRecord));
    auto* source = Make<TDataSource>(f, u"Source");
    source->SetDataSet(table);
    source->OnDataChange = TDataChangeEvent(f, &THandlersFormVz::SourceDataChange);
    auto* driver = Make<TSQLDataDriverVz>(f, u"Driver");
    driver->OnReadRecord = TDataDriverReadRecordVzEvent(f, &THandlersFormVz::DriverReadRecord);
    auto* edit = Make<TDBEditVz>(f, u"Edit");
    edit->OnButtonClick = TButtonClickEventVz(f, &THandlersFormVz::EditButtonClick);
    // The sub-detail is owned by the form but placed on the report. Make would use the form for
    // both, so the steps are written out here.
    auto* sub = New<TRpSubDetail>(f);
    sub->SetName(u"Sub"_S);
    sub->SetParent(report);
    sub->SetOnNeedData(TRpOnNeedDataEvent(f, &THandlersFormVz::SubNeedData));
    auto* image = Make<TDBImageVz>(f, u"Image");
    image->OnOpenDropDownForm = TEditControlShowDropDownFormEventVz(f, &THandlersFormVz::ImageOpenDropDown);
    image->OnCloseDropDownForm = TEditControlCloseDropDownFormEventVz(f, &THandlersFormVz::ImageCloseDropDown);
    auto* rich = Make<TDBRichEditVz>(f, u"Rich");
    // The rich edit shares both handlers with the image, so one declared name is used by several
    // components.
    rich->OnOpenDropDownForm = TEditControlShowDropDownFormEventVz(f, &THandlersFormVz::ImageOpenDropDown);
    rich->OnCloseDropDownForm = TEditControlCloseDropDownFormEventVz(f, &THandlersFormVz::ImageCloseDropDown);

    const String written = Body(f);
    // Most of these are event lines; "DataSet = Table" is a reference to a component. A line
    // shared by two components is found as soon as one of them wrote it, so the checks on the copy
    // look at each component separately.
    for (const char16_t* line : {u"OnTitleClick = GridTitleClick", u"OnGetCellParams = ColumnGetCellParams",
                                 u"BeforePrint = ReportBeforePrint", u"AfterOpen = TableAfterOpen",
                                 u"OnFilterRecord = TableFilterRecord", u"OnDataChange = SourceDataChange",
                                 u"DataSet = Table", u"OnReadRecord = DriverReadRecord",
                                 u"OnButtonClick = EditButtonClick", u"OnNeedData = SubNeedData",
                                 u"OnOpenDropDownForm = ImageOpenDropDown", u"OnCloseDropDownForm = ImageCloseDropDown"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    // The two are the report's own line and its detail band's. The search above would be content
    // with either one.
    EXPECT_EQ(written.count(u"BeforePrint = ReportBeforePrint"_S), 2) << written.toStdString();
    // The grid's OnColEnter holds a lambda, which has no declared name to write. It has to be left
    // out entirely, and the copy's event is then expected to be unassigned.
    EXPECT_FALSE(written.contains(u"OnColEnter"_S)) << written.toStdString();

    TOwned<THandlersFormVz> copy = NewOwned<THandlersFormVz>(nullptr);
    THandlersFormVz* c = copy.get();
    TextToComponent(u"object Form5: THandlersFormVz"_S + written, c);
    // Writing the copy again turns its handlers back into names, so equal texts show that its own
    // table of names gives the same result as the first form's.
    EXPECT_EQ(Body(c).toStdString(), written.toStdString());
    auto* grid2 = dynamic_cast<TDBGridVz*>(c->FindComponent(u"Grid"_S));
    auto* report2 = dynamic_cast<TRpReport*>(c->FindComponent(u"Report"_S));
    auto* table2 = dynamic_cast<TMemTableVz*>(c->FindComponent(u"Table"_S));
    auto* source2 = dynamic_cast<TDataSource*>(c->FindComponent(u"Source"_S));
    auto* driver2 = dynamic_cast<TSQLDataDriverVz*>(c->FindComponent(u"Driver"_S));
    auto* edit2 = dynamic_cast<TDBEditVz*>(c->FindComponent(u"Edit"_S));
    ASSERT_TRUE(grid2 && report2 && table2 && source2 && driver2 && edit2);
    EXPECT_TRUE(grid2->OnTitleClick == TDBGridVzClickEvent(c, &THandlersFormVz::GridTitleClick));
    // The count is asserted first because the next check takes column 0 without asking whether it
    // is there.
    ASSERT_EQ(grid2->Columns()->Count(), 1);
    EXPECT_TRUE(grid2->Columns()->Items(0)->OnGetCellParams ==
                TGetColCellParamsEventVz(c, &THandlersFormVz::ColumnGetCellParams));
    EXPECT_FALSE(grid2->OnColEnter.Assigned());
    EXPECT_TRUE(report2->BeforePrint == TRpReportBeforePrintEvent(c, &THandlersFormVz::ReportBeforePrint));
    ASSERT_NE(report2->Bands()->DetailBand(), nullptr);
    EXPECT_TRUE(report2->Bands()->DetailBand()->BeforePrint ==
                TRpBandBeforePrintEvent(c, &THandlersFormVz::ReportBeforePrint));
    EXPECT_TRUE(table2->AfterOpen == TDataSetNotifyEvent(c, &THandlersFormVz::TableAfterOpen));
    EXPECT_TRUE(table2->OnFilterRecord() == TFilterRecordEvent(c, &THandlersFormVz::TableFilterRecord));
    // The source must point at the table read along with it, not at the first form's table,
    // although both have the name "Table".
    EXPECT_EQ(source2->DataSet(), table2);
    EXPECT_TRUE(source2->OnDataChange == TDataChangeEvent(c, &THandlersFormVz::SourceDataChange));
    EXPECT_TRUE(driver2->OnReadRecord == TDataDriverReadRecordVzEvent(c, &THandlersFormVz::DriverReadRecord));
    EXPECT_TRUE(edit2->OnButtonClick == TButtonClickEventVz(c, &THandlersFormVz::EditButtonClick));
    // The form finds the sub-detail by name because it is its owner, even though the report is its
    // parent.
    auto* sub2 = dynamic_cast<TRpSubDetail*>(c->FindComponent(u"Sub"_S));
    auto* image2 = dynamic_cast<TDBImageVz*>(c->FindComponent(u"Image"_S));
    auto* rich2 = dynamic_cast<TDBRichEditVz*>(c->FindComponent(u"Rich"_S));
    ASSERT_TRUE(sub2 && image2 && rich2);
    EXPECT_TRUE(sub2->OnNeedData() == TRpOnNeedDataEvent(c, &THandlersFormVz::SubNeedData));
    EXPECT_TRUE(image2->OnOpenDropDownForm ==
                TEditControlShowDropDownFormEventVz(c, &THandlersFormVz::ImageOpenDropDown));
    EXPECT_TRUE(image2->OnCloseDropDownForm ==
                TEditControlCloseDropDownFormEventVz(c, &THandlersFormVz::ImageCloseDropDown));
    EXPECT_TRUE(rich2->OnOpenDropDownForm ==
                TEditControlShowDropDownFormEventVz(c, &THandlersFormVz::ImageOpenDropDown));
    EXPECT_TRUE(rich2->OnCloseDropDownForm ==
                TEditControlCloseDropDownFormEventVz(c, &THandlersFormVz::ImageCloseDropDown));
    // Only this test's form class is taken out of the registry again, as in the test before.
    UnRegisterClass(THandlersFormVz::StaticClass());
}

}  // namespace
}  // namespace sdelka::test

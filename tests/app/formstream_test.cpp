// A form's worth of the libraries' components in one component stream: a data grid with its
// grouping, footers, filter row, detail panel and appearance settings, the data-aware editors (an
// image with its picture, a rich edit with its text) and a report, written
// together and read back into another container equal property by property.
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/groupfootersvz.h"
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
#include "report/rpreport.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/filer.h"

#include <gtest/gtest.h>

namespace sdelka::test {
namespace {

// A form's stand-in: its children are the components it owns, in order.
class TStreamedFormVz : public TComponent {
    SDELKA_CLASS(TStreamedFormVz, TComponent)
protected:
    explicit TStreamedFormVz(TComponent* AOwner) : TComponent(AOwner) {}
    ~TStreamedFormVz() override = default;

public:
    void GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
};

template <class T>
T* Make(TComponent* Owner, const char16_t* Name) {
    T* c = New<T>(Owner);
    c->SetName(String::fromUtf16(Name));
    return c;
}

// The text form without the root's header line.
String Body(TComponent* Root) {
    const String text = ComponentToText(Root);
    return text.mid(text.indexOf(u'\n'));
}

TEST(FormStream, AGridEditorsAndAReportReadBackEqual) {
    RegisterClasses({TStreamedFormVz::StaticClass(), TDBEditVz::StaticClass(), TDBNumberEditVz::StaticClass(),
                     TDBDateTimeEditVz::StaticClass(), TDBCheckBoxVz::StaticClass(), TDBComboBoxVz::StaticClass(),
                     TDBImageVz::StaticClass(), TDBRichEditVz::StaticClass(), TRpReport::StaticClass()});
    TOwned<TStreamedFormVz> form = NewOwned<TStreamedFormVz>(nullptr);
    form->SetName(u"WageForm"_S);

    auto* grid = Make<TDBGridVz>(form.get(), u"Grid");
    grid->Columns()->BeginUpdate();
    for (const char16_t* f : {u"nom_group", u"fio", u"summa", u"hours"}) grid->Columns()->Add()->SetFieldName(String::fromUtf16(f));
    grid->Columns()->EndUpdate();
    grid->Columns()->Items(0)->SetVisible(false);
    grid->SetFooterRowCount(1);
    grid->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
    grid->Columns()->Items(1)->Footer()->SetValueType(fvtStaticText);
    grid->Columns()->Items(1)->Footer()->SetValue(u"ИТОГО:"_S);
    grid->STFilter()->SetVisible(true);
    grid->Columns()->Items(3)->GetSTFilter()->SetVisible(false);
    TDBGridVzDataGroupsVz* dg = grid->DataGrouping();
    static_cast<TDBGridVzDataGroupLevelVz*>(dg->GroupLevels()->Add())
        ->SetColumnName(grid->Columns()->Items(0)->Name());
    TGridDataGroupFooterVz* gf = dg->Footers()->Add();
    gf->SetVisible(true);
    gf->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
    gf->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
    gf->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
    dg->SetActive(true);
    grid->RowDetailPanel()->SetActive(true);
    grid->RowDetailPanel()->SetHeight(60);

    Make<TDBEditVz>(form.get(), u"Edit");
    Make<TDBNumberEditVz>(form.get(), u"Number");
    Make<TDBDateTimeEditVz>(form.get(), u"Date");
    Make<TDBCheckBoxVz>(form.get(), u"Check");
    Make<TDBComboBoxVz>(form.get(), u"Combo");
    grid->TitleParams()->SetColor(clMoneyGreen);
    grid->GridLineParams()->SetDataVertLines(false);
    auto* image = Make<TDBImageVz>(form.get(), u"Image");
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetSize(2, 2);
    image->Picture()->SetGraphic(bmp.get());
    Make<TDBRichEditVz>(form.get(), u"Rich")->Lines()->Add(u"Примечание"_S);
    auto* report = Make<TRpReport>(form.get(), u"Report");
    report->SetReportTitle(u"Сводная по зарплате"_S);

    const String written = Body(form.get());
    for (const char16_t* line : {u"object Grid: TDBGridVz", u"DataGrouping.Active = True", u"FooterRowCount = 1",
                                 u"STFilter.Visible = True", u"RowDetailPanel.Active = True", u"object Rich: TDBRichEditVz",
                                 u"object Report: TRpReport", u"TitleParams.Color = clMoneyGreen",
                                 u"GridLineParams.DataVertLines = False", u"Picture.Data", u"RtfText"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();

    TOwned<TStreamedFormVz> copy = NewOwned<TStreamedFormVz>(nullptr);
    TextToComponent(u"object WageForm: TStreamedFormVz"_S + written, copy.get());
    EXPECT_EQ(Body(copy.get()).toStdString(), written.toStdString());
    auto* grid2 = static_cast<TDBGridVz*>(copy->FindComponent(u"Grid"_S));
    ASSERT_NE(grid2, nullptr);
    TDBGridVzDataGroupsVz* dg2 = grid2->DataGrouping();
    ASSERT_EQ(dg2->GroupLevels()->Count(), 1);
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
    ASSERT_NE(image2->Picture()->Graphic(), nullptr);
    EXPECT_EQ(image2->Picture()->Width(), 2);
    auto* rich2 = static_cast<TDBRichEditVz*>(copy->FindComponent(u"Rich"_S));
    ASSERT_NE(rich2, nullptr);
    EXPECT_EQ(rich2->Lines()->Text().trimmed(), u"Примечание"_S);
    auto* report2 = static_cast<TRpReport*>(copy->FindComponent(u"Report"_S));
    ASSERT_NE(report2, nullptr);
    EXPECT_EQ(report2->ReportTitle(), u"Сводная по зарплате"_S);
    UnRegisterClass(TStreamedFormVz::StaticClass());
}

}  // namespace
}  // namespace sdelka::test

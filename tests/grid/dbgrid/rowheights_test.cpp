// Row heights of the data grid: RowHeight pixels over RowLines lines of the font, rows fitted to
// whole text lines, a row sized by the user kept, and rows as tall as each record's wrapped text
// (dghAutoFitRowHeight), kept in place while the in-memory table inserts, changes and deletes records.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/base/toolsvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridrecalcvz.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/rtlmath.h"
#include "support/input.h"

#include <QTemporaryDir>

namespace {

using sdelka::test::SendMouse;

class RowHeights : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        Show();
    }
    int TextH() { return GetFontTextHeightVz(nullptr, G->Font(), false); }
    int Wg() {
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(G->Font());
        return c->TextHeight(u"Wg"_S);
    }
    int Border() { return (G->Flat() ? 1 : 3) + (G->Options().Contains(dgRowLines) ? G->GridLineWidth() : 0); }
    void ExpectDataRows(int Height) {
        for (int r = G->TopDataOffset(); r < G->RowCount(); ++r) EXPECT_EQ(G->RowHeights(r), Height) << "row " << r;
    }
};

TEST_F(RowHeights, RowHeightIsPixelsOverRowLinesLinesOfTheFont) {
    const int h = TextH();
    ASSERT_GT(h, 0);
    // The grid's record of a stored layout: "RowHeight,RowLines".
    QTemporaryDir dir;
    const String ini = String(dir.path()) + u"/layout.ini"_S;
    struct Case {
        const char* Record;
        int Expected;
    } cases[] = {
        {"20,1", 20 + h},
        {"0,2", 2 * h},
        {"24,0", 24},
        {"3,3", 3 + 3 * h},
        {"0,0", Wg() + Border()},
    };
    for (const Case& c : cases) {
        {
            TMemIniFile f(ini);
            f.WriteString(u"L"_S, u"(Default)"_S, String::fromLatin1(c.Record));
            f.UpdateFile();
        }
        TMemIniFile f(ini);
        G->RestoreGridLayout(&f, u"L"_S, TDBGridVzRestoreParams{grpRowHeightVz});
        EXPECT_EQ(G->StdDataRowHeight(), c.Expected) << c.Record;
        ExpectDataRows(c.Expected);
    }
}

TEST_F(RowHeights, FittedToTextTheHeightBecomesWholeLinesAndIsWrittenBack) {
    const int t = Wg(), b = Border();
    struct Case {
        int Height, Lines;
    } cases[] = {
        {2 * t + b + t / 2 + 1, 3},  // more than half a line over: one line more
        {2 * t + b + 1, 2},          // a pixel over: dropped
        {b + 1, 1},                  // less than a line: one line
    };
    for (const Case& c : cases) {
        G->SetOptionsVz(G->OptionsVz() - dghFitRowHeightToText);
        G->SetRowLines(0);
        G->SetRowHeight(c.Height);
        G->SetOptionsVz(G->OptionsVz() + dghFitRowHeightToText);
        EXPECT_EQ(G->RowLines(), c.Lines) << c.Height;
        EXPECT_EQ(G->RowHeight(), b) << c.Height;
        EXPECT_EQ(G->StdDataRowHeight(), c.Lines * t + b) << c.Height;
        ExpectDataRows(c.Lines * t + b);
    }
}

TEST_F(RowHeights, ARowSizedByTheUserGivesEveryRowItsHeightAndStays) {
    G->SetRowSizingAllowed(true);
    const int row = G->TopDataOffset() + 1;
    const TRect r = G->CellRect(0, row);
    const int std = G->StdDataRowHeight();
    SendMouse(G, QEvent::MouseButtonPress, QPoint(5, r.Bottom - 1));
    {
        sdelka::test::SendHeldMove(G, QPointF(5, r.Bottom + 11), Qt::LeftButton, Qt::NoModifier);
    }
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(5, r.Bottom + 11));
    Application->ProcessMessages();
    const int sized = G->RowHeights(row);
    ASSERT_GT(sized, std) << "the drag sized the row";
    EXPECT_EQ(G->RowHeight(), sized);
    EXPECT_EQ(G->RowLines(), 0);
    // A later layout keeps it, for every row.
    G->LayoutChanged();
    ExpectDataRows(sized);
}

// Scaling to another resolution: the widths cumulatively, and every footer and grouping font of
// its own; fonts that follow their parent's follow it.
using GridScale = RowHeights;

TEST_F(GridScale, FooterAndGroupingFontsOfTheirOwnScaleWithTheGrid) {
    TColumnVz* c = G->Columns()->Items(0);
    c->Footer()->Font()->SetSize(10);
    TColumnFooterVz* row = c->Footers()->Add();
    row->Font()->SetSize(12);
    TDBGridVzDataGroupsVz* groups = G->DataGrouping();
    groups->Font()->SetSize(10);
    TGridDataGroupLevelVz* level = groups->GroupLevels()->Add();
    level->Font()->SetSize(8);
    TGridDataGroupFooterVz* gf = level->Footers()->Add();
    gf->Font()->SetSize(14);
    TGridDataGroupFooterVz* follows = groups->Footers()->Add();
    ASSERT_TRUE(follows->ParentFont());
    ASSERT_FALSE(groups->ParentFont());
    ASSERT_FALSE(level->ParentFont());
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) {
        G->Columns()->Items(i)->SetWidth(33);
        widths.push_back(33);
    }
    G->ChangeScale(3, 2);
    EXPECT_EQ(c->Footer()->Font()->Size(), 15);
    EXPECT_EQ(row->Font()->Size(), 18);
    EXPECT_EQ(groups->Font()->Size(), 15);
    EXPECT_EQ(level->Font()->Size(), 12);
    EXPECT_EQ(gf->Font()->Size(), 21);
    EXPECT_TRUE(follows->ParentFont());
    EXPECT_EQ(G->Columns()->Items(0)->Width() + G->Columns()->Items(1)->Width() + G->Columns()->Items(2)->Width(),
              MulDiv(99, 3, 2));
}

// A table of a long text and a number, in a grid whose text column wraps.
class AutoFitRows : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 400);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Text"_S, ftString, 200);
        T->FieldDefs()->Add(u"N"_S, ftInteger);
        T->CreateDataSet();
        const char* texts[] = {"one", "two", "a long text that wraps over several lines of the column", "four",
                               "five"};
        for (int i = 0; i < 5; ++i) {
            T->Append();
            T->FieldByName(u"Text"_S)->SetAsString(String::fromLatin1(texts[i]));
            T->FieldByName(u"N"_S)->SetAsInteger(i);
            T->Post();
        }
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 400, 400);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->Columns()->BeginUpdate();
        G->Columns()->Clear();
        TColumnVz* c = G->Columns()->Add();
        c->SetFieldName(u"Text"_S);
        c->SetWidth(90);
        c->SetWordWrap(true);
        G->Columns()->Add()->SetFieldName(u"N"_S);
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        Form->Show();
        Application->ProcessMessages();
        G->SetOptionsVz(G->OptionsVz() + dghAutoFitRowHeight);
        Std = G->StdDataRowHeight();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    int H(int DataRow) { return G->RowHeights(G->DataRowToGridRow(DataRow)); }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
    int Std = 0;
};

TEST_F(AutoFitRows, EachRecordGetsTheHeightOfItsWrappedTextAndShowsItWhole) {
    ASSERT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    EXPECT_EQ(H(0), Std);
    EXPECT_EQ(H(1), Std);
    EXPECT_GE(H(2), Std + 2 * TDBGridVzTestAccess::StdDefaultTextHeight(G) - 2) << "three or more lines";
    EXPECT_EQ(H(3), Std);
    // The wrapped text is painted below its first line: text pixels in the lower part of the cell.
    const TRect cell = G->CellRect(G->DataColToGridCol(0), G->DataRowToGridRow(2));
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    int dark = 0;
    for (int y = cell.Top + Std; y < cell.Bottom - 2; ++y)
        for (int x = cell.Left + 2; x < cell.Right - 2; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 10) << "the lines after the first are drawn";
    // Without the option every row is standard again.
    G->SetOptionsVz(G->OptionsVz() - dghAutoFitRowHeight);
    EXPECT_EQ(H(2), Std);
}

TEST_F(AutoFitRows, RowsFollowEditsInsertsAndDeletesOfTheTable) {
    const int tall = H(2);
    // An edit makes its record's row grow, and shrink back.
    T->First();
    T->Edit();
    T->FieldByName(u"Text"_S)->SetAsString(u"now this one is the long text that wraps over lines"_S);
    T->Post();
    EXPECT_GT(H(0), Std);
    T->Edit();
    T->FieldByName(u"Text"_S)->SetAsString(u"one"_S);
    T->Post();
    EXPECT_EQ(H(0), Std);
    // A record inserted before the tall one moves it down a row, keeping its height.
    T->First();
    T->Next();
    T->Insert();
    T->FieldByName(u"Text"_S)->SetAsString(u"new"_S);
    T->Post();
    ASSERT_EQ(G->RowCount(), G->TopDataOffset() + 6);
    EXPECT_EQ(H(2), Std);
    EXPECT_EQ(H(3), tall);
    // Deleting a record before it moves it back up.
    T->First();
    T->Delete();
    ASSERT_EQ(G->RowCount(), G->TopDataOffset() + 5);
    EXPECT_EQ(H(2), tall);
    EXPECT_EQ(H(1), Std);
}

// The table's only row is a row of its own: the record typed into an empty table gets its wrapped
// height, and the row left standing once the last record goes is an empty standard row again.
TEST_F(AutoFitRows, TheOnlyRecordsRowFollowsItsTextAndGoesBackWhenItGoes) {
    const String tall = u"a long text that wraps over several lines of the column"_S;
    while (!T->IsEmpty()) {
        T->First();
        T->Delete();
    }
    ASSERT_EQ(G->RowCount(), G->TopDataOffset() + 1);
    EXPECT_EQ(H(0), Std);
    for (bool append : {true, false}) {
        if (append) T->Append();
        else T->Insert();
        T->FieldByName(u"Text"_S)->SetAsString(tall);
        T->Post();
        ASSERT_EQ(G->RowCount(), G->TopDataOffset() + 1);
        EXPECT_GT(H(0), Std) << (append ? "appended" : "inserted");
        T->Delete();
        ASSERT_TRUE(T->IsEmpty());
        EXPECT_EQ(H(0), Std) << "the emptied table's row";
    }
}

// A picture column asks for its picture's height, scaled down to the column's width when the picture
// is wider; a value that is no picture, and an empty one, leave the standard height.
TEST_F(AutoFitRows, PictureRowsTakeTheirPicturesHeight) {
    auto* pics = New<TMemTableVz>(Form);
    pics->FieldDefs()->Add(u"Pic"_S, ftGraphic);
    pics->CreateDataSet();
    auto bitmap = [](int W, int H) {
        TBitmap bmp;
        bmp.SetSize(W, H);
        bmp.Canvas()->Brush()->SetColor(clRed);
        bmp.Canvas()->FillRect(TRect(0, 0, W, H));
        TMemoryStream bytes;
        bmp.SaveToStream(&bytes);
        const auto* p = static_cast<const Byte*>(bytes.Memory());
        return TBytes(p, p + bytes.Size());
    };
    const TBytes values[] = {bitmap(20, 60), bitmap(200, 100), TBytes{'n', 'o', ' ', 'p', 'i', 'c'}, TBytes{}};
    for (const TBytes& v : values) {
        pics->Append();
        if (!v.empty()) pics->FieldByName(u"Pic"_S)->SetAsBytes(v);
        pics->Post();
    }
    pics->First();
    G->SetDrawGraphicData(true);
    Src->SetDataSet(pics);
    G->Columns()->BeginUpdate();
    G->Columns()->Clear();
    G->Columns()->Add()->SetFieldName(u"Pic"_S);
    G->Columns()->Items(0)->SetWidth(50);
    G->Columns()->EndUpdate();
    ASSERT_EQ(G->Columns()->Items(0)->GetBarType(), ctGraphicData);
    ASSERT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    EXPECT_EQ(H(0), 60);
    EXPECT_EQ(H(1), 25) << "200 x 100 in a column 50 wide";
    EXPECT_EQ(H(2), Std);
    EXPECT_EQ(H(3), Std);
    G->Invalidate();
    sdelka::test::GrabClient(G);  // the bad picture paints as its message
}

// Grouped, a record's row is as tall as its wrapped text too.
TEST_F(AutoFitRows, GroupedRecordRowsFitTheirWrappedText) {
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(1));
    dg->SetDefaultStateExpanded(true);
    dg->SetActive(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->GroupingWorks());
    int tallRows = 0, recordRows = 0;
    for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r) {
        TGroupDataTreeNodeVz* node = G->GroupDataNodeOfRow(r);
        ASSERT_NE(node, nullptr);
        if (node->NodeType() != dntDataSetRecordVz) continue;
        ++recordRows;
        const bool longText = node->DataSetRecordViewNo() == 2;
        if (longText) {
            EXPECT_GE(H(r), Std + 2 * TDBGridVzTestAccess::StdDefaultTextHeight(G) - 2) << "the wrapped record, row " << r;
            ++tallRows;
        } else {
            EXPECT_EQ(H(r), Std) << "row " << r;
        }
    }
    EXPECT_EQ(recordRows, 5);
    EXPECT_EQ(tallRows, 1);
}

// The detail panel opens below the whole of a tall record's text, and closing it gives the row its
// fitted height back, not the standard one.
TEST_F(AutoFitRows, ADetailPanelOpensBelowATallRowAndLeavesItTall) {
    G->RowDetailPanel()->SetActive(true);
    Application->ProcessMessages();
    const int tall = H(2);
    ASSERT_GT(tall, Std);
    T->SetRecNo(3);
    Application->ProcessMessages();
    G->RowDetailPanel()->SetVisible(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->RowDetailPanelControl()->Visible());
    EXPECT_EQ(H(2), tall + 120);
    const TRect cell = G->CellRect(G->DataColToGridCol(0), G->DataRowToGridRow(2));
    EXPECT_EQ(G->RowDetailPanelControl()->Top(), cell.Top + tall);
    // The in-place editor covers the record's own cells, not the panel.
    const TRect editor = G->CellDataRect(G->DataColToGridCol(1), G->DataRowToGridRow(2));
    EXPECT_GT(editor.Bottom, cell.Top + Std);
    EXPECT_LE(editor.Bottom, cell.Top + tall);

    G->RowDetailPanel()->SetVisible(false);
    Application->ProcessMessages();
    EXPECT_EQ(H(2), tall);
}

// A data grid that counts how often it is asked for its vertical scroll bar.
class TScrollCountingGridVz : public TDBGridVz {
    SDELKA_CLASS(TScrollCountingGridVz, TDBGridVz)
protected:
    explicit TScrollCountingGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TScrollCountingGridVz() override = default;

public:
    void GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) override {
        ++Asked;
        TDBGridVz::GetVertScrollBarParams(Position, Min, Max, PageSize);
    }
    int Asked = 0;
};

// Fitting the rows of a large table measures each record once and sets the scroll bar once at the
// end, not again for every row whose height it sets (each time over the whole table).
TEST(AutoFitManyRows, EachRecordIsMeasuredOnceAndTheScrollBarSetOnce) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    auto* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Text"_S, ftString, 80);
    t->CreateDataSet();
    constexpr int records = 300;
    for (int i = 0; i < records; ++i)
        t->AppendRecord({Variant(u"изделие "_S + IntToStr(i) + u" с названием, что переносится на строки"_S)});
    t->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(t);
    auto* g = New<TScrollCountingGridVz>(form);
    g->SetBounds(0, 0, 400, 300);
    g->SetParent(form);
    g->SetDataSource(src);
    g->Columns()->Items(0)->SetWidth(90);
    g->Columns()->Items(0)->SetWordWrap(true);
    form->Show();
    Application->ProcessMessages();
    int measured = 0;
    g->OnGetRowHeight = [&](TObject*, int&) { ++measured; };
    g->Asked = 0;
    g->SetOptionsVz(g->OptionsVz() + dghAutoFitRowHeight);
    EXPECT_LT(measured, 2 * records) << "one pass over the records";
    EXPECT_GE(measured, records);
    EXPECT_LT(g->Asked, 10);
    EXPECT_GT(g->RowHeights(g->DataRowToGridRow(records - 1)), g->StdDataRowHeight()) << "every row is fitted";
    FreeAndNil(form);
    Application->ProcessMessages();
}

}  // namespace


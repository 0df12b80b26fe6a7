#include "report/rppctrls.h"

#include "platform/testing/memdata.h"
#include "platform/testing/scriptedresponder.h"
#include "platform/rtl/filer.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/gui/printers.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "platform/db/fields.h"

#include <QtEndian>
#include "report/rperror.h"
#include "report/rpframe.h"
#include "report/rpgrimage.h"
#include "report/rphtmllabel.h"
#include "report/rplabelreport.h"
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"
#include "report/rptypes.h"
#include "tests/report/rpprintables_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Records what printables hand to an export filter. The families below answer the optional parts
// of the protocol as the real ones do.
class TGridRecordingFilter : public TRpExportFilter {
    SDELKA_CLASS(TGridRecordingFilter, TRpExportFilter)
public:
    TGridRecordingFilter() = default;
    struct TGraphic {
        String Class, Name;
        Extended X, Y;
        int W, H;
        TColor Brush;
        int Shape = -1;  // a shape's kind
        TColor Pen = clNone;
        int PenWidth = 0;
        TPenStyle PenStyle = psSolid;
    };
    void AcceptGraphic(Extended X, Extended Y, TControl* C) override {
        TGraphic G{C->ClassName(), C->Name(), X, Y, C->Width(), C->Height(), clNone};
        if (auto S = dynamic_cast<TRpShape*>(C)) {
            G.Brush = S->Brush()->Color();
            G.Shape = S->Shape();
            G.Pen = S->Pen()->Color();
            G.PenWidth = S->Pen()->Width();
            G.PenStyle = S->Pen()->Style();
        }
        Graphics.push_back(G);
    }
    void TextOut(Extended X, Extended Y, TFont*, TColor, TAlignment, const String& Text) override {
        Texts.push_back(Text);
    }
    void TextOutRec(TExportInfoRec R) override { Records.push_back(R); }
    std::vector<TGraphic> Graphics;
    std::vector<String> Texts;
    std::vector<TExportInfoRec> Records;
};
class TRpXLSXDocumentFilter : public TGridRecordingFilter {
    SDELKA_CLASS(TRpXLSXDocumentFilter, TGridRecordingFilter)
public:
    bool TakesExportInfo() override { return true; }
    bool TakesGridCells() override { return true; }
};
class TRpGHTMLDocumentFilter : public TGridRecordingFilter {
    SDELKA_CLASS(TRpGHTMLDocumentFilter, TGridRecordingFilter)
public:
    bool TakesExportInfo() override { return true; }
    bool TakesRules() override { return true; }
    bool TakesHTMLTags() override { return true; }
};
class TRpPDFDocumentFilter : public TGridRecordingFilter {
    SDELKA_CLASS(TRpPDFDocumentFilter, TGridRecordingFilter)
public:
    bool TakesRules() override { return true; }
    bool TakesPDFShapes() override { return true; }
};

TOwned<TStringList> Lines(std::initializer_list<const char*> L) {
    TOwned<TStringList> S = NewOwned<TStringList>();
    for (auto l : L) S->Add(QString::fromLatin1(l));
    return S;
}

QStringList ListOf(TStrings* S) {
    QStringList R;
    for (int i = 0; i < S->Count(); ++i) R << S->Strings(i);
    return R;
}

// ---- the grid's model ----------------------------------------------------------------------------

TEST(RpPGrid, ANewGridIsThreeByThreeWhiteOpaqueWithTheFirstRowLine) {
    TPrintableFixture F;
    auto G = F.Add<TRpPGrid>("G");
    EXPECT_EQ(G->Width(), 65);
    EXPECT_EQ(G->Height(), 65);
    EXPECT_EQ(G->Columns(), 3);
    EXPECT_EQ(G->Rows(), 3);
    EXPECT_EQ(G->Brush()->Color(), TColor(0xFFFFFF));
    EXPECT_EQ(G->FirstRowColor(), TColor(0xFFFFFF));
    EXPECT_EQ(G->FirstCellColor(), TColor(0xFFFFFF));
    EXPECT_TRUE(G->DrawFirstRowLine());
    EXPECT_FALSE(G->FirstRowJoined());
    EXPECT_FALSE(G->Transparent());
    EXPECT_EQ(G->CellHorizAlignment(), haNone);
}

TEST(RpPGrid, ColumnSizesAreCheckedCutToTheColumnsAndSetTheWidthWhenComplete) {
    struct Case {
        std::initializer_list<const char*> In;
        bool Frame;
        QStringList Kept;
        int Width;
    } Cases[] = {
        {{"40", "x", "30"}, false, {u"40"_s, u"20"_s, u"30"_s}, 90},
        {{"40", "x", "30"}, true, {u"40"_s, u"20"_s, u"30"_s}, 94},
        {{"40", "30"}, false, {u"40"_s, u"30"_s}, 65},
        {{"10", "20", "30", "40"}, false, {u"10"_s, u"20"_s, u"30"_s}, 60},
        // a size no control can have counts as no number: the sum stays a pixel width
        {{"2000000000", "-2000000000", "1"}, false, {u"20"_s, u"20"_s, u"1"_s}, 41},
        {{"32767", "-32768", "7"}, false, {u"32767"_s, u"-32768"_s, u"7"_s}, 6},
    };
    for (const Case& C : Cases) {
        TPrintableFixture F;
        auto G = F.Add<TRpPGrid>("G");
        if (C.Frame) {
            G->Frame()->SetWidth(2);
            G->Frame()->SetDrawLeft(true);
            G->Frame()->SetDrawRight(true);
        }
        G->SetColumnSizes(Lines(C.In).get());
        EXPECT_EQ(ListOf(G->ColumnSizes()), C.Kept);
        EXPECT_EQ(G->Width(), C.Width);
    }
    // two listed columns of a three-column grid: the third takes what is left
    TPrintableFixture F;
    auto G = F.Add<TRpPGrid>("G");
    G->SetWidth(100);
    G->SetColumnSizes(Lines({"40", "30"}).get());
    EXPECT_EQ(G->ColumnWidth(2), 30);
    G->SetColumnSizes(Lines({}).get());
    EXPECT_EQ(G->ColumnWidth(1), 33);
    // lines changed through the list itself are read within the same bounds
    G->ColumnSizes()->Add(u"2000000000"_s);
    G->ColumnSizes()->Add(u"2000000000"_s);
    EXPECT_EQ(G->ColumnWidth(0), 32767);
    EXPECT_EQ(G->ColumnWidth(2), 100 - 2 * 32767);
    G->Repaint();
}

TEST(RpPGrid, ColumnsAndRowsKeepCellsAndSizeListsInStep) {
    TPrintableFixture F;
    auto G = F.Add<TRpPGrid>("G");
    G->SetColumnSizes(Lines({"10", "20", "30"}).get());
    G->Cells(2, 1)->Caption = u"gone"_s;
    G->SetColumns(2);
    EXPECT_EQ(G->ColumnSizes()->Count(), 2);
    EXPECT_EQ(G->Cells(2, 1), nullptr);
    G->SetColumns(5);
    ASSERT_NE(G->Cells(4, 2), nullptr);
    EXPECT_TRUE(G->Cells(2, 1)->Caption.isEmpty());
    G->SetRows(4);
    EXPECT_NE(G->Cells(4, 3), nullptr);
    EXPECT_EQ(G->Cells(5, 0), nullptr);
    EXPECT_EQ(G->Cells(-1, 0), nullptr);
    G->SetRows(0);
    EXPECT_EQ(G->Cells(0, 0), nullptr);
    EXPECT_EQ(G->RowHeight(0), 0);  // no division by zero rows or columns
    G->SetColumns(0);
    EXPECT_EQ(G->ColumnWidth(0), 0);
}

// A stored grid's counts are 16-bit: one that claims 65535 × 65535 cells is damaged and refused
// before its cells are made, while a long grid of one kind of line still loads, also when its
// columns are read before the rows that bring it within bounds. A program is refused the same.
TEST(RpPGrid, AGridClaimingMoreCellsThanItCanHoldIsRefusedAsDamaged) {
    TPrintableFixture F;
    auto G = F.Add<TRpPGrid>("G");
    const String Stored = ComponentToText(G);
    ASSERT_TRUE(Stored.contains(u"Columns = 3"_s) && Stored.contains(u"Rows = 3"_s)) << Stored.toStdString();
    struct Case {
        const char* Columns;
        const char* Rows;
        int LoadedColumns;  // -1: refused
        int LoadedRows;
    };
    const Case Cases[] = {
        {"65535", "65535", -1, 0},
        {"3", "40000", -1, 0},
        {"30000", "2", 30000, 2},  // columns over bounds with the first rows, rows bring it back
        {"65535", "1", 65535, 1},
        {"256", "256", 256, 256},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Columns) + " x " + C.Rows);
        String Text = Stored;
        Text.replace(u"Columns = 3"_s, u"Columns = "_s + QString::fromLatin1(C.Columns))
            .replace(u"Rows = 3"_s, u"Rows = "_s + QString::fromLatin1(C.Rows));
        TOwned<TComponent> Owner = NewOwned<TComponent>(nullptr);
        auto* Loaded = New<TRpPGrid>(Owner.get());
        if (C.LoadedColumns < 0) {
            EXPECT_THROW(TextToComponent(Text, Loaded), EReadError);
            // what stays of it holds no cells it does not have
            EXPECT_EQ(Loaded->Columns() * Loaded->Rows(), 0);
            Loaded->SetColumns(2);
            Loaded->SetRows(2);
            EXPECT_NE(Loaded->Cells(1, 1), nullptr);
            continue;
        }
        TextToComponent(Text, Loaded);
        EXPECT_EQ(Loaded->Columns(), C.LoadedColumns);
        EXPECT_EQ(Loaded->Rows(), C.LoadedRows);
        EXPECT_NE(Loaded->Cells(C.LoadedColumns - 1, C.LoadedRows - 1), nullptr);
        EXPECT_EQ(Loaded->Cells(C.LoadedColumns, 0), nullptr);
    }

    EXPECT_THROW(G->SetRows(40000), ERpError);
    EXPECT_THROW(G->SetColumns(65535), ERpError);
    EXPECT_EQ(G->Rows(), 3);
    EXPECT_EQ(G->Columns(), 3);
    EXPECT_NE(G->Cells(2, 2), nullptr);
}

TEST(RpPGrid, FirstColoursFollowTheGridBrushUnlessARowOrColumnIsJoined) {
    TPrintableFixture F;
    auto G = F.Add<TRpPGrid>("G");
    TOwned<TBrush> Yellow = NewOwned<TBrush>();
    Yellow->SetColor(clYellow);
    G->SetBrush(Yellow.get());
    EXPECT_EQ(G->FirstCellColor(), clYellow);
    EXPECT_EQ(G->FirstColumnColor(), clYellow);
    EXPECT_EQ(G->FirstRowColor(), clYellow);
    EXPECT_EQ(G->Cells(1, 1)->Brush()->Color(), TColor(0xFFFFFF));

    auto J = F.Add<TRpPGrid>("J");
    J->SetFirstRowJoined(true);
    J->SetBrush(Yellow.get());
    EXPECT_EQ(J->FirstCellColor(), TColor(0xFFFFFF));
    EXPECT_EQ(J->Brush()->Color(), clYellow);

    auto One = F.Add<TRpPGrid>("One");
    One->SetColumns(1);
    One->Cells(0, 0)->Brush()->SetColor(clRed);
    EXPECT_EQ(One->FirstRowColor(), clRed);
}

// A layout read back from its form stream: the printable named Item of a report named Layout.
template <class T>
T* ReadBackItem(TRpReport* Root, TOwned<TRpReport>& Read) {
    Read = NewOwned<TRpReport>(nullptr);
    TextToComponent(ComponentToText(Root), Read.get());
    return dynamic_cast<T*>(Read->FindComponent(u"Item"_s));
}

TEST(RpPGrid, ColoursSetApartFromTheGridBrushSurviveAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpPGrid::StaticClass()});
    struct TCase {
        TColor Brush, FirstCell, FirstColumn, FirstRow;
    } Cases[] = {
        {clYellow, TColor(0xFFFFFF), clRed, TColor(0xFFFFFF)},  // first colours put back to white
        {clYellow, clYellow, clYellow, clYellow},                // first colours that followed the brush
        {clSilver, clRed, clLime, clBlue},
    };
    for (const TCase& C : Cases) {
        TOwned<TRpReport> Root = NewOwned<TRpReport>(nullptr);
        Root->SetName(u"Layout"_s);
        TRpBand* B = Root->CreateBand(rbDetail);
        B->SetName(u"Detail"_s);
        auto* G = New<TRpPGrid>(Root.get());
        G->SetName(u"Item"_s);
        G->SetParent(B);
        G->SetColumns(4);
        G->SetRows(5);
        TOwned<TBrush> Br = NewOwned<TBrush>();
        Br->SetColor(C.Brush);
        G->SetBrush(Br.get());
        G->SetFirstCellColor(C.FirstCell);
        G->SetFirstColumnColor(C.FirstColumn);
        G->SetFirstRowColor(C.FirstRow);
        TOwned<TRpReport> Read;
        auto* Q = ReadBackItem<TRpPGrid>(Root.get(), Read);
        ASSERT_NE(Q, nullptr);
        EXPECT_EQ(Q->Brush()->Color(), C.Brush);
        EXPECT_EQ(Q->FirstCellColor(), C.FirstCell);
        EXPECT_EQ(Q->FirstColumnColor(), C.FirstColumn);
        EXPECT_EQ(Q->FirstRowColor(), C.FirstRow);
        EXPECT_EQ(Q->Cells(2, 3)->Brush()->Color(), TColor(0xFFFFFF));
    }
}

TEST(RpPrintablePens, BrushAndPenOfEveryDrawingPrintableSurviveAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpPGrid::StaticClass(),
                     TRpPCheckBox::StaticClass(), TRpShape::StaticClass(), TRpHRule::StaticClass(),
                     TRpPDFShape::StaticClass()});
    struct TCase {
        const char* Class;
        std::function<TRpPrintable*(TComponent*)> Make;
        std::function<TBrush*(TRpPrintable*)> Brush;
        std::function<TPen*(TRpPrintable*)> Pen;
    };
    auto Case = [](const char* Name, auto* Tag) {
        using T = std::remove_pointer_t<decltype(Tag)>;
        return TCase{Name, [](TComponent* O) -> TRpPrintable* { return New<T>(O); },
                     [](TRpPrintable* P) { return static_cast<T*>(P)->Brush(); },
                     [](TRpPrintable* P) { return static_cast<T*>(P)->Pen(); }};
    };
    const TCase Cases[] = {Case("grid", (TRpPGrid*)nullptr), Case("check box", (TRpPCheckBox*)nullptr),
                           Case("shape", (TRpShape*)nullptr), Case("rule", (TRpHRule*)nullptr),
                           Case("PDF shape", (TRpPDFShape*)nullptr)};
    struct TLook {
        TColor BrushColor;
        TBrushStyle BrushStyle;
        TColor PenColor;
        TPenStyle PenStyle;
        int PenWidth;
        TPenMode PenMode;
    };
    const TLook Looks[] = {
        {clSilver, bsSolid, clRed, psDash, 3, pmCopy},
        {clYellow, bsDiagCross, clBlue, psClear, 1, pmXor},
        {TColor(0xFFFFFF), bsClear, clBlack, psSolid, 0, pmCopy},
    };
    for (const TCase& C : Cases)
        for (const TLook& L : Looks) {
            SCOPED_TRACE(C.Class);
            TOwned<TRpReport> Root = NewOwned<TRpReport>(nullptr);
            Root->SetName(u"Layout"_s);
            TRpBand* B = Root->CreateBand(rbDetail);
            B->SetName(u"Detail"_s);
            TRpPrintable* P = C.Make(Root.get());
            P->SetName(u"Item"_s);
            P->SetParent(B);
            C.Brush(P)->SetColor(L.BrushColor);
            C.Brush(P)->SetStyle(L.BrushStyle);
            C.Pen(P)->SetColor(L.PenColor);
            C.Pen(P)->SetStyle(L.PenStyle);
            C.Pen(P)->SetWidth(L.PenWidth);
            C.Pen(P)->SetMode(L.PenMode);
            TOwned<TRpReport> Read;
            auto* Q = ReadBackItem<TRpPrintable>(Root.get(), Read);
            ASSERT_NE(Q, nullptr);
            EXPECT_EQ(C.Brush(Q)->Color(), L.BrushColor);
            EXPECT_EQ(C.Brush(Q)->Style(), L.BrushStyle);
            EXPECT_EQ(C.Pen(Q)->Color(), L.PenColor);
            EXPECT_EQ(C.Pen(Q)->Style(), L.PenStyle);
            EXPECT_EQ(C.Pen(Q)->Width(), L.PenWidth);
            EXPECT_EQ(C.Pen(Q)->Mode(), L.PenMode);
        }
}

// ---- the grid's printing -------------------------------------------------------------------------

struct GridPrint : TPrintableFixture {
    TRpPGrid* G = nullptr;
    GridPrint() {
        G = Add<TRpPGrid>("G");
        G->SetBounds(10, 10, 300, 90);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) G->Cells(c, r)->Caption = u"c%1r%2"_s.arg(c).arg(r);
    }
    void PrintOnce() {
        Report->BeginDocument();
        G->Prepare();
        G->Print(0, 0);
        G->Unprepare();
        Report->EndDocument();
    }
};

// A form's stand-in that declares the grid's handlers and writes the components it owns.
class TGridForm : public TComponent {
    SDELKA_CLASS(TGridForm, TComponent)
protected:
    explicit TGridForm(TComponent* AOwner) : TComponent(AOwner) {
        DeclareMethod(u"GridDrawCell"_s, &TGridForm::GridDrawCell);
        DeclareMethod(u"GridPaintCell"_s, &TGridForm::GridPaintCell);
        DeclareMethod(u"GridDrawLine"_s, &TGridForm::GridDrawLine);
        DeclareMethod(u"GridPrintImage"_s, &TGridForm::GridPrintImage);
    }
    ~TGridForm() override = default;

public:
    void GetChildren(const TGetChildProc& Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    void GridDrawCell(TObject*, int, int, TRect&, TCanvas*) { Calls.push_back(u"DrawCell"_s); }
    void GridPaintCell(TObject*, int, int, TRect&, TCanvas*) { Calls.push_back(u"PaintCell"_s); }
    void GridPrintImage(TObject*, int, int, TRect&, TCanvas*) { Calls.push_back(u"PrintImage"_s); }
    void GridDrawLine(TObject*, double, double, double, double, TCanvas*, TBitmap*&, bool& Done, bool&) {
        Calls.push_back(u"DrawLine"_s);
        Done = true;
    }
    std::vector<String> Calls;
};

// The grid's four handlers go with the layout by the names the form declares for them, and a
// layout naming them loads with them bound to the form it is read into.
TEST(RpPGrid, TheCellAndLineHandlersAreKeptByNameInTheFormStream) {
    RegisterClasses({TGridForm::StaticClass(), TRpPGrid::StaticClass()});
    TOwned<TGridForm> Form = NewOwned<TGridForm>(nullptr);
    Form->SetName(u"GridForm"_s);
    auto* G = New<TRpPGrid>(Form.get());
    G->SetName(u"Grid1"_s);
    G->OnDrawCell = TCPEventHandler(Form.get(), &TGridForm::GridDrawCell);
    G->OnPaintCell = TCPEventHandler(Form.get(), &TGridForm::GridPaintCell);
    G->OnDrawLine = TDLEventHandler(Form.get(), &TGridForm::GridDrawLine);
    G->OnPrintImage = TCPEventHandler(Form.get(), &TGridForm::GridPrintImage);
    const String Text = ComponentToText(Form.get());
    for (const char* Line : {"OnDrawCell = GridDrawCell", "OnPaintCell = GridPaintCell", "OnDrawLine = GridDrawLine",
                             "OnPrintImage = GridPrintImage"})
        EXPECT_TRUE(Text.contains(QString::fromLatin1(Line))) << Line << "\n" << Text.toStdString();

    TOwned<TGridForm> Read = NewOwned<TGridForm>(nullptr);
    TextToComponent(Text, Read.get());
    auto* R = dynamic_cast<TRpPGrid*>(Read->FindComponent(u"Grid1"_s));
    ASSERT_NE(R, nullptr);
    ASSERT_TRUE(R->OnDrawCell && R->OnPaintCell && R->OnDrawLine && R->OnPrintImage);
    TRect Cell(0, 0, 1, 1);
    TBitmap* Bmp = nullptr;
    bool Done = false, UseBmp = false;
    R->OnDrawCell(R, 0, 0, Cell, nullptr);
    R->OnPaintCell(R, 0, 0, Cell, nullptr);
    R->OnDrawLine(R, 0, 0, 0, 0, nullptr, Bmp, Done, UseBmp);
    R->OnPrintImage(R, 0, 0, Cell, nullptr);
    EXPECT_EQ(Read->Calls, std::vector<String>({u"DrawCell"_s, u"PaintCell"_s, u"DrawLine"_s, u"PrintImage"_s}));
    EXPECT_TRUE(Form->Calls.empty()) << "bound to the form read into";
    EXPECT_TRUE(Done);
}

TEST(RpPGridPrint, CellTextsPrintInColumnOrderInsideTheirCells) {
    GridPrint F;
    F.PrintOnce();
    const auto Texts = F.Report->PageTexts(0);
    ASSERT_EQ(Texts.size(), 9u);
    EXPECT_EQ(Texts[0].Text, u"c0r0"_s);
    EXPECT_EQ(Texts[3].Text, u"c1r0"_s);
    // a column to the right, a row lower, each text clipped to its cell
    EXPECT_GT(Texts[3].Reference.X, Texts[0].Reference.X + 50);
    EXPECT_GT(Texts[1].Reference.Y, Texts[0].Reference.Y + 15);
    EXPECT_EQ(Texts[0].Options & ETO_CLIPPED, unsigned(ETO_CLIPPED));
    EXPECT_LT(Texts[0].Rect.Right, Texts[3].Rect.Left + 1);
}

TEST(RpPGridPrint, NoRowsPrintNothingNotEvenTheFrame) {
    GridPrint F;
    F.G->Frame()->SetDrawTop(true);
    F.G->SetRows(0);
    F.PrintOnce();
    EXPECT_TRUE(F.Report->PageTexts(0).empty());
    EXPECT_EQ(F.Report->CountRecords(0, EMR_LINETO), 0);
}

TEST(RpPGridPrint, TheLineEventCanDrawALineItselfOrHaveItsBitmapUsed) {
    GridPrint F;
    F.G->SetDrawFirstRowLine(false);
    F.G->SetFirstColumnJoined(true);
    std::vector<std::array<double, 4>> Rows, Cols;
    F.G->OnDrawLine = [&](TObject*, double X1, double Y1, double X2, double Y2, TCanvas*, TBitmap*& Bmp, bool& Done,
                          bool& UseBmp) {
        (X1 == X2 ? Cols : Rows).push_back({X1, Y1, X2, Y2});
        Done = true;  // every line drawn by the handler
        if (X1 == X2 && Cols.size() == 1) UseBmp = true;
    };
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.PrintOnce();
    ASSERT_EQ(Rows.size(), 1u);  // only the line below the second row
    EXPECT_LT(Rows[0][0], Rows[0][2]);  // joined first column: the line starts after it
    ASSERT_EQ(Cols.size(), 2u);
    // the first column line came out as its bitmap, the second not at all
    int Images = 0, Lines = 0;
    for (auto& G : Filter->Graphics) {
        Images += G.Name == u"LineImage_V"_s;
        Lines += G.Class == u"TRpShape"_s && G.H > 1 && G.W == 1;
    }
    EXPECT_EQ(Images, 1);
    EXPECT_EQ(Lines, 0);
}

// The line event may replace the bitmap it is given, freeing the old one: the grid goes on with
// the one handed back (the next line's handler gets it), prints it and frees it with itself.
TEST(RpPGridPrint, ALineBitmapReplacedByTheHandlerIsTheGridsFromThen) {
    GridPrint F;
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    std::vector<TBitmap*> Given, Handed;
    F.G->OnDrawLine = [&](TObject*, double X1, double, double X2, double, TCanvas*, TBitmap*& Bmp, bool&,
                          bool& UseBmp) {
        Given.push_back(Bmp);
        Bmp->Free();
        Bmp = New<TBitmap>();
        Bmp->SetSize(X1 == X2 ? 1 : 5, X1 == X2 ? 5 : 1);
        Handed.push_back(Bmp);
        UseBmp = true;
    };
    F.PrintOnce();
    ASSERT_EQ(Given.size(), 4u);  // two row lines, two column lines
    for (size_t i = 1; i < Given.size(); ++i) EXPECT_EQ(Given[i], Handed[i - 1]);
    int Images = 0;
    for (auto& G : Filter->Graphics) Images += G.Name.startsWith(u"LineImage_"_s);
    EXPECT_EQ(Images, 4);
}

// The host's drawing handlers may resize the grid while it prints: the print goes on over the
// columns and rows it began with, and cells that went with the resize print nothing.
TEST(RpPGridPrint, AHandlerThatResizesTheGridMidPrintLeavesOutTheCellsThatWent) {
    enum TWhere { InPaintCell, InPrintImage, InDrawLine };
    struct Case {
        const char* Name;
        TWhere Where;
        int Columns, Rows;
        QStringList Expected;
    };
    const QStringList All{u"c0r0"_s, u"c0r1"_s, u"c0r2"_s, u"c1r0"_s, u"c1r1"_s,
                          u"c1r2"_s, u"c2r0"_s, u"c2r1"_s, u"c2r2"_s};
    const Case Cases[] = {
        {"shrunk while the first cell's text prints", InPaintCell, 1, 2, {u"c0r0"_s, u"c0r1"_s}},
        {"shrunk while the first background fills", InPrintImage, 1, 2, {u"c0r0"_s, u"c0r1"_s}},
        {"grown while a line draws", InDrawLine, 5, 6, All},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        GridPrint F;
        F.G->SetTransparent(false);
        bool Done = false;
        auto Resize = [&] {
            if (Done) return;
            Done = true;
            F.G->SetColumns(C.Columns);
            F.G->SetRows(C.Rows);
        };
        switch (C.Where) {
            case InPaintCell: F.G->OnPaintCell = [&](TObject*, int, int, TRect&, TCanvas*) { Resize(); }; break;
            case InPrintImage: F.G->OnPrintImage = [&](TObject*, int, int, TRect&, TCanvas*) { Resize(); }; break;
            case InDrawLine:
                F.G->OnDrawLine = [&](TObject*, double, double, double, double, TCanvas*, TBitmap*&, bool&, bool&) {
                    Resize();
                };
                break;
        }
        F.PrintOnce();
        EXPECT_TRUE(Done);
        QStringList Texts;
        for (const auto& T : F.Report->PageTexts(0)) Texts << T.Text;
        EXPECT_EQ(Texts, C.Expected);
    }
}

TEST(RpPGridPrint, OnlyColouredBackgroundsGoToTheFilterAsRectanglesOfTheirCell) {
    GridPrint F;
    F.G->Cells(1, 1)->Brush()->SetColor(clSilver);
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.PrintOnce();
    std::vector<TGridRecordingFilter::TGraphic> Rects;
    for (auto& G : Filter->Graphics)
        if (G.Class == u"TRpShape"_s && G.Brush != clNone && G.W > 1 && G.H > 1) Rects.push_back(G);
    ASSERT_EQ(Rects.size(), 1u);
    EXPECT_EQ(Rects[0].Brush, clSilver);
    EXPECT_NEAR(Rects[0].W, 100, 1);
    EXPECT_NEAR(Rects[0].H, 30, 1);
    EXPECT_EQ(Filter->Texts.size(), 9u);  // the plain filter takes TextOut
}

// The grid's lines go to an export as one-pixel solid black rules, whatever pen prints them.
TEST(RpPGridPrint, ExportedLinesAreOnePixelBlackRules) {
    GridPrint F;
    F.G->Pen()->SetColor(clRed);
    F.G->Pen()->SetWidth(3);
    F.G->Pen()->SetStyle(psDash);
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.PrintOnce();
    int Lines = 0;
    for (auto& G : Filter->Graphics) {
        if (G.Shape != rpsHorLine && G.Shape != rpsVertLine) continue;
        ++Lines;
        EXPECT_EQ(G.Pen, clBlack);
        EXPECT_EQ(G.PenWidth, 1);
        EXPECT_EQ(G.PenStyle, psSolid);
    }
    EXPECT_EQ(Lines, 4);  // two row lines and two column lines of the three by three grid
}

// A joined first column (row) makes the row (column) lines start after it: exported, they end
// where the lines of a grid without the join end, at the grid's right (bottom) edge, as on the page.
TEST(RpPGridPrint, ExportedLinesOfAJoinedFirstColumnOrRowEndAtTheGridsEdge) {
    struct TEnds {
        std::vector<std::pair<Extended, Extended>> Rows, Cols;  // start and end of each line
    };
    auto Export = [](bool ColumnJoined, bool RowJoined) {
        GridPrint F;
        F.G->SetFirstColumnJoined(ColumnJoined);
        F.G->SetFirstRowJoined(RowJoined);
        auto Filter = NewOwned<TGridRecordingFilter>();
        F.Report->IsExporting = true;
        F.Report->Filter = Filter.get();
        F.PrintOnce();
        TEnds E;
        for (auto& G : Filter->Graphics) {
            if (G.Shape == rpsHorLine) E.Rows.push_back({G.X, G.X + G.W});
            if (G.Shape == rpsVertLine) E.Cols.push_back({G.Y, G.Y + G.H});
        }
        return E;
    };
    const TEnds Plain = Export(false, false);
    ASSERT_EQ(Plain.Rows.size(), 2u);
    ASSERT_EQ(Plain.Cols.size(), 2u);
    for (const auto& [Column, Row] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(Column ? "column joined " : "") + (Row ? "row joined" : ""));
        const TEnds J = Export(Column, Row);
        ASSERT_EQ(J.Rows.size(), 2u);
        ASSERT_EQ(J.Cols.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(J.Rows[i].first > Plain.Rows[i].first + 50, Column);  // after the 100-pixel column
            EXPECT_NEAR(double(J.Rows[i].second), double(Plain.Rows[i].second), 1);
            EXPECT_EQ(J.Cols[i].first > Plain.Cols[i].first + 20, Row);  // below the 30-pixel row
            EXPECT_NEAR(double(J.Cols[i].second), double(Plain.Cols[i].second), 1);
        }
    }
}

TEST(RpPGridPrint, TheSpreadsheetFilterGetsColumnsFromXLColumnAndTheFirstColours) {
    GridPrint F;
    F.G->SetXLColumn(3);
    F.G->SetFirstRowColor(clAqua);
    F.G->Cells(1, 2)->ExportType = exptNumeric;
    auto Filter = NewOwned<TRpXLSXDocumentFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.PrintOnce();
    ASSERT_EQ(Filter->Records.size(), 9u);
    const TExportInfoRec& R = Filter->Records[5];  // column 1, row 2
    EXPECT_EQ(R.Text, u"c1r2"_s);
    EXPECT_EQ(R.Column, 4);
    EXPECT_EQ(R.ExportAs, exptNumeric);
    EXPECT_EQ(Filter->Records[3].BGColor, clAqua);  // column 1, row 0
    EXPECT_TRUE(Filter->Texts.empty());
}

TEST(RpPGridPrint, ACellPictureIsPlacedOnceByItsOffsetOnPagesAndInTheExport) {
    GridPrint F;
    TOwned<TPicture> Pic = NewOwned<TPicture>();
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(8, 6);
    Pic->SetGraphic(Bmp.get());
    TRpPGridCell* Cell = F.G->Cells(2, 1);
    Cell->Picture = Pic.get();
    Cell->PicXoff = 10;
    Cell->PicYoff = 4;
    std::vector<TRect> Rects;
    F.G->OnPrintImage = [&](TObject*, int C, int R, TRect& Rect, TCanvas*) {
        if (C == 2 && R == 1) Rects.push_back(Rect);
    };
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.PrintOnce();
    ASSERT_EQ(Rects.size(), 1u);
    const TGridRecordingFilter::TGraphic* Image = nullptr;
    for (auto& G : Filter->Graphics)
        if (G.Name == u"G21"_s) Image = &G;
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->W, 8);
    EXPECT_EQ(Image->H, 6);
    // the offset in screen pixels from the cell's corner, once
    EXPECT_NEAR(double(Image->X), Rects[0].Left + 10, 1);
    EXPECT_NEAR(double(Image->Y), Rects[0].Top + 4, 1);

    F.Report->IsExporting = false;
    F.Report->Filter = nullptr;
    F.PrintOnce();
    int Blits = 0;
    EnumEnhMetaFile(F.Report->Pages.back(), [&](const TEnhMetaRecord& R) {
        if (R.Type == EMR_STRETCHDIBITS || R.Type == EMR_BITBLT) ++Blits;
        return true;
    });
    EXPECT_GE(Blits, 1);
}

TEST(RpPGridPrint, ATransparentGridPrintsLinesAndTextsButNoBackgroundsOrPictures) {
    GridPrint F;
    F.G->SetTransparent(true);
    int PrintImage = 0;
    F.G->OnPrintImage = [&](TObject*, int, int, TRect&, TCanvas*) { ++PrintImage; };
    F.PrintOnce();
    EXPECT_EQ(PrintImage, 0);
    EXPECT_EQ(F.Report->PageTexts(0).size(), 9u);
    EXPECT_GT(F.Report->CountRecords(0, EMR_LINETO), 0);
}

// A report printing on a page printer of the test's, which it does not free: its printables print
// there while the object lives.
struct TReportPrinterFor {
    TCustomRpReport* Report;
    TReportPrinterFor(TCustomRpReport* R, TRpPrinter* P) : Report(R) { Report->CompositeMember()->SetRpPrinter(P); }
    ~TReportPrinterFor() { Report->CompositeMember()->EndComposite(); }
};

TEST(RpPGridPrint, ABandsExpansionMovesABottomFixedGridAndStretchesAStretchingOne) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Report = New<TRpReport>(Root.get());
    TRpBand* Band = Report->CreateBand(rbDetail);
    Band->SetNativeHeight(500);
    auto G = New<TRpPGrid>(Root.get());
    G->SetParent(Band);
    G->SetBounds(0, 10, 100, 40);
    G->SetRows(1);
    G->SetColumns(1);
    G->Frame()->SetDrawBottom(true);
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>(nullptr);
    P->BeginDoc();
    P->NewPage();
    TReportPrinterFor Printing(Report, P.get());
    Band->ExpandBand(100);
    // the bottom-fixed grid moves down by the expansion; the stretching one grows by it and
    // comes back to its design height
    G->SetStretchHeightWithBand(true);
    std::vector<int> Heights;
    G->OnDrawCell = [&](TObject*, int, int, TRect& R, TCanvas*) { Heights.push_back(R.Height()); };
    G->Print(0, 0);
    EXPECT_EQ(G->Height(), 40);
    G->SetStretchHeightWithBand(false);
    G->Print(0, 0);
    ASSERT_EQ(Heights.size(), 2u);
    EXPECT_NEAR(Heights[0] - Heights[1], P->YSize(100), 2);
    std::vector<int> Tops;
    G->OnDrawCell = [&](TObject*, int, int, TRect& R, TCanvas*) { Tops.push_back(R.Top); };
    G->Print(0, 0);
    G->SetFixBottomPosition(true);
    G->Print(0, 0);
    ASSERT_EQ(Tops.size(), 2u);
    EXPECT_NEAR(Tops[1] - Tops[0], P->YSize(100), 1);
    P->EndDoc();
}

// A stretching grid comes back to its layout's own height after each print, not to that height
// rounded to the screen pixel: printing does not change the layout.
TEST(RpPGridPrint, AStretchingGridKeepsItsStoredHeightAcrossPrints) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Report = New<TRpReport>(Root.get());
    TRpBand* Band = Report->CreateBand(rbDetail);
    Band->SetNativeHeight(500);
    auto G = New<TRpPGrid>(Root.get());
    G->SetParent(Band);
    G->SetBounds(0, 10, 100, 40);
    G->Size()->SetUnits(Native);
    G->Size()->SetHeight(105.5L);
    const Extended Stored = G->Size()->NativeHeight();
    const int Shown = G->Height();
    G->SetStretchHeightWithBand(true);
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>(nullptr);
    P->BeginDoc();
    P->NewPage();
    TReportPrinterFor Printing(Report, P.get());
    Band->ExpandBand(100);
    for (int i = 0; i < 3; ++i) G->Print(0, 0);
    P->EndDoc();
    EXPECT_EQ(G->Height(), Shown);
    EXPECT_EQ(double(G->Size()->NativeHeight()), double(Stored));
}

// The stretching grid grows by the band's expansion on a zoomed design surface (a run started from
// the designer), not by that expansion shrunk by the zoom, and on a printer of another resolution
// than the screen's (a direct print), not by that many printer dots taken as screen pixels.
TEST(RpPGridPrint, AStretchingGridGrowsByTheExpansionAtAnyZoomAndPrinterResolution) {
    const struct {
        int Zoom, Dpi;
    } cases[] = {{100, 0}, {200, 0}, {100, 96}, {100, 300}, {100, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.Zoom << ", dpi " << c.Dpi);
        TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
        auto Report = New<TRpReport>(Root.get());
        TRpBand* Band = Report->CreateBand(rbDetail);
        Band->SetNativeHeight(500);
        auto G = New<TRpPGrid>(Root.get());
        G->SetParent(Band);
        G->SetBounds(0, 10, 100, 40);
        G->SetRows(1);
        G->SetColumns(1);
        Report->SetZoom(c.Zoom);
        ASSERT_EQ(G->Zoom(), c.Zoom);
        TOwned<TRpPrinter> P = NewOwned<TRpPrinter>(nullptr);
        P->BeginDoc();
        P->NewPage();
        if (c.Dpi) {  // 0: the printer's own
            P->SetXFactor(c.Dpi / 254.0L);
            P->SetYFactor(c.Dpi / 254.0L);
        }
        TReportPrinterFor Printing(Report, P.get());
        Band->ExpandBand(100);
        std::vector<int> Heights;
        G->OnDrawCell = [&](TObject*, int, int, TRect& R, TCanvas*) { Heights.push_back(R.Height()); };
        const int Was = G->Height();
        G->SetStretchHeightWithBand(true);
        G->Print(0, 0);
        EXPECT_EQ(G->Height(), Was);  // given back after the print
        G->SetStretchHeightWithBand(false);
        G->Print(0, 0);
        ASSERT_EQ(Heights.size(), 2u);
        EXPECT_NEAR(Heights[0] - Heights[1], P->YSize(100), c.Dpi ? P->YSize(3) : 2);
        P->EndDoc();
    }
}

// A report that counts the times it is told its layout changed.
class TModifyCountingReport : public TRpReport {
    SDELKA_CLASS(TModifyCountingReport, TRpReport)
protected:
    explicit TModifyCountingReport(TComponent* AOwner) : TRpReport(AOwner) {}
    ~TModifyCountingReport() override = default;

public:
    void Modify() override {
        ++Modifications;
        inherited::Modify();
    }
    int Modifications = 0;
};

// A grid and a check box stretching with an expanded band, on a report printing on a page printer.
struct TStretchingOnABand {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TModifyCountingReport* Report = New<TModifyCountingReport>(Root.get());
    TRpBand* Band = Report->CreateBand(rbDetail);
    TRpPGrid* G = New<TRpPGrid>(Root.get());
    TRpPCheckBox* Box = New<TRpPCheckBox>(Root.get());
    TOwned<TRpPrinter> P = NewOwned<TRpPrinter>(nullptr);
    TStretchingOnABand() {
        Band->SetNativeHeight(500);
        G->SetParent(Band);
        G->SetBounds(0, 10, 100, 40);
        G->SetRows(2);
        G->SetColumns(2);
        G->SetStretchHeightWithBand(true);
        Box->SetParent(Band);
        Box->SetBounds(120, 10, 17, 17);
        Box->SetStretchHeightWithBand(true);
        P->BeginDoc();
        P->NewPage();
        Report->CompositeMember()->SetRpPrinter(P.get());
        Band->ExpandBand(100);
    }
    ~TStretchingOnABand() {
        Report->CompositeMember()->EndComposite();
        P->EndDoc();
    }
};

// A control stretched with its band for one print and given its height back after it leaves the
// layout as it was: the designer is not told the report changed (it would ask to save it and draw
// its page again after every run).
TEST(RpPGridPrint, StretchingWithTheBandDoesNotMarkTheReportModified) {
    TStretchingOnABand F;
    const int Before = F.Report->Modifications;
    std::vector<int> Heights;
    F.G->OnDrawCell = [&](TObject*, int, int, TRect& R, TCanvas*) { Heights.push_back(R.Height()); };
    for (int i = 0; i < 3; ++i) {
        F.G->Print(0, 0);
        F.Box->Print(0, 0);
    }
    EXPECT_EQ(F.Report->Modifications, Before);
    EXPECT_EQ(F.G->Height(), 40);
    EXPECT_EQ(F.Box->Height(), 17);
    // it did stretch
    F.G->SetStretchHeightWithBand(false);
    F.G->Print(0, 0);
    ASSERT_EQ(Heights.size(), 16u);
    EXPECT_NEAR(Heights[0] - Heights.back(), F.P->YSize(100) / 2, 2);
    // a change of the layout still tells it
    F.G->SetHeight(50);
    EXPECT_GT(F.Report->Modifications, Before);
}

// A stretched grid freed by its own cell event ends its print there: its height is not given back
// to a freed control, and the report is not told of a change.
TEST(RpPGridPrint, AStretchedGridFreedByItsOwnCellEventIsNotTouchedAgain) {
    TStretchingOnABand F;
    const int Before = F.Report->Modifications;
    const TWeakRef<TRpPGrid> Held(F.G);
    int Calls = 0;
    F.G->OnDrawCell = [&](TObject*, int, int, TRect&, TCanvas*) {
        if (++Calls == 2) Held->Free();
    };
    EXPECT_THROW(F.G->Print(0, 0), ERpPrintableFreed);
    EXPECT_FALSE(Held);
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(F.Report->Modifications, Before);
}

// A cell handler switching the grid's band-following midway through a print: the print goes on with
// the height and place it began with (no cell of it laid out for another), the grid is back to its
// design height after it, and the next print follows the new setting.
TEST(RpPGridPrint, BandFollowingSwitchedByACellHandlerMidPrintTakesEffectAtTheNextPrint) {
    const struct {
        const char* Name;
        bool StretchFrom, FixFrom;
    } cases[] = {{"stretch switched off", true, false},
                 {"stretch switched on", false, false},
                 {"bottom fix switched on", false, false},
                 {"bottom fix switched off", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStretchingOnABand F;
        const bool Fix = String::fromLatin1(c.Name).startsWith(u"bottom"_s);
        F.G->SetStretchHeightWithBand(c.StretchFrom);
        F.G->SetFixBottomPosition(c.FixFrom);
        const int Before = F.Report->Modifications;
        struct TCell {
            int Print, Col, Row, Top, Height;
        };
        std::vector<TCell> Cells;
        int Print = 0;
        F.G->OnDrawCell = [&](TObject*, int Col, int Row, TRect& R, TCanvas*) {
            Cells.push_back({Print, Col, Row, R.Top, R.Height()});
            if (Print == 0 && Col == 0 && Row == 0) {
                if (Fix)
                    F.G->SetFixBottomPosition(!c.FixFrom);
                else
                    F.G->SetStretchHeightWithBand(!c.StretchFrom);
            }
        };
        for (; Print < 2; ++Print) {
            F.G->Print(0, 0);
            EXPECT_EQ(F.G->Height(), 40);
        }
        EXPECT_EQ(F.Report->Modifications, Before);
        ASSERT_EQ(Cells.size(), 8u);
        // one layout through each print: the second row's cells lie under the first's
        for (int p = 0; p < 2; ++p) {
            const TCell* First = &Cells[size_t(p * 4)];
            for (int i = 0; i < 4; ++i) {
                const TCell& K = Cells[size_t(p * 4 + i)];
                EXPECT_EQ(K.Height, First->Height) << "print " << p << " cell " << i;
                EXPECT_EQ(K.Top, First->Top + K.Row * (Cells[size_t(p * 4 + 1)].Top - First->Top));
            }
        }
        const TCell& A = Cells[0];
        const TCell& B = Cells[4];
        const int Grown = F.P->YSize(100);
        if (Fix) {
            EXPECT_NEAR(A.Height, B.Height, 1);
            EXPECT_NEAR(B.Top - A.Top, c.FixFrom ? -Grown : Grown, 1);
        } else {
            EXPECT_EQ(A.Top, B.Top);
            EXPECT_NEAR(B.Height - A.Height, c.StretchFrom ? -Grown / 2 : Grown / 2, 2);
        }
    }
}

// A bottom-aligned text ends on its cell's bottom on a printer of any resolution: the room above it
// is the same in report units at the screen's resolution and at a printer's.
TEST(RpPGridPrint, BottomAlignedTextsKeepTheirPlaceAtAnyPrinterResolution) {
    std::vector<Extended> Rooms;
    for (const int Dpi : {96, 600}) {
        SCOPED_TRACE(Dpi);
        GridPrint F;
        F.G->SetCellVertAlignment(vaBottom);
        F.Report->BeginDocument();
        F.Report->Printer()->SetXFactor(Dpi / 254.0L);
        F.Report->Printer()->SetYFactor(Dpi / 254.0L);
        F.G->Prepare();
        F.G->Print(0, 0);
        F.G->Unprepare();
        F.Report->EndDocument();
        const auto Texts = F.Report->PageTexts(0);
        ASSERT_EQ(Texts.size(), 9u);
        // from the text's top to its cell's bottom, in report units
        Rooms.push_back((Texts[0].Rect.Bottom - Texts[0].Reference.Y) / (Dpi / 254.0L));
    }
    EXPECT_NEAR(Rooms[1], Rooms[0], 4);
}

// Records the texts a page plays with the font each is drawn in.
class TGridPlayedTexts : public TMeasureDC {
public:
    std::vector<TLogFont> Fonts;
    void ExtTextOut(int, int, unsigned, const TRect*, const String&, const int*) override { Fonts.push_back(Font()); }
};

// A cell's text stands where its alignment (its own, or the grid's for none) puts it inside the
// clipped cell; a right-aligned italic text keeps a blank's width from the edge, measured in the
// font the alignment is taken in (the grid's for a cell of the grid's font), while the text is
// drawn in the cell's own font.
TEST(RpPGridPrint, CellTextsStandByTheirAlignmentInsideTheCell) {
    struct TCase {
        const char* What;
        THorizAlignment GridHoriz, CellHoriz;
        TVertAlignment Vert;
        bool GridItalic, CellItalic;
        int DX, DY;  // from the clipped cell's left (right, centre) and top
        enum { Left, Centre, Right } From;
    };
    constexpr int Blank = 7, TextHeight = 12;
    const TCase Cases[] = {
        {"none", haNone, haNone, vaNone, false, false, 0, 0, TCase::Left},
        {"left", haLeft, haNone, vaTop, false, false, 0, 0, TCase::Left},
        {"centre", haCenter, haNone, vaNone, false, false, 0, 0, TCase::Centre},
        {"right", haRight, haNone, vaNone, false, false, 0, 0, TCase::Right},
        {"the cell's own before the grid's", haRight, haCenter, vaNone, false, false, 0, 0, TCase::Centre},
        {"italic right", haRight, haNone, vaNone, true, false, -Blank, 0, TCase::Right},
        {"the cell's italic under the grid's font", haRight, haNone, vaNone, false, true, 0, 0, TCase::Right},
        {"middle", haNone, haNone, vaCenter, false, false, 0, -1, TCase::Left},
        {"bottom", haNone, haNone, vaBottom, false, false, 0, -2, TCase::Left},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        GridPrint F;
        F.Report->CharWidth = Blank;
        F.Report->CharHeight = TextHeight;
        F.G->SetCellHorizAlignment(C.GridHoriz);
        F.G->SetCellVertAlignment(C.Vert);
        if (C.GridItalic) F.G->Font()->SetStyle({fsItalic});
        TRpPGridCell* Cell = F.G->Cells(0, 0);
        Cell->HorizAlignment = C.CellHoriz;
        if (C.CellItalic) Cell->Font()->SetStyle({fsItalic});
        F.PrintOnce();
        const auto Texts = F.Report->PageTexts(0);
        ASSERT_EQ(Texts.size(), 9u);
        const TRect K = Texts[0].Rect;
        const int X0 = C.From == TCase::Left ? K.Left : C.From == TCase::Right ? K.Right : (K.Left + K.Right) / 2;
        // middle (-1) and bottom (-2): half and all of the room the text leaves in the cell
        const int Room = K.Height() - TextHeight;
        const int Y0 = K.Top + (C.DY == -1 ? Room / 2 : C.DY == -2 ? Room : 0);
        EXPECT_NEAR(Texts[0].Reference.X, X0 + C.DX, 1);
        EXPECT_NEAR(Texts[0].Reference.Y, Y0, 1);
        TGridPlayedTexts Played;
        ASSERT_TRUE(PlayEnhMetaFile(&Played, F.Report->Pages[0], TRect(0, 0, 800, 1100)));
        ASSERT_EQ(Played.Fonts.size(), 9u);
        EXPECT_EQ(bool(Played.Fonts[0].lfItalic), C.CellItalic);
    }
}

// ---- the check box -------------------------------------------------------------------------------

TEST(RpPCheckBox, ANewBoxIsAFramedCheckedCross) {
    TPrintableFixture F;
    auto B = F.Add<TRpPCheckBox>("B");
    EXPECT_EQ(B->Width(), 17);
    EXPECT_EQ(B->Height(), 17);
    EXPECT_TRUE(B->Checked());
    EXPECT_EQ(B->CheckmarkType(), cmCross);
    EXPECT_EQ(B->CheckmarkDistance(), 3);
    EXPECT_TRUE(B->Frame()->DrawTop() && B->Frame()->DrawLeft() && B->Frame()->DrawBottom() && B->Frame()->DrawRight());
}

// A check box's frame sides are on when it is made: one whose sides were switched off keeps them
// off through a component stream, and one left as made stays framed.
TEST(RpPCheckBox, FrameSidesSwitchedOffSurviveAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpPCheckBox::StaticClass(),
                     TRpLabel::StaticClass()});
    auto RoundTrip = [](TRpPrintable* P) {
        TOwned<TRpReport> Root = NewOwned<TRpReport>(nullptr);
        Root->SetName(u"Layout"_s);
        TRpBand* B = Root->CreateBand(rbDetail);
        B->SetName(u"Detail"_s);
        P->SetName(u"Item"_s);
        Root->InsertComponent(P);
        P->SetParent(B);
        const String Text = ComponentToText(Root.get());
        TOwned<TRpReport> Read = NewOwned<TRpReport>(nullptr);
        TextToComponent(Text, Read.get());
        auto* Q = dynamic_cast<TRpPrintable*>(Read->FindComponent(u"Item"_s));
        EXPECT_NE(Q, nullptr);
        String Sides;
        for (int i = 0; Q && i < 4; ++i) Sides += Q->Frame()->GetSide(i) ? u'1' : u'0';
        return Sides;
    };
    auto Box = [](std::initializer_list<bool> Sides) {
        auto* B = New<TRpPCheckBox>(nullptr);
        int i = 0;
        for (bool S : Sides) B->Frame()->SetSide(i++, S);
        return B;
    };
    EXPECT_EQ(RoundTrip(Box({true, true, true, true})), u"1111"_s);
    EXPECT_EQ(RoundTrip(Box({false, false, false, false})), u"0000"_s);
    EXPECT_EQ(RoundTrip(Box({true, false, true, false})), u"1010"_s);
    // other printables' frames start without sides, as before
    auto* L = New<TRpLabel>(nullptr);
    L->Frame()->SetSide(1, true);
    EXPECT_EQ(RoundTrip(L), u"0100"_s);
    EXPECT_EQ(RoundTrip(New<TRpLabel>(nullptr)), u"0000"_s);
}

TEST(RpPCheckBox, SymbolsByStateAndKind) {
    struct Case {
        TRpPCheckmarkType Kind;
        bool Checked;
        int SymbolLines;
    } Cases[] = {{cmCross, true, 2}, {cmHook, true, 2}, {cmCross, false, 0}, {cmHook, false, 0}};
    for (const Case& C : Cases) {
        TPrintableFixture F;
        auto B = F.Add<TRpPCheckBox>("B");
        B->SetCheckmarkType(C.Kind);
        B->SetChecked(C.Checked);
        for (int i = 0; i < 4; ++i) B->Frame()->SetSide(i, false);
        F.Report->BeginDocument();
        B->Prepare();
        B->Print(0, 0);
        F.Report->EndDocument();
        EXPECT_EQ(F.Report->CountRecords(0, EMR_LINETO), C.SymbolLines) << int(C.Kind) << C.Checked;
    }
}

// Records the lines a page plays with the pen colour of each.
class TPlayedLines : public TMeasureDC {
public:
    struct TLine {
        TPoint From, To;
        COLORREF Color;
    };
    std::vector<TLine> Lines;
    void LineTo(const TPoint& P) override {
        Lines.push_back({PenPos(), P, Pen().lopnColor});
        TMeasureDC::LineTo(P);
    }
};

// The sunken inner edge: a grey line along the top and the left inside the frame's width, and a
// light one a pixel further in; it is drawn with the frame sides off too, and the box's own pen
// draws the mark after it.
TEST(RpPCheckBox, TheSunkenEdgeRunsInsideTheFrameWidth) {
    for (const int FrameWidth : {0, 2}) {
        SCOPED_TRACE(FrameWidth);
        TPrintableFixture F;
        auto B = F.Add<TRpPCheckBox>("B");
        B->SetBounds(20, 10, 17, 17);
        for (int i = 0; i < 4; ++i) B->Frame()->SetSide(i, false);
        B->Frame()->SetWidth(FrameWidth);
        B->Pen()->SetColor(TColor(0x0000FF));
        B->SetCtl3D(true);
        F.Report->BeginDocument();
        B->Prepare();
        B->Print(0, 0);
        B->Unprepare();
        TRpPrinter* P = F.Report->Printer();
        const Extended L = B->Size()->NativeLeft(), T = B->Size()->NativeTop();
        const Extended W = B->Size()->NativeWidth(), H = B->Size()->NativeHeight();
        const Extended D = Extended(FrameWidth) * 254 / ScreenDpi(), D1 = Extended(FrameWidth + 1) * 254 / ScreenDpi();
        const TPoint Dark(P->XPos(L + D), P->YPos(T + D)), Light(P->XPos(L + D1), P->YPos(T + D1));
        const int Right = P->XPos(L + W - D), Bottom = P->YPos(T + H - D);
        // played at the page's own size
        const TRect Page(0, 0, P->XSize(P->PaperWidthValue()), P->YSize(P->PaperLengthValue()));
        F.Report->EndDocument();
        TPlayedLines Played;
        ASSERT_TRUE(PlayEnhMetaFile(&Played, F.Report->Pages[0], Page));
        // the edge's four lines, then the cross's two
        ASSERT_EQ(Played.Lines.size(), 6u);
        EXPECT_EQ(Light.X - Dark.X, 1);
        const auto& Ls = Played.Lines;
        EXPECT_EQ(Ls[0].From, Dark);
        EXPECT_EQ(Ls[0].To, TPoint(Right, Dark.Y));
        EXPECT_EQ(Ls[1].From, Dark);
        EXPECT_EQ(Ls[1].To, TPoint(Dark.X, Bottom));
        EXPECT_EQ(Ls[2].From, Light);
        EXPECT_EQ(Ls[2].To, TPoint(Right, Light.Y));
        EXPECT_EQ(Ls[3].From, Light);
        EXPECT_EQ(Ls[3].To, TPoint(Light.X, Bottom));
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Ls[size_t(i)].Color, COLORREF(0x808080));
        for (int i = 2; i < 4; ++i) EXPECT_EQ(Ls[size_t(i)].Color, COLORREF(0xC0C0C0));
        for (int i = 4; i < 6; ++i) EXPECT_EQ(Ls[size_t(i)].Color, ColorToRGB(TColor(0x0000FF)));
    }
}

// An export gets the mark the page shows: a checked cross or hook as two diagonal strokes in the
// box's pen, an unchecked one none; the frame goes as before.
TEST(RpPCheckBox, AnExportGetsTheMarkByStateAsStrokes) {
    struct Case {
        TRpPCheckmarkType Kind;
        bool Checked;
        std::vector<int> Strokes;  // the diagonal shapes handed over, in order
    } Cases[] = {
        {cmCross, true, {rpsRightDiagonal, rpsLeftDiagonal}},
        {cmHook, true, {rpsRightDiagonal, rpsLeftDiagonal}},
        {cmCross, false, {}},
        {cmHook, false, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Kind) * 10 + C.Checked);
        TPrintableFixture F;
        auto B = F.Add<TRpPCheckBox>("B");
        B->SetCheckmarkType(C.Kind);
        B->SetChecked(C.Checked);
        B->Pen()->SetColor(clRed);
        B->SetBounds(0, 0, 40, 40);
        auto Filter = NewOwned<TGridRecordingFilter>();
        F.Report->IsExporting = true;
        F.Report->Filter = Filter.get();
        F.Report->BeginDocument();
        B->Prepare();
        B->Print(0, 0);
        F.Report->EndDocument();
        std::vector<int> Strokes;
        bool Frame = false;
        for (const auto& G : Filter->Graphics) {
            if (G.Shape == rpsLeftDiagonal || G.Shape == rpsRightDiagonal) {
                Strokes.push_back(G.Shape);
                EXPECT_EQ(G.Pen, clRed);
                EXPECT_GT(G.W, 0);
                EXPECT_LT(G.W, 40);  // inside the box, off its edges by the mark's distance
            }
            Frame = Frame || G.Shape == rpsRectangle;
        }
        EXPECT_EQ(Strokes, C.Strokes);
        EXPECT_TRUE(Frame);
    }
}

TEST(RpPCheckBox, AGlyphGoesToTheFilterEvenWhenThePictureIsEmptyAndTheFrameAsAnOutline) {
    TPrintableFixture F;
    auto B = F.Add<TRpPCheckBox>("B");
    B->SetCheckmarkType(cmGlyph);
    B->SetChecked(false);
    auto Filter = NewOwned<TGridRecordingFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Filter.get();
    F.Report->BeginDocument();
    B->Prepare();
    B->Print(0, 0);
    F.Report->EndDocument();
    // an opaque box: its background, then the glyph on it, then the frame
    ASSERT_EQ(Filter->Graphics.size(), 3u);
    EXPECT_EQ(Filter->Graphics[0].Class, u"TRpShape"_s);
    EXPECT_EQ(Filter->Graphics[1].Class, u"TRpImage"_s);
    EXPECT_EQ(Filter->Graphics[2].Class, u"TRpShape"_s);  // the frame, all four sides

    B->SetEnabled(false);
    F.Report->IsExporting = false;
    F.Report->BeginDocument();
    B->Prepare();
    B->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_EQ(Filter->Graphics.size(), 3u);
    EXPECT_GT(F.Report->CountRecords(1, EMR_LINETO) + F.Report->CountRecords(1, EMR_POLYLINE16) +
                  F.Report->CountRecords(1, EMR_RECTANGLE) + F.Report->CountRecords(1, EMR_FILLRGN) +
                  F.Report->CountRecords(1, EMR_BITBLT),
              0);  // a disabled box prints its frame
}

// ---- rule, PDF shape, pictures and the link label -------------------------------------------------

TEST(RpHRule, TheHtmlAndPdfFiltersGetTheRuleEvenWhenDisabledOthersDoNot) {
    TPrintableFixture F;
    auto R = F.Add<TRpHRule>("R");
    auto S = F.Add<TRpPDFShape>("S");
    R->SetEnabled(false);
    S->SetEnabled(false);
    EXPECT_EQ(R->Width(), 100);
    EXPECT_EQ(R->Height(), 10);
    auto Html = NewOwned<TRpGHTMLDocumentFilter>();
    auto Plain = NewOwned<TGridRecordingFilter>();
    auto Pdf = NewOwned<TRpPDFDocumentFilter>();
    F.Report->IsExporting = true;
    for (TGridRecordingFilter* Flt : {static_cast<TGridRecordingFilter*>(Html.get()), Plain.get(),
                                      static_cast<TGridRecordingFilter*>(Pdf.get())}) {
        F.Report->Filter = Flt;
        F.Report->BeginDocument();
        R->Prepare();
        R->Print(0, 0);
        S->Prepare();
        S->Print(0, 0);
        F.Report->EndDocument();
    }
    EXPECT_EQ(Html->Graphics.size(), 1u);
    EXPECT_EQ(Plain->Graphics.size(), 0u);
    EXPECT_EQ(Pdf->Graphics.size(), 1u);  // the rule; the disabled shape is not handed over
    S->SetEnabled(true);
    F.Report->Filter = Pdf.get();
    F.Report->BeginDocument();
    S->Prepare();
    S->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_EQ(Pdf->Graphics.size(), 2u);
}

TEST(RpGrImage, FitModesOfAWidePictureInASquareBox) {
    TPrintableFixture F;
    auto I = F.Add<TRpGrImage>("I");
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(200, 100);
    I->Picture()->SetGraphic(Bmp.get());
    I->SetBounds(0, 0, 105, 105);
    auto PrintWith = [&](TFitMode M) {
        I->SetFitMode(M);
        F.Report->BeginDocument();
        I->Prepare();
        I->Print(0, 0);
        const TRect R = I->DrawnRect();
        const TRect Box(F.Report->Printer()->XPos(I->Size()->NativeLeft()), F.Report->Printer()->YPos(0),
                        F.Report->Printer()->XPos(I->Size()->NativeLeft() + I->Size()->NativeWidth()),
                        F.Report->Printer()->YPos(I->Size()->NativeHeight()));
        F.Report->EndDocument();
        return std::pair{R, Box};
    };
    auto [Inside, Box] = PrintWith(fmInsideProp);
    EXPECT_EQ(Inside.Width(), Box.Width());
    EXPECT_NEAR(Inside.Height(), Box.Width() / 2, 1);
    EXPECT_NEAR(Inside.Top - Box.Top, (Box.Height() - Inside.Height()) / 2, 1);
    auto [Prop, Box2] = PrintWith(fmProportional);
    EXPECT_NEAR(Prop.Width(), Box2.Height() * 2, 2);  // keeps the height, widens to the aspect
    // a picture without pixels is no division by zero
    Bmp->SetSize(0, 0);
    I->Picture()->SetGraphic(Bmp.get());
    PrintWith(fmInsideProp);
}

TEST(RpGrDBImage, ABlobPictureIsFittedAndAFieldThatIsNoBlobPrintsNone) {
    TPrintableFixture F;
    TTestTableDataSet* Data = New<TTestTableDataSet>(F.Report);
    Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 10);
    Data->CreateDataSet();
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(200, 100);
    TOwned<TMemoryStream> S = NewOwned<TMemoryStream>();
    Bmp->SaveToStream(S.get());
    Data->Append();
    Data->FieldByName(u"PIC"_s)->SetAsBytes(TBytes(static_cast<const Byte*>(S->Memory()),
                                                   static_cast<const Byte*>(S->Memory()) + S->Size()));
    Data->FieldByName(u"NAME"_s)->SetAsString(u"x"_s);
    Data->Post();
    auto* I = F.Add<TRpGrDBImage>("Pic");
    I->SetBounds(0, 0, 105, 105);
    I->SetDataSet(Data);
    I->SetFitMode(fmInsideProp);
    auto StretchedPictures = [&](const String& Field) {
        I->SetDataField(Field);
        F.Report->BeginDocument();
        I->Prepare();
        I->Print(0, 0);
        I->Unprepare();
        F.Report->EndDocument();
        std::vector<std::pair<int, int>> Sizes;  // destination width and height
        EnumEnhMetaFile(F.Report->Pages.back(), [&](const TEnhMetaRecord& R) {
            if (R.Type == EMR_STRETCHDIBITS && R.Bytes.size() >= 8 + 4 * 18)
                Sizes.emplace_back(qFromLittleEndian<qint32>(R.Bytes.data() + 8 + 4 * 16),
                                   qFromLittleEndian<qint32>(R.Bytes.data() + 8 + 4 * 17));
            return true;
        });
        return Sizes;
    };
    const auto Fitted = StretchedPictures(u"PIC"_s);
    ASSERT_EQ(Fitted.size(), 1u);
    EXPECT_NEAR(Fitted[0].second * 2, Fitted[0].first, 2);  // the picture's aspect inside the box
    EXPECT_TRUE(StretchedPictures(u"NAME"_s).empty());
    EXPECT_TRUE(StretchedPictures(u"MISSING"_s).empty());
}

// The data set of a prepared picture switched or freed while the report runs: the picture comes
// from the new data set's field, or there is none.
TEST(RpGrDBImage, ADataSetSwitchedOrFreedWhileTheReportRuns) {
    TPrintableFixture F;
    auto NewData = [&](int Width) {
        TTestTableDataSet* Data = New<TTestTableDataSet>(F.Report);
        Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
        Data->CreateDataSet();
        TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
        Bmp->SetSize(Width, 100);
        TOwned<TMemoryStream> S = NewOwned<TMemoryStream>();
        Bmp->SaveToStream(S.get());
        Data->Append();
        Data->FieldByName(u"PIC"_s)->SetAsBytes(TBytes(static_cast<const Byte*>(S->Memory()),
                                                       static_cast<const Byte*>(S->Memory()) + S->Size()));
        Data->Post();
        return Data;
    };
    TTestTableDataSet* Wide = NewData(200);
    TTestTableDataSet* Square = NewData(100);
    auto* I = F.Add<TRpGrDBImage>("Pic");
    I->SetBounds(0, 0, 105, 105);
    I->SetStretch(true);
    I->SetDataSet(Wide);
    I->SetDataField(u"PIC"_s);
    F.Report->BeginDocument();
    I->Prepare();
    I->Print(0, 0);
    I->SetDataSet(Square);
    EXPECT_EQ(I->Field(), Square->FieldByName(u"PIC"_s));
    I->Print(0, 0);
    Square->Free();
    EXPECT_EQ(I->Field(), nullptr);
    I->Print(0, 0);
    I->Unprepare();
    F.Report->EndDocument();
    std::vector<int> Widths;  // of the pictures drawn, in their source pixels
    EnumEnhMetaFile(F.Report->Pages.back(), [&](const TEnhMetaRecord& R) {
        if (R.Type == EMR_STRETCHDIBITS && R.Bytes.size() >= 8 + 4 * 18)
            Widths.push_back(qFromLittleEndian<qint32>(R.Bytes.data() + 8 + 4 * 8));
        return true;
    });
    EXPECT_EQ(Widths, (std::vector<int>{200, 100}));
}

// A data set closed and opened again while the report runs (a sub-detail's query run again for the
// next master record) has made its field objects anew, and one that opens only once the run has
// begun had none when the picture was prepared: the picture comes from the field of the name the
// data set has at each print.
TEST(RpGrDBImage, ADataSetOpenedAgainOrOnlyAfterThePreparationIsReadThroughItsField) {
    TPrintableFixture F;
    TTestTableDataSet* Data = New<TTestTableDataSet>(F.Report);
    Data->FieldDefs()->Add(u"PIC"_s, ftGraphic);
    Data->CreateDataSet();
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(200, 100);
    TOwned<TMemoryStream> S = NewOwned<TMemoryStream>();
    Bmp->SaveToStream(S.get());
    Data->Append();
    Data->FieldByName(u"PIC"_s)->SetAsBytes(TBytes(static_cast<const Byte*>(S->Memory()),
                                                   static_cast<const Byte*>(S->Memory()) + S->Size()));
    Data->Post();
    auto* I = F.Add<TRpGrDBImage>("Pic");
    I->SetBounds(0, 0, 105, 105);
    I->SetStretch(true);
    I->SetDataSet(Data);
    I->SetDataField(u"PIC"_s);
    auto Pictures = [&F] {
        int Count = 0;
        EnumEnhMetaFile(F.Report->Pages.back(), [&Count](const TEnhMetaRecord& R) {
            if (R.Type == EMR_STRETCHDIBITS) ++Count;
            return true;
        });
        return Count;
    };

    F.Report->BeginDocument();
    I->Prepare();
    I->Print(0, 0);
    Data->Close();
    I->Print(0, 0);  // closed: no field, no picture
    Data->Open();
    I->Print(0, 0);
    EXPECT_EQ(I->Field(), Data->FindField(u"PIC"_s));
    I->Unprepare();
    F.Report->EndDocument();
    EXPECT_EQ(Pictures(), 2);

    Data->Close();
    F.Report->BeginDocument();
    I->Prepare();
    Data->Open();
    I->Print(0, 0);
    I->Unprepare();
    F.Report->EndDocument();
    EXPECT_EQ(Pictures(), 1);
    EXPECT_EQ(I->Field(), nullptr);  // none outside a run
}

TEST(RpHTMLLabel, PagesShowTheCaptionAsPlainTextAndTheHtmlFilterGetsThePlaceholder) {
    TPrintableFixture F;
    auto L = F.Add<TRpHTMLLabel>("Link1");
    L->SetCaption(u"<b>Home</b>"_s);
    L->SetLinkText(u"http://example.org/"_s);
    L->SetBounds(10, 10, 200, 30);
    F.Report->BeginDocument();
    L->Prepare();
    L->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_EQ(F.Report->PageStrings(0), std::vector<String>{u"<b>Home</b>"_s});

    auto Html = NewOwned<TRpGHTMLDocumentFilter>();
    F.Report->IsExporting = true;
    F.Report->Filter = Html.get();
    L->SetShowOnDocs(false);
    F.Report->BeginDocument();
    L->Prepare();
    L->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_EQ(Html->Texts, std::vector<String>{u"%!Link1!%"_s});

    // renaming renames a caption equal to the old name only
    auto M = F.Add<TRpHTMLLabel>("Name1");
    EXPECT_EQ(M->Caption(), u"Name1"_s);
    M->SetName(u"Name2"_s);
    EXPECT_EQ(M->Caption(), u"Name2"_s);
    L->SetName(u"Link2"_s);
    EXPECT_EQ(L->Caption(), u"<b>Home</b>"_s);
}

// A document that takes no HTML (a PDF, a workbook, the XML document) gets the caption the page
// shows, as plain text; one that takes HTML gets the placeholder only. A caption kept off the
// documents goes to neither kind of plain document.
TEST(RpHTMLLabel, ExportsOtherThanHtmlGetTheCaptionAsText) {
    TPrintableFixture F;
    auto L = F.Add<TRpHTMLLabel>("Link1");
    L->SetCaption(u"Цех №3 <b>"_s);
    L->SetLinkText(u"http://example.org/"_s);
    L->SetBounds(10, 10, 200, 30);
    auto Html = NewOwned<TRpGHTMLDocumentFilter>();
    auto Pdf = NewOwned<TRpPDFDocumentFilter>();
    auto Xlsx = NewOwned<TRpXLSXDocumentFilter>();
    struct TCase {
        TGridRecordingFilter* Filter;
        bool ShowOnDocs;
        std::vector<String> Texts;
        size_t Records;
    } Cases[] = {
        {Html.get(), true, {u"%!Link1!%"_s}, 0},
        {Html.get(), false, {u"%!Link1!%"_s}, 0},
        {Pdf.get(), true, {u"Цех №3 <b>"_s}, 0},
        {Pdf.get(), false, {}, 0},
        {Xlsx.get(), true, {}, 1},
        {Xlsx.get(), false, {}, 0},
    };
    F.Report->IsExporting = true;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Filter->ClassName().toStdString() + (C.ShowOnDocs ? " shown" : " kept off"));
        C.Filter->Texts.clear();
        C.Filter->Records.clear();
        F.Report->Filter = C.Filter;
        F.Report->Run.CurrentControlName = u"LabelBefore"_s;
        L->SetShowOnDocs(C.ShowOnDocs);
        F.Report->BeginDocument();
        L->Prepare();
        L->Print(0, 0);
        F.Report->EndDocument();
        EXPECT_EQ(C.Filter->Texts, C.Texts);
        EXPECT_EQ(F.Report->Run.CurrentControlName, u"Link1"_s);  // the items it wrote are its own
        ASSERT_EQ(C.Filter->Records.size(), C.Records);
        if (C.Records) {
            const TExportInfoRec& R = C.Filter->Records[0];
            EXPECT_EQ(R.Text, u"Цех №3 <b>"_s);
            EXPECT_EQ(R.ControlName, u"Link1"_s);
            EXPECT_EQ(R.Alignment, taLeftJustify);
            EXPECT_NEAR(double(R.controlTop), double(L->Size()->NativeTop()), 0.5);
        }
    }
}

// A coloured link label hands a plain document its background as a filled shape, as a label
// does; the HTML filter colours the link itself, and a white or transparent label hands none.
TEST(RpHTMLLabel, ExportsOtherThanHtmlGetAColouredBackground) {
    TPrintableFixture F;
    auto L = F.Add<TRpHTMLLabel>("Link1");
    L->SetCaption(u"Сайт"_s);
    L->SetAutoSize(false);
    L->SetBounds(10, 10, 200, 30);
    auto Html = NewOwned<TRpGHTMLDocumentFilter>();
    auto Pdf = NewOwned<TRpPDFDocumentFilter>();
    struct TCase {
        TGridRecordingFilter* Filter;
        TColor Color;
        bool Transparent;
        size_t Shapes;
    } Cases[] = {
        {Pdf.get(), clYellow, false, 1},
        {Pdf.get(), clYellow, true, 0},
        {Pdf.get(), TColor(0xFFFFFF), false, 0},
        {Html.get(), clYellow, false, 0},
    };
    F.Report->IsExporting = true;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Filter->ClassName().toStdString() + " " + std::to_string(int(C.Color)) + (C.Transparent ? " transparent" : ""));
        C.Filter->Graphics.clear();
        F.Report->Filter = C.Filter;
        L->SetColor(C.Color);
        L->SetTransparent(C.Transparent);
        F.Report->BeginDocument();
        L->Prepare();
        L->Print(0, 0);
        F.Report->EndDocument();
        ASSERT_EQ(C.Filter->Graphics.size(), C.Shapes);
        if (C.Shapes) {
            EXPECT_EQ(C.Filter->Graphics[0].Brush, clYellow);
            EXPECT_NEAR(C.Filter->Graphics[0].W, 200, 1);
            EXPECT_NEAR(C.Filter->Graphics[0].H, 30, 1);
        }
    }
}

// The design view's lines of a label without auto-size: the words that fit make the first line
// also without word wrap; there the word that overflows is dropped, and what follows shows only
// when it overflows again. Switching word wrap lays the lines out again.
TEST(RpHTMLLabel, DesignLinesBreakAtBlanksAndWithoutWrapKeepTheFirstLine) {
    TPrintableFixture F;
    auto L = F.Add<TRpHTMLLabel>("L");
    L->SetAutoSize(false);
    const int Width = F.Report->TextWidth(L->Font(), u"смена бригада"_s) + 2;
    ASSERT_LT(Width, F.Report->TextWidth(L->Font(), u"смена бригада цех"_s));
    L->SetBounds(10, 10, Width, 30);
    struct TCase {
        bool Wrap;
        String Caption;
        QStringList Lines;
    } Cases[] = {
        {true, u"смена бригада цех"_s, {u"смена бригада"_s, u"цех"_s}},
        {false, u"смена бригада цех"_s, {u"смена бригада"_s}},
        {false, u"смена бригада цех"_s + u" смена бригада цех"_s, {u"смена бригада"_s, u"смена бригада"_s}},
        {false, u"смена"_s, {u"смена"_s}},
    };
    for (const TCase& C : Cases) {
        L->SetCaption(C.Caption);
        L->SetWordWrap(C.Wrap);  // switched after the caption: the lines follow at once
        QStringList Got;
        for (int i = 0; i < L->FormattedLines()->Count(); ++i) Got << L->FormattedLines()->Strings(i);
        EXPECT_EQ(Got.join(u'|').toStdString(), C.Lines.join(u'|').toStdString()) << C.Wrap << " " << C.Caption.toStdString();
    }
}

TEST(RpHTMLLabel, ALineThatDoesNotFitItsBandPrintsNothing) {
    TPrintableFixture F;
    auto L = F.Add<TRpHTMLLabel>("L");
    L->SetCaption(u"Text"_s);
    L->SetAutoSize(false);
    L->SetBounds(10, 10, 200, 30);
    auto Html = NewOwned<TRpGHTMLDocumentFilter>();
    F.Report->Filter = Html.get();
    F.Report->BeginDocument();
    L->Prepare();
    L->Size()->SetHeight(1);
    L->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_TRUE(F.Report->PageStrings(0).empty());
    F.Report->IsExporting = true;
    F.Report->BeginDocument();
    L->Prepare();
    L->Size()->SetHeight(1);
    L->Print(0, 0);
    F.Report->EndDocument();
    EXPECT_TRUE(Html->Texts.empty());
}

}  // namespace

namespace {

// ---- design views ----------------------------------------------------------------------------------

// A report on a shown form with one band, so that printables paint as the designer sees them.
struct TDesignFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TForm* Form = nullptr;
    TRpReport* Report = nullptr;
    TRpBand* Band = nullptr;

    TDesignFixture() {
        Form = New<TForm>(Root.get());
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 1000, 800);
        Report = New<TRpReport>(Root.get());
        Report->SetColor(TColor(0xFFFFFF));
        Report->SetParent(Form);
        Band = Report->CreateBand(rbDetail);
        Band->SetHeight(300);
        Form->Show();
    }
    ~TDesignFixture() { Form->Hide(); }

    template <class T>
    T* Add(const char* Name, int Left, int Top, int Width, int Height) {
        T* C = New<T>(Root.get());
        C->SetName(QString::fromLatin1(Name));
        C->SetParent(Band);
        C->SetBounds(Left, Top, Width, Height);
        return C;
    }
    // The control as painted (kept in SDELKA_SHOTS when that is set).
    static QImage Grab(TWinControl* W, const QString& Name) {
        QImage Picture = W->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const QByteArray Dir = qgetenv("SDELKA_SHOTS"); !Dir.isEmpty())
            Picture.save(QDir(QString::fromLocal8Bit(Dir)).filePath(Name + u".png"_s));
        return Picture;
    }
};

bool IsRed(QRgb P) { return qRed(P) > 200 && qGreen(P) < 60 && qBlue(P) < 60; }
bool IsBlue(QRgb P) { return qBlue(P) > 200 && qRed(P) < 60 && qGreen(P) < 60; }
bool IsWhite(QRgb P) { return qRed(P) > 230 && qGreen(P) > 230 && qBlue(P) > 230; }

// Pictures at another zoom keep their place in the control: the control's bounds follow the zoom
// already, so a stretched picture fills the control once, a centred one is centred at its zoomed
// size, and a check box's glyph keeps inside the box.
TEST(RpDesignViews, PicturesFollowTheZoomOnce) {
    TDesignFixture F;
    // left half red, right half blue
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(60, 30);
    Bmp->Canvas()->Brush()->SetColor(TColor(0x0000FF));
    Bmp->Canvas()->FillRect(TRect(0, 0, 30, 30));
    Bmp->Canvas()->Brush()->SetColor(TColor(0xFF0000));
    Bmp->Canvas()->FillRect(TRect(30, 0, 60, 30));
    auto* Stretched = F.Add<TRpGrImage>("Stretched", 10, 10, 60, 60);
    Stretched->Picture()->SetGraphic(Bmp.get());
    Stretched->SetStretch(true);
    auto* Centred = F.Add<TRpGrImage>("Centred", 100, 10, 105, 105);
    Centred->Picture()->SetGraphic(Bmp.get());
    Centred->SetCenter(true);
    auto* Box = F.Add<TRpPCheckBox>("Box", 250, 10, 40, 40);
    for (int i = 0; i < 4; ++i) Box->Frame()->SetSide(i, false);
    Box->SetCheckmarkType(cmGlyph);
    Box->GlyphChecked()->SetGraphic(Bmp.get());
    for (int Zoom : {100, 200}) {
        F.Report->SetZoom(Zoom);
        ASSERT_EQ(Stretched->Width(), 60 * Zoom / 100);
        const QImage S = TDesignFixture::Grab(Stretched, u"stretched%1"_s.arg(Zoom));
        const int Sw = Stretched->Width();
        EXPECT_TRUE(IsRed(S.pixel(Sw / 4, Sw / 2))) << Zoom;
        EXPECT_TRUE(IsBlue(S.pixel(Sw * 3 / 4, Sw / 2))) << Zoom;

        const QImage C = TDesignFixture::Grab(Centred, u"centred%1"_s.arg(Zoom));
        const int Cw = Centred->Width(), Pw = 60 * Zoom / 100, Left = (Cw - Pw) / 2;
        EXPECT_TRUE(IsRed(C.pixel(Left + 2, Cw / 2))) << Zoom;
        EXPECT_TRUE(IsBlue(C.pixel(Left + Pw - 3, Cw / 2))) << Zoom;
        EXPECT_TRUE(IsWhite(C.pixel(Left + Pw + 2, Cw / 2))) << Zoom;

        const QImage B = TDesignFixture::Grab(Box, u"glyph%1"_s.arg(Zoom));
        const int Bw = Box->Width();
        EXPECT_TRUE(IsBlue(B.pixel(Bw - 5, Bw / 2))) << Zoom;
        EXPECT_TRUE(IsWhite(B.pixel(Bw - 2, Bw / 2))) << Zoom << ": the distance stays free";
    }
}

// A link label made on a zoomed design surface is raised to one line of its text at that zoom,
// as a text label is, and keeps the layout's height of that line.
TEST(RpDesignViews, ALinkLabelIsRaisedToOneLineAtTheZoom) {
    TDesignFixture F;
    std::vector<Extended> Native;
    for (int Zoom : {100, 200}) {
        F.Report->SetZoom(Zoom);
        auto* Link = F.Add<TRpHTMLLabel>(Zoom == 100 ? "Link100" : "Link200", 10, 10, 100, 4);
        auto* Text = F.Add<TRpLabel>(Zoom == 100 ? "Text100" : "Text200", 10, 60, 100, 4);
        Link->SetCaption(u"Бригада"_s);
        Text->SetCaption(u"Бригада"_s);
        EXPECT_EQ(Link->Height(), Text->Height()) << Zoom;
        Native.push_back(Link->Size()->NativeHeight());
    }
    EXPECT_NEAR(double(Native[1]), double(Native[0]), 4.0) << "the stored height does not grow with the zoom";
}

// A data image shows, in its colour, the name of what it is bound to.
TEST(RpDesignViews, ADataImageShowsItsNameOnItsColour) {
    TDesignFixture F;
    auto* D = F.Add<TRpGrDBImage>("Photo", 10, 10, 105, 105);
    D->SetColor(TColor(0x00FFFF));
    const QImage I = TDesignFixture::Grab(D, u"dbimage"_s);
    const QRgb Yellow = qRgb(0xFF, 0xFF, 0x00);
    EXPECT_EQ(I.pixel(10, 10), Yellow);
    int Dark = 0;
    for (int y = 10; y < I.height() - 10; ++y)
        for (int x = 10; x < I.width() - 10; ++x)
            if (qGray(I.pixel(x, y)) < 100) ++Dark;
    EXPECT_GT(Dark, 20) << "the caption (Photo) is written";
    EXPECT_EQ(I.pixel(0, 0), qRgb(0, 0, 0)) << "the corner ticks";
}

}  // namespace
namespace {

// A stored layout whose size lists hold lines that are no numbers loads them as the writer would
// keep them, with its stored size; lines changed through the list object afterwards never make
// the design view fail.
TEST(RpDesignViews, ASizeLineThatIsNoNumberNeitherLoadsNorPaintsAsAFailure) {
    TScriptedResponder Responder;
    TResponderScope Scope(&Responder);
    TDesignFixture F;
    auto* G = F.Add<TRpPGrid>("G", 10, 10, 150, 120);
    G->SetColumnSizes(Lines({"40", "50", "30"}).get());
    G->SetRowSizes(Lines({"30", "30", "40"}).get());
    G->SetBounds(10, 10, 150, 120);
    String Text = ComponentToText(G);
    ASSERT_TRUE(Text.contains(u"'50'"_s)) << Text.toStdString();
    Text.replace(u"'50'"_s, u"'five'"_s).replace(u"'40'"_s, u"'12,5'"_s);
    TOwned<TComponent> Other = NewOwned<TComponent>(nullptr);
    auto* Loaded = New<TRpPGrid>(Other.get());
    TextToComponent(Text, Loaded);
    EXPECT_EQ(ListOf(Loaded->ColumnSizes()), QStringList({u"20"_s, u"20"_s, u"30"_s}));
    EXPECT_EQ(ListOf(Loaded->RowSizes()), QStringList({u"30"_s, u"30"_s, u"20"_s}));
    EXPECT_EQ(Loaded->Width(), 150) << "the stored width stays";

    G->ColumnSizes()->SetStrings(1, u"abc"_s);
    TDesignFixture::Grab(G, u"badsizes"_s);
    EXPECT_EQ(Responder.MessageCount(), 0);
    EXPECT_EQ(G->ColumnWidth(1), 20);
}

}  // namespace
namespace {

// Renaming a link label renames a caption that is its name or empty; a stored label reads back
// with the caption it was saved with, also an empty one.
TEST(RpHTMLLabel, TheCaptionFollowsARenameButNotALoad) {
    TOwned<TComponent> Owner = NewOwned<TComponent>(nullptr);
    auto* L = New<TRpHTMLLabel>(Owner.get());
    L->SetName(u"Link1"_s);
    EXPECT_EQ(L->Caption(), u"Link1"_s);
    L->SetName(u"Link2"_s);
    EXPECT_EQ(L->Caption(), u"Link2"_s);
    L->SetCaption(u"Index"_s);
    L->SetName(u"Link3"_s);
    EXPECT_EQ(L->Caption(), u"Index"_s);
    for (const String& Caption : {String(), u"Index"_s}) {
        L->SetCaption(Caption);
        TOwned<TComponent> Other = NewOwned<TComponent>(nullptr);
        auto* Read = New<TRpHTMLLabel>(Other.get());
        TextToComponent(ComponentToText(L), Read);
        EXPECT_EQ(Read->Name(), u"Link3"_s);
        EXPECT_EQ(Read->Caption(), Caption);
    }
}

}  // namespace

// ---- every plain property through the form stream -----------------------------------------------

namespace {
// The control's own place, names and screen settings: the printable base does not write them (its
// place is its Size, and these printables keep no colour of their own), or the layout gives them.
const QStringList NotLayoutProperties = {
    u"Name"_s,    u"Tag"_s,         u"Left"_s,       u"Top"_s,   u"Width"_s,    u"Height"_s,
    u"Columns"_s, u"Rows"_s,        u"Align"_s,      u"Visible"_s, u"Color"_s,  u"ParentColor"_s,
    u"ParentFont"_s, u"Hint"_s,     u"ShowHint"_s,   u"TabOrder"_s, u"TabStop"_s, u"Cursor"_s,
    u"HelpContext"_s, u"HelpType"_s, u"HelpKeyword"_s};

bool PlainLayoutProperty(PPropInfo I) {
    if (NotLayoutProperties.contains(I->Name, Qt::CaseInsensitive)) return false;
    return I->Kind == pkBoolean || I->Kind == pkEnum || I->Kind == pkInteger || I->Kind == pkString;
}

// Gives every plain layout property of P (flag, choice, number, text) a value other than its own.
void ChangeEveryPlainProperty(TObject* P) {
    for (PPropInfo I : GetPropList(P)) {
        if (!PlainLayoutProperty(I)) continue;
        if (I->Kind == pkString) {
            if (I->SetStr) I->SetStr(P, I->GetStr(P) + u"Ж"_s);
        } else if (I->SetOrd) {
            Int64 V = I->GetOrd(P);
            if (I->Kind == pkBoolean) V = !V;
            else if (I->Kind == pkEnum) V = I->EnumNames.size() > 1 ? (V + 1) % Int64(I->EnumNames.size()) : V;
            else V += 7;
            I->SetOrd(P, V);
        }
    }
}

std::vector<std::string> PlainPropertyTexts(TObject* P) {
    std::vector<std::string> R;
    for (PPropInfo I : GetPropList(P))
        if (PlainLayoutProperty(I))
            R.push_back((I->Name + u"="_s + (I->Kind == pkString ? I->GetStr(P) : QString::number(I->GetOrd(P))))
                            .toStdString());
    return R;
}
}  // namespace

TEST(RpPrintableStream, EveryPlainPropertyOfTheDrawingPrintablesSurvivesAComponentStream) {
    RegisterClasses({TRpReport::StaticClass(), TRpBand::StaticClass(), TRpPGrid::StaticClass(),
                     TRpPCheckBox::StaticClass(), TRpHRule::StaticClass(), TRpPDFShape::StaticClass(),
                     TRpGrImage::StaticClass(), TRpGrDBImage::StaticClass(), TRpHTMLLabel::StaticClass()});
    using TMake = TRpPrintable* (*)(TComponent*);
    const std::pair<const char*, TMake> Cases[] = {
        {"grid", [](TComponent* O) -> TRpPrintable* { return New<TRpPGrid>(O); }},
        {"check box", [](TComponent* O) -> TRpPrintable* { return New<TRpPCheckBox>(O); }},
        {"rule", [](TComponent* O) -> TRpPrintable* { return New<TRpHRule>(O); }},
        {"PDF shape", [](TComponent* O) -> TRpPrintable* { return New<TRpPDFShape>(O); }},
        {"image", [](TComponent* O) -> TRpPrintable* { return New<TRpGrImage>(O); }},
        {"data image", [](TComponent* O) -> TRpPrintable* { return New<TRpGrDBImage>(O); }},
        {"link label", [](TComponent* O) -> TRpPrintable* { return New<TRpHTMLLabel>(O); }},
    };
    for (const auto& [Kind, Make] : Cases) {
        SCOPED_TRACE(Kind);
        TOwned<TRpReport> Root = NewOwned<TRpReport>(nullptr);
        Root->SetName(u"Layout"_s);
        TRpBand* B = Root->CreateBand(rbDetail);
        B->SetName(u"Detail"_s);
        TRpPrintable* P = Make(Root.get());
        P->SetName(u"Item"_s);
        P->SetParent(B);
        ChangeEveryPlainProperty(P);
        TOwned<TRpReport> Read;
        auto* Q = ReadBackItem<TRpPrintable>(Root.get(), Read);
        ASSERT_NE(Q, nullptr);
        EXPECT_EQ(PlainPropertyTexts(Q), PlainPropertyTexts(P));
    }
}

TEST(RpPrintableStream, ALabelReportAndItsConditionalChildBandWriteBackWhatTheyRead) {
    RegisterClasses({TRpPRpReport::StaticClass(), TRpBand::StaticClass(), TRpPChildBand::StaticClass()});
    TOwned<TRpPRpReport> Root = NewOwned<TRpPRpReport>(nullptr);
    Root->SetName(u"Layout"_s);
    TRpBand* B = Root->CreateBand(rbDetail);
    B->SetName(u"Detail"_s);
    auto* C = New<TRpPChildBand>(Root.get());
    C->SetName(u"Item"_s);
    C->SetParent(Root.get());
    C->SetParentBand(B);
    C->SetExpression(u"1 = 1"_s);
    C->SetNotOnFirstPage(true);
    C->SetNotOnLastPage(true);
    C->SetPagePrints(4);
    Root->LabelSettings()->SetFirstLabel(3);
    Root->LabelSettings()->SetLabelCount(9);
    Root->SetPrepareAutomatically(true);
    const String Written = ComponentToText(Root.get());
    TOwned<TRpPRpReport> Q = NewOwned<TRpPRpReport>(nullptr);
    TextToComponent(Written, Q.get());
    EXPECT_EQ(ComponentToText(Q.get()).toStdString(), Written.toStdString());
    auto* QC = dynamic_cast<TRpPChildBand*>(Q->FindComponent(u"Item"_s));
    ASSERT_NE(QC, nullptr);
    EXPECT_EQ(QC->Expression(), u"1 = 1"_s);
    EXPECT_TRUE(QC->NotOnFirstPage());
    EXPECT_TRUE(QC->NotOnLastPage());
    EXPECT_EQ(QC->PagePrints(), 4);
    EXPECT_EQ(QC->ParentBand(), Q->FindComponent(u"Detail"_s));
    EXPECT_EQ(Q->LabelSettings()->FirstLabel(), 3);
    EXPECT_EQ(Q->LabelSettings()->LabelCount(), 9);
    EXPECT_TRUE(Q->PrepareAutomatically());
}
namespace {

// The size lines are pixels of the layout, as printing reads them: on a zoomed design surface
// the grid shows them at the zoom and a complete list gives the same stored width at any zoom.
TEST(RpDesignViews, GridSizeLinesAreShownAtTheZoomAndKeepTheStoredWidth) {
    TDesignFixture F;
    auto* G = F.Add<TRpPGrid>("G", 10, 10, 100, 100);
    G->SetColumnSizes(Lines({"40", "x", "30"}).get());
    const Extended Native100 = G->Size()->NativeWidth();
    ASSERT_EQ(G->Width(), 90);

    F.Report->SetZoom(200);
    ASSERT_EQ(G->Zoom(), 200);
    EXPECT_EQ(G->Width(), 180);
    EXPECT_EQ(G->ColumnWidth(0), 80);
    EXPECT_EQ(G->ColumnWidth(1), 40);
    EXPECT_EQ(G->ColumnWidth(2), 60);
    G->SetColumnSizes(Lines({"40", "20", "30"}).get());
    EXPECT_EQ(G->Width(), 180);
    EXPECT_NEAR(double(G->Size()->NativeWidth()), double(Native100), 0.01)
        << "the sizes written at 200 % print as wide as at 100 %";

    // a framed grid counts its frame at the zoom too
    G->Frame()->SetWidth(2);
    G->Frame()->SetDrawTop(true);
    G->Frame()->SetDrawBottom(true);
    G->SetRowSizes(Lines({"30", "30", "40"}).get());
    EXPECT_EQ(G->Height(), 208);
    EXPECT_EQ(G->RowHeight(2), 80);

    // two listed columns of three: the third takes what is left at the zoom
    G->SetWidth(200);
    G->SetColumnSizes(Lines({"40", "30"}).get());
    EXPECT_EQ(G->ColumnWidth(1), 60);
    EXPECT_EQ(G->ColumnWidth(2), 200 - 140);

    // the design view draws the line after the first column at its zoomed width
    G->SetColumnSizes(Lines({"40", "20", "40"}).get());
    G->Frame()->SetDrawTop(false);
    G->Frame()->SetDrawBottom(false);
    const QImage I = TDesignFixture::Grab(G, u"gridzoom"_s);
    const int Y = I.height() / 2 + 7;
    EXPECT_LT(qGray(I.pixel(80, Y)), 100) << "the column line at 2 × 40";
    EXPECT_GT(qGray(I.pixel(40, Y)), 200) << "no line at 40";
}

}  // namespace

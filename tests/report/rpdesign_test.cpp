// The report's design surface and its bands as the designer sees them: rulers, the margin
// rectangle, the report's frame, the column lines, the first page of the last document, disabled
// bands and the zoom. Checked on grabbed pictures (kept in SDELKA_SHOTS when that is set).
#include "report/rpreport.h"

#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/messages.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpframe.h"
#include "report/rplabels.h"
#include "report/rpprinter.h"
#include "report/rpprintable.h"
#include "report/rpshapes.h"

#include "support/report_page.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QWidget>
#include <set>

namespace {

using namespace Qt::StringLiterals;

QRgb Rgb(TColor C) {
    const unsigned V = unsigned(C);
    return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF);
}

// A report on a 2100 × 1000 native page with margins of 100 (38 pixels at 96 dpi), shown on a
// form so that its surface and its bands paint.
struct DesignFixture {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TForm* Form = nullptr;
    TRpReport* Report = nullptr;

    DesignFixture() {
        Form = New<TForm>(Root.get());
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 1000, 800);
        Report = NewReportOnCustomPage(Root.get());
        Report->SetColor(TColor(0xFFFFFF));
        Report->Font()->SetSize(12);
        Report->SetParent(Form);
        Form->Show();
    }
    ~DesignFixture() { Form->Hide(); }

    static QImage Grab(TWinControl* W, const QString& Name) {
        QImage Picture = W->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const QByteArray Dir = qgetenv("SDELKA_SHOTS"); !Dir.isEmpty())
            Picture.save(QDir(QString::fromLocal8Bit(Dir)).filePath(Name + u".png"_s));
        return Picture;
    }
    QImage Grab(const QString& Name) const { return Grab(Report, Name); }
};

// Some pixel of the box darker than the ruler's lines: a caption is written there.
bool HasText(const QImage& I, int Left, int Top, int Right, int Bottom) {
    for (int y = Top; y <= Bottom; ++y)
        for (int x = Left; x <= Right; ++x)
            if (qGray(I.pixel(x, y)) < 0xD0) return true;
    return false;
}

// The inch ruler draws its quarter-inch ticks from zoom 50, the millimetre ruler its half-centimetre
// ticks and its captions from zoom 60; major ticks always, inch captions always.
TEST(RpDesignSurface, RulersShowTheirFinerTicksAndCaptionsFromTheirZoom) {
    struct Case {
        TRpUnit Units;
        int Zoom;
        int MinorX, MajorX;  // where the first minor and the first major tick stand, in pixels
        bool MinorShown, Captions;
    } Cases[] = {
        {Inches, 40, 10, 38, false, true},  // a quarter inch is 9.6 px, an inch 38.4
        {Inches, 50, 12, 48, true, true},
        {MM, 59, 11, 22, false, false},  // 5 mm is 11.2 px, 1 cm 22.3
        {MM, 60, 11, 23, true, true},
    };
    const TRpDesignPalette& P = DesignPalette();
    for (const Case& C : Cases) {
        DesignFixture F;
        F.Report->SetUnits(C.Units);
        F.Report->SetZoom(C.Zoom);
        const QImage I = F.Grab(u"ruler_%1_%2"_s.arg(int(C.Units)).arg(C.Zoom));
        const int Y = 17;  // below the captions, above the first tick across
        EXPECT_EQ(I.pixel(C.MajorX, Y), Rgb(P.RulerMajorPenColor)) << C.Zoom;
        EXPECT_EQ(I.pixel(C.MinorX, Y), C.MinorShown ? Rgb(P.RulerMinorPenColor) : qRgb(255, 255, 255)) << C.Zoom;
        EXPECT_EQ(I.pixel(C.MajorX - 1, Y), qRgb(255, 255, 255)) << C.Zoom;
        EXPECT_EQ(HasText(I, C.MajorX + 2, 2, C.MajorX + 10, 10), C.Captions) << C.Zoom;
        // the same ticks run across, at the same steps
        EXPECT_EQ(I.pixel(Y, C.MajorX), Rgb(P.RulerMajorPenColor)) << C.Zoom;
    }
}

// Characters: a dotted line every ten characters of the report's font across and every line down,
// where the report's Characters units put them;
// no ruler at all without the page's ruler or in pixels.
TEST(RpDesignSurface, TheCharacterRulerCountsByTheReportsFontAndTheRulerCanBeOff) {
    auto Silver = [](const QImage& I, int X0, int Y0, int X1, int Y1) {
        int N = 0;
        for (int y = Y0; y <= Y1; ++y)
            for (int x = X0; x <= X1; ++x) N += I.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0);
        return N;
    };
    DesignFixture F;
    F.Report->SetUnits(Characters);
    for (int Size : {12, 24}) {
        F.Report->Font()->SetSize(Size);
        // ten characters across and one line down, as the report's Characters units measure them
        TRpPage* Pg = F.Report->Page();
        const int X = RoundToInt(Pg->UnitsToNative(Characters, true, 10) * 96 / 254);
        const int Y = RoundToInt(Pg->UnitsToNative(Characters, false, 1) * 96 / 254);
        const QImage I = F.Grab(u"ruler_characters%1"_s.arg(Size));
        EXPECT_GT(Silver(I, X, Y + 2, X, 2 * Y - 2), 0) << Size;  // between the first two lines down
        EXPECT_EQ(Silver(I, X - 8, Y + 2, X - 1, 2 * Y - 2), 0) << Size;
        EXPECT_GT(Silver(I, X + 2, Y, X + 20, Y), 0) << Size;
        EXPECT_TRUE(HasText(I, X + 2, 2, X + 12, Y - 2)) << Size;
    }

    QImage I;
    for (bool PixelsUnits : {false, true}) {
        F.Report->SetUnits(PixelsUnits ? Pixels : MM);
        F.Report->Page()->SetRuler(PixelsUnits);
        I = F.Grab(u"ruler_none"_s);
        EXPECT_EQ(I.pixel(38, 17), qRgb(255, 255, 255)) << PixelsUnits;
        EXPECT_FALSE(HasText(I, 40, 2, 48, 10)) << PixelsUnits;
    }
}

// Two strokes above the top margin between each two columns: where one ends and where the next
// begins; one column draws none.
TEST(RpDesignSurface, ColumnLinesMarkWhereEachColumnEndsAndTheNextBegins) {
    struct Case {
        int Columns;
        int Space;  // native
        std::set<int> Strokes;
    } Cases[] = {
        {1, 100, {}},
        {3, 100, {252, 290, 504, 541}},  // columns 214 px wide, 38 px apart
        {2, 0, {397}},                   // no space: both strokes on one line
    };
    for (const Case& C : Cases) {
        DesignFixture F;
        F.Report->Page()->SetRuler(false);
        F.Report->Page()->SetColumns(C.Columns);
        F.Report->Page()->SetColumnSpace(C.Space);
        const QImage I = F.Grab(u"columns_%1"_s.arg(C.Columns));
        std::set<int> Seen;
        for (int x = 0; x < I.width(); ++x)
            for (int y = 0; y < 38; ++y)
                if (I.pixel(x, y) == Rgb(DesignPalette().MarginPenColor)) Seen.insert(x);
        EXPECT_EQ(Seen, C.Strokes) << C.Columns;
        // the margin rectangle below them
        bool Margin = false;
        for (int y = 38; y < 60; ++y) Margin |= I.pixel(38, y) == Rgb(DesignPalette().MarginPenColor);
        EXPECT_TRUE(Margin);
    }
    // A damaged layout's count of columns, each narrower than nothing: the surface paints at
    // once, its strokes where the columns pile up, over the left margin.
    DesignFixture F;
    F.Report->Page()->SetRuler(false);
    F.Report->Page()->SetColumns(100000000);
    F.Report->Page()->SetColumnSpace(100);
    const double Start = sdelka::test::ThreadCpuMs();  // a wait for a processor is no cost
    const QImage I = F.Grab(u"columns_many"_s);
    EXPECT_LT(sdelka::test::ThreadCpuMs() - Start, 5000);
    int Rightmost = -1;
    for (int x = 0; x < I.width(); ++x)
        for (int y = 0; y < 38; ++y)
            if (I.pixel(x, y) == Rgb(DesignPalette().MarginPenColor)) Rightmost = x;
    EXPECT_GE(Rightmost, 0);
    EXPECT_LE(Rightmost, 38);
}

// The report's frame is drawn on the margins, one pixel wide, only on the sides it has.
TEST(RpDesignSurface, TheReportsFrameRunsAlongTheMarginsOnItsSides) {
    struct Case {
        bool Top, Bottom, Left, Right;
    } Cases[] = {{true, false, true, false}, {false, true, false, true}, {true, true, true, true}};
    for (const Case& C : Cases) {
        DesignFixture F;
        F.Report->Page()->SetRuler(false);
        TRpFrame* Frame = F.Report->Frame();
        Frame->SetColor(TColor(0x0000FF));  // red
        Frame->SetDrawTop(C.Top);
        Frame->SetDrawBottom(C.Bottom);
        Frame->SetDrawLeft(C.Left);
        Frame->SetDrawRight(C.Right);
        const QImage I = F.Grab(u"frame"_s);
        const QRgb Red = qRgb(255, 0, 0);
        // the printable area runs from 38 to 756 across and from 38 to 340 down
        EXPECT_EQ(I.pixel(400, 38) == Red, C.Top);
        EXPECT_EQ(I.pixel(400, 339) == Red, C.Bottom);
        EXPECT_EQ(I.pixel(38, 200) == Red, C.Left);
        EXPECT_EQ(I.pixel(755, 200) == Red, C.Right);
        EXPECT_NE(I.pixel(400, 37), Red);
        EXPECT_NE(I.pixel(400, 200), Red);
    }
}

// Bands: the fill in the band's colour or silver when disabled, the ruler without captions, the
// outline and the type caption.
TEST(RpDesignSurface, BandsPaintSilverWhenDisabledAndShowTheRulerWithoutCaptions) {
    DesignFixture F;
    TRpBand* Band = F.Report->CreateBand(rbDetail);
    Band->SetNativeHeight(300);
    Band->SetColor(TColor(0x00FFFF));  // yellow
    F.Report->Page()->SetRuler(false);
    struct Case {
        bool Enabled;
        QRgb Fill;
    } Cases[] = {{true, qRgb(255, 255, 0)}, {false, qRgb(0xC0, 0xC0, 0xC0)}};
    for (const Case& C : Cases) {
        Band->SetBandEnabled(C.Enabled);
        EXPECT_EQ(Band->Enabled(), C.Enabled) << "the control takes the band's state";
        const QImage I = DesignFixture::Grab(Band, u"band_enabled_%1"_s.arg(C.Enabled));
        EXPECT_EQ(I.pixel(Band->Width() / 2, Band->Height() / 2), C.Fill) << C.Enabled;
        EXPECT_TRUE(HasText(I, 2, Band->Height() - 20, 40, Band->Height() - 3)) << "the band's type caption";
    }

    Band->SetBandEnabled(true);
    F.Report->SetUnits(MM);
    F.Report->Page()->SetRuler(true);
    const QImage I = DesignFixture::Grab(Band, u"band_ruler"_s);
    EXPECT_EQ(I.pixel(38, 60), Rgb(DesignPalette().RulerMajorPenColor));  // 1 cm from the band's edge
    EXPECT_EQ(I.pixel(60, 38), Rgb(DesignPalette().RulerMajorPenColor));
    EXPECT_FALSE(HasText(I, 40, 2, 50, 10));
}

// After a run the first page shows on the surface (here with the bands laid out below the page),
// until the layout changes.
TEST(RpDesignSurface, TheFirstPageOfTheLastDocumentShowsUntilTheLayoutChanges) {
    DesignFixture F;
    F.Report->Page()->SetRuler(false);
    F.Report->SetHideBands(true);
    TRpBand* Title = F.Report->CreateBand(rbTitle);
    Title->SetNativeHeight(400);
    auto* Box = New<TRpShape>(F.Root.get());
    Box->SetParent(Title);
    Box->Size()->SetUnits(Native);
    Box->Size()->SetLeft(500);
    Box->Size()->SetTop(100);
    Box->Size()->SetWidth(500);
    Box->Size()->SetHeight(200);
    Box->SetShape(rpsRectangle);
    Box->Brush()->SetColor(TColor(0));
    Box->Brush()->SetStyle(bsSolid);
    F.Report->Prepare();
    // the box prints 600 to 1100 across, 200 to 400 down: its middle at (322, 113) px
    const int X = 322, Y = 113;
    EXPECT_EQ(F.Grab(u"preview_none"_s).pixel(X, Y), qRgb(255, 255, 255));

    F.Report->Perform(RP_WM_PAGES, 2);  // only the first page is taken
    EXPECT_EQ(F.Grab(u"preview_page2"_s).pixel(X, Y), qRgb(255, 255, 255));
    F.Report->Perform(RP_WM_PAGES, 1);
    EXPECT_EQ(F.Grab(u"preview_page"_s).pixel(X, Y), qRgb(0, 0, 0));

    Box->Size()->SetLeft(600);  // the layout changed: the picture is out of date
    EXPECT_EQ(F.Grab(u"preview_dropped"_s).pixel(X, Y), qRgb(255, 255, 255));
}

// The report's zoom reaches its page, its bands (whose height follows) and their printables.
TEST(RpDesignSurface, TheZoomReachesThePageTheBandsAndTheirPrintables) {
    DesignFixture F;
    TRpBand* Band = F.Report->CreateBand(rbDetail);
    Band->SetNativeHeight(254);
    auto* Label = New<TRpLabel>(F.Root.get());
    Label->SetParent(Band);
    Label->Size()->SetUnits(Native);
    Label->Size()->SetLeft(0);
    Label->Size()->SetTop(0);
    Label->Size()->SetWidth(508);
    Label->Size()->SetHeight(127);
    struct Case {
        int Zoom;
        int ReportWidth, BandTop, BandHeight, LabelWidth;
    } Cases[] = {{100, 794, 38, 96, 192}, {200, 1587, 76, 192, 384}, {50, 397, 19, 48, 96}};
    for (const Case& C : Cases) {
        F.Report->SetZoom(C.Zoom);
        EXPECT_EQ(F.Report->Page()->Zoom(), C.Zoom);
        EXPECT_EQ(Band->Zoom(), C.Zoom);
        EXPECT_EQ(Label->Zoom(), C.Zoom);
        EXPECT_EQ(F.Report->Width(), C.ReportWidth) << C.Zoom;
        EXPECT_EQ(Band->Top(), C.BandTop) << C.Zoom;
        EXPECT_EQ(Band->Height(), C.BandHeight) << C.Zoom;
        EXPECT_EQ(Label->Width(), C.LabelWidth) << C.Zoom;
        EXPECT_NEAR(double(Band->NativeHeight()), 254, 0.001) << "the stored height stays";
    }
}

// An opaque label fills its box with its colour and shows its frame over the fill on every side.
TEST(RpDesignSurface, AnOpaqueLabelShowsItsFrameOverItsColour) {
    DesignFixture F;
    TRpBand* Band = F.Report->CreateBand(rbDetail);
    Band->SetNativeHeight(254);
    auto* Label = New<TRpLabel>(F.Root.get());
    Label->SetParent(Band);
    Label->SetAutoSize(false);
    Label->Size()->SetUnits(Native);
    Label->Size()->SetLeft(100);
    Label->Size()->SetTop(50);
    Label->Size()->SetWidth(600);
    Label->Size()->SetHeight(150);
    Label->SetCaption(u"Итого"_s);
    Label->SetColor(TColor(0x00FFFF));
    Label->Frame()->SetColor(TColor(0xFF0000));
    for (int Side = 0; Side < 4; ++Side) Label->Frame()->SetSide(Side, true);
    const QImage I = DesignFixture::Grab(Label, u"label_opaque_frame"_s);
    const int W = Label->Width(), H = Label->Height();
    const QRgb Frame = Rgb(TColor(0xFF0000)), Fill = Rgb(TColor(0x00FFFF));
    EXPECT_EQ(I.pixel(W / 2, 0), Frame) << "top";
    EXPECT_EQ(I.pixel(W / 2, H - 2), Frame) << "bottom";
    EXPECT_EQ(I.pixel(0, H / 2), Frame) << "left";
    EXPECT_EQ(I.pixel(W - 2, H / 2), Frame) << "right";
    EXPECT_EQ(I.pixel(W - 10, H / 2), Fill);
}

// At any zoom an auto-sized label is as wide as the text it shows, inside its frame when it has
// one: its ink is the ink of the same text in a box wide enough for it.
TEST(RpDesignSurface, AnAutoSizedLabelShowsItsWholeTextAtEveryZoom) {
    DesignFixture F;
    TRpBand* Band = F.Report->CreateBand(rbDetail);
    Band->SetNativeHeight(800);
    auto Add = [&](bool AutoSize, int Top, int Frame) {
        auto* L = New<TRpLabel>(F.Root.get());
        L->SetParent(Band);
        L->SetAutoSize(AutoSize);
        L->Size()->SetUnits(Native);
        L->Size()->SetLeft(0);
        L->Size()->SetTop(Top);
        L->Size()->SetWidth(1500);
        L->Size()->SetHeight(100);
        L->Font()->SetSize(10);
        if (Frame > 0) {
            // a light frame, which counts as no ink
            L->Frame()->SetWidth(Frame);
            L->Frame()->SetColor(TColor(0xC0FFC0));
            L->Frame()->SetDrawLeft(true);
            L->Frame()->SetDrawRight(true);
        }
        return L;
    };
    // The ink of the rows between the corner ticks, left of the fitted box's last column.
    auto Ink = [](const QImage& I, int Width, int Height) {
        int N = 0;
        for (int y = 4; y < Height - 4; ++y)
            for (int x = 1; x < Width - 1; ++x)
                if (qGray(I.pixel(x, y)) < 0x80) ++N;
        return N;
    };
    for (int Frame : {0, 2}) {
        TRpLabel* Fitted = Add(true, 400 * (Frame > 0), Frame);
        TRpLabel* Wide = Add(false, 400 * (Frame > 0) + 200, Frame);
        for (const char* Text : {"Итого W", "Смена №1", "Выработка, %"}) {
            F.Report->SetZoom(100);
            Fitted->SetCaption(QString::fromUtf8(Text));
            Wide->SetCaption(QString::fromUtf8(Text));
            // the designer zooms a layout whose texts are set already
            for (int Zoom : {150, 200, 300, 100}) {
                F.Report->SetZoom(Zoom);
                Wide->SetHeight(Fitted->Height());
                const QString Shot = u"label_autosize_%1_%2"_s.arg(Frame).arg(Zoom);
                // its first painting at the new zoom fits the text again; the picture is the next one
                DesignFixture::Grab(Fitted, Shot);
                const QImage A = DesignFixture::Grab(Fitted, Shot);
                const QImage B = DesignFixture::Grab(Wide, Shot + u"_wide"_s);
                const int W = Fitted->Width(), H = Fitted->Height();
                ASSERT_GT(Ink(A, W, H), 0) << Text << " " << Zoom;
                EXPECT_EQ(Ink(A, W, H), Ink(B, B.width() - 1, H))
                    << Text << " at zoom " << Zoom << ", frame " << Frame;
            }
        }
    }
}

}  // namespace

// A band resized on the surface (its bounds set in pixels) lays out every band, its own too, in
// pixels meanwhile; the band, the page and a report on a paper of its own size resized so keep
// the units they show, and a switch to pixels inside another (a paper chosen while the page is
// measured in pixels) brings back the units of its own start.
TEST(RpDesignSurface, ResizingOnTheSurfaceKeepsTheUnitsShown) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    TRpBand* D = R->CreateBand(rbDetail);
    D->SetNativeHeight(100);
    TRpBand* F = R->CreateBand(rbPageFooter);
    F->SetNativeHeight(100);
    R->SetUnits(MM);
    ASSERT_EQ(D->Size()->Units(), MM);

    D->SetBounds(D->Left(), D->Top(), D->Width(), D->Height() + 20);
    EXPECT_EQ(D->Size()->Units(), MM);
    EXPECT_EQ(F->Size()->Units(), MM);
    EXPECT_EQ(R->Page()->Units(), MM);
    EXPECT_DOUBLE_EQ(double(D->Size()->GetValue(0)), double(D->Size()->Length()) / 10);

    R->Page()->SetPaperSize(Custom);
    R->SetBounds(R->Left(), R->Top(), R->Width() + 10, R->Height());
    EXPECT_EQ(R->Page()->Units(), MM);
    EXPECT_EQ(D->Size()->Units(), MM);

    R->Page()->SwitchToPixels();
    R->Page()->SetPaperSize(A4);
    EXPECT_EQ(R->Page()->Units(), Pixels);
    R->Page()->RestoreUnits();
    EXPECT_EQ(R->Page()->Units(), MM);
    EXPECT_DOUBLE_EQ(double(R->Page()->GetValue(3)), 210.0);
}

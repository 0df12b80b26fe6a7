#include "report/rpframe.h"
#include "report/rpunits.h"

#include "platform/gui/canvas.h"
#include "platform/gui/controls.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Forces metric defaults for the duration of a test (or U.S. ones) and goes back to the locale.
struct Measurement {
    // The setting is global to the process, so the guard must be alive before a page is created:
    // the page takes its units, paper and margins from it.
    explicit Measurement(bool US) { SetUsesUSMeasurement(US ? 1 : 0); }
    // A value of -1 drops the override, so a later test does not inherit this one's choice.
    ~Measurement() { SetUsesUSMeasurement(-1); }
};

// A report stand-in that records what the page asks of it.
class TFakeUnitsReport : public TComponent, public IRpUnitsReport {
    SDELKA_CLASS(TFakeUnitsReport, TComponent)
protected:
    explicit TFakeUnitsReport(TComponent* AOwner) : TComponent(AOwner) {}
    ~TFakeUnitsReport() override = default;

public:
    // The parts are made here and freed in BeforeDestruction, so they exist for as long as the
    // report can be streamed or called back.
    void AfterConstruction() override {
        inherited::AfterConstruction();
        FPage = New<TRpPage>(this);
        FFrame = New<TRpFrame>();
        FSize = New<TRpBandSize>();
    }
    void BeforeDestruction() override {
        FreeAndNil(FPage);
        FreeAndNil(FFrame);
        FreeAndNil(FSize);
        inherited::BeforeDestruction();
    }
    // These names become the prefixes in the streamed text, such as "Page.PaperSize" and
    // "Frame.Color", which the streaming tests look for.
    static void Published(TPublished<TFakeUnitsReport>& P) {
        P.Object("Page", &TFakeUnitsReport::Page);
        P.Object("Frame", &TFakeUnitsReport::Frame);
        P.Object("Size", &TFakeUnitsReport::Size);
    }
    TRpPage* Page() const { return FPage; }
    TRpFrame* Frame() const { return FFrame; }
    TRpBandSize* Size() const { return FSize; }

    // The callbacks only append to Log, in call order, with enum values written as numbers:
    // landscape appears as "orientation 1" and millimetres as "units 0".
    void SetPageExtent(int W, int H) override { Log.push_back("extent " + std::to_string(W) + "x" + std::to_string(H)); }
    void SetBandValues() override { Log.push_back("bands"); }
    void RepaintPage() override { Log.push_back("repaint"); }
    void SetPrinterOrientation(TPrinterOrientation V) override { Log.push_back("orientation " + std::to_string(V)); }
    void SetReportUnits(TRpUnit V) override { Log.push_back("units " + std::to_string(V)); }
    int ReportFontSize() const override { return FontSize; }

    std::vector<std::string> Log;
    // Character units are scaled by this font size; tests set it to 0 to reach the fallback.
    int FontSize = 10;

private:
    TRpPage* FPage = nullptr;
    TRpFrame* FFrame = nullptr;
    TRpBandSize* FSize = nullptr;
};

// Counts repaint requests instead of passing them on, so a test can tell exactly how many changes
// reached the parent.
class TCountingControl : public TControl {
    SDELKA_CLASS(TCountingControl, TControl)
protected:
    explicit TCountingControl(TComponent* AOwner) : TControl(AOwner) {}
    ~TCountingControl() override = default;

public:
    void Invalidate() override { ++Invalidations; }
    int Invalidations = 0;
};

// Looks for an entry anywhere in the log, for checks where the calls around it do not matter.
bool Has(const std::vector<std::string>& Log, const std::string& S) {
    for (const auto& l : Log)
        if (l == S) return true;
    return false;
}

}  // namespace

TEST(RpTypes, DeviceUnitsAndFactors) {
    struct Case {
        Extended native;
        int ppi;
        int device;
    } cases[] = {
        {254, 96, 96},     {254, 600, 600},  {2100, 96, 794},  {2100, 300, 2480}, {2100, 600, 4961},
        {10, 72, 3},       // 2.834... -> 3
        {127, 2, 1},       // 1 exactly
        {381, 2, 3},       // 3 exactly
        {127, 5, 2},       // 2.5 -> 2 (tie to even)
        {127, 7, 4},       // 3.5 -> 4 (tie to even)
        {-127, 5, -2},     // -2.5 -> -2
    };
    // The result is native * ppi / 254, rounded to the nearest pixel: 2100 at 96 per inch is
    // 793.7, so 794. Exact halves go to the even neighbour, also below zero.
    for (const Case& c : cases)
        EXPECT_EQ(NativeToDevice(c.native, c.ppi), c.device) << double(c.native) << " @ " << c.ppi;

    // The stored screen factor is 0.37795, not 96 / 254: a 96-pixel height comes back as 254.0026...
    EXPECT_EQ(RpDefaultPixelFactor, 0.37795L);
    EXPECT_NEAR(double(ScreenPixelsToNative(96)), 96 / 0.37795, 1e-9);
    EXPECT_GT(ScreenPixelsToNative(96), 254.0L);
    // The factors are in millimetres per character and shrink as the font size is divided in: 80 /
    // 10 / 2.54 is about 3.15 mm, or 31.5 native units, for a character's width.
    EXPECT_NEAR(double(CharWidthFactor(10)), 80.0 / 10 / 2.54, 1e-12);
    EXPECT_NEAR(double(CharHeightFactor(10)), 145.3 / 10 / 2.54, 1e-12);

    // Paper table: millimetres, portrait; no size for Default and Custom.
    EXPECT_EQ(RpPaperDimensions(A4).Width, 210);
    EXPECT_EQ(RpPaperDimensions(A4).Length, 297);
    EXPECT_EQ(RpPaperDimensions(Letter).Width, 215.9L);
    EXPECT_EQ(RpPaperDimensions(A3ExtraTrans).Width, 445);
    EXPECT_EQ(RpPaperDimensions(Default).Width, 0);
    EXPECT_EQ(RpPaperDimensions(Custom).Length, 0);
    // The enum value is also the index into RpPaperSizeNames, so inserting or moving a paper size
    // means changing both together.
    EXPECT_EQ(int(Custom), 69);
    EXPECT_STREQ(RpPaperSizeNames[Custom], "Custom");
    EXPECT_STREQ(RpPaperSizeNames[rp10X14], "rp10X14");
}

TEST(RpUnitBase, ConversionsBothWays) {
    Measurement m(false);
    TFakeUnitsReport* report = New<TFakeUnitsReport>(nullptr);
    TRpUnitBase* u = report->Size();
    u->SetParentReport(report);
    u->SetResolution(96);
    struct Case {
        TRpUnit units;
        bool horizontal;
        Extended native, value;
    } cases[] = {
        {MM, true, 2100, 210},
        {Inches, true, 127, 0.5L},
        {Pixels, true, 254, 96},
        {Native, false, 123.4L, 123.4L},
        {Characters, true, 80.0L / 10 / 2.54L * 10, 1},
        {Characters, false, 145.3L / 10 / 2.54L * 10, 1},
    };
    // Each row is checked in both directions, so a factor applied the wrong way round in one of
    // them shows up.
    for (const Case& c : cases) {
        EXPECT_NEAR(double(u->NativeToUnits(c.units, c.horizontal, c.native)), double(c.value), 1e-9) << c.units;
        EXPECT_NEAR(double(u->UnitsToNative(c.units, c.horizontal, c.value)), double(c.native), 1e-9) << c.units;
    }
    EXPECT_NEAR(double(u->UnitsToNative(Characters, true, 1)), 31.496062992, 1e-8);

    // Pixels follow the resolution and the zoom.
    u->SetZoom(200);
    // One inch at 96 pixels and a zoom of 200 percent is 96 * 2 = 192 pixels.
    EXPECT_NEAR(double(u->NativeToUnits(Pixels, true, 254)), 192, 1e-9);
    EXPECT_NEAR(double(u->UnitsToNative(Pixels, true, 192)), 254, 1e-9);
    u->SetResolution(600);
    u->SetZoom(100);
    EXPECT_NEAR(double(u->NativeToUnits(Pixels, false, 254)), 600, 1e-9);
    // A zoom of 0 would make every pixel length infinite: it is refused.
    u->SetZoom(0);
    EXPECT_EQ(u->Zoom(), 100);
    EXPECT_TRUE(std::isfinite(double(u->UnitsToNative(Pixels, true, 10))));

    // A report font of size 0 (or no report) counts as 10 points instead of dividing by zero.
    report->FontSize = 0;
    EXPECT_NEAR(double(u->UnitsToNative(Characters, true, 1)), 31.496062992, 1e-8);
    // Cutting the link leaves the object without a font to ask; the report still owns it and frees
    // it at the end.
    u->SetParentReport(nullptr);
    EXPECT_NEAR(double(u->UnitsToNative(Characters, false, 1)), 145.3 / 2.54, 1e-8);

    // SwitchToPixels remembers the units; RestoreUnits brings them back.
    u->SetUnits(Inches);
    u->SwitchToPixels();
    EXPECT_EQ(u->Units(), Pixels);
    u->RestoreUnits();
    EXPECT_EQ(u->Units(), Inches);
    report->Free();
}

TEST(RpPage, DefaultsFollowTheMeasurementSystem) {
    {
        // Each block has its own guard, and its page is freed before the guard goes, so the two
        // measurement systems do not mix.
        Measurement m(false);
        TRpPage* page = New<TRpPage>();
        EXPECT_EQ(page->Units(), MM);
        EXPECT_EQ(page->PaperSize(), A4);
        // NativeValue's indexes are 0 bottom margin, 1 length, 2 top margin, 3 width, 4 left
        // margin, 5 right margin and 6 column space. A4 is thus 2100 by 2970.
        EXPECT_EQ(page->NativeValue(3), 2100);
        EXPECT_EQ(page->NativeValue(1), 2970);
        for (int i : {0, 2, 4, 5}) EXPECT_EQ(page->NativeValue(i), 100) << i;
        EXPECT_EQ(page->NativeValue(6), 0);
        EXPECT_EQ(page->Columns(), 1);
        EXPECT_TRUE(page->Ruler());
        EXPECT_FALSE(page->Continuous());
        EXPECT_EQ(page->PrintOrder(), ColByCol);
        EXPECT_EQ(page->Orientation(), poPortrait);
        EXPECT_EQ(page->Zoom(), 100);
        page->Free();
    }
    {
        Measurement m(true);
        TRpPage* page = New<TRpPage>();
        EXPECT_EQ(page->Units(), Inches);
        EXPECT_EQ(page->PaperSize(), Letter);
        EXPECT_NEAR(double(page->Width()), 8.5, 1e-12);
        EXPECT_NEAR(double(page->Length()), 11, 1e-12);
        // Half an inch is 254 / 2 = 127 native units, where the metric default is 100, or 10 mm.
        for (int i : {0, 2, 4, 5}) EXPECT_EQ(page->NativeValue(i), 127) << i;
        EXPECT_NEAR(double(page->TopMargin()), 0.5, 1e-12);
        page->Free();
    }
}

TEST(RpPage, ValuesPaperAndOrientation) {
    Measurement m(false);
    TFakeUnitsReport* report = New<TFakeUnitsReport>(nullptr);
    TRpPage* page = report->Page();
    page->SetResolution(96);

    // Width and length of a table paper cannot be written.
    page->SetWidth(100);
    EXPECT_EQ(page->NativeValue(3), 2100);
    EXPECT_TRUE(report->Log.empty());

    // Margins: stored native; top/left/right/column space lay out and repaint.
    page->SetTopMargin(15);
    EXPECT_EQ(page->NativeValue(2), 150);
    EXPECT_EQ(report->Log, (std::vector<std::string>{"bands", "repaint"}));
    report->Log.clear();
    // The bottom margin reports the page's extent and lays out the bands, but asks for no repaint
    // of its own. A4 at 96 per inch is 793.7 by 1122.5 pixels, rounded to 794 by 1123.
    page->SetBottomMargin(20);
    EXPECT_EQ(page->NativeValue(0), 200);
    EXPECT_EQ(report->Log, (std::vector<std::string>{"extent 794x1123", "bands"}));

    // Landscape swaps the table sizes; portrait brings them back.
    page->SetOrientation(poLandscape);
    EXPECT_NEAR(double(page->Width()), 297, 1e-12);
    EXPECT_NEAR(double(page->Length()), 210, 1e-12);
    EXPECT_EQ(page->PaperSize(), A4);
    EXPECT_TRUE(Has(report->Log, "orientation 1"));
    EXPECT_TRUE(Has(report->Log, "extent 1123x794"));
    page->SetOrientation(poPortrait);
    EXPECT_NEAR(double(page->Width()), 210, 1e-12);
    EXPECT_NEAR(double(page->Length()), 297, 1e-12);
    EXPECT_EQ(page->Units(), MM);  // restored after the paper's sizes were written

    // Paper size in other units: the table still reads in millimetres.
    page->SetUnits(Inches);
    // The table's 215.9 mm must come out as 2159 native units and read back as 8.5 inches; taking
    // the number in the page's current units would give a page 215.9 inches wide.
    page->SetPaperSize(Letter);
    EXPECT_EQ(page->Units(), Inches);
    EXPECT_NEAR(double(page->Width()), 8.5, 1e-12);
    EXPECT_NEAR(double(page->NativeValue(1)), 2794, 1e-9);

    // Custom keeps the sizes and makes them writable; a custom page swaps on orientation.
    page->SetUnits(MM);
    // Switching to Custom starts from the Letter sizes already there, not from the table's zero
    // entry for Custom.
    page->SetPaperSize(Custom);
    EXPECT_NEAR(double(page->Width()), 215.9, 1e-12);
    page->SetWidth(100);
    page->SetLength(150);
    EXPECT_EQ(page->NativeValue(3), 1000);
    EXPECT_EQ(page->NativeValue(1), 1500);
    // There is no table entry to read for a custom page, so its own 1000 and 1500 change places.
    page->SetOrientation(poLandscape);
    EXPECT_EQ(page->NativeValue(3), 1500);
    EXPECT_EQ(page->NativeValue(1), 1000);
    page->SetOrientation(poLandscape);  // unchanged: no second swap
    EXPECT_EQ(page->NativeValue(3), 1500);

    // Columns below 1 and unchanged values are ignored.
    report->Log.clear();
    page->SetColumns(0);
    page->SetColumns(-3);
    // One column is already set, so this is the unchanged case, while the two calls before it are
    // out of range.
    page->SetColumns(1);
    EXPECT_EQ(page->Columns(), 1);
    EXPECT_TRUE(report->Log.empty());
    page->SetColumns(3);
    EXPECT_EQ(page->Columns(), 3);
    EXPECT_EQ(report->Log, (std::vector<std::string>{"bands", "repaint"}));

    // Ruler: unchanged is ignored; a change repaints and passes the units on.
    report->Log.clear();
    page->SetRuler(true);
    EXPECT_TRUE(report->Log.empty());
    page->SetRuler(false);
    // The units go along with the ruler change, here millimetres, set on the page above.
    EXPECT_EQ(report->Log, (std::vector<std::string>{"repaint", "units 0"}));
    report->Free();
}

TEST(RpPage, StreamsItsValuesAndProperties) {
    Measurement m(false);
    TFakeUnitsReport* report = New<TFakeUnitsReport>(nullptr);
    report->SetName("Report1");
    TRpPage* page = report->Page();
    page->SetOrientation(poLandscape);
    // 12.5 mm is stored as 125 native units, the value looked for in the copy.
    page->SetLeftMargin(12.5L);
    page->SetColumns(2);
    page->SetRuler(false);
    report->Size()->SetUnits(MM);
    report->Size()->SetHeight(12.3L);
    report->Frame()->SetDrawTop(true);
    report->Frame()->SetColor(clRed);
    report->Frame()->SetWidth(3);
    String text = ComponentToText(report);
    EXPECT_TRUE(text.contains("Page.PaperSize = A4")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page.Orientation = poLandscape")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page.Ruler = False")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page.Values = (")) << text.toStdString();
    // Margins are written only inside the Page.Values list, in native units, so they do not depend
    // on the page's display units.
    EXPECT_FALSE(text.contains("Page.LeftMargin")) << text.toStdString();
    EXPECT_TRUE(text.contains("Frame.Color = clRed")) << text.toStdString();
    // A side that is off has its default value and is left out of the text.
    EXPECT_FALSE(text.contains("Frame.DrawBottom")) << text.toStdString();

    TFakeUnitsReport* copy = New<TFakeUnitsReport>(nullptr);
    // Given an existing component, the reader fills it in instead of creating a new root.
    TextToComponent(text, copy);
    TRpPage* p2 = copy->Page();
    EXPECT_EQ(p2->Orientation(), poLandscape);
    EXPECT_EQ(p2->PaperSize(), A4);
    EXPECT_EQ(p2->Columns(), 2);
    EXPECT_FALSE(p2->Ruler());
    // Comparing all seven values also shows that reading the landscape orientation does not swap
    // width and length a second time.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p2->NativeValue(i), page->NativeValue(i)) << i;
    EXPECT_EQ(p2->NativeValue(4), 125);
    EXPECT_TRUE(Has(copy->Log, "extent 1123x794"));  // applied to the report after reading
    EXPECT_EQ(copy->Size()->Length(), 123);
    // The width was not set in the source, so the copy has the default of 40.
    EXPECT_EQ(copy->Size()->NativeWidth(), 40);
    EXPECT_TRUE(copy->Frame()->DrawTop());
    EXPECT_EQ(copy->Frame()->Color(), clRed);
    EXPECT_EQ(copy->Frame()->Width(), 3);
    copy->Free();
    report->Free();
}

// A damaged layout's page or band values that are no sizes (not numbers, a paper width or length
// not above 0, a band size below 0) are passed over: the page keeps its paper's size, read before,
// and the band the size it has; the sound values of the same list are read, also from a list
// shorter or longer than the values it holds.
TEST(RpPage, DamagedStoredValuesKeepThePapersSize) {
    Measurement m(false);
    TOwned<TFakeUnitsReport> report = NewOwned<TFakeUnitsReport>(nullptr);
    report->SetName("Report1");
    report->Page()->SetOrientation(poLandscape);  // A4 across: 2970 x 2100
    report->Size()->SetUnits(Native);
    report->Size()->SetHeight(300);
    report->Size()->SetWidth(500);
    const String text = ComponentToText(report.get());
    static const QRegularExpression PageValues(u"Page\\.Values = \\([^)]*\\)"_s);
    static const QRegularExpression SizeValues(u"Size\\.Values = \\([^)]*\\)"_s);
    // Without a match the replacements below would change nothing, and the loop would pass on an
    // undamaged layout.
    ASSERT_TRUE(text.contains(PageValues)) << text.toStdString();
    ASSERT_TRUE(text.contains(SizeValues)) << text.toStdString();
    struct TCase {
        const char* Page;  // bottom, length, top, width, left, right, column space
        const char* Size;  // length, width
    };
    // The bad entries sit at index 1 (length) and 3 (width), while 60, 70 and 80 are sound in
    // every row. This separates dropping one value from dropping the whole list.
    for (const TCase& c : {TCase{"(50 0 60 -2100 70 80 0)", "(-1 -5)"}, TCase{"(50 NAN 60 INF 70 80 0)", "(NAN INF)"},
                           TCase{"(NAN -2970 60 0 70 80 NAN)", "(-INF 0)"},
                           // lists shorter or longer than the values they hold
                           TCase{"(50 NAN 60 INF 70 80 0 9)", "(77)"}, TCase{"(50 0 60 0 70 80)", "(77 88 99)"}}) {
        // Names the failing row in the output, since all rows share the same checks.
        SCOPED_TRACE(c.Page);
        String damaged = text;
        damaged.replace(PageValues, u"Page.Values = "_s + QString::fromLatin1(c.Page));
        damaged.replace(SizeValues, u"Size.Values = "_s + QString::fromLatin1(c.Size));
        TOwned<TFakeUnitsReport> copy = NewOwned<TFakeUnitsReport>(nullptr);
        TextToComponent(damaged, copy.get());
        TRpPage* p = copy->Page();
        // The landscape A4 sizes come from the paper size and orientation read earlier in the
        // text, not from the damaged list.
        EXPECT_EQ(p->NativeValue(3), 2970);  // width
        EXPECT_EQ(p->NativeValue(1), 2100);  // length
        EXPECT_EQ(p->NativeValue(2), 60);
        EXPECT_EQ(p->NativeValue(4), 70);
        EXPECT_EQ(p->NativeValue(5), 80);
        EXPECT_TRUE(Has(copy->Log, "extent 1123x794")) << "applied to the report after reading";
        // The band's exact size is left open here; the rule checked is that it is neither negative
        // nor infinite nor NaN, whatever the list held.
        EXPECT_GE(copy->Size()->Length(), 0);
        EXPECT_TRUE(std::isfinite(double(copy->Size()->Length())) && std::isfinite(double(copy->Size()->NativeWidth())));
    }
}

TEST(RpBandSize, AppliesPixelSizeToTheBand) {
    Measurement m(false);
    TCountingControl* band = New<TCountingControl>(nullptr);
    band->SetBounds(5, 7, 1, 1);
    TRpBandSize* size = New<TRpBandSize>();
    EXPECT_EQ(size->Length(), 20);
    EXPECT_EQ(size->NativeWidth(), 40);
    // Pixel sizes depend on the resolution, so it is set before the band is attached and the sizes
    // are written.
    size->SetResolution(96);
    size->SetParent(band);
    size->SetWidth(190);    // mm: 718.1 px
    size->SetHeight(6.35L); // mm: 24 px
    EXPECT_EQ(band->Left(), 5);
    EXPECT_EQ(band->Top(), 7);
    // 190 mm is 1900 native units, and 1900 * 96 / 254 = 718.1, so 718. The height, 63.5 * 96 /
    // 254, is exactly 24. The band's position stays as it was.
    EXPECT_EQ(band->Width(), 718);
    EXPECT_EQ(band->Height(), 24);
    // The flag must be down again once the setters have returned.
    EXPECT_FALSE(size->ParentUpdating());
    size->SetUnits(Inches);
    // Changing units converts only what is shown: the stored 63.5 native units are 63.5 / 254 =
    // 0.25 inch.
    EXPECT_NEAR(double(size->Height()), 0.25, 1e-12);
    size->Free();
    band->Free();
}

TEST(RpFrame, PropertiesNotifyTheParent) {
    TCountingControl* parent = New<TCountingControl>(nullptr);
    TRpFrame* frame = New<TRpFrame>();
    EXPECT_EQ(frame->Color(), clBlack);
    EXPECT_EQ(frame->Style(), psSolid);
    EXPECT_EQ(frame->Width(), 1);
    EXPECT_FALSE(frame->AnyFrame());
    frame->SetParent(parent);
    EXPECT_EQ(parent->Invalidations, 0);  // writing the parent only stores it
    frame->SetColor(clBlue);
    frame->SetStyle(psDash);
    frame->SetWidth(2);
    // One repaint request for each of the three property changes.
    EXPECT_EQ(parent->Invalidations, 3);
    for (int side = 0; side < 4; ++side) {
        // A new frame for each side proves that this side alone makes AnyFrame true. These frames
        // have no parent, so the count above does not move.
        TRpFrame* f = New<TRpFrame>();
        f->SetSide(side, true);
        EXPECT_TRUE(f->AnyFrame()) << side;
        EXPECT_TRUE(f->GetSide(side));
        f->Free();
    }
    frame->SetDrawLeft(true);
    EXPECT_EQ(parent->Invalidations, 4);
    EXPECT_TRUE(frame->DrawLeft());
    EXPECT_TRUE(frame->AnyFrame());
    frame->Free();
    parent->Free();
}

TEST(RpFrame, ThicknessAndPainting) {
    TRpFrame* frame = New<TRpFrame>();
    struct Case {
        int width;
        int ppi;
        int thickness;
    } cases[] = {{1, 600, 8}, {1, 96, 1}, {1, 72, 1}, {1, 10, 1}, {2, 96, 3}, {3, 96, 4}, {0, 600, 0}, {-1, 600, 1}};
    // Thickness takes pixels per native unit. The width acts as points of 1/72 inch: 1 at 600 per
    // inch is 8.33, so 8, and 2 at 96 is 2.67, so 3. A line that would round to nothing still gets
    // one pixel; only width 0 gives 0.
    for (const Case& c : cases) {
        frame->SetWidth(c.width);
        EXPECT_EQ(frame->Thickness(Extended(c.ppi) / 254), c.thickness) << c.width << " @ " << c.ppi;
    }

    TBitmap bmp;
    bmp.SetSize(40, 30);
    TCanvas* canvas = bmp.Canvas();
    frame->SetWidth(2);  // 3 px at 96 per inch
    frame->SetColor(clRed);
    frame->SetDrawTop(true);
    frame->SetDrawRight(true);
    // The rectangle's right and bottom edges are exclusive and the lines lie inside it: the
    // 3-pixel top line covers rows 5 to 7, the right one columns 32 to 34.
    frame->PaintIt(canvas, TRect(5, 5, 35, 25), 96.0L / 254, 96.0L / 254);
    EXPECT_EQ(canvas->Pixels(10, 5), clRed);
    EXPECT_EQ(canvas->Pixels(10, 7), clRed);
    EXPECT_EQ(canvas->Pixels(10, 8), clWhite);
    EXPECT_EQ(canvas->Pixels(34, 20), clRed);
    EXPECT_EQ(canvas->Pixels(32, 20), clRed);
    EXPECT_EQ(canvas->Pixels(31, 20), clWhite);
    EXPECT_EQ(canvas->Pixels(5, 20), clWhite);   // left side off
    EXPECT_EQ(canvas->Pixels(10, 24), clWhite);  // bottom side off
    // Painting leaves its own pen and brush settings on the canvas, so a caller that draws
    // afterwards has to set what it needs.
    EXPECT_EQ(canvas->Brush()->Style(), bsClear);
    EXPECT_EQ(canvas->Pen()->Width(), 1);
    EXPECT_EQ(canvas->Pen()->Color(), clRed);

    // Width 0 draws nothing.
    TBitmap blank;
    blank.SetSize(20, 20);
    // With the top and right sides still on from before, all four sides are now enabled, so only
    // the zero width can keep the bitmap white.
    frame->SetWidth(0);
    frame->SetDrawLeft(true);
    frame->SetDrawBottom(true);
    frame->PaintIt(blank.Canvas(), TRect(0, 0, 20, 20), 600.0L / 254, 600.0L / 254);
    for (int x : {0, 10, 19})
        for (int y : {0, 10, 19}) EXPECT_EQ(blank.Canvas()->Pixels(x, y), clWhite) << x << "," << y;
    frame->Free();
}

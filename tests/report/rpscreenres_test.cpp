// A report's pages are the paper in the screen's logical pixels. The program draws in logical
// pixels (96 to the inch) and leaves the device's pixels to the painter, so the report's
// screen-resolution adjustment is 1 whatever the device pixel ratio: a report made with the window
// system scaling by two, or on a screen of a larger logical resolution, has pages of the same size
// with its texts in the same places. Each run is a process of its own (the ratio is the
// application's from its start), started from this test.
#include "report/rplabels.h"
#include "report/rpreport.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "support/report_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

// The page's size in logical pixels (the size its metafile was given), the
// reference point of the label's text, the screen's logical resolution and its device pixel ratio.
struct TScreenResFiguresVz {
    int Width = 0, Height = 0, TextX = 0, TextY = 0, Dpi = 0;
    double Ratio = 0;
    bool Read(const QString& Line) {
        const QStringList f = Line.split(u' ');
        if (f.size() != 7 || f[0] != u"figures") return false;
        Width = f[1].toInt(), Height = f[2].toInt(), TextX = f[3].toInt(), TextY = f[4].toInt();
        Dpi = f[5].toInt(), Ratio = f[6].toDouble();
        return true;
    }
};

// An A5 page with one label at 20 mm from the left and 30 mm from the top, printed once.
TScreenResFiguresVz ScreenResReport() {
    TOwned<TComponent> root = NewOwned<TComponent>(nullptr);
    TRpReport* report = NewReportOnA5(root.get());
    TRpBand* detail = report->CreateBand(rbDetail);
    detail->SetNativeHeight(200);
    auto* label = New<TRpLabel>(root.get());
    label->SetParent(detail);
    label->Size()->SetUnits(Native);
    label->Size()->SetLeft(100);
    label->Size()->SetTop(200);
    label->Size()->SetWidth(600);
    label->Size()->SetHeight(80);
    label->SetCaption(u"Метка"_S);
    bool once = false;
    report->OnNeedData = [&once](TObject*, bool& More) {
        More = !once;
        once = true;
    };
    report->Prepare();
    TOwned<TMetafile> page(report->RpPrinter()->GetPage(1));
    TScreenResFiguresVz f;
    const int dpi = Screen->PixelsPerInch();
    f.Width = page->Width();
    f.Height = page->Height();
    EnumEnhMetaFile(page->Data(), [&f](const TEnhMetaRecord& R) {
        TEnhMetaText t;
        if (!DecodeExtTextOutW(R, t)) return true;
        f.TextX = t.Reference.X;
        f.TextY = t.Reference.Y;
        return false;
    });
    f.Dpi = dpi;
    f.Ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    return f;
}

// This test's program run again with Env added, answering with its figures.
TScreenResFiguresVz ScreenResRun(const QStringList& Env) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"SDELKA_TEST_SHARD"_S);
    env.insert(u"SDELKA_SCREENRES_FIGURES"_S, u"1"_S);
    for (const QString& v : Env) env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=RpScreenRes.*"_S});
    TScreenResFiguresVz f;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "the run with " << Env.join(u' ').toStdString() << " did not end";
        p.kill();
        return f;
    }
    bool read = false;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        read = read || f.Read(line.trimmed());
    EXPECT_TRUE(read) << "the run with " << Env.join(u' ').toStdString() << " said: "
                      << p.readAllStandardError().left(2000).toStdString();
    return f;
}

}  // namespace

TEST(RpScreenRes, APageKeepsItsLogicalSizeAndPlacesAtAnyDevicePixelRatio) {
    const TScreenResFiguresVz here = ScreenResReport();
    if (qEnvironmentVariableIsSet("SDELKA_SCREENRES_FIGURES")) {
        std::printf("figures %d %d %d %d %d %g\n", here.Width, here.Height, here.TextX, here.TextY, here.Dpi,
                    here.Ratio);
        std::fflush(stdout);
        return;
    }
    ASSERT_EQ(here.Ratio, 1.0);
    // A5 at the screen's resolution; the label's text starts inside its box, 10 + 20 mm down.
    EXPECT_EQ(here.Width, std::lround(1480 * here.Dpi / 254.0));
    EXPECT_EQ(here.Height, std::lround(2100 * here.Dpi / 254.0));
    EXPECT_NEAR(here.TextX, 200 * here.Dpi / 254.0, 3);
    EXPECT_GE(here.TextY, std::lround(300 * here.Dpi / 254.0));

    // The window system scaling by two: the same page, the same places.
    const TScreenResFiguresVz doubled = ScreenResRun({u"QT_SCALE_FACTOR=2"_S});
    EXPECT_EQ(doubled.Ratio, 2.0);
    EXPECT_EQ(doubled.Dpi, here.Dpi);
    EXPECT_EQ(doubled.Width, here.Width);
    EXPECT_EQ(doubled.Height, here.Height);
    EXPECT_EQ(doubled.TextX, here.TextX);
    EXPECT_EQ(doubled.TextY, here.TextY);

    // A screen of a larger logical resolution (144 per inch over the base 96) reaches the program
    // as a device pixel ratio of 1.5: again the same page and places.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(u"screens.json"_S);
    QFile json(config);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1200, "height": 900,)"
               R"( "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}]})");
    json.close();
    const TScreenResFiguresVz larger = ScreenResRun({u"QT_QPA_PLATFORM=offscreen:configfile="_S + config});
    EXPECT_EQ(larger.Ratio, 1.5);
    EXPECT_EQ(larger.Dpi, here.Dpi);
    EXPECT_EQ(larger.Width, here.Width);
    EXPECT_EQ(larger.Height, here.Height);
    EXPECT_EQ(larger.TextX, here.TextX);
    EXPECT_EQ(larger.TextY, here.TextY);
}

// The pages of a report do not depend on how its texts are measured: one measuring context per font
// kept for the run gives the same page stream, byte for byte, as a fresh context for every measure;
// the widths a run keeps stay each text's own; and only a run keeps anything: the font states a
// layout passes through while it is built make no measuring context and no cache of widths.
#include "report/rpreport.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "report/rpdbtexts.h"
#include "report/rplabels.h"
#include "report/rppages.h"
#include "support/report_page.h"
#include "rpprintables_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

// A grouped report of 120 records on A5 pages: left, right-aligned and centred fields, auto-sized
// and word-wrapped texts, money under a mask, group sums in a bold font, page numbers.
std::vector<QByteArray> MeasuredPages(bool Shared) {
    TCustomRpReport::SetSharedMeasuring(Shared);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"SHOP"_s, ftString, 40);
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 60);
    Data->FieldDefs()->Add(u"QTY"_s, ftInteger);
    Data->FieldDefs()->Add(u"PRICE"_s, ftFloat);
    Data->CreateDataSet();
    for (int i = 0; i < 120; ++i)
        Data->AppendRecord({u"Участок %1"_s.arg(i / 25 + 1),
                            i % 9 == 0 ? u"Сборка узла с длинным названием, которое переносится на строки №%1"_s.arg(i)
                                       : u"Рабочий Пётр №%1"_s.arg(i * 7 % 101),
                            i % 7 + 1, (i % 13) * 12.5 + 3});
    Data->First();

    TRpReport* Report = NewReportOnA5(Root.get());
    Report->SetDataSet(Data);
    auto Place = [](TRpPrintable* P, int Left, int Width, int Height = 40) {
        P->Size()->SetUnits(Native);
        P->Size()->SetLeft(Left);
        P->Size()->SetTop(0);
        P->Size()->SetWidth(Width);
        P->Size()->SetHeight(Height);
    };
    auto Band = [&](TRpBandType T, int Height = 50) {
        TRpBand* B = Report->CreateBand(T);
        B->SetNativeHeight(Height);
        return B;
    };
    auto Expr = [&](TRpCustomBand* B, const QString& E, int Left, int Width, TAlignment A = taLeftJustify,
                    const QString& Mask = {}) {
        auto X = New<TRpExpr>(Root.get());
        X->SetParent(B);
        Place(X, Left, Width);
        X->SetExpression(E);
        X->SetAlignment(A);
        X->SetMask(Mask);
        return X;
    };
    auto Title = New<TRpLabel>(Root.get());
    TRpBand* Header = Band(rbPageHeader);
    Title->SetParent(Header);
    Place(Title, 0, 1280);
    Title->SetAlignment(taCenter);
    Title->SetCaption(u"Выработка по участкам"_s);
    auto G = New<TRpGroup>(Root.get());
    G->SetParent(Report);
    G->SetNativeHeight(50);
    G->SetExpression(u"SHOP"_s);
    Expr(G, u"SHOP"_s, 0, 600);
    TRpBand* D = Band(rbDetail);
    auto Name = New<TRpDBText>(Root.get());
    Name->SetParent(D);
    Place(Name, 0, 500);
    Name->SetAutoSize(false);
    Name->SetWordWrap(true);
    Name->SetAutoStretch(true);
    Name->SetDataSet(Data);
    Name->SetDataField(u"NAME"_s);
    Expr(D, u"QTY"_s, 520, 150, taRightJustify);
    Expr(D, u"PRICE"_s, 690, 250, taCenter, u"#,##0.00"_s);
    Expr(D, u"QTY*PRICE"_s, 960, 300, taRightJustify, u"#,##0.00"_s);
    TRpBand* Foot = Band(rbGroupFooter);
    auto Sum = Expr(Foot, u"'Итого: '+FORMATNUMERIC('#,##0.00',SUM(QTY*PRICE))"_s, 500, 760, taRightJustify);
    Sum->SetResetAfterPrint(true);
    Sum->Font()->SetStyle({fsBold});
    G->SetFooterBand(Foot);
    Expr(Band(rbPageFooter), u"'Страница '+STR(PAGENUMBER)"_s, 0, 1280, taRightJustify);

    Report->Prepare();
    TRpPageList* List = Report->RpPrinter()->PageList();
    std::vector<QByteArray> R;
    for (int i = 1; i <= List->PageCount(); ++i) R.push_back(List->GetPage(i).value_or(QByteArray()));
    TCustomRpReport::SetSharedMeasuring(true);
    return R;
}

TEST(RpMeasuring, SharedMeasuringContextsLeaveThePageStreamByteForByte) {
    const std::vector<QByteArray> Reference = MeasuredPages(false);
    const std::vector<QByteArray> Shared = MeasuredPages(true);
    ASSERT_GE(Reference.size(), 3u);
    ASSERT_EQ(Shared.size(), Reference.size());
    for (size_t i = 0; i < Reference.size(); ++i) EXPECT_EQ(Shared[i], Reference[i]) << "page " << i + 1;
}

// The pages and the controls' boxes after a run over fitted texts of each kind: aligned left,
// right and centred, opaque on white or on a colour, transparent, in a box lower than its line,
// with values that are now one line, now empty, now broken over two lines (which take the general
// way between records that take the fitted one). Measured by a fresh
// context each time (General), no width is known at the page's resolution, and every text takes
// the general way of laying out lines.
struct TFittedRun {
    std::vector<QByteArray> Pages;
    std::vector<std::array<int, 4>> Boxes;
};
TFittedRun FittedRun(bool General) {
    TCustomRpReport::SetSharedMeasuring(!General);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 60);
    Data->FieldDefs()->Add(u"NOTE"_s, ftString, 60);
    Data->FieldDefs()->Add(u"PRICE"_s, ftFloat);
    Data->CreateDataSet();
    for (int i = 0; i < 150; ++i) {
        const String Name = u"Рабочий Пётр №%1"_s.arg(i * 7919 % 1000);
        // (a note is transparent: an opaque text of no line or of two fills its box before the
        // page has its font, which a fresh context's measure would select first)
        String Note = i % 17 == 5 ? String() : Name;
        if (i % 23 == 7) Note += u"\r\nвторая строка"_s;
        Data->AppendRecord({Name, Note, (i * 7919 % 100000) / 100.0});
    }
    Data->First();
    TRpReport* Report = NewReportOnA5(Root.get());
    Report->SetDataSet(Data);
    TRpBand* D = Report->CreateBand(rbDetail);
    D->SetNativeHeight(50);
    struct TKind {
        const char16_t* Expression;
        TAlignment Alignment;
        bool Transparent;
        TColor Color;
        int Height;
    };
    const TKind Kinds[] = {
        {u"NAME", taLeftJustify, false, TColor(0xFFFFFF), 40},
        {u"PRICE", taRightJustify, false, TColor(0xFFFFFF), 40},
        {u"NOTE", taCenter, true, TColor(0xFFFFFF), 40},
        {u"PRICE", taRightJustify, true, TColor(0xFFFFFF), 40},
        {u"PRICE*3", taCenter, false, TColor(0xC0FFC0), 40},
        {u"NAME", taRightJustify, false, TColor(0xFFC0C0), 10},
    };
    std::vector<TRpExpr*> Texts;
    int Left = 0;
    for (const TKind& K : Kinds) {
        auto X = New<TRpExpr>(Root.get());
        X->SetParent(D);
        X->Size()->SetUnits(Native);
        X->Size()->SetLeft(Left);
        X->Size()->SetTop(0);
        X->Size()->SetWidth(200);
        X->Size()->SetHeight(K.Height);
        X->SetExpression(String::fromUtf16(K.Expression));
        X->SetAlignment(K.Alignment);
        X->SetTransparent(K.Transparent);
        X->SetColor(K.Color);
        if (String::fromUtf16(K.Expression).startsWith(u"PRICE"_s)) X->SetMask(u"#,##0.00"_s);
        Texts.push_back(X);
        Left += 210;
    }
    Report->Prepare();
    TFittedRun R;
    TRpPageList* List = Report->RpPrinter()->PageList();
    for (int i = 1; i <= List->PageCount(); ++i) R.Pages.push_back(List->GetPage(i).value_or(QByteArray()));
    for (TRpExpr* X : Texts) R.Boxes.push_back({X->Left(), X->Top(), X->Width(), X->Height()});
    TCustomRpReport::SetSharedMeasuring(true);
    return R;
}

TEST(RpMeasuring, AFittedLineLeavesThePagesAndBoxesTheGeneralLayoutLeaves) {
    const TFittedRun General = FittedRun(true);
    const TFittedRun Fitted = FittedRun(false);
    ASSERT_GE(General.Pages.size(), 2u);
    ASSERT_EQ(Fitted.Pages.size(), General.Pages.size());
    for (size_t i = 0; i < General.Pages.size(); ++i) EXPECT_EQ(Fitted.Pages[i], General.Pages[i]) << "page " << i + 1;
    EXPECT_EQ(Fitted.Boxes, General.Boxes);
    int Texts = 0;
    for (const QByteArray& P : Fitted.Pages) Texts += int(MetafileTextRecords(P).size());
    EXPECT_GT(Texts, 150 * 5);
}

// An auto-sized text centred in its box over many records whose texts differ in width: each record
// is centred in the box the text was placed in, not in the box the record before was fitted to
// (where each halving of a difference in width would round, and the text wander off its place).
TEST(RpMeasuring, ACentredTextStaysCentredInItsPlacedBoxOverManyRecords) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 60);
    Data->CreateDataSet();
    constexpr int Records = 400;
    for (int i = 0; i < Records; ++i) {
        String Name;
        for (int k = 0; k < int(unsigned(i) * 2654435761u % 13) + 1; ++k) Name += (i + k) % 3 ? u'i' : u'Ш';
        Data->AppendRecord({Name});
    }
    Data->First();
    TRpReport* Report = NewReportOnA5(Root.get());
    Report->SetDataSet(Data);
    TRpBand* D = Report->CreateBand(rbDetail);
    D->SetNativeHeight(50);
    auto X = New<TRpExpr>(Root.get());
    X->SetParent(D);
    X->Size()->SetUnits(Native);
    X->Size()->SetLeft(200);
    X->Size()->SetTop(0);
    X->Size()->SetWidth(701);
    X->Size()->SetHeight(40);
    X->SetExpression(u"NAME"_s);
    X->SetAlignment(taCenter);
    Report->Prepare();
    TRpPageList* List = Report->RpPrinter()->PageList();
    // the box's middle in pixels of 96 an inch, the page's left margin of 10 mm included
    const double Middle = (100 + 200 + 701 / 2.0) * 96 / 254;
    int Texts = 0;
    double Farthest = 0;
    for (int i = 1; i <= List->PageCount(); ++i)
        for (const TEnhMetaText& T : MetafileTextRecords(List->GetPage(i).value_or(QByteArray()))) {
            ++Texts;
            Farthest = std::max(Farthest, std::abs(T.Reference.X - Middle));
        }
    EXPECT_EQ(Texts, Records);
    EXPECT_LE(Farthest, 1.5);
}

// A fitted text's bounds as the run's handlers see them between records and the text ends with,
// over a run that moves the text midway (by its control's top, then by its size's left), on each
// way of fitting (General: every text laid out the general way). FailAt: the record whose handler
// raises, ending the run (0: none).
struct TBoxesSeen {
    std::vector<std::array<int, 4>> Seen;
    std::array<int, 4> Last{};
    std::vector<QByteArray> Pages;
    int Resized = 0;
};
TBoxesSeen BoxesSeen(bool General, int FailAt) {
    TCustomRpReport::SetSharedMeasuring(!General);
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"NAME"_s, ftString, 60);
    Data->CreateDataSet();
    for (int i = 0; i < 90; ++i) Data->AppendRecord({u"Слесарь %1"_s.arg(QString(i * 7 % 11 + 1, u'Ш'))});
    Data->First();
    TRpReport* Report = NewReportOnA5(Root.get());
    Report->SetDataSet(Data);
    TRpBand* D = Report->CreateBand(rbDetail);
    D->SetNativeHeight(50);
    std::array<TRpExpr*, 2> Texts{};
    for (int k = 0; k < 2; ++k) {
        auto X = New<TRpExpr>(Root.get());
        X->SetParent(D);
        X->Size()->SetUnits(Native);
        X->Size()->SetLeft(100 + 700 * k);
        X->Size()->SetTop(0);
        X->Size()->SetWidth(600);
        X->Size()->SetHeight(40);
        X->SetExpression(u"NAME"_s);
        X->SetAlignment(k ? taCenter : taRightJustify);
        Texts[size_t(k)] = X;
    }
    TBoxesSeen R;
    TRpExpr* X = Texts[0];
    int Record = 0;
    D->BeforePrint = [&](TObject*, bool&) {
        ++Record;
        R.Seen.push_back({X->Left(), X->Top(), X->Width(), X->Height()});
        const TRpPrintableSize::TPixelBounds Shown = X->Size()->PixelBounds();
        R.Seen.push_back({Shown.Left, Shown.Top, Shown.Width, Shown.Height});
        if (Record == 30) X->SetTop(X->Top() + 3);
        if (Record == 50) X->Size()->SetLeft(X->Size()->Left() + 40);
        if (Record == FailAt) throw Exception(u"stop"_s);
    };
    Texts[1]->OnResize = [&](TObject*) { ++R.Resized; };
    try {
        Report->Prepare();
    } catch (...) {
    }
    R.Last = {X->Left(), X->Top(), X->Width(), X->Height()};
    TRpPageList* List = Report->RpPrinter()->PageList();
    for (int i = 1; i <= List->PageCount(); ++i) R.Pages.push_back(List->GetPage(i).value_or(QByteArray()));
    TCustomRpReport::SetSharedMeasuring(true);
    return R;
}

// During a run the fitted way keeps a text's box as values and tells its control once: whatever
// asks for the text's bounds between records (a handler, a band laying its children out) and
// whatever moves the text midway sees and leaves the bounds the general way does, a run that
// fails midway included, and a text whose resize is watched is told of every fit.
TEST(RpMeasuring, AFittedTextsBoundsAreItsOwnBetweenRecordsAndAfterTheRun) {
    for (const int FailAt : {0, 70}) {
        const TBoxesSeen General = BoxesSeen(true, FailAt);
        const TBoxesSeen Fitted = BoxesSeen(false, FailAt);
        ASSERT_EQ(General.Seen.size(), size_t(FailAt ? 2 * FailAt : 2 * 90)) << FailAt;
        EXPECT_EQ(Fitted.Seen, General.Seen) << FailAt;
        EXPECT_EQ(Fitted.Last, General.Last) << FailAt;
        EXPECT_EQ(Fitted.Resized, General.Resized) << FailAt;
        EXPECT_GT(General.Resized, 10) << FailAt;
        if (!FailAt) {
            ASSERT_GE(General.Pages.size(), 2u);
            EXPECT_EQ(Fitted.Pages, General.Pages);
        }
    }
}

// Runs Measure inside a run of Report: its one detail band prints once, and Measure runs when the
// band is asked whether it prints.
void DuringRun(TRpReport* Report, const std::function<void()>& Measure) {
    TRpBand* D = Report->CreateBand(rbDetail);
    bool Done = false;
    D->BeforePrint = [&](TObject*, bool&) {
        if (Done) return;
        Done = true;
        Measure();
    };
    Report->Prepare();
    D->BeforePrint = {};
    EXPECT_TRUE(Done);
}

// Far more texts than the known widths hold, the repeating ones among texts met once, short and
// long ones (a slot keeps a short text in itself and a long one apart) taking each other's slots:
// every width the report answers in a run is the text's own, whichever texts took the slots before.
TEST(RpMeasuring, KnownWidthsStayTheirTextsOwnPastTheirRoom) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    TOwned<TFont> F = NewOwned<TFont>();
    F->SetName(u"Arial"_s);
    F->SetSize(10);
    TRpReport::SetSharedMeasuring(false);
    std::vector<int> Own;
    auto TextOf = [](int i) {
        switch (i % 5) {
            case 0: return u"%1,%2"_s.arg(i * 7919 % 1000003).arg(i % 100, 2, 10, QLatin1Char('0'));
            // 22 to 26 characters, about the longest a slot keeps in itself
            case 1: return u"Сборочный участок, № %1"_s.arg(i % 99991);
            // long texts met once, the same for their first 40 characters
            case 2: return u"Слесарь механосборочных работ, участок %1"_s.arg(i);
            default: return u"Рабочий №%1"_s.arg(i % 97);
        }
    };
    constexpr int N = 40000;
    for (int i = 0; i < N; i += 37) Own.push_back(R->TextWidth(F.get(), TextOf(i)));
    TRpReport::SetSharedMeasuring(true);
    DuringRun(R, [&] {
        for (int i = 0; i < N; ++i) {
            const int W = R->TextWidth(F.get(), TextOf(i));
            if (i % 37 == 0) {
                ASSERT_EQ(W, Own[size_t(i / 37)]) << TextOf(i).toStdString();
            }
        }
    });
    EXPECT_EQ(R->MeasuredFonts(), (std::pair<int, int>(1, 1)));
}

// More texts that repeat than the known widths first hold (a factory's workers over a long run),
// asked for round after round in an order that moves: the texts put out make the room grow, and
// every width answered before, while and after it grows is the text's own.
TEST(RpMeasuring, KnownWidthsStayTheirTextsOwnWhileTheirRoomGrows) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    TOwned<TFont> F = NewOwned<TFont>();
    F->SetName(u"Arial"_s);
    F->SetSize(10);
    constexpr int N = 18000;
    // short texts kept in their slots and long ones kept apart
    auto TextOf = [](int i) {
        return i % 3 ? u"Рабочий %1"_s.arg(i) : u"Слесарь механосборочных работ, табельный № %1"_s.arg(i);
    };
    TRpReport::SetSharedMeasuring(false);
    std::vector<int> Own;
    for (int i = 0; i < N; ++i) Own.push_back(R->TextWidth(F.get(), TextOf(i)));
    TRpReport::SetSharedMeasuring(true);
    DuringRun(R, [&] {
        for (const int Step : {1, 7919, 1, 104729}) {
            for (int k = 0; k < N; ++k) {
                const int i = int((long long)k * Step % N);
                ASSERT_EQ(R->TextWidth(F.get(), TextOf(i)), Own[size_t(i)]) << TextOf(i).toStdString();
            }
        }
    });
}

// The screen and report threads measure at once through the report's widths while it runs: four
// threads asking for the same texts in one font, and taking each other's slots, each get every
// text's own width.
TEST(RpMeasuring, ThreadsMeasuringAtOnceGetTheirTextsOwnWidths) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    auto MakeFont = [] {
        TOwned<TFont> F = NewOwned<TFont>();
        F->SetName(u"Arial"_s);
        F->SetSize(10);
        return F;
    };
    TOwned<TFont> F = MakeFont();
    auto TextOf = [](int i) {
        return i % 3 ? u"Рабочий %1 участка %2"_s.arg(i % 20011).arg(i % 7) : u"Длинное имя работника цеха номер %1"_s.arg(i % 9973);
    };
    constexpr int N = 30000, Threads = 4;
    std::vector<int> Own;
    TRpReport::SetSharedMeasuring(false);
    for (int i = 0; i < N; ++i) Own.push_back(R->TextWidth(F.get(), TextOf(i)));
    TRpReport::SetSharedMeasuring(true);
    std::atomic<int> Wrong{0};
    DuringRun(R, [&] {
        std::vector<std::thread> Workers;
        for (int t = 0; t < Threads; ++t)
            Workers.emplace_back([&, t] {
                TOwned<TFont> Mine = MakeFont();
                for (int k = 0; k < N; ++k) {
                    const int i = (k * 7 + t * 7919) % N;
                    if (R->TextWidth(Mine.get(), TextOf(i)) != Own[size_t(i)]) ++Wrong;
                }
            });
        for (std::thread& W : Workers) W.join();
    });
    EXPECT_EQ(Wrong, 0);
}

// Labels built as a layout builds them, each font set step by step (name, size, style: a state
// met on the way at each step) keep no measuring context and no cache of widths; a run keeps one
// of each for every font it measures, and measures as the layout did.
TEST(RpMeasuring, ALayoutsFontStatesKeepNothingARunKeepsItsFonts) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    TRpBand* Header = R->CreateBand(rbPageHeader);
    Header->SetNativeHeight(100);
    std::vector<TRpLabel*> Labels;
    for (int i = 0; i < 12; ++i) {
        auto L = New<TRpLabel>(Root.get());
        L->SetParent(Header);
        L->SetCaption(u"Итого по участку %1"_s.arg(i));
        L->SetParentFont(false);
        for (int Size = 6; Size <= 6 + i; ++Size) L->Font()->SetSize(Size);
        L->Font()->SetName(i % 2 ? u"Arial"_s : u"Courier New"_s);
        L->Font()->SetStyle(i % 3 ? TFontStyles{fsBold} : TFontStyles{});
        // the layout's last word: two fonts in all
        L->Font()->SetName(u"Arial"_s);
        L->Font()->SetSize(i % 2 ? 9 : 11);
        L->Font()->SetStyle(i % 2 ? TFontStyles{fsBold} : TFontStyles{});
        Labels.push_back(L);
    }
    EXPECT_EQ(R->MeasuredFonts(), (std::pair<int, int>(0, 0)));
    std::vector<int> Built;
    for (TRpLabel* L : Labels) Built.push_back(R->TextWidth(L->Font(), L->Caption()));
    EXPECT_EQ(R->MeasuredFonts(), (std::pair<int, int>(0, 0)));

    std::vector<int> InRun;
    DuringRun(R, [&] {
        for (TRpLabel* L : Labels) InRun.push_back(R->TextWidth(L->Font(), L->Caption()));
    });
    EXPECT_EQ(InRun, Built);
    // the labels' two fonts (and the report's own, which measures nothing it prints here but its
    // line height may be asked)
    const auto [Fonts, Caches] = R->MeasuredFonts();
    EXPECT_EQ(Caches, 2);
    EXPECT_LE(Fonts, 3);
}

// A font changed between two texts of a run (a size or a style set by a print handler, a name, a
// font assigned from another) measures as it is now, not as it was for the text before; so does a
// font made where the one measured last was freed (most often at the same address).
TEST(RpMeasuring, AFontChangedBetweenTextsMeasuresAsItIsNow) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    struct TState {
        const char* Name;
        int Size;
        bool Bold;
    };
    const TState States[] = {{"Arial", 10, false}, {"Arial", 14, false}, {"Arial", 14, true},
                             {"Times New Roman", 14, true}, {"Arial", 10, false}};
    auto Apply = [](TFont* F, const TState& S) {
        F->SetName(QString::fromLatin1(S.Name));
        F->SetSize(S.Size);
        F->SetStyle(S.Bold ? TFontStyles{fsBold} : TFontStyles{});
    };
    const String Texts[] = {u"Итого по участку 12"_s, u"1 234,56"_s};
    // each state's widths outside a run, from a font of its own
    std::vector<int> Own;
    for (const TState& S : States) {
        TOwned<TFont> F = NewOwned<TFont>();
        Apply(F.get(), S);
        for (const String& T : Texts) Own.push_back(R->TextWidth(F.get(), T));
    }
    TOwned<TFont> Default = NewOwned<TFont>();
    std::vector<int> DefaultOwn;
    for (const String& T : Texts) DefaultOwn.push_back(R->TextWidth(Default.get(), T));
    ASSERT_NE(Own[0], Own[2]);  // the states measure apart
    ASSERT_NE(Own[2], Own[4]);

    DuringRun(R, [&] {
        TOwned<TFont> F = NewOwned<TFont>();
        for (size_t s = 0; s < std::size(States); ++s) {
            Apply(F.get(), States[s]);
            for (size_t t = 0; t < std::size(Texts); ++t)
                EXPECT_EQ(R->TextWidth(F.get(), Texts[t]), Own[s * std::size(Texts) + t]) << "state " << s;
        }
        // the font takes another's values whole
        TOwned<TFont> Other = NewOwned<TFont>();
        Apply(Other.get(), States[3]);
        F->Assign(Other.get());
        EXPECT_EQ(R->TextWidth(F.get(), Texts[0]), Own[3 * std::size(Texts)]);
        // one changed inside an update, before its update ends
        F->BeginUpdate();
        F->SetSize(States[1].Size);
        F->SetStyle(TFontStyles{});
        F->SetName(u"Arial"_s);
        EXPECT_EQ(R->TextWidth(F.get(), Texts[0]), Own[1 * std::size(Texts)]);
        F->EndUpdate();
        // a new font with the default values where the last one measured was freed
        Apply(F.get(), States[2]);
        EXPECT_EQ(R->TextWidth(F.get(), Texts[0]), Own[2 * std::size(Texts)]);
        F.reset();
        TOwned<TFont> Fresh = NewOwned<TFont>();
        for (size_t t = 0; t < std::size(Texts); ++t) EXPECT_EQ(R->TextWidth(Fresh.get(), Texts[t]), DefaultOwn[t]);
    });
}

// Numbers are measured in a run by their characters' advances, without a shaping: in every font a
// report is likely to use, plain and bold, each width is the one the text's shaping gives outside
// a run.
TEST(RpMeasuring, NumbersMeasureAsTheirShapedTexts) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* R = NewReportOnA5(Root.get());
    std::vector<TOwned<TFont>> Owned;
    std::vector<TFont*> Fonts;
    for (const char* Name : {"Arial", "Times New Roman", "Courier New", "MS Sans Serif", "Tahoma"})
        for (int Size : {8, 9, 11, 14})
            for (bool Bold : {false, true}) {
                TFont* F = Owned.emplace_back(NewOwned<TFont>()).get();
                F->SetName(QString::fromLatin1(Name));
                F->SetSize(Size);
                F->SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
                Fonts.push_back(F);
            }
    std::vector<String> Numbers = {u"0"_s, u"7"_s, u"11"_s, u"-1"_s, u"1 234,56"_s, u"1\u00A0234\u00A0567,89"_s,
                                   u"-98 765,4321"_s, u"31.12.2025"_s, u"12:30"_s, u"100%"_s, u"1/3"_s, u"+5"_s,
                                   u" 42 "_s, u"0,00"_s};
    for (int i = 0; i < 200; ++i) Numbers.push_back(u"%1,%2"_s.arg(i * 7919 % 1000003).arg(i % 100, 2, 10, QLatin1Char('0')));
    std::vector<int> Plain;
    for (TFont* F : Fonts)
        for (const String& N : Numbers) Plain.push_back(R->TextWidth(F, N));
    std::vector<int> InRun;
    DuringRun(R, [&] {
        for (TFont* F : Fonts)
            for (const String& N : Numbers) InRun.push_back(R->TextWidth(F, N));
    });
    ASSERT_EQ(InRun.size(), Plain.size());
    for (size_t i = 0; i < Plain.size(); ++i) {
        const TFont* F = Fonts[i / Numbers.size()];
        ASSERT_EQ(InRun[i], Plain[i]) << F->Name().toStdString() << ' ' << F->Size() << ' '
                                      << Numbers[i % Numbers.size()].toStdString();
    }
}

// A text gives the page's canvas its font unless the canvas has one alike, known without comparing
// while neither font changed: each text finds its own font on the canvas when it prints, whichever
// font changed between texts (the text's own, the canvas's by a change of its values or by an
// assignment). A canvas font of another resolution (which an assignment does not take) is never
// alike: it is given the text's font for every text, as it always was.
TEST(RpMeasuring, ATextFindsItsOwnFontOnTheCanvasWhateverChangedBetweenTexts) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    auto Data = New<TTestTableDataSet>(Root.get());
    Data->FieldDefs()->Add(u"N"_s, ftInteger);
    Data->CreateDataSet();
    for (int i = 0; i < 40; ++i) Data->AppendRecord({i + 1});
    Data->First();
    TRpReport* R = NewReportOnA5(Root.get());
    R->SetDataSet(Data);
    TRpBand* D = R->CreateBand(rbDetail);
    D->SetNativeHeight(60);
    std::vector<TRpExpr*> Texts;
    for (const int Left : {0, 400}) {
        auto X = New<TRpExpr>(Root.get());
        X->SetParent(D);
        X->Size()->SetUnits(Native);
        X->Size()->SetLeft(Left);
        X->Size()->SetTop(0);
        X->Size()->SetWidth(300);
        X->Size()->SetHeight(50);
        X->SetExpression(Left ? u"N*2"_s : u"N"_s);
        Texts.push_back(X);
    }
    // each print: whether the canvas had the text's font, and the canvas font's state
    std::vector<std::pair<bool, std::uint64_t>> Seen;
    for (TRpExpr* X : Texts) {
        X->OnPrint = [&, X](TObject*, String&) {
            TFont* Has = R->RpPrinter()->Canvas()->Font();
            TFont* F = X->Font();
            Seen.emplace_back(Has->Name() == F->Name() && Has->Height() == F->Height() && Has->Style() == F->Style() &&
                                  Has->Color() == F->Color(),
                              Has->StateNumber());
            switch (Seen.size()) {
                case 10: Texts[0]->Font()->SetSize(14); break;
                case 20: Has->SetSize(30); break;
                case 30: Texts[1]->Font()->Assign(Texts[0]->Font()); break;
                case 40: Has->SetStyle({fsItalic}); break;
                case 50:
                    Texts[0]->Font()->SetStyle({fsBold});
                    Texts[1]->Font()->SetName(u"Times New Roman"_s);
                    break;
                case 60: Has->SetPixelsPerInch(Has->PixelsPerInch() * 2); break;
                default: break;
            }
        };
    }
    R->Prepare();
    ASSERT_GE(Seen.size(), 80u);
    for (size_t i = 0; i < Seen.size(); ++i) {
        // (at another resolution the heights are apart)
        if (i < 60) EXPECT_TRUE(Seen[i].first) << "print " << i;
        // the two texts' fonts alike at first: the canvas keeps its font; another resolution: every
        // text assigns it
        if (i >= 1 && i < 9) EXPECT_EQ(Seen[i].second, Seen[i - 1].second) << "print " << i;
        if (i >= 60) EXPECT_NE(Seen[i].second, Seen[i - 1].second) << "print " << i;
    }
}

}  // namespace

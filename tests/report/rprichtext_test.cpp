#include "report/rprichtext.h"

#include "platform/gui/rtf.h"
#include "platform/testing/fakeprinter.h"
#include "report/rpexportfilter.h"
#include "platform/rtl/lists.h"
#include "rpprintables_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// RTF text in code page 1251: bytes above 127 as \'hh.
QByteArray Rtf1251(const String& Text) {
    QByteArray R;
    for (char c : StringToCodePage(Text, 1251)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 128)
            R += c;
        else
            R += "\\'" + QByteArray::number(u, 16);
    }
    return R;
}

// Paragraphs of Cyrillic text with a bold word in each.
QByteArray SampleRtf(int Paragraphs) {
    QByteArray R = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 1; i <= Paragraphs; ++i) {
        R += Rtf1251(QStringLiteral("Абзац %1: сдельная ").arg(i));
        R += "{\\b " + Rtf1251(u"оплата"_s) + "}";
        R += Rtf1251(u" за смену"_s) + "\\par ";
    }
    R += "}";
    return R;
}

// Every word printed on the pages, in order.
QStringList PrintedWords(TTestReport* R) {
    QStringList Words;
    for (size_t p = 0; p < R->Pages.size(); ++p)
        for (const String& T : R->PageStrings(int(p))) Words << T.split(u' ', Qt::SkipEmptyParts);
    return Words;
}

TEST(RpRichText, ContinuesAcrossPagesWithoutLosingACharacter) {
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(12)));
    const String Plain = DocumentPlainText(*R->RichEdit()->Document());
    R->SetAutoStretch(true);
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(100);  // a few lines per page
    F.Band->MaxExpansion = 50;
    F.Report->BeginDocument();
    R->Prepare();
    int Pages = 1;
    R->Print(0, 0);
    while (!R->PrintFinished() && Pages < 50) {
        F.Report->NewPage();
        F.Band->ResetExpansion();
        R->Print(0, 0);
        ++Pages;
    }
    R->Unprepare();
    F.Report->EndDocument();
    ASSERT_TRUE(R->PrintFinished());
    EXPECT_GT(Pages, 2);
    EXPECT_EQ(R->LastCharIndex(), DocumentTextLength(*R->RichEdit()->Document()));
    EXPECT_EQ(PrintedWords(F.Report), Plain.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts));
    // The bold word is a text run of its own.
    EXPECT_EQ(F.Report->PageStrings(0).at(1), u"оплата"_s);
}

// A step of 0 or less counts as 1: the text stretches, and a page that cannot take more ends the
// growing instead of looping for ever.
TEST(RpRichText, AStretchStepOfZeroOrLessStillEnds) {
    for (int Step : {0, -5}) {
        SCOPED_TRACE(Step);
        TPrintableFixture F;
        auto* R = F.Add<TRpCustomRichText>("Rich1");
        R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(6)));
        R->SetAutoStretch(true);
        R->SetYIncrement(Step);
        R->Size()->SetUnits(Native);
        R->Size()->SetWidth(1500);
        R->Size()->SetHeight(100);
        F.Band->MaxExpansion = 40;
        F.Report->BeginDocument();
        R->Prepare();
        R->Print(0, 0);
        EXPECT_FALSE(R->PrintFinished());
        EXPECT_GE(F.Band->Expansion, 39);  // grown in steps of one as far as the page allows
        EXPECT_LE(F.Band->Expansion, 40);
        R->Unprepare();
        F.Report->EndDocument();
    }
}

// A step of 1 or less grows the band to what the rest of the text needs in one measured step (a
// little more, never a step of its own per tenth of a millimetre), on a page with room for it all
// as on one with room for a part; a step of 50 keeps its steps.
TEST(RpRichText, AStepOfOneOrLessGrowsTheBandInOneMeasuredStep) {
    for (int Step : {1, 0}) {
        SCOPED_TRACE(Step);
        for (Extended Room : {5000, 300}) {
            SCOPED_TRACE(double(Room));
            TPrintableFixture F;
            auto* R = F.Add<TRpCustomRichText>("Rich1");
            R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(12)));
            R->SetAutoStretch(true);
            R->SetYIncrement(Step);
            R->Size()->SetUnits(Native);
            R->Size()->SetWidth(1500);
            R->Size()->SetHeight(100);
            F.Band->MaxExpansion = Room;
            F.Report->BeginDocument();
            R->Prepare();
            R->Print(0, 0);
            EXPECT_LE(F.Band->Growths, 2);
            if (Room > 1000) {
                EXPECT_TRUE(R->PrintFinished());
                EXPECT_EQ(R->LastCharIndex(), DocumentTextLength(*R->RichEdit()->Document()));
                EXPECT_LT(F.Band->Expansion, 1000);  // what the text needs, not the whole room
            } else {
                EXPECT_FALSE(R->PrintFinished());
                EXPECT_GE(F.Band->Expansion, Room - 1);  // as far as the page allows
                EXPECT_LE(F.Band->Expansion, Room);
            }
            R->Unprepare();
            F.Report->EndDocument();
        }
    }
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(12)));
    R->SetAutoStretch(true);
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(100);
    F.Band->MaxExpansion = 5000;
    F.Report->BeginDocument();
    R->Prepare();
    R->Print(0, 0);
    EXPECT_TRUE(R->PrintFinished());
    EXPECT_GT(F.Band->Growths, 2);
    EXPECT_EQ(F.Band->Expansion, 50 * F.Band->Growths);
    R->Unprepare();
    F.Report->EndDocument();
}

TEST(RpRichText, WithoutStretchPrintsWhatFitsAndFinishes) {
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(12)));
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(150);
    F.Report->BeginDocument();
    R->Prepare();
    R->Print(0, 0);
    EXPECT_TRUE(R->PrintFinished());
    F.Report->EndDocument();
    const QStringList Words = PrintedWords(F.Report);
    EXPECT_GT(Words.size(), 0);
    EXPECT_LT(Words.size(), 12 * 6);
}

// An exported rich text goes to the filter as a picture; a high-resolution export lays it out on
// the system printer (a document begun and abandoned), and tags the picture so.
class TPictureTags : public TRpExportFilter {
    SDELKA_CLASS(TPictureTags, TRpExportFilter)
public:
    TPictureTags() = default;
    std::vector<int> Tags;
    void AcceptGraphic(Extended, Extended, TControl* C) override { Tags.push_back(int(C->Tag())); }
};

TEST(RpRichText, AHighResolutionExportLaysTheTextOutOnTheSystemPrinter) {
    for (bool Hires : {false, true}) {
        SCOPED_TRACE(Hires);
        TFakePrinterScope Device;
        TPrintableFixture F;
        auto* R = F.Add<TRpCustomRichText>("Rich1");
        R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(2)));
        R->Size()->SetUnits(Native);
        R->Size()->SetWidth(1500);
        R->Size()->SetHeight(300);
        R->SetHiresExport(Hires);
        auto Filter = NewOwned<TPictureTags>();
        F.Report->IsExporting = true;
        F.Report->Filter = Filter.get();
        F.Report->BeginDocument();
        R->Prepare();
        R->Print(0, 0);
        F.Report->EndDocument();
        ASSERT_EQ(Filter->Tags.size(), 1u);
        EXPECT_EQ(Filter->Tags[0], Hires ? 12345 : 0);
        ASSERT_EQ(Device.Backend.Jobs.size(), Hires ? 1u : 0u);
        if (Hires) {
            EXPECT_TRUE(Device.Backend.Jobs[0].Aborted);
            EXPECT_TRUE(Device.Backend.Jobs[0].Sheets.empty() || Device.Backend.Jobs[0].Aborted);
        }
    }
}

TEST(RpRichText, BandThatCannotGrowAsksForAnotherPrint) {
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(12)));
    R->SetAutoStretch(true);
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(150);
    F.Report->BeginDocument();
    R->Prepare();
    R->Print(0, 0);
    EXPECT_FALSE(R->PrintFinished());
    EXPECT_GT(R->LastCharIndex(), 0);
    F.Report->EndDocument();
}

TEST(RpRichText, EmptyEditorFinishesAtOnceAndExpandedHeightFitsAll) {
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    F.Report->BeginDocument();
    R->Prepare();
    R->Print(0, 0);
    EXPECT_TRUE(R->PrintFinished());
    R->Unprepare();
    F.Report->EndDocument();
    EXPECT_TRUE(F.Report->PageStrings(0).empty());

    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(6)));
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(100);
    Extended H = 0;
    R->GetExpandedHeight(H);
    // Six lines of 10-point text need more than 100 native units (38 pixels).
    EXPECT_GT(H, 60);
    EXPECT_LT(H, 400);
}

TEST(RpRichText, TransparentIsOneFlagForAll) {
    TRpCustomRichText::SetTransparent(false);
    TOwned<TRpCustomRichText> A = NewOwned<TRpCustomRichText>(nullptr);
    A->SetTransparentProp(true);
    TOwned<TRpCustomRichText> B = NewOwned<TRpCustomRichText>(nullptr);
    EXPECT_TRUE(B->TransparentProp());
    TRpCustomRichText::SetTransparent(false);
    EXPECT_EQ(A->YIncrement(), 50);
    EXPECT_FALSE(A->AutoStretch());
    EXPECT_EQ(A->RichEdit()->Width(), A->Width() - 2);
}

}  // namespace

// The page printer is the report's, asked for at each print: between documents there is none, and
// a document that has ended has no page open. A rich text printed then draws nothing.
TEST(RpRichText, PrintsNothingWithoutAnOpenPage) {
    TPrintableFixture F;
    auto* R = F.Add<TRpCustomRichText>("Rich1");
    R->RichEdit()->LoadText(QString::fromLatin1(SampleRtf(2)));
    R->Size()->SetUnits(Native);
    R->Size()->SetWidth(1500);
    R->Size()->SetHeight(300);
    R->SetAutoStretch(true);
    F.Report->BeginDocument();
    R->Prepare();
    F.Report->EndDocument();
    R->Print(0, 0);  // no document
    F.Report->BeginDocument();
    F.Report->Printer()->EndDoc();
    R->Print(0, 0);  // a document ended
    Extended H = 0;
    R->GetExpandedHeight(H);  // measured on the screen's resolution instead
    EXPECT_GT(H, 0);
    F.Report->EndDocument();
    F.Report->BeginDocument();
    R->Print(0, 0);
    R->Unprepare();
    F.Report->EndDocument();
    ASSERT_EQ(F.Report->Pages.size(), 3u);
    EXPECT_TRUE(F.Report->PageStrings(0).empty());
    EXPECT_TRUE(F.Report->PageStrings(1).empty());
    EXPECT_FALSE(F.Report->PageStrings(2).empty());
}

// An opaque text that prints one line carries its background in its own text record (the rectangle
// filled with the background colour before the text) instead of a fill record of its own; a page
// file written when every background was a fill record still loads and shows the same picture.
#include "report/rpreport.h"

#include "platform/gui/graphics.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/rplabels.h"
#include "report/rppages.h"
#include "rpprintables_support.h"
#include "support/report_page.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vector>

namespace {

using namespace Qt::StringLiterals;

// One page of opaque texts: left, right-aligned and centred, coloured and white, a wrapped text
// of three lines and an empty one (both keep a fill of their own), and a transparent one.
QByteArray BackgroundPage(bool Compressed = false) {
    TOwned<TComponent> Root = NewOwned<TComponent>(nullptr);
    TRpReport* Report = NewReportOnCustomPage(Root.get());
    if (Compressed) Report->Options.Include(Compression);
    TRpBand* Band = Report->CreateBand(rbDetail);
    Band->SetNativeHeight(600);
    struct Text {
        const char16_t* Caption;
        int Left, Top, Width, Height;
        TAlignment Alignment;
        TColor Color;
        bool AutoSize, Transparent;
    };
    const Text Texts[] = {
        {u"Выработка за смену", 0, 0, 700, 45, taLeftJustify, TColor(0xFFFFFF), true, false},
        {u"12 345,67", 800, 0, 400, 45, taRightJustify, TColor(0x00FFFF), true, false},
        {u"Центр", 1300, 0, 500, 45, taCenter, TColor(0xFFE0C0), true, false},
        {u"Фиксированный ящик", 0, 100, 900, 60, taRightJustify, TColor(0xC0FFC0), false, false},
        {u"Сборка узла с длинным названием, которое переносится на три строки", 0, 200, 450, 45, taLeftJustify,
         TColor(0xE0E0FF), false, false},
        {u"", 1000, 200, 300, 45, taLeftJustify, TColor(0x808080), false, false},
        {u"Прозрачный", 1000, 300, 500, 45, taLeftJustify, TColor(0x0000FF), true, true},
    };
    for (const Text& T : Texts) {
        auto L = New<TRpLabel>(Root.get());
        L->SetParent(Band);
        L->Size()->SetUnits(Native);
        L->Size()->SetLeft(T.Left);
        L->Size()->SetTop(T.Top);
        L->Size()->SetWidth(T.Width);
        L->Size()->SetHeight(T.Height);
        // The fixed boxes stand on the screen's pixels, where those of the old file stood.
        if (!T.AutoSize) {
            L->Size()->SetUnits(Pixels);
            for (int i = 0; i < 4; ++i) L->Size()->SetValue(i, Round(L->Size()->GetValue(i)));
            L->Size()->SetUnits(Native);
        }
        L->SetAutoSize(T.AutoSize);
        L->SetAlignment(T.Alignment);
        if (!T.AutoSize) {
            L->SetWordWrap(true);
            L->SetAutoStretch(true);
        }
        L->SetColor(T.Color);
        L->SetTransparent(T.Transparent);
        L->SetCaption(QString::fromUtf16(T.Caption));
    }
    Report->Prepare();
    TRpPageList* List = Report->RpPrinter()->PageList();
    EXPECT_EQ(List->PageCount(), 1);
    if (Compressed) {
        TMemoryStream File;
        List->SaveToStream(&File);
        return QByteArray(static_cast<const char*>(File.Memory()), qsizetype(File.Size()));
    }
    return List->GetPage(1).value_or(QByteArray());
}

QImage Picture(const QByteArray& Page) {
    TOwned<TMetafile> M = NewOwned<TMetafile>();
    M->SetData(Page);
    QImage Image = M->ToImage();
    return Image;
}

TEST(RpBackground, AnOpaqueLineFillsItsBackgroundInItsTextRecord) {
    const QByteArray Page = BackgroundPage();
    const std::vector<TEnhMetaText> T = MetafileTextRecords(Page);
    // The wrapped text prints three lines; the empty one none.
    ASSERT_EQ(T.size(), 8u);
    int Opaque = 0;
    for (const TEnhMetaText& X : T) Opaque += (X.Options & ETO_OPAQUE) != 0;
    EXPECT_EQ(Opaque, 4);
    // Fills: the wrapped text's box and the two lines it grew by, and the empty text's box.
    EXPECT_EQ(CountMetafileRecords(Page, EMR_FILLRGN), 4);
    // The right-aligned auto-sized text fills from its caption's left to its right edge.
    const TEnhMetaText& Money = T[1];
    EXPECT_EQ(Money.Text, u"12 345,67"_s);
    EXPECT_TRUE(Money.Options & ETO_OPAQUE);
    EXPECT_EQ(Money.Rect.Right, Money.Reference.X);
}

// The page file of BackgroundPage(true) as the engine wrote it when each background was a fill
// record of its own (compressed; zlib and base64 here).
const char* const OldPageFile =
    "AAAE3njavdT/P9MJAMfxz5ojV4nLt9HIQ0XX+XIXlkTqyAndSb6eoa1kvs82k3HzpSGnRSntSJyrxc6My7H53jGcbUS+m5Uv"
    "jTZz1L70WPpc9/A/3PMfeD3ev7yhwEngPxBgmwyyfxKsee0OQL77H2x35zUAQH8XALjbySfgRL7BTj4LhHr8jfYssTuqYJJ1"
    "KZ+X9YlGQBHsoZI/r3SxvtMIcReoKbYhWT7nHCqly52UY3chA1GmvJ00m9nVmvkd21OoCWcLinwXVMfz8iYWNq8eLlamLrR6"
    "OzJpobSKKWfFNCqEPgAFDtil3MyiWWVRxgmVh+ena0/mUYGJQOPc1EdPqLKlTXCfmyvMBeS2626G1/lFlOAOsvyR44zfmUIy"
    "WKbMSBsM8M4ZlbFb37y5PSzwbWTKkmTsNh0SgtO7IVt3qu5aU7A5DbLWJWkSx1LWHiduCjhDWtSJ/WWFRO23j2fGFfqcIzU4"
    "OWowXgx82fGuGN3bnbpWZcly6WQ31HiKfVdYb3PPliZ/pOOJt/oS3oJes4H7l+6yx4O/73BYvhHnDHksmuvlE+KIRsrAUeSc"
    "65bfqdGzg8rky0trWLMmrtLAZtfycyDevkw+M5rxFGaCiMSmoGBXTkbFMmzoJoFIy+igNGXgA2w0VzNfLMdGj5AvHJ/Wg8Ts"
    "KH9l5ejXLjU6M5QALwLJyY3hfmUfieXsBh5DW8TOKGl8JvjK81Ip4PLApIYIL/enUzZqDaMuIZ2Iog6e4yFkQouBd1iAMH2v"
    "8lopjSDkTPY7CvT1JyuvpaMyxaLMyeWx7K+18uH4233jrmEpm8J8DK5I3UzWuQ/JQh08/qu8MOzevOxA4+JfhhH1KrZJ7fyR"
    "I/q3Wo915FvzazdGNu7vv2goJiAna0O8UPCKDFRQmDJV1d+UvkfUc+QqycUMpYHfaxU09Tw/eWy9XgQriLI35mEnKgDu9NAj"
    "YrfQh36TthWMRyKwQxXoerGqvj/fGBfOvYcxa6FarCsuGkUiQHKBEnJ5JN2WQ9rqsmF/4VQC0uK24pLq78R0hjk/wr2Xqjxa"
    "pq8EmBs6Ycla4huZswQtRSoxrZImxMHzxq0uO6Ac8uYciaZGLzGTFlaRhCbjS3yr4DJsf7AR3YuOQevmbDzALwldzQ9Q3kWr"
    "MpEuD/lgZM94RZI8ou4Cy0AF1yp9kW0mzIjXWHgfnB1aSWP98Lg6g1dFSmT++NpNWt3GUBQyJOpCCatr5c3qs1Yc1chOtcC0"
    "60xMZPcJvoGZtte3yZxPyYsTN098KLRzy0ULmoYDnyoWnzGdmXUfwc319k7+eet9yPTYGD9vXffczFEb/38IIg9/9QfE6Qhz"
    "xCvymnM5RSdHfG0Ghbr6yjrRlopSwWzFdGM33J/HNEOoq7DH1jPVBfboKIfrSKRmyt65nDlR5VT3Ic5PPA9uD1eqV+L1G9LM"
    "4vxE+MiJz6Tq+GEtPchpnufukBYAg999UwshgnrEY7TL4CVXQHAwFF3lr2m4Ia+pak6Cmqc1v5eMSsjWXU9M204xJQVtY0fV"
    "nPI9PSxpf9U+n2xtjKAXL+Owf4a2fWsDlZjJ1tVuf6yv9HY+ZEgU7V0vr0OzPl3Av/NcZ/8=";

TEST(RpBackground, APageFileWrittenWithFillRecordsLoadsAndShowsTheSamePicture) {
    const QByteArray OldFile = qUncompress(QByteArray::fromBase64(QByteArray(OldPageFile)));
    ASSERT_EQ(OldFile.size(), 1246);
    TMemoryStream Source;
    Source.WriteBuffer(OldFile.constData(), Integer(OldFile.size()));
    Source.SetPosition(0);
    TRpPageList Old;
    Old.LoadFromStream(&Source);
    ASSERT_EQ(Old.PageCount(), 1);
    EXPECT_TRUE(Old.Compression());
    const QByteArray OldPage = Old.GetPage(1).value_or(QByteArray());
    ASSERT_FALSE(OldPage.isEmpty());
    EXPECT_EQ(CountMetafileRecords(OldPage, EMR_FILLRGN), 8);

    const QByteArray NewPage = BackgroundPage();
    EXPECT_LT(NewPage.size(), OldPage.size());
    // The same texts at the same places, and the same picture pixel for pixel.
    const std::vector<TEnhMetaText> A = MetafileTextRecords(OldPage), B = MetafileTextRecords(NewPage);
    ASSERT_EQ(A.size(), B.size());
    for (size_t i = 0; i < A.size(); ++i) {
        EXPECT_EQ(A[i].Text, B[i].Text) << i;
        EXPECT_EQ(A[i].Reference, B[i].Reference) << i;
        EXPECT_EQ(A[i].Dx, B[i].Dx) << i;
    }
    const QImage Before = Picture(OldPage), After = Picture(NewPage);
    ASSERT_FALSE(Before.isNull());
    EXPECT_EQ(Before, After);
    // Written again, a new page file holds the new form.
    EXPECT_LT(BackgroundPage(true).size(), OldFile.size());
}

}  // namespace


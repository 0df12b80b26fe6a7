/*
 * Checks that the Clipboard() object and Qt's clipboard agree: what one side writes is read back
 * through the other, as text, byte blocks, registered formats and pictures. A change made on its
 * own reaches the system clipboard at once and replaces what was there, while changes between Open
 * and the last Close are collected and published together. The clipboard is state shared by these
 * tests, so the fixture empties it before and after each one.
 */
#include "platform/gui/clipbrd.h"

#include "platform/gui/imaging.h"
#include "support/testutil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using sdelka::test::S;

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { Clipboard()->Clear(); }
    void TearDown() override { Clipboard()->Clear(); }
};

}  // namespace

TEST_F(ClipboardTest, TextGoesThroughTheSystemClipboard) {
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    Clipboard()->SetAsText(u"Наряд №5"_S);
    EXPECT_EQ(S(QGuiApplication::clipboard()->text()), "Наряд №5");
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_UNICODETEXT));
    EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));

    // Set past the Clipboard() object, so AsText has to read the system clipboard and not a copy
    // kept from SetAsText.
    QGuiApplication::clipboard()->setText("from elsewhere");
    EXPECT_EQ(S(Clipboard()->AsText()), "from elsewhere");

    // Text as byte blocks: UTF-16 and the Cyrillic ANSI page, each with its terminating zero.
    const QByteArray ansi = Clipboard()->GetAsHandle(CF_TEXT);
    // The 14 characters and the literal's own zero make 15 bytes.
    EXPECT_EQ(ansi, QByteArray("from elsewhere", 15));
    // The bytes C4 E0 are "Да" in the Cyrillic page; the zero after them ends the text, so the
    // four bytes behind it are dropped.
    Clipboard()->SetAsHandle(CF_TEXT, QByteArray("\xc4\xe0\0junk", 7));
    EXPECT_EQ(S(Clipboard()->AsText()), "Да");
    const QByteArray wide = Clipboard()->GetAsHandle(CF_UNICODETEXT);
    // Low byte first: 14 04 is U+0414, 30 04 is U+0430, then a two-byte zero. The length is
    // spelled out because a plain C string would end before that zero.
    EXPECT_EQ(wide, QByteArray("\x14\x04\x30\x04\0\0", 6));
    Clipboard()->SetAsHandle(CF_UNICODETEXT, QByteArray("\x2f\x04\0\0", 4));
    EXPECT_EQ(S(Clipboard()->AsText()), "Я");

    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(S(Clipboard()->AsText()), "");
}

TEST_F(ClipboardTest, RegisteredFormats) {
    const Word csv = RegisterClipboardFormat("Csv");
    EXPECT_GE(csv, 0xC000);
    // Names match without regard to case, so both spellings share one number.
    EXPECT_EQ(RegisterClipboardFormat("csv"), csv);
    const Word rtf = RegisterClipboardFormat("Rich Text Format");
    EXPECT_NE(rtf, csv);
    EXPECT_EQ(S(GetClipboardFormatName(rtf)), "Rich Text Format");
    EXPECT_EQ(RegisterClipboardFormat(""), 0);

    // The zero at offset 10 and the four bytes behind it belong to the block, hence the explicit
    // 15; unlike text, the block must not end at the zero.
    const QByteArray bytes("a;b\r\n1;2\r\n\0tail", 15);
    Clipboard()->SetAsHandle(csv, bytes);
    EXPECT_TRUE(Clipboard()->HasFormat(csv));
    EXPECT_FALSE(Clipboard()->HasFormat(rtf));
    EXPECT_EQ(Clipboard()->GetAsHandle(csv), bytes);   // byte blocks are kept whole
    // "Csv" is not a MIME type, so it is published behind a prefix, in the spelling it was first
    // registered with.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-sdelka-Csv"));
    EXPECT_EQ(Clipboard()->GetAsHandle(rtf), QByteArray());
    EXPECT_EQ(Clipboard()->GetAsHandle(0x7777), QByteArray());

    // Outside Open/Close each change replaces the clipboard.
    Clipboard()->SetAsText("text");
    EXPECT_FALSE(Clipboard()->HasFormat(csv));

    // A name that is a MIME type is published under that name for other programs to find.
    const Word html = RegisterClipboardFormat("text/html");
    const Word utf8 = RegisterClipboardFormat("text/plain;charset=utf-8");
    const Word windows = RegisterClipboardFormat("application/x-openoffice;windows_formatname=\"XML Spreadsheet\"");
    // Without the bracket each SetAsHandle would replace the one before, and only the last format
    // would be left.
    Clipboard()->Open();
    Clipboard()->SetAsHandle(html, "<table></table>");
    Clipboard()->SetAsHandle(utf8, "Да");
    Clipboard()->SetAsHandle(windows, "<x/>");
    Clipboard()->Close();
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Data->data("text/html"), QByteArray("<table></table>"));
    EXPECT_EQ(Data->data("text/plain;charset=utf-8"), QByteArray("Да"));
    EXPECT_EQ(Data->data("application/x-openoffice;windows_formatname=\"XML Spreadsheet\""), QByteArray("<x/>"));
    EXPECT_TRUE(Clipboard()->HasFormat(html));
}

TEST_F(ClipboardTest, OpenCloseCollectsFormatsAndPublishesOnLastClose) {
    const Word csv = RegisterClipboardFormat("Csv");
    const Word xml = RegisterClipboardFormat("XML Spreadsheet");
    Clipboard()->SetAsText("old");

    Clipboard()->Open();
    Clipboard()->Open();   // nested
    Clipboard()->SetAsText("a\tb");
    Clipboard()->SetAsHandle(csv, "a;b");
    // Brings the nesting from two down to one, so nothing is published yet.
    Clipboard()->Close();
    // Still inside the outer bracket: the system clipboard has not changed, this object sees
    // what it collected.
    EXPECT_EQ(S(QGuiApplication::clipboard()->text()), "old");
    EXPECT_TRUE(Clipboard()->HasFormat(csv));
    // Added after the inner Close, yet it must go out together with the text and the csv block.
    Clipboard()->SetAsHandle(xml, "<x/>");
    Clipboard()->Close();

    EXPECT_EQ(S(QGuiApplication::clipboard()->text()), "a\tb");
    EXPECT_EQ(S(Clipboard()->AsText()), "a\tb");
    EXPECT_EQ(Clipboard()->GetAsHandle(csv), QByteArray("a;b"));
    EXPECT_EQ(Clipboard()->GetAsHandle(xml), QByteArray("<x/>"));
    EXPECT_EQ(Clipboard()->FormatCount(), 4);   // Unicode text, text, two registered formats

    // A bracket without changes leaves the clipboard alone; an extra Close is harmless.
    Clipboard()->Open();
    EXPECT_EQ(S(Clipboard()->AsText()), "a\tb");
    Clipboard()->Close();
    Clipboard()->Close();
    EXPECT_TRUE(Clipboard()->HasFormat(csv));
}

TEST_F(ClipboardTest, Bitmaps) {
    TBitmap bmp;
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    bmp.SetImage(img);
    Clipboard()->Assign(&bmp);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));

    TBitmap back;
    back.Assign(Clipboard());
    EXPECT_EQ(back.Width(), 4);
    EXPECT_EQ(back.Height(), 3);
    EXPECT_EQ(back.Image().pixel(1, 1), qRgb(10, 200, 30));

    const QByteArray bmpFile = Clipboard()->GetAsHandle(CF_BITMAP);
    EXPECT_TRUE(bmpFile.startsWith("BM"));
    // Emptied first, so the picture found below can only come from the BMP bytes.
    Clipboard()->Clear();
    Clipboard()->SetAsHandle(CF_BITMAP, bmpFile);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
}

TEST_F(ClipboardTest, ReplacingTheClipboardObject) {
    TClipboard* mine = New<TClipboard>();
    TClipboard* old = SetClipboard(mine);
    EXPECT_EQ(Clipboard(), mine);
    // The old object goes back before the new one is freed: Clipboard() must not return a dead
    // object, and TearDown still calls it.
    EXPECT_EQ(SetClipboard(old), mine);
    mine->Free();
    EXPECT_EQ(Clipboard(), old);
}

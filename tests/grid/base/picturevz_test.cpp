// Pictures placed in a rectangle and pictures read from blob fields: a BMP made by ImageMagick
// (or by our own writer when it is not installed), a PNG where a bitmap is expected, blobs with
// and without the framework's graphic header.
#include "grid/base/picturevz.h"
#include "grid/core/gridenvvz.h"

#include "platform/db/fields.h"
#include "platform/testing/memdata.h"
#include "platform/rtl/streams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A 200 x 100 BMP: ImageMagick's when it is installed, else the framework's bitmap writer.
QByteArray Bmp200x100() {
    // The directory and the file in it go when dir leaves scope, so the picture is returned as
    // bytes read in full, never as a path.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    const QString cmd = QStringLiteral("convert -size 200x100 xc:red BMP3:%1 >/dev/null 2>&1").arg(path);
    // Zero means the shell found the command and it succeeded. A missing tool gives a non-zero
    // status, and an output file that can't be opened also falls through to the writer below, so
    // the tests run either way.
    if (std::system(cmd.toLocal8Bit().constData()) == 0) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(200, 100);
    TMemoryStream s;
    b.SaveToStream(&s);
    return QByteArray(static_cast<const char*>(s.Memory()), static_cast<int>(s.Size()));
}

// Encodes a solid image in memory. The buffer writes straight into data, so nothing has to be
// copied out of it before the return.
QByteArray Png(int W, int H) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return data;
}

TBytes ToBytes(const QByteArray& A) { return TBytes(A.begin(), A.end()); }

// Gives each test a dataset with a blob field PIC and a text field NAME, the second serving as the
// field that is not a blob. Rows are added through Store, and the fields belong to the dataset, so
// they must not be used after TearDown.
class PictureFieldVz : public ::testing::Test {
protected:
    void SetUp() override {
        Ds = New<TTestTableDataSet>(nullptr);
        Ds->FieldDefs()->Add(u"PIC"_S, ftGraphic);
        Ds->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        Ds->CreateDataSet();
    }
    void TearDown() override { Ds->Free(); }
    // Appends a row holding Data and returns the PIC field, which reads from the dataset's current
    // row. A later call moves on to another row, so read the field before storing again.
    TField* Store(const QByteArray& Data) {
        Ds->Append();
        Ds->FieldByName(u"PIC"_S)->SetAsBytes(ToBytes(Data));
        Ds->Post();
        return Ds->FieldByName(u"PIC"_S);
    }
    TTestTableDataSet* Ds = nullptr;
};

}  // namespace

TEST(PictureVz, PlacementsInARectangle) {
    TPictureVz pic;
    TBitmap b;
    b.SetSize(200, 100);
    pic.SetGraphic(&b);
    struct Case {
        TImagePlacementVz Placement;
        TRect Box;
        TRect Expected;
    };
    // The picture is 200 x 100 throughout. Fitting takes the smaller of the two scales: for the
    // 400 x 100 box that is min(2, 1) = 1, so left is 10 + (400 - 200) / 2 = 110. Filling takes
    // the larger: for 100 x 100 it is max(0.5, 1) = 1, so left is (100 - 200) / 2 = -50. In the
    // 301 wide box the odd pixel is dropped, 101 / 2 = 50. Tiling answers only the first tile, at
    // the box's corner and in the picture's own size.
    const Case cases[] = {
        {ipFitVz, TRect(0, 0, 100, 100), TRect(0, 25, 100, 75)},
        {ipFitVz, TRect(10, 10, 410, 110), TRect(110, 10, 310, 110)},    // height-bound: centred across
        {ipFillVz, TRect(0, 0, 100, 100), TRect(-50, 0, 150, 100)},       // covers, centred across
        {ipReduceFitVz, TRect(0, 0, 100, 100), TRect(0, 25, 100, 75)},    // larger: fitted
        {ipReduceFitVz, TRect(0, 0, 300, 300), TRect(50, 100, 250, 200)}, // smaller: centred as is
        {ipStretchVz, TRect(5, 5, 25, 15), TRect(5, 5, 25, 15)},
        {ipBottomRightVz, TRect(0, 0, 300, 300), TRect(100, 200, 300, 300)},
        {ipTopCenterVz, TRect(0, 0, 301, 300), TRect(50, 0, 250, 100)},
        {ipTileVz, TRect(7, 8, 50, 50), TRect(7, 8, 207, 108)},
    };
    for (const Case& c : cases) {
        TRect r = pic.GetDestRect(c.Box, c.Placement);
        EXPECT_EQ(r, c.Expected) << "placement " << c.Placement;
    }
    // With no graphic there is no size to scale by, and the box comes back unchanged.
    TPictureVz empty;
    EXPECT_EQ(empty.GetDestRect(TRect(0, 0, 40, 30), ipFitVz), TRect(0, 0, 40, 30));
}

// Tiles of 10 start at (5, 5), so columns begin at 5, 15 and 25 and rows at 5 and 15. The last
// tile ends before (35, 25) although the box ends at (32, 22), which makes (34, 24) red and (36,
// 26) still white.
TEST(PictureVz, TilePaintsFromThePlacedRectangle) {
    TPictureVz pic;
    TBitmap tile;
    tile.SetSize(10, 10);
    tile.Canvas()->Brush()->SetColor(clRed);
    tile.Canvas()->FillRect(TRect(0, 0, 10, 10));
    pic.SetGraphic(&tile);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(40, 30);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect(0, 0, 40, 30));
    pic.PaintTo(target.Canvas(), TRect(5, 5, 32, 22), ipTileVz);
    QImage img = target.Image();
    EXPECT_EQ(img.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(34, 24), QColor(Qt::red));  // the last tiles overhang: the caller clips
    EXPECT_EQ(img.pixelColor(36, 26), QColor(Qt::white));
}

TEST(GraphicProviderVz, BitmapsAreRecognisedByTheirFirstBytes) {
    // The bitmap provider is registered before any test runs. The exact count also means that a
    // test adding a provider has to undo it.
    EXPECT_EQ(GetGraphicProviderCountVz(), 1);
    const Byte bm[] = {'B', 'M', 0, 0};
    const Byte png[] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(GetGraphicClassForStreamVz(bm, 4), TBitmap::StaticClass());
    EXPECT_EQ(GetGraphicClassForStreamVz(png, 4), nullptr);
    EXPECT_EQ(GetGraphicClassForStreamVz(bm, 1), nullptr);  // a provider reads no further than given
    EXPECT_EQ(GetGraphicClassForStreamVz(nullptr, 0), nullptr);
    RegisterGraphicProviderVz<TBMPGraphicProviderVz>();  // already there
    EXPECT_EQ(GetGraphicProviderCountVz(), 1);
}

// The state is saved before the registration, so restoring it drops the icon provider and leaves
// the bitmap one. Without the restore the provider count of the other tests would depend on their
// order.
TEST(GraphicProviderVz, ARegistrationIsUndoneWithTheGridEnvironment) {
    const TGridEnvironmentVz::TSavedVz saved = GridEnvironmentVz().Save();
    struct Icons {
        static TClass Recognise(const Byte* Start, int Size) {
            // The pointer and size tests come first, so the two bytes are read only when they
            // exist.
            return Start && Size >= 2 && Start[0] == 'I' && Start[1] == 'C' ? TIcon::StaticClass() : nullptr;
        }
    };
    RegisterGraphicProviderVz(TIcon::StaticClass(), &Icons::Recognise);
    const Byte ic[] = {'I', 'C', 0, 0};
    EXPECT_EQ(GetGraphicClassForStreamVz(ic, 4), TIcon::StaticClass());
    GridEnvironmentVz().Restore(saved);
    EXPECT_EQ(GetGraphicClassForStreamVz(ic, 4), nullptr);
    EXPECT_EQ(GetGraphicProviderCountVz(), 1);
}

TEST_F(PictureFieldVz, ABmpBlobFittedIntoABoxLandsCentred) {
    TField* f = Store(Bmp200x100());
    TOwned<TGraphic> g = GetGraphicFromFieldVz(f);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->Is<TBitmap>());
    EXPECT_EQ(g->Width(), 200);
    EXPECT_EQ(g->Height(), 100);
    TPictureVz pic;
    AssignPictureFromFieldVz(f, &pic);
    EXPECT_EQ(pic.GetDestRect(TRect(0, 0, 100, 100), ipFitVz), TRect(0, 25, 100, 75));  // 100x50+0+25
}

TEST_F(PictureFieldVz, UnreadableOrForeignDataGivesAnEmptyPicture) {
    // Three ways to fail: a signature no provider knows, a bitmap signature followed by data that
    // can't be loaded, and no data at all. In each case the field is a blob, so the result is an
    // empty graphic and not null; null is kept for a missing field or one that is not a blob.
    for (const QByteArray& data : {Png(20, 10), QByteArray("BM\x01\x02 broken", 11), QByteArray()}) {
        TField* f = Store(data);
        TOwned<TGraphic> g = GetGraphicFromFieldVz(f);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->Empty());
        TOwned<TPicture> p = CreatePictureFromFieldVz(f);
        EXPECT_EQ(p->Width(), 0);
    }
    EXPECT_FALSE(GetGraphicFromFieldVz(nullptr));
    EXPECT_FALSE(GetGraphicFromFieldVz(Ds->FieldByName(u"NAME"_S)));  // not a blob
}

TEST_F(PictureFieldVz, TheGraphicHeaderIsSkippedOnlyWhenItsSizeMatches) {
    const QByteArray bmp = Bmp200x100();
    // Builds the eight header bytes: two fixed marks, then the size of the data after the header
    // in bytes 4 to 7, lowest byte first. A size of 60054 (0xEA96) is written as 96 EA 00 00.
    auto header = [](quint32 Size) {
        QByteArray h(8, '\0');
        h[0] = 1;
        h[3] = 1;
        for (int i = 0; i < 4; ++i) h[4 + i] = char((Size >> (8 * i)) & 0xFF);
        return h;
    };
    TOwned<TGraphic> g = GetGraphicFromFieldVz(Store(header(quint32(bmp.size())) + bmp));
    EXPECT_EQ(g->Width(), 200);
    // A header whose size does not match is data: read from the first byte, not a bitmap.
    g = GetGraphicFromFieldVz(Store(header(quint32(bmp.size() + 1)) + bmp));
    // Off by one byte, the size no longer matches, so recognition starts at the header's own first
    // byte, 1, where a bitmap needs 'B'.
    EXPECT_TRUE(g->Empty());
}

/*
 * Loads, saves, converts and draws pictures held as Qt images: Windows bitmaps, JPEG pictures,
 * icons, and strips of small images cut into equal cells. A picture holder picks the class for a
 * stream from its leading bytes through one shared table of formats, builds the graphic, lets it
 * read itself and only then swaps it in, so a failed load keeps the old picture. Changes travel
 * upward: canvas to bitmap, graphic to holder, image list to its registered links. A bitmap's
 * canvas paints straight on the bitmap's image, so the painter context must be ended before that
 * image is replaced or handed out for writing.
 */
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/filer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

namespace {

// Takes everything from the current position to the end, so the loaders below leave the stream at
// its end and also receive bytes that follow the picture. Nothing left to read gives an empty
// array, not an error; the decoders reject that themselves.
QByteArray ReadRest(TStream* Stream) {
    Int64 n = Stream->Size() - Stream->Position();
    QByteArray data;
    if (n <= 0) return data;
    data.resize(qsizetype(n));
    Stream->ReadBuffer(data.data(), Integer(n));
    return data;
}

// An empty array writes nothing at all, which is what saving an empty JPEG comes down to.
void WriteAll(TStream* Stream, const QByteArray& Data) {
    if (!Data.isEmpty()) Stream->WriteBuffer(Data.constData(), Integer(Data.size()));
}

QImage ToArgb(const QImage& Img) { return Img.convertToFormat(QImage::Format_ARGB32); }

// Pixels of Color (RGB) become transparent.
QImage MaskOut(const QImage& Src, COLORREF Color) {
    QImage img = ToArgb(Src);
    // qRgb sets the alpha to 0xFF and the comparison forces the same on each pixel, so the
    // source's alpha plays no part. The match is exact: a key of 0xFFFFFFFF clears pure white but
    // leaves 0xFFFEFFFF. A cleared pixel becomes 0, which is black with no opacity.
    QRgb key = qRgb(GetRValue(Color), GetGValue(Color), GetBValue(Color));
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] | 0xFF000000u) == key) row[x] = 0;
    }
    return img;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGraphic

void TGraphic::SetTransparent(bool Value) {
    // Setting the value it already has must not mark the graphic as modified or call the handler.
    if (Value == FTransparent) return;
    FTransparent = Value;
    Changed();
}

// The two directions differ: true goes through Changed and so reaches OnChange, false clears the
// flag silently.
void TGraphic::SetModified(bool Value) {
    if (Value)
        Changed();
    else
        FModified = false;
}

void TGraphic::Changed() {
    // Set before the handler runs, so a handler that asks finds the graphic already marked.
    FModified = true;
    if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const String& FileName) {
    TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&fs);
}

void TGraphic::SaveToFile(const String& FileName) {
    TSafeFileStream fs(FileName);
    SaveToStream(&fs);
    // Reached only when the whole graphic was written; an exception from SaveToStream skips the
    // commit.
    fs.Commit();
}

// ---------------------------------------------------------------------------------------------
// TBitmap

class TBitmap::TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}
    ~TBitmapCanvas() override;

protected:
    // The painter context is made only when the canvas needs a handle, so a bitmap that is never
    // painted on has none.
    void CreateHandle() override { FBitmap->CreateContext(); }
    // Drawing on the canvas counts as a change of the bitmap: this marks it modified and passes
    // the notice to its OnChange.
    void Changed() override {
        TCanvas::Changed();
        FBitmap->Changed();
    }

private:
    // A back pointer, not owned: the bitmap holds this canvas in FCanvas.
    TBitmap* FBitmap;
};
TBitmap::TBitmapCanvas::~TBitmapCanvas() = default;

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    // The painter works on FImage, so it is ended explicitly while the image still exists.
    FreeContext();
}

// Pixels are kept in just two layouts: three bytes in blue, green, red order for pf24bit and 32
// bits for the other formats. Low depths therefore live in FPixelFormat and in the reduced
// colours, not in the memory layout. Neither layout stores alpha.
QImage::Format TBitmap::StorageFormat() const {
    return FPixelFormat == pf24bit ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

void TBitmap::CreateContext() {
    // Nothing new is made here: an existing context is handed to the canvas again, and an empty
    // image, which cannot be painted on, gives the canvas a null handle.
    if (FContext || Empty()) {
        if (FCanvas && FContext) FCanvas->SetHandle(FContext.get());
        if (Empty() && FCanvas) FCanvas->SetHandle(nullptr);
        return;
    }
    // The context keeps the address of FImage, which is why the methods that replace the image
    // call FreeContext first.
    FContext = std::make_unique<TPainterDC>(&FImage);
    if (FCanvas) FCanvas->SetHandle(FContext.get());
}

// Ends painting on the image before the image itself changes.
void TBitmap::FreeContext() {
    // The canvas lets go of the handle before the context is destroyed; in the other order it
    // would hold a dangling pointer for a moment.
    if (FCanvas) FCanvas->SetHandle(nullptr);
    FContext.reset();
}

TCanvas* TBitmap::Canvas() {
    // Made on first use and kept for the life of the bitmap. FreeContext takes only its handle
    // away, so pointers to the canvas stay good across size and format changes.
    if (!FCanvas) FCanvas = NewOwned<TBitmapCanvas>(this);
    return FCanvas.get();
}

void TBitmap::SetSize(int AWidth, int AHeight) {
    // Negative sizes count as zero, and one zero side is enough to drop the image: SetSize(100, 0)
    // leaves a null image.
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    if (AWidth == Width() && AHeight == Height()) return;
    FreeContext();
    if (AWidth == 0 || AHeight == 0) {
        FImage = QImage();
    } else {
        QImage img(AWidth, AHeight, StorageFormat());
        // The old picture stays unscaled at the top left. Growing from 10 x 10 to 20 x 10 leaves
        // the right half white; shrinking cuts off the right and bottom.
        img.fill(Qt::white);
        if (!FImage.isNull()) {
            // The painter lives only in this block, so painting has ended when img is assigned to
            // FImage.
            QPainter p(&img);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, FImage);
        }
        FImage = img;
    }
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
    if (Value == FPixelFormat) return;
    FreeContext();
    FPixelFormat = Value;
    if (!FImage.isNull()) {
        QImage img = FImage;
        // Reduce to the depth, then keep a format a painter can draw on.
        if (Value == pf1bit) img = img.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        else if (Value == pf4bit || Value == pf8bit) img = img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        else if (Value == pf15bit) img = img.convertToFormat(QImage::Format_RGB555);
        else if (Value == pf16bit) img = img.convertToFormat(QImage::Format_RGB16);
        // Back to the storage layout, but the colours lost in the reduction stay lost: going to
        // pf16bit and then to pf32bit does not restore them.
        FImage = img.convertToFormat(StorageFormat());
    }
    Changed();
}

// A fixed colour wins; otherwise the key is the bottom-left pixel, read anew on each call, so
// painting over that corner changes what is transparent. For a bitmap 100 pixels high that is row
// 99. An empty bitmap has no pixel to ask and answers clDefault.
TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    QRgb c = FImage.pixel(0, FImage.height() - 1);
    return TColor(RGB(qRed(c), qGreen(c), qBlue(c)));
}

void TBitmap::SetTransparentColor(TColor Value) {
    if (Value == FTransparentColor) return;
    FTransparentColor = Value;
    // The colour decides the mode: clDefault returns to the corner pixel, any other value fixes
    // the key.
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode Value) {
    if (Value == FTransparentMode) return;
    // Going to automatic forgets the stored colour. Going to fixed freezes the key in force now,
    // so later painting on the corner no longer moves it. On an empty bitmap that stores
    // clDefault, which TransparentColor goes on treating as automatic.
    if (Value == tmAuto) FTransparentColor = clDefault;
    else FTransparentColor = TransparentColor();
    FTransparentMode = Value;
    Changed();
}

// Returns a pointer straight into the pixels, row 0 at the top: blue, green, red bytes for
// pf24bit, 32-bit pixels for pf32bit and pfDevice. Other formats are refused, because their stored
// rows do not have the layout their name promises. Writing through the pointer raises no change
// notice.
void* TBitmap::ScanLine(int Row) {
    if (FPixelFormat != pf24bit && FPixelFormat != pf32bit && FPixelFormat != pfDevice)
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    if (Row < 0 || Row >= Height()) throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    // The caller may write to the row, so painting through the canvas has to end first.
    FreeContext();
    return FImage.scanLine(Row);
}

QImage TBitmap::Image() const { return FImage.convertToFormat(QImage::Format_RGB32); }

// FPixelFormat stays as it is and the new image is converted to suit it; an alpha channel in Value
// is lost on the way.
void TBitmap::SetImage(const QImage& Value) {
    FreeContext();
    FImage = Value.isNull() ? QImage() : Value.convertToFormat(StorageFormat());
    Changed();
}

// The result has an alpha channel only when the bitmap is transparent. The Assign methods below
// test for that channel to decide whether to flatten over white.
QImage TBitmap::ToImage() const {
    if (Empty()) return QImage();
    if (Transparent()) return MaskOut(FImage, ColorToRGB(TransparentColor()));
    return FImage.convertToFormat(QImage::Format_RGB32);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (Empty()) return;
    HDC dc = ACanvas->Handle();
    // Drawing a bitmap onto its own canvas reads a copy.
    QImage src = FImage;
    // The assignment above only shares the pixels with FImage; detach makes the copy real before
    // anything is painted.
    src.detach();
    // A transparent bitmap is always blended; the canvas's CopyMode counts only for an opaque one.
    if (Transparent())
        dc->AlphaBlend(Rect, MaskOut(src, ColorToRGB(TransparentColor())), TRect(0, 0, Width(), Height()));
    else
        dc->StretchBlt(Rect, src, TRect(0, 0, Width(), Height()), ACanvas->CopyMode());
}

void TBitmap::Assign(TPersistent* Source) {
    if (!Source) {
        FreeContext();
        FImage = QImage();
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        // Returning before FreeContext leaves a bitmap assigned to itself untouched, its painter
        // included.
        if (b == this) return;
        FreeContext();
        FPixelFormat = b->FPixelFormat;
        // A deep copy, so later painting on either bitmap cannot show in the other.
        FImage = b->FImage.copy();
        FTransparentColor = b->FTransparentColor;
        FTransparentMode = b->FTransparentMode;
        // SetTransparent sends its own change notice, so the image, format and key are already in
        // place when it runs. A handler may thus be called twice for one Assign.
        if (Transparent() != b->Transparent()) TGraphic::SetTransparent(b->Transparent());
        Changed();
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        FreeContext();
        // Any other graphic comes in through its ToImage; this bitmap keeps its own pixel format
        // and transparency settings.
        QImage img = g->ToImage();
        if (!img.isNull() && img.hasAlphaChannel()) {
            // Transparent parts over white, as drawing the graphic on a fresh bitmap gives.
            QImage base(img.size(), QImage::Format_RGB32);
            base.fill(Qt::white);
            QPainter p(&base);
            p.drawImage(0, 0, img);
            p.end();
            img = base;
        }
        FImage = img.isNull() ? QImage() : img.convertToFormat(StorageFormat());
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

namespace {

// Reads a little-endian number from the top byte down: bytes 36 01 (hex) give 1, then 1 * 256 + 54
// = 310. The offset is not checked here, so callers test the array's size first.
std::uint32_t GetLE(const QByteArray& B, int Offset, int Bytes) {
    std::uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | uchar(B[Offset + i]);
    return v;
}

// The size a BMP header declares must be one its bytes can fill: uncompressed rows are all in
// the file; run-length coded ones can skip at most 255 x 255 pixels in four bytes. The image is
// allocated only after this check.
bool BmpSizeIsPlausible(const QByteArray& Data) {
    // 26 bytes are the 14-byte file header plus the smallest, 12-byte info header, enough for the
    // fields read in the first branch.
    if (Data.size() < 26 || !Data.startsWith("BM")) return false;
    const std::uint32_t infoSize = GetLE(Data, 14, 4);
    long long w, h, bits, compression = 0;
    // The 12-byte header has 16-bit unsigned sizes; the longer ones have 32-bit signed sizes at
    // other offsets.
    if (infoSize == 12) {
        w = GetLE(Data, 18, 2);
        h = GetLE(Data, 20, 2);
        bits = GetLE(Data, 24, 2);
    } else {
        // The compression field ends at byte 34, so a shorter array must not reach the reads
        // below.
        if (infoSize < 40 || Data.size() < 34) return false;
        w = std::int32_t(GetLE(Data, 18, 4));
        h = std::int32_t(GetLE(Data, 22, 4));
        bits = GetLE(Data, 28, 2);
        compression = GetLE(Data, 30, 4);
    }
    // A negative height is legal and means the rows are stored top-down; only the magnitude
    // matters for the size.
    w = std::llabs(w);
    h = std::llabs(h);
    // Limits the image to 134,217,728 pixels. The sides are tested first, which also keeps the
    // product far from overflow.
    if (w > 32767 || h > 32767 || w * h > (128LL << 20)) return false;
    if (compression == 0 || compression == 3) {
        // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, (240 + 31) /
        // 32 = 8 units, 32 bytes. A depth of 0 counts as 1, so it cannot make the needed size
        // zero. The total is held against the whole file, headers included.
        const long long stride = (w * std::max(1LL, bits) + 31) / 32 * 4;
        return stride * h <= Data.size();
    }
    // 65536 pixels per four bytes is 16384 per byte, with a fixed allowance for tiny files. A file
    // of 1000 bytes may thus claim up to 16,449,536 pixels.
    return w * h <= 65536 + (long long)Data.size() * 16384;
}

}  // namespace

void TBitmap::LoadFromStream(TStream* Stream) {
    QByteArray data = ReadRest(Stream);
    QImage img;
    // The size test must stay first: the decoder runs only when it passes. Both failures raise
    // before any member changes, so the old bitmap survives.
    if (!BmpSizeIsPlausible(data) || !img.loadFromData(data, "BMP"))
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    FreeContext();
    // The depth as the file stores it (the info header's bit count), not as Qt expands it.
    int bits = data.size() >= 30 ? uchar(data[28]) | (uchar(data[29]) << 8) : img.depth();
    switch (bits) {
        case 1: FPixelFormat = pf1bit; break;
        case 4: FPixelFormat = pf4bit; break;
        case 8: FPixelFormat = pf8bit; break;
        case 16: FPixelFormat = pf16bit; break;
        case 24: FPixelFormat = pf24bit; break;
        case 32: FPixelFormat = pf32bit; break;
        default: FPixelFormat = pfDevice; break;
    }
    // StorageFormat depends on FPixelFormat, so the depth has to be set before this conversion.
    FImage = img.convertToFormat(StorageFormat());
    Changed();
}

namespace {

// The counterpart of GetLE, lowest byte first. The array must already be long enough, and bits of
// V above the given byte count are dropped.
void PutLE(QByteArray& B, int Offset, std::uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) B[Offset + i] = char((V >> (8 * i)) & 0xFF);
}

// A bottom-up BMP with 24 or 32 bits per pixel (Qt's writer knows only 24 for true colour).
QByteArray WriteTrueColorBmp(const QImage& Src, int Bits) {
    QImage img = Src.convertToFormat(QImage::Format_ARGB32);
    int w = img.width(), h = img.height();
    // Rounds the row up to a multiple of four: 5 pixels of 24 bits are 15 bytes, (15 + 3) & ~3 =
    // 16.
    int stride = ((w * Bits / 8) + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. Filling with zeros settles the
    // row padding and the header fields not set below, among them compression, where 0 means
    // uncompressed.
    QByteArray b(54 + stride * h, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutLE(b, 2, std::uint32_t(b.size()), 4);
    PutLE(b, 10, 54, 4);
    PutLE(b, 14, 40, 4);
    PutLE(b, 18, std::uint32_t(w), 4);
    // A positive height declares bottom-up rows, so the loop below must take the source rows from
    // the last to the first.
    PutLE(b, 22, std::uint32_t(h), 4);
    PutLE(b, 26, 1, 2);
    PutLE(b, 28, std::uint32_t(Bits), 2);
    PutLE(b, 34, std::uint32_t(stride * h), 4);
    PutLE(b, 38, 3780, 4);  // 96 pixels per inch
    PutLE(b, 42, 3780, 4);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
        char* dst = b.data() + 54 + y * stride;
        for (int x = 0; x < w; ++x) {
            *dst++ = char(qBlue(src[x]));
            *dst++ = char(qGreen(src[x]));
            *dst++ = char(qRed(src[x]));
            // The images stored by TBitmap have no alpha, so this byte comes out as 255 for them.
            if (Bits == 32) *dst++ = char(qAlpha(src[x]));
        }
    }
    return b;
}

}  // namespace

void TBitmap::SaveToStream(TStream* Stream) {
    // An empty bitmap writes no bytes at all, not even a header.
    if (Empty()) return;
    QByteArray data;
    // Formats with a palette go through Qt's writer, where 4-bit bitmaps are written from an 8-bit
    // indexed image. The others use WriteTrueColorBmp: 32 bits for pf32bit, 24 for the rest,
    // pf15bit and pf16bit included.
    if (FPixelFormat == pf1bit || FPixelFormat == pf4bit || FPixelFormat == pf8bit) {
        QImage img = FImage.convertToFormat(FPixelFormat == pf1bit ? QImage::Format_Mono : QImage::Format_Indexed8,
                                            Qt::ThresholdDither);
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        if (!img.save(&buf, "BMP")) throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    } else {
        data = WriteTrueColorBmp(FImage, FPixelFormat == pf32bit ? 32 : 24);
    }
    // The file is built in memory first, so a failed encoding leaves the stream as it was.
    WriteAll(Stream, data);
}

// ---------------------------------------------------------------------------------------------
// TJPEGImage

namespace {

// Mgr must remain the first member: the library knows only the address of Mgr, and JpegErrorExit
// casts it back to the whole struct to reach Jump and Message.
struct JpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// The library requires that this function does not return. It formats the text while the
// decompressor still exists, then jumps back to the setjmp in DecodeJpeg or EncodeJpeg, which
// frees the library object.
void JpegErrorExit(j_common_ptr Info) {
    auto* err = reinterpret_cast<JpegError*>(Info->err);
    (*Info->err->format_message)(Info, err->Message);
    std::longjmp(err->Jump, 1);
}

// Warnings are silent, except that the data ends before the image does: decoding stops there
// instead of making up the missing rows.
void JpegMessage(j_common_ptr Info, int Level) {
    // Warnings arrive with a negative level, trace messages with zero or more.
    if (Level < 0 && Info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(Info);
}

// What a file of this many bytes can honestly describe. A Huffman-coded block of 8 x 8 pixels
// takes at least two bits (its DC difference and the end of block), and an interleaved scan packs
// at most 1024 pixels into 8 such blocks; so a byte covers at most 1024 pixels. Beyond that, and
// beyond a sane size for a picture on a form or a report page, the header is refused before
// anything is allocated for it.
constexpr long long JpegMaxSide = 32767;
// 134,217,728 pixels, which take 512 MB once decoded at four bytes each.
constexpr long long JpegMaxPixels = 128LL << 20;
constexpr long long JpegPixelsPerByte = 1024;
constexpr long JpegMaxLibraryMemory = 512L << 20;

// Decodes into Out. Only plain data lives in this frame across setjmp; the row buffer belongs to
// the library's pool, so an error frees it with the decompressor. Returns false with the
// library's message on an error.
bool DecodeJpeg(const unsigned char* Data, unsigned long Size, QImage& Out, char* Message) {
    jpeg_decompress_struct info;
    JpegError err;
    // The error manager has to be in place before the object is created, since creation can itself
    // report an error.
    info.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegErrorExit;
    err.Mgr.emit_message = JpegMessage;
    // Armed before the first library call that can fail; each later library error lands here. The
    // output is cleared so that no half-decoded picture gets out.
    if (setjmp(err.Jump)) {
        std::strncpy(Message, err.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&info);
        Out = QImage();
        return false;
    }
    jpeg_create_decompress(&info);
    // Only possible after the create call, which sets up the memory manager.
    info.mem->max_memory_to_use = JpegMaxLibraryMemory;
    jpeg_mem_src(&info, Data, Size);
    jpeg_read_header(&info, TRUE);
    const long long pixels = (long long)info.image_width * info.image_height;
    // Runs between reading the header and starting the decompressor, before the large buffers are
    // allocated. The last test allows 65536 pixels plus 1024 per byte: a file of 1000 bytes may
    // hold 1,089,536 pixels, so 1200 x 900 passes and 1300 x 900 is refused.
    if (info.image_width > JpegMaxSide || info.image_height > JpegMaxSide || pixels > JpegMaxPixels ||
        pixels > 65536 + (long long)Size * JpegPixelsPerByte) {
        std::snprintf(Message, JMSG_LENGTH_MAX, "Image of %u x %u pixels is too large for its %lu bytes",
                      info.image_width, info.image_height, Size);
        jpeg_destroy_decompress(&info);
        return false;
    }
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // The library turns YCCK into CMYK but neither of them into RGB, so four-channel files are
    // asked for as CMYK and converted by hand in the loop below.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    // The output sizes are known only once decompression has started.
    int w = int(info.output_width), h = int(info.output_height), comps = info.output_components;
    Out = QImage(w, h, QImage::Format_RGB32);
    if (Out.isNull()) {
        std::strcpy(Message, "Out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                 JDIMENSION(w * comps), 1);
    while (info.output_scanline < info.output_height) {
        // Read before the call that follows, because reading a row advances output_scanline.
        int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        const unsigned char* row = rows[0];
        auto* dst = reinterpret_cast<QRgb*>(Out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = row + x * comps;
            if (cmyk) {
                // Adobe writes inverted CMYK.
                int k = p[3];
                // Since the values are inverted, 255 means no ink and a plain product gives the
                // colour: 200 with k = 128 becomes 200 * 128 / 255 = 100.
                dst[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            } else if (comps == 1) {
                dst[x] = qRgb(p[0], p[0], p[0]);
            } else {
                dst[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Img must have 32-bit pixels, since its rows are read as QRgb; Encode converts it beforehand. The
// library allocates the output buffer and the caller frees it.
bool EncodeJpeg(const QImage& Img, int Quality, bool Gray, unsigned char** OutData, unsigned long* OutSize, char* Message) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegErrorExit;
    err.Mgr.emit_message = JpegMessage;
    if (setjmp(err.Jump)) {
        std::strncpy(Message, err.Message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, OutData, OutSize);
    info.image_width = JDIMENSION(Img.width());
    info.image_height = JDIMENSION(Img.height());
    info.input_components = Gray ? 1 : 3;
    info.in_color_space = Gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the input format must be set before, and the
    // quality, which alters the default tables, after.
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within the 8-bit range that baseline decoders need, also
    // at very low quality.
    jpeg_set_quality(&info, Quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    int w = Img.width();
    // In the library's pool: freed with the compressor, also when it fails.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                 JDIMENSION(w * 3), 1);
    // The row has room for three bytes per pixel; the grey branch uses only the first third.
    unsigned char* row = rows[0];
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        const auto* src = reinterpret_cast<const QRgb*>(Img.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < w; ++x) {
            if (Gray) {
                row[x] = static_cast<unsigned char>(qGray(src[x]));
            } else {
                row[x * 3] = static_cast<unsigned char>(qRed(src[x]));
                row[x * 3 + 1] = static_cast<unsigned char>(qGreen(src[x]));
                row[x * 3 + 2] = static_cast<unsigned char>(qBlue(src[x]));
            }
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

QImage TJPEGImage::Decode(const QByteArray& Data) {
    QImage out;
    // Starts out empty: for empty data DecodeJpeg is never called, and the message then falls back
    // to "empty image".
    char msg[JMSG_LENGTH_MAX] = {};
    if (Data.isEmpty() || !DecodeJpeg(reinterpret_cast<const unsigned char*>(Data.constData()),
                                      static_cast<unsigned long>(Data.size()), out, msg))
        throw EInvalidGraphic(QStringLiteral("JPEG error #%1").arg(QString::fromLatin1(msg[0] ? msg : "empty image")));
    return out;
}

// A null image gives an empty array instead of an error. Quality outside 1 to 100 is clamped.
QByteArray TJPEGImage::Encode(const QImage& Image, int Quality, bool Grayscale) {
    if (Image.isNull()) return QByteArray();
    QImage src = Image.convertToFormat(QImage::Format_RGB32);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    char msg[JMSG_LENGTH_MAX] = {};
    bool ok = EncodeJpeg(src, std::clamp(Quality, 1, 100), Grayscale, &data, &size, msg);
    // The bytes are copied before the library's buffer is released, and the exception waits until
    // after the release so that it cannot leak the buffer.
    QByteArray result = ok ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : QByteArray();
    std::free(data);
    if (!ok) throw EInvalidGraphic(QStringLiteral("JPEG error #%1").arg(QString::fromLatin1(msg)));
    return result;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetWidth(int) {
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of a JPEG image"));
}
void TJPEGImage::SetHeight(int) {
    throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of a JPEG image"));
}

void TJPEGImage::SetCompressionQuality(int Value) {
    Value = std::clamp(Value, 1, 100);
    if (Value == FQuality) return;
    FQuality = Value;
    // No change notice follows, as the pixels stay the same. Setting the quality it already has
    // returns earlier and keeps a loaded file's original bytes.
    FData.clear();  // encoded again with the new quality
}

void TJPEGImage::SetGrayscale(bool Value) {
    if (Value == FGrayscale) return;
    FGrayscale = Value;
    if (Value && !FImage.isNull()) {
        // The pixels themselves lose their colour, so switching the option off again does not
        // bring it back. The encoded data is dropped because it no longer matches them.
        FImage = FImage.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        FData.clear();
    }
    Changed();
}

// Encodes only when there is no encoded data yet. The other methods clear FData whenever it stops
// matching the picture, and that is what makes the next save encode again.
void TJPEGImage::Compress() {
    if (FData.isEmpty() && !FImage.isNull()) FData = Encode(FImage, FQuality, FGrayscale);
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
    QByteArray data = ReadRest(Stream);
    // Decoding into the member comes first: if it throws, picture and data both stay as they were.
    // Keeping the original bytes lets an unchanged picture be saved without another lossy
    // encoding.
    FImage = Decode(data);
    FData = data;
    Changed();
}

void TJPEGImage::SaveToStream(TStream* Stream) {
    Compress();
    WriteAll(Stream, FData);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (Empty()) return;
    ACanvas->Handle()->StretchBlt(Rect, FImage, TRect(0, 0, Width(), Height()), ACanvas->CopyMode());
}

void TJPEGImage::Assign(TPersistent* Source) {
    if (!Source) {
        FImage = QImage();
        FData.clear();
        Changed();
        return;
    }
    if (auto* j = dynamic_cast<TJPEGImage*>(Source)) {
        // The encoded bytes come along with the pixels, so the copy can be saved without being
        // compressed again.
        FImage = j->FImage;
        FData = j->FData;
        FQuality = j->FQuality;
        FGrayscale = j->FGrayscale;
        Changed();
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        QImage img = g->ToImage();
        // JPEG has no transparency, so transparent parts are laid over white first.
        if (!img.isNull() && img.hasAlphaChannel()) {
            QImage base(img.size(), QImage::Format_RGB32);
            base.fill(Qt::white);
            QPainter p(&base);
            p.drawImage(0, 0, img);
            p.end();
            img = base;
        }
        FImage = img.isNull() ? QImage() : img.convertToFormat(QImage::Format_RGB32);
        if (FGrayscale && !FImage.isNull())
            FImage = FImage.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        // The new pixels have no encoded form yet; the next save makes it at the current quality.
        FData.clear();
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
    if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
        // The format comes first so that SetImage converts straight into the 24-bit layout.
        b->SetPixelFormat(pf24bit);
        b->SetImage(FImage);
        return;
    }
    TGraphic::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------
// TIcon

TIcon::TIcon() { TGraphic::SetTransparent(true); }

void TIcon::SetWidth(int) { throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon")); }
void TIcon::SetHeight(int) { throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon")); }

// Assign and LoadFromStream both end here, so an icon's image is either null or ARGB32 with its
// alpha kept.
void TIcon::SetImage(const QImage& Value) {
    FImage = Value.isNull() ? QImage() : ToArgb(Value);
    Changed();
}

void TIcon::Assign(TPersistent* Source) {
    if (!Source) {
        SetImage(QImage());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        SetImage(g->ToImage());
        return;
    }
    TGraphic::Assign(Source);
}

void TIcon::LoadFromStream(TStream* Stream) {
    QByteArray data = ReadRest(Stream);
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    QImage best;
    // An icon file holds several sizes: keep the largest.
    do {
        QImage img = reader.read();
        if (img.isNull()) break;
        // Compares areas, and strictly: 32 x 32 (1024) replaces 16 x 16 (256), but of two entries
        // of equal size the first one stays.
        if (best.isNull() || img.width() * img.height() > best.width() * best.height()) best = img;
    } while (reader.jumpToNextImage());
    if (best.isNull()) throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    SetImage(best);
}

void TIcon::SaveToStream(TStream* Stream) {
    if (Empty()) return;
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "ICO");
    // If the ICO writer fails, the icon is saved as PNG instead. The buffer is emptied in between,
    // so that no part of the failed attempt precedes the PNG data.
    if (!w.write(FImage)) {
        buf.close();
        data.clear();
        buf.open(QIODevice::WriteOnly);
        FImage.save(&buf, "PNG");
    }
    WriteAll(Stream, data);
}

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (Empty()) return;
    ACanvas->Handle()->AlphaBlend(Rect, FImage, TRect(0, 0, Width(), Height()));
}

// ---------------------------------------------------------------------------------------------
// TPicture and the registry

namespace {

// One row of the table. Signature may be empty; such a format is found only by extension or class.
struct FileFormat {
    String Extension;
    String Description;
    TClass GraphicClass;
    TGraphicFactory Factory;
    TGraphicSignature Signature;
};

// Built on the first call, so the table is ready even for registrations made during static
// initialisation. Lookups run from the front and take the first match, which makes the order
// significant.
std::vector<FileFormat>& Formats() {
    static std::vector<FileFormat> formats = [] {
        std::vector<FileFormat> f;
        auto bmp = [](const QByteArray& h) { return h.startsWith("BM"); };
        // The size is tested before the bytes, since the head of a short file can have fewer than
        // three.
        auto jpg = [](const QByteArray& h) { return h.size() >= 3 && uchar(h[0]) == 0xFF && uchar(h[1]) == 0xD8 && uchar(h[2]) == 0xFF; };
        auto ico = [](const QByteArray& h) { return h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0; };
        f.push_back({QStringLiteral("bmp"), QStringLiteral("Bitmaps"), TBitmap::StaticClass(), [] { return static_cast<TGraphic*>(New<TBitmap>()); }, bmp});
        // "jpg" stands before "jpeg", so GraphicExtension answers "jpg" for the JPEG class.
        f.push_back({QStringLiteral("jpg"), QStringLiteral("JPEG Image File"), TJPEGImage::StaticClass(), [] { return static_cast<TGraphic*>(New<TJPEGImage>()); }, jpg});
        f.push_back({QStringLiteral("jpeg"), QStringLiteral("JPEG Image File"), TJPEGImage::StaticClass(), [] { return static_cast<TGraphic*>(New<TJPEGImage>()); }, jpg});
        f.push_back({QStringLiteral("ico"), QStringLiteral("Icons"), TIcon::StaticClass(), [] { return static_cast<TGraphic*>(New<TIcon>()); }, ico});
        // An enhanced metafile: its header record's signature " EMF" at byte 40.
        auto emf = [](const QByteArray& h) { return h.size() >= 44 && h.mid(40, 4) == " EMF"; };
        f.push_back({QStringLiteral("emf"), QStringLiteral("Enhanced Metafiles"), TMetafile::StaticClass(), [] { return static_cast<TGraphic*>(New<TMetafile>()); }, emf});
        return f;
    }();
    return formats;
}

// The result points into the table and is good only until a format is registered or removed.
const FileFormat* FindBySignature(const QByteArray& Head) {
    for (const auto& f : Formats())
        if (f.Signature && f.Signature(Head)) return &f;
    return nullptr;
}

// Matches the exact class, not its descendants: a class derived from a registered one needs a
// registration of its own.
const FileFormat* FindByClass(TClass C) {
    for (const auto& f : Formats())
        if (f.GraphicClass == C) return &f;
    return nullptr;
}

// A new graphic of the format, filled by Fill (read or copied); one that fails is freed.
template <class F>
TGraphic* MakeGraphic(const FileFormat& Format, F&& Fill) {
    // The caller owns the result. Because filling can throw, callers finish this step before they
    // touch the picture they hold.
    TGraphic* g = Format.Factory();
    try {
        Fill(g);
    } catch (...) {
        g->Free();
        throw;
    }
    return g;
}

}  // namespace

void TPicture::RegisterFileFormat(const String& Extension, const String& Description, TClass GraphicClass,
                                  TGraphicFactory Factory, TGraphicSignature Signature) {
    // Both ".PNG" and "PNG" end up stored as "png": one leading dot goes here, the case is lowered
    // on insertion.
    String ext = Extension.startsWith(QLatin1Char('.')) ? Extension.mid(1) : Extension;
    auto& fs = Formats();
    // A later registration of the same extension replaces the earlier one.
    fs.erase(std::remove_if(fs.begin(), fs.end(),
                            [&](const FileFormat& f) { return f.Extension.compare(ext, Qt::CaseInsensitive) == 0; }),
             fs.end());
    // Searched first, so a newer class for a signature wins.
    fs.insert(fs.begin(), {ext.toLower(), Description, GraphicClass, std::move(Factory), std::move(Signature)});
}

// Removes each row of that exact class, so the JPEG class loses "jpg" and "jpeg" together.
void TPicture::UnregisterGraphicClass(TClass GraphicClass) {
    auto& fs = Formats();
    fs.erase(std::remove_if(fs.begin(), fs.end(), [&](const FileFormat& f) { return f.GraphicClass == GraphicClass; }),
             fs.end());
}

// Builds the filter text for a file dialog; a null class takes in the whole table. With the
// built-in formats the icon class gives "Icons (*.ico)|*.ico", while the JPEG class, having two
// masks, also gets a leading "All (*.jpg;*.jpeg)|*.jpg;*.jpeg".
String TPicture::GraphicFilter(TClass GraphicClass) {
    QStringList all, parts;
    for (const auto& f : Formats()) {
        if (GraphicClass && !f.GraphicClass->InheritsFrom(GraphicClass)) continue;
        String mask = QStringLiteral("*.") + f.Extension;
        all << mask;
        parts << QStringLiteral("%1 (%2)|%2").arg(f.Description, mask);
    }
    if (all.size() > 1) parts.prepend(QStringLiteral("All (%1)|%1").arg(all.join(QLatin1Char(';'))));
    return parts.join(QLatin1Char('|'));
}

String TPicture::GraphicExtension(TClass GraphicClass) {
    const FileFormat* f = FindByClass(GraphicClass);
    return f ? f->Extension : String();
}

TPicture::TPicture() = default;
TPicture::~TPicture() {
    // The handler is removed first, so that the graphic cannot call back into a picture being
    // destroyed. The graphic then leaves its owner and goes through Free.
    if (FGraphic) FGraphic->OnChange.Clear();
    if (auto* g = FGraphic.release()) g->Free();
}

// Takes ownership of NewGraphic, which may be null, and sends no notice: callers follow up with
// Changed. The new graphic is installed and connected before the old one is disconnected and
// freed.
void TPicture::Replace(TGraphic* NewGraphic) {
    TOwned<TGraphic> old = std::move(FGraphic);
    FGraphic.reset(NewGraphic);
    if (FGraphic) FGraphic->OnChange = TNotifyEvent(this, &TPicture::Changed);
    if (old) {
        old->OnChange.Clear();
        old.release()->Free();
    }
}

// Passes a graphic's notice on with the picture as the sender.
void TPicture::Changed(TObject*) {
    if (OnChange) OnChange(this);
}

void TPicture::SetGraphic(TGraphic* Value) {
    // Assigning the graphic the picture already holds must stop here, since Replace would free the
    // very object being copied.
    if (Value == FGraphic.get()) return;
    TGraphic* copy = nullptr;
    if (Value) {
        const FileFormat* f = FindByClass(Value->ClassType());
        if (!f) throw EInvalidGraphic(QStringLiteral("Unsupported graphic class %1").arg(Value->ClassName()));
        // The picture stores a copy, so the caller keeps ownership of Value. An unregistered class
        // or a failed copy raises before the current graphic is replaced.
        copy = MakeGraphic(*f, [Value](TGraphic* g) { g->Assign(Value); });
    }
    Replace(copy);
    Changed(this);
}

// Always gives a bitmap: if the picture is empty or holds another kind of graphic, that content is
// discarded for a new empty bitmap, not converted.
TBitmap* TPicture::Bitmap() {
    if (!FGraphic || !FGraphic->Is<TBitmap>()) {
        Replace(New<TBitmap>());
        Changed(this);
    }
    return static_cast<TBitmap*>(FGraphic.get());
}

void TPicture::Assign(TPersistent* Source) {
    if (!Source) {
        SetGraphic(nullptr);
    } else if (auto* p = dynamic_cast<TPicture*>(Source)) {
        SetGraphic(p->Graphic());
    } else if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        SetGraphic(g);
    } else {
        TPersistent::Assign(Source);
    }
}

void TPicture::AssignTo(TPersistent* Dest) {
    if (FGraphic && dynamic_cast<TGraphic*>(Dest)) {
        Dest->Assign(FGraphic.get());
        return;
    }
    TPersistent::AssignTo(Dest);
}

void TPicture::LoadFromStream(TStream* Stream) {
    Int64 pos = Stream->Position();
    // 44 bytes reach just past the longest signature test, the metafile's bytes 40 to 43.
    QByteArray head(44, '\0');
    // Cut to what was really read, so that the size tests in the signatures reject a short stream.
    head.resize(Stream->Read(head.data(), 44));
    // The graphic reads from the current position, so the bytes just examined have to be given
    // back.
    Stream->SetPosition(pos);
    const FileFormat* f = FindBySignature(head);
    if (!f) throw EInvalidGraphic(QStringLiteral("Unsupported stream format"));
    Replace(MakeGraphic(*f, [Stream](TGraphic* g) { g->LoadFromStream(Stream); }));
    Changed(this);
}

void TPicture::LoadFromFile(const String& FileName) {
    TFileStream fs(FileName, fmOpenRead | fmShareDenyWrite);
    QByteArray head(44, '\0');
    head.resize(fs.Read(head.data(), 44));
    fs.SetPosition(0);
    const FileFormat* f = FindBySignature(head);
    // The contents decide and the extension is only the fallback: a JPEG file named .bmp still
    // loads as JPEG. The fallback serves formats registered without a signature.
    if (!f) {
        String ext = QFileInfo(FileName).suffix();
        for (const auto& x : Formats())
            if (!ext.isEmpty() && x.Extension.compare(ext, Qt::CaseInsensitive) == 0) {
                f = &x;
                break;
            }
        if (!f) throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    }
    Replace(MakeGraphic(*f, [&fs](TGraphic* g) { g->LoadFromStream(&fs); }));
    Changed(this);
}

void TPicture::SaveToFile(const String& FileName) {
    // Without a graphic no file is created, and an existing one stays as it is.
    if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::SaveToStream(TStream* Stream) {
    if (FGraphic) FGraphic->SaveToStream(Stream);
}

void TGraphic::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    // The property holds the same bytes as the graphic's own file and is declared as present only
    // when the graphic is not empty.
    Filer->DefineBinaryProperty(
        QStringLiteral("Data"), [this](TStream* Stream) { LoadFromStream(Stream); },
        [this](TStream* Stream) { SaveToStream(Stream); }, !Empty());
}

void TPicture::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    Filer->DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](TStream* Stream) {
            // The data is one length byte, the class name, then the graphic's file bytes; a name
            // of 7 characters is stored as 7, the 7 characters and the file. Data without even the
            // length byte means an empty picture.
            Byte len = 0;
            if (Stream->Read(&len, 1) != 1) {
                SetGraphic(nullptr);
                return;
            }
            QByteArray name(len, '\0');
            if (Stream->Read(name.data(), len) != len) throw EInvalidGraphic(QStringLiteral("Unsupported stream format"));
            const FileFormat* f = nullptr;
            for (const auto& x : Formats())
                if (x.GraphicClass->ClassName() == QString::fromLatin1(name)) {
                    f = &x;
                    break;
                }
            // A class this program does not know: the bytes may still be a file it can read.
            if (!f) {
                // The name has been consumed by now, so detection by signature starts at the
                // graphic's own bytes.
                LoadFromStream(Stream);
                return;
            }
            Replace(MakeGraphic(*f, [Stream](TGraphic* g) { g->LoadFromStream(Stream); }));
            Changed(this);
        },
        [this](TStream* Stream) {
            // Cut to 255 characters because the length has to fit in one byte. FGraphic is used
            // without a test here; the condition passed last declares data only when there is a
            // graphic.
            const QByteArray name = FGraphic->ClassName().toLatin1().left(255);
            const Byte len = static_cast<Byte>(name.size());
            Stream->Write(&len, 1);
            Stream->Write(name.constData(), len);
            FGraphic->SaveToStream(Stream);
        },
        FGraphic && !FGraphic->Empty());
}

// ---------------------------------------------------------------------------------------------
// TImageList

TChangeLink::~TChangeLink() {
    // A list keeps plain pointers to its links, so a link that goes away first has to take itself
    // off.
    if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (OnChange) OnChange(FSender);
}

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() {
    // The other direction: links that outlive the list forget it, and their destructor then does
    // not reach for a destroyed list.
    for (TChangeLink* l : FLinks) l->SetSender(nullptr);
}

void TCustomImageList::Assign(TPersistent* Source) {
    if (auto* il = dynamic_cast<TCustomImageList*>(Source)) {
        // The sizes are set directly because SetWidth and SetHeight would clear the images. The
        // registered links and OnChange stay those of this list.
        FWidth = il->FWidth;
        FHeight = il->FHeight;
        FImages = il->FImages;
        FBkColor = il->FBkColor;
        FBlendColor = il->FBlendColor;
        FDrawingStyle = il->FDrawingStyle;
        Change();
        return;
    }
    TComponent::Assign(Source);
}

void TCustomImageList::SetWidth(int Value) {
    // Sizes of zero or less are ignored, which keeps the division in Pieces valid. A new size
    // empties the list, since the stored images were cut to the old one.
    if (Value == FWidth || Value <= 0) return;
    FWidth = Value;
    Clear();
}

void TCustomImageList::SetHeight(int Value) {
    if (Value == FHeight || Value <= 0) return;
    FHeight = Value;
    Clear();
}

void TCustomImageList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) throw EInvalidOperation(QStringLiteral("Invalid image list index"));
}

namespace {

// Cuts Img into Width x Height pieces, left to right.
std::vector<QImage> Pieces(const QImage& Img, int Width, int Height) {
    std::vector<QImage> out;
    if (Img.isNull()) return out;
    // Whole pieces only: a strip 70 wide with a width of 16 gives 4 and loses the last 6 pixels.
    // An image narrower than one piece still gives one, with the rest transparent. Rows below
    // Height are not used.
    int n = std::max(1, Img.width() / Width);
    for (int i = 0; i < n; ++i) {
        QImage piece(Width, Height, QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        QPainter p(&piece);
        // Copies the pixels with their alpha instead of blending them with the empty piece.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, Img, i * Width, 0, Width, Height);
        p.end();
        out.push_back(piece);
    }
    return out;
}

}  // namespace

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
    if (!Image || Image->Empty()) return -1;
    QImage img = ToArgb(Image->Image());
    if (Mask && !Mask->Empty()) {
        QImage m = Mask->Image();
        for (int y = 0; y < img.height() && y < m.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            // Light mask pixels make the image transparent and dark ones keep it. Where the mask
            // is smaller than the image, the part it does not cover stays as it is.
            for (int x = 0; x < img.width() && x < m.width(); ++x)
                if (qGray(mrow[x]) >= 128) row[x] = 0;
        }
    }
    // Taken before the insertion: adding a strip of 2 to a list of 3 returns 3, and the new images
    // are 3 and 4.
    int first = Count();
    for (QImage& p : Pieces(img, FWidth, FHeight)) FImages.push_back(p);
    Change();
    return first;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
    if (!Image || Image->Empty()) return -1;
    // clDefault asks the bitmap for its own transparent colour, and clNone switches masking off.
    TColor key = MaskColor == clDefault ? Image->TransparentColor() : MaskColor;
    QImage img = key == clNone ? ToArgb(Image->Image()) : MaskOut(Image->Image(), ColorToRGB(key));
    int first = Count();
    for (QImage& p : Pieces(img, FWidth, FHeight)) FImages.push_back(p);
    Change();
    return first;
}

int TCustomImageList::AddIcon(TIcon* Image) {
    if (!Image || Image->Empty()) return -1;
    // Unlike a bitmap, an icon is scaled to the cell, not cut, so it always adds exactly one
    // image, distorted if the proportions differ.
    FImages.push_back(Image->ToImage().scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    Change();
    return Count() - 1;
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
    CheckIndex(Index);
    // A temporary list does the cutting and masking. Only its first piece is used, even if Image
    // is a strip, and its notices do not reach this list's listeners. A null or empty Image leaves
    // the entry unchanged.
    auto tmp = NewOwned<TCustomImageList>(nullptr);
    tmp->FWidth = FWidth;
    tmp->FHeight = FHeight;
    if (tmp->Add(Image, Mask) < 0) return;
    FImages[size_t(Index)] = tmp->FImages.front();
    Change();
}

void TCustomImageList::Delete(int Index) {
    CheckIndex(Index);
    // The images behind it move down by one, so indices kept elsewhere shift too.
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TCustomImageList::Clear() {
    FImages.clear();
    Change();
}

QImage TCustomImageList::GetImage(int Index) const {
    CheckIndex(Index);
    return FImages[size_t(Index)];
}

void TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
    if (!Image) return;
    QImage base(FWidth, FHeight, QImage::Format_RGB32);
    // The target gets no transparency: the image is laid over the background colour, or over white
    // when none is set.
    base.fill(FBkColor == clNone || FBkColor == clDefault ? QColor(Qt::white) : ColorToQColor(FBkColor));
    QPainter p(&base);
    p.drawImage(0, 0, GetImage(Index));
    p.end();
    Image->SetImage(base);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
    Draw(Canvas, X, Y, Index, FDrawingStyle, itImage, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
    // A bad index is ignored here, where GetImage raises; callers can pass -1 to draw nothing.
    if (!Canvas || Index < 0 || Index >= Count()) return;
    HDC dc = Canvas->Handle();
    QImage img = FImages[size_t(Index)];
    TRect dest = Bounds(X, Y, FWidth, FHeight);
    TRect src(0, 0, FWidth, FHeight);
    if (AImageType == itMask) {
        // The mask: black where the image is, white where it is transparent.
        QImage m(img.size(), QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            auto* d = reinterpret_cast<QRgb*>(m.scanLine(y));
            for (int x = 0; x < img.width(); ++x) d[x] = qAlpha(s[x]) >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
        }
        dc->StretchBlt(dest, m, src);
        return;
    }
    if (!Enabled) {
        // Embossed: the shape in the highlight colour one pixel down-right, then in the shadow colour.
        auto shape = [&](TColor c) {
            QImage s(img.size(), QImage::Format_ARGB32);
            QRgb col = ColorToQColor(c).rgb();
            for (int y = 0; y < img.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                auto* d = reinterpret_cast<QRgb*>(s.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    // Dark, opaque pixels make the shape, as the classic disabled look does.
                    bool on = qAlpha(a[x]) >= 128 && qGray(a[x]) < 192;
                    // Opaque dark pixels take the colour and the rest become fully transparent, so
                    // light areas (grey 192 and up) drop out of the shape.
                    d[x] = on ? col : 0;
                }
            }
            return s;
        };
        // The order matters: the shadow shape covers most of the highlight and leaves it visible
        // only along the lower right edges.
        dc->AlphaBlend(Bounds(X + 1, Y + 1, FWidth, FHeight), shape(clBtnHighlight), src);
        dc->AlphaBlend(dest, shape(clBtnShadow), src);
        return;
    }
    // The background is painted only when a colour is set and the style is not dsTransparent;
    // otherwise what is on the canvas shows through.
    if (FBkColor != clNone && ADrawingStyle != dsTransparent) {
        TLogBrush b;
        b.lbColor = ColorToRGB(FBkColor);
        dc->FillRect(dest, b);
    }
    dc->AlphaBlend(dest, img, src);
    if (ADrawingStyle == dsSelected || ADrawingStyle == dsFocus) {
        // Blend the opaque pixels with the blend colour (the highlight by default): 50% or 25%.
        TColor bc = FBlendColor == clNone || FBlendColor == clDefault ? clHighlight : FBlendColor;
        QImage tint(img.size(), QImage::Format_ARGB32);
        QRgb col = ColorToQColor(bc).rgb();
        for (int y = 0; y < img.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            auto* d = reinterpret_cast<QRgb*>(tint.scanLine(y));
            // Tints only where the image is at least half opaque, so the surroundings of the shape
            // keep their colour.
            for (int x = 0; x < img.width(); ++x) d[x] = qAlpha(a[x]) >= 128 ? col : 0;
        }
        dc->AlphaBlend(dest, tint, src, ADrawingStyle == dsSelected ? 128 : 64);
    }
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
    if (!Value) return;
    // Registering twice is harmless: the sender is set again, but the link is stored once and so
    // notified once.
    Value->SetSender(this);
    if (std::find(FLinks.begin(), FLinks.end(), Value) == FLinks.end()) FLinks.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
    FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Value), FLinks.end());
    // The link may have been registered with another list since; its sender is cleared only if it
    // is still this one.
    if (Value && Value->Sender() == this) Value->SetSender(nullptr);
}

void TCustomImageList::EndUpdate() {
    // Only the end of the outermost block notifies, once, and only if something changed: three
    // Adds inside it give one notice. A surplus call does nothing, as the count does not go below
    // zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
        // Cleared before the notice, so an update block opened by a handler starts with a clean
        // flag.
        FChanged = false;
        Change();
    }
}

void TCustomImageList::Change() {
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    // Works on a copy, because a handler may register or remove links and so invalidate an
    // iteration over FLinks.
    std::vector<TChangeLink*> links = FLinks;
    for (TChangeLink* l : links) l->Change();
    if (OnChange) OnChange(this);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TImageList::~TImageList() = default;

SDELKA_EXCEPTION_DEFINE(EInvalidGraphic)
SDELKA_EXCEPTION_DEFINE(EInvalidGraphicOperation)

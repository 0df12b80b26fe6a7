// Drawing a page of the XML report document on a canvas.
#include "platform/gui/canvas.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "report/export/rpencoders.h"
#include "report/export/rpxdocprivate.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace rpxdoc;

namespace {

// Draws the items of a page onto a canvas: the page image, a thumbnail, a caller's bitmap, a
// printer or a metafile. Each render method settles a resolution and a zoom, then hands them with
// the canvas to a TPagePainter, which walks the page's elements once for each layer and draws them
// by kind. ItemGeometry supplies places in millimetres with the zoom already in them, and PPM
// turns these into pixels. Only the page image's render passes lists to record in, so the hit
// tests answer in that image's pixels.
enum TItemKind { ikNone, ikText, ikGraphic, ikImage, ikBand, ikVector };

// The type may be the element's own or a declared default, in any case of letters. Anything else
// gives ikNone, which Page passes over.
TItemKind KindOf(const TRpXDocument::TDom& Dom, const QDomElement& E) {
    const String T = Dom.Attr(E, u"Type"_s).toLower();
    if (T == u"text"_s) return ikText;
    if (T == u"graphic"_s) return ikGraphic;
    if (T == u"image"_s) return ikImage;
    if (T == u"band"_s) return ikBand;
    if (T == u"vector"_s) return ikVector;
    return ikNone;
}

// The layer of an item; an item whose layer is no number is in none.
bool LayerOf(const TRpXDocument::TDom& Dom, const QDomElement& E, int& Layer) {
    bool Has = false;
    const String V = Dom.Attr(E, u"LY"_s, &Has);
    if (!Has) {
        // An item without a layer, its own or a declared one, is on layer 0, the last to be drawn.
        Layer = 0;
        return true;
    }
    bool Ok = false;
    Layer = V.trimmed().toInt(&Ok);
    return Ok;
}

// A missing or unreadable number counts as record 0. ToInt would throw here, and the drawn item
// would then not be recorded.
int DBRecordOf(const TRpXDocument::TDom& Dom, const QDomElement& E) {
    bool Has = false;
    const String V = Dom.Attr(E, u"DBR"_s, &Has);
    if (!Has) return 0;
    bool Ok = false;
    const int R = V.trimmed().toInt(&Ok);
    return Ok ? R : 0;
}

// One render: the canvas, the zoom and where drawn items are recorded (nowhere when null).
struct TPagePainter {
    const TRpXDocument::TDom& Dom;
    TCanvas* C;
    // In percent: 100 is the natural size.
    double Zoom;
    // In millimetres; ItemGeometry adds them before it applies the zoom.
    double OffsetX, OffsetY;
    // Pixels per millimetre of the canvas: 96 pixels per inch give 96 / 25.4, about 3.78.
    double PPM;
    // Must come in lower case, because DrawTextItem lowers only the item's text before it
    // compares. Empty marks nothing.
    String SearchLower;
    TStringList* Items = nullptr;
    TStringList* Bands = nullptr;

    TGeometry Geometry(const QDomElement& E) const { return ItemGeometry(Dom, E, Zoom, OffsetX, OffsetY); }
    // For values out of Geometry, which hold the zoom already: 10 mm at 96 pixels per inch is
    // 37.8, so 38.
    int Px(double V) const { return Nearest(V * PPM); }

    // Entries are appended in drawing order, and GetControlFromPosition searches from the end, so
    // the item drawn last wins. An item without a CID is left out, as a click on it could name no
    // control.
    void Record(TStringList* List, const QDomElement& E, int X, int Y, int W, int H, const String& Text) {
        if (!List) return;
        bool Has = false;
        const String Cid = Dom.Attr(E, u"CID"_s, &Has);
        if (!Has) return;
        auto* P = New<TPageItem>();
        P->xpos = X;
        P->ypos = Y;
        P->width = W;
        P->height = H;
        P->controlID = Cid;
        P->cText = Text;
        P->DBRecord = DBRecordOf(Dom, E);
        List->AddObject(Cid, P);
    }

    void DrawTextItem(const QDomElement& E) {
        // A bad attribute or a failing canvas call costs this item alone; the rest of the page is
        // still drawn.
        try {
            const TGeometry G = Geometry(E);
            const String FontName = Dom.Attr(E, u"Font"_s);
            const bool Bold = Dom.Attr(E, u"FW"_s).compare(u"bold"_s, Qt::CaseInsensitive) == 0;
            bool HasFr = false;
            const String FrText = Dom.Attr(E, u"FR"_s, &HasFr);
            const int FR = HasFr ? ToInt(FrText) : 0;
            const String Dec = Dom.Attr(E, u"Dec"_s).toLower();
            const String S = ItemText(E);

            TFont* F = C->Font();
            F->SetName(FontName);
            // The size set next is in points, so the font needs the canvas's resolution to turn it
            // into pixels.
            F->SetPixelsPerInch(C->Handle()->LogPixelsY());
            // A text item's Height is its font size, not a length: 10 at zoom 150 gives 15. The
            // lower bound matters for thumbnails, where the zoomed size can round to 0.
            F->SetSize(std::clamp(Nearest(G.H), 1, 2000));
            F->SetColor(G.Color);
            TFontStyles St;
            if (Dec.contains(u"italic"_s)) St.Include(fsItalic);
            if (Bold) St.Include(fsBold);
            if (Dec.contains(u"underline"_s)) St.Include(fsUnderline);
            if (Dec.contains(u"strike"_s)) St.Include(fsStrikeOut);
            F->SetStyle(St);
            F->SetOrientation(FR);

            const int x = Px(G.X), y = Px(G.Y);
            const int Tw = C->TextWidth(S);
            const int Mh = C->TextHeight(u"M"_s);
            // Frames a text that holds the searched words, whatever the case of letters. The clear
            // brush keeps the frame from filling, and 0x0000FF is red because a TColor has red in
            // its lowest byte.
            if (!SearchLower.isEmpty() && S.toLower().contains(SearchLower)) {
                C->Pen()->SetColor(TColor(0x0000FF));
                C->Pen()->SetStyle(psSolid);
                C->Brush()->SetStyle(bsClear);
                C->Rectangle(x, y, x + Tw, y + Mh);
            }
            SetBkMode(C->Handle(), TRANSPARENT);
            C->Brush()->SetStyle(bsClear);
            C->TextOut(x, y, S);
            // Vector commands and the "Image not available" text use this font without setting an
            // orientation, so a rotated item must not leave its own behind.
            F->SetOrientation(0);
            Record(Items, E, x, y, Tw, Mh, S);
        } catch (const std::exception&) {
        }
    }

    void DrawGraphicItem(const QDomElement& E) {
        try {
            const TGeometry G = Geometry(E);
            bool Has = false;
            // BC, LW and SP have to exist, in the item or as declared defaults: WebColor, ToFloat
            // and ToInt throw on an empty text, and the item is then not drawn.
            const TColor BC = WebColor(Dom.Attr(E, u"BC"_s, &Has));
            const String FT = Dom.Attr(E, u"FT"_s).toLower();
            const double LW = ToFloat(Dom.Attr(E, u"LW"_s));
            const int SP = ToInt(Dom.Attr(E, u"SP"_s));
            // ItemGeometry does not read LW, so the zoom is applied here. At 96 pixels per inch
            // and zoom 100, 0.5 mm gives 1.89 and a pen of 2; 0.1 mm gives 0.38, raised to 1.
            double Lw = LW * PPM * Zoom / 100;
            if (Lw < 1) Lw = 1;
            C->Pen()->SetColor(G.Color);
            C->Brush()->SetColor(BC);
            C->Pen()->SetStyle(psSolid);
            C->Pen()->SetWidth(std::min(Nearest(Lw), 1000));
            C->Brush()->SetStyle(bsSolid);
            // Only shapes with an inside obey FT. A line drawn with the clear pen of "fill" would
            // vanish.
            const bool Closed = SP == 0 || SP == 1 || SP == 6;
            if (Closed) {
                if (FT == u"fill"_s)
                    C->Pen()->SetStyle(psClear);
                else if (FT == u"out"_s)
                    C->Brush()->SetStyle(bsClear);
            }
            // The far edges are rounded from their own position, not added up from rounded sizes,
            // so items that touch share an edge. X 3 and W 3 at 96 pixels per inch give L 11 and R
            // 23, where 11 + 11 would be 22.
            const int L = Px(G.X), T = Px(G.Y), R = Px(G.X + G.W), B = Px(G.Y + G.H);
            auto Line = [this](int X1, int Y1, int X2, int Y2) {
                C->MoveTo(X1, Y1);
                C->LineTo(X2, Y2);
            };
            switch (SP) {
                case 0: C->Rectangle(L, T, R, B); break;
                case 1: C->Ellipse(L, T, R, B); break;
                case 2: Line(L, T, R, T); break;
                case 3: Line(L, T, L, B); break;
                case 4:  // lines along the top and bottom edges
                    Line(L, T, R, T);
                    Line(L, B, R, B);
                    break;
                case 5:  // lines along the left and right edges
                    Line(L, T, L, B);
                    Line(R, T, R, B);
                    break;
                case 6: {
                    // A quarter of the shorter side, at least one pixel: a box of 80 by 40 gets
                    // 10.
                    const int Corner = std::max(std::min(R - L, B - T) / 4, 1);
                    C->RoundRect(L, T, R, B, Corner, Corner);
                    break;
                }
                case 7: Line(R, T, L, B); break;
                case 8: Line(L, T, R, B); break;
                // An unknown shape draws nothing, yet its box is still recorded below.
                default: break;
            }
            Record(Items, E, L, T, Px(G.W), Px(G.H), String());
        } catch (const std::exception&) {
        }
    }

    // The picture of an image item: empty when there is no data; false when the data is no bitmap.
    bool LoadPicture(const QDomElement& E, TBitmap& Bmp) {
        const QByteArray Data = ItemPictureData(Dom.Attr(E, u"Cmp"_s), E.text());
        if (Data.isEmpty()) return true;
        try {
            TMemoryStream S;
            S.WriteBuffer(Data.constData(), Integer(Data.size()));
            // Writing left the position at the end, and the bitmap is read from the current
            // position.
            S.SetPosition(0);
            Bmp.LoadFromStream(&S);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    void DrawImageItem(const QDomElement& E) {
        const TGeometry G = Geometry(E);
        // Worked out before the try, since the handler needs the place for its message.
        const double x = G.X * PPM, y = G.Y * PPM;
        try {
            TBitmap Bmp;
            // Data that is no bitmap ends the item here, unrecorded. An item without data goes on
            // with an empty bitmap: nothing is drawn, but its place is recorded.
            if (!LoadPicture(E, Bmp)) return;
            const int Target = C->Handle()->LogPixelsX();
            const int Own = Bmp.Empty() ? Target : Bmp.Canvas()->Handle()->LogPixelsX();
            // Keeps the printed size when the canvas has another resolution than the picture: from
            // 96 to 600 pixels per inch K is 6.25, so a width of 100 becomes 625.
            const double K = Own > 0 ? double(Target) / Own : 1;
            // A pixel of a picture stored at its box's size is a pixel of the screen, and so is one
            // of a picture fitted inside its box (whose scales tell the fitted side only: one of
            // them is a screen pixel). One stored at its own size (a picture from a field stretched
            // over its box) has its printed size in the scales, and is drawn over that box.
            double Dw = G.W * K, Dh = G.H * K;
            double XS = 0, YS = 0;
            const bool Scaled = StretchedPictureScales(E, Own, XS, YS);
            if (Scaled) {
                // Here G.W is the zoomed count of stored pixels and XS the millimetres of each:
                // 200 pixels of 0.1 mm are 20 mm, or 75.6 pixels at 96 per inch. The limit keeps
                // the sums below within an int.
                Dw = std::min(G.W * XS * PPM, 1e6);
                Dh = std::min(G.H * YS * PPM, 1e6);
            }
            if (!Bmp.Empty()) {
                if (!Scaled && Own == Target && Zoom == 100)
                    C->Draw(Trunc(x), Trunc(y), &Bmp);
                else
                    C->StretchDraw(TRect(Trunc(x), Trunc(y), Trunc(x) + Trunc(Dw), Trunc(y) + Trunc(Dh)), &Bmp);
            }
            Record(Items, E, Nearest(x), Nearest(y), Nearest(Dw), Nearest(Dh), String());
        } catch (const std::exception&) {
            // The canvas may be what failed, so the message has a guard of its own; otherwise the
            // rest of the page would be lost.
            try {
                C->TextOut(Trunc(x), Trunc(y), u"Image not available"_s);
            } catch (const std::exception&) {
            }
        }
    }

    void DrawImagePlaceholder(const QDomElement& E) {
        const TGeometry G = Geometry(E);
        const double x = G.X * PPM, y = G.Y * PPM;
        // the box the picture is drawn in
        double W = G.W, H = G.H, XS = 0, YS = 0;
        // The picture is not unpacked for a placeholder, so its own resolution is unknown and the
        // canvas's is used instead.
        if (StretchedPictureScales(E, C->Handle()->LogPixelsX(), XS, YS)) {
            W = std::min(G.W * XS * PPM, 1e6);
            H = std::min(G.H * YS * PPM, 1e6);
        }
        C->Brush()->SetColor(TColor(0xC0C0C0));
        C->Brush()->SetStyle(bsSolid);
        C->Pen()->SetColor(clBlack);
        C->Pen()->SetStyle(psSolid);
        C->Pen()->SetWidth(1);
        C->Rectangle(Nearest(x), Nearest(y), Nearest(x + W), Nearest(y + H));
    }

    void RecordBandItem(const QDomElement& E) {
        if (!Bands) return;
        const TGeometry G = Geometry(E);
        // A band's place counts in tenths of a millimetre, while its size is taken as it is,
        // zoomed only. X 500 at 96 pixels per inch and zoom 100 gives 189. GetBandFromPosition
        // reads ypos as the band's lower edge.
        Record(Bands, E, Nearest(PPM * G.X / 10), Nearest(PPM * G.Y / 10), Nearest(G.W), Nearest(G.H), u"band"_s);
    }

    // Field i of a command; a command short of it is no command.
    static const String& Field(const QStringList& F, int i) {
        if (i >= F.size()) throw EConvertError(QStringLiteral("Vector command without field %1").arg(i));
        return F[i];
    }
    // Held within a million pixels either way, far off any page, so that no canvas sum overflows.
    int ScaleVectorValue(const QStringList& F, int i) const {
        return std::clamp(Nearest(ToInt(Field(F, i)) * Zoom / 100), -1000000, 1000000);
    }

    // Commands separated by "!", fields by "?"; coordinates are device units, zoomed only.
    void DrawVectorItem(const QDomElement& E) {
        try {
            // Pen, brush, font and pen position last from one command to the next, so the order of
            // commands matters.
            for (const String& Cmd : SplitList(E.text(), u'!')) {
                const QStringList F = SplitList(Cmd, u'?');
                // A command of separators alone has no fields; it is passed over and does not end
                // the item.
                if (F.isEmpty()) continue;
                // Only the low seven bits choose the command, so 130 acts as 2.
                switch (ToInt(Field(F, 0)) & 0x7F) {
                    case 1: C->MoveTo(ScaleVectorValue(F, 1), ScaleVectorValue(F, 2)); break;
                    case 2: C->LineTo(ScaleVectorValue(F, 1), ScaleVectorValue(F, 2)); break;
                    case 3: C->Ellipse(ScaleVectorValue(F, 1), ScaleVectorValue(F, 2), ScaleVectorValue(F, 3), ScaleVectorValue(F, 4)); break;
                    case 4: C->Rectangle(ScaleVectorValue(F, 1), ScaleVectorValue(F, 2), ScaleVectorValue(F, 3), ScaleVectorValue(F, 4)); break;
                    // A plain number with red in the lowest byte, so 255 is red, unlike the
                    // "#RRGGBB" attributes that WebColor turns round.
                    case 5: C->Pen()->SetColor(TColor(ToInt(Field(F, 1)))); break;
                    case 6: C->Brush()->SetColor(TColor(ToInt(Field(F, 1)))); break;
                    // Clamped before the cast, so that a number outside the enumeration still
                    // gives one of its styles.
                    case 7: C->Pen()->SetStyle(TPenStyle(std::clamp(ToInt(Field(F, 1)), 0, int(psInsideFrame)))); break;
                    case 8: C->Brush()->SetStyle(TBrushStyle(std::clamp(ToInt(Field(F, 1)), 0, int(bsDiagCross)))); break;
                    case 9: C->Pen()->SetWidth(std::clamp(ScaleVectorValue(F, 1), 0, 1000)); break;
                    // The text went through both splits: it can hold neither "!" nor "?", and its
                    // outer blanks are gone.
                    case 10: C->TextOut(ScaleVectorValue(F, 1), ScaleVectorValue(F, 2), Field(F, 3)); break;
                    case 11: C->Font()->SetName(Field(F, 1)); break;
                    case 12: C->Font()->SetSize(std::clamp(ScaleVectorValue(F, 1), 1, 2000)); break;
                    default: break;
                }
            }
        } catch (const std::exception&) {
            // a command that is no command ends the item
        }
    }

    // Layers 2, 1, 0 in document order; Thumb skips bands and draws images as asked.
    void Page(const QDomElement& Pg, bool Thumb, bool ThumbImages, bool Vectors) {
        // Later passes paint over earlier ones, so layer 0 ends on top.
        for (int Layer : {2, 1, 0}) {
            // TDom::Page gives a null element for a number out of range. It has no children, so
            // the page stays blank.
            for (QDomElement E = Pg.firstChildElement(); !E.isNull(); E = E.nextSiblingElement()) {
                int L = 0;
                // An item on a layer other than these three matches no pass and is not drawn.
                if (!LayerOf(Dom, E, L) || L != Layer) continue;
                switch (KindOf(Dom, E)) {
                    case ikText: DrawTextItem(E); break;
                    case ikGraphic: DrawGraphicItem(E); break;
                    case ikImage:
                        if (Thumb && !ThumbImages)
                            DrawImagePlaceholder(E);
                        else
                            DrawImageItem(E);
                        break;
                    case ikBand:
                        if (!Thumb) RecordBandItem(E);
                        break;
                    case ikVector:
                        if (Vectors) DrawVectorItem(E);
                        break;
                    default: break;
                }
            }
        }
    }
};

}  // namespace

void TRpXDocument::RenderPage(int pagenum) {
    if (!FDocumentLoaded || pagenum < 0 || pagenum >= FPagecount) return;
    // PixelsPerMM is static, shared by all documents. RenderPageToCanvas sets it again from the
    // bitmap's real resolution.
    PixelsPerMM = 96.0 / 25.4;
    RenderPageToCanvas(pagenum, Nearest(FPagewidth * PixelsPerMM), Nearest(FPageheight * PixelsPerMM), false,
                       nullptr);
}

// Width and height are the page's pixels before zoom and count only for the page image; Print
// passes zeros.
void TRpXDocument::RenderPageToCanvas(int pagenum, int width, int height, bool printing, TCanvas* PrinterCanvas) {
    const Extended SavedZoom = FZoomfactor;
    if (FPrintZoom <= 0) FPrintZoom = 100;
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(1, 1);  // a canvas to ask for its resolution
    TCanvas* C = printing ? PrinterCanvas : Bmp->Canvas();
    if (!C) return;
    // Puts the viewer's zoom back on every way out, exceptions included, because printing
    // overwrites it below.
    struct TRestore {
        TRpXDocument* D;
        Extended Z;
        ~TRestore() { D->FZoomfactor = Z; }
    } Restore{this, SavedZoom};
    // The page image's resolution is the document's; a printer's is the print's alone.
    const double PPM = C->Handle()->LogPixelsX() / 25.4;
    if (!printing) PixelsPerMM = PPM;
    if (!FDocumentLoaded) return;
    if (!printing) {
        // Record only appends, so the previous page's entries must go first. This empties the text
        // index too, and FindText finds nothing until it is built again.
        ClearPageLists();
        FPrinterOffsetX = FPrinterOffsetY = 0;
        const int W = std::max(Nearest(FZoomfactor / 100 * width), 1);
        const int H = std::max(Nearest(FZoomfactor / 100 * height), 1);
        // The product is taken in 64 bits, as two large ints could overflow. A page of 794 by 1123
        // at zoom 1000 comes to 89 million pixels and is not drawn; the viewer keeps its picture.
        if (qint64(W) * H > MaxPagePixels) return;
        Bmp->SetSize(W, H);
        C->Brush()->SetColor(clWhite);
        C->Brush()->SetStyle(bsSolid);
        C->Rectangle(0, 0, W, H);
    } else {
        FZoomfactor = FPrintZoom;
    }
    // Built only now, because the painter copies the zoom and the offsets settled above.
    TPagePainter P{*FDom, C, double(FZoomfactor), double(FPrinterOffsetX), double(FPrinterOffsetY), PPM,
                   FSearchText.toLower()};
    if (!printing) {
        P.Items = FPageItems.get();
        P.Bands = FPageBands.get();
    }
    P.Page(FDom->Page(pagenum), false, true, true);
    // Without a viewer there is no image to hand the page to.
    if (!printing && FImageControl) {
        FImageControl->SetWidth(Bmp->Width());
        FImageControl->SetHeight(Bmp->Height());
        FImageControl->Picture()->SetGraphic(Bmp.get());
    }
}

TOwned<TBitmap> TRpXDocument::RenderThumbnail(int pagenum, const TRect& thumbRect) {
    if (!FDocumentLoaded || pagenum < 0 || pagenum >= FPagecount) return nullptr;
    // While a report is still arriving, only its first six pages get thumbnails; callers must
    // expect null for the others.
    if (pagenum > 5 && !FDisplayFinished) return nullptr;
    return RenderOneThumb(pagenum, Nearest(FPagewidth * PixelsPerMM), Nearest(FPageheight * PixelsPerMM), thumbRect);
}

TOwned<TBitmap> TRpXDocument::RenderOneThumb(int pagenum, int fpagewidth, int fpageheight, const TRect& thRect) {
    TOwned<TBitmap> Bmp = NewOwned<TBitmap>();
    Bmp->SetSize(1, 1);
    TCanvas* C = Bmp->Canvas();
    const double PPM = C->Handle()->LogPixelsX() / 25.4;
    if (!FDocumentLoaded || fpagewidth <= 0) return Bmp;
    // Makes the page fill 80 percent of the rectangle's width: 150 wide and a page of 794 give
    // zoom 15.1 and a bitmap 120 wide. The height follows the page, not the rectangle.
    const double Zoom = double(thRect.Right - thRect.Left) * 80 / fpagewidth;
    const int W = std::max(Nearest(fpagewidth * Zoom / 100), 1), H = std::max(Nearest(fpageheight * Zoom / 100), 1);
    if (qint64(W) * H > MaxPagePixels) return Bmp;
    Bmp->SetSize(W, H);
    C->Brush()->SetColor(clWhite);
    C->Brush()->SetStyle(bsSolid);
    C->Rectangle(0, 0, W - 1, H - 1);
    // Thumbnails record nothing: their items are not where the page image has them.
    TPagePainter P{*FDom, C, Zoom, 0, 0, PPM, FSearchText.toLower()};
    P.Page(FDom->Page(pagenum), true, ShowImagesInThumbs, true);
    return Bmp;
}

// Draws at zoom 100 in the bitmap's own resolution and resizes the bitmap to fit. Vector items are
// left out, and nothing is recorded, so the page on show keeps its hit tests.
void TRpXDocument::RenderPageToBM(TBitmap* pagemap, int pagenum) {
    if (!pagemap) return;
    if (pagemap->Empty()) pagemap->SetSize(1, 1);
    TCanvas* C = pagemap->Canvas();
    const double PPM = C->Handle()->LogPixelsX() / 25.4;
    if (!FDocumentLoaded) return;
    const int W = std::max(Nearest(FPagewidth * PPM), 1), H = std::max(Nearest(FPageheight * PPM), 1);
    if (qint64(W) * H > MaxPagePixels) return;
    pagemap->SetSize(W, H);
    C = pagemap->Canvas();
    C->Brush()->SetColor(clWhite);
    C->Brush()->SetStyle(bsSolid);
    C->Rectangle(0, 0, W, H);
    TPagePainter P{*FDom, C, 100, 0, 0, PPM, FSearchText.toLower()};
    P.Page(FDom->Page(pagenum), false, true, false);
}

// Draws at zoom 100 in the resolution the metafile's canvas reports, again without vector items or
// recording.
void TRpXDocument::RenderPageToMetafile(TMetafileCanvas* metacanvas, int pagenum) {
    if (!metacanvas) return;
    const double PPM = metacanvas->Handle()->LogPixelsX() / 25.4;
    if (!FDocumentLoaded) return;
    metacanvas->Rectangle(0, 0, Nearest(FPagewidth * PPM), Nearest(FPageheight * PPM));
    metacanvas->Brush()->SetColor(clWhite);
    TPagePainter P{*FDom, metacanvas, 100, 0, 0, PPM, FSearchText.toLower()};
    P.Page(FDom->Page(pagenum), false, true, false);
}

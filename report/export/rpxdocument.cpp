#include "report/export/rpxdocument.h"

#include "platform/gui/canvas.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/printers.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/streams.h"
#include "report/export/rpencoders.h"
#include "report/export/rpxdocprivate.h"
#include "report/export/rpxmlfilter.h"
#include "report/rpcomposite.h"
#include "report/rpprintersettings.h"
#include "report/rpreport.h"
#include "report/rpunits.h"

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
TRpXMLPreviewInterface* SilentPreview(TComponent* AOwner) { return New<TRpXMLPreviewInterface>(AOwner); }
}  // namespace

TRpXMLPreviewInterfaceClass RpXMLPreviewInterfaceClass = SilentPreview;
TRpXMLPreviewInterface* CurrentXMLPreview = nullptr;
double TRpXDocument::PixelsPerMM = 96.0 / 25.4;

// ---- the DOM ------------------------------------------------------------------------------------

bool TRpXDocument::TDom::Parse(const String& Text) {
    QDomDocument D;
    if (!D.setContent(Text)) return false;
    Doc = D;
    FPages.clear();
    FPagesKnown = false;
    Defaults.clear();
    // <!ATTLIST Element Attribute CDATA "default">
    static const QRegularExpression AttList(uR"RX(<!ATTLIST\s+(\S+)\s+(\S+)\s+CDATA\s+"([^"]*)"\s*>)RX"_s);
    const String Subset = Doc.doctype().internalSubset();
    for (auto It = AttList.globalMatch(Subset); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        Defaults[M.captured(1)].insert(M.captured(2), M.captured(3));
    }
    return true;
}

String TRpXDocument::TDom::Attr(const QDomElement& E, const String& Name, bool* Has) const {
    if (E.hasAttribute(Name)) {
        if (Has) *Has = true;
        return E.attribute(Name);
    }
    const auto El = Defaults.constFind(E.tagName());
    if (El != Defaults.constEnd()) {
        const auto A = El->constFind(Name);
        if (A != El->constEnd()) {
            if (Has) *Has = true;
            return *A;
        }
    }
    if (Has) *Has = false;
    return String();
}

const std::vector<QDomElement>& TRpXDocument::TDom::Pages() const {
    if (!FPagesKnown) {
        const QDomNodeList L = Doc.elementsByTagName(u"Page"_s);
        FPages.clear();
        FPages.reserve(size_t(L.size()));
        for (int i = 0; i < L.size(); ++i) FPages.push_back(L.at(i).toElement());
        FPagesKnown = true;
    }
    return FPages;
}

QDomElement TRpXDocument::TDom::Page(int Index) const {
    const std::vector<QDomElement>& P = Pages();
    if (Index < 0 || size_t(Index) >= P.size()) return QDomElement();
    return P[size_t(Index)];
}

int TRpXDocument::TDom::PageCount() const { return int(Pages().size()); }

void TRpXDocument::TDom::Appended(const QDomNode& N) {
    if (!FPagesKnown) return;
    if (!N.isElement()) {
        // (a fragment hands its children over and stays empty: the pages are looked for again)
        FPagesKnown = false;
        FPages.clear();
        return;
    }
    const QDomElement E = N.toElement();
    if (E.tagName() == u"Page"_s) FPages.push_back(E);
    const QDomNodeList Inner = E.elementsByTagName(u"Page"_s);
    for (int i = 0; i < Inner.size(); ++i) FPages.push_back(Inner.at(i).toElement());
}

namespace rpxdoc {

double ToFloat(const String& S) {
    String T = S.trimmed();
    T.replace(u',', u'.');
    bool Ok = false;
    const double V = T.toDouble(&Ok);
    if (!Ok || !std::isfinite(V)) throw EConvertError(u"'"_s + S + u"' is not a valid floating point value"_s);
    return V;
}

int ToInt(const String& S) {
    bool Ok = false;
    const int V = S.trimmed().toInt(&Ok);
    if (!Ok) throw EConvertError(u"'"_s + S + u"' is not a valid integer value"_s);
    return V;
}

TColor WebColor(const String& S) {
    String T = S;
    if (T.size() == 7 && T[0] == u'#') T = T.mid(1);
    bool Ok = T.size() == 6;
    for (QChar C : T) Ok = Ok && isxdigit(C.toLatin1()) && C.unicode() < 128;
    if (!Ok) throw EConvertError(u"'"_s + S + u"' is not a valid colour"_s);
    const unsigned V = T.toUInt(nullptr, 16);
    const unsigned R = (V >> 16) & 0xFF, G = (V >> 8) & 0xFF, B = V & 0xFF;
    return TColor(R | (G << 8) | (B << 16));
}

String ColorHex(TColor C) {
    const COLORREF Rgb = ColorToRGB(C);
    return String::asprintf("#%02X%02X%02X", unsigned(Rgb & 0xFF), unsigned((Rgb >> 8) & 0xFF),
                            unsigned((Rgb >> 16) & 0xFF));
}

QByteArray HexToStream(const String& Text) {
    QByteArray R;
    R.reserve(Text.size() / 2);
    int High = -1;
    for (QChar C : Text) {
        const char16_t U = C.unicode();
        int D;
        if (U >= u'0' && U <= u'9')
            D = U - u'0';
        else if (U >= u'A' && U <= u'F')
            D = U - u'A' + 10;
        else if (U >= u'a' && U <= u'f')
            D = U - u'a' + 10;
        else
            continue;
        if (High < 0) {
            High = D;
        } else {
            R.append(char((High << 4) | D));
            High = -1;
        }
    }
    return R;
}

namespace {
// A place or size read from an item, held within 10 m either way (no page is larger): far off any
// page, and still a pixel count every canvas and number format takes at any zoom a viewer sets.
double ItemMillimetres(const String& V) { return std::clamp(ToFloat(V), -10000.0, 10000.0); }
}  // namespace

TGeometry ItemGeometry(const TRpXDocument::TDom& Dom, const QDomElement& E, double Zoom, double OffsetX,
                       double OffsetY) {
    TGeometry G;
    try {
        bool Has = false;
        String V = Dom.Attr(E, u"X"_s, &Has);
        if (Has) G.X = (OffsetX + ItemMillimetres(V)) * Zoom / 100;
        V = Dom.Attr(E, u"Y"_s, &Has);
        if (Has) G.Y = (OffsetY + ItemMillimetres(V)) * Zoom / 100;
        V = Dom.Attr(E, u"Width"_s, &Has);
        if (Has) G.W = Zoom * ItemMillimetres(V) / 100;
        V = Dom.Attr(E, u"Height"_s, &Has);
        if (Has) G.H = Zoom * ItemMillimetres(V) / 100;
        V = Dom.Attr(E, u"LY"_s, &Has);
        if (Has) G.LY = ToInt(V);
        V = Dom.Attr(E, u"Color"_s, &Has);
        if (Has) G.Color = WebColor(V);
    } catch (const Exception&) {
    }
    return G;
}

Int64 DeclaredBitmapBytes(const QByteArray& Head) {
    if (Head.size() < 26 || Head[0] != 'B' || Head[1] != 'M') return -1;
    auto U16 = [&Head](int At) { return Int64(quint8(Head[At])) | Int64(quint8(Head[At + 1])) << 8; };
    auto U32 = [&U16](int At) { return U16(At) | U16(At + 2) << 16; };
    auto S32 = [&U32](int At) { return Int64(qint32(quint32(U32(At)))); };
    const Int64 OffBits = U32(10), InfoSize = U32(14);
    if (InfoSize > 1024) return -1;  // no information header is that long
    Int64 Width = 0, Height = 0, Bits = 0, Compression = 0, Colours = 0;
    if (InfoSize == 12) {  // the old core header: 16-bit sides, three-byte palette entries
        Width = U16(18);
        Height = U16(20);
        Bits = U16(24);
    } else if (InfoSize >= 40 && Head.size() >= 50) {
        Width = S32(18);
        Height = S32(22);
        Bits = U16(28);
        Compression = U32(30);
        Colours = U32(46);
    } else {
        return -1;
    }
    if (Height < 0) Height = -Height;
    if (Width <= 0 || Height <= 0 || Width > MaxPagePixels || Height > MaxPagePixels) return -1;
    if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 16 && Bits != 24 && Bits != 32) return -1;
    // Headers, bit-field masks and palette (up to the colours the depth can name, or those it
    // declares), or as far as the file header says the pixels start.
    const Int64 PaletteEntries = Bits <= 8 ? std::max<Int64>(Int64(1) << Bits, std::min<Int64>(Colours, 256)) : 256;
    // (A file header that puts the pixels further than 64 KB past that is not believed.)
    const Int64 Base = 14 + InfoSize + 12 + PaletteEntries * 4;
    const Int64 Headers = std::clamp<Int64>(OffBits, Base, Base + 65536);
    const Int64 Stride = ((Width * Bits + 31) / 32) * 4;
    // Run-length packed rows can come out a little longer than plain ones.
    const Int64 Pixels = Compression == 1 || Compression == 2 ? Stride * Height * 2 + Height * 2 + 2 : Stride * Height;
    return Headers + Pixels;
}

QByteArray ItemPictureData(const String& Cmp, const String& Text, Int64 MaxBytes) {
    const String Kind = Cmp.toLower();
    if (Kind == u"none"_s) return HexToStream(Text);
    if (Kind != u"rle"_s && Kind != u"lzw"_s) return QByteArray();
    TMemoryStream Packed, Plain;
    const QByteArray B = HexToStream(Text);
    Packed.WriteBuffer(B.constData(), Integer(B.size()));
    // Either packing lets a few bytes stand for very many: the stored bitmap's headers first, and
    // the picture unpacks to no more than its declared width, height and depth can hold (a
    // stream that goes on past that is damaged or hostile).
    auto Unpack = [&](Int64 Limit) {
        Plain.Clear();
        if (Kind == u"rle"_s) {
            TRpXDocument::RLEDecode(&Packed, &Plain, Limit);
            return;
        }
        try {
            LZWDecode(&Packed, &Plain, Limit);
        } catch (const std::exception&) {
            // what was decoded so far stays
        }
    };
    constexpr Int64 HeadBytes = 64;
    Unpack(std::min(MaxBytes, HeadBytes));
    const Int64 Declared =
        DeclaredBitmapBytes(QByteArray(static_cast<const char*>(Plain.Memory()), qsizetype(Plain.Size())));
    if (Declared > HeadBytes && MaxBytes > HeadBytes) Unpack(std::min(MaxBytes, Declared));
    return QByteArray(static_cast<const char*>(Plain.Memory()), qsizetype(Plain.Size()));
}

bool StretchedPictureScales(const QDomElement& E, int PixelsPerInch, double& XS, double& YS) {
    auto Scale = [&E](const char16_t* Name) {
        const String N = String::fromUtf16(Name);
        if (!E.hasAttribute(N)) return 0.0;
        try {
            const double S = ToFloat(E.attribute(N));
            return S > 0 && S <= 1000 ? S : 0.0;
        } catch (const std::exception&) {
            return 0.0;
        }
    };
    XS = Scale(u"XS");
    YS = Scale(u"YS");
    if (XS <= 0 || YS <= 0 || PixelsPerInch <= 0) return false;
    // (the scales are written to three decimals)
    const double ScreenPixel = 25.4 / PixelsPerInch;
    return std::abs(XS - ScreenPixel) > 0.0005 && std::abs(YS - ScreenPixel) > 0.0005;
}

String ItemText(const QDomElement& E) {
    String T = E.text();
    // The writer puts the text on a line of its own between the tags.
    if (T.startsWith(u"\r\n"_s))
        T.remove(0, 2);
    else if (T.startsWith(u'\n') || T.startsWith(u'\r'))
        T.remove(0, 1);
    if (T.endsWith(u"\r\n"_s))
        T.chop(2);
    else if (T.endsWith(u'\n') || T.endsWith(u'\r'))
        T.chop(1);
    return T;
}

String HeadText() {
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    TOwned<TStringList> L = NewOwned<TStringList>();
    F->LoadDTD(L.get());
    String Head;
    for (int i = 0; i < L->Count(); ++i) Head += L->Strings(i) + u"\r\n"_s;
    return Head;
}

namespace {

// The order the document's writer gives an element's attributes; others follow by name.
const QStringList& AttributeOrder(const QDomElement& E) {
    static const QStringList Text{u"Type"_s, u"LY"_s, u"Font"_s, u"X"_s, u"Y"_s, u"Height"_s, u"Color"_s, u"FR"_s,
                                  u"FW"_s, u"Dec"_s, u"CID"_s, u"DBR"_s, u"HA"_s, u"VA"_s, u"OX"_s, u"OY"_s,
                                  u"IW"_s, u"IH"_s};
    static const QStringList Graphic{u"Type"_s, u"LY"_s, u"X"_s, u"Y"_s, u"LW"_s, u"SP"_s, u"Width"_s, u"Height"_s,
                                     u"Color"_s, u"BC"_s, u"FT"_s, u"CID"_s, u"DBR"_s};
    static const QStringList Picture{u"Type"_s, u"X"_s, u"Y"_s, u"Width"_s, u"Height"_s, u"LY"_s, u"XS"_s,
                                     u"YS"_s, u"Cmp"_s, u"ImageFile"_s, u"CID"_s, u"DBR"_s};
    static const QStringList Header{u"Pagewidth"_s, u"Pageheight"_s, u"PaperName"_s, u"Units"_s};
    static const QStringList None;
    if (E.tagName() == u"Header"_s) return Header;
    if (E.tagName() != u"Item"_s) return None;
    const String Type = E.attribute(u"Type"_s);
    if (Type == u"Text"_s) return Text;
    if (Type == u"Graphic"_s) return Graphic;
    return Picture;
}

String EscapedXml(const String& S, bool Attribute) {
    String R;
    R.reserve(S.size());
    for (QChar C : S) {
        switch (C.unicode()) {
            case u'&': R += u"&amp;"_s; break;
            case u'<': R += u"&lt;"_s; break;
            case u'>': R += u"&gt;"_s; break;
            case u'"': R += Attribute ? u"&quot;"_s : u"\""_s; break;
            case u'\r': R += u"&#xd;"_s; break;
            case u'\n': R += Attribute ? u"&#xa;"_s : u"\n"_s; break;
            case u'\t': R += Attribute ? u"&#x9;"_s : u"\t"_s; break;
            default: R += C;
        }
    }
    return R;
}

void AppendNode(const QDomNode& N, String& Out) {
    if (N.isElement()) {
        const QDomElement E = N.toElement();
        Out += u'<' + E.tagName();
        const QDomNamedNodeMap Map = E.attributes();
        QStringList Names;
        for (int i = 0; i < Map.count(); ++i) Names << Map.item(i).nodeName();
        // one order every time, whatever order the parser keeps them in
        const QStringList& Order = AttributeOrder(E);
        std::sort(Names.begin(), Names.end(), [&](const String& A, const String& B) {
            const qsizetype IA = Order.indexOf(A), IB = Order.indexOf(B);
            if ((IA < 0) != (IB < 0)) return IA >= 0;
            return IA >= 0 ? IA < IB : A < B;
        });
        for (const String& Name : Names) Out += u' ' + Name + u"=\""_s + EscapedXml(E.attribute(Name), true) + u'"';
        if (!E.hasChildNodes()) {
            Out += u"/>"_s;
            return;
        }
        Out += u'>';
        for (QDomNode C = E.firstChild(); !C.isNull(); C = C.nextSibling()) AppendNode(C, Out);
        Out += u"</"_s + E.tagName() + u'>';
    } else if (N.isCDATASection()) {
        Out += u"<![CDATA["_s + N.nodeValue() + u"]]>"_s;
    } else if (N.isText()) {
        Out += EscapedXml(N.nodeValue(), false);
    } else if (N.isComment()) {
        Out += u"<!--"_s + N.nodeValue() + u"-->"_s;
    } else if (N.isProcessingInstruction()) {
        Out += u"<?"_s + N.nodeName() + u' ' + N.nodeValue() + u"?>"_s;
    }
}

}  // namespace

// The document's text, written the same way every time (the DOM keeps no order of attributes).
String RootText(const QDomElement& Root) {
    String Xml;
    if (!Root.isNull()) AppendNode(Root, Xml);
    return Xml;
}

QStringList SplitList(const String& Text, QChar Sep) {
    QStringList R;
    for (const String& P : Text.split(Sep)) {
        const String T = P.trimmed();
        if (!T.isEmpty()) R << T.left(65000);
    }
    return R;
}

}  // namespace rpxdoc

using namespace rpxdoc;

// ---- the component ------------------------------------------------------------------------------

TRpXDocument::TRpXDocument(TComponent* AOwner)
    : TComponent(AOwner),
      FDom(std::make_unique<TDom>()),
      FPageItems(NewOwned<TStringList>(true)),
      FPageBands(NewOwned<TStringList>(true)),
      FHintlist(NewOwned<TStringList>(true)),
      FTextindex(NewOwned<TStringList>(true)),
      FSearchResults(NewOwned<TStringList>(true)) {
    // CurrentXMLPreview is left alone: outside a viewing operation it is nil already, and inside
    // one (a modal viewer open) it belongs to that operation, which releases it.
    PixelsPerMM = 96.0 / 25.4;
}

TRpXDocument::~TRpXDocument() = default;

void TRpXDocument::BeforeDestruction() {
    ClearPageLists();
    TComponent::BeforeDestruction();
}

void TRpXDocument::Published(TPublished<TRpXDocument>& P) {
    using D = TRpXDocument;
    P.Boolean("ShowImagesInThumbs", &D::ShowImagesInThumbs, [](D* d, bool v) { d->ShowImagesInThumbs = v; });
    P.Boolean("ShowSaveButton", &D::ShowSaveButton, [](D* d, bool v) { d->ShowSaveButton = v; });
    P.Boolean("ShowLoadButton", &D::ShowLoadButton, [](D* d, bool v) { d->ShowLoadButton = v; });
    P.Boolean("ShowPrintButtons", &D::ShowPrintButtons, [](D* d, bool v) { d->ShowPrintButtons = v; });
    P.Boolean("ShowToolbar", &D::ShowToolbar, [](D* d, bool v) { d->ShowToolbar = v; });
    P.Boolean("Showthumbs", &D::Showthumbs, [](D* d, bool v) { d->Showthumbs = v; });
    P.Boolean("ShowSearch", &D::ShowSearch, [](D* d, bool v) { d->ShowSearch = v; });
    P.Boolean("DocumentLoaded", &D::DocumentLoaded);
    P.Integer("InitViewerWidth", &D::InitViewerWidth, [](D* d, int v) { d->InitViewerWidth = v; });
    P.Integer("InitViewerHeight", &D::InitViewerHeight, [](D* d, int v) { d->InitViewerHeight = v; });
    P.Integer("InitViewerTop", &D::InitViewerTop, [](D* d, int v) { d->InitViewerTop = v; });
    P.Integer("InitViewerLeft", &D::InitViewerLeft, [](D* d, int v) { d->InitViewerLeft = v; });
    P.Extended("InitViewerZoom", &D::InitViewerZoom, [](D* d, Extended v) { d->InitViewerZoom = v; });
    P.Enum("InitViewerZoomState", &D::InitViewerZoomState,
           [](D* d, TRpZoomState v) { d->InitViewerZoomState = v; },
           {"rpZoomToFit", "rpZoomToWidth", "rpZoomOther", "rpZoom100"});
    P.Enum("InitViewerState", &D::InitViewerState, [](D* d, TWindowState v) { d->InitViewerState = v; },
           WindowStateNames);
    P.Boolean("ShowProgress", &D::ShowProgress, [](D* d, bool v) { d->ShowProgress = v; });
    P.Extended("ZoomFactor", &D::ZoomFactor, &D::SetZoomFactor);
    P.String("DocumentFile", &D::DocumentFile, &D::SetDocumentFile);
    P.String("ReportTitle", &D::ReportTitle, &D::SetReportTitle);
    P.Integer("CurrentPage", &D::CurrentPage, &D::SetCurrentPage);
    P.Integer("Pagecount", &D::Pagecount);
    P.Double("Pagewidth", &D::Pagewidth);
    P.Double("Pageheight", &D::Pageheight);
    P.Enum("Orientation", &D::Orientation, &D::SetOrientation, PrinterOrientationNames);
}

void TRpXDocument::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FCurrentRp) FCurrentRp = nullptr;
    if (AComponent == FOwnReport) FOwnReport = nullptr;
    if (AComponent == FImageControl) FImageControl = nullptr;
}

void TRpXDocument::SetRpReport(TCustomRpReport* Value) {
    if (!Value) throw Exception(u"Cannot assign a nil RpReport property"_s);
    FCurrentRp = Value;
    Value->FreeNotification(this);
}

void TRpXDocument::SetOrientation(TPrinterOrientation Value) {
    FPOrientation = Value;
    FOrientation = Value == poLandscape ? 1 : 0;
}

void TRpXDocument::SetDocumentFile(const String& Value) {
    if (!ComponentState().Contains(csDesigning)) {
        LoadFromFile(Value);
        if (FDocumentLoaded) RenderPage(FCurrentPage);
    }
    FDocumentFile = Value;
}

void TRpXDocument::SetCurrentPage(int Value) {
    if (Value != FCurrentPage && !ComponentState().Contains(csDesigning)) {
        PageHasChanged = true;
        RenderPage(Value);
    }
    FCurrentPage = Value;
}

void TRpXDocument::ClearPageLists() {
    FPageItems->Clear();
    FPageBands->Clear();
    ClearTextIndex();
}

// ---- loading --------------------------------------------------------------------------------------

bool TRpXDocument::ReadDocumentHeader() {
    try {
        const QDomNodeList Headers = FDom->Doc.elementsByTagName(u"Header"_s);
        if (Headers.isEmpty()) throw ERangeError(u"header missing"_s);
        const QDomElement H = Headers.at(0).toElement();
        FPagewidth = 0;
        FPageheight = 0;
        bool Has = false;
        String V = FDom->Attr(H, u"Pagewidth"_s, &Has);
        if (!Has) throw ERangeError(u"page width missing"_s);
        const double W = ToFloat(V);
        V = FDom->Attr(H, u"Pageheight"_s, &Has);
        if (!Has) throw ERangeError(u"page height missing"_s);
        const double Ht = ToFloat(V);
        // A page of no size (under a millimetre) or of an absurd one is no page to draw.
        if (!(W >= 1 && W < 10000 && Ht >= 1 && Ht < 10000)) throw ERangeError(u"page size out of range"_s);
        FPagewidth = W;
        FPageheight = Ht;
        V = FDom->Attr(H, u"PaperName"_s, &Has);
        FPapername = Has ? V : u"Unknown"_s;
        const QDomNodeList O = FDom->Doc.elementsByTagName(u"Orientation"_s);
        if (!O.isEmpty()) FOrientation = O.at(0).toElement().text().toLower() == u"portrait"_s ? 0 : 1;
        FPagecount = FDom->PageCount();
        FDocumentLoaded = true;
        FirstPage = 1;
        LastPage = FPagecount;
    } catch (const std::exception&) {
        FDocumentLoaded = false;
    }
    return FDocumentLoaded;
}

bool TRpXDocument::LoadDocumentText(const String& Text) {
    try {
        if (!FDom->Parse(Text)) {
            FDocumentLoaded = false;
            FPagecount = 0;
            return false;
        }
        // Drawn items of the old document no longer apply.
        ClearPageLists();
        // A document read whole has all its pages: none is still arriving (InitialiseDoc, which
        // starts an empty one for a report, keeps the flag as it was).
        if (!ReadDocumentHeader()) return false;
        FDisplayFinished = true;
        // A page the new document does not have is no current page: it starts at its first.
        if (FCurrentPage < 0 || FCurrentPage >= FPagecount) FCurrentPage = 0;
        return true;
    } catch (const std::exception&) {
        FDocumentLoaded = false;
        return false;
    }
}

namespace {
// UTF-7 as the document writer produces it: "+-" for a plus sign, else "+" opens base-64 UTF-16
// code units that the first other character (a "-" is dropped) closes.
String Utf7Text(const QByteArray& Bytes) {
    auto Value = [](char C) {
        if (C >= 'A' && C <= 'Z') return C - 'A';
        if (C >= 'a' && C <= 'z') return C - 'a' + 26;
        if (C >= '0' && C <= '9') return C - '0' + 52;
        if (C == '+') return 62;
        if (C == '/') return 63;
        return -1;
    };
    String R;
    qsizetype i = 0;
    while (i < Bytes.size()) {
        if (Bytes[i] != '+') {
            R += QChar(char16_t(uchar(Bytes[i++])));
            continue;
        }
        ++i;
        if (i < Bytes.size() && Bytes[i] == '-') {
            R += u'+';
            ++i;
            continue;
        }
        uint32_t Bits = 0;
        int Count = 0;
        for (int V; i < Bytes.size() && (V = Value(Bytes[i])) >= 0; ++i) {
            Bits = (Bits << 6) | uint32_t(V);
            Count += 6;
            if (Count >= 16) {
                Count -= 16;
                R += QChar(char16_t((Bits >> Count) & 0xFFFF));
            }
            Bits &= (1u << Count) - 1;
        }
        if (i < Bytes.size() && Bytes[i] == '-') ++i;
    }
    return R;
}

// The encoding the XML declaration at the head of the bytes names, or empty.
QByteArray DeclaredEncoding(const QByteArray& Bytes) {
    static const QRegularExpression Decl(u"^\\s*<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"_s);
    const QRegularExpressionMatch M = Decl.match(String::fromLatin1(Bytes.left(256)));
    return M.hasMatch() ? M.captured(1).toLatin1() : QByteArray();
}

// A document's bytes as text: a byte-order signature or the XML declaration's encoding decides,
// else UTF-8 when the bytes are valid UTF-8, else the Cyrillic code page.
String DecodeDocument(const QByteArray& Bytes) {
    if (auto E = QStringConverter::encodingForData(Bytes)) {
        QStringDecoder D(*E, QStringDecoder::Flag::Stateless);
        String S = D.decode(Bytes);
        if (!S.isEmpty() && S[0] == QChar(0xFEFF)) S.remove(0, 1);
        return S;
    }
    // (a declared UTF-8 goes the way of undeclared text: bytes that are not UTF-8 are older
    // documents in the Cyrillic code page)
    if (const QByteArray Name = DeclaredEncoding(Bytes); !Name.isEmpty() && Name.compare("UTF-8", Qt::CaseInsensitive) != 0) {
        if (Name.compare("UTF-7", Qt::CaseInsensitive) == 0) return Utf7Text(Bytes);
        if (QStringDecoder D(Name.constData()); D.isValid()) return D.decode(Bytes);
    }
    if (auto E = QStringConverter::encodingForHtml(Bytes); E && *E != QStringConverter::Utf8) {
        QStringDecoder D(*E);
        return D.decode(Bytes);
    }
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    String S = Utf8.decode(Bytes);
    if (!Utf8.hasError()) return S;
    QStringDecoder Cp("windows-1251");
    if (Cp.isValid()) return Cp.decode(Bytes);
    return String::fromLatin1(Bytes);
}
}  // namespace

bool TRpXDocument::LoadDocumentFile(const String& FileName) {
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        FDocumentLoaded = false;
        return false;
    }
    // A file larger than any document is not read at all: it would only fill the memory. It
    // fails as a damaged one does.
    if (F.size() > MaxDocumentBytes) return LoadDocumentText(String());
    return LoadDocumentText(DecodeDocument(F.readAll()));
}

void TRpXDocument::LoadFromFile(const String& filename) {
    LoadDocumentFile(filename);
    CurrentFile = FDocumentLoaded ? filename : String();
}

void TRpXDocument::ExternalLoadFromFile(const String& filename) {
    LoadFromFile(filename);
    if (!FDocumentLoaded) return;
    if (!FOwnReport) FOwnReport = New<TRpReport>(this);
    FCurrentRp = FOwnReport;
}

void TRpXDocument::LoadFromStream(TStream* instream) {
    if (!instream) {
        FDocumentLoaded = false;
        return;
    }
    instream->SetPosition(0);
    // The size the stream tells is checked before anything is allocated for it: a damaged one
    // (negative, larger than any document, or more than the stream then gives) fails the load.
    const Int64 Size = instream->Size() - instream->Position();
    QByteArray Bytes;
    bool Whole = Size >= 0 && Size <= MaxDocumentBytes;
    if (Whole && Size > 0) {
        // The buffer grows with what arrives: a stream that tells more than it holds costs no more.
        constexpr Int64 Chunk = Int64(1) << 20;
        Int64 Done = 0;
        while (Done < Size) {
            const Integer Want = Integer(std::min(Chunk, Size - Done));
            Bytes.resize(qsizetype(Done + Want));
            const Integer Got = instream->Read(Bytes.data() + Done, Want);
            if (Got <= 0) break;
            Done += std::min<Int64>(Got, Want);
        }
        Bytes.resize(qsizetype(Done));
        Whole = Done == Size;
    }
    // (a damaged size fails as a damaged document does)
    LoadDocumentText(Whole ? DecodeDocument(Bytes) : String());
}

bool TRpXDocument::InitialiseDoc(const String& title, double pagewidth, double pageheight, const String& papername,
                                 const String& orient, const String& stylesheetURI) {
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->XLStyleURL = stylesheetURI;
    F->Title = title;
    TOwned<TStringList> L = NewOwned<TStringList>();
    F->NewDocument(L.get(), pagewidth, pageheight, papername, orient);
    const bool Finished = FDisplayFinished;
    const bool Loaded = LoadDocumentText(L->Text());
    FDisplayFinished = Finished;
    return Loaded;
}

namespace {
String WithLineEnds(const String& Xml) {
    String Text;
    for (const String& Line : Xml.split(u'\n')) Text += Line + u"\r\n"_s;
    return Text;
}
}  // namespace

void TRpXDocument::SaveToFile(const String& filename) {
    if (!FDocumentLoaded) return;
    // The prolog with the type definition, then the document, in the writer's encoding.
    const QByteArray Bytes = RpXEncodeDocument(HeadText() + WithLineEnds(RootText(FDom->Doc.documentElement())),
                                               TRpXDocumentFilter::TextEncoding());
    SaveBytesToFileSafely(filename, Bytes.constData(), Bytes.size());
}

void TRpXDocument::SaveToStream(TStream* outstr) {
    if (!FDocumentLoaded || !outstr) return;
    const String Xml = RootText(FDom->Doc.documentElement());
    String Text;
    for (const String& Line : Xml.split(u'\n')) Text += Line + u"\r\n"_s;
    const QByteArray Bytes = Text.toUtf8();
    outstr->WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
}

void TRpXDocument::SaveReportAsXML(TCustomRpReport* RReport, const String& fileName) {
    if (!RReport) return;
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->CompressImages = true;
    const TWeakRef<TRpXDocument> Self(this);  // one of the report's events may free the document
    ExportWithProgress(RReport, F.get());
    if (!Self) return;
    LoadFromStream(F->Stream());
    if (FDocumentLoaded) SaveToFile(fileName);
}

// ---- pages ------------------------------------------------------------------------------------------

int TRpXDocument::Pagecount() const { return FDom->PageCount(); }

QDomElement TRpXDocument::GetPage(int Pagenum) {
    FPagecount = FDom->PageCount();
    return FDom->Page(Pagenum);
}

void TRpXDocument::AddPage(const QDomNode& pagenode) {
    QDomElement Root = FDom->Doc.documentElement();
    if (Root.isNull() || pagenode.isNull()) return;
    FDom->Appended(Root.appendChild(FDom->Doc.importNode(pagenode, true)));
    ++FPagecount;
}

void TRpXDocument::acceptPage(TStringList* plist) {
    if (!plist) return;
    QDomDocument Temp;
    if (!Temp.setContent(u"<?xml version=\"1.0\"?>\r\n"_s + plist->Text())) return;
    const QDomNodeList Pages = Temp.elementsByTagName(u"Page"_s);
    if (Pages.isEmpty()) return;
    QDomElement Root = FDom->Doc.documentElement();
    if (Root.isNull()) return;
    FDom->Appended(Root.appendChild(FDom->Doc.importNode(Pages.at(0), true)));
    ++FPagecount;
    LastPage = FPagecount;
    if (CurrentXMLPreview) CurrentXMLPreview->newpage(FPagecount);
    IndexOnePage(FPagecount - 1);
}

void TRpXDocument::FinishReport() {
    if (CurrentXMLPreview) CurrentXMLPreview->ReportCompleted(-1);
    FDisplayFinished = true;
}

// ---- hints and events ---------------------------------------------------------------------------

void TRpXDocument::AddHint(const String& controlName, const String& hintText) {
    auto* H = New<THintItem>();
    H->controlID = controlName;
    H->hint = hintText;
    FHintlist->AddObject(controlName, H);
}

String TRpXDocument::GetHint(const String& cName) const {
    for (int i = 0; i < FHintlist->Count(); ++i)
        if (FHintlist->Strings(i).compare(cName, Qt::CaseInsensitive) == 0)
            return static_cast<THintItem*>(FHintlist->Objects(i))->hint;
    return String();
}

void TRpXDocument::FireEvent(TPrevEventType eventNum, const String& cName, const String& CText, int rec) {
    // The report of the document hears the viewer's events; the document's own handler too. The
    // report's handler may free the document (and the report with it): the document's own is
    // then not asked.
    const TWeakRef<TRpXDocument> Self(this);
    if (FCurrentRp && FCurrentRp->OnPrevXEvent) {
        const TRpPreviewXEvent Handler = FCurrentRp->OnPrevXEvent;
        Handler(this, eventNum, cName, CText, rec);
        if (!Self) return;
    }
    if (OnPrevXEvent) {
        const TRpPreviewXEvent Handler = OnPrevXEvent;
        Handler(this, eventNum, cName, CText, rec);
    }
}

// ---- zoom -------------------------------------------------------------------------------------------

void TRpXDocument::SetZoomFactor(Extended value) {
    FZoomfactor = value;
    RenderPage(FCurrentPage);
}

void TRpXDocument::ZoomToWidth(Extended reqWidth) {
    if (FPagewidth <= 0) return;
    SetZoomFactor(reqWidth * 100 / (FPagewidth * PixelsPerMM));
}

void TRpXDocument::ZoomToHeight(Extended reqHeight) {
    if (FPageheight <= 0) return;
    SetZoomFactor(reqHeight * 100 / (FPageheight * PixelsPerMM));
}

// ---- viewing ----------------------------------------------------------------------------------------

namespace {
// The preview interface of one viewing operation, released at its end.
struct TPreviewScope {
    TPreviewScope() { CurrentXMLPreview = RpXMLPreviewInterfaceClass(nullptr); }
    ~TPreviewScope() {
        TRpXMLPreviewInterface* P = CurrentXMLPreview;
        CurrentXMLPreview = nullptr;
        if (P) P->Free();
    }
};
}  // namespace

void TRpXDocument::ExportWithProgress(TCustomRpReport* RReport, TRpExportFilter* F) {
    // The report gets its own setting back, unless one of its events freed it during the run.
    struct TKeep {
        TWeakRef<TCustomRpReport> R;
        bool Own;
        ~TKeep() {
            if (R) R->SetShowProgress(Own);
        }
    } Keep{TWeakRef<TCustomRpReport>(RReport), RReport->ShowProgress()};
    RReport->SetShowProgress(ShowProgress);
    RReport->ExportToFilter(F);
}

void TRpXDocument::ShowReport(TCustomRpReport* RReport) {
    if (!RReport) return;
    SetRpReport(RReport);
    FTitle = RReport->ReportTitle();
    TPreviewScope Scope;
    FSearchText.clear();
    SetImageControl(CurrentXMLPreview->GetImageControl());
    TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
    F->SetRpXDocument(this);
    F->CompressImages = true;
    TRpPage* Pg = RReport->Page();  // value 3 is the width, 1 the length (tenths of a millimetre)
    InitialiseDoc(RReport->ReportTitle(), double(Pg->NativeValue(3)) / 10,
                  double(Pg->NativeValue(1)) / 10, u"paper"_s, u"portrait"_s, String());
    // The viewer's zoom lets the messages waiting run: the document may go meanwhile.
    const TWeakRef<TRpXDocument> Self(this);
    CurrentXMLPreview->SetDocument(this);
    if (!Self) return;
    CurrentXMLPreview->Show();
    F->SetSinglePageMode(true);
    ExportWithProgress(RReport, F.get());
}

void TRpXDocument::ViewReport(TCustomRpReport* RReport) {
    FLoadedFromFile = false;
    ShowReport(RReport);
}

void TRpXDocument::ViewReportModal(TCustomRpReport* RReport) {
    FLoadedFromFile = false;
    ShowReport(RReport);
}

void TRpXDocument::ShowCompositeReport(TRpCompositeReport* CReport, bool modal) {
    if (!CReport) return;
    FLoadedFromFile = false;
    if (CReport->Reports()->Count() > 0)
        if (auto* First = dynamic_cast<TCustomRpReport*>(CReport->Reports()->Items(0))) SetRpReport(First);
    FTitle = CReport->ReportTitle();
    TPreviewScope Scope;
    FSearchText.clear();
    SetImageControl(CurrentXMLPreview->GetImageControl());
    {
        TOwned<TRpXDocumentFilter> F = NewOwned<TRpXDocumentFilter>(String());
        F->CompressImages = true;
        const TWeakRef<TRpXDocument> Self(this);  // one of the reports' events may free the document
        CReport->ExportToFilter(F.get());
        if (!Self) return;
        LoadFromStream(F->Stream());
    }
    // A composite that names its reports during the run has them only now.
    if (!FCurrentRp && CReport->Reports()->Count() > 0)
        if (auto* First = dynamic_cast<TCustomRpReport*>(CReport->Reports()->Items(0))) SetRpReport(First);
    if (!FDocumentLoaded) return;
    const TWeakRef<TRpXDocument> Self(this);  // the viewer's zoom lets the messages waiting run
    CurrentXMLPreview->SetDocument(this);
    if (!Self) return;
    RenderPage(FCurrentPage);
    WholeDocumentShown();
    if (modal)
        CurrentXMLPreview->ShowModal();
    else
        CurrentXMLPreview->Show();
}

void TRpXDocument::ViewCompositeReport(TRpCompositeReport* CReport) { ShowCompositeReport(CReport, false); }

// A document shown whole has no pages still to come: the viewer's page, zoom, copy and print
// commands apply at once, as at the end of a report generated into it.
void TRpXDocument::WholeDocumentShown() {
    if (!CurrentXMLPreview) return;
    CurrentXMLPreview->newpage(Pagecount());
    CurrentXMLPreview->ReportCompleted(Pagecount());
}

void TRpXDocument::ViewDocument(bool modal) {
    if (!FDocumentLoaded) return;
    TPreviewScope Scope;
    SetImageControl(CurrentXMLPreview->GetImageControl());
    const TWeakRef<TRpXDocument> Self(this);  // the viewer's zoom lets the messages waiting run
    CurrentXMLPreview->SetDocument(this);
    if (!Self) return;
    RenderPage(FCurrentPage);
    WholeDocumentShown();
    if (modal)
        CurrentXMLPreview->ShowModal();
    else
        CurrentXMLPreview->Show();
}

void TRpXDocument::LoadAndViewXML(const String& filename, TStream* inStream, bool modal) {
    TPreviewScope Scope;
    FSearchText.clear();
    SetImageControl(CurrentXMLPreview->GetImageControl());
    if (inStream)
        LoadFromStream(inStream);
    else if (FileExists(filename))
        LoadFromFile(filename);
    else
        return;
    if (FDocumentLoaded) {
        // The viewer's print and setup commands need a report.
        if (!FCurrentRp) {
            if (!FOwnReport) FOwnReport = New<TRpReport>(this);
            FCurrentRp = FOwnReport;
        }
        FLoadedFromFile = true;
        // the viewer's zoom, and its events while it is open, may free the document
        const TWeakRef<TRpXDocument> Self(this);
        CurrentXMLPreview->SetDocument(this);
        if (!Self) return;
        RenderPage(FCurrentPage);
        CurrentXMLPreview->ReportCompleted(Pagecount());
        if (modal)
            CurrentXMLPreview->ShowModal();
        else
            CurrentXMLPreview->Show();
        if (!Self) return;
    }
    FLoadedFromFile = false;
}

// ---- printing -----------------------------------------------------------------------------------------

void TRpXDocument::Print(TPrinter* aprinter) {
    if (!FDocumentLoaded || !aprinter || !FCurrentRp) return;
    HDC DC = aprinter->Handle();
    FPixelsPerX = DC ? DC->LogPixelsX() : 0;
    FPixelsPerY = DC ? DC->LogPixelsY() : 0;
    FPrinterOffsetX = 0;
    FPrinterOffsetY = 0;
    aprinter->SetOrientation(FOrientation != 0 ? poLandscape : poPortrait);
    FZoomfactor = 100;
    FirstPage = FCurrentRp->PrinterSettings()->FirstPage();
    LastPage = FCurrentRp->PrinterSettings()->LastPage();
    bool Any = false;
    for (int i = 0; i < Pagecount(); ++i) Any = Any || (i >= FirstPage - 1 && i <= LastPage - 1);
    if (!Any) return;
    aprinter->BeginDoc();
    if (!aprinter->Printing()) return;
    bool First = true;
    for (int i = 0; i < Pagecount(); ++i) {
        if (i < FirstPage - 1 || i > LastPage - 1) continue;
        if (!First) aprinter->NewPage();
        First = false;
        RenderPageToCanvas(i, 0, 0, true, aprinter->Canvas());
    }
    if (aprinter->Printing()) aprinter->EndDoc();
}

void TRpXDocument::SetImageControl(TImage* iCont) {
    FImageControl = iCont;
    if (iCont) iCont->FreeNotification(this);
}

// ---- hit tests ----------------------------------------------------------------------------------------

String TRpXDocument::GetControlFromPosition(int x, int y, String& cText, int& DBRecordNum) const {
    const int N = FPageItems->Count();
    for (int i = N - 1; i >= 0; --i) {
        auto* P = static_cast<TPageItem*>(FPageItems->Objects(i));
        if (!(P->xpos < x && x < P->xpos + P->width && P->ypos < y && y < P->ypos + P->height)) continue;
        for (int j = i; j < N; ++j) {
            auto* Q = static_cast<TPageItem*>(FPageItems->Objects(j));
            if (Q->xpos != P->xpos || Q->ypos != P->ypos || Q->controlID.isEmpty()) continue;
            cText = Q->cText;
            DBRecordNum = Q->DBRecord;
            return Q->controlID;
        }
        return String();
    }
    return String();
}

String TRpXDocument::GetBandFromPosition(int x, int y, String& cText, int& DBRecordNum) const {
    for (int i = FPageBands->Count() - 1; i >= 0; --i) {
        auto* P = static_cast<TPageItem*>(FPageBands->Objects(i));
        if (P->xpos < x && x < P->xpos + P->width && P->ypos - P->height < y && y < P->ypos) {
            cText = u"band"_s;
            DBRecordNum = P->DBRecord;
            return P->controlID;
        }
    }
    return String();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
THintItem::~THintItem() = default;
TPageItem::~TPageItem() = default;

TPageItem* TPageItem::Copy() const {
    auto* Item = New<TPageItem>();
    Item->xpos = xpos;
    Item->ypos = ypos;
    Item->width = width;
    Item->height = height;
    Item->DBRecord = DBRecord;
    Item->controlID = controlID;
    Item->cText = cText;
    return Item;
}
TRpXMLPreviewInterface::~TRpXMLPreviewInterface() = default;

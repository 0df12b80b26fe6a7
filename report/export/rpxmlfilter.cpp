/*
 * Turns a report into an XML document of its own format, with texts, shapes, pictures and bands as
 * Item elements inside Page elements. The lines collect in finalDoc: Start writes the declaration
 * and header, NewPage opens a page, the output methods add items, and Finish closes, encodes and
 * saves the document. In single page mode there is no header or saved document; EndPage hands the
 * lines of one page to the receiver and empties the list. FPageOpen, FClosed and FSaved record how
 * far the document has come, so that Finish can be repeated and a further report can add pages to
 * a finished document. Positions and sizes of texts and shapes are converted to millimetres on the
 * way in.
 */
#include "report/export/rpxmlfilter.h"

#include "platform/gui/canvas.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/rtf.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/export/rpencoders.h"
#include "report/rpgrimage.h"
#include "report/rplabels.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"
#include "report/rpshapes.h"
#include "report/rptypes.h"

#include <QFile>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Shared by the filters of the process. A filter takes its own copy in the constructor and again
// in LoadDTD.
TTextEncoding GTextEncoding = UTF8Encoding;

// Counted before the conversion to hexadecimal, so a full line of image data has 4096 digits.
constexpr int ImageBytesPerLine = 2048;

// Numbers are written with "." whatever the format settings, so the document reads the same
// everywhere.
String F42(Extended V) { return String::asprintf("%-4.2f", double(V)); }
// Pads with blanks in front to six characters: 210 gives "210.00" and 99 gives " 99.00".
String F62(Extended V) { return String::asprintf("%6.2f", double(V)); }
String F63(Extended V) { return String::asprintf("%6.3f", double(V)); }

String ColorText(TColor C) {
    // A COLORREF has red in the lowest byte, so the bytes are taken from the low end upwards:
    // 0x000000FF gives "#FF0000".
    const COLORREF Rgb = ColorToRGB(C);
    return String::asprintf("#%02X%02X%02X", unsigned(Rgb & 0xFF), unsigned((Rgb >> 8) & 0xFF),
                            unsigned((Rgb >> 16) & 0xFF));
}

// Characters that XML 1.0 allows in a document.
bool XmlChar(char32_t U) {
    return U == 0x9 || U == 0xA || U == 0xD || (U >= 0x20 && U <= 0xD7FF) || (U >= 0xE000 && U <= 0xFFFD) ||
           (U >= 0x10000 && U <= 0x10FFFF);
}

// Escapes element text and attribute values; characters XML cannot carry at all (control
// characters, unpaired surrogates) are left out.
String Escape(const String& S) {
    String R;
    R.reserve(S.size() + 8);
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar C = S[i];
        // A complete surrogate pair is copied as a unit before the next test, which drops any
        // surrogate that is left, that is, one without its partner.
        if (C.isHighSurrogate() && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            R += C;
            R += S[++i];
            continue;
        }
        if (C.isSurrogate() || !XmlChar(C.unicode())) continue;
        switch (C.unicode()) {
            case u'&': R += u"&amp;"_s; break;
            case u'<': R += u"&lt;"_s; break;
            case u'>': R += u"&gt;"_s; break;
            case u'\'': R += u"&apos;"_s; break;
            case u'"': R += u"&quot;"_s; break;
            default: R += C;
        }
    }
    return R;
}

// Falls back to 96 when there is no screen or it reports no resolution, so PixelsToMM never
// divides by zero. At 96, a control 96 pixels wide measures 25.4 mm.
int ScreenPpi() { return Screen && Screen->PixelsPerInch() > 0 ? Screen->PixelsPerInch() : 96; }

Extended PixelsToMM(Extended Pixels) { return Pixels * 25.4L / ScreenPpi(); }

QByteArray Utf7(const String& Text) {
    static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Characters that may stand for themselves in UTF-7. Plus, backslash and tilde are missing on
    // purpose of the encoding: a plus opens an encoded run, and the other two have to be encoded.
    auto Direct = [](char16_t C) {
        if (C >= 0x80) return false;
        if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9')) return true;
        return String(u"'(),-./:? \t\r\n!\"#$%&*;<=>@[]^_`{|}"_s).contains(QChar(C));
    };
    QByteArray Out;
    qsizetype i = 0;
    while (i < Text.size()) {
        const char16_t C = Text[i].unicode();
        // A literal plus has the special form "+-", since a plus alone would start an encoded run.
        if (C == u'+') {
            Out += "+-";
            ++i;
        } else if (Direct(C)) {
            Out += char(C);
            ++i;
        } else {
            // Encodes a run of other characters as the base64 of their UTF-16 units. For "é"
            // (0x00E9) the sixteen bits give A and O with four bits left over; these are filled up
            // to 100100, which is k, so the output is "+AOk-".
            Out += '+';
            uint32_t Bits = 0;
            int Count = 0;
            while (i < Text.size() && Text[i].unicode() != u'+' && !Direct(Text[i].unicode())) {
                Bits = (Bits << 16) | Text[i].unicode();
                Count += 16;
                while (Count >= 6) {
                    Count -= 6;
                    Out += B64[(Bits >> Count) & 0x3F];
                }
                // Keeps just the bits not yet written, at most four, so the next shift by 16 stays
                // within 20 bits.
                Bits &= (1u << Count) - 1;
                ++i;
            }
            if (Count > 0) Out += B64[(Bits << (6 - Count)) & 0x3F];
            // The run is closed explicitly, because a following letter or digit would otherwise be
            // read as more base64.
            Out += '-';
        }
    }
    return Out;
}

// Single-byte code pages: what the page cannot hold becomes a character reference.
QByteArray SingleByte(const String& Text, int CodePage) {
    QByteArray Out;
    Out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // Works on the finished document, after Escape has run. The references made here contain
        // "&" and must not be escaped again.
        const QChar C = Text[i];
        if (C.unicode() < 0x80) {
            Out += char(C.unicode());
            continue;
        }
        char32_t U = C.unicode();
        // A pair becomes one reference to its code point; two references to its halves would not
        // be valid XML. U+1F600 gives "&#128512;".
        if (C.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            U = QChar::surrogateToUcs4(C, Text[i + 1]);
            ++i;
        } else if (CodePage != 0) {
            // The byte is accepted only if it converts back to the same character, because a code
            // page conversion can put a lookalike or a question mark in its place. A Cyrillic "Ж"
            // under 1252 thus becomes "&#1046;". Code page 0 stands for plain ASCII and skips this
            // attempt.
            const QByteArray B = StringToCodePage(String(C), CodePage);
            if (B.size() == 1 && CodePageToString(B, CodePage) == String(C)) {
                Out += B;
                continue;
            }
        }
        Out += "&#" + QByteArray::number(quint32(U)) + ';';
    }
    return Out;
}

// A picture from a field: without Stretch fitted proportionally into the control-sized bitmap from
// its top-left corner (WD or HD shrink to the fitted size); with Stretch the bitmap becomes a
// copy of the picture (WD, HD its size).
void DrawFieldPicture(TBitmap& Bmp, TGraphic* G, bool Stretch, Extended& WD, Extended& HD) {
    // Without a picture the bitmap and both sizes stay as the caller set them.
    if (!G || G->Empty()) return;
    const Extended PW = G->Width(), PH = G->Height();
    if (!Stretch) {
        // The side with the larger ratio sets the scale. A picture of 200 by 50 in a box of 100 by
        // 50 has ratios 2 and 1, so the width stays 100 and the height becomes 25. WD and HD are
        // divisors and must not be zero on entry.
        if (PW / WD >= PH / HD) HD = Round(PH / (PW / WD));
        else WD = Round(PW / (PH / HD));
        Bmp.Canvas()->StretchDraw(TRect(0, 0, int(WD), int(HD)), G);
    } else {
        Bmp.SetSize(G->Width(), G->Height());
        Bmp.Canvas()->Draw(0, 0, G);
        WD = G->Width();
        HD = G->Height();
    }
}

// Gives null when the owner is not a report; TextOut then measures with a default factor and a
// bitmap of its own.
TRpPrinter* OwnerPrinter(TComponent* Owner) {
    if (auto* R = dynamic_cast<TCustomRpReport*>(Owner)) return R->RpPrinter();
    return nullptr;
}

}  // namespace

String RpXEncodingName(TTextEncoding Encoding) {
    switch (Encoding) {
        case AnsiEncoding: return u"windows-1252"_s;
        case ASCIIEncoding: return u"US-ASCII"_s;
        // Both byte orders share one name, because the signature at the start of the file tells
        // them apart.
        case BigEndianUnicodeEncoding:
        case UnicodeEncoding: return u"UTF-16"_s;
        case DefaultEncoding: return u"windows-1251"_s;
        case UTF7Encoding: return u"UTF-7"_s;
        case UTF8Encoding: break;
    }
    return u"UTF-8"_s;
}

QByteArray RpXEncodeDocument(const String& Text, TTextEncoding Encoding) {
    switch (Encoding) {
        case AnsiEncoding: return SingleByte(Text, 1252);
        case ASCIIEncoding: return SingleByte(Text, 0);
        case DefaultEncoding: return SingleByte(Text, 1251);
        case UTF7Encoding: return Utf7(Text);
        case UnicodeEncoding: {
            // The length is given explicitly, as in the other two signatures. Each UTF-16 unit
            // follows with its low byte first, so "A" is 41 00, and a surrogate pair is simply two
            // units.
            QByteArray Out("\xFF\xFE", 2);
            for (QChar C : Text) Out += char(C.unicode() & 0xFF), Out += char(C.unicode() >> 8);
            return Out;
        }
        case BigEndianUnicodeEncoding: {
            QByteArray Out("\xFE\xFF", 2);
            for (QChar C : Text) Out += char(C.unicode() >> 8), Out += char(C.unicode() & 0xFF);
            return Out;
        }
        case UTF8Encoding: break;
    }
    return QByteArray("\xEF\xBB\xBF", 3) + Text.toUtf8();
}

// ---- TRpXAbstractExportFilter ---------------------------------------------------------------------

TRpXAbstractExportFilter::TRpXAbstractExportFilter(const String& AFilename) : TRpExportFilter(AFilename) {}

TRpXAbstractExportFilter::~TRpXAbstractExportFilter() = default;

void TRpXAbstractExportFilter::Start(int PaperWidth, int PaperHeight, TFont* Font) {
    // The call is virtual: this class opens a file stream, while the document filter makes a
    // memory stream and writes its file in Save.
    CreateStream(FFilename);
    FFont = NewOwned<TFont>();
    if (Font) FFont->Assign(Font);
    FActiveFont = NewOwned<TFont>();
    // Converts the font size from points to tenths of a millimetre, the unit of the paper size. A
    // size of 10 gives about 35.28, so paper 2970 high has 84 lines.
    FCharWidth = FFont->Size() * 3.5277777777777777778L;
    FCharHeight = FCharWidth;
    FPaperWidth = PaperWidth;
    FPaperHeight = PaperHeight;
    // A font of size zero gives no lines instead of a division by zero.
    FLineCount = FCharHeight > 0 ? int(Round(FPaperHeight / FCharHeight)) : 0;
    FPageProcessed = false;
    TRpExportFilter::Start(PaperWidth, PaperHeight, Font);
}

void TRpXAbstractExportFilter::NewPage() {
    FPageProcessed = false;
    FActiveFont = NewOwned<TFont>();
}

// Marks the page as processed and runs StorePage, the hook for descendants.
void TRpXAbstractExportFilter::EndPage() { ProcessPage(); }

// CloseStream is what makes a file final. The document filter's own Finish does not pass through
// here, so its memory stream stays in FStream.
void TRpXAbstractExportFilter::Finish() {
    FFont.reset();
    FActiveFont.reset();
    CloseStream();
    TRpExportFilter::Finish();
}

void TRpXAbstractExportFilter::CreateStream(const String& FileName) {
    FStream.reset(New<TSafeFileStream>(FileName));
}

void TRpXAbstractExportFilter::CloseStream() {
    // A file replaces the old one only when finished; freed unfinished, it leaves the old one be.
    if (auto* file = dynamic_cast<TSafeFileStream*>(FStream.get())) file->Commit();
    FStream.reset();
}

void TRpXAbstractExportFilter::ProcessPage() {
    FPageProcessed = true;
    StorePage();
}

void TRpXAbstractExportFilter::AddLine(const String& S) {
    // Empty strings are dropped, so an empty text adds no line between its Item tags.
    if (!S.isEmpty()) finalDoc->Add(S);
}

// ---- TRpXDocumentFilter ---------------------------------------------------------------------------

TTextEncoding TRpXDocumentFilter::TextEncoding() { return GTextEncoding; }
void TRpXDocumentFilter::SetTextEncoding(TTextEncoding Value) { GTextEncoding = Value; }

TRpXDocumentFilter::TRpXDocumentFilter(const String& AFilename)
    : TRpXAbstractExportFilter(AFilename), Creator(u"RpXDocumentFilter"_s), DocDate(DateToStr(Date())),
      Orientation(u"Portrait"_s), FEncoding(GTextEncoding) {}

TRpXDocumentFilter::~TRpXDocumentFilter() = default;

// The name is ignored: the document is encoded as a whole at the end, and Save writes a named file
// by itself.
void TRpXDocumentFilter::CreateStream(const String&) { FStream.reset(New<TMemoryStream>()); }

void TRpXDocumentFilter::SetDocumentProperties(const String& AAuthor, const String& ATitle, const String& ACopyright) {
    Author = AAuthor;
    Title = ATitle;
    Copyright = ACopyright;
}

void TRpXDocumentFilter::LoadDTD(TStringList* dlist) {
    // The internal document type: the elements, their order in the header, and the attribute
    // defaults a reader may assume. A new attribute or header element written by the methods below
    // needs its declaration here for the document to stay valid.
    static const char* const Dtd[] = {
        "<!DOCTYPE RpXDocument [",
        "<!ELEMENT RpXDocument (Header, Page*)>",
        "<!ELEMENT Header (Title*, DocType*, Creator*, Author*, Date*, Copyright*, Orientation*)>",
        "<!ELEMENT DocType (#PCDATA)>",
        "<!ELEMENT Title (#PCDATA)>",
        "<!ELEMENT Creator (#PCDATA)>",
        "<!ELEMENT Author (#PCDATA)>",
        "<!ELEMENT Date (#PCDATA)>",
        "<!ELEMENT Copyright (#PCDATA)>",
        "<!ELEMENT Orientation (#PCDATA)>",
        "<!ELEMENT Page (Item*)>",
        "<!ELEMENT Item (#PCDATA)>",
        "<!ELEMENT Contents (#PCDATA)>",
        "<!ATTLIST Header Units CDATA \"mm\">",
        "<!ATTLIST Header Pagewidth CDATA \"210\">",
        "<!ATTLIST Header Pageheight CDATA \"297\">",
        "<!ATTLIST Header PaperName CDATA \"A4\">",
        "<!ATTLIST Header Layers CDATA \"3\">",
        "<!ATTLIST Item Type CDATA \"Text\">",
        "<!ATTLIST Item X CDATA \"0\">",
        "<!ATTLIST Item Y CDATA \"0\">",
        "<!ATTLIST Item Font CDATA \"Arial\">",
        "<!ATTLIST Item Height CDATA \"12\">",
        "<!ATTLIST Item Color CDATA \"#000000\">",
        "<!ATTLIST Item BC CDATA \"#FFFFFF\">",
        "<!ATTLIST Item FW CDATA \"Normal\">",
        "<!ATTLIST Item FR CDATA \"0\">",
        "<!ATTLIST Item Dec CDATA \"None\">",
        "<!ATTLIST Item Width CDATA \"1\">",
        "<!ATTLIST Item SP CDATA \"0\">",
        "<!ATTLIST Item CID CDATA \"000000\">",
        "<!ATTLIST Item DBR CDATA \"0\">",
        "<!-- 0=rect, 1=ellipse, 2=hline,3=vline,4=roundrect,5=rightdiag,6=leftdiag-->",
        "<!ATTLIST Item LW CDATA \"1\">",
        "<!ATTLIST Item FT CDATA \"0\">",
        "<!ATTLIST Item HA CDATA \"L\">",
        "<!ATTLIST Item VA CDATA \"T\">",
        "<!ATTLIST Item IW CDATA \"10\">",
        "<!ATTLIST Item IH CDATA \"10\">",
        "<!ATTLIST Item OX CDATA \"10\">",
        "<!ATTLIST Item OY CDATA \"10\">",
        "<!ATTLIST Item LY CDATA \"0\">",
        "<!ATTLIST Item Op CDATA \"1\">",
        "<!ATTLIST Item ImageFile CDATA \"\">",
        "<!ATTLIST Item Cmp CDATA \"None\">",
        "<!ATTLIST Item XS CDATA \"1.0\">",
        "<!ATTLIST Item YS CDATA \"1.0\">",
        "<!ATTLIST Item Extra CDATA \"\">",
        "<!ATTLIST Page Number CDATA \"1\">",
        "]>",
    };
    // The declaration names the encoding the document is saved in.
    FEncoding = GTextEncoding;
    // Save encodes with the same FEncoding, so a call of SetTextEncoding during the run cannot
    // make the declared and the real encoding differ.
    dlist->Add(u"<?xml version=\"1.0\" encoding=\""_s + RpXEncodingName(FEncoding) + u"\"?>"_s);
    // A style address of nothing but blanks counts as not set.
    const String Style = XLStyleURL.trimmed().isEmpty() ? u"RpXDStylesheet.xsl"_s : XLStyleURL;
    dlist->Add(u"<?xml-stylesheet type=\"text/xsl\" href=\""_s + Escape(Style) + u"\"?>"_s);
    for (const char* Line : Dtd) dlist->Add(String::fromLatin1(Line));
}

// Width and height go into the attributes as they are, so callers pass numbers already formatted
// in millimetres.
void TRpXDocumentFilter::AddHeader(TStringList* List, const String& Width, const String& Height) {
    List->Add(u"<Header Pagewidth=\""_s + Width + u"\" Pageheight=\""_s + Height +
              u"\" PaperName=\"A4\" Units=\"mm\">"_s);
    // The order is the one the document type prescribes for the header. The table holds pointers,
    // so the properties are read now, and changes made after Start do not reach the document. An
    // empty property still gives its element.
    const std::pair<const char16_t*, const String*> Children[] = {
        {u"Title", &Title},   {u"DocType", &DocType},     {u"Creator", &Creator},        {u"Author", &Author},
        {u"Date", &DocDate},  {u"Copyright", &Copyright}, {u"Orientation", &Orientation},
    };
    for (const auto& [Tag, Value] : Children) {
        const String T = String::fromUtf16(Tag);
        List->Add(u"   <"_s + T + u'>' + Escape(*Value) + u"</"_s + T + u'>');
    }
    List->Add(u"</Header>\r\n"_s);
}

void TRpXDocumentFilter::NewDocument(TStringList* doclist, double PaperWidth, double PaperHeight,
                                     const String& Papername, const String& orient) {
    // Writes an empty document into the caller's list and leaves finalDoc alone, though LoadDTD
    // also renews FEncoding. The sizes are expected in millimetres, whereas Start receives tenths.
    LoadDTD(doclist);
    doclist->Add(u"<RpXDocument>"_s);
    AddHeader(doclist, F62(PaperWidth), F62(PaperHeight));
    doclist->Add(u"</RpXDocument>"_s);
}

void TRpXDocumentFilter::Start(int PaperWidth, int PaperHeight, TFont* Font) {
    // A run that failed partway left its half document behind: the next one begins its own.
    if (Abandoned()) {
        finalDoc->Clear();
        FPagenumber = 1;
        FPageOpen = false;
        FClosed = false;
        FSaved = false;
    }
    TRpXAbstractExportFilter::Start(PaperWidth, PaperHeight, Font);
    // Single pages go to the receiver without declaration, root element or header.
    if (FSinglePageMode) return;
    LoadDTD(finalDoc.get());
    AddLine(u"<RpXDocument>"_s);
    // Paper sizes arrive in tenths of a millimetre: 2100 is written as "210.00".
    AddHeader(finalDoc.get(), F62(PaperWidth * 0.1L), F62(PaperHeight * 0.1L));
}

void TRpXDocumentFilter::ClosePage(TStringList* List) {
    // Does nothing when no page is open, so NewPage, EndPage and Finish can call it without
    // risking a second closing tag.
    if (!FPageOpen) return;
    List->Add(u"</Page>"_s);
    FPageOpen = false;
}

void TRpXDocumentFilter::NewPage() {
    TRpXAbstractExportFilter::NewPage();
    if (FClosed) {
        // Another report into the finished document: its pages go before the closing tag.
        FClosed = false;
        // The closing tag is removed only if it is the last line. Finish adds it again and clears
        // FSaved, so the extended document gets saved.
        const int Last = finalDoc->Count() - 1;
        if (Last >= 0 && finalDoc->Strings(Last) == u"</RpXDocument>"_s) finalDoc->Delete(Last);
    }
    // In a whole document a page is closed by the next NewPage or by Finish, not by EndPage. In
    // single page mode EndPage has already closed it.
    if (!FSinglePageMode) ClosePage(finalDoc.get());
    AddLine(u"<Page Number=\""_s + String::number(FPagenumber) + u"\">"_s);
    FPageOpen = true;
    // The count runs on over further reports in the same document; Start sets it back to 1 only
    // after an abandoned run.
    ++FPagenumber;
}

void TRpXDocumentFilter::EndPage() {
    TRpXAbstractExportFilter::EndPage();
    if (!FSinglePageMode) return;
    ClosePage(finalDoc.get());
    // The list is emptied right after this call, so a receiver that wants to keep the lines has to
    // copy them. Without a receiver the page is dropped.
    if (finalDoc->Count() > 0 && RpXDocument()) RpXDocument()->acceptPage(finalDoc.get());
    finalDoc->Clear();
}

void TRpXDocumentFilter::TextOutRec(TExportInfoRec ExportInfo) {
    // TextOut has no parameters for the control's box and vertical alignment and reads them from
    // these fields, so they have to be set before the call. Left and top change from tenths of a
    // millimetre to millimetres.
    FOX = ExportInfo.controlLeft / 10;
    FOY = ExportInfo.controlTop / 10;
    FIW = ExportInfo.ControlWidth;
    FIH = ExportInfo.controlHeight;
    FVAlignment = ExportInfo.VAlignment;
    TextOut(ExportInfo.Xpos, ExportInfo.Ypos, ExportInfo.Font, ExportInfo.BGColor, ExportInfo.Alignment,
            ExportInfo.Text);
}

void TRpXDocumentFilter::TextOut(Extended X, Extended Y, TFont* Font, TColor BGColor, TAlignment Alignment,
                                 const String& Text) {
    TFont Default;
    if (!Font) Font = &Default;
    // Positions arrive in tenths of a millimetre and are written in millimetres.
    Extended XX = X / 10 + LeftMarginAdjust;
    const Extended YY = Y / 10;
    String HA = u"L"_s;
    if (Alignment == taRightJustify || Alignment == taCenter) {
        // The run's left edge: the reference point less the text's width (half of it when centred),
        // measured on the page printer's canvas.
        TRpPrinter* P = OwnerPrinter(FOwner);
        Extended Factor = P ? P->XFactor() : RpDefaultPixelFactor;
        // The factor, in pixels per tenth of a millimetre, is a divisor below, so a value of zero
        // or less is replaced.
        if (Factor <= 0) Factor = RpDefaultPixelFactor;
        const Extended Px = P ? Extended(P->XPos(X)) : Round(X * Factor);
        TCanvas* C = P ? P->Canvas() : nullptr;
        TBitmap Scratch;
        // Without a printer canvas the text is measured on a bitmap of one pixel. The bitmap is
        // declared outside this block because its canvas is used until the measuring is done.
        if (!C) {
            Scratch.SetSize(1, 1);
            C = Scratch.Canvas();
        }
        TFont Saved;
        // The canvas may belong to the printer, so its font is copied before and put back after
        // the measuring; otherwise later output on that canvas would use the font of this text.
        Saved.Assign(C->Font());
        C->Font()->Assign(Font);
        // Blanks at the ends are not measured, though the text is written with them.
        const Extended W = C->TextWidth(Text.trimmed());
        C->Font()->Assign(&Saved);
        if (Alignment == taRightJustify) {
            // With a factor of 0.5 and X at 1000, the reference point is pixel 500. A text 100
            // pixels wide starts at pixel 400, which is 80 mm; centred, it starts at pixel 450,
            // which is 90 mm.
            XX = Round(Px - W) * 0.1L / Factor;
            HA = u"R"_s;
        } else {
            XX = Round(Px - W / 2) * 0.1L / Factor;
            HA = u"C"_s;
        }
    }
    const String VA = FVAlignment == tlCenter ? u"C"_s : FVAlignment == tlBottom ? u"B"_s : u"T"_s;
    const TFontStyles S = Font->Style();
    const String FW = S.Contains(fsBold) ? u"Bold"_s : u"normal"_s;
    // Three places separated by blanks: italic, underline, strike. Underlined text gives "none
    // Underline " with a blank at the end, because the last place stays empty without a strike.
    const String Dec = (S.Contains(fsItalic) ? u"Italic"_s : u"none"_s) + u' ' +
                       (S.Contains(fsUnderline) ? u"Underline"_s : u"none"_s) + u' ' +
                       (S.Contains(fsStrikeOut) ? u"Strike"_s : String());
    AddLine(u"<Item Type=\"Text\" LY=\"0\" Font=\""_s + Escape(Font->Name()) + u"\" X=\""_s + F42(XX) +
            u"\" Y=\""_s + F42(YY) + u"\" Height=\""_s + String::number(Font->Size()) + u"\" Color=\""_s +
            ColorText(Font->Color()) + u"\" FR=\""_s + String::asprintf("%3d", Font->Orientation()) +
            u"\" FW=\""_s + FW + u"\" Dec=\""_s + Dec + u"\" CID=\""_s + Escape(RunState().CurrentControlName) +
            u"\" DBR=\""_s + String::number(RunState().CurrentRecordNumber) + u"\" HA=\""_s + HA + u"\" VA=\""_s + VA +
            u"\" OX=\""_s + F42(FOX) + u"\" OY=\""_s + F42(FOY) + u"\" IW=\""_s + F42(FIW) + u"\" IH=\""_s +
            F42(FIH) + u"\">"_s);
    AddLine(Escape(Text));
    AddLine(u"</Item>"_s);
}

void TRpXDocumentFilter::AcceptGraphic(Extended Xoff, Extended Yoff, TControl* GControl) {
    if (!GControl) return;
    // Offsets come in screen pixels, unlike the text positions, which are in tenths of a
    // millimetre.
    Extended X = PixelsToMM(Xoff) + LeftMarginAdjust;
    Extended Y = PixelsToMM(Yoff);
    auto* Shape = dynamic_cast<TRpShape*>(GControl);
    if (!Shape) {
        AddImage(X, Y, GControl);
        return;
    }
    // The line adjustments apply to shapes alone; a picture has been passed on before this point.
    Y += VertLineAdjust;
    X += HorizLineAdjust;
    // Lines and outlines go to layer 1. A closed shape with a visible brush goes to layer 2,
    // marked "SF" when its pen is visible too and "Fill" when it is not.
    String FT = u"Out"_s, LY = u"1"_s;
    // The closed shapes are filled as their brush says (a rounded box as a plain one).
    if (Shape->Shape() == rpsRectangle || Shape->Shape() == rpsCircle || Shape->Shape() == rpsRoundRect) {
        const bool Filled = Shape->Brush()->Style() != bsClear;
        const bool Outlined = Shape->Pen()->Style() != psClear;
        if (Filled) {
            FT = Outlined ? u"SF"_s : u"Fill"_s;
            LY = u"2"_s;
        }
    }
    int SP = int(Shape->Shape());
    // Exchanges the codes of vertical and horizontal lines, other shapes keeping their ordinal.
    // The "else" matters: a second independent test would turn the first exchange back.
    if (SP == rpsVertLine) SP = rpsHorLine;
    else if (SP == rpsHorLine) SP = rpsVertLine;
    // Gives thin shapes a minimum of half a millimetre: one pixel at 96 per inch is 0.26 mm and is
    // written as 0.50.
    const Extended W = std::max<Extended>(0.5L, PixelsToMM(GControl->Width()));
    const Extended H = std::max<Extended>(0.5L, PixelsToMM(GControl->Height()));
    AddLine(u"<Item Type=\"Graphic\" LY=\""_s + LY + u"\" X=\""_s + F42(X) + u"\" Y=\""_s + F42(Y) + u"\" LW=\""_s +
            F42(PixelsToMM(Shape->Pen()->Width())) + u"\" SP=\""_s + String::number(SP) + u"\" Width=\""_s + F42(W) +
            u"\" Height=\""_s + F42(H) + u"\" Color=\""_s + ColorText(Shape->Pen()->Color()) + u"\" BC=\""_s +
            ColorText(Shape->Brush()->Color()) + u"\" FT=\""_s + FT + u"\" CID=\""_s + Escape(GControl->Name()) +
            u"\" DBR=\""_s + String::number(RunState().CurrentRecordNumber) + u"\">"_s);
    AddLine(u"</Item>"_s);
}

void TRpXDocumentFilter::AddImage(Extended X, Extended Y, TControl* GControl) {
    // A control without width or height still gets a bitmap of one pixel, which keeps the
    // divisions by the bitmap's size below valid.
    const int CW = std::max(1, GControl->Width());
    const int CH = std::max(1, GControl->Height());
    TBitmap Bmp;
    Bmp.SetPixelFormat(pf24bit);
    Bmp.SetSize(CW, CH);
    // WD and HD are the size of the picture in screen pixels, and SX and SY the scale in
    // millimetres per pixel. The branches below adjust them together with the bitmap, and XS and
    // YS are derived from them at the end.
    Extended WD = CW, HD = CH, SX = 1, SY = 1;
    const Extended WidthMM = PixelsToMM(GControl->Width());
    const Extended HeightMM = PixelsToMM(GControl->Height());
    if (auto* Img = dynamic_cast<TRpImage*>(GControl)) {
        TGraphic* G = Img->Picture()->Graphic();
        if (G && !G->Empty()) {
            if (Img->Stretch()) Bmp.Canvas()->StretchDraw(TRect(0, 0, CW, CH), G);
            // at its own size, centred in the box when the report centres it (and cut as it is)
            else if (Img->Center()) Bmp.Canvas()->Draw((CW - G->Width()) / 2, (CH - G->Height()) / 2, G);
            else Bmp.Canvas()->Draw(0, 0, G);
        }
        SX = WidthMM / Bmp.Width();
        SY = HeightMM / Bmp.Height();
    } else if (auto* Gr = dynamic_cast<TRpGrImage*>(GControl)) {
        TGraphic* G = Gr->Picture()->Graphic();
        TRect Fit;
        if (G && !G->Empty() && Gr->ProportionalPlace(CW, CH, Fit)) {
            // the picture where the printed page has it, with its own proportions: its own
            // pixels, scaled to that place (a fitted side may reach far past the box)
            X += PixelsToMM(Fit.Left);
            Y += PixelsToMM(Fit.Top);
            WD = Fit.Width();
            HD = Fit.Height();
            Bmp.SetSize(G->Width(), G->Height());
            Bmp.Canvas()->Draw(0, 0, G);
            SX = PixelsToMM(WD) / WD;
            SY = PixelsToMM(HD) / HD;
        } else if (G && !G->Empty()) {
            if (!Gr->Stretch() && Gr->FitMode() == fmInsideProp) {
                // proportional fit, centred in the box: the bitmap takes the fitted size
                const Extended GW = G->Width(), GH = G->Height();
                if (GH / HD > GW / WD) {
                    const Extended NW = Round(GW / (GH / HD));
                    X += PixelsToMM(WD - NW) / 2;
                    WD = NW;
                } else {
                    const Extended NH = Round(GH / (GW / WD));
                    Y += PixelsToMM(HD - NH) / 2;
                    HD = NH;
                }
                Bmp.SetSize(std::max(1, int(WD)), std::max(1, int(HD)));
            }
            Bmp.Canvas()->StretchDraw(TRect(0, 0, Bmp.Width(), Bmp.Height()), G);
            SX = WidthMM / Bmp.Width();
            SY = HeightMM / Bmp.Height();
        } else {
            SX = WidthMM / Bmp.Width();
            SY = HeightMM / Bmp.Height();
        }
    } else if (auto* DB = dynamic_cast<TRpDBImage*>(GControl); DB && DB->Field()) {
        // the current record's picture, read afresh for every record
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        RpPictureFromField(Pic.get(), DB->Field());
        DrawFieldPicture(Bmp, Pic->Graphic(), DB->Stretch(), WD, HD);
        SX = WidthMM / Bmp.Width();
        SY = HeightMM / Bmp.Height();
    } else if (auto* GDB = dynamic_cast<TRpGrDBImage*>(GControl); GDB && GDB->Field()) {
        // the add-on picture from a field keeps its picture as the plain one does
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        RpPictureFromField(Pic.get(), GDB->Field());
        DrawFieldPicture(Bmp, Pic->Graphic(), GDB->Stretch(), WD, HD);
        SX = WidthMM / Bmp.Width();
        SY = HeightMM / Bmp.Height();
    }
    const String Cmp = CompressImages ? u"lzw"_s : u"None"_s;
    // For a picture at its own size in a set place, this gives the size of one bitmap pixel in
    // millimetres. A picture 400 pixels wide placed 200 wide has 200 / 400 * 0.2646, written as
    // 0.132.
    const Extended XS = WD / Bmp.Width() * SX;
    const Extended YS = HD / Bmp.Height() * SY;
    // The tag is left open here, because the two cases below add different attributes before they
    // close it.
    const String Tag = u"<Item Type=\"Image\" X=\""_s + F42(X) + u"\" Y=\""_s + F42(Y) + u"\" Width=\""_s +
                       String::number(Bmp.Width()) + u"\" Height=\""_s + String::number(Bmp.Height()) +
                       u"\" LY=\"1\" XS=\""_s + F63(XS) + u"\" YS=\""_s + F63(YS) + u"\" Cmp=\""_s + Cmp + u'"';
    String URL;
    bool ByRef = false;
    // The handler may supply an address and set ByRef. The item then refers to that address and
    // carries neither image data nor the control's name.
    if (OnImageURLNeeded) OnImageURLNeeded(this, GControl, URL, ByRef);
    if (ByRef) {
        AddLine(Tag + u" ImageFile=\""_s + Escape(URL) + u"\">"_s);
    } else {
        AddLine(Tag + u" CID=\""_s + Escape(GControl->Name()) + u"\" DBR=\""_s + String::number(RunState().CurrentRecordNumber) +
                u"\">"_s);
        // With DoImages off, the item keeps its place and size but has no content.
        if (DoImages) {
            TMemoryStream Raw;
            Bmp.SaveToStream(&Raw);
            QByteArray Bytes(static_cast<const char*>(Raw.Memory()), qsizetype(Raw.Size()));
            // Compression comes before the hexadecimal conversion, so a reader decodes in the
            // opposite order: digits to bytes, then LZW when Cmp says so.
            if (CompressImages) Bytes = LZWEncode(Bytes);
            // 5000 bytes become three lines, of 2048, 2048 and 904 bytes. The last one is shorter,
            // and the line breaks are not part of the data.
            for (qsizetype i = 0; i < Bytes.size(); i += ImageBytesPerLine)
                AddLine(String::fromLatin1(Bytes.mid(i, ImageBytesPerLine).toHex().toUpper()));
        }
    }
    AddLine(u"</Item>"_s);
}

void TRpXDocumentFilter::AcceptBand(TControl* aBand, Extended Xoff, Extended Yoff, Extended Expanded) {
    if (!aBand) return;
    // The height is the band's own plus the rounded expansion: 40 with an expansion of 12.6 gives
    // 53. The fixed scales are spelled as F63 would write 1.
    AddLine(u"<Item Type=\"Band\" X=\""_s + F42(Xoff) + u"\" Y=\""_s + F42(Yoff) + u"\" Width=\""_s +
            String::number(aBand->Width()) + u"\" Height=\""_s +
            String::number(int(Round(Expanded)) + aBand->Height()) +
            u"\" LY=\"1\" XS=\" 1.000\" YS=\" 1.000\" Cmp=\"none\" CID=\""_s + Escape(aBand->Name()) +
            u"\" DBR=\""_s + String::number(RunState().CurrentRecordNumber) + u"\"></Item>\r\n"_s);
}

void TRpXDocumentFilter::AcceptVector(TStringList* comms) {
    AddLine(u"<Item Type=\"Vector\">"_s);
    // The commands go on one line, each escaped, with "!" between them: "a" and "b" give " a!b". A
    // null or empty list leaves an empty item.
    if (comms && comms->Count() > 0) {
        QStringList Parts;
        for (int i = 0; i < comms->Count(); ++i) Parts << Escape(comms->Strings(i));
        AddLine(u' ' + Parts.join(u'!'));
    }
    AddLine(u"</Item>"_s);
}

void TRpXDocumentFilter::AddToStream(TStringList* xmlInlist) {
    if (!xmlInlist) return;
    // The lines are added unescaped, so the caller has to supply well-formed XML that fits the
    // place reached in the document.
    for (int i = 0; i < xmlInlist->Count(); ++i) AddLine(xmlInlist->Strings(i));
}

void TRpXDocumentFilter::EndConcat() {
    // The flag has to be cleared first, since Finish returns at once while it is set.
    Concatenating = false;
    Finish();
}

void TRpXDocumentFilter::Finish() {
    if (Concatenating) return;
    // The pages have already been delivered by EndPage, so the receiver is just told that the
    // report has ended and nothing is saved.
    if (FSinglePageMode) {
        if (RpXDocument()) RpXDocument()->FinishReport();
        return;
    }
    // The document is closed before it is saved: a save that fails (a full disk) leaves it whole,
    // for the next Finish to save, or for a further report to reopen.
    if (!FClosed) {
        ClosePage(finalDoc.get());
        AddLine(u"</RpXDocument>"_s);
        FClosed = true;
        FSaved = false;
    }
    // A repeated Finish does not write the document again. If Save raises, FSaved stays false, and
    // the next call tries once more without adding a second closing tag.
    if (FSaved) return;
    Save();
    FSaved = true;
}

void TRpXDocumentFilter::Save() {
    String Text;
    for (int i = 0; i < finalDoc->Count(); ++i) Text += finalDoc->Strings(i) + u"\r\n"_s;
    // The lines are joined first and encoded in one go, so the signature appears once, at the very
    // start.
    const QByteArray Bytes = RpXEncodeDocument(Text, FEncoding);
    if (!FFilename.isEmpty()) {
        SaveBytesToFileSafely(FFilename, Bytes.constData(), Bytes.size());
        return;
    }
    // Start normally provides the stream; this covers a Finish reached without one.
    if (!FStream) CreateStream(String());
    // the whole document, also when saved before
    FStream->SetSize(0);
    FStream->SetPosition(0);
    // The stream is left positioned at its end, so whoever reads the document from it has to go
    // back to the start first.
    FStream->WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IRpXPageReceiver::~IRpXPageReceiver() = default;

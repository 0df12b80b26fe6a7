/*
 * Builds an HTML document from the calls a report run makes: Start writes the head, NewPage and
 * EndPage bracket a page, TextOut and AcceptGraphic append absolutely positioned elements, and
 * Finish closes the body and saves. Output goes through FLines, which points at FDoc for one
 * continuous document or at the current entry of FPages when each page is a file of its own.
 * Scripts, styles and load statements collect in separate lists and are spliced into the head at
 * the end, since the controls that need them are met after the head is written. Pictures are
 * written under temporary names during the run and renamed once the document is saved. The
 * settings are statics shared by all filters, and each document works from a copy taken at its
 * first Start.
 */
#include "report/export/rpwebfilter.h"

#include "report/export/rpwebcontrols.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"
#include "report/rpgrimage.h"
#include "report/rphtmllabel.h"
#include "report/rpshapes.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

// EnableJavascript copies this into the filter, so a later change does not reach a filter until
// that call is made again.
bool HTMLScriptsEnabled = false;
// Pixels at 96 to the inch over 25.4 mm to the inch, about 3.78 per millimetre. PageOffset
// multiplies it by the paper height to stack the pages.
Extended HTMLPixelsPerMM = 96.0L / 25.4L;

// These statics belong to no single filter. The constructor resets most of them, so a caller sets
// them after creating the filter and before the first Start, when TakeSettings copies the layout
// ones.
bool TRpGHTMLDocumentFilter::TransparentTextBG = false;
String TRpGHTMLDocumentFilter::PictureDir;
bool TRpGHTMLDocumentFilter::MultiPage = false;
bool TRpGHTMLDocumentFilter::PageLinks = false;
int TRpGHTMLDocumentFilter::FinalPage = 0;
bool TRpGHTMLDocumentFilter::FirstLastLinks = false;
bool TRpGHTMLDocumentFilter::Concat = false;
int TRpGHTMLDocumentFilter::ConcatCount = 1;
int TRpGHTMLDocumentFilter::LinkFontSize = 12;
String TRpGHTMLDocumentFilter::LinkFontName = u"Arial"_s;
TTextEncoding TRpGHTMLDocumentFilter::TextEncoding = UTF8Encoding;

// One page file of a multi-page document, finished when the document ends (so its links name
// only pages that exist).
struct TRpGHTMLDocumentFilter::TPageFile {
    // The page's HTML from the doctype on, still without its navigation block, closing tags and
    // collected scripts, which FinishPages adds.
    QStringList Lines;
    // Copies of the filter's javalist, FStylesheet, FSplittersToClose and FDropDownsToLoad as they
    // stood when the page ended. NewPage clears the originals, so FinishPages puts these back
    // before it closes the page.
    QStringList Scripts, Styles, Splitters, Loads;
    // The largest vertical position noted on the page, in pixels from its top. The navigation
    // block is placed 30 pixels below it.
    int MaxY = 0;
};

namespace {

// The script library of a web form's head. Functions the elements call (elemClick and the mouse
// handlers of texts) have empty defaults that a control's own script may replace.
const char* const LibraryAlways = R"JS(var Target_num_pages = 0;
var Target_Control = "";
var CurrentPage = 1;
var CurrentZoom = 1.0;
var CurrentRequestURL = "";
var plist = [];
function getDivContents() {
  var tc = document.getElementById(Target_Control);
  if (!tc) { plist = []; Target_num_pages = 0; return; }
  plist = tc.getElementsByClassName("pagemarker");
  Target_num_pages = plist.length;
}
function setInputValue(cname, cvalue) {
  var el = document.getElementById(cname);
  if (el) el.value = cvalue;
}
var indexPending = true;
var searchPending = false;
function getInputValue(cname) {
  var el = document.getElementById(cname);
  if (!el) return 0;
  if (el.value !== undefined) return el.value;
  return getText(cname);
}
function getContText(contt) {
  if (document.body.innerText !== undefined && getComputedStyle(contt).visibility != "hidden") return contt.innerText;
  return contt.textContent;
}
function setText(cname, ctext) {
  var el = document.getElementById(cname);
  if (!el) return 0;
  if (document.body.innerText !== undefined) el.innerText = ctext; else el.textContent = ctext;
  return 1;
}
function getText(cname) {
  var el = document.getElementById(cname);
  if (!el) return 0;
  return getContText(el);
}
function rpEscapeHtml(s) {
  return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
function showMessage(msgtext) {
  var w = window.open("", "MsgWindow", "left=300,top=200, width=500, height=250");
  return w;
}
function showHint(atControl, htext) {
  var ctl = document.getElementById(atControl);
  var hb = document.getElementById("hintbox");
  if (!ctl || !hb) return 0;
  var hh = 26;
  var hw = 240;
  if (htext.length < 30) hw = 8 * htext.length;
  hh = (Math.floor(htext.length / 30) + 1) * 22;
  var sx = numericStyleVal(ctl.style.left);
  var sy = numericStyleVal(ctl.style.top);
  var sw = numericStyleVal(ctl.style.width);
  hb.style.width = hw + "px";
  hb.style.height = hh + "px";
  if (sx - hw < 10) hb.style.left = (sx + sw) + "px"; else hb.style.left = (sx - hw) + "px";
  hb.style.top = (sy - hh / 2) + "px";
  hb.style.visibility = "visible";
  setStatus("hintbox", htext);
  return 1;
}
function hideHint() {
  var hb = document.getElementById("hintbox");
  if (hb) hb.style.visibility = "hidden";
}
function elemClick(cname) {}
function elemMouseEnter(cname) {}
function elemMouseLeave(cname) {}
)JS";

// Globals shared by the GET and the POST functions, so they are written once when either is
// needed.
const char* const LibraryRequest = R"JS(var xmlhttp = null;
var ReportCont = "";
var qresponseText = "";
)JS";

// initHTTPRequest has to run before SetRequestContent, which uses the xmlhttp object it creates. A
// successful answer replaces the content of the element whose id is in ReportCont at the time the
// answer arrives.
const char* const LibraryGet = R"JS(function initHTTPRequest() {
  xmlhttp = new XMLHttpRequest();
  xmlhttp.onreadystatechange = function() {
    if (xmlhttp.readyState == 4 && xmlhttp.status == 200) {
      qresponseText = xmlhttp.responseText;
      var rc = document.getElementById(ReportCont);
      if (rc) rc.innerHTML = qresponseText;
    }
  };
}
function SetRequestContent(reqUrl, contID) {
  xmlhttp.open("GET", reqUrl, true);
  xmlhttp.setRequestHeader("Content-Type", "utf8");
  xmlhttp.send();
}
)JS";

// Each post makes a new xmlhttp object and hands the answer to the caller's callback. "Posted"
// appears as soon as the request is sent, not when it is answered.
const char* const LibraryPost = R"JS(function makePost(url, sendstr, callBackfn) {
  xmlhttp = new XMLHttpRequest();
  xmlhttp.onreadystatechange = callBackfn;
  xmlhttp.open("POST", url, true);
  xmlhttp.setRequestHeader("Content-type", "application/x-www-form-urlencoded");
  xmlhttp.send(sendstr);
  setStatus("statuslabel", "Posted");
}
)JS";

// numericStyleVal cuts off a two-letter unit, so "120px" gives 120, and an empty style gives 0.
// showHint in the common library calls it, which is why this part is not optional. scaleV and
// scaleF take a percentage from an input: 200 with "50" entered gives "100px" or "100pt".
const char* const LibraryScale = R"JS(function numericStyleVal(ststr) {
  var v = parseInt(String(ststr).slice(0, -2), 10);
  if (isNaN(v)) return 0;
  return v;
}
function scaleV(oldv, inputName) {
  var sc = parseFloat(getInputValue(inputName));
  return Math.round(oldv * sc / 100.0) + "px";
}
function scaleF(oldv, inputName) {
  var sc = parseFloat(getInputValue(inputName));
  return Math.round(oldv * sc / 100.0) + "pt";
}
)JS";

// makeIndex looks at the direct children of the content element and takes those whose id equals
// contc, so it relies on a control repeating its id for each record. indNames and indYs stay in
// document order and sindNames is sorted. getHits returns the last entry that starts at or above
// yval: with entries at 10, 30 and 50 and yval 35, the first one beyond is the third, so the
// second is returned.
const char* const LibraryIndex = R"JS(
var indNames = [];
var sindNames = [];
var indYs = [];
var indexCount = 0;
var indexElems = [];
var selIndex = 0;
var selIndexobj = 0;
function getHits(tnode, yval) {
  for (var i = 0; i < indexElems.length; i++) {
    if (indexElems[i].offsetTop == 0) continue;
    if (indexElems[i].offsetTop > yval) {
      selIndex = Math.max(i - 1, 0);
      return indexElems[selIndex];
    }
  }
  selIndex = indexElems.length - 1;
  return indexElems[selIndex];
}
function makeIndex(dcont, indcont, contc, scrolltotop) {
  var dc = document.getElementById(dcont);
  var ic = document.getElementById(indcont);
  if (!dc || !ic) return 0;
  ic.innerHTML = "";
  indNames = [];
  sindNames = [];
  indYs = [];
  var kids = dc.children;
  for (var i = 0; i < kids.length; i++) {
    if (kids[i].id == contc) {
      var t = getContText(kids[i]);
      indNames.push(t);
      sindNames.push(t);
      indYs.push(kids[i].style.top);
    }
  }
  indexCount = indNames.length;
  sindNames.sort();
  var h = "";
  for (var j = 0; j < sindNames.length; j++) h += "<div>&nbsp;" + rpEscapeHtml(sindNames[j]) + "</div>";
  h += "Done index. " + indexCount + "<br>";
  ic.innerHTML = h;
  indexElems = ic.getElementsByTagName("DIV");
  if (indexElems.length > 0 && scrolltotop) dc.scrollTop = 0;
  return indexCount;
}
)JS";

// Other parts of the library, such as showHint and makePost, call setStatus, so it is written for
// every page that has scripts.
const char* const LibraryStatus = R"JS(function setStatus(cname, ctext) {
  var el = document.getElementById(cname);
  if (!el) return 0;
  if (document.body.innerText !== undefined) el.innerText = ctext; else el.textContent = ctext;
  return 1;
}
)JS";

// The highlighter the finder uses: Hilitor(container id, tag, hits) wraps every match of a text
// inside the container in an element of the tag and collects those elements in hits.
const char* const HilitorScript = R"JS(function Hilitor(id, tag, hits) {
  var targetNode = document.getElementById(id) || document.body;
  var hiliteTag = tag || "EM";
  var found = hits || [];
  var matchType = "open";
  var skipTags = /^(SCRIPT|STYLE|TEXTAREA|INPUT|BUTTON)$/;
  function escapeRegExp(s) { return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); }
  this.setMatchType = function(kind) { matchType = kind; };
  this.remove = function() {
    var arr = targetNode.getElementsByTagName(hiliteTag);
    while (arr.length > 0) {
      var el = arr[0];
      var parent = el.parentNode;
      parent.replaceChild(document.createTextNode(el.textContent), el);
      parent.normalize();
    }
    found.length = 0;
  };
  this.apply = function(text) {
    this.remove();
    if (!text) return 0;
    var pattern = escapeRegExp(String(text));
    // a whole word stands between characters that are no letters or digits of any alphabet
    // (a pattern's word boundary knows the Latin letters only)
    if (matchType == "def") pattern = "(?<![\\p{L}\\p{N}_])" + pattern + "(?![\\p{L}\\p{N}_])";
    var re = new RegExp(pattern, "iu");
    function walk(node) {
      if (node.nodeType == 1) {
        if (skipTags.test(node.nodeName) || node.nodeName == hiliteTag) return;
        for (var i = 0; i < node.childNodes.length; i++) walk(node.childNodes[i]);
        return;
      }
      if (node.nodeType != 3) return;
      var m = re.exec(node.nodeValue);
      if (!m) return;
      var match = node.splitText(m.index);
      var rest = match.splitText(m[0].length);
      var el = document.createElement(hiliteTag);
      el.style.backgroundColor = "#FFFF66";
      el.appendChild(match.cloneNode(true));
      match.parentNode.replaceChild(el, match);
      found.push(el);
      walk(rest);
    }
    walk(targetNode);
    return found.length;
  };
}
)JS";

// Appends the text as one list entry per line. InsertScriptsAndStyles and Encode recognise tags by
// comparing whole entries, so a block must not go in as a single string.
void AddScriptLines(QStringList& Doc, const char* Text) {
    QStringList L = QString::fromUtf8(Text).split(u'\n');
    // The text ends with a line break, which leaves an empty last piece after the split.
    if (!L.isEmpty() && L.last().isEmpty()) L.removeLast();
    Doc << L;
}

// The page's text in the encoding; the legacy "default" encoding of pages is plain ASCII.
TTextEncoding PageEncoding(TTextEncoding Encoding) { return Encoding == DefaultEncoding ? ASCIIEncoding : Encoding; }

// A line of the head's script or style element with every letter beyond ASCII in the element's
// own escape: a single-byte page writes such letters as character references, which the browser
// reads in the page's text but not inside a script or a style, where they would stand as written.
String RawTextEscaped(const String& Line, bool Script) {
    // Walks the UTF-16 units of the line. ASCII passes unchanged, and the two kinds of element
    // differ in how they escape the rest.
    String R;
    R.reserve(Line.size());
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const Char C = Line[i];
        if (C.unicode() < 0x80) {
            R += C;
        } else if (Script) {
            R += u"\\u%1"_s.arg(int(C.unicode()), 4, 16, QChar(u'0'));
        } else {
            // CSS escapes name a whole code point, so a surrogate pair is combined first and its
            // second half skipped. The blank after the digits ends the escape: without it, "é"
            // followed by "a" would be read as one longer hex number.
            char32_t U = C.unicode();
            if (C.isHighSurrogate() && i + 1 < Line.size() && Line[i + 1].isLowSurrogate()) U = QChar::surrogateToUcs4(C, Line[++i]);
            R += u"\\%1 "_s.arg(uint(U), 0, 16);
        }
    }
    return R;
}

// Joins the lines with CR LF and encodes them. Only the ANSI and ASCII encodings need the
// per-element treatment below; the others take the lines as they are.
QByteArray Encode(const QStringList& Lines, TTextEncoding Encoding) {
    const TTextEncoding E = PageEncoding(Encoding);
    if (E != AnsiEncoding && E != ASCIIEncoding) return RpXEncodeDocument(Lines.join(u"\r\n"_s) + u"\r\n"_s, E);
    QStringList Out;
    Out.reserve(Lines.size());
    enum { Text, Script, Style } In = Text;
    for (const String& L : Lines) {
        // The end tag is tested before the line is copied and the start tag after it, so the tag
        // lines themselves count as page text and just the lines between them are escaped. The
        // tests compare whole lines, so the tags must keep the exact form WriteHeadScripts gives
        // them.
        if (L == u"</script>"_s || L == u"</style>"_s) In = Text;
        Out << (In == Text ? L : RawTextEscaped(L, In == Script));
        if (L == u"<script type=\"text/javascript\">"_s) In = Script;
        else if (L == u"<style>"_s) In = Style;
    }
    return RpXEncodeDocument(Out.join(u"\r\n"_s) + u"\r\n"_s, E);
}

// Goes through PageEncoding just as Encode does, so the charset named in the head is the one the
// bytes are written in.
String CharsetName(TTextEncoding Encoding) { return RpXEncodingName(PageEncoding(Encoding)).toLower(); }

}  // namespace

// ---- unit functions ------------------------------------------------------------------------------

String HTMLColor(TColor Color) {
    // ColorToRGB turns system colours into real ones first. The red byte is the lowest in a
    // COLORREF, so the value 0x0000FF gives "#ff0000".
    const COLORREF C = ColorToRGB(Color);
    return u"#%1%2%3"_s.arg(GetRValue(C), 2, 16, QChar(u'0')).arg(GetGValue(C), 2, 16, QChar(u'0')).arg(GetBValue(C), 2, 16, QChar(u'0'));
}

// Makes a text fit for element content and for attribute values in either kind of quote. It reads
// each source character once, so the ampersands it adds are not escaped again; calling it on text
// that is already escaped would do so.
String EscapeHTML(const String& S) {
    String R;
    R.reserve(S.size());
    for (const Char C : S) {
        switch (C.unicode()) {
            case u'&': R += u"&amp;"_s; break;
            case u'<': R += u"&lt;"_s; break;
            case u'>': R += u"&gt;"_s; break;
            case u'\'': R += u"&apos;"_s; break;
            case u'"': R += u"&quot;"_s; break;
            case u'£': R += u"&pound;"_s; break;
            default: R += C;
        }
    }
    return R;
}

// Cuts the name at its first dot, not its last: "sales.north.html" gives "sales". Page files and
// picture names start with the result.
String BaseFileName(const String& S) {
    const String Name = ExtractFileName(S);
    const qsizetype Dot = Name.indexOf(u'.');
    return Dot < 0 ? Name : Name.left(Dot);
}

// The percent sign is replaced first; otherwise the one in "%23" would itself be escaped.
// "a#1.jpg" becomes "a%231.jpg". Slashes stay, so a relative path keeps its folders.
String RelativeURL(const String& FileName) {
    String R = FileName;
    return R.replace(u'%', u"%25"_s).replace(u'#', u"%23"_s).replace(u'?', u"%3F"_s);
}

// Prepares a text to stand between single or double quotes in a script. When the script sits in an
// HTML attribute, EscapeHTML goes around this result, because the browser undoes the HTML escapes
// before it reads the script.
String EscapeJS(const String& S) {
    String R;
    R.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const Char C = S[i];
        switch (C.unicode()) {
            case u'\\': R += u"\\\\"_s; break;
            case u'"': R += u"\\\""_s; break;
            case u'\'': R += u"\\'"_s; break;
            case u'\n': R += u"\\n"_s; break;
            case u'\r': R += u"\\r"_s; break;
            // U+2028 and U+2029 count as line ends in older JavaScript and would break a string
            // literal.
            case 0x2028: R += u"\\u2028"_s; break;
            case 0x2029: R += u"\\u2029"_s; break;
            case u'<':
                // "</script" or "<!--" inside a script element would end or confuse it.
                R += (i + 1 < S.size() && (S[i + 1] == u'/' || S[i + 1] == u'!')) ? u"\\u003C"_s : u"<"_s;
                break;
            default:
                if (C.unicode() < 0x20) R += u"\\u%1"_s.arg(int(C.unicode()), 4, 16, QChar(u'0'));
                else R += C;
        }
    }
    return R;
}

// ---- the family base ------------------------------------------------------------------------------

TRpGAbstractExportFilter::TRpGAbstractExportFilter(const String& AFilename) : TRpExportFilter(AFilename) {}
TRpGAbstractExportFilter::~TRpGAbstractExportFilter() = default;

void TRpGAbstractExportFilter::ProcessPage() {
    FPageProcessed = true;
    StorePage();
}

// ---- the HTML filter ------------------------------------------------------------------------------

TRpGHTMLDocumentFilter::TRpGHTMLDocumentFilter(const String& AFilename) : TRpGAbstractExportFilter(AFilename) {
    // Creating a filter puts the shared settings back to their defaults for all filters. One that
    // is already writing is not disturbed in its layout, because it works from the copies made by
    // TakeSettings.
    FEncoding = TextEncoding;
    TransparentTextBG = false;
    Concat = false;
    MultiPage = false;
    PageLinks = false;
    FinalPage = 0;
    PictureDir.clear();
    LinkFontName = u"Arial"_s;
    LinkFontSize = 12;
    ConcatCount = 1;
    HTMLPixelsPerMM = 96.0L / 25.4L;
}

TRpGHTMLDocumentFilter::~TRpGHTMLDocumentFilter() = default;

// Passes on HTML image controls; a control of another class is ignored.
void TRpGHTMLDocumentFilter::AcceptImageURL(TControl* Image, int XPos, int YPos) {
    if (auto* I = dynamic_cast<TRpHTMLImage*>(Image)) acceptImageURL(I, XPos, YPos);
}

// The switch has to be on before EnableJavascript copies it. The call must also come before Start,
// since WriteHead decides from FEnableJavascript whether the head gets scripts and the body an
// onload handler.
bool TRpGHTMLDocumentFilter::EnableWebForm(TComponent* Report) {
    HTMLScriptsEnabled = true;
    EnableJavascript(dynamic_cast<TCustomRpReport*>(Report));
    return true;
}

// Top of the current page within the continuous document, in pixels. FPaperHeight is in tenths of
// a millimetre: for 2970, page 2 starts at 1123 and page 3 at 2245. The product is rounded rather
// than one page's height, so the rounding error does not grow with the page number. With page
// files Start leaves FPaperHeight alone, so it stays at zero and so does the offset.
int TRpGHTMLDocumentFilter::PageOffset() const {
    const Extended L = FPixelsPerMM * FPaperHeight / 10;
    return int(Round(L * (FPageNumber - 1)));
}

void TRpGHTMLDocumentFilter::EnableJavascript(TCustomRpReport* rpep) {
    FEnableJavascript = HTMLScriptsEnabled;
    parentreport = rpep;
}

// WriteHead reads these through BodyAttributes, so they must be set before the head is written,
// which is in Start or, with page files, in NewPage.
void TRpGHTMLDocumentFilter::SetHTMLBody(TColor BodyCol, const String& BGPic, const String& BExtra) {
    FBodyColor = BodyCol;
    FBackgroundPic = BGPic;
    FExtraBody = BExtra;
}

// With a file name no stream is needed, because SaveLines writes the finished document in one go.
// Without one, a stream that is already set is used, and otherwise a memory stream is made.
void TRpGHTMLDocumentFilter::CreateStream(const String& FileName) {
    if (!FileName.isEmpty()) return;
    if (!FStream) {
        FMemoryStream = NewOwned<TMemoryStream>();
        FStream = FMemoryStream.get();
    }
    // CloseStream then leaves the stream alone, so the caller can read the result after the run.
    FFreeStream = false;
}

// Drops the stream only when the filter is marked to free it and it is the filter's own memory
// stream; one supplied from outside is left alone.
void TRpGHTMLDocumentFilter::CloseStream() {
    if (FFreeStream && FStream == FMemoryStream.get()) {
        FMemoryStream.reset();
        FStream = nullptr;
    }
}

void TRpGHTMLDocumentFilter::ProcessPage() { TRpGAbstractExportFilter::ProcessPage(); }

// The picture address is escaped, but FExtraBody goes in as given and must already be well-formed
// attributes.
String TRpGHTMLDocumentFilter::BodyAttributes() const {
    String B = u" bgcolor=\""_s + HTMLColor(FBodyColor) + u"\" "_s;
    if (!FBackgroundPic.trimmed().isEmpty()) B += u" background=\""_s + EscapeHTML(FBackgroundPic) + u"\""_s;
    if (!FExtraBody.trimmed().isEmpty()) B += u" "_s + FExtraBody;
    return B;
}

// Writes to whatever FLines points at, so that has to be set first. Start calls it for the
// continuous document and NewPage for each page file.
void TRpGHTMLDocumentFilter::WriteHead(const String& Title, bool Charset) {
    AddLine(u"<!DOCTYPE html>"_s);
    AddLine(u"<html>"_s);
    AddLine(u"<head>"_s);
    // The document is saved in the encoding its head names, whatever the setting is by then.
    FEncoding = TextEncoding;
    if (Charset)
        AddLine(u" <meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\" />"_s.arg(CharsetName(FEncoding)));
    AddLine(u" <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />"_s);
    AddLine(u" <title>"_s + EscapeHTML(Title) + u"</title>"_s);
    WriteHeadScripts();
    AddLine(u"</head>"_s);
    // formLoaded is one of the page's scripts: a page without them calls nothing when it loads
    AddLine(u"<body "_s + BodyAttributes() + (FEnableJavascript ? u" onload=\"formLoaded()\">"_s : u">"_s));
}

void TRpGHTMLDocumentFilter::WriteHeadScripts() {
    if (!FEnableJavascript) return;
    // Has to come first, because it raises the flags that select the library parts below.
    RpWebScanHeadFlags(this);
    // The style element is left empty as a place for InsertScriptsAndStyles to fill. Its end tag
    // must stay a line of its own to be found.
    AddLine(u"<style>"_s);
    AddLine(u"</style>"_s);
    // WriteFinder puts the script beside the document. The end tag is on the same line here, so
    // the search for a line equal to "</script>" does not stop at this element.
    if (SearchCode) AddLine(u"<script type=\"text/javascript\" src=\"rphilitor.js\"></script>"_s);
    AddLine(u"<script type=\"text/javascript\">"_s);
    AddScriptLines(*FLines, LibraryAlways);
    if (GetCode || PostCode) AddScriptLines(*FLines, LibraryRequest);
    if (GetCode) AddScriptLines(*FLines, LibraryGet);
    if (PostCode) AddScriptLines(*FLines, LibraryPost);
    AddScriptLines(*FLines, LibraryScale);
    if (IndexCode) AddScriptLines(*FLines, LibraryIndex);
    AddScriptLines(*FLines, LibraryStatus);
    AddLine(u"</script>"_s);
}

// Begins a document, or a fresh one if the last was finished or given up. With page files it
// returns early, as NewPage writes a head for each page.
void TRpGHTMLDocumentFilter::Start(int PaperWidth, int PaperHeight, TFont* Font) {
    if (FDocumentDone || Abandoned()) BeginNewDocument();
    doneHintBox = false;
    // The layout, links and picture folder are the document's own: the settings are shared by
    // every filter and may be switched (by another filter's creation, say) while this one writes.
    if (!FSettingsTaken) TakeSettings();
    if (FMultiPage) return;
    CreateStream(Filename());
    FFont = NewOwned<TFont>();
    if (Font) FFont->Assign(Font);
    FActiveFont = NewOwned<TFont>();
    // Points to tenths of a millimetre: 72 points are 254 tenths, so a 10 point font gives about
    // 35.3. Paper 2970 tenths high then holds 84 lines.
    FCharWidth = FCharHeight = Extended(FFont->Size()) * 254 / 72;
    FPaperHeight = PaperHeight;
    FPaperWidth = PaperWidth;
    FLineCount = FCharHeight > 0 ? int(Round(PaperHeight / FCharHeight)) : 0;
    FPageProcessed = false;
    TRpExportFilter::Start(PaperWidth, PaperHeight, Font);
    FLines = &FDoc;
    WriteHead(ExtractFileName(Filename()), true);
}

// Runs once per document; FSettingsTaken keeps a further Start from taking the settings again
// midway. FinalPage and Concat are not copied: they are read when the document is finished.
void TRpGHTMLDocumentFilter::TakeSettings() {
    FSettingsTaken = true;
    FMultiPage = MultiPage;
    FPageLinks = PageLinks;
    FFirstLastLinks = FirstLastLinks;
    FLinkFontName = LinkFontName;
    FLinkFontSize = LinkFontSize;
    FPictureDir = PictureDir;
    FPixelsPerMM = HTMLPixelsPerMM;
}

// A filter used again after its document was written starts the next one afresh: page 1 at the
// top, its own picture and text numbers and scripts, and an empty memory stream. The settings stay,
// taken again as they are then.
void TRpGHTMLDocumentFilter::BeginNewDocument() {
    FDocumentDone = false;
    FSettingsTaken = false;
    FPageNumber = 1;
    FNextPicnum = 0;
    FNextTextNum = 0;
    FPageMaxY = 0;
    FPaperWidth = FPaperHeight = 0;  // a page file's pages start at its top
    FReportNumber = 1;
    HTMFirstPage = true;
    HTMLastPage = false;
    FPageOpen = false;
    FDoc.clear();
    FPages.clear();
    // the pictures of a run that was given up go with it
    FPictures.Discard();
    // The digests must go along with the files. One left over would make WritePicture take a
    // picture as already written for this document and skip it.
    FPictureDigests.clear();
    // FLines may still point into the page list just emptied.
    FLines = &FDoc;
    javalist.clear();
    FStylesheet.clear();
    FSplittersToClose.clear();
    FDropDownsToLoad.clear();
    SearchCode = IndexCode = PostCode = GetCode = zoomCode = false;
    DoneExtractPage = DoneCrossTab = DoneFinder = DoneWebData = false;
    // Empties the filter's own memory stream only; a stream supplied from outside keeps its
    // content and position.
    if (FStream && FStream == FMemoryStream.get()) {
        FStream->SetSize(0);
        FStream->SetPosition(0);
    }
}

void TRpGHTMLDocumentFilter::NewPage() {
    FPageProcessed = false;
    HTMFirstPage = false;
    if (!FMultiPage) {
        FPageOpen = true;
        // The marker's class is what getDivContents counts to learn the number of pages, and its
        // name serves as the target of a jump to the page.
        AddLine(u"<a name=\"page%1\" ID=\"page%1\" class=\"pagemarker\" style=\"position:absolute;left:0px;top:%2px;\"></a>"_s
                    .arg(FPageNumber)
                    .arg(PageOffset()));
        return;
    }
    // A page file of its own: its scripts, styles and load statements are its own too.
    FPageMaxY = 0;
    javalist.clear();
    FStylesheet.clear();
    FSplittersToClose.clear();
    FDropDownsToLoad.clear();
    DoneExtractPage = DoneCrossTab = DoneFinder = DoneWebData = false;
    doneHintBox = false;
    FPages.emplace_back();
    // Taken after the entry is added and anew for each page, since growing the list may move its
    // entries.
    FLines = &FPages.back().Lines;
    FPageOpen = true;
    WriteHead(BaseFileName(Filename()) + String::number(FPageNumber) + u".html"_s, true);
}

// Closes the page and moves the page number on. In the continuous document nothing more is due, as
// the next page simply follows in the same lines.
void TRpGHTMLDocumentFilter::EndPage() {
    ProcessPage();
    if (!FPageOpen) return;  // the engine ends a page before the first one of every report
    if (!FMultiPage) {
        ++FPageNumber;
        FPageOpen = false;
        return;
    }
    // The page is complete but for its navigation block, which waits for the page count.
    TPageFile& P = FPages.back();
    P.MaxY = FPageMaxY;
    P.Scripts = javalist;
    P.Styles = FStylesheet;
    P.Splitters = FSplittersToClose;
    P.Loads = FDropDownsToLoad;
    // Must run while FLines still points at this page. It also appends a rule to FStylesheet,
    // which is why the styles are copied once more after it.
    if (!doneHintBox) WriteHintBox();
    P.Styles = FStylesheet;
    FPageOpen = false;
    FLines = &FDoc;
    ++FPageNumber;
}

// Writes the hidden box that showHint fills and moves. Its style rule reaches the page only if
// scripts are enabled, as InsertScriptsAndStyles does nothing otherwise. FinishPages finds the
// element by how its line begins, so that beginning must not change there alone.
void TRpGHTMLDocumentFilter::WriteHintBox() {
    AddLine(u"<DIV ID=\"hintbox\"  data-cont=\"TRpWebLabel\"  class=\"rpcontrol\" style=\"overflow:hidden;visibility:hidden;"
            "cursor:default;position:absolute;top:28px;left:13px;width:120px;height:40px;text-align:left;font-family:Arial;"
            "font-size:12pt;font-weight:normal;color:#808080;background-color:#FFFFD1;border-style:solid;"
            "border-color:#808080;border-width:1px;\">Hint</DIV>"_s);
    FStylesheet << u"#hintbox{position: relative;border: 8px solid #666;\t-webkit-border-radius: 5px; -moz-border-radius: 5px;"
                   "border-radius: 5px;-webkit-box-shadow: 2px 2px 4px #888;-moz-box-shadow: 2px 2px 4px #888;\t"
                   "box-shadow: 2px 2px 4px #888;}"_s;
    doneHintBox = true;
}

// Puts the collected lines just before the end tags in the head, in the order they were gathered.
// CloseBody has to run first, because it adds formLoaded to the scripts.
void TRpGHTMLDocumentFilter::InsertScriptsAndStyles(QStringList& Doc) {
    if (!FEnableJavascript) return;
    const qsizetype S = Doc.indexOf(u"</script>"_s);
    if (S < 0) return;
    for (qsizetype i = 0; i < javalist.size(); ++i) Doc.insert(S + i, javalist[i]);
    // The style element stands before the script element, so the lines just inserted have not
    // moved its end tag.
    const qsizetype T = Doc.indexOf(u"</style>"_s);
    if (T >= 0)
        for (qsizetype i = 0; i < FStylesheet.size(); ++i) Doc.insert(T + i, FStylesheet[i]);
}

// Ends the body and builds formLoaded, which the body's onload calls. It first closes the
// splitters that start closed, so a splitter named Split1 yields "Split1Click();", and then runs
// the load statements of the drop-downs.
void TRpGHTMLDocumentFilter::CloseBody(QStringList& Doc) {
    Doc << u"</body>"_s << u"</html>"_s;
    javalist << u"function formLoaded(){"_s;
    for (const String& N : FSplittersToClose) javalist << u"   "_s + N + u"Click();"_s;
    for (const String& L : FDropDownsToLoad) javalist << L;
    javalist << u"}"_s;
}

// Empty for an export to a stream, which callers take as having no folder of its own.
String TRpGHTMLDocumentFilter::OutputFolder() const {
    if (Filename().isEmpty()) return String();
    return QFileInfo(Filename()).absolutePath();
}

// Path is where the file is written and Src is how the page refers to it. For /out/sales.html and
// the picture folder "pics", Src is pics/ plus the name and Path is /out/pics/ plus the name. With
// an absolute folder both are the same, and with none the picture lies beside the document.
void TRpGHTMLDocumentFilter::PictureFile(const String& Name, String& Path, String& Src) const {
    if (!FPictureDir.trimmed().isEmpty()) {
        Src = IncludeTrailingPathDelimiter(FPictureDir) + Name;
        Path = QDir::isAbsolutePath(FPictureDir) || OutputFolder().isEmpty() ? Src : OutputFolder() + u'/' + Src;
        return;
    }
    Src = Name;
    Path = OutputFolder().isEmpty() ? Name : OutputFolder() + u'/' + Name;
}

String TRpGHTMLDocumentFilter::WritePicture(const String& Name, const QByteArray& Bytes) {
    // A picture stays the same from record to record as a rule and is written once; one that the
    // report changed between records, or another report's of the same name, takes a name of its own.
    const QByteArray Digest = QCryptographicHash::hash(Bytes, QCryptographicHash::Sha1);
    // The stem lets a number go in before the extension when the name is taken.
    const String Stem = Name.endsWith(u".jpg"_s) ? Name.chopped(4) : Name;
    String Candidate = Name;
    // Stops at a free name or at one that already holds the same bytes. Three different pictures
    // called Logo.jpg become Logo.jpg, Logo_1.jpg and Logo_2.jpg, and a repeat of the second gets
    // Logo_1.jpg again without being written.
    for (int n = 1;; ++n) {
        const auto It = FPictureDigests.constFind(Candidate);
        if (It == FPictureDigests.constEnd()) break;
        if (It.value() == Digest) return Candidate;
        Candidate = Stem + u'_' + String::number(n) + u".jpg"_s;
    }
    String Path, Src;
    PictureFile(Candidate, Path, Src);
    // The file stays under a temporary name until Finish commits it, so a run that fails does not
    // replace pictures of an earlier export.
    FPictures.Write(Path, Bytes);
    FPictureDigests.insert(Candidate, Digest);
    return Candidate;
}

// Encodes the document in the encoding recorded when the head was written, then saves it to the
// file, or to the stream when there is no file name.
void TRpGHTMLDocumentFilter::SaveLines(const QStringList& Doc, const String& FileName) {
    const QByteArray Bytes = Encode(Doc, FEncoding);
    if (FileName.isEmpty()) {
        if (!FStream) CreateStream(String());
        FStream->WriteBuffer(Bytes.constData(), Integer(Bytes.size()));
        return;
    }
    SaveBytesToFileSafely(FileName, Bytes.constData(), Bytes.size());
}

// Writes the highlighter script that the head refers to when a search control is present. An
// export to a stream has no folder to put it in, so none is written.
void TRpGHTMLDocumentFilter::WriteFinder() {
    if (!SearchCode || Filename().isEmpty()) return;
    const String Path = OutputFolder() + u"/rphilitor.js"_s;
    SaveBytesToFileSafely(Path, HilitorScript, Int64(std::strlen(HilitorScript)));
}

void TRpGHTMLDocumentFilter::FinishPages() {
    // Every page file is written under a temporary name before any takes its place: a disk that
    // fills on a later page leaves the earlier ones as they were. (The last page is read now: its
    // number may be known only once the pages are; a filter made meanwhile sets it to none, which
    // is the last page written.)
    TRpPendingFiles Files;
    const int Count = int(FPages.size());
    const String Base = BaseFileName(Filename());
    const String Folder = OutputFolder();
    auto Link = [&](int Page, const String& Text) {
        // The name is made fit for a URL first and for the attribute second. The same base, number
        // and extension name the file below, so the two must stay alike.
        return u"<a href=\""_s + EscapeHTML(RelativeURL(Base + String::number(Page) + u".html"_s)) + u"\">"_s + Text + u"</a>"_s;
    };
    const String Gap = u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"_s;
    // A final page outside the pages written falls back to the last one: with five pages, 3 stays
    // 3, while 0 and 9 both give 5.
    const int Last = FinalPage >= 1 && FinalPage <= Count ? FinalPage : Count;
    for (int i = 0; i < Count; ++i) {
        TPageFile& P = FPages[std::size_t(i)];
        const int N = i + 1;
        const bool IsLast = N == Count;
        String Nav;
        // In the middle of the document a page links to its neighbours. Of three pages with first
        // and last links on, page 1 offers Next and Last, and page 3 offers First and Previous.
        if (FPageLinks) {
            Nav = u"<div style=\"position:absolute;top:%1px;left:10mm;font-family:%2;font-size:%3pt;"
                  "text-decoration:none;text-align:left;\">"_s.arg(P.MaxY + 30).arg(EscapeHTML(FLinkFontName)).arg(FLinkFontSize);
            if (FFirstLastLinks && IsLast) Nav += Link(1, u"First page"_s) + Gap;
            if (N > 1) Nav += Link(N - 1, u"Previous page"_s) + Gap;
            if (!IsLast) Nav += Link(N + 1, u"Next page"_s);
            if (FFirstLastLinks && N == 1) Nav += Gap + Link(Last, u"Last page"_s);
            Nav += u"<br><br></div>"_s;
        }
        // The navigation block goes before the hint box and the end of the body.
        const qsizetype Hint = P.Lines.lastIndexOf(QRegularExpression(u"^<DIV ID=\"hintbox\""_s));
        // Without page links this inserts just an empty line.
        P.Lines.insert(Hint >= 0 ? Hint : P.Lines.size(), Nav);
        // CloseBody and InsertScriptsAndStyles work on the filter's own lists, so the page's
        // copies are put back before they run.
        javalist = P.Scripts;
        FStylesheet = P.Styles;
        FSplittersToClose = P.Splitters;
        FDropDownsToLoad = P.Loads;
        CloseBody(P.Lines);
        InsertScriptsAndStyles(P.Lines);
        const String Name = Base + String::number(N) + u".html"_s;
        Files.Write(Folder.isEmpty() ? Name : Folder + u'/' + Name, Encode(P.Lines, FEncoding));
    }
    FPages.clear();
    // Reached only when all page files have been written under their temporary names.
    Files.Commit();
}

void TRpGHTMLDocumentFilter::Finish() {
    // Finishing again (EndConcat after the document was written) writes nothing more.
    if (FDocumentDone) return;
    if (Concat) {
        // The document stays open for the next report; it is counted.
        ++FReportNumber;
        return;
    }
    try {
        if (FMultiPage) {
            FinishPages();
        } else {
            // The hint box has to be written before CloseBody, both to stand inside the body and
            // to get its style into the list that is inserted next.
            if (!doneHintBox) WriteHintBox();
            CloseBody(FDoc);
            InsertScriptsAndStyles(FDoc);
            SaveLines(FDoc, Filename());
            FDoc.clear();
            if (!Filename().isEmpty()) CloseStream();
            FFont.reset();
            FActiveFont.reset();
        }
    } catch (...) {
        // the run is over all the same: the filter may start another
        FPictures.Discard();
        FDocumentDone = true;
        TRpExportFilter::Finish();
        throw;
    }
    // the pages are saved: their pictures take their places
    FPictures.Commit();
    // Set before WriteFinder, so that if the script file cannot be written, a later Finish does
    // not write the document a second time.
    FDocumentDone = true;
    WriteFinder();
    TRpExportFilter::Finish();
    FFirstReport = false;
}

// Clears Concat first; otherwise Finish would count one more report and leave the document open.
void TRpGHTMLDocumentFilter::EndConcat() {
    Concat = false;
    Finish();
    MultiPage = false;
}

// The tag carries "!xx!" where its top position belongs. Each occurrence is replaced by yp plus
// the page's offset, so yp is counted from the top of the page.
void TRpGHTMLDocumentFilter::acceptHTMLTag(const String& anstr, int yp) {
    String S = anstr;
    AddLine(S.replace(u"!xx!"_s, String::number(yp + PageOffset())));
}

// The page refers straight to the image's URL; no picture file is written for it.
void TRpGHTMLDocumentFilter::acceptImageURL(TRpHTMLImage* htmlImg, int xp, int yp) {
    AddLine(u"<div ID=\""_s + htmlImg->Name() + u"\" style=\"cursor:default;position:absolute;top:"_s +
            String::number(yp + PageOffset()) + u"px;left:"_s + String::number(xp) + u"px;\"><img src=\""_s +
            EscapeHTML(htmlImg->ImageURL()) + u"\"></div>"_s);
}

// TextOut has no parameter for the control's name and reads it from FControlName, so it must be
// set before the call.
void TRpGHTMLDocumentFilter::TextOutRec(TExportInfoRec ExportInfo) {
    FControlName = ExportInfo.ControlName;
    TextOut(ExportInfo.Xpos, ExportInfo.Ypos, ExportInfo.Font, ExportInfo.BGColor, ExportInfo.Alignment, ExportInfo.Text);
}

// Returns null for an ordinary text, for a placeholder that no label matches, or when the filter's
// owner is not a report. Only controls directly on the report's bands are searched.
TRpHTMLLabel* TRpGHTMLDocumentFilter::FindHTMLLabel(const String& Text) const {
    if (!Text.startsWith(u"%!"_s) || !Text.endsWith(u"!%"_s)) return nullptr;
    // The label printing now, when it is the one the placeholder names (labels without a name
    // share one placeholder).
    if (TRpHTMLLabel* Now = RunState().CurrentHTMLLabel; Now && u"%!"_s + Now->Name() + u"!%"_s == Text) return Now;
    auto* R = dynamic_cast<TCustomRpReport*>(Owner());
    if (!R) return nullptr;
    for (int i = 0; i < R->ControlCount(); ++i) {
        auto* B = dynamic_cast<TRpCustomBand*>(R->Controls(i));
        if (!B) continue;
        for (int j = 0; j < B->ControlCount(); ++j) {
            // Another control of that name (an unnamed text beside an unnamed link label) is passed over.
            auto* L = dynamic_cast<TRpHTMLLabel*>(B->Controls(j));
            if (L && u"%!"_s + L->Name() + u"!%"_s == Text) return L;
        }
    }
    return nullptr;
}

// Writes one text as a positioned element. X and Y are in tenths of a millimetre from the top left
// of the page, and the printer converts them if the report has one.
void TRpGHTMLDocumentFilter::TextOut(Extended X, Extended Y, TFont* Font, TColor BGColor, TAlignment Alignment,
                                     const String& Text) {
    String Caption = Text;
    // The plain caption is kept for measuring, because the escaped one with its references and
    // link tags would come out far too wide.
    String Measured = Text;
    String Link;
    TLinkDef LinkKind = ldHTTPJump;
    // A link label hands over "%!" + its name + "!%": its caption and link go in its place.
    if (TRpHTMLLabel* HL = FindHTMLLabel(Text)) {
        Link = HL->LinkText();
        Caption = Measured = HL->Caption();
        LinkKind = HL->LinkType();
    }
    // Texts are escaped; every blank is kept.
    Caption = EscapeHTML(Caption).replace(u"&apos;"_s, u"'"_s).replace(u"&quot;"_s, u"\""_s).replace(u' ', u"&nbsp;"_s);
    // A web jump links to the address, a name jump to an anchor in the same page. The remaining
    // kind is the anchor itself, which takes the place of the caption, so nothing visible is
    // written.
    if (!Link.isEmpty()) {
        const String L = EscapeHTML(Link);
        if (LinkKind == ldHTTPJump) Caption = u"<a href=\""_s + L + u"\">"_s + Caption + u"</a>"_s;
        else if (LinkKind == ldNameJump) Caption = u"<a href=\"#"_s + L + u"\">"_s + Caption + u"</a>"_s;
        else Caption = u"<a name=\""_s + L + u"\"></a>"_s;
    }

    TRpPrinter* P = nullptr;
    if (auto* R = dynamic_cast<TCustomRpReport*>(Owner())) P = R->RpPrinter();
    // Without a printer, 254 tenths of a millimetre become 96 pixels.
    int x = P ? P->XPos(X) : int(Round(X * 96 / 254));
    int y = P ? P->YPos(Y) : int(Round(Y * 96 / 254));
    // For these alignments X is the right edge or the middle of the text, while the element is
    // placed by its left edge. A text 80 pixels wide at 300 moves to 220 when right-aligned and to
    // 260 when centred.
    if (Alignment != taLeftJustify && Font) {
        TBitmap Bmp;
        Bmp.SetSize(1, 1);
        Bmp.Canvas()->SetFont(Font);
        const int W = Bmp.Canvas()->TextWidth(Measured);
        x -= Alignment == taRightJustify ? W : W / 2;
    }
    // Noted before the page's offset is added, as the navigation block needs the position within
    // the page.
    FPageMaxY = std::max(FPageMaxY, y);
    y = int(Round(FPixelsPerMM * FPaperHeight / 10 * (FPageNumber - 1) + y));

    const String Id = FControlName.isEmpty() ? String() : u"ID=\""_s + EscapeHTML(FControlName) + u"\" "_s;
    // The name stands in a script string inside an attribute, so it is escaped for the script
    // first and for HTML around that. The handlers come from the script library, so a page without
    // scripts must not mention them.
    const String Events =
        FEnableJavascript ? u" class=\"rpcontrol\" onclick=\"elemClick('%1')\" onmouseenter=\"elemMouseEnter('%1')\" "
                            "onmouseleave=\"elemMouseLeave('%1')\" "_s.arg(EscapeHTML(EscapeJS(FControlName)))
                          : String();
    String Tag = u"<div "_s + Id + u"name=\""_s + EscapeHTML(RunState().CurrentBandName) + u"\" "_s + Events +
                 u"style=\"cursor:default;position:absolute;top:"_s + String::number(y) + u"px;left:"_s + String::number(x) +
                 u"px;"_s;
    if (Font) {
        Tag += u"font-family:"_s + EscapeHTML(Font->Name().trimmed()) + u";font-size:"_s + String::number(Font->Size()) + u"pt;"_s;
        if (Font->Style().Contains(fsItalic)) Tag += u"font-style:italic;"_s;
        if (Font->Style().Contains(fsBold)) Tag += u"font-weight:bold;"_s;
        // Black is left out, since it is what the browser uses unless told otherwise.
        if (ColorToRGB(Font->Color()) != 0) Tag += u"color:"_s + HTMLColor(Font->Color()) + u";"_s;
    }
    Tag += u"\">"_s;
    ++FNextTextNum;
    AddLine(Tag);
    AddLine(Caption);
    AddLine(u"</DIV>"_s);
}

// ---- rules, shapes and pictures -----------------------------------------------------------------

namespace {

// A horizontal line as an hr inside a positioned element. The pen width sets both the height of
// the element and the thickness of the line. Band must already be escaped.
String RuleElement(const String& Band, int x, int y, int W, int PenWidth, const String& PenColor) {
    return u"<DIV name=\"%1\" style=\"position:absolute;left:%2px;top:%3px;height:%4px;\"><hr width=\"%5\" size=\"%4\" "
           "color=\"%6\"></div>"_s.arg(Band).arg(x).arg(y).arg(PenWidth).arg(W).arg(PenColor);
}

// A filled box with no content, used for vertical lines, upright edges and solid rectangles. Band
// must already be escaped.
String BarElement(const String& Band, int x, int y, int W, int H, const String& Color) {
    return u"<DIV name=\"%1\" style=\"position:absolute;left:%2px;top:%3px;height:%4px;width:%5px; background-color: %6\"></div>"_s
        .arg(Band).arg(x).arg(y).arg(H).arg(W).arg(Color);
}

// The picture as the page shows it: a bitmap keeps its own size; any other graphic is drawn into
// the box.
QImage PictureImage(TGraphic* G, int W, int H) {
    if (auto* B = dynamic_cast<TBitmap*>(G)) {
        if (!B->Empty()) return B->ToImage();
    }
    // An absent or empty graphic leaves a blank bitmap of the box's size, which is at least 1 by
    // 1.
    TBitmap Bmp;
    Bmp.SetSize(std::max(W, 1), std::max(H, 1));
    if (G && !G->Empty()) Bmp.Canvas()->StretchDraw(TRect(0, 0, std::max(W, 1), std::max(H, 1)), G);
    return Bmp.ToImage();
}

QByteArray JpegBytes(const QImage& Image) {
    // A missing image becomes a single white pixel, so the page's reference still finds a picture
    // file.
    QImage I = Image.isNull() || Image.width() == 0 || Image.height() == 0 ? QImage(1, 1, QImage::Format_RGB32) : Image;
    if (Image.isNull()) I.fill(Qt::white);
    TJPEGImage Jpeg;
    // JPEG has no transparency, so the image is brought to plain RGB first.
    return TJPEGImage::Encode(I.convertToFormat(QImage::Format_RGB32), Jpeg.CompressionQuality());
}

}  // namespace

// The temporary file lies beside its target, as in sales1.html.part1, so the later rename stays
// within one folder. The counter keeps the names apart even if one target is written twice. The
// entry is added only after the save has succeeded.
void TRpPendingFiles::Write(const String& FileName, const QByteArray& Bytes) {
    const String Temp = FileName + u".part"_s + String::number(++FNext);
    SaveBytesToFileSafely(Temp, Bytes.constData(), Bytes.size());
    FFiles.emplace_back(Temp, FileName);
}

// Compares the final names as written, so the same file spelt with another path does not count.
bool TRpPendingFiles::Waiting(const String& FileName) const {
    return std::any_of(FFiles.begin(), FFiles.end(), [&](const auto& F) { return F.second == FileName; });
}

// Renames the files in the order they were written. If one fails, those already renamed stay in
// place and the remaining temporary files are removed.
void TRpPendingFiles::Commit() {
    while (!FFiles.empty()) {
        // These are copies, because Discard empties the list before Name goes into the error
        // message.
        const auto [Temp, Name] = FFiles.front();
        // rename replaces a file of that name in one step
        if (std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Name).constData()) != 0) {
            // Kept at once, since removing files in Discard may change errno.
            const int Error = errno;
            Discard();
            throw EWriteError(u"Cannot write "_s + Name + u": "_s + String::fromLocal8Bit(std::strerror(Error)));
        }
        // Taken off the list once renamed, so that a later Discard deals only with files still
        // waiting.
        FFiles.erase(FFiles.begin());
    }
}

// Removes the temporary files only; the files they were meant to replace are left as they were.
void TRpPendingFiles::Discard() {
    for (const auto& F : FFiles) QFile::remove(F.first);
    FFiles.clear();
}

// Writes a rule or shape as plain elements and a picture as a file with an element that shows it.
// Xoff and Yoff are already pixels, counted from the top left of the page; a control of any other
// class writes nothing.
void TRpGHTMLDocumentFilter::AcceptGraphic(Extended Xoff, Extended Yoff, TControl* GControl) {
    if (!GControl) return;
    int x = int(Xoff);
    int y = int(Round(FPixelsPerMM * FPaperHeight / 10 * (FPageNumber - 1) + Round(Yoff)));
    int W = GControl->Width(), H = GControl->Height();
    const String Band = EscapeHTML(RunState().CurrentBandName);

    // Rules and shapes: DIV bars and HR rules.
    auto Shape = [&](TRpShapeType Type, TPen* Pen, TBrush* Brush, int VertAdjust, int HorLineLift) {
        const int PW = Pen->Width();
        const String PC = HTMLColor(Pen->Color());
        switch (Type) {
            case rpsHorLine:
                AddLine(RuleElement(Band, x, y - HorLineLift, W, PW, PC));
                FPageMaxY = std::max(FPageMaxY, y - HorLineLift);
                break;
            case rpsVertLine:
                // The line runs down the middle of the control: at 100 with a width of 21 it
                // starts at 110.
                AddLine(BarElement(Band, (x + (x + W)) / 2, y, PW, H, PC));
                FPageMaxY = std::max(FPageMaxY, y);
                break;
            case rpsRectangle:
                // A solid brush gives one filled box in the brush's colour and the pen is not
                // used. Any other brush gives four separate edges, with the right one set in by
                // the pen width so that it stays inside the control.
                if (Brush->Style() == bsSolid) {
                    AddLine(BarElement(Band, x, y, W, H, HTMLColor(Brush->Color())));
                } else {
                    AddLine(BarElement(Band, x, y, PW, H, PC));
                    AddLine(BarElement(Band, (x + W) - PW, y, PW, H, PC));
                    AddLine(RuleElement(Band, x, y - VertAdjust - 8, W, PW, PC));
                    AddLine(RuleElement(Band, x, (y + H) - 8, W, PW, PC));
                    FPageMaxY = std::max(FPageMaxY, y - VertAdjust - 8);
                }
                break;
            default: break;
        }
    };
    if (auto* R = dynamic_cast<TRpHRule*>(GControl)) {
        AddLine(RuleElement(Band, x, y, W, R->Pen()->Width(), HTMLColor(R->Pen()->Color())));
        FPageMaxY = std::max(FPageMaxY, y);
        return;
    }
    if (auto* S = dynamic_cast<TRpShape*>(GControl)) {
        // Horizontal lines of this class are lifted by 8 pixels, those of the PDF shape below by
        // none.
        Shape(S->Shape(), S->Pen(), S->Brush(), S->VertAdjust(), 8);
        return;
    }
    if (auto* S = dynamic_cast<TRpPDFShape*>(GControl)) {
        Shape(S->ShapeType(), S->Pen(), S->Brush(), S->VertAdjust(), 0);
        return;
    }

    QImage Image;
    String Name;
    // the pictures are named after the page, so that two exports into one folder keep their own
    const String Page = BaseFileName(Filename());
    if (auto* I = dynamic_cast<TRpImage*>(GControl)) {
        // An unnamed control gets a running number in its place, so two of them do not start from
        // the same name.
        Name = (I->Name().isEmpty() ? u"picture"_s + String::number(++FNextPicnum) : I->Name()) + u".jpg"_s;
        Image = PictureImage(I->Picture()->Graphic(), W, H);
    } else if (auto* G = dynamic_cast<TRpGrImage*>(GControl)) {
        Name = (G->Name().isEmpty() ? u"picture"_s + String::number(++FNextPicnum) : G->Name()) + u".jpg"_s;
        TRect Fit;
        TGraphic* Gr = G->Picture()->Graphic();
        if (Gr && !Gr->Empty() && G->ProportionalPlace(W, H, Fit)) {
            // the picture where the printed page has it, with its own proportions
            x += Fit.Left;
            y += Fit.Top;
            W = Fit.Width();
            H = Fit.Height();
        }
        Image = PictureImage(Gr, W, H);
    } else if (dynamic_cast<TRpDBImage*>(GControl) || dynamic_cast<TRpGrDBImage*>(GControl)) {
        // The branch is entered for either class, so exactly one of the two pointers may be null
        // in the lines below.
        auto* D = dynamic_cast<TRpDBImage*>(GControl);
        auto* GD = dynamic_cast<TRpGrDBImage*>(GControl);
        // the current record's picture, read afresh for every record
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        RpPictureFromField(Pic.get(), D ? D->Field() : GD->Field());
        TGraphic* G = Pic->Graphic();
        const bool Stretch = D ? D->Stretch() : GD->Stretch();
        const TFitMode Mode = D ? fmProportional : GD->FitMode();
        const int PW = G ? G->Width() : 0, PH = G ? G->Height() : 0;
        // Unless stretched, the picture keeps its proportions and stays inside its box.
        if (!Stretch && PW > 0 && PH > 0 && W > 0 && H > 0) {
            const double r = double(PW) / PH;
            switch (Mode) {
                case fmProportional:
                    // The side that is tighter decides. A 400 by 100 picture in a 200 by 100 box
                    // is scaled by its width to 200 by 50, and a 100 by 200 one by its height to
                    // 50 by 100.
                    if (double(PW) / W >= double(PH) / H)
                        H = int(std::trunc(W / r));
                    else
                        W = int(std::trunc(H * r));
                    break;
                // Here one side of the box is kept and the other follows the picture: 100 by 100
                // in a box of 200 by 100 becomes 200 by 200.
                case fmKeepWidth: H = int(std::trunc(W / r)); break;
                case fmKeepHeight: W = int(std::trunc(H * r)); break;
                case fmInsideProp: break;
            }
        }
        // Counts for named controls too, as one control shows a different picture for each record:
        // Photo gives Photo1.jpg, then Photo2.jpg.
        ++FNextPicnum;
        Name = (GControl->Name().isEmpty() ? u"picture"_s : GControl->Name()) + String::number(FNextPicnum) + u".jpg"_s;
        // W and H already carry the wanted proportions, so the image is simply scaled to them. An
        // empty field gives a null image, which JpegBytes turns into a white pixel that the page
        // stretches over the box.
        Image = G && !G->Empty() ? G->ToImage().scaled(std::max(W, 1), std::max(H, 1)) : QImage();
    } else {
        return;
    }
    if (!Page.isEmpty()) Name = Page + u'_' + Name;
    String Path, Src;
    // WritePicture may settle on another name than the one asked for, so the address in the page
    // is built from what it returns.
    PictureFile(WritePicture(Name, JpegBytes(Image)), Path, Src);
    // Matches this exact class; a class derived from it would be written as an ordinary picture.
    const bool Web = GControl->ClassType()->ClassName() == u"TRpWebImage"_s;
    // the picture takes its box's size, whatever the size of the image
    AddLine(u"<DIV"_s + (GControl->Name().isEmpty() ? String() : u" ID=\""_s + EscapeHTML(GControl->Name()) + u"\""_s) + (Web ? u" class=\"rpcontrol\""_s : u" data-cont=\"TRpImage\" "_s) +
            u" name=\""_s + Band + u"\" style=\"position:absolute;left:%1px;top:%2px;width:%3px;height:%4px\"><img src=\""_s.arg(x).arg(y).arg(W).arg(H) +
            EscapeHTML(RelativeURL(Src)) + u"\" width=\"%1\" height=\"%2\"></div>"_s.arg(W).arg(H));
    // A picture counts down to its lower edge, so the navigation block of a page file comes below
    // it.
    FPageMaxY = std::max({FPageMaxY, y + H, y});
}

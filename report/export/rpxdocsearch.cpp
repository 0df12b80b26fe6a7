// The text index of the XML report document, its search and the rewrites of its texts.
#include "platform/rtl/lists.h"
#include "report/export/rpxdocprivate.h"
#include "report/export/rpxmlfilter.h"

#include <QDomNodeList>
#include <QTextStream>

#include <functional>

using namespace Qt::StringLiterals;
using namespace rpxdoc;

// Keeps an index of the document's text items, searches it, and rewrites texts throughout the
// document. IndexOnePage fills the index page by page and FindText reads nothing else, so indexing
// comes first. The rewrites change a clone of the DOM, write it out as XML and load that through
// SwapInText; loading empties the index, which must then be built again.
void TRpXDocument::ClearTextIndex() { FTextindex->Clear(); }

void TRpXDocument::IndexOnePage(int pn) {
    if (!FDocumentLoaded) return;
    const QDomElement Pg = FDom->Page(pn);
    for (QDomElement E = Pg.firstChildElement(); !E.isNull(); E = E.nextSiblingElement()) {
        if (FDom->Attr(E, u"Type"_s).toLower() != u"text"_s) continue;
        const TGeometry G = ItemGeometry(*FDom, E, FZoomfactor, FPrinterOffsetX, FPrinterOffsetY);
        const String Text = ItemText(E);
        auto* P = New<TPageItem>();
        P->cText = Text;
        // In the index this field holds the page number, from 0, not a database record.
        P->DBRecord = pn;
        P->xpos = Nearest(PixelsPerMM * G.X);
        P->ypos = Nearest(PixelsPerMM * G.Y);
        FTextindex->AddObject(Text, P);
    }
}

void TRpXDocument::MakeTextIndex() {
    ClearTextIndex();
    if (!FDocumentLoaded) return;
    for (int i = 0; i < FPagecount; ++i) IndexOnePage(i);
}

void TRpXDocument::FindText(const String& cText, bool matchCase, TStrings* resList) {
    // An empty text is contained in every entry and would return the whole index.
    if (cText.isEmpty() || !resList) return;
    const Qt::CaseSensitivity Cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < FTextindex->Count(); ++i) {
        const String& S = FTextindex->Strings(i);
        if (!S.contains(cText, Cs)) continue;
        const auto* Entry = static_cast<TPageItem*>(FTextindex->Objects(i));
        // A copy outlives the index, which each render of the page image clears. Both lists get
        // the same object, so resList's entries are not to be used after ClearSearchResults.
        auto* Copy = Entry->Copy();
        FSearchResults->AddObject(S, Copy);
        resList->AddObject(S, Copy);
    }
}

void TRpXDocument::ClearSearchResults() { FSearchResults->Clear(); }

bool TRpXDocument::SwapInText(const String& Text) {
    // Tried on a spare DOM first, because LoadDocumentText marks the document as not loaded when
    // parsing fails.
    TDom Check;
    if (!Check.Parse(Text)) return false;
    if (!LoadDocumentText(Text)) return false;
    // The page on show is drawn again: it shows the rewrite, and its texts answer clicks again.
    if (FImageControl) RenderPage(FCurrentPage);
    return true;
}

namespace {

// Replaces in every text node below N (never in names or attributes).
void ReplaceIn(QDomNode N, const std::function<String(const String&)>& Fn) {
    // Each node is handled alone, so a token split between two nodes is not found.
    for (QDomNode C = N.firstChild(); !C.isNull(); C = C.nextSibling()) {
        if (C.isText() || C.isCDATASection())
            C.setNodeValue(Fn(C.nodeValue()));
        else if (C.isElement())
            ReplaceIn(C, Fn);
    }
}

}  // namespace

bool TRpXDocument::ReplaceToken(const String& token, const String& replacement) {
    if (!FDocumentLoaded || token.isEmpty()) return false;
    // The rewrite works on a copy; the DOM escapes what it writes, so a replacement holding markup
    // characters stays text.
    QDomDocument Copy = FDom->Doc.cloneNode(true).toDocument();
    // Starts at the root, so texts outside the pages change too.
    ReplaceIn(Copy.documentElement(), [&](const String& S) {
        String R = S;
        return R.replace(token, replacement);
    });
    return SwapInText(HeadText() + RootText(Copy.documentElement()));
}

bool TRpXDocument::ReNumberpages(const String& pagetoken, const String& counttoken) {
    if (!FDocumentLoaded) return false;
    QDomDocument Copy = FDom->Doc.cloneNode(true).toDocument();
    const QDomNodeList Pages = Copy.elementsByTagName(u"Page"_s);
    const int N = int(Pages.size());
    for (int i = 0; i < N; ++i) {
        const String Number = String::number(i + 1), Count = String::number(N);
        ReplaceIn(Pages.at(i), [&](const String& S) {
            String R = S;
            // The page token goes first, so the count token must not contain it: with "#" and
            // "##", page 3 turns "##" into "33".
            if (!pagetoken.isEmpty()) R.replace(pagetoken, Number);
            if (!counttoken.isEmpty()) R.replace(counttoken, Count);
            return R;
        });
    }
    return SwapInText(HeadText() + RootText(Copy.documentElement()));
}

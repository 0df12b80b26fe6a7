/*
 * Plugs the export side into the report engine: registration adds the filter classes to the
 * library and points the global hooks at the PDF page writer and the XML previews. A preview
 * builds a document without an owner, takes the viewer settings from a report, shows the document
 * and only then passes it to the viewer's window. Until that handover the local TOwned frees the
 * document, also when the viewing call throws.
 */
#include "report/export/rpexportfilters.h"

#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "report/export/rppdffilt.h"
#include "report/export/rpxbrowser.h"
#include "report/export/rpwebfilter.h"
#include "report/export/rpxlsxfilter.h"
#include "report/export/rpxmlfilter.h"
#include "report/export/rpxdocument.h"
#include "report/rpcomposite.h"
#include "report/rpexportfilter.h"
#include "report/rpreport.h"
#include "report/rpprinter.h"

void RpRegisterExportFilters() {
    TRpExportFilterLibrary* Library = RpExportFilterLibrary();
    Library->AddFilter(RpExportFilterClass<TRpXLSXDocumentFilter>());
    Library->AddFilter(RpExportFilterClass<TRpXDocumentFilter>());
    Library->AddFilter(RpExportFilterClass<TRpGHTMLDocumentFilter>());
    Library->AddFilter(RpExportFilterClass<TRpPDFDocumentFilter>());
    RpMetafileExport = RpPDFExportMetafile;
    RpInstallXMLViewer();
    RpPreviewReportXML = RpViewReportXML;
    RpPreviewCompositeXML = RpViewCompositeXML;
}

namespace {
// The viewer's settings taken from a report.
void TakeViewerSettings(TRpXDocument* D, TCustomRpReport* R) {
    D->Showthumbs = R->PrevShowThumbs;
    D->ShowSearch = R->PrevShowSearch;
    D->ShowToolbar = D->ShowPrintButtons = D->ShowSaveButton = D->ShowLoadButton = true;
    D->InitViewerWidth = R->PreviewWidth();
    D->InitViewerHeight = R->PreviewHeight();
    D->InitViewerTop = R->PreviewTop;
    D->InitViewerLeft = R->PreviewLeft;
    D->InitViewerZoom = R->Zoom();
    D->InitViewerZoomState = R->PrevInitialZoom;
    D->InitViewerState = R->PreviewInitialState;
}

// The viewer stays open after the preview call: the document it shows goes with its window. A
// viewer closed already (or never shown) leaves the document to the caller.
void HandToViewer(TOwned<TRpXDocument>& D) {
    // The window is found as the owner of the image control. Ownership is released only to a
    // visible window; otherwise D keeps the document and the calling preview frees it on return.
    TImage* Image = D->ImageControl();
    auto* Window = Image ? dynamic_cast<TCustomForm*>(Image->Owner()) : nullptr;
    if (Window && Window->Visible()) Window->InsertComponent(D.release());
}
}  // namespace

void RpViewReportXML(TCustomRpReport* Report, bool Modal) {
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    TakeViewerSettings(D.get(), Report);
    if (Modal)
        D->ViewReportModal(Report);
    else
        D->ViewReport(Report);
    HandToViewer(D);
}

void RpViewCompositeXML(TRpCompositeReport* Composite) {
    if (Composite->OnAddReports) {
        // Without the clear, reports the handler added for an earlier preview would stay in the
        // list beside the new ones.
        Composite->Reports()->Clear();
        Composite->OnAddReports(Composite);
    }
    TOwned<TRpXDocument> D = NewOwned<TRpXDocument>(nullptr);
    // Only the first report sets up the viewer; with an empty list the document keeps its own
    // settings.
    if (Composite->Reports()->Count() > 0)
        if (auto* First = dynamic_cast<TCustomRpReport*>(Composite->Reports()->Items(0))) TakeViewerSettings(D.get(), First);
    D->ViewCompositeReport(Composite);
    HandToViewer(D);
}

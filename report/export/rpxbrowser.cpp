/*
 * Shows a finished or still running report in a window with toolbar, thumbnails, search results
 * and the page image, and registers that window as the standard preview. The preview interface
 * forwards calls to the viewer, which takes a document in SetDocument, learns of pages through
 * NewPage and is released for printing by ReportCompleted. Page changes go through SelectPage,
 * which keeps document, status bar and thumbnail grid in step. Zooming, dialogs and event handlers
 * can run foreign code that frees the window or the document, so code that continues after them
 * checks a weak reference to the viewer first.
 */
#include "report/export/rpxbrowser.h"

#include "platform/gui/buttons.h"
#include "platform/gui/canvas.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/grids.h"
#include "platform/gui/imaging.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/printers.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpprintersettings.h"
#include "report/rpprnsu.h"
#include "report/rpreport.h"

#include <QFileInfo>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Has the signature that RpXMLPreviewInterfaceClass expects, so the report code can create this
// preview without knowing its class.
TRpXMLPreviewInterface* StandardPreview(TComponent* AOwner) {
    return New<TRpXMLStandardPreviewInterface>(AOwner);
}

// ---- the toolbar's pictures --------------------------------------------------------------------

enum TGlyph {
    // The order matters: a value here is also the index of its picture in the image list, and
    // NewButton receives it as such. gGlyphCount has to stay last because it bounds the loop that
    // draws the pictures; a new glyph goes before it and needs a case in DrawGlyph, or its picture
    // stays blank.
    gZoomFit, gZoomWidth, gZoom100, gFirst, gPrev, gNext, gLast, gGoto, gFind, gSetup, gPrint, gSave, gLoad,
    gCopy, gCancel, gGlyphCount
};
constexpr int GlyphSize = 24;

// Draws one picture in a square of 24 pixels whose background the caller has already filled with
// the mask colour. It starts with a grey pen and a white brush, and cases that need something else
// change them. Colours are not put back at the end, so a second glyph on the same canvas relies on
// these first lines.
void DrawGlyph(TCanvas* C, TGlyph G) {
    const TColor Ink = TColor(0x404040), Blue = TColor(0xA05020);
    C->Pen()->SetColor(Ink);
    C->Brush()->SetColor(clWhite);
    auto Page = [C](int L, int T, int R, int B) { C->Rectangle(L, T, R, B); };
    // The triangle spans x 8 to 16 and the optional bar stands just beyond its tip: at 5 to 7 for
    // a left arrow, at 17 to 19 for a right one. First and last page differ from previous and next
    // by that bar alone.
    auto Arrow = [C, Blue](bool Left, bool Bar) {
        C->Brush()->SetColor(Blue);
        C->Pen()->SetColor(Blue);
        if (Left)
            C->Polygon({TPoint(16, 5), TPoint(16, 19), TPoint(8, 12)});
        else
            C->Polygon({TPoint(8, 5), TPoint(8, 19), TPoint(16, 12)});
        if (Bar) C->Rectangle(Left ? 5 : 17, 5, Left ? 7 : 19, 19);
    };
    switch (G) {
        case gZoomFit: Page(6, 3, 18, 21); break;
        case gZoomWidth: Page(2, 6, 22, 18); break;
        case gZoom100:
            Page(4, 4, 20, 20);
            C->Font()->SetSize(7);
            C->TextOut(6, 6, u"1:1"_s);
            break;
        case gFirst: Arrow(true, true); break;
        case gPrev: Arrow(true, false); break;
        case gNext: Arrow(false, false); break;
        case gLast: Arrow(false, true); break;
        case gGoto:
            Page(5, 3, 19, 21);
            C->Font()->SetSize(8);
            C->TextOut(8, 6, u"#"_s);
            break;
        case gFind:
            C->Ellipse(3, 3, 15, 15);
            C->Pen()->SetWidth(3);
            C->MoveTo(14, 14);
            C->LineTo(21, 21);
            C->Pen()->SetWidth(1);
            break;
        case gSetup:
        case gPrint:
            Page(7, 2, 17, 10);
            // Setup and print share one shape and differ by this fill, as save and load do below.
            C->Brush()->SetColor(G == gPrint ? Blue : TColor(0xC0C0C0));
            C->Rectangle(3, 10, 21, 18);
            break;
        case gSave:
        case gLoad:
            C->Brush()->SetColor(G == gSave ? Blue : TColor(0x40A0E0));
            C->Rectangle(3, 5, 21, 20);
            break;
        case gCopy:
            Page(3, 3, 14, 17);
            Page(9, 7, 20, 21);
            break;
        case gCancel:
            C->Pen()->SetColor(clRed);
            C->Pen()->SetWidth(3);
            C->MoveTo(6, 6);
            C->LineTo(18, 18);
            C->MoveTo(18, 6);
            C->LineTo(6, 18);
            C->Pen()->SetWidth(1);
            break;
        default: break;
    }
}

}  // namespace

// Takes effect for previews created through the class pointer after this call; the pointer holds
// one factory, so installing replaces the earlier one.
void RpInstallXMLViewer() { RpXMLPreviewInterfaceClass = StandardPreview; }

// ---- the preview interface ----------------------------------------------------------------------

TRpXMLStandardPreviewInterface::TRpXMLStandardPreviewInterface(TComponent* AOwner)
    : TRpXMLPreviewInterface(AOwner), FStandPrev(TRpXStandardViewer::CreatePreview(Application)) {}

TRpXMLStandardPreviewInterface::~TRpXMLStandardPreviewInterface() {
    // A viewer never shown (the document did not load) has no user to close it.
    if (!FShown && FStandPrev) FStandPrev->Free();
}

void TRpXMLStandardPreviewInterface::Show() {
    // Set before the window opens: from here on the viewer belongs to its user and frees itself on
    // closing (FormClose answers caFree), so the destructor must no longer free it.
    FShown = true;
    if (FStandPrev) FStandPrev->Show();
}
void TRpXMLStandardPreviewInterface::ShowModal() {
    // Has to come before the modal call, since the window can be closed, and thereby freed, before
    // ShowModal returns.
    FShown = true;
    if (FStandPrev) FStandPrev->ShowModal();
}
TImage* TRpXMLStandardPreviewInterface::GetImageControl() { return FStandPrev ? FStandPrev->GetImage() : nullptr; }
void TRpXMLStandardPreviewInterface::SetDocument(TRpXDocument* aDoc) {
    if (FStandPrev) FStandPrev->SetDocument(aDoc);
}
void TRpXMLStandardPreviewInterface::newpage(int pnum) {
    if (FStandPrev) FStandPrev->NewPage(pnum);
}
void TRpXMLStandardPreviewInterface::ReportCompleted(int pnum) {
    if (FStandPrev) FStandPrev->ReportCompleted(pnum);
}

// ---- the search dialog -----------------------------------------------------------------------------

void TRpXSearchDlg::AfterConstruction() {
    SetName(u"RpXSearchDlg"_s);
    SetCaption(u"RPX Text Search"_s);
    SetBorderStyle(bsDialog);
    // Without border icons the title bar has no close box, which leaves the two buttons as the
    // visible ways out. Both set cancel before they close.
    SetBorderIcons({});
    SetClientWidth(305);
    SetClientHeight(118);
    SetPosition(poOwnerFormCenter);
    Font()->SetName(u"MS Sans Serif"_s);
    Font()->SetHeight(-11);
    Label1 = New<TLabel>(this);
    Label1->SetParent(this);
    Label1->SetCaption(u"Search for :"_s);
    Label1->SetBounds(8, 8, 100, 13);
    Edit1 = New<TEdit>(this);
    Edit1->SetName(u"Edit1"_s);
    Edit1->SetParent(this);
    Edit1->SetBounds(8, 24, 289, 21);
    CheckBox1 = New<TCheckBox>(this);
    CheckBox1->SetName(u"CheckBox1"_s);
    CheckBox1->SetParent(this);
    CheckBox1->SetCaption(u"Match Case"_s);
    CheckBox1->SetBounds(8, 56, 120, 17);
    SpeedButton1 = New<TSpeedButton>(this);
    SpeedButton1->SetName(u"SpeedButton1"_s);
    SpeedButton1->SetParent(this);
    SpeedButton1->SetCaption(u"Cancel"_s);
    SpeedButton1->SetBounds(8, 88, 113, 25);
    SpeedButton1->OnClick = TNotifyEvent(this, &TRpXSearchDlg::SpeedButton1Click);
    SpeedButton2 = New<TSpeedButton>(this);
    SpeedButton2->SetName(u"SpeedButton2"_s);
    SpeedButton2->SetParent(this);
    SpeedButton2->SetCaption(u"Search"_s);
    SpeedButton2->SetBounds(184, 88, 113, 25);
    SpeedButton2->OnClick = TNotifyEvent(this, &TRpXSearchDlg::SpeedButton2Click);
    // The base class runs last, so that whatever it triggers finds the controls in place.
    TForm::AfterConstruction();
}

String TRpXSearchDlg::GetSearchText() const { return Edit1->Text(); }
bool TRpXSearchDlg::GetCase() const { return CheckBox1->Checked(); }
void TRpXSearchDlg::SpeedButton1Click(TObject*) {
    // The answer travels in this field and not in a modal result: GetTextSearch reads it once
    // ShowModal has returned.
    cancel = true;
    Close();
}
void TRpXSearchDlg::SpeedButton2Click(TObject*) {
    cancel = false;
    Close();
}

// ---- the viewer: construction ------------------------------------------------------------------

TRpXStandardViewer* TRpXStandardViewer::CreatePreview(TComponent* AOwner) {
    TRpXStandardViewer* W = New<TRpXStandardViewer>(AOwner);
    W->Gauge = New<TProgressBar>(W);
    W->Gauge->SetBounds(2, 2, 100, 10);
    W->LastProgress = 0;
    W->PageNumber = 1;
    W->reportFinished = false;
    return W;
}

void TRpXStandardViewer::AfterConstruction() {
    // The layout comes before the handlers: the size changes made while building would otherwise
    // reach FormResize, which uses ScrollBox1 and Image1 before they exist.
    BuildLayout();
    OnClose = TCloseEvent(this, &TRpXStandardViewer::FormClose);
    OnResize = TNotifyEvent(this, &TRpXStandardViewer::FormResize);
    OnKeyDown = TKeyEvent(this, &TRpXStandardViewer::FormKeyDown);
    OnActivate = TNotifyEvent(this, &TRpXStandardViewer::FormActivate);
    TForm::AfterConstruction();
}

void TRpXStandardViewer::BeforeDestruction() {
    // Cleared before the base class tears the form down, so a handler that still fires meanwhile
    // sees no document and returns.
    FRpXDocument = nullptr;
    TForm::BeforeDestruction();
}

// The other half of the FreeNotification call in SetDocument. When the document dies first, the
// pointer becomes null here, and the null checks throughout the viewer, above all those after a
// dialog, depend on that.
void TRpXStandardViewer::Notification(TComponent* AComponent, TOperation Operation) {
    TForm::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FRpXDocument) FRpXDocument = nullptr;
}

// Creates a toolbar button owned by the form. Image is a TGlyph value, valid as an index because
// BuildLayout adds the pictures in enum order. Buttons line up in the order of these calls.
TToolButton* TRpXStandardViewer::NewButton(const char* Name, int Image, const String& Hint,
                                           void (TRpXStandardViewer::*Click)(TObject*)) {
    TToolButton* B = New<TToolButton>(this);
    B->SetName(String::fromLatin1(Name));
    B->SetImageIndex(Image);
    B->SetHint(Hint);
    B->SetParent(ToolBar1);
    B->OnClick = TNotifyEvent(this, Click);
    return B;
}

// Builds the controls in code, in an order that matters for aligned ones: the bars at the bottom
// and top and the tabs on the left take their strips, and the scroll box fills what remains. It
// ends with most commands disabled; NewPage and ReportCompleted enable them as the report gets
// that far.
void TRpXStandardViewer::BuildLayout() {
    SetCaption(u"Report Preview : "_s);
    SetKeyPreview(true);
    SetShowHint(true);
    SetClientWidth(828);
    SetClientHeight(542);
    SetPosition(poScreenCenter);

    Images = New<TImageList>(this);
    Images->SetName(u"Images"_s);
    Images->SetWidth(GlyphSize);
    Images->SetHeight(GlyphSize);
    for (int g = 0; g < gGlyphCount; ++g) {
        TBitmap Bmp;
        Bmp.SetSize(GlyphSize, GlyphSize);
        // Fuchsia is the transparent colour given to AddMasked, so a glyph must not use it for its
        // own drawing: those pixels would vanish.
        Bmp.Canvas()->Brush()->SetColor(clFuchsia);
        Bmp.Canvas()->FillRect(TRect(0, 0, GlyphSize, GlyphSize));
        DrawGlyph(Bmp.Canvas(), TGlyph(g));
        Images->AddMasked(&Bmp, clFuchsia);
    }

    StatusBar = New<TStatusBar>(this);
    StatusBar->SetName(u"StatusBar"_s);
    StatusBar->SetParent(this);
    StatusBar->SetAlign(alBottom);
    // Panel 0 shows the zoom or the progress, 1 the page, 2 the title and 3 the hint of the
    // control under the mouse. UpdateInfo, RpPreviewProgressUpdate and Image1MouseMove address
    // them by these indexes.
    for (int W : {80, 120, 200, 200}) StatusBar->Panels()->Add()->SetWidth(W);
    StatusBar->Panels()->Items(0)->SetAlignment(taRightJustify);
    Splitter1 = New<TSplitter>(this);
    Splitter1->SetName(u"Splitter1"_s);
    Splitter1->SetParent(this);
    Splitter1->SetAlign(alBottom);
    Splitter1->SetHeight(3);

    ToolBar1 = New<TToolBar>(this);
    ToolBar1->SetName(u"ToolBar1"_s);
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetHeight(40);
    ToolBar1->SetButtonWidth(32);
    ToolBar1->SetButtonHeight(32);
    ToolBar1->SetImages(Images);
    using V = TRpXStandardViewer;
    ZoomFit = NewButton("ZoomFit", gZoomFit, u"Zoom to fit"_s, &V::ZoomToFitClick);
    ZoomToWidth = NewButton("ZoomToWidth", gZoomWidth, u"Zoom to width"_s, &V::ZoomToWidthClick);
    Zoom100 = NewButton("Zoom100", gZoom100, u"100% Size"_s, &V::ZoomTo100Click);
    // This is a speed button among tool buttons, so the toolbar's arranging is not left to place
    // it. It gets its parent further down, once the separator that keeps its room has a position.
    ZoomPickButton = New<TSpeedButton>(this);
    ZoomPickButton->SetName(u"ZoomPickButton"_s);
    ZoomPickButton->SetFlat(true);
    ZoomPickButton->SetCaption(u"%"_s);
    ZoomPickButton->SetHint(u"Set Zoom"_s);
    ZoomPickButton->OnClick = TNotifyEvent(this, &V::ZoomPickButtonClick);
    auto Separator = [this](const char* Name, int Width) {
        TToolButton* B = New<TToolButton>(this);
        B->SetName(String::fromLatin1(Name));
        B->SetStyle(tbsSeparator);
        B->SetParent(ToolBar1);
        B->SetWidth(Width);  // the toolbar gives a new separator its standard width
        return B;
    };
    TToolButton* PickPlace = Separator("ToolButton1", 41);  // room for the pick button
    FirstPage = NewButton("FirstPage", gFirst, u"First page"_s, &V::FirstPageClick);
    PreviousPage = NewButton("PreviousPage", gPrev, u"Previous page"_s, &V::PrevPageClick);
    nextpage = NewButton("nextpage", gNext, u"Next page"_s, &V::NextPageClick);
    LastPage = NewButton("LastPage", gLast, u"Last page"_s, &V::LastPageClick);
    GotoPageButton = NewButton("GotoPageButton", gGoto, u"Select a Page"_s, &V::GotoPageButtonClick);
    FindButton = NewButton("FindButton", gFind, u"Search for Text"_s, &V::FindButtonClick);
    Separator("ToolButton2", 8);
    PrintSetup = NewButton("PrintSetup", gSetup, u"Printer setup"_s, &V::PrintSetupClick);
    Print = NewButton("Print", gPrint, u"Print"_s, &V::PrintClick);
    Separator("ToolButton3", 8);
    SaveReport = NewButton("SaveReport", gSave, u"Save report"_s, &V::SaveClick);
    LoadReport = NewButton("LoadReport", gLoad, u"Load report"_s, &V::LoadClick);
    Separator("ToolButton4", 8);
    copybutton = NewButton("copybutton", gCopy, u"Copy page to clipboard"_s, &V::copybuttonClick);
    cancelbutton = NewButton("cancelbutton", gCancel, u"Cancel the report"_s, &V::cancelbuttonClick);
    // Arranges the buttons now, because the next lines read the positions of PickPlace and
    // cancelbutton to place the two speed buttons by hand.
    ToolBar1->ArrangeButtons();
    // The button is 33 wide in a separator of 41, which leaves a gap of 8 before the first page
    // button.
    ZoomPickButton->SetBounds(PickPlace->Left(), Zoom100->Top(), 33, 32);
    ZoomPickButton->SetParent(ToolBar1);
    ExitButton = New<TSpeedButton>(this);
    ExitButton->SetName(u"ExitButton"_s);
    ExitButton->SetFlat(true);
    ExitButton->SetCaption(u"&Close"_s);
    ExitButton->SetHint(u"Close Preview"_s);
    ExitButton->Font()->SetName(u"Arial"_s);
    ExitButton->Font()->SetHeight(-15);
    ExitButton->OnClick = TNotifyEvent(this, &V::ExitClick);
    ExitButton->SetBounds(cancelbutton->Left() + cancelbutton->Width() + 4, cancelbutton->Top(), 69, 32);
    ExitButton->SetParent(ToolBar1);

    Tabs = New<TPageControl>(this);
    Tabs->SetName(u"Tabs"_s);
    Tabs->SetParent(this);
    Tabs->SetAlign(alLeft);
    Tabs->SetWidth(144);
    TabThumbs = New<TTabSheet>(this);
    TabThumbs->SetName(u"TabThumbs"_s);
    TabThumbs->SetPageControl(Tabs);
    TabThumbs->SetCaption(u"ThumbNails"_s);
    ThumbGrid = New<TDrawGrid>(this);
    ThumbGrid->SetName(u"ThumbGrid"_s);
    ThumbGrid->SetParent(TabThumbs);
    ThumbGrid->SetAlign(alClient);
    ThumbGrid->SetFixedCols(0);
    ThumbGrid->SetFixedRows(0);
    ThumbGrid->SetColCount(1);
    ThumbGrid->SetRowCount(1);
    ThumbGrid->SetDefaultColWidth(90);
    ThumbGrid->SetDefaultRowHeight(90);
    ThumbGrid->SetOptions({goRowSelect});
    ThumbGrid->SetScrollBars(ssVertical);
    ThumbGrid->OnDrawCell = TDrawCellEvent(this, &V::ThumbGridDrawCell);
    ThumbGrid->OnSelectCell = TSelectCellEvent(this, &V::ThumbGridSelectCell);
    ThumbGrid->OnResize = TNotifyEvent(this, &V::ResizeThumb);
    TabSearchResult = New<TTabSheet>(this);
    TabSearchResult->SetName(u"TabSearchResult"_s);
    TabSearchResult->SetPageControl(Tabs);
    TabSearchResult->SetCaption(u"Search Results"_s);
    GroupBox1 = New<TGroupBox>(this);
    GroupBox1->SetName(u"GroupBox1"_s);
    GroupBox1->SetParent(TabSearchResult);
    GroupBox1->SetAlign(alTop);
    GroupBox1->SetHeight(41);
    GroupBox1->SetCaption(u"Search Text"_s);
    SearchTextLabel = New<TLabel>(this);
    SearchTextLabel->SetName(u"SearchTextLabel"_s);
    SearchTextLabel->SetParent(GroupBox1);
    SearchTextLabel->SetBounds(8, 18, 120, 13);
    SearchTextLabel->SetCaption(String());
    SearchResultBox = New<TListBox>(this);
    SearchResultBox->SetName(u"SearchResultBox"_s);
    SearchResultBox->SetParent(TabSearchResult);
    SearchResultBox->SetAlign(alClient);
    SearchResultBox->SetEnabled(false);
    SearchResultBox->OnClick = TNotifyEvent(this, &V::SearchResultBoxClick);
    Tabs->SetActivePage(TabThumbs);
    Splitter2 = New<TSplitter>(this);
    Splitter2->SetName(u"Splitter2"_s);
    Splitter2->SetParent(this);
    Splitter2->SetAlign(alLeft);
    // Controls aligned left are ordered by their left edge. One pixel beyond the tabs (145 for a
    // width of 144) puts the splitter to their right, where dragging it resizes them.
    Splitter2->SetLeft(Tabs->Width() + 1);

    ScrollBox1 = New<TScrollBox>(this);
    ScrollBox1->SetName(u"ScrollBox1"_s);
    ScrollBox1->SetParent(this);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetColor(clAppWorkSpace);
    Image1 = New<TImage>(this);
    Image1->SetName(u"Image1"_s);
    Image1->SetParent(ScrollBox1);
    // A placeholder size until the document draws a page into the image.
    Image1->SetBounds(0, 0, 10, 10);
    Image1->OnMouseDown = TMouseEvent(this, &V::Image1MouseDown);
    Image1->OnMouseMove = TMouseMoveEvent(this, &V::Image1MouseMove);

    Zoommenu = New<TPopupMenu>(this);
    Zoommenu->SetName(u"Zoommenu"_s);
    // Sixteen entries, from 50% to 200% in steps of 10, sharing one handler.
    for (int Z = 50; Z <= 200; Z += 10) {
        TMenuItem* M = New<TMenuItem>(this);
        // The name carries the zoom value: N50Click reads the number back from it, so renaming an
        // entry changes or disables what it does.
        M->SetName(u"N%1"_s.arg(Z));
        M->SetCaption(u"%1%"_s.arg(Z));
        M->OnClick = TNotifyEvent(this, &V::N50Click);
        Zoommenu->Items()->Add(M);
    }

    PageNumber = 1;
    ThumbGrid->SetRow(0);
    // Nothing here makes sense before there are pages. The go to page and find buttons are not in
    // the list and stay enabled; their handlers check for a document themselves.
    for (TControl* C : std::initializer_list<TControl*>{cancelbutton, Print, SaveReport, PrintSetup, copybutton,
                                                        ZoomFit, Zoom100, ZoomToWidth, ZoomPickButton, LoadReport,
                                                        FirstPage, nextpage, LastPage, PreviousPage})
        C->SetEnabled(false);
}

void TRpXStandardViewer::Show() {
    TForm::Show();
    // Runs after the form is shown, so the image is centred in the size the scroll box has then.
    UpdateInfo();
}

void TRpXStandardViewer::SetNavigation(bool Enabled) {
    for (TControl* C : std::initializer_list<TControl*>{FirstPage, nextpage, LastPage, PreviousPage})
        C->SetEnabled(Enabled);
}

// ---- the document ---------------------------------------------------------------------------------

void TRpXStandardViewer::SetDocument(TRpXDocument* aDoc) {
    // A null document is ignored and the one shown stays; this is not a way to detach it.
    if (!aDoc) return;
    // The zoom lets the messages waiting run: the viewer may be freed meanwhile, or the document.
    // While the form takes its size and state, a new size zooms nothing: the zoom comes after.
    const TWeakRef<TRpXStandardViewer> Self(this);
    FTakingDocument = true;
    // Clears the flag on each way out, an exception included, and goes through the weak reference
    // because the viewer may be gone by then. Taken is declared after Self and so destroyed before
    // it, which keeps the reference it holds valid.
    struct TTaken {
        const TWeakRef<TRpXStandardViewer>& Viewer;
        ~TTaken() {
            if (Viewer) Viewer->FTakingDocument = false;
        }
    } Taken{Self};
    if (aDoc != FRpXDocument) {
        // The results listed are the search of the document shown before, and go with it.
        SearchResultBox->Items()->Clear();
        // The box lists the same hit objects as FSearchHits, so it is emptied first and does not
        // show a hit that the other list has already dropped.
        FSearchHits->Clear();
        SearchResultBox->SetEnabled(false);
        SearchTextLabel->SetCaption(String());
    }
    FRpXDocument = aDoc;
    // Asks the document to report its destruction, which arrives in Notification.
    aDoc->FreeNotification(this);
    // The viewer opens a document at its first page: the document's own current page follows, so
    // that a zoom or a search draws that page and not the one a document shown before was at.
    aDoc->SetCurrentPage(0);
    ShowThumbs = aDoc->Showthumbs;
    ShowSearch = aDoc->ShowSearch;
    const bool TabsVisible = ShowThumbs || ShowSearch;
    Tabs->SetVisible(TabsVisible);
    Splitter2->SetVisible(TabsVisible);
    // Trouble in setting up the grid or the tabs does not keep the document from being shown: an
    // exception skips the rest of this block and the method goes on.
    try {
        // Skipped for a document without pages, as a grid of zero rows has no row 0 to select;
        // NewPage raises the count as pages arrive.
        if (TabsVisible && aDoc->Pagecount() > 0) ThumbGrid->SetRowCount(aDoc->Pagecount());
        ThumbGrid->SetRow(0);
        if (TabsVisible) {
            TabThumbs->SetTabVisible(ShowThumbs);
            if (!ShowSearch) {
                TabSearchResult->SetTabVisible(false);
                FindButton->SetVisible(false);
            }
        }
    } catch (const std::exception&) {
    }
    // Built up front only if searching is offered; FindButtonClick asks for the index again before
    // it searches.
    if (ShowSearch) aDoc->MakeTextIndex();
    FTitle = aDoc->ReportTitle();
    SetCaption(FTitle);
    TCustomRpReport* Rep = aDoc->RpReport();
    // A report with a preview controller decides on window, buttons and zoom. Without one, or for
    // a document with no report behind it, the document's own settings apply.
    if (Rep && Rep->PreviewController()) {
        ApplyPreviewController();
    } else {
        // Kept for ResizeThumb, which needs it to give the thumbnails their proportions.
        FReportOrientation = Rep ? Rep->Page()->Orientation() : aDoc->Orientation();
        ToolBar1->SetVisible(aDoc->ShowToolbar);
        Print->SetVisible(aDoc->ShowPrintButtons);
        PrintSetup->SetVisible(aDoc->ShowPrintButtons);
        LoadReport->SetVisible(aDoc->ShowLoadButton);
        SaveReport->SetVisible(aDoc->ShowSaveButton);
        SetWidth(aDoc->InitViewerWidth);
        SetHeight(aDoc->InitViewerHeight);
        FindButton->SetVisible(ShowSearch);
        SetWindowState(aDoc->InitViewerState);
        // Position is only remembered here and applied by FormActivate when the window is first
        // activated.
        FInitTop = aDoc->InitViewerTop;
        FInitLeft = aDoc->InitViewerLeft;
        // Size and state are settled now, so the flag drops before the zoom. A resize that arrives
        // while the zoom lets messages run is then followed by a new zoom as usual.
        FTakingDocument = false;
        switch (aDoc->InitViewerZoomState) {
            case rpZoomToFit: ZoomToFitClick(this); break;
            case rpZoomToWidth: ZoomToWidthClick(this); break;
            case rpZoom100: ZoomTo100Click(this); break;
            default: break;
        }
    }
    if (!Self) return;
    FTakingDocument = false;
    // Viewer pages count from 1 and document pages from 0, so this matches the SetCurrentPage(0)
    // above.
    PageNumber = 1;
    // This can zoom once more and so let messages run, hence the second check of Self after it.
    ResizeThumb();
    if (!Self) return;
    UpdateInfo();
}

// Requires a document with a report and a preview controller, which SetDocument has checked. It
// ends with a zoom that may free the viewer, so the caller must test its weak reference before
// touching a member.
void TRpXStandardViewer::ApplyPreviewController() {
    TCustomRpReport* Rep = FRpXDocument->RpReport();
    TRpPreviewController* Pc = Rep->PreviewController();
    SetFormStyle(Pc->PrevWindowStyle);
    ShowThumbs = Pc->ShowThumbs;
    ShowSearch = Pc->ShowFindButton;
    // Stored even for a state that the switch at the end does not handle, so that FormResize and
    // ResizeThumb know which mode is in force.
    FZoomState = Pc->PrevInitZoom;
    FReportOrientation = Rep->Page()->Orientation();
    SetWindowState(Pc->PrevInitState);
    // A maximised window gets no bounds, which would work against the state just set.
    if (Pc->PrevInitState != wsMaximized) SetBounds(Pc->PrevInitLeft, Pc->PrevInitTop, Pc->prevInitWidth, Pc->prevInitHeight);
    LoadReport->SetVisible(Pc->ShowLoadReportButton);
    SaveReport->SetVisible(Pc->ShowSaveReportButton);
    cancelbutton->SetVisible(Pc->ShowCancelButton);
    Print->SetVisible(Pc->ShowPrintButton);
    PrintSetup->SetVisible(Pc->ShowPrintSetupButton);
    FindButton->SetVisible(Pc->ShowFindButton);
    GotoPageButton->SetVisible(Pc->ShowGotoButton);
    Zoom100->SetVisible(Pc->ShowZoom100Button);
    ZoomFit->SetVisible(Pc->ShowZoomFitButton);
    ZoomToWidth->SetVisible(Pc->ShowZoomToWidthButton);
    FirstPage->SetVisible(Pc->ShowFirstButton);
    PreviousPage->SetVisible(Pc->ShowPrevButton);
    nextpage->SetVisible(Pc->ShowNextButton);
    LastPage->SetVisible(Pc->ShowLastButton);
    FInitLeft = Pc->PrevInitLeft;
    FInitTop = Pc->PrevInitTop;
    // The flags can only take icons away: one that the form lacks is not added by a true flag.
    TBorderIcons Icons = BorderIcons();
    if (!Pc->ShowMinimise) Icons.Exclude(biMinimize);
    if (!Pc->ShowMaximise) Icons.Exclude(biMaximize);
    if (!Pc->ShowSysMenu) Icons.Exclude(biSystemMenu);
    SetBorderIcons(Icons);
    // As in SetDocument, the window has its final size here and the zoom may start.
    FTakingDocument = false;
    switch (Pc->PrevInitZoom) {
        case rpZoomToFit: ZoomToFitClick(this); break;
        case rpZoomToWidth: ZoomToWidthClick(this); break;
        case rpZoom100: ZoomTo100Click(this); break;
        default: break;
    }
}

// Brings the status bar and the image position up to date. Without a document the count is 0 and
// the zoom panel keeps its text. The zoom is padded to four places, so 75 reads "Zoom: 75   %".
void TRpXStandardViewer::UpdateInfo() {
    const int Count = FRpXDocument ? FRpXDocument->Pagecount() : 0;
    StatusBar->Panels()->Items(1)->SetText(String::asprintf("Page: %-d of %-d", PageNumber, Count));
    StatusBar->Panels()->Items(2)->SetText(FTitle);
    if (FRpXDocument)
        StatusBar->Panels()->Items(0)->SetText(String::asprintf("Zoom: %-4.0f %%", double(FRpXDocument->GetZoom())));
    CenterImage();
}

void TRpXStandardViewer::CenterImage() {
    // An image of 400 in a box of 600 goes to (600 - 400) / 2 = 100. One that is as wide as the
    // box or wider keeps its place, since centring would push its left part out at the edge.
    if (Image1->Width() < ScrollBox1->Width()) Image1->SetLeft((ScrollBox1->Width() - Image1->Width()) / 2);
}

// Called as the report produces pages, with pnum used as the number of pages so far. Navigation
// and cancelling work from the first page on, while printing and zooming wait for ReportCompleted.
void TRpXStandardViewer::NewPage(int pnum) {
    UpdateInfo();
    // At least one row remains even for a page number of 0, so the grid has a row to select.
    ThumbGrid->SetRowCount(std::max(pnum, 1));
    cancelbutton->SetEnabled(true);
    SetNavigation(true);
    // The first page is drawn at once, so the user has something to read while the rest is still
    // being made. Page 1 is index 0 in the document.
    if (pnum == 1 && FRpXDocument) FRpXDocument->RenderPage(0);
}

// Ends the running phase: cancelling goes off and the commands that need the whole document go on.
// A document loaded from a file cannot be saved again from here, and gets its navigation now
// without relying on NewPage.
void TRpXStandardViewer::ReportCompleted(int) {
    const bool FromFile = FRpXDocument && FRpXDocument->LoadedFromFile();
    cancelbutton->SetEnabled(false);
    for (TControl* C : std::initializer_list<TControl*>{Print, PrintSetup, copybutton, ZoomFit, Zoom100,
                                                        ZoomToWidth, ZoomPickButton, LoadReport})
        C->SetEnabled(true);
    SaveReport->SetEnabled(!FromFile);
    if (FromFile) SetNavigation(true);
    // PrintSetupClick does nothing until this is set, because the page range it offers needs the
    // final count.
    reportFinished = true;
    if (FRpXDocument && FRpXDocument->RpReport()) {
        // The default print range is the whole report; the setup dialog may narrow it later.
        FRpXDocument->RpReport()->PrinterSettings()->SetFirstPage(1);
        FRpXDocument->RpReport()->PrinterSettings()->SetLastPage(FRpXDocument->Pagecount());
    }
}

void TRpXStandardViewer::RpPreviewProgressUpdate(int Progress) {
    // Updates only after a gain of five points, which saves repaints. Starting from 0, a progress
    // of 3 is skipped, 5 is shown, 9 is skipped and 10 is shown.
    if (Progress >= LastProgress + 5) {
        StatusBar->Panels()->Items(0)->SetText(String::number(Progress) + u'%');
        LastProgress = Progress;
    }
    // Comes after the update above on purpose: at 100 the text just written is removed again and
    // the panel is free for the zoom.
    if (Progress == 0 || Progress == 100) StatusBar->Panels()->Items(0)->SetText(String());
}

// ---- zoom -------------------------------------------------------------------------------------------

void TRpXStandardViewer::ZoomToFitClick(TObject*) {
    // The 30 pixels leave some room in the scroll box, so the page does not fill it to the edge.
    if (FRpXDocument) FRpXDocument->ZoomToHeight(ScrollBox1->Height() - 30);
    // Remembering the mode is what lets FormResize and ResizeThumb repeat this zoom for a new
    // size.
    FZoomState = rpZoomToFit;
    UpdateInfo();
    // Must stay the last step: a message handled here may close and free the viewer. The same
    // holds for the two zooms below, and callers that go on afterwards check a weak reference.
    Application->ProcessMessages();
}

void TRpXStandardViewer::ZoomToWidthClick(TObject*) {
    if (FRpXDocument) FRpXDocument->ZoomToWidth(ScrollBox1->Width() - 25);
    FZoomState = rpZoomToWidth;
    UpdateInfo();
    // Has to follow UpdateInfo, which centres the image: one 575 wide in a box of 600 would end up
    // at 12 instead of at the left edge.
    Image1->SetLeft(1);
    Application->ProcessMessages();
}

void TRpXStandardViewer::ZoomTo100Click(TObject*) {
    if (FRpXDocument) FRpXDocument->SetZoomFactor(100);
    UpdateInfo();
    // A fixed zoom: FormResize leaves it alone when the window changes size.
    FZoomState = rpZoom100;
    Application->ProcessMessages();
}

void TRpXStandardViewer::N50Click(TObject* Sender) {
    auto* Item = dynamic_cast<TComponent*>(Sender);
    if (!Item) return;
    bool Ok = false;
    // Takes the value from the entry's name: "N120" without its first character gives 120. A name
    // with no number after it ends the method with nothing changed.
    const int Zoom = Item->Name().mid(1).toInt(&Ok);
    if (!Ok) return;
    // Ends fit and width mode, so the next resize does not overwrite the chosen percentage.
    FZoomState = rpZoomOther;
    if (FRpXDocument) FRpXDocument->SetZoomFactor(Zoom);
    UpdateInfo();
}

void TRpXStandardViewer::ZoomPickButtonClick(TObject*) {
    // Popup takes screen coordinates; the menu opens at the middle of the button.
    const TPoint P = ZoomPickButton->ClientToScreen(TPoint(0, 0));
    Zoommenu->Popup(P.X + ZoomPickButton->Width() / 2, P.Y + ZoomPickButton->Height() / 2);
}

void TRpXStandardViewer::FormResize(TObject*) {
    // While a document is being taken, the zoom is left to SetDocument or ApplyPreviewController,
    // which do it once at the final size. Afterwards the fit and width modes follow the window,
    // and other modes keep their percentage.
    if (!FTakingDocument) {
        const TWeakRef<TRpXStandardViewer> Self(this);  // the zoom lets the messages waiting run
        if (FZoomState == rpZoomToFit)
            ZoomToFitClick(this);
        else if (FZoomState == rpZoomToWidth)
            ZoomToWidthClick(this);
        if (!Self) return;
    }
    CenterImage();
}

// ---- pages ------------------------------------------------------------------------------------------

void TRpXStandardViewer::SelectPage(int aPageNumber) {
    if (!FRpXDocument) return;
    // The document is moved first and without a range check, so callers have to limit the number
    // themselves. aPageNumber counts from 1, the document from 0.
    FRpXDocument->SetCurrentPage(aPageNumber - 1);
    PageNumber = aPageNumber;
    UpdateInfo();
    if (aPageNumber > 0 && aPageNumber <= FRpXDocument->Pagecount() && ShowThumbs) {
        // Moving the row can fire ThumbGridSelectCell, which would call back into this method. The
        // flag makes that handler return at once.
        FSelecting = true;
        ThumbGrid->SetRow(aPageNumber - 1);
        FSelecting = false;
    }
}

void TRpXStandardViewer::FirstPageClick(TObject*) { SelectPage(1); }
// On the first page it stays there: max(1 - 1, 1) is 1.
void TRpXStandardViewer::PrevPageClick(TObject*) { SelectPage(std::max(PageNumber - 1, 1)); }
void TRpXStandardViewer::NextPageClick(TObject*) {
    if (!FRpXDocument) return;
    const int From = PageNumber == 0 ? 1 : PageNumber;
    // On page 3 of 3 this gives min(4, 3) = 3, so the last page holds. With no pages, min(2, 0) =
    // 0 is raised to 1.
    SelectPage(std::max(std::min(From + 1, FRpXDocument->Pagecount()), 1));
}
void TRpXStandardViewer::LastPageClick(TObject*) {
    if (FRpXDocument) SelectPage(std::max(FRpXDocument->Pagecount(), 1));
}

void TRpXStandardViewer::GotoPageButtonClick(TObject*) {
    if (!FRpXDocument) return;
    String Value = String::number(PageNumber);
    // The box runs a message loop of its own: the window or the document may go meanwhile.
    const TWeakRef<TRpXStandardViewer> Self(this);
    InputQuery(u"Select Page"_s, u"Go to page >>"_s, Value);
    if (!Self || !FRpXDocument) return;
    bool Ok = false;
    int N = Value.trimmed().toInt(&Ok);
    // Whatever is not a page of the document leads to page 1: text, 0, a negative number, or 12 in
    // a report of 10 pages. Blanks around the number are trimmed before.
    if (!Ok || N <= 0 || N > FRpXDocument->Pagecount()) N = 1;
    SelectPage(N);
}

// Sees the keys before the focused control does, because BuildLayout turns on the key preview.
void TRpXStandardViewer::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    // An exact comparison: with Ctrl and Shift held together, Page Up and Page Down move by one
    // page as they do without Ctrl.
    const bool OnlyCtrl = Shift == TShiftState{ssCtrl};
    switch (Key) {
        case VK_ESCAPE: Close(); break;
        case VK_PRIOR:
            if (OnlyCtrl)
                FirstPageClick(this);
            else
                PrevPageClick(this);
            break;
        case VK_HOME: FirstPageClick(this); break;
        case VK_NEXT:
            if (OnlyCtrl)
                LastPageClick(this);
            else
                NextPageClick(this);
            break;
        case VK_END: LastPageClick(this); break;
        // Other keys leave before Key is cleared and reach the focused control as usual.
        default: return;
    }
    // Marks the key as handled; otherwise the thumbnail grid or the result list would act on it
    // too.
    Key = 0;
}

void TRpXStandardViewer::FormClose(TObject*, TCloseAction& Action) {
    ThumbGrid->SetRow(0);
    // The document may outlive the window: it must not hand its pages to a freed image.
    if (FRpXDocument && FRpXDocument->ImageControl() == Image1) FRpXDocument->SetImageControl(nullptr);
    // The window frees itself after closing, so code that may have led to a close must not use it
    // without checking.
    Action = caFree;
}

void TRpXStandardViewer::FormActivate(TObject*) {
    // Runs its work on the first activation only: later ones must not pull back a window that the
    // user has moved. The position set here replaces the screen centre chosen in BuildLayout.
    if (doneActivate) return;
    doneActivate = true;
    if (WindowState() != wsMaximized) {
        SetLeft(FInitLeft);
        SetTop(FInitTop);
    }
}

// ---- thumbnails ------------------------------------------------------------------------------------

void TRpXStandardViewer::ResizeThumb(TObject*) {
    // Returns before any measuring if there is no loaded document, so there is then no zoom or
    // page selection either.
    if (!FRpXDocument || !FRpXDocument->DocumentLoaded()) return;
    {
        // Measured on a bitmap: the grid's canvas draws only while the grid paints.
        TBitmap Measure;
        Measure.SetSize(1, 1);
        Measure.Canvas()->Font()->Assign(ThumbGrid->Font());
        ThumbFontHeight = Measure.Canvas()->TextHeight(u"P"_s);
    }
    const int ColWidth = ThumbGrid->Width() - 4;
    ThumbGrid->SetColWidths(0, std::max(ColWidth, 1));
    // With a grid 140 wide the column gets 136 and the thumbnail 116, which later gives a left
    // margin of (136 - 116) / 2 = 10.
    ThumbDrawWidth = std::max(ColWidth - 20, 1);
    const double W = FRpXDocument->Pagewidth(), H = FRpXDocument->Pageheight();
    // Keeps the page's proportions. For a page of 210 by 297 and a draw width of 116, portrait
    // gives 116 / 210 * 297 = 164 rows of pixels, and landscape swaps the sides for 116 / 297 *
    // 210 = 82. A page size of zero leaves the previous height, and the division is avoided.
    if (W > 0 && H > 0)
        ThumbDrawHeight = FReportOrientation == poLandscape ? RoundToInt(ThumbDrawWidth / H * W) : RoundToInt(ThumbDrawWidth / W * H);
    ThumbGrid->SetDefaultRowHeight(std::max(ThumbDrawHeight, 1));
    ThumbLeftMargin = RoundToInt((ColWidth - ThumbDrawWidth) / 2.0);
    ThumbTopMargin = 0;
    // Redraws the page in the current mode. It comes last because the two zooms let messages run
    // that may free the viewer.
    switch (FZoomState) {
        case rpZoomToFit: ZoomToFitClick(this); break;
        case rpZoomToWidth: ZoomToWidthClick(this); break;
        default: SelectPage(PageNumber); break;
    }
}

void TRpXStandardViewer::ThumbGridDrawCell(TObject*, int, int ARow, TRect ARect, TGridDrawState) {
    if (!FRpXDocument) return;
    // The row is the page index, counted from 0. The picture is asked for 10 pixels smaller than
    // the cell in both directions and drawn 5 pixels in, which leaves a border around it.
    TOwned<TBitmap> Thumb =
        FRpXDocument->RenderThumbnail(ARow, TRect(ARect.Left, ARect.Top, ARect.Right - 10, ARect.Bottom - 10));
    if (Thumb) ThumbGrid->Canvas()->Draw(ARect.Left + 5, ARect.Top + 5, Thumb.get());
}

void TRpXStandardViewer::ThumbGridSelectCell(TObject*, int, int ARow, bool&) {
    // The row was moved by SelectPage, which has already done the work; only a selection from
    // elsewhere goes on.
    if (FSelecting) return;
    // Row 4 is page 5. SelectPage sets the same row again, this time under FSelecting, so the
    // exchange ends there.
    PageNumber = ARow + 1;
    SelectPage(PageNumber);
    UpdateInfo();
}

// ---- search ------------------------------------------------------------------------------------------

bool TRpXStandardViewer::GetTextSearch(bool& MatchCase, String& AText) {
    // Owned by no one: the window may be freed while the dialog is open.
    TOwned<TRpXSearchDlg> Dlg = NewOwned<TRpXSearchDlg>(nullptr);
    // The dialog object lives until the end of this method, so its fields can still be read after
    // it has closed.
    Dlg->ShowModal();
    // Leaves both output arguments as they were. Nothing from here on touches a member of the
    // viewer, which may be gone by now; the caller finds out through its own weak reference.
    if (Dlg->cancel) return false;
    AText = Dlg->GetSearchText();
    MatchCase = Dlg->GetCase();
    return true;
}

void TRpXStandardViewer::FindButtonClick(TObject*) {
    if (!FRpXDocument) return;
    // Needed even though SetDocument can build the index, since it does so only for documents that
    // offer searching.
    FRpXDocument->MakeTextIndex();
    Tabs->SetActivePage(TabSearchResult);
    bool MatchCase = false;
    String Text;
    // The dialog runs a message loop of its own: the window or the document may go meanwhile.
    const TWeakRef<TRpXStandardViewer> Self(this);
    // The order of the tests counts: FRpXDocument is a member and may be read only after Self has
    // shown that the viewer still exists.
    if (!GetTextSearch(MatchCase, Text) || !Self || !FRpXDocument) return;
    SearchResultBox->SetEnabled(true);
    SearchTextLabel->SetCaption(Text);
    SearchResultBox->Items()->Clear();
    FSearchHits->Clear();
    FRpXDocument->ClearSearchResults();
    // Given to the document as well as to FindText, so that pages drawn from now on can show the
    // matches.
    FRpXDocument->SetSearchText(Text);
    {
        TStringList Found;
        FRpXDocument->FindText(Text, MatchCase, &Found);
        for (int i = 0; i < Found.Count(); ++i) {
            const auto* Entry = static_cast<TPageItem*>(Found.Objects(i));
            // A copy, so that a listed hit does not depend on the document's index entry. The same
            // copy goes into both lists, and SearchResultBoxClick uses that to recognise a real
            // result.
            auto* Hit = Entry->Copy();
            FSearchHits->AddObject(Found.Strings(i), Hit);
            SearchResultBox->Items()->AddObject(Found.Strings(i), Hit);
        }
    }
    if (SearchResultBox->Items()->Count() > 0) {
        SearchResultBox->SetEnabled(true);
        SearchResultBox->SetItemIndex(0);
        // Called directly to jump to the first hit, without relying on the box to report a
        // selection made in code.
        SearchResultBoxClick(this);
    } else {
        // This entry has no object attached, so a click on it would be turned away as no result.
        SearchResultBox->Items()->Add(u"No matching text"_s);
        SearchResultBox->SetEnabled(false);
    }
    // Sets the zoom to the value it already has, to make the document draw the current page again
    // with the new search text.
    FRpXDocument->SetZoomFactor(FRpXDocument->GetZoom());
    ThumbGrid->Invalidate();
}

void TRpXStandardViewer::SearchResultBoxClick(TObject*) {
    if (!FRpXDocument) return;
    const int i = SearchResultBox->ItemIndex();
    if (i < 0) return;
    // Only an entry of the viewer's own results is read: anything else listed is no result.
    TObject* Listed = SearchResultBox->Items()->Objects(i);
    if (!Listed || FSearchHits->IndexOfObject(Listed) < 0) return;
    // The cast holds because FSearchHits receives nothing but TPageItem copies from
    // FindButtonClick.
    const auto* Item = static_cast<const TPageItem*>(Listed);
    const double Z = FRpXDocument->GetZoom(), P = TRpXDocument::PixelsPerMM;
    // Zoom is a percentage, so millimetres times pixels per millimetre times zoom / 100 gives the
    // hit's position in the image. H is the page height in the same measure.
    const int Y = RoundToInt(Z * Item->ypos * P / 100);
    const int H = RoundToInt(Z * P * FRpXDocument->Pageheight() / 100);
    // In a search hit DBRecord is used as the page index from 0. The page has to be selected
    // before the scroll position is set.
    SelectPage(Item->DBRecord + 1);
    if (H > 0) {
        // With Y = 900, a box height of 400 and H = 1000 this gives 500 * 150 / 1000 = 75. A hit
        // at Y = 300 gives a negative value, and the scroll bar stays where it is. The check on H
        // avoids a division by zero.
        const int V = RoundToInt(double(Y - ScrollBox1->Height()) * 150 / H);
        if (V > 1) ScrollBox1->VertScrollBar()->SetPosition(V);
    }
}

// ---- clicks and hints ---------------------------------------------------------------------------

void TRpXStandardViewer::Image1MouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (!FRpXDocument) return;
    String Text;
    int Rec = 0;
    // A control takes precedence over the band it lies in: the band is looked up only if no
    // control is hit, so a click fires at most one event. The record number is passed on plus 1
    // for a control and unchanged for a band.
    const String Id = FRpXDocument->GetControlFromPosition(X, Y, Text, Rec);
    if (!Id.trimmed().isEmpty()) {
        FRpXDocument->FireEvent(etControlClick, Id, Text, Rec + 1);
        return;
    }
    const String Band = FRpXDocument->GetBandFromPosition(X, Y, Text, Rec);
    if (!Band.isEmpty()) FRpXDocument->FireEvent(etBandClick, Band, u"band"_s, Rec);
}

void TRpXStandardViewer::Image1MouseMove(TObject*, TShiftState, int X, int Y) {
    if (!FRpXDocument) return;
    String Text;
    int Rec = 0;
    const String Id = FRpXDocument->GetControlFromPosition(X, Y, Text, Rec);
    if (!Id.isEmpty()) {
        StatusBar->Panels()->Items(3)->SetText(FRpXDocument->GetHint(Id));
        // Firing is the last step in both branches, so the viewer and document are not used after
        // a handler that may have freed them.
        FRpXDocument->FireEvent(etMouseOver, Id, Text, Rec + 1);
    } else {
        StatusBar->Panels()->Items(3)->SetText(String());
        // Fired for each move over an empty place, not just when a control is left, so a handler
        // must cope with repeats.
        FRpXDocument->FireEvent(etMouseOut, String(), String(), 0);
    }
}

// ---- commands --------------------------------------------------------------------------------------

void TRpXStandardViewer::SaveClick(TObject*) {
    // Saving is left to whoever handles the event; the viewer writes no file.
    if (FRpXDocument) FRpXDocument->FireEvent(etSaveButton, String(), String(), 0);
}

void TRpXStandardViewer::PrintClick(TObject*) {
    if (!FRpXDocument) return;
    // The report's handler may free the document, or this window.
    const TWeakRef<TRpXStandardViewer> Self(this);
    FRpXDocument->FireEvent(etPrintButton, String(), String(), 0);
    if (!Self || !FRpXDocument) return;
    TCustomRpReport* Rep = FRpXDocument->RpReport();
    // With no report behind the document, the event above is all that happens.
    if (!Rep) return;
    TPrinter* Prn = Printer();
    const int Index = Rep->PrinterSettings()->PrinterIndex();
    // An index outside the printer list leaves the printer that is currently selected.
    if (Index >= 0 && Index < Prn->Printers()->Count()) Prn->SetPrinterIndex(Index);
    ApplyPrinterSettings();
    if (!Self || !FRpXDocument) return;  // (the report's settings handler may free them as well)
    FRpXDocument->Print(Prn);
}

// Carries the report's wishes over to the device. The report's own handler runs within
// ApplySettings and may free the viewer, so the caller has to check before it goes on.
void TRpXStandardViewer::ApplyPrinterSettings() {
    TCustomRpReport* Rep = FRpXDocument ? FRpXDocument->RpReport() : nullptr;
    TPrinter* Prn = Printer();
    if (!Rep || Prn->Printers()->Count() == 0) return;
    TRpPrinterSettings* S = Rep->PrinterSettings();
    if (S->PrinterIndex() >= 0 && S->PrinterIndex() < Prn->Printers()->Count()) Prn->SetPrinterIndex(S->PrinterIndex());
    // The device settings write the wishes into the device mode, each as the device allows.
    TOwned<TPrinterSettings> D = NewOwned<TPrinterSettings>();
    D->SetPrinter(Prn);
    TRpPage* Pg = Rep->Page();
    D->SetPaperSize(Pg->PaperSize());
    // Rounded and not cut: 2099.7 becomes 2100, where a plain conversion to int would give 2099.
    D->SetPaperWidth(int(std::lround(double(Pg->NativeValue(3)))));
    D->SetPaperLength(int(std::lround(double(Pg->NativeValue(1)))));
    D->SetOrientation(Pg->Orientation());
    D->SetCopies(S->Copies());
    D->SetDuplex(S->Duplex());
    D->SetUseExtendedDuplex(S->UseExtendedDuplex());
    D->SetExtendedDuplex(S->ExtendedDuplex());
    D->SetOutputBin(S->OutputBin());
    D->SetUseCustomBinCode(S->UseCustomBinCode());
    D->SetCustomBinCode(S->CustomBinCode());
    D->SetUseCustomPaperCode(S->UseCustomPaperCode());
    D->SetCustomPaperCode(S->CustomPaperCode());
    D->SetCollate(S->Collate());
    D->SetPrintQuality(S->PrintQuality());
    D->SetColorOption(S->ColorOption());
    // The captured pointers are not guarded. The settings object that holds this function is local
    // and ends with the method, so it is not called later than that.
    D->OnApplyPrinterSettings = [this, Rep](TObject*, bool& Cancel, TDeviceMode* Mode) {
        if (Rep->OnApplyPrinterSettings) Rep->OnApplyPrinterSettings(this, Cancel, Mode);
    };
    // Nothing of the viewer is used after this line, because the handler called from within may
    // have freed it.
    D->ApplySettings();
}

void TRpXStandardViewer::PrintSetupClick(TObject*) {
    if (!FRpXDocument) return;
    // The dialog runs a message loop of its own: the report may go meanwhile, with its document.
    TWeakRef<TCustomRpReport> Rep(FRpXDocument->RpReport());
    if (!Rep) return;
    TPrinter* Prn = Printer();
    Prn->Refresh();
    // Before the report is complete the page count is still growing, and the range offered below
    // would be too short.
    if (!reportFinished) return;
    TOwned<TRpPrintDialog> Dlg = NewOwned<TRpPrintDialog>(Application);
    Dlg->MinPage = 1;
    Dlg->MaxPage = FRpXDocument->Pagecount();
    Dlg->FromPage = 1;
    Dlg->ToPage = FRpXDocument->Pagecount();
    Dlg->Options = {poPageNums, poWarning};
    // Hands the report's orientation to the printer before the dialog opens on it.
    Prn->SetOrientation(Rep->Page()->Orientation());
    Dlg->SetCopies(Rep->PrinterSettings()->Copies());
    const TWeakRef<TRpXStandardViewer> Self(this);
    if (!Dlg->Execute()) {
        // The tag tells the caller the outcome: 1 for cancelled, 0 for accepted. It is set only if
        // the window survived the dialog.
        if (Self) SetTag(1);
        return;
    }
    // Also compares the report: if the document has another one by now, the choices made were not
    // meant for it and are dropped.
    if (!Self || !Rep || !FRpXDocument || FRpXDocument->RpReport() != Rep.Get()) return;
    TRpPrinterSettings* S = Rep->PrinterSettings();
    S->SetCopies(Dlg->Copies());
    S->SetPrinterIndex(Prn->PrinterIndex());
    // Any code other than landscape counts as portrait.
    const TPrinterOrientation O = Dlg->Orientation == DMORIENT_LANDSCAPE ? poLandscape : poPortrait;
    // The orientation goes to the page and, below, to the printer settings; ApplyPrinterSettings
    // reads the one from the page.
    Rep->Page()->SetOrientation(O);
    S->SetCustomBinCode(Dlg->OutputBin);
    S->SetExtendedDuplex(Dlg->DuplexCode);
    S->SetPrintQuality(Dlg->PrintQuality);
    S->SetCollate(Dlg->Collate);
    S->SetColorOption(Dlg->ColorOption);
    S->SetOrientation(O);
    // Replaces the full range that ReportCompleted set.
    S->SetFirstPage(Dlg->FromPage);
    S->SetLastPage(Dlg->ToPage);
    // The device code is kept as the custom bin code in any case. The report's own bin value
    // changes only if the code has a counterpart; otherwise the former one stays.
    if (TRpBin bin; RpBinOfDeviceCode(Dlg->OutputBin, bin)) S->SetOutputBin(bin);
    S->SetCustomPaperCode(Dlg->PaperSize);
    S->SetDuplex(Dlg->Duplex);
    SetTag(0);
}

void TRpXStandardViewer::LoadClick(TObject*) {
    if (!FRpXDocument) return;
    // Owned by no one: the window may be freed while the dialog is open (the document too).
    TOwned<TOpenDialog> Open1 = NewOwned<TOpenDialog>(nullptr);
    Open1->SetFilter(u"XML and RPX files|*.xml;*.rpx"_s);
    const TWeakRef<TRpXStandardViewer> Self(this);
    if (!Open1->Execute() || !Self || !FRpXDocument) return;
    const String File = Open1->FileName();
    // A file larger than any report document is refused before it is read.
    if (QFileInfo(File).size() > TRpXDocument::MaxDocumentBytes) {
        ShowMessage(u"The file \""_s + File + u"\" is too large to be a report document; it was not loaded."_s);
        return;
    }
    {
        // A file that is no report document is refused before the document shown is touched.
        TOwned<TRpXDocument> Probe = NewOwned<TRpXDocument>(nullptr);
        Probe->LoadFromFile(File);
        // The probe is a separate document freed at the end of this block, so a bad file costs
        // nothing of what is on screen. The accepted file is then read a second time into the
        // document shown.
        if (!Probe->DocumentLoaded()) {
            ShowMessage(u"The file \""_s + File + u"\" is not a report document or is damaged; it was not loaded."_s);
            return;
        }
    }
    FRpXDocument->ExternalLoadFromFile(File);
    if (!FRpXDocument->DocumentLoaded()) return;
    // The search of the document shown before belongs to it: its results and highlight go.
    SearchResultBox->Items()->Clear();
    // Must be done here: SetDocument below gets the same document object, so its own clearing,
    // meant for a different document, is skipped.
    FSearchHits->Clear();
    SearchResultBox->SetEnabled(false);
    SearchTextLabel->SetCaption(String());
    FRpXDocument->ClearSearchResults();
    FRpXDocument->SetSearchText(String());
    // Connects the document to this window's image before SetDocument zooms, as the zoom draws
    // into it.
    FRpXDocument->SetImageControl(Image1);
    SetDocument(FRpXDocument);
    if (!Self || !FRpXDocument) return;
    FRpXDocument->RenderPage(0);
}

void TRpXStandardViewer::copybuttonClick(TObject*) {
    if (!FRpXDocument) return;
    TBitmap Page;
    // Renders the page anew into a bitmap of its own instead of copying Image1. The document
    // counts pages from 0, hence the minus 1.
    FRpXDocument->RenderPageToBM(&Page, PageNumber - 1);
    Clipboard()->Assign(&Page);
}

void TRpXStandardViewer::cancelbuttonClick(TObject*) {
    // Does nothing for a document without a report. The button itself is switched off later by
    // ReportCompleted.
    if (FRpXDocument && FRpXDocument->RpReport()) FRpXDocument->RpReport()->Cancel();
}

// Goes through FormClose, which detaches the image from the document and has the window freed.
void TRpXStandardViewer::ExitClick(TObject*) { Close(); }

#include "report/rpprev.h"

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
#include "platform/gui/metafile.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/fileutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "report/rpcomposite.h"
#include "report/rperror.h"
#include "report/rpexportfilter.h"
#include "report/rppageinfo.h"
#include "report/rppreview.h"
#include "report/rpprintersettings.h"
#include "report/rpreport.h"
#include "report/rpsearchdlg.h"
#include "report/rpsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

// ---- the thumbnails' pictures -------------------------------------------------------------------

// The pictures of the pages' thumbnails by page, each rendered once at the grid's thumbnail size.
// They are kept up to a memory budget (the oldest rendered go first, and render again when they
// are shown again), dropped when the size changes, when the document is another (also one the
// same printer began since) or starts again, and once when the document is finished (its last
// pass may have changed pages already shown).
struct TRpStandardPreview::TThumbCache {
    static constexpr qsizetype Budget = qsizetype(48) << 20;
    TRpPrinter* Printer = nullptr;
    int Document = 0;           // the printer's document the pictures are of
    std::vector<QImage> Pages;  // by page number - 1; null when not rendered
    std::deque<int> Order;      // the pages kept, the oldest rendered first
    qsizetype Bytes = 0;
    int Shown = 0;              // the pages available when the grid was last told
    bool Finished = false;      // the finished document's pages are the ones kept
    // The pictures of before the document's last pass, each shown until its page is rendered again.
    std::vector<QImage> Earlier;
    // The renders of one pass of the event loop are held to RenderBudgetMs: past it a cell shows
    // its earlier picture (or none) and the grid is painted again on a later pass.
    static constexpr int RenderBudgetMs = 30;
    QElapsedTimer Rendering;    // since the first render of this pass; invalid between passes
    bool Deferred = false;      // a cell was left for a later pass
    // The end-of-pass call's receiver: it goes with the cache, so a call still queued when the
    // preview is freed (the grid's window may outlive the form by a pass) is dropped.
    QObject PassEnd;

    void Clear() {
        Pages.clear();
        Order.clear();
        Earlier.clear();
        Bytes = 0;
        Shown = 0;
        Finished = false;
    }
    // The document's last pass may have changed the pages: they render again, each showing its
    // picture from before meanwhile.
    void Redo() {
        std::vector<QImage> kept = std::move(Pages);
        Clear();
        Earlier = std::move(kept);
    }
    const QImage* EarlierPicture(int Page, int Width, int Height) const {
        if (static_cast<std::size_t>(Page) > Earlier.size()) return nullptr;
        const QImage& e = Earlier[static_cast<std::size_t>(Page - 1)];
        return !e.isNull() && e.width() == Width && e.height() == Height ? &e : nullptr;
    }

    const QImage& Keep(int Page, QImage Image) {
        if (Pages.size() < static_cast<std::size_t>(Page)) Pages.resize(static_cast<std::size_t>(Page));
        QImage& slot = Pages[static_cast<std::size_t>(Page - 1)];
        if (slot.isNull()) Order.push_back(Page);
        else Bytes -= slot.sizeInBytes();
        slot = std::move(Image);
        Bytes += slot.sizeInBytes();
        while (Bytes > Budget && Order.size() > 1) {
            const int oldest = Order.front();
            Order.pop_front();
            if (oldest == Page) {
                Order.push_back(oldest);
                continue;
            }
            QImage& old = Pages[static_cast<std::size_t>(oldest - 1)];
            Bytes -= old.sizeInBytes();
            old = QImage();
        }
        return slot;
    }
};

TRpStandardPreview::TRpStandardPreview(TComponent* AOwner) : TForm(AOwner), FThumbs(std::make_unique<TThumbCache>()) {}

TRpStandardPreview::~TRpStandardPreview() = default;

// ---- the interface -----------------------------------------------------------------------------

TWinControl* TRpStandardPreviewInterface::Show(TRpPrinter* ARpPrinter) {
    TRpStandardPreview* w = TRpStandardPreview::CreatePreview(Application, ARpPrinter);
    if (!w) return nullptr;
    w->Show();
    return w;
}

TWinControl* TRpStandardPreviewInterface::ShowModal(TRpPrinter* ARpPrinter) {
    TRpStandardPreview* w = TRpStandardPreview::CreatePreview(Application, ARpPrinter);
    if (!w) return nullptr;
    // The window frees itself when it closes; the application frees one left open at the end.
    w->ShowModal();
    return nullptr;
}

void RpInstallStandardPreview() { PreviewInterfaceClass = TRpStandardPreviewInterface::StaticClass(); }

// ---- the toolbar's pictures --------------------------------------------------------------------

namespace {

enum TGlyph {
    gZoomFit, gZoomWidth, gZoom100, gZoomPick, gFirst, gPrev, gNext, gLast, gGoto, gFind, gCopy,
    gSetup, gPrint, gLoad, gSave, gCancel, gGlyphCount
};

constexpr int GlyphSize = 24;

void DrawGlyph(TCanvas* C, TGlyph G) {
    const TColor ink = TColor(0x404040), blue = TColor(0xA05020), paper = clWhite;
    C->Pen()->SetColor(ink);
    C->Pen()->SetWidth(1);
    C->Brush()->SetColor(ink);
    auto sheet = [&](int L, int T, int R, int B) {
        C->Brush()->SetColor(paper);
        C->Rectangle(L, T, R, B);
        C->Brush()->SetColor(ink);
    };
    auto tri = [&](int x, int dir) {  // an arrow head pointing left (dir -1) or right (1)
        std::vector<TPoint> p{TPoint(x, 6), TPoint(x, 18), TPoint(x + dir * 6, 12)};
        C->Brush()->SetColor(blue);
        C->Pen()->SetColor(blue);
        C->Polygon(p);
        C->Pen()->SetColor(ink);
    };
    auto bar = [&](int x) {
        C->Brush()->SetColor(blue);
        C->Pen()->SetColor(blue);
        C->Rectangle(x, 6, x + 2, 18);
        C->Pen()->SetColor(ink);
    };
    auto lens = [&](int x, int y) {
        C->Brush()->SetStyle(bsClear);
        C->Pen()->SetWidth(2);
        C->Ellipse(x, y, x + 10, y + 10);
        C->MoveTo(x + 9, y + 9);
        C->LineTo(x + 14, y + 14);
        C->Pen()->SetWidth(1);
        C->Brush()->SetStyle(bsSolid);
    };
    switch (G) {
    case gZoomFit: sheet(6, 3, 18, 21); lens(5, 6); break;
    case gZoomWidth:
        sheet(3, 5, 21, 19);
        C->MoveTo(5, 12);
        C->LineTo(19, 12);
        break;
    case gZoom100:
        sheet(6, 3, 18, 21);
        C->Pen()->SetColor(blue);
        C->Pen()->SetWidth(2);
        C->MoveTo(10, 8);
        C->LineTo(10, 17);
        C->MoveTo(14, 8);
        C->LineTo(14, 17);
        C->Pen()->SetWidth(1);
        C->Pen()->SetColor(ink);
        break;
    case gZoomPick: lens(4, 4); break;
    case gFirst: bar(7); tri(15, -1); break;
    case gPrev: tri(15, -1); break;
    case gNext: tri(9, 1); break;
    case gLast: tri(9, 1); bar(16); break;
    case gGoto: sheet(5, 3, 17, 21); tri(11, 1); break;
    case gFind: sheet(4, 2, 16, 20); lens(9, 8); break;
    case gCopy: sheet(3, 2, 14, 16); sheet(9, 7, 21, 22); break;
    case gSetup:
        sheet(4, 8, 20, 18);
        C->Brush()->SetColor(blue);
        C->Rectangle(7, 3, 17, 8);
        break;
    case gPrint:
        sheet(7, 2, 17, 9);
        C->Brush()->SetColor(TColor(0xC0C0C0));
        C->Rectangle(3, 9, 21, 18);
        sheet(7, 15, 17, 22);
        break;
    case gLoad:
        C->Brush()->SetColor(TColor(0x40C0E0));
        C->Rectangle(3, 7, 21, 20);
        C->Rectangle(3, 5, 10, 8);
        break;
    case gSave:
        C->Brush()->SetColor(blue);
        C->Rectangle(4, 4, 20, 20);
        sheet(7, 4, 17, 11);
        break;
    case gCancel:
        C->Pen()->SetColor(TColor(0x0000C0));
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

// ---- construction ------------------------------------------------------------------------------

TRpStandardPreview* TRpStandardPreview::CreatePreview(TComponent* AOwner, TRpPrinter* aRpPrinter) {
    TRpStandardPreview* w = New<TRpStandardPreview>(AOwner);
    // The report's handler of the opening may free the window, or the report with its printer:
    // then there is no window to show, or nothing to show in it.
    const TWeakRef<TRpStandardPreview> Self(w);
    try {
        w->Setup(aRpPrinter);
    } catch (...) {
        if (Self) w->Free();
        throw;
    }
    if (!Self) return nullptr;
    if (aRpPrinter && w->RpPrinter() != aRpPrinter) {
        w->Free();
        return nullptr;
    }
    return w;
}

void TRpStandardPreview::AfterConstruction() {
    BuildLayout();
    OnResize = TNotifyEvent(this, &TRpStandardPreview::FormResize);
    OnKeyDown = TKeyEvent(this, &TRpStandardPreview::FormKeyDown);
    OnCloseQuery = TCloseQueryEvent(this, &TRpStandardPreview::FormCloseQuery);
    OnClose = TCloseEvent(this, &TRpStandardPreview::FormClose);
    inherited::AfterConstruction();
}

void TRpStandardPreview::BeforeDestruction() {
    if (TRpPrinter* p = RpPrinter(); p && p->PreviewControl() == this) p->SetPreviewControl(nullptr);
    inherited::BeforeDestruction();
}

TToolButton* TRpStandardPreview::NewButton(const char* Name, int Image, const String& Hint,
                                           void (TRpStandardPreview::*Click)(TObject*)) {
    TToolButton* b = New<TToolButton>(this);
    b->SetName(QString::fromLatin1(Name));
    b->SetImageIndex(Image);
    b->SetHint(Hint);
    b->SetParent(ToolBar1);
    if (Click) b->OnClick = TNotifyEvent(this, Click);
    return b;
}

void TRpStandardPreview::NewSeparator(const char* Name) {
    TToolButton* b = New<TToolButton>(this);
    b->SetName(QString::fromLatin1(Name));
    b->SetStyle(tbsSeparator);
    b->SetWidth(8);
    b->SetParent(ToolBar1);
}

void TRpStandardPreview::BuildLayout() {
    SetName(QStringLiteral("RpStandardPreview"));
    SetCaption(QStringLiteral("Print Preview"));
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    SetShowHint(true);
    SetClientWidth(951);
    SetClientHeight(669);

    Images = New<TImageList>(this);
    Images->SetName(QStringLiteral("Images"));
    Images->SetWidth(GlyphSize);
    Images->SetHeight(GlyphSize);
    for (int g = 0; g < gGlyphCount; ++g) {
        TBitmap bmp;
        bmp.SetSize(GlyphSize, GlyphSize);
        bmp.Canvas()->Brush()->SetColor(clFuchsia);
        bmp.Canvas()->FillRect(TRect(0, 0, GlyphSize, GlyphSize));
        DrawGlyph(bmp.Canvas(), TGlyph(g));
        Images->AddMasked(&bmp, clFuchsia);
    }

    StatusBar = New<TStatusBar>(this);
    StatusBar->SetName(QStringLiteral("StatusBar"));
    StatusBar->SetParent(this);
    StatusBar->SetAlign(alBottom);
    const struct {
        int Width;
        const char* Text;
    } panels[] = {{60, "0%"}, {120, "Page"}, {120, "Zoom"}, {50, "Report"}};
    for (const auto& p : panels) {
        TStatusPanel* sp = StatusBar->Panels()->Add();
        sp->SetWidth(p.Width);
        sp->SetText(QString::fromLatin1(p.Text));
    }
    StatusBar->Panels()->Items(0)->SetAlignment(taRightJustify);

    ToolBar1 = New<TToolBar>(this);
    ToolBar1->SetName(QStringLiteral("ToolBar1"));
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetHeight(38);
    ToolBar1->SetButtonWidth(32);
    ToolBar1->SetButtonHeight(32);
    ToolBar1->SetImages(Images);
    ZoomFit = NewButton("ZoomFit", gZoomFit, QStringLiteral("Zoom to fit"), &TRpStandardPreview::ZoomToFitClick);
    ZoomToWidth = NewButton("ZoomToWidth", gZoomWidth, QStringLiteral("Zoom to width"), &TRpStandardPreview::ZoomToWidthClick);
    Zoom100 = NewButton("Zoom100", gZoom100, QStringLiteral("100% Size"), &TRpStandardPreview::ZoomTo100Click);
    for (TToolButton* b : {ZoomFit, ZoomToWidth, Zoom100}) {
        b->SetStyle(tbsCheck);
        b->SetGrouped(true);
    }
    ZoomPickButton = NewButton("ZoomPickButton", gZoomPick, QStringLiteral("Set Display Zoom"), &TRpStandardPreview::ZoomPickButtonClick);
    NewSeparator("ToolButton1");
    FirstPage = NewButton("FirstPage", gFirst, QStringLiteral("First page"), &TRpStandardPreview::FirstPageClick);
    PreviousPage = NewButton("PreviousPage", gPrev, QStringLiteral("Previous page"), &TRpStandardPreview::PrevPageClick);
    nextPage = NewButton("nextPage", gNext, QStringLiteral("Next page"), &TRpStandardPreview::NextPageClick);
    LastPage = NewButton("LastPage", gLast, QStringLiteral("Last page"), &TRpStandardPreview::LastPageClick);
    NewSeparator("ToolButton2");
    GotoPageButton = NewButton("GotoPageButton", gGoto, QStringLiteral("Select a Page"), &TRpStandardPreview::GotoPageButtonClick);
    FindButton = NewButton("FindButton", gFind, QStringLiteral("Search for Text"), &TRpStandardPreview::FindButtonClick);
    NewSeparator("ToolButton3");
    copybutton = NewButton("copybutton", gCopy, QStringLiteral("Copy page to clipboard"), &TRpStandardPreview::copybuttonClick);
    PrintSetup = NewButton("PrintSetup", gSetup, QStringLiteral("Printer setup"), &TRpStandardPreview::PrintSetupClick);
    Print = NewButton("Print", gPrint, QStringLiteral("Print"), &TRpStandardPreview::PrintClick);
    LoadReport = NewButton("LoadReport", gLoad, QStringLiteral("Load report"), &TRpStandardPreview::LoadClick);
    SaveReport = NewButton("SaveReport", gSave, QStringLiteral("Save report"), &TRpStandardPreview::SaveClick);
    NewSeparator("ToolButton4");
    CancelButton = NewButton("CancelButton", gCancel, QStringLiteral("Cancel the report"), &TRpStandardPreview::CancelButtonClick);
    for (TToolButton* b : {FirstPage, PreviousPage, nextPage, LastPage, GotoPageButton, FindButton, copybutton,
                           PrintSetup, Print, LoadReport, SaveReport, CancelButton})
        b->SetEnabled(false);
    ToolBar1->ArrangeButtons();
    ExitButton = New<TSpeedButton>(this);
    ExitButton->SetName(QStringLiteral("ExitButton"));
    ExitButton->SetFlat(true);
    ExitButton->SetCaption(QStringLiteral("&Close"));
    ExitButton->SetHint(QStringLiteral("Close Preview"));
    ExitButton->Font()->SetName(QStringLiteral("Arial"));
    ExitButton->Font()->SetHeight(-15);
    ExitButton->OnClick = TNotifyEvent(this, &TRpStandardPreview::ExitClick);
    {
        const TControl* last = CancelButton;
        ExitButton->SetBounds(last->Left() + last->Width() + 4, last->Top(), 67, last->Height());
    }
    ExitButton->SetParent(ToolBar1);

    Tabs = New<TPageControl>(this);
    Tabs->SetName(QStringLiteral("Tabs"));
    Tabs->SetParent(this);
    Tabs->SetAlign(alLeft);
    Tabs->SetWidth(193);
    TabThumbs = New<TTabSheet>(this);
    TabThumbs->SetName(QStringLiteral("TabThumbs"));
    TabThumbs->SetPageControl(Tabs);
    TabThumbs->SetCaption(QStringLiteral("ThumbNails"));
    ThumbGrid = New<TDrawGrid>(this);
    ThumbGrid->SetName(QStringLiteral("ThumbGrid"));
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
    ThumbGrid->OnDrawCell = TDrawCellEvent(this, &TRpStandardPreview::ThumbGridDrawCell);
    ThumbGrid->OnSelectCell = TSelectCellEvent(this, &TRpStandardPreview::ThumbGridSelectCell);
    ThumbGrid->OnResize = TNotifyEvent(this, &TRpStandardPreview::ResizeThumb);
    TabSearchResult = New<TTabSheet>(this);
    TabSearchResult->SetName(QStringLiteral("TabSearchResult"));
    TabSearchResult->SetPageControl(Tabs);
    TabSearchResult->SetCaption(QStringLiteral("Search Results"));
    GroupBox1 = New<TGroupBox>(this);
    GroupBox1->SetName(QStringLiteral("GroupBox1"));
    GroupBox1->SetParent(TabSearchResult);
    GroupBox1->SetAlign(alClient);
    GroupBox1->SetCaption(QStringLiteral("Search Text"));
    SearchTextLabel = New<TLabel>(this);
    SearchTextLabel->SetName(QStringLiteral("SearchTextLabel"));
    SearchTextLabel->SetParent(GroupBox1);
    SearchTextLabel->SetAlign(alTop);
    SearchTextLabel->SetCaption(String());
    SearchResultBox = New<TListBox>(this);
    SearchResultBox->SetName(QStringLiteral("SearchResultBox"));
    SearchResultBox->SetParent(GroupBox1);
    SearchResultBox->SetAlign(alClient);
    SearchResultBox->SetEnabled(false);
    SearchResultBox->OnClick = TNotifyEvent(this, &TRpStandardPreview::SearchResultBoxClick);
    Tabs->SetActivePage(TabThumbs);

    Splitter1 = New<TSplitter>(this);
    Splitter1->SetName(QStringLiteral("Splitter1"));
    Splitter1->SetParent(this);
    Splitter1->SetAlign(alLeft);
    Splitter1->SetLeft(Tabs->Width() + 1);

    RpPreview = New<TRpPreview>(this);
    RpPreview->SetName(QStringLiteral("RpPreview"));
    RpPreview->SetParent(this);
    RpPreview->SetAlign(alClient);
    RpPreview->SetColor(clAppWorkSpace);
    RpPreview->OnPageAvailable = TRpPageAvailableEvent(this, &TRpStandardPreview::RpPreviewPageAvailable);
    RpPreview->OnProgressUpdate = TRpProgressUpdateEvent(this, &TRpStandardPreview::RpPreviewProgressUpdate);
    // The wheel pages through the document as the arrow keys do.
    RpPreview->OnMouseWheel = TMouseWheelEvent(this, &TRpStandardPreview::RpPreviewMouseWheel);
    // Clicks and moves over the page reach the report's link handler.
    RpPreview->OnMouseDown = TMouseEvent(this, &TRpStandardPreview::RpPreviewMouseDown);
    RpPreview->OnMouseMove = TMouseMoveEvent(this, &TRpStandardPreview::RpPreviewMouseMove);

    Zoommenu = New<TPopupMenu>(this);
    Zoommenu->SetName(QStringLiteral("Zoommenu"));
    for (int z = 50; z <= 200; z += 10) {
        TMenuItem* m = New<TMenuItem>(this);
        m->SetName(QStringLiteral("N%1").arg(z));
        m->SetCaption(QStringLiteral("%1%").arg(z));
        m->OnClick = TNotifyEvent(this, &TRpStandardPreview::N50Click);
        Zoommenu->Items()->Add(m);
    }
}

void TRpStandardPreview::Setup(TRpPrinter* aRpPrinter) {
    pageSelected = false;
    RpPreview->SetRpPrinter(aRpPrinter);
    udpifact = aRpPrinter ? double(aRpPrinter->CurrentScreenDPI()) : 1.0;
    int designZoom = 100;
    FPreviewReport = aRpPrinter ? dynamic_cast<TCustomRpReport*>(aRpPrinter->ParentReport()) : nullptr;
    if (TCustomRpReport* r = FPreviewReport) {
        FPreviewTitle = r->ReportTitle();
        FReportOrientation = r->Page()->Orientation();
        designZoom = r->Zoom();
        if (r->PreviewController()) {
            SetupFromController();
        } else {
            SetFormStyle(r->PrevFormStyle);
            ShowThumbs = r->PrevShowThumbs;
            ShowSearch = r->PrevShowSearch;
            InitZoom = r->PrevInitialZoom;
            SetWindowState(r->PreviewInitialState);
            if (r->PreviewInitialState != wsMaximized)
                SetBounds(r->PreviewLeft, r->PreviewTop, r->PreviewWidth(), r->PreviewHeight());
        }
        const TWeakRef<TRpStandardPreview> Self(this);
        RaiseEvent(spOpen, String());
        if (!Self || RpPreview->RpPrinter() != aRpPrinter) return;
    } else {
        SetWindowState(wsMaximized);
        ShowThumbs = true;
        ShowSearch = true;
        FReportOrientation = aRpPrinter ? aRpPrinter->Orientation() : poPortrait;
    }
    if (aRpPrinter) {
        aRpPrinter->SetOrientation(FReportOrientation);
        if (!aRpPrinter->Title().isEmpty()) SetCaption(QStringLiteral("Report Preview : ") + aRpPrinter->Title());
        else SetCaption(QStringLiteral("Report Preview : "));
    }
    LastProgress = 0;
    ThumbGrid->SetRowCount(1);
    const bool side = ShowThumbs || ShowSearch;
    Tabs->SetVisible(side);
    Splitter1->SetVisible(side);
    try {
        if (side && aRpPrinter && aRpPrinter->PageCount() > 0) ThumbGrid->SetRowCount(aRpPrinter->PageCount());
        TabThumbs->SetTabVisible(ShowThumbs);
        FindButton->SetVisible(ShowSearch && FindButton->Visible());
        if (!ShowSearch) TabSearchResult->SetTabVisible(false);
        if (!ShowThumbs && ShowSearch) Tabs->SetActivePage(TabSearchResult);
    } catch (const Exception&) {
    }
    switch (InitZoom) {
    case rpZoomToFit:
        RpPreview->ZoomToFit();
        ZoomFit->SetDown(true);
        break;
    case rpZoomToWidth:
        RpPreview->ZoomToWidth();
        ZoomToWidth->SetDown(true);
        break;
    default:
        RpPreview->SetZoom(designZoom);
        RpPreview->UpdateZoom();
        Zoom100->SetDown(true);
        break;
    }
    ResizeThumb();
    if (aRpPrinter && aRpPrinter->Status() == mpFinished) RpPreviewPageAvailable(RpPreview, aRpPrinter->PageCount());
    if (aRpPrinter) aRpPrinter->SetPreviewControl(this);
}

void TRpStandardPreview::SetupFromController() {
    TCustomRpReport* r = FPreviewReport;
    TRpPreviewController* c = r ? r->PreviewController() : nullptr;
    if (!c) return;
    SetFormStyle(c->PrevWindowStyle);
    ShowThumbs = c->ShowThumbs;
    ShowSearch = c->ShowFindButton;
    InitZoom = c->PrevInitZoom;
    SetWindowState(c->PrevInitState);
    if (c->PrevInitState != wsMaximized) SetBounds(c->PrevInitLeft, c->PrevInitTop, c->prevInitWidth, c->prevInitHeight);
    LoadReport->SetVisible(c->ShowLoadReportButton);
    SaveReport->SetVisible(c->ShowSaveReportButton);
    CancelButton->SetVisible(c->ShowCancelButton);
    Print->SetVisible(c->ShowPrintButton);
    PrintSetup->SetVisible(c->ShowPrintSetupButton);
    FindButton->SetVisible(c->ShowFindButton);
    GotoPageButton->SetVisible(c->ShowGotoButton);
    ZoomPickButton->SetVisible(c->ShowZoomPickButton);
    Zoom100->SetVisible(c->ShowZoom100Button);
    ZoomFit->SetVisible(c->ShowZoomFitButton);
    ZoomToWidth->SetVisible(c->ShowZoomToWidthButton);
    FirstPage->SetVisible(c->ShowFirstButton);
    PreviousPage->SetVisible(c->ShowPrevButton);
    nextPage->SetVisible(c->ShowNextButton);
    LastPage->SetVisible(c->ShowLastButton);
    copybutton->SetVisible(c->ShowCopyButton);
    TBorderIcons icons = BorderIcons();
    if (!c->ShowMinimise) icons.Exclude(biMinimize);
    if (!c->ShowMaximise) icons.Exclude(biMaximize);
    if (!c->ShowSysMenu) icons.Exclude(biSystemMenu);
    SetBorderIcons(icons);
    ToolBar1->ArrangeButtons();
}

void TRpStandardPreview::Show() {
    TForm::Show();
    UpdateInfo();
}

TRpPrinter* TRpStandardPreview::RpPrinter() const { return RpPreview ? RpPreview->RpPrinter() : nullptr; }

bool TRpStandardPreview::DocumentFinished() const {
    TRpPrinter* p = RpPrinter();
    return p && p->Status() == mpFinished;
}

bool TRpStandardPreview::DocumentBusy() const {
    TRpPrinter* p = RpPrinter();
    return p && p->Status() == mpBusy;
}

TRpLinkPage* TRpStandardPreview::MouseLinkPage(int X, int Y, double& PageX, double& PageY) const {
    TCustomRpReport* r = FPreviewReport;
    if (!r || !r->UsePreviewLinks() || !r->onStandPrevMouseEvent || !r->PageLinkInfoList()) return nullptr;
    // A run in a thread of its own adds to the link list meanwhile: the list is read once it is over.
    if (r->RunningInBackground()) return nullptr;
    // The list is of the report's last run: a window that still shows an earlier document of the
    // report (run again since) has no links for its pages.
    if (!r->ParentComposite && r->RpPrinter() != RpPrinter()) return nullptr;
    // Nor has a page file loaded into the window: its pages are not the run's.
    if (FPagesLoaded) return nullptr;
    const double scale = RpPreview->Zoom() * udpifact;
    if (scale <= 0) return nullptr;
    PageX = std::round(X * 100.0 / scale);
    PageY = std::round(Y * 100.0 / scale);
    return r->PageLinkInfoList()->getPageRec(RpPreview->PageNumber());
}

void TRpStandardPreview::RpPreviewMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    double px = 0, py = 0;
    if (TRpLinkPage* page = MouseLinkPage(X, Y, px, py))
        if (TPageItemRec* item = page->HitTest(px, py)) FPreviewReport->onStandPrevMouseEvent(this, meMouseClick, item);
}

void TRpStandardPreview::RpPreviewMouseMove(TObject*, TShiftState, int X, int Y) {
    double px = 0, py = 0;
    if (TRpLinkPage* page = MouseLinkPage(X, Y, px, py)) {
        TPageItemRec* item = page->HitTest(px, py);
        FPreviewReport->onStandPrevMouseEvent(this, item ? meMouseOver : meMouseOut, item);
    }
}

// The handler may free the window (or its form): it answers into a flag of its own, and a window
// gone counts as handled, so the command it stands for does nothing more.
bool TRpStandardPreview::RaiseEvent(TStandPrevEventType Type, const String& Name) {
    FPreviewEventHandled = false;
    if (!FPreviewReport || !FPreviewReport->OnStandPrevEvent) return false;
    const TWeakRef<TRpStandardPreview> Self(this);
    bool Handled = false;
    FPreviewReport->OnStandPrevEvent(this, Type, Name, Handled);
    if (!Self) return true;
    FPreviewEventHandled = Handled;
    return Handled;
}

// ---- status and navigation ---------------------------------------------------------------------

void TRpStandardPreview::ShowZoomInStatus() {
    StatusBar->Panels()->Items(2)->SetText(QStringLiteral("Zoom ") + QString::number(RpPreview->Zoom()) + QStringLiteral("%"));
}

void TRpStandardPreview::UpdateInfo() {
    if (TRpPrinter* p = RpPrinter())
        StatusBar->Panels()->Items(1)->SetText(QStringLiteral("Page %1 of %2").arg(RpPreview->PageNumber()).arg(p->PageCount()));
    const String Error = RpPrinter() ? RpPrinter()->RunError() : String();
    StatusBar->Panels()->Items(3)->SetText(Error.isEmpty() ? FPreviewTitle
                                                           : QStringLiteral("The document is incomplete: ") + Error);
    ShowZoomInStatus();
}

void TRpStandardPreview::SelectPage(int PageNumber) {
    try {
        RpPreview->SetPageNumber(PageNumber);
        UpdateInfo();
        TRpPrinter* p = RpPrinter();
        if (p && PageNumber >= 1 && PageNumber <= p->PageCount() && PageNumber <= ThumbGrid->RowCount()) {
            FSelectingThumb = true;
            try {
                ThumbGrid->SetRow(PageNumber - 1);
            } catch (...) {
                FSelectingThumb = false;
                throw;
            }
            FSelectingThumb = false;
        }
    } catch (const Exception&) {
    }
}

void TRpStandardPreview::FirstPageClick(TObject*) { SelectPage(1); }
void TRpStandardPreview::PrevPageClick(TObject*) { SelectPage(RpPreview->PageNumber() - 1); }
void TRpStandardPreview::NextPageClick(TObject*) { SelectPage(RpPreview->PageNumber() + 1); }

void TRpStandardPreview::LastPageClick(TObject*) {
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    // While the document grows, its last page is still being drawn.
    SelectPage(p->Status() == mpFinished ? p->PageCount() : p->PageCount() - 1);
}

void TRpStandardPreview::GotoPageButtonClick(TObject*) {
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    const int count = p->PageCount();
    // The box runs a message loop of its own: the window may have gone meanwhile, with the form
    // that holds it.
    const TWeakRef<TRpStandardPreview> Self(this);
    const String answer = InputBox(QStringLiteral("Select a page from 1 to %1").arg(count), QStringLiteral("Enter page number"),
                                   QString::number(RpPreview->PageNumber()));
    if (!Self) return;
    bool ok = false;
    int page = answer.trimmed().toInt(&ok);
    if (!ok || page < 1 || page > count) page = 1;
    SelectPage(page);
}

void TRpStandardPreview::ExitClick(TObject*) { Close(); }

// The window's size settles first (the messages waiting are handled): the window may be freed
// meanwhile, with the form that owns it. Answers whether it is still there.
bool TRpStandardPreview::SettleBeforeZoom() {
    const TWeakRef<TRpStandardPreview> Self(this);
    if (Application) Application->ProcessMessages();
    return Self;
}

void TRpStandardPreview::ZoomToFitClick(TObject*) {
    if (!SettleBeforeZoom()) return;
    RpPreview->ZoomToFit();
    ZoomFit->SetDown(true);
    ShowZoomInStatus();
}

void TRpStandardPreview::ZoomToWidthClick(TObject*) {
    if (!SettleBeforeZoom()) return;
    RpPreview->ZoomToWidth();
    ZoomToWidth->SetDown(true);
    ShowZoomInStatus();
}

void TRpStandardPreview::ZoomTo100Click(TObject*) {
    if (!SettleBeforeZoom()) return;
    RpPreview->SetZoom(100);
    Zoom100->SetDown(true);
    ShowZoomInStatus();
}

void TRpStandardPreview::ZoomPickButtonClick(TObject*) {
    const TPoint at = ZoomPickButton->ClientToScreen(TPoint(ZoomPickButton->Width() / 2, ZoomPickButton->Height() / 2));
    Zoommenu->Popup(at.X, at.Y);
}

void TRpStandardPreview::N50Click(TObject* Sender) {
    auto* item = dynamic_cast<TComponent*>(Sender);
    if (!item) return;
    bool ok = false;
    const int z = item->Name().mid(1).toInt(&ok);
    if (!ok) return;
    RpPreview->SetZoom(z);
    ShowZoomInStatus();
}

void TRpStandardPreview::FormResize(TObject*) {
    if (!RpPreview) return;
    RpPreview->UpdateZoom();
    ShowZoomInStatus();
}

void TRpStandardPreview::RpPreviewMouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool& Handled) {
    Word key = WheelDelta <= 0 ? VK_DOWN : VK_UP;
    FormKeyDown(this, key, TShiftState());
    Handled = true;
}

void TRpStandardPreview::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        // Escape stops a search under way; otherwise it closes the window.
        if (FSearching) {
            FSearchCancelled = true;
            Key = 0;
        } else {
            Close();
        }
        return;
    }
    if (ThumbGrid->Focused()) return;
    const bool ctrlOnly = Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
    TControlScrollBar* v = RpPreview->VertScrollBar();
    const int extent = v->Range() - RpPreview->Height();
    switch (Key) {
    case VK_PRIOR:
        if (ctrlOnly) FirstPageClick(this);
        else PrevPageClick(this);
        break;
    case VK_NEXT:
        if (ctrlOnly) LastPageClick(this);
        else NextPageClick(this);
        break;
    case VK_END: LastPageClick(this); break;
    case VK_HOME: FirstPageClick(this); break;
    case VK_UP:
        if (v->Position() - v->Increment() <= 0) {
            const int page = RpPreview->PageNumber();
            if (page > 1) {
                PrevPageClick(this);
                v->SetPosition(v->Range() - RpPreview->Height() - v->Increment());
            } else {
                v->SetPosition(0);
            }
        } else {
            v->SetPosition(v->Position() - v->Increment());
        }
        break;
    case VK_DOWN:
        if (v->Position() + v->Increment() < extent) v->SetPosition(v->Position() + v->Increment());
        else NextPageClick(this);
        break;
    default: return;
    }
    Key = 0;
}

// ---- pages as they come ------------------------------------------------------------------------

void TRpStandardPreview::RpPreviewPageAvailable(TObject*, int PageNum) {
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    // A composite report names its first report as the document's report once it has its reports
    // (after the window opened): its commands go through that report to the composite.
    if (!FPreviewReport) FPreviewReport = dynamic_cast<TCustomRpReport*>(p->ParentReport());
    DropStaleSearch();
    CancelButton->SetEnabled(true);
    UpdateInfo();
    ThumbGrid->SetRowCount(std::max(1, p->PageCount()));
    // Only the thumbnails of the pages that came since are new; the others' pictures are kept.
    const int available = p->AvailablePages();
    TThumbCache& thumbs = *FThumbs;
    // A printer that began another document since has other pages under the same numbers.
    const bool sameDocument = thumbs.Printer == p && thumbs.Document == p->DocumentSerial();
    if (!sameDocument || available < thumbs.Shown || (p->Status() == mpFinished && !thumbs.Finished)) {
        if (sameDocument && available >= thumbs.Shown) thumbs.Redo();
        else thumbs.Clear();
        thumbs.Printer = p;
        thumbs.Document = p->DocumentSerial();
        thumbs.Finished = p->Status() == mpFinished;
        ThumbGrid->Invalidate();
    } else {
        const int first = std::max(thumbs.Shown + 1, ThumbGrid->TopRow() + 1);
        const int last = std::min(available, ThumbGrid->TopRow() + ThumbGrid->VisibleRowCount() + 1);
        for (int page = first; page <= last; ++page) {
            const TRect cell = ThumbGrid->CellRect(0, page - 1);
            if (!cell.IsEmpty()) ThumbGrid->Handle()->update(cell.ToQRect());
        }
    }
    thumbs.Shown = available;
    if (!pageSelected && p->PageCount() > 0 && PageNum > 0) {
        pageSelected = true;
        SelectPage(1);
    }
    if (p->PageCount() > 0 && !FirstPage->Enabled()) {
        for (TToolButton* b : {FirstPage, nextPage, PreviousPage, LastPage, copybutton, ZoomPickButton}) b->SetEnabled(true);
    }
    if (p->Status() == mpFinished) {
        for (TToolButton* b : {PrintSetup, Print, SaveReport, LoadReport, FindButton, GotoPageButton}) b->SetEnabled(true);
        CancelButton->SetEnabled(false);
    }
    if (FPreviewReport && FPreviewReport->PagesInPreview != 0 && FPreviewReport->PagesInPreview == p->PageCount())
        FPreviewReport->UserCancel = true;
}

void TRpStandardPreview::RpPreviewProgressUpdate(TObject*, int Progress) {
    if (Progress < LastProgress + 5) return;
    StatusBar->Panels()->Items(0)->SetText(QString::number(Progress) + QStringLiteral("%"));
    LastProgress = Progress;
}

// ---- thumbnails --------------------------------------------------------------------------------

void TRpStandardPreview::ResizeThumb(TObject*) {
    TRpPrinter* p = RpPrinter();
    {
        // Measured on a bitmap: the grid's canvas draws only while the grid paints.
        TBitmap probe;
        probe.SetSize(1, 1);
        probe.Canvas()->Font()->Assign(ThumbGrid->Font());
        ThumbFontHeight = probe.Canvas()->TextHeight(QStringLiteral("P"));
    }
    const int colWidth = std::max(8, ThumbGrid->Width() - 4);
    ThumbGrid->SetDefaultColWidth(colWidth);
    ThumbDrawWidth = colWidth - 20;
    Extended pageHeight = ThumbDrawWidth * 297.0L / 210.0L;
    if (p && p->PaperWidth() > 0 && p->PaperLength() > 0) {
        pageHeight = FReportOrientation == poLandscape ? Extended(ThumbDrawWidth) / p->PaperLength() * p->PaperWidth()
                                                       : Extended(ThumbDrawWidth) / p->PaperWidth() * p->PaperLength();
    }
    ThumbDrawHeight = std::max(8, static_cast<int>(Round(pageHeight - ThumbFontHeight)));
    ThumbGrid->SetDefaultRowHeight(ThumbDrawHeight);
    ThumbLeftMargin = static_cast<int>(Round((colWidth - ThumbDrawWidth) / 2.0L));
    ThumbTopMargin = 0;
    // the pictures are of the old size
    FThumbs->Clear();
    FThumbs->Printer = nullptr;
}

void TRpStandardPreview::ThumbGridDrawCell(TObject*, int, int ARow, TRect Rect, TGridDrawState) {
    TCanvas* c = ThumbGrid->Canvas();
    c->Brush()->SetColor(clAppWorkSpace);
    c->FillRect(Rect);
    const TRect area(Rect.Left + ThumbLeftMargin, Rect.Top + 10, Rect.Right - 30, Rect.Bottom - 10);
    if (const QImage* picture = Thumbnail(ARow + 1, area.Width(), area.Height())) {
        TBitmap shown;
        shown.SetImage(*picture);
        c->Draw(area.Left, area.Top, &shown);
    }
    c->Brush()->SetColor(clBtnFace);
    c->Pen()->SetColor(clBlack);
    const int oldMode = SetBkMode(c->Handle(), TRANSPARENT);
    c->TextOut(Rect.Left, Rect.Top, QString::number(ARow + 1));
    SetBkMode(c->Handle(), oldMode);
}

const QImage* TRpStandardPreview::Thumbnail(int Page, int Width, int Height) {
    TRpPrinter* p = RpPrinter();
    if (!p || Page < 1 || Page > p->AvailablePages() || Width <= 0 || Height <= 0) return nullptr;
    TThumbCache& thumbs = *FThumbs;
    if (thumbs.Printer != p || thumbs.Document != p->DocumentSerial()) {
        thumbs.Clear();
        thumbs.Printer = p;
        thumbs.Document = p->DocumentSerial();
        thumbs.Finished = p->Status() == mpFinished;
    }
    if (static_cast<std::size_t>(Page) <= thumbs.Pages.size()) {
        const QImage& kept = thumbs.Pages[static_cast<std::size_t>(Page - 1)];
        if (!kept.isNull() && kept.width() == Width && kept.height() == Height) return &kept;
    }
    // A paint that would render every visible page at once (the document's last pass, a jump
    // through the list) would hold the window as long: past the pass's share the cell shows its
    // earlier picture, and the grid is painted again once the event loop has run.
    if (!thumbs.Rendering.isValid()) {
        thumbs.Rendering.start();
        QTimer::singleShot(1, &thumbs.PassEnd, [this] {
            TThumbCache& t = *FThumbs;
            t.Rendering.invalidate();
            if (t.Deferred) {
                t.Deferred = false;
                ThumbGrid->Invalidate();
            }
        });
    } else if (thumbs.Rendering.elapsed() >= TThumbCache::RenderBudgetMs) {
        thumbs.Deferred = true;
        return thumbs.EarlierPicture(Page, Width, Height);
    }
    TOwned<TMetafile> page(p->GetPage(Page));
    if (!page) return nullptr;
    // the page as the grid's cell showed it, on the cell's background, clipped to the sheet
    TBitmap picture;
    picture.SetSize(Width, Height);
    TCanvas* c = picture.Canvas();
    c->Brush()->SetColor(clAppWorkSpace);
    c->FillRect(TRect(0, 0, Width, Height));
    ClipPagePainting = true;
    try {
        PaintPage(page.get(), c, TRect(0, 0, Width, Height), true);
    } catch (...) {
        ClipPagePainting = false;
        throw;
    }
    ClipPagePainting = false;
    return &thumbs.Keep(Page, picture.Image());
}

bool TRpStandardPreview::ThumbnailsPending() const { return FThumbs->Deferred || FThumbs->Rendering.isValid(); }

void TRpStandardPreview::ThumbGridSelectCell(TObject*, int, int ARow, bool& CanSelect) {
    CanSelect = true;
    if (FSelectingThumb) return;
    if (ARow + 1 != RpPreview->PageNumber()) SelectPage(ARow + 1);
    UpdateInfo();
}

// ---- closing -----------------------------------------------------------------------------------

void TRpStandardPreview::FormCloseQuery(TObject*, bool& CanClose) {
    TRpPrinter* p = RpPrinter();
    if ((FPreviewReport && FPreviewReport->Exporting()) || (p && p->Status() == mpBusy)) {
        ShowMessage(QStringLiteral("The report is still executing"));
        CanClose = false;
    }
}

void TRpStandardPreview::FormClose(TObject*, TCloseAction& Action) {
    if (DocumentBusy() || !ExitButton->Enabled()) {
        Action = caNone;
        return;
    }
    // The report's handlers, and the messages handled here, may free the form that holds the
    // window: the close ends where the window went, and the caller is told to do nothing more.
    const TWeakRef<TRpStandardPreview> Self(this);
    Action = caNone;
    RaiseEvent(spClose, String());
    if (!Self) return;
    if (TRpPrinter* p = RpPrinter()) {
        if (p->PreviewControl() == this) p->SetPreviewControl(nullptr);
        // The master (the report) lets go of the document, which may free the printer.
        p->ClosePreview(this);
        if (!Self) return;
        RpPreview->SetRpPrinter(nullptr);
    }
    if (Application) Application->ProcessMessages();
    if (Self) Action = caFree;
}

// ---- the commands ------------------------------------------------------------------------------

bool TRpStandardPreview::GetTextSearch(bool& MatchCase, String& Text) {
    TOwned<TSearchDlg> dlg = NewOwned<TSearchDlg>(nullptr);
    dlg->ShowModal();
    if (dlg->cancel) return false;
    MatchCase = dlg->GetCase();
    Text = dlg->GetSearchText();
    return true;
}

void TRpStandardPreview::FindButtonClick(TObject*) {
    TRpPrinter* p = RpPrinter();
    if (FSearching || !p || p->Status() == mpBusy) return;
    bool matchCase = false;
    String text;
    // The dialog runs a message loop of its own: the window may have gone meanwhile (with the
    // form that holds it), or the document's printer with its report, and then there are no
    // pages to search.
    const TWeakRef<TRpStandardPreview> Self(this);
    const bool Asked = GetTextSearch(matchCase, text);
    if (!Self) return;
    if (Asked && (p = RpPrinter()) != nullptr) {
        SearchResultBox->SetEnabled(true);
        SearchTextLabel->SetCaption(text);
        SearchResultBox->Items()->Clear();
        FSearchedPrinter = p;
        FSearchedDocument = p->DocumentSerial();
        // A long document takes a while: the status bar shows how far the search got, the window
        // keeps handling messages between pages, and Cancel or Escape stops the search with the
        // pages found so far. The commands that would change or print the pages wait meanwhile.
        struct TButtonState {
            TToolButton* Button;
            bool Enabled;
        } held[] = {{FindButton, FindButton->Enabled()}, {LoadReport, LoadReport->Enabled()},
                    {Print, Print->Enabled()},           {PrintSetup, PrintSetup->Enabled()},
                    {SaveReport, SaveReport->Enabled()}, {CancelButton, CancelButton->Enabled()}};
        for (const TButtonState& h : held) h.Button->SetEnabled(h.Button == CancelButton);
        const String progressText = StatusBar->Panels()->Items(0)->Text();
        FSearching = true;
        FSearchCancelled = false;
        auto restore = [&] {
            for (const TButtonState& h : held) h.Button->SetEnabled(h.Enabled);
            StatusBar->Panels()->Items(0)->SetText(progressText);
            FSearching = false;
        };
        try {
            int shown = -1;
            for (int i = 1; i <= p->PageCount() && !FSearchCancelled; ++i) {
                const int percent = int(qint64(i - 1) * 100 / p->PageCount());
                if (percent != shown) {
                    StatusBar->Panels()->Items(0)->SetText(QString::number(percent) + QStringLiteral("%"));
                    shown = percent;
                }
                if (Application) Application->ProcessMessages();
                // The window, or the document with its report, may have gone meanwhile.
                if (!Self) return;
                if (RpPrinter() != p) break;
                TOwned<TMetafile> page(p->GetPage(i));
                if (page && SearchPageText(text, page.get(), matchCase))
                    SearchResultBox->Items()->AddObject(QStringLiteral("Page %1").arg(i),
                                                        reinterpret_cast<TObject*>(static_cast<std::intptr_t>(i)));
            }
        } catch (...) {
            if (Self) restore();
            throw;
        }
        restore();
        if (SearchResultBox->Items()->Count() == 0) {
            SearchResultBox->Items()->Add(QStringLiteral("No matching text"));
            SearchResultBox->SetEnabled(false);
        }
    }
    Tabs->SetActivePage(TabSearchResult);
}

bool TRpStandardPreview::DropStaleSearch() {
    if (SearchResultBox->Items()->Count() == 0) return false;
    const TRpPrinter* p = RpPrinter();
    if (p && p == FSearchedPrinter && p->DocumentSerial() == FSearchedDocument) return false;
    SearchResultBox->Items()->Clear();
    SearchResultBox->SetEnabled(false);
    SearchTextLabel->SetCaption(String());
    return true;
}

void TRpStandardPreview::SearchResultBoxClick(TObject*) {
    // A result of a document shown before names a page of another one.
    if (DropStaleSearch()) return;
    const int i = SearchResultBox->ItemIndex();
    int page = 1;
    if (i >= 0) {
        const auto v = reinterpret_cast<std::intptr_t>(SearchResultBox->Items()->Objects(i));
        if (v > 0) page = static_cast<int>(v);
    }
    SelectPage(page);
}

void TRpStandardPreview::copybuttonClick(TObject*) {
    if (RaiseEvent(spCopy, QStringLiteral("Copy"))) return;
    TMetafile* page = RpPreview->PreviewImage()->Metafile();
    if (!page) return;
    TClipboard* clip = Clipboard();
    clip->Open();
    try {
        clip->SetAsHandle(RegisterClipboardFormat(QStringLiteral("Enhanced Metafile")), page->Data());
        TBitmap bmp;
        bmp.SetSize(page->Width(), page->Height());
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(TRect(0, 0, page->Width(), page->Height()));
        bmp.Canvas()->StretchDraw(TRect(0, 0, page->Width(), page->Height()), page);
        clip->Assign(&bmp);
    } catch (...) {
        clip->Close();
        throw;
    }
    clip->Close();
}

void TRpStandardPreview::PrintClick(TObject*) {
    // The print handles messages between pages: a click that comes meanwhile (a double click on
    // Print) would abort the job under way and print again, and printer setup or loading would
    // change the device or the pages under it. Those commands wait until the print is done.
    if (FPrinting) return;
    FPrinting = true;
    struct TButtonState {
        TToolButton* Button;
        bool Enabled;
    } held[] = {{Print, Print->Enabled()}, {PrintSetup, PrintSetup->Enabled()}, {LoadReport, LoadReport->Enabled()}};
    for (const TButtonState& h : held) h.Button->SetEnabled(false);
    ExitButton->SetEnabled(false);
    // The print lets the window system in: the window may be freed meanwhile (with the form
    // that owns it), and the report with it or by one of its own events.
    const TWeakRef<TRpStandardPreview> Self(this);
    auto restore = [&] {
        if (!Self) return;
        for (const TButtonState& h : held) h.Button->SetEnabled(h.Enabled);
        ExitButton->SetEnabled(true);
        FPrinting = false;
    };
    try {
        if (!RaiseEvent(spPrint, QStringLiteral("Print"))) {
            auto* report = dynamic_cast<TRpReport*>(FPreviewReport.Get());
            // Pages loaded from a file are the window's own: they print themselves, whatever a
            // report made since did to the process-wide flag.
            if (!PrintFromPagesFlag && !FPagesLoaded && report) {
                const TWeakRef<TCustomRpReport> Printed(report);
                report->Print();
                if (Self && Printed && !RpPreview->RpPrinter() && report->RpPrinter())
                    RpPreview->SetRpPrinter(report->RpPrinter());
            } else if (TRpPrinter* p = RpPrinter()) {
                p->Print();
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TRpStandardPreview::PrintSetupClick(TObject*) {
    if (RaiseEvent(spPrintSetup, QStringLiteral("PrintSetup"))) return;
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    ::Printer()->Refresh();
    TCustomRpReport* r = FPreviewReport;
    if (!r) return;
    const TWeakRef<TRpStandardPreview> Self(this);
    r->PrinterSetup();
    // The dialog runs a message loop of its own: the window may have gone meanwhile (with the
    // form that holds it), or the report with the document's printer.
    if (!Self || FPreviewReport.Get() != r || !(p = RpPrinter())) return;
    if (r->Tag() == 1) return;
    // The chosen printer's settings are read through the report's printer-settings handler, which
    // may free the window, the report or both: the command ends there.
    try {
        p->SetPrinterIndex(r->ReportPrinterSettings()->PrinterIndex());
    } catch (const ERpReportFreed&) {
        return;
    }
    if (!Self || FPreviewReport.Get() != r || RpPrinter() != p) return;
    TRpPrinterSettings* u = r->UserPrinterSettings();
    TRpPrinterSettings* s = r->ReportPrinterSettings();
    const int bin = u->CustomBinCode();
    bool knownBin = false;
    TRpBin tableBin = First;
    for (int b = int(First); b <= int(Last) && !knownBin; ++b)
        if (RpBinCode(TRpBin(b)) == bin) {
            tableBin = TRpBin(b);
            knownBin = true;
        }
    auto* composite = dynamic_cast<TRpCompositeReport*>(r->ParentComposite);
    if (!composite) {
        if (bin < 13) {
            p->SetOutputBin(TRpBin(std::max(0, bin)));
            p->SetUseCustomBinCode(false);
        } else {
            p->SetCustomBinCode(bin);
            p->SetUseCustomBinCode(true);
        }
    } else {
        // The bin through the bin table; a code the table does not know stays a custom code.
        if (knownBin) {
            p->SetOutputBin(tableBin);
            p->SetUseCustomBinCode(s->UseCustomBinCode());
        } else {
            p->SetUseCustomBinCode(true);
        }
        p->SetCustomBinCode(bin);
    }
    p->SetCollate(u->Collate());
    p->SetColorOption(u->ColorOption());
    p->SetPrintQuality(u->PrintQuality());
    p->SetCopies(u->Copies());
    p->SetDuplex(u->Duplex());
    p->SetFirstPage(s->FirstPage());
    p->SetLastPage(s->LastPage());
    p->SetExtendedDuplex(u->ExtendedDuplex());
    p->SetUseExtendedDuplex(u->ExtendedDuplex() > 1);
    u->SetUseExtendedDuplex(u->ExtendedDuplex() > 1);
    if (composite) {
        TRpPrinterSettings* c = composite->PrinterSettings();
        c->SetPrinterIndex(s->PrinterIndex());
        c->SetFirstPage(s->FirstPage());
        c->SetLastPage(s->LastPage());
        if (knownBin) c->SetOutputBin(tableBin);
        c->SetUseCustomBinCode(!knownBin || s->UseCustomBinCode());
        c->SetCollate(u->Collate());
        c->SetColorOption(u->ColorOption());
        c->SetPrintQuality(u->PrintQuality());
        c->SetCopies(u->Copies());
        c->SetDuplex(u->Duplex());
        c->SetCustomBinCode(bin);
    } else if (!PrintFromPagesFlag) {
        s->SetCopies(u->Copies());
        s->SetDuplex(u->Duplex());
        s->SetExtendedDuplex(u->ExtendedDuplex());
        s->SetUseExtendedDuplex(u->UseExtendedDuplex());
        s->SetOutputBin(p->OutputBin());
        s->SetUseCustomBinCode(p->UseCustomBinCode());
        s->SetCustomBinCode(p->CustomBinCode());
        s->SetCustomPaperCode(u->CustomPaperCode());
        s->SetPrintQuality(u->PrintQuality());
        s->SetCollate(u->Collate());
        s->SetColorOption(u->ColorOption());
        s->SetOrientation(u->Orientation());
    }
    if (r->PrintAfterSetup) PrintClick(this);
}

void TRpStandardPreview::LoadClick(TObject*) {
    if (RaiseEvent(spLoad, QStringLiteral("Load"))) return;
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    TOwned<TOpenDialog> dlg = NewOwned<TOpenDialog>(nullptr);
    dlg->SetTitle(QStringLiteral("Load report"));
    dlg->SetFilter(QStringLiteral("Raport file (*.RPP)|*.RPP"));
    // The dialog runs a message loop of its own: the window may have gone meanwhile (with the
    // form that holds it), or the document's printer with its report.
    const TWeakRef<TRpStandardPreview> Self(this);
    if (!dlg->Execute() || !Self) return;
    p = RpPrinter();
    if (!p) return;
    const String file = dlg->FileName();
    if (!FileExists(file)) {
        ShowMessage(QStringLiteral("File does not exist"));
        return;
    }
    p->Load(file);
    // The results of a search were pages of the document shown before.
    SearchResultBox->Items()->Clear();
    SearchResultBox->SetEnabled(false);
    SearchTextLabel->SetCaption(String());
    FPreviewTitle = file;
    RpPreview->PreviewImage()->SetPageNumber(1);
    RpPreview->SetPageNumber(1);
    FReportOrientation = p->Orientation();
    if (FPreviewReport) {
        FPreviewReport->Page()->SetPaperSize(p->PaperSize());
        FPreviewReport->Page()->SetOrientation(FReportOrientation);
    }
    RpPreview->ApplyZoomState();
    ResizeThumb();
    pageSelected = false;
    RpPreviewPageAvailable(RpPreview, 1);
    SelectPage(1);
    PrintFromPagesFlag = true;
    FPagesLoaded = true;
    Print->SetEnabled(true);
    UpdateInfo();
}

bool TRpStandardPreview::IsFileInUse(const String& FileName) {
    if (!FileExists(FileName)) return false;
    try {
        TFileStream f(FileName, fmOpenReadWrite | fmShareExclusive);
    } catch (const Exception&) {
        return true;
    }
    return false;
}

void TRpStandardPreview::SaveClick(TObject*) {
    if (RaiseEvent(spSave, QStringLiteral("Save"))) return;
    TRpPrinter* p = RpPrinter();
    if (!p) return;
    TRpExportFilterLibrary* library = RpExportFilterLibrary();
    const String defaultExt = PrevSaveTypeExtension(FPreviewReport ? FPreviewReport->PreviewDefaultSaveType : stRpP);
    TOwned<TSaveDialog> dlg = NewOwned<TSaveDialog>(nullptr);
    dlg->SetTitle(QStringLiteral("Save report"));
    dlg->SetFilter(library->SaveDialogFilterString());
    // The types as the dialog lists them: a filter registered or removed while it is open must
    // not shift the one the user picked onto another.
    QStringList listed;
    for (int i = 0; i < library->Count(); ++i) listed << library->Filters(i)->Extension;
    dlg->SetFileName(QStringLiteral("*") + defaultExt);
    // The dialog runs a message loop of its own: the window may have gone meanwhile (with the
    // form that holds it), or the document's printer with its report.
    const TWeakRef<TRpStandardPreview> Self(this);
    if (!dlg->Execute() || !Self) return;
    p = RpPrinter();
    if (!p) return;
    String file = dlg->FileName();
    auto bare = [](String e) {
        e = e.trimmed();
        if (e.startsWith(u'.')) e = e.mid(1);
        return e.left(4).trimmed().toUpper();
    };
    String ext = ExtractFileExt(file).toUpper();
    if (ext.isEmpty()) {
        const int k = dlg->FilterIndex();
        if (k <= 1) ext = QStringLiteral("RPP");
        else if (k - 2 < listed.size()) ext = listed[k - 2];
        else ext = defaultExt;
        ext = bare(ext);
        file += QStringLiteral(".") + ext;
    }
    ext = bare(ext);
    // The file written is the one checked: with the extension of the chosen type when it was added.
    if (IsFileInUse(file)) {
        ShowMessage(QStringLiteral("The file is read-only or in use - save abandoned."));
        return;
    }
    if (ext == QStringLiteral("RPP")) {
        p->Save(file);
        return;
    }
    TRpExportFilterLibraryEntry* entry = library->GetFilterByExtension(ext);
    auto* composite = FPreviewReport ? dynamic_cast<TRpCompositeReport*>(FPreviewReport->ParentComposite) : nullptr;
    const bool storedPages = FPagesLoaded || !FPreviewReport;
    if (storedPages && ext == QStringLiteral("PDF") && p->Status() == mpFinished) {
        // The pages shown are stored ones (a loaded page file, or a document without a report):
        // running the report again would save other pages than these, so the stored pages
        // themselves go to the file.
        p->ExportMetafile(file, 1, p->PageCount());
        return;
    }
    // Saving nothing without a word would leave the user believing the file was written.
    if (!entry) {
        ShowMessage(QStringLiteral("There is no export filter for files of type %1 - save abandoned.").arg(ext));
        return;
    }
    if (storedPages) {
        ShowMessage(QStringLiteral("The pages shown are stored pages, which can be saved as RPP or PDF only; "
                                   "files of type %1 are written by running a report - save abandoned.")
                        .arg(ext));
        return;
    }
    if (ext == QStringLiteral("XLSX")) file = QStringLiteral("+++") + file;
    TOwned<TRpExportFilter> filter(entry->ExportFilterClass->Create(file));
    if (composite) composite->ExportToFilter(filter.get());
    else FPreviewReport->ExportToFilter(filter.get());
}

void TRpStandardPreview::CancelButtonClick(TObject*) {
    if (FSearching) {
        FSearchCancelled = true;
        return;
    }
    if (RaiseEvent(spCancel, QStringLiteral("Cancel"))) return;
    if (FPreviewReport) FPreviewReport->UserCancel = true;
    else if (TRpPrinter* p = RpPrinter()) p->Cancel();
}

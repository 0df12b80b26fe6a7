/*
 * Shows one page of a report printer and keeps it current while the printer's document grows or is
 * replaced. Posted messages reach TRpPreview::Dispatch, which calls UpdateImage; that has the page
 * image fetch a metafile with GetPage, and the repaint hands it to PaintPage. Control and image
 * both hold the printer pointer, so SetRpPrinter, Detach and the destroy listener change the two
 * together. FZoom and FZoomState decide the size, and UpdateZoom turns them into the image's
 * bounds.
 */
#include "report/rppreview.h"

#include "platform/gui/canvas.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpprinter.h"
#include "report/rpreport.h"

// One flag for the whole process: while it is set, the preview control's own page is clipped as
// well.
bool ClipPagePainting = false;

void PaintPage(TMetafile* Metafile, TCanvas* Canvas, const TRect& R, bool Framed) {
    if (!Metafile && !Framed) return;
    const int W = R.Width(), H = R.Height();
    Canvas->Brush()->SetColor(clWhite);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Pen()->SetColor(clWhite);
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetWidth(1);
    // The last four pixels each way are kept for border and shadow. With R 104 wide from 0, the
    // sheet fills 1 to 100, the border runs at 0 and 101, and the shadow takes 102 and 103.
    const TRect sheet(R.Left + 1, R.Top + 1, R.Left + W - 3, R.Top + H - 3);
    Canvas->Rectangle(sheet);
    if (Metafile) {
        HDC dc = Canvas->Handle();
        if (ClipPagePainting) {
            TRegion clip(sheet);
            dc->SelectClipRgn(&clip);
        }
        try {
            PlayEnhMetaFile(dc, Metafile->Data(), R);
        } catch (...) {
            if (ClipPagePainting) dc->SelectClipRgn(nullptr);
            throw;
        }
        // The border lies just outside the sheet, so the clipping has to end before it is drawn.
        if (ClipPagePainting) dc->SelectClipRgn(nullptr);
    }
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Pen()->SetWidth(1);
    Canvas->MoveTo(R.Left, R.Top);
    Canvas->LineTo(R.Left, R.Top + H - 3);
    Canvas->LineTo(R.Left + W - 3, R.Top + H - 3);
    Canvas->LineTo(R.Left + W - 3, R.Top);
    Canvas->LineTo(R.Left, R.Top);
    Canvas->Brush()->SetColor(clBlack);
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Rectangle(R.Left + W - 2, R.Top + 2, R.Right, R.Bottom);
    Canvas->Rectangle(R.Left + 2, R.Top + H - 2, R.Right, R.Bottom);
}

// ---- the page ----------------------------------------------------------------------------------

TRpPreviewImage::TRpPreviewImage(TComponent* AOwner) : TGraphicControl(AOwner) {}

TRpPreviewImage::~TRpPreviewImage() { FreeAndNil(FMetafile); }

void TRpPreviewImage::SetPageNumber(int Value) {
    FPageNumber = Value;
    FreeAndNil(FMetafile);
    if (FRpPrinter) {
        // The serial is read before the page: should the document change in between, the page
        // counts as an earlier one and is loaded again.
        FDocument = FRpPrinter->DocumentSerial();
        FMetafile = FRpPrinter->GetPage(Value);
    }
    Repaint();
}

// Without a metafile the answer is false; an empty image is recognised by ImageOK instead.
bool TRpPreviewImage::EarlierDocument() const {
    return FMetafile && FRpPrinter && FDocument != FRpPrinter->DocumentSerial();
}

void TRpPreviewImage::Paint() {
    // At run time a missing page paints nothing; the empty framed sheet appears only in the form
    // designer.
    PaintPage(FMetafile, Canvas(), TRect(0, 0, Width(), Height()), ComponentState().Contains(csDesigning));
}

// ---- the control -------------------------------------------------------------------------------

TRpPreview::TRpPreview(TComponent* AOwner) : TScrollBox(AOwner) {
    // The image comes first because the resize and enter handlers installed below end in
    // UpdateZoom, which uses it unchecked.
    FPreviewImage = New<TRpPreviewImage>(this);
    FPreviewImage->SetParent(this);
    FPreviewImage->SetBounds(0, 0, FPreviewImage->Width(), FPreviewImage->Height());
    OnResize = TNotifyEvent(this, &TRpPreview::ApplyZoomState);
    OnEnter = TNotifyEvent(this, &TRpPreview::ApplyZoomState);
    SetBounds(Left(), Top(), 250, 250);
}

TRpPreview::~TRpPreview() = default;

void TRpPreview::Published(TPublished<TRpPreview>& P) {
    P.Event("OnPageAvailable", &TRpPreview::OnPageAvailable);
    P.Event("OnProgressUpdate", &TRpPreview::OnProgressUpdate);
    P.EventOf<void(TObject*, TRpHyperlinkEventType, const String&, bool&)>("OnHyperlink", &TRpPreview::OnHyperlink,
                                                                          &TRpPreview::SetOnHyperlink);
    P.Component("Outline", &TRpPreview::Outline, &TRpPreview::SetOutline);
    // The defaults repeat the initial values of FPageNumber and FZoom and have to change with
    // them.
    P.Integer("PageNumber", &TRpPreview::PageNumber, &TRpPreview::SetPageNumber).Default(1);
    P.Integer("Zoom", &TRpPreview::Zoom, &TRpPreview::SetZoom).Default(100);
}

void TRpPreview::BeforeDestruction() {
    Detach();
    inherited::BeforeDestruction();
}

void TRpPreview::Detach() {
    TRpPrinter* old = FRpPrinter;
    if (!old) return;
    FRpPrinter = nullptr;
    if (FPreviewImage) FPreviewImage->SetRpPrinter(nullptr);
    old->RemoveDestroyListener(this);
    // Another control may have become the printer's client since; its preview is then left
    // running. SetShowingPreview comes last because its handler may free this control, so no
    // member may be touched after it.
    if (old->Client() == this) {
        old->SetClient(nullptr);
        old->SetShowingPreview(false);
    }
}

void TRpPreview::SetRpPrinter(TRpPrinter* Value) {
    if (Value == FRpPrinter) return;
    // The old printer's after-preview handler may free this control (with its owner): the new
    // printer is then not shown by anything.
    const TWeakRef<TRpPreview> Self(this);
    Detach();
    if (!Self) return;
    FRpPrinter = Value;
    FPreviewImage->SetRpPrinter(Value);
    if (Value) {
        Value->SetClient(this);
        Value->SetShowingPreview(true);
        // A printer freed while shown lets go of the control first; a control freed meanwhile (by
        // the after-preview handler run for another control of the printer) is not told.
        Value->AddDestroyListener(this, [this, Alive = TWeakRef<TRpPreview>(this)](TRpPrinter* P) {
            if (Alive && P == FRpPrinter) {
                FRpPrinter = nullptr;
                // The image loses its printer before SetPageNumber runs, so that call only frees
                // the metafile and does not ask the dying printer for a page.
                FPreviewImage->SetRpPrinter(nullptr);
                FPreviewImage->SetPageNumber(FPageNumber);  // drops the page
                if (P->Client() == this) P->SetClient(nullptr);
                P->SetShowingPreview(false);
            }
        });
    }
    FPageNumber = 1;
    // Goes straight to the image, since the control's own SetPageNumber refuses page 1 while the
    // printer has no pages or is null.
    FPreviewImage->SetPageNumber(1);
    Invalidate();
    // The owner receives the mouse and the drags over the page, in the page's coordinates.
    FPreviewImage->OnClick = OnClick;
    FPreviewImage->OnDblClick = OnDblClick;
    FPreviewImage->OnDragDrop = OnDragDrop;
    FPreviewImage->OnDragOver = OnDragOver;
    FPreviewImage->OnEndDrag = OnEndDrag;
    FPreviewImage->OnMouseDown = OnMouseDown;
    FPreviewImage->OnMouseMove = OnMouseMove;
    FPreviewImage->OnMouseUp = OnMouseUp;
}

void TRpPreview::SetPageNumber(int Value) {
    // The same number passes when the image is empty, so a page that was not stored earlier can be
    // asked for again.
    if (Value == FPageNumber && FPreviewImage->ImageOK()) return;
    if (Value <= 0 || !FRpPrinter || Value > FRpPrinter->PageCount()) return;
    FPreviewImage->SetPageNumber(Value);
    FPageNumber = Value;
    HorzScrollBar()->SetPosition(0);
    VertScrollBar()->SetPosition(0);
}

void TRpPreview::Dispatch(TMessage& Message) {
    if (Message.Msg == RP_WM_PAGES) {
        const int pages = static_cast<int>(Message.WParam & 0xFFFF);
        // With page 3 shown, announcements 1 and 2 load nothing and 3 loads it. If page 5 of a
        // replaced document is shown, the new document's first announcement removes it and
        // announcement 5 brings the new page.
        if (pages == FPageNumber || FPreviewImage->EarlierDocument()) UpdateImage();
        if (OnPageAvailable) OnPageAvailable(this, pages);
        return;
    }
    if (Message.Msg == RP_WM_PROGRESS) {
        if (OnProgressUpdate) OnProgressUpdate(this, static_cast<int>(Message.WParam & 0xFFFF));
        return;
    }
    inherited::Dispatch(Message);
}

void TRpPreview::UpdateImage() {
    if (!FPreviewImage || !FRpPrinter) return;
    // The page of a document the printer has replaced goes; the new document's page shows once
    // it is stored (the reload finds none before).
    const bool Earlier = FPreviewImage->EarlierDocument();
    if (FPreviewImage->ImageOK() && !Earlier) return;
    if (!Earlier && FRpPrinter->AvailablePages() < FPreviewImage->PageNumber()) return;
    // Width is fitted before the page loads, so it first paints at its final size; this replaces a
    // zoom the user chose meanwhile.
    if (auto* report = dynamic_cast<TCustomRpReport*>(FRpPrinter->ParentReport());
        report && report->PrevInitialZoom == rpZoomToWidth)
        ZoomToWidth();
    FPreviewImage->SetPageNumber(FPreviewImage->PageNumber());
}

int TRpPreview::PaperPixelsX(Extended Percent) const {
    // The percentage is applied to the paper before the conversion to pixels: 2100 tenths of a
    // millimetre at 50 percent give 1050, about 397 pixels at 96 dpi.
    if (FRpPrinter) return FRpPrinter->XSize(FRpPrinter->PaperWidthValue() / 100.0L * Percent);
    return static_cast<int>(Round(215.9L / 100 * Percent));
}

int TRpPreview::PaperPixelsY(Extended Percent) const {
    if (FRpPrinter) return FRpPrinter->YSize(FRpPrinter->PaperLengthValue() / 100.0L * Percent);
    return static_cast<int>(Round(279.4L / 100 * Percent));
}

void TRpPreview::UpdateZoom() {
    // Back to the top left first: the scroll box moves its children when it scrolls.
    HorzScrollBar()->SetPosition(0);
    VertScrollBar()->SetPosition(0);
    // The four extra pixels hold the border and shadow of PaintPage. A page 400 wide in a control
    // 600 wide starts at 100; one wider than the control starts at 0.
    const int w = PaperPixelsX(FZoom) + 4;
    const int h = PaperPixelsY(FZoom) + 4;
    const int left = w < Width() ? (Width() - w) / 2 : 0;
    const int top = h < Height() ? (Height() - h) / 2 : 0;
    FPreviewImage->SetBounds(left, top, w, h);
    HorzScrollBar()->SetPosition(0);
    VertScrollBar()->SetPosition(0);
    FPreviewImage->SetZoom(FZoom);
}

void TRpPreview::SetZoom(int Value) {
    if (Value < 2 || Value > 2000) return;
    // Clears the fit states, which is why ZoomToFit and ZoomToWidth set theirs after calling
    // SetZoom. A refused value leaves zoom and state alone.
    FZoomState = rpZoomOther;
    FZoom = Value;
    UpdateZoom();
}

void TRpPreview::ZoomToFit() {
    const Extended pw = FRpPrinter ? FRpPrinter->XSize(FRpPrinter->PaperWidthValue()) : 215.9L;
    const Extended pl = FRpPrinter ? FRpPrinter->YSize(FRpPrinter->PaperLengthValue()) : 279.4L;
    // Fits to 95 percent of the control. At 800 by 600 with paper of 794 by 1123 pixels, a is 96
    // and b is 51; the smaller one shows the whole page.
    const int a = pw > 0 ? static_cast<int>(Round(Width() / pw * 95)) : FZoom;
    const int b = pl > 0 ? static_cast<int>(Round(Height() / pl * 95)) : FZoom;
    SetZoom(std::min(a, b));
    // Needed when SetZoom refuses the value, as for a tiny control: the page is still centred at
    // the old zoom, and the state set below lets a later resize try again.
    UpdateZoom();
    FZoomState = rpZoomToFit;
}

void TRpPreview::ZoomToWidth() {
    int z = FZoom;
    if (FRpPrinter) {
        const int pw = FRpPrinter->XSize(FRpPrinter->PaperWidthValue());
        // A control 800 wide and paper of 794 pixels give 91 percent; a paper width of zero keeps
        // the current zoom.
        if (pw > 0) z = static_cast<int>(Round(Extended(Width()) / pw * 90));
    } else {
        z = static_cast<int>(Round(Width() / 215.9L * 95));
    }
    SetZoom(z);
    UpdateZoom();
    FZoomState = rpZoomToWidth;
}

void TRpPreview::ApplyZoomState(TObject*) {
    if (FZoomState == rpZoomToFit)
        ZoomToFit();
    else if (FZoomState == rpZoomToWidth)
        ZoomToWidth();
    // In state rpZoomOther this is the only step: the percentage stays and the page is centred
    // again, scrolled to its top left.
    UpdateZoom();
}

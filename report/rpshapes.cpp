/*
 * Draws figures, layout pictures and blob-field pictures, both on the control and on the report
 * page. Paint works in the control's own pixels, while Print adds the caller's offsets to the
 * native position, in tenths of a millimetre, and turns the result into device units through the
 * printer's XPos and YPos. Pictures that are not stretched go to the page through one clipping
 * helper. The database image binds its field in Prepare, releases it in Unprepare, and reads the
 * blob afresh for each print or height request, so both follow the current record. Pens, brushes
 * and pictures belong to their control, from AfterConstruction to BeforeDestruction.
 */
#include "report/rpshapes.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/metafile.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/streams.h"
#include "report/rpframe.h"
#include "report/rppageinfo.h"
#include "report/rpprinter.h"
#include "report/rplabels.h"
#include "report/rptypes.h"

#include <cmath>

namespace {

// Notes in the current link page which control drew in which rectangle and for which record. A
// null report is accepted, and nothing is noted when preview links are off, the control is not
// active in the preview or there is no link page.
void AddImageLink(IRpReport* Report, TRpPrintable* Control, const TRect& R) {
    if (!Report || !Report->UsePreviewLinks() || !Control->ActiveInPreview() || !Report->CurrLinkPage()) return;
    auto Item = New<TPageItemRec>();
    Item->controlname = Control->Name();
    Item->controlclass = Control->ClassName();
    Item->recordnumber = Report->RunState().CurrentRecordNumber;
    Item->left = R.Left;
    Item->top = R.Top;
    Item->width = R.Width();
    Item->height = R.Height();
    Report->CurrLinkPage()->addItemRec(Item);
}

}  // namespace

// The picture of a blob field's bytes; false (and an empty picture) when the field holds nothing
// or no picture of a known kind.
bool RpPictureFromField(TPicture* Picture, TField* Field) {
    // Emptied before any test, so that an early return cannot leave the picture of an earlier
    // record behind.
    Picture->SetGraphic(nullptr);
    if (!Field || !Field->Is<TBlobField>() || Field->IsNull()) return false;
    // A graphic field hands over its picture through GraphicData; any other blob field gives its
    // plain bytes.
    TBytes Bytes = Field->Is<TGraphicField>() ? static_cast<TGraphicField*>(Field)->GraphicData() : Field->AsBytes();
    if (Bytes.empty()) return false;
    TOwned<TMemoryStream> S = NewOwned<TMemoryStream>();
    S->Write(Bytes.data(), Integer(Bytes.size()));
    // Writing left the position at the end of the stream, so without this step the load would find
    // nothing to read.
    S->SetPosition(0);
    try {
        Picture->LoadFromStream(S.get());
    } catch (const Exception&) {
        // Bytes that cannot be read as a picture count as no picture and do not stop the report.
        // The picture is emptied again in case the load had already put something into it.
        Picture->SetGraphic(nullptr);
        return false;
    }
    // A load may succeed and still give an empty graphic, which also counts as no picture.
    return Picture->Graphic() && !Picture->Graphic()->Empty();
}

void RpDrawPictureClipped(TCanvas* C, TGraphic* Graphic, const TRect& Box, Extended XFactor, Extended YFactor,
                          bool Center) {
    if (!Graphic || Graphic->Empty()) return;
    HDC DC = C->Handle();
    // The clip region is part of the device context's state. Saving it here and restoring it after
    // the draw keeps this box from clipping the controls printed next.
    const int Saved = DC->SaveDC();
    DC->IntersectClipRect(Box);
    const int Dpi = ScreenDpi();
    // Pixels become inches, then tenths of a millimetre, then canvas units. At 96 dpi a picture
    // 192 pixels wide is 192 / 96 * 254 = 508 native units, and a factor of 2 makes that 1016.
    const int W = int(Round(Extended(Graphic->Width()) / Dpi * 254 * XFactor));
    const int H = int(Round(Extended(Graphic->Height()) / Dpi * 254 * YFactor));
    int X = Box.Left, Y = Box.Top;
    if (Center) {
        // For a picture larger than the box the difference is negative, so it hangs over equally
        // on both sides and the clip trims it. A width of 300 in a box of 100 starts 100 units
        // left of the box.
        X += (Box.Width() - W) / 2;
        Y += (Box.Height() - H) / 2;
    }
    C->StretchDraw(TRect(X, Y, X + W, Y + H), Graphic);
    DC->RestoreDC(Saved);
}

// ---- TRpShape ------------------------------------------------------------------------------------

TRpShape::TRpShape(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpShape::~TRpShape() = default;

void TRpShape::AfterConstruction() {
    inherited::AfterConstruction();
    SetBounds(Left(), Top(), 65, 65);
    FPen = New<TPen>();
    // Pen() and Brush() hand out the live objects, so a caller can change a colour or width
    // without going through a setter. These handlers are what repaints the control then.
    FPen->OnChange = [this](TObject* S) { StyleChanged(S); };
    FBrush = New<TBrush>();
    FBrush->OnChange = [this](TObject* S) { StyleChanged(S); };
}

// The inherited teardown runs while the pen and brush still exist; they are freed only afterwards.
void TRpShape::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPen);
    FreeAndNil(FBrush);
}

void TRpShape::Published(TPublished<TRpShape>& P) {
    P.Object("Brush", &TRpShape::Brush, &TRpShape::SetBrush);
    P.Object("Pen", &TRpShape::Pen, &TRpShape::SetPen);
    // The names stand in the order of TRpShapeType, so a new figure must be added at the same
    // place in both lists.
    P.Enum("Shape", &TRpShape::Shape, &TRpShape::SetShape,
           {"rpsRectangle", "rpsCircle", "rpsVertLine", "rpsHorLine", "rpsTopAndBottom", "rpsRightAndLeft",
            "rpsRoundRect", "rpsLeftDiagonal", "rpsRightDiagonal"})
        .Default(rpsRectangle);
    P.Single("RoundFactor", &TRpShape::RoundFactor, &TRpShape::SetRoundFactor);
    P.Integer("VertAdjust", &TRpShape::VertAdjust, &TRpShape::SetVertAdjust).Default(0);
}

void TRpShape::StyleChanged(TObject*) { Invalidate(); }

void TRpShape::SetShape(TRpShapeType Value) {
    if (Value == FShape) return;
    FShape = Value;
    Invalidate();
}

// Copies the style into the control's own brush, and the caller keeps its object. Null and the
// control's own brush are ignored. The repaint is left to the brush's OnChange; SetPen works the
// same way.
void TRpShape::SetBrush(TBrush* Value) {
    if (Value && Value != FBrush) FBrush->Assign(Value);
}

void TRpShape::SetPen(TPen* Value) {
    if (Value && Value != FPen) FPen->Assign(Value);
}

void TRpShape::SetRoundFactor(Single Value) {
    if (Value == FRoundFactor) return;
    FRoundFactor = Value;
    Invalidate();
}

// Shared by Paint and Print, which differ in the box, the middle, the corner size and the Device
// flag. The middle is passed in and not computed from the box, because Print converts it from
// native units by itself.
void TRpShape::DrawFigure(TCanvas* C, const TRect& B, int MidX, int MidY, int Corner, bool Device) {
    // On the page the edges are the converted positions; on the control the last pixel row and
    // column of the edge lines stay inside the control.
    const int Inner = Device ? 0 : 1;
    switch (FShape) {
        case rpsRectangle: C->Rectangle(B); break;
        case rpsCircle: C->Ellipse(B); break;
        case rpsVertLine:
            C->MoveTo(MidX, B.Top);
            C->LineTo(MidX, B.Bottom);
            break;
        case rpsHorLine:
            C->MoveTo(B.Left, MidY);
            C->LineTo(B.Right, MidY);
            break;
        case rpsTopAndBottom:
            C->MoveTo(B.Left, B.Top);
            C->LineTo(B.Right, B.Top);
            // With a control 65 pixels high the lower line is drawn at row 64, the last one inside
            // it; on the page it lies exactly on B.Bottom.
            C->MoveTo(B.Left, B.Bottom - Inner);
            C->LineTo(B.Right, B.Bottom - Inner);
            break;
        case rpsRightAndLeft:
            C->MoveTo(B.Left, B.Top);
            C->LineTo(B.Left, B.Bottom);
            C->MoveTo(B.Right - Inner, B.Top);
            C->LineTo(B.Right - Inner, B.Bottom);
            break;
        case rpsRoundRect: C->RoundRect(B.Left, B.Top, B.Right, B.Bottom, Corner, Corner); break;
        case rpsLeftDiagonal:
            C->MoveTo(B.Right, B.Top);
            C->LineTo(B.Left, B.Bottom);
            break;
        case rpsRightDiagonal:
            C->MoveTo(B.Left, B.Top);
            C->LineTo(B.Right, B.Bottom);
            break;
    }
}

void TRpShape::Paint() {
    inherited::Paint();
    TCanvas* C = Canvas();
    C->SetPen(FPen);
    C->SetBrush(FBrush);
    const int W = Width(), H = Height();
    // RoundFactor is a fraction of the width, also for the corner's height. A width of 65 with a
    // factor of 0.25 gives 16.25, cut to 16 pixels.
    DrawFigure(C, TRect(0, 0, W, H), W / 2, H / 2, int(std::trunc(W * FRoundFactor)), false);
}

void TRpShape::Print(int OfsX, int OfsY) {
    if (!FParentReport) return;
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    const Extended H = FSize->NativeHeight();
    TRpPrinter* P = RpPrinter();
    if (!P) return;
    // The export filter gets the shape before the FinalPass test below, so the hand-over does not
    // depend on the pass, while drawing on the page happens in the final pass only.
    if (FParentReport->Exporting() && IsPrintEnabled() && FParentReport->ExportFilter())
        FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), this);
    if (!FParentReport->FinalPass() || !IsPrintEnabled()) return;
    TCanvas* C = P->Canvas();
    if (!C) return;  // no page open
    C->SetBrush(FBrush);
    C->SetPen(FPen);
    // The corner is measured in the control's pixels and scaled to the page like every other size.
    const Extended CornerNative = ScreenPixelsToNative(std::trunc(Width() * FRoundFactor));
    // Right and bottom are converted from the native sums, not by adding a converted width to a
    // converted left. Two shapes that share a native edge therefore get the same device position,
    // without a gap from rounding.
    DrawFigure(C, TRect(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H)), P->XPos(L + W / 2),
               P->YPos(T + H / 2), P->XSize(CornerNative), true);
}

// ---- TRpImage ------------------------------------------------------------------------------------

TRpImage::TRpImage(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpImage::~TRpImage() = default;

void TRpImage::AfterConstruction() {
    // The picture is created before the inherited call and SetBounds, so that whatever they set
    // off in this control already finds it.
    FPicture = New<TPicture>();
    FPicture->OnChange = [this](TObject* S) { PictureChanged(S); };
    inherited::AfterConstruction();
    SetBounds(Left(), Top(), 105, 105);
}

void TRpImage::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPicture);
}

void TRpImage::Published(TPublished<TRpImage>& P) {
    P.Boolean("AutoSize", &TRpImage::AutoSize, &TRpImage::SetAutoSize).Default(0);
    P.Boolean("Center", &TRpImage::Center, &TRpImage::SetCenter).Default(0);
    P.Object("Picture", &TRpImage::Picture, &TRpImage::SetPicture);
    P.Boolean("Stretch", &TRpImage::Stretch, &TRpImage::SetStretch).Default(0);
    P.Boolean("Visible", &TRpImage::Visible, &TRpImage::SetVisible).Default(1);
}

// The picture's OnChange and the AutoSize, Stretch and Center setters all end up here. The current
// AutoSize flag is passed on to the base, so a setter must store its value before calling.
void TRpImage::PictureChanged(TObject*) { TRpPrintable::PictureChanged(FPicture, FAutoSize); }

void TRpImage::SetPicture(TPicture* Value) {
    if (Value != FPicture) FPicture->Assign(Value);
}

// There is no test for an equal value here, so setting the same value again still passes the
// picture to the base once more.
void TRpImage::SetAutoSize(bool Value) {
    FAutoSize = Value;
    PictureChanged(this);
}

void TRpImage::SetStretch(bool Value) {
    if (Value == FStretch) return;
    FStretch = Value;
    PictureChanged(this);
}

void TRpImage::SetCenter(bool Value) {
    if (Value == FCenter) return;
    FCenter = Value;
    PictureChanged(this);
}

// Hides TRpPrintable::Canvas and draws into the picture itself. Code in this class that wants the
// control's surface has to name the base class, as Paint does.
TCanvas* TRpImage::Canvas() { return PictureCanvas(FPicture); }

// The image keeps the height of its control, however tall the picture is.
void TRpImage::GetExpandedHeight(Extended& NewHeight) { NewHeight = Height(); }

void TRpImage::Paint() {
    TCanvas* C = TRpPrintable::Canvas();
    C->Pen()->SetStyle(psDash);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(0, 0, Width(), Height());
    // Without a graphic the dashed outline is all that shows, so an empty image can still be seen.
    if (!FPicture->Graphic()) return;
    TRect R;
    // Stretch wins over Center: a stretched picture fills the client area, and centring has no
    // effect.
    if (FStretch) {
        R = ClientRect();
    } else if (FCenter) {
        const int X = (Width() - FPicture->Width()) / 2, Y = (Height() - FPicture->Height()) / 2;
        R = TRect(X, Y, X + FPicture->Width(), Y + FPicture->Height());
    } else {
        R = TRect(0, 0, FPicture->Width(), FPicture->Height());
    }
    if (Zoom() != 100) {
        // Only the size is scaled, and the top left corner stays. A rectangle 200 pixels wide at
        // zoom 50 becomes 200 * 50 / 100 = 100 wide.
        R.Right = R.Left + R.Width() * Zoom() / 100;
        R.Bottom = R.Top + R.Height() * Zoom() / 100;
    }
    C->StretchDraw(R, FPicture->Graphic());
}

void TRpImage::Print(int OfsX, int OfsY) {
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    if (FParentReport && FParentReport->Exporting() && FParentReport->ExportFilter())
        FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), this);
    const TRect Box(P->XPos(L), P->YPos(T), P->XPos(L + FSize->NativeWidth()), P->YPos(T + FSize->NativeHeight()));
    TGraphic* G = FPicture->Graphic();
    TCanvas* C = P->Canvas();
    // The area for the preview link. It stays the whole box for a stretched or empty picture and
    // becomes the picture's own rectangle otherwise.
    TRect Drawn = Box;
    if (G && !G->Empty()) {
        if (FStretch) {
            C->StretchDraw(Box, G);
        } else {
            RpDrawPictureClipped(C, G, Box, P->XFactor(), P->YFactor(), FCenter);
            // The same arithmetic as in RpDrawPictureClipped. The two must change together, or the
            // link area no longer matches the picture on the page. This rectangle is not cut to
            // the box.
            const int W = int(Round(Extended(G->Width()) / ScreenDpi() * 254 * P->XFactor()));
            const int H = int(Round(Extended(G->Height()) / ScreenDpi() * 254 * P->YFactor()));
            int X = Box.Left, Y = Box.Top;
            if (FCenter) {
                X += (Box.Width() - W) / 2;
                Y += (Box.Height() - H) / 2;
            }
            Drawn = TRect(X, Y, X + W, Y + H);
        }
    }
    // The base prints after the picture, so anything it draws lies on top.
    inherited::Print(OfsX, OfsY);
    AddImageLink(FParentReport, this, Drawn);
}

// ---- TRpDBImage ----------------------------------------------------------------------------------

TRpDBImage::TRpDBImage(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpDBImage::~TRpDBImage() = default;

void TRpDBImage::AfterConstruction() {
    FPicture = New<TPicture>();
    // Any change of the picture marks it as loaded, whether it came from LoadPicture or from
    // SetPicture. Nothing in this class resets the flag, so LoadPicture does not overwrite a
    // picture that was already set.
    FPicture->OnChange = [this](TObject*) {
        FPictureLoaded = true;
        Invalidate();
    };
    inherited::AfterConstruction();
    TControlStyle S = ControlStyle();
    S.Include(csFramed);
    // An opaque control promises to cover its whole area. Paint keeps that promise by writing its
    // text over the full client rectangle with a solid brush.
    S.Include(csOpaque);
    SetControlStyle(S);
    SetBounds(Left(), Top(), 105, 105);
    FCenter = true;
}

void TRpDBImage::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPicture);
}

void TRpDBImage::Published(TPublished<TRpDBImage>& P) {
    P.Boolean("Center", &TRpDBImage::Center, &TRpDBImage::SetCenter).Default(1);
    P.String("DataField", &TRpDBImage::DataField, &TRpDBImage::SetDataField);
    P.Component("DataSet", &TRpDBImage::DataSet, &TRpDBImage::SetDataSet);
    P.Boolean("Stretch", &TRpDBImage::Stretch, &TRpDBImage::SetStretch).Default(0);
}

void TRpDBImage::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    // The notification is withdrawn from the old data set before the new one is asked for it. It
    // is what lets Notification clear the pointer when the data set is destroyed first.
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (FDataSet) FDataSet->FreeNotification(this);
    // A data set switched while the report runs: the field is the new data set's (found at the
    // next print when it has none yet).
    if (FIsPrinting) FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
}

// Outside a run only the name is kept, and Prepare looks the field up later.
void TRpDBImage::SetDataField(const String& Value) {
    FDataField = Value;
    // another field named while the report runs
    if (FIsPrinting) FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
}

void TRpDBImage::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // Without this the next Prepare would search a destroyed data set. FField needs no such step,
    // being a weak reference.
    if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TRpDBImage::SetPicture(TPicture* Value) {
    if (Value != FPicture) FPicture->Assign(Value);
}

void TRpDBImage::SetStretch(bool Value) {
    if (Value == FStretch) return;
    FStretch = Value;
    Invalidate();
}

void TRpDBImage::SetCenter(bool Value) {
    if (Value == FCenter) return;
    FCenter = Value;
    Invalidate();
}

void TRpDBImage::Prepare() {
    inherited::Prepare();
    // The result may be null when the data set lacks the field; CurrentField then tries again
    // while the report prints.
    FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
}

void TRpDBImage::Unprepare() {
    FField = nullptr;
    inherited::Unprepare();
}

// May return null, for instance while the data set is closed or has no field of that name, so
// callers test the result.
TField* TRpDBImage::CurrentField() {
    // A dataset closed and opened again (a query run again for the next record) has made its field
    // objects anew: the one bound at Prepare is gone and the new one of the name is read.
    if (!FField && FIsPrinting && FDataSet && FDataSet->Active()) FField = FDataSet->FindField(FDataField);
    return FField;
}

// Fills the control's own picture. Print and GetExpandedHeight do not use it; they load the blob
// into a temporary picture each time.
void TRpDBImage::LoadPicture() {
    TField* F = CurrentField();
    if (FPictureLoaded || !F || !F->Is<TBlobField>()) return;
    RpPictureFromField(FPicture, F);
}

// Starts from the control's height and replaces it only when the blob holds a picture. A picture
// 200 pixels high at zoom 50 gives 100, which may also be less than the control's height.
void TRpDBImage::GetExpandedHeight(Extended& NewHeight) {
    NewHeight = Height();
    if (TField* F = CurrentField(); F && F->Is<TBlobField>()) {
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        // the picture's pixels at the control's zoom, as the control's own height is
        if (RpPictureFromField(Pic.get(), F)) NewHeight = Extended(Pic->Height()) * Zoom() / 100;
    }
}

void TRpDBImage::Paint() {
    TCanvas* C = TRpPrintable::Canvas();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->SetFont(Font());
    // Painting shows a caption, not the picture: the bound field's label, or the control's name
    // while no field is bound. It reads FField directly, so a repaint does not start a field
    // lookup.
    TField* F = FField;
    const String S = QStringLiteral("(") + (F ? F->DisplayLabel() : Name()) + QStringLiteral(")");
    const TSize E = C->TextExtent(S);
    C->TextRect(ClientRect(), (Width() - E.cx) / 2, (Height() - E.cy) / 2, S);
    inherited::Paint();
}

void TRpDBImage::Print(int OfsX, int OfsY) {
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    if (TField* F = CurrentField(); F && F->Is<TBlobField>()) {
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        const bool HasPicture = RpPictureFromField(Pic.get(), F);
        const TRect Box(P->XPos(L), P->YPos(T), P->XPos(L + FSize->NativeWidth()),
                        P->YPos(T + FSize->NativeHeight()));
        // A stretched image without a picture still covers its box with the control's colour; an
        // unstretched one leaves the page as it was.
        if (FStretch) {
            if (!HasPicture)
                C->FillRect(Box);
            else
                C->StretchDraw(Box, Pic->Graphic());
        } else if (HasPicture) {
            RpDrawPictureClipped(C, Pic->Graphic(), Box, P->XFactor(), P->YFactor(), FCenter);
        }
    }
    inherited::Print(OfsX, OfsY);
    // The filter receives the control, not the temporary picture, which is already gone at this
    // point.
    if (FParentReport && FParentReport->Exporting() && FParentReport->ExportFilter())
        FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), this);
}

// ---- TRpHTMLImage and TRpFrameline ---------------------------------------------------------------

void TRpHTMLImage::Published(TPublished<TRpHTMLImage>& P) {
    P.String("ImageURL", &TRpHTMLImage::ImageURL, &TRpHTMLImage::SetImageURL);
    P.Boolean("Visible", &TRpHTMLImage::Visible, &TRpHTMLImage::SetVisible).Default(1);
}

// Outside an export nothing is printed, and the base is not called either. The filter gets the
// address and the position, not a drawing.
void TRpHTMLImage::Print(int OfsX, int OfsY) {
    if (!FParentReport || !FParentReport->Exporting()) return;
    TRpExportFilter* F = FParentReport->ExportFilter();
    TRpPrinter* P = RpPrinter();
    if (F && P) F->AcceptImageURL(this, P->XPos(Size()->NativeLeft() + OfsX), P->YPos(Size()->NativeTop() + OfsY));
}

void TRpFrameline::Published(TPublished<TRpFrameline>& P) {
    P.Integer("Left", &TRpFrameline::Left, &TRpFrameline::SetLeft);
}

void TRpFrameline::Paint() {
    inherited::Paint();
    TCanvas* C = TRpPrintable::Canvas();
    // The same centre as in LineX, but in the control's own pixels. With Left 20 and Width 9 this
    // line is at 4 and LineX gives 24.
    C->MoveTo(Width() / 2, 0);
    C->LineTo(Width() / 2, Height());
}

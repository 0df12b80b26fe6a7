/*
 * Draws report graphics in two settings: Paint shows a control on the design surface in screen
 * pixels, while Print places it on the printer's page canvas, converting native units (254 to the
 * inch) through XPos and YPos. The rule and shape controls draw with a pen and brush they own; the
 * picture controls size their graphic through a shared fit function and an optional natural-size
 * step. A picture comes from the layout or, read anew at each print, from a blob field found by
 * name. Print also hands the control to the export filter; for a layout picture this comes last,
 * because ProportionalPlace scales the rectangles recorded while drawing.
 */
#include "report/rpgrimage.h"

#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpframe.h"
#include "report/rpprinter.h"
#include "report/rptypes.h"

#include <algorithm>
#include <cmath>

namespace {

void MoveRect(TRect& R, int DX, int DY) {
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
}

// The picture at its natural size on the page, centred in the control's box when asked.
void ClipToNaturalSize(TRpPrinter* P, TRect& R, Extended W, Extended H, int Pw, int Ph, bool Center) {
    // Picture pixels count as screen pixels: at 96 dpi a picture 96 pixels wide is 254 native
    // units, one inch, and XFactor turns that into page units.
    const int Dpi = ScreenDpi();
    const int NW = RoundToInt(Extended(Pw) * 254 / Dpi * P->XFactor());
    const int NH = RoundToInt(Extended(Ph) * 254 / Dpi * P->YFactor());
    R.Right = R.Left + NW;
    R.Bottom = R.Top + NH;
    // The offset is half the room left in the box and turns negative for a picture larger than the
    // box, which then sticks out evenly on both sides. The callers set their clip rectangle before
    // this step, so the excess is cut off.
    if (Center) MoveRect(R, (P->XSize(W) - NW) / 2, (P->YSize(H) - NH) / 2);
}

}  // namespace

TRect RpFitPicture(TRpPrinter* P, const TRect& Box, Extended L, Extended T, Extended W, Extended H, int Pw, int Ph,
                   int Cw, int Ch, TFitMode Mode, bool Center, bool& KeepWidth, bool& KeepHeight) {
    TRect R = Box;
    // Both answers are cleared first, so the early return and the inside-proportional fit report
    // false for each.
    KeepWidth = false;
    KeepHeight = false;
    // This also guards the divisions below: a zero height or control size would otherwise be a
    // divisor.
    if (Pw <= 0 || Ph <= 0 || Cw <= 0 || Ch <= 0) return R;
    const Extended Aspect = Extended(Pw) / Ph;
    // Tells which side of the picture is the tighter one against the control. A 200 x 100 picture
    // in a 100 x 100 control gives 2 >= 1 and is wider; in a 100 x 25 control it gives 2 >= 4 and
    // is not. A tie counts as wider.
    const bool Wider = Extended(Pw) / Cw >= Extended(Ph) / Ch;
    switch (Mode) {
        case fmKeepWidth: KeepWidth = true; break;
        case fmKeepHeight: KeepHeight = true; break;
        case fmInsideProp:
            // The picture's aspect inside the page rectangle, in page units.
            if (Wider) {
                // The old height is kept because the centring needs the room freed by the shrink.
                // A 200 x 100 picture in a 300 x 300 page rectangle becomes 150 high and moves
                // down by 75. This fit is centred whatever Center says.
                const int Old = R.Height();
                R.Bottom = R.Top + RoundToInt(Extended(R.Width()) * Ph / Pw);
                MoveRect(R, 0, (Old - R.Height()) / 2);
            } else {
                // The same for a taller picture: the height stays, the width follows the aspect,
                // and half the freed width goes to the left.
                const int Old = R.Width();
                R.Right = R.Left + RoundToInt(Extended(R.Height()) * Pw / Ph);
                MoveRect(R, (Old - R.Width()) / 2, 0);
            }
            break;
        case fmProportional:
            // The proportional fit keeps the side that makes the picture cover the box, not fit
            // within it. A 200 x 100 picture in a square control keeps the height and becomes
            // twice as wide as the box; use the inside-proportional fit to stay within it.
            if (Wider)
                KeepHeight = true;
            else
                KeepWidth = true;
            break;
    }
    // The grown edge is worked out in native units from the control's own size and converted once,
    // so the kept side stays exactly as the caller's rectangle had it. With an aspect of 2 and a
    // native width of 500, the height becomes 250.
    if (KeepWidth) {
        R.Bottom = P->YPos(T + W / Aspect);
        if (Center) MoveRect(R, 0, -RoundToInt((Ph - Ch) / 2.0L));
    } else if (KeepHeight) {
        R.Right = P->XPos(L + H * Aspect);
        if (Center) MoveRect(R, -RoundToInt((Pw - Cw) / 2.0L), 0);
    }
    return R;
}

// ---- TRpHRule ------------------------------------------------------------------------------------

TRpHRule::TRpHRule(TComponent* AOwner) : TRpPrintable(AOwner) {}
TRpHRule::~TRpHRule() = default;

// The pen and brush belong to the control. Their change handlers repaint it, so editing a property
// of the pen in place shows at once without going through SetPen. The bounds keep the position and
// set only the starting size.
void TRpHRule::AfterConstruction() {
    inherited::AfterConstruction();
    SetBounds(Left(), Top(), 100, 10);
    FPen = New<TPen>();
    FPen->OnChange = [this](TObject*) { Invalidate(); };
    FBrush = New<TBrush>();
    FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

// The inherited step runs while the pen and brush still exist; they are freed and their pointers
// cleared after it.
void TRpHRule::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPen);
    FreeAndNil(FBrush);
}

void TRpHRule::Published(TPublished<TRpHRule>& P) {
    P.Integer("VertAdjust", &TRpHRule::VertAdjust, &TRpHRule::SetVertAdjust).Default(0);
    P.Object("Brush", &TRpHRule::Brush, &TRpHRule::SetBrush);
    P.Object("Pen", &TRpHRule::Pen, &TRpHRule::SetPen);
}

// Copies the settings into the owned brush instead of taking over the pointer, so the caller keeps
// its object and the change handler stays attached. Null and the brush itself are ignored.
void TRpHRule::SetBrush(TBrush* Value) {
    if (Value && Value != FBrush) FBrush->Assign(Value);
}

// Copies into the owned pen, under the same rules as the brush.
void TRpHRule::SetPen(TPen* Value) {
    if (Value && Value != FPen) FPen->Assign(Value);
}

void TRpHRule::Print(int OfsX, int OfsY) {
    if (!FParentReport) return;
    TRpPrinter* P = RpPrinter();
    if (!P) return;
    // The offsets are added in native units, before the conversion to page units.
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    // The filter is fetched only while an export runs, and it gets the rule only if it says it
    // takes rules. This happens before the final-pass test below, which governs the canvas drawing
    // alone.
    TRpExportFilter* F = FParentReport->Exporting() ? FParentReport->ExportFilter() : nullptr;
    if (F && F->TakesRules())
        F->AcceptGraphic(P->XPos(L), P->YPos(T), this);
    if (!FParentReport->FinalPass() || !IsPrintEnabled() || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    C->SetBrush(FBrush);
    C->SetPen(FPen);
    // The line runs through the middle of the control's height: with a top of 100 and a height of
    // 20 it lies at 110 native units. Its thickness comes from the pen, not from the height.
    const int Y = P->YPos(T + FSize->NativeHeight() / 2);
    C->MoveTo(P->XPos(L), Y);
    C->LineTo(P->XPos(L + FSize->NativeWidth()), Y);
}

void TRpHRule::Paint() {
    inherited::Paint();
    TCanvas* C = Canvas();
    C->SetPen(FPen);
    // Whole-pixel halving: a control 10 pixels high has its line at y = 5.
    C->MoveTo(0, Height() / 2);
    C->LineTo(Width(), Height() / 2);
}

// ---- TRpPDFShape ---------------------------------------------------------------------------------

TRpPDFShape::TRpPDFShape(TComponent* AOwner) : TRpPrintable(AOwner) {}
TRpPDFShape::~TRpPDFShape() = default;

// The shape owns its pen and brush in the same way as the rule, with handlers that repaint it when
// either changes.
void TRpPDFShape::AfterConstruction() {
    inherited::AfterConstruction();
    SetBounds(Left(), Top(), 100, 10);
    FPen = New<TPen>();
    FPen->OnChange = [this](TObject*) { Invalidate(); };
    FBrush = New<TBrush>();
    FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

void TRpPDFShape::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPen);
    FreeAndNil(FBrush);
}

void TRpPDFShape::Published(TPublished<TRpPDFShape>& P) {
    P.Integer("VertAdjust", &TRpPDFShape::VertAdjust, &TRpPDFShape::SetVertAdjust).Default(0);
    P.Object("Brush", &TRpPDFShape::Brush, &TRpPDFShape::SetBrush);
    // The names stand for the enum values by position, so their order has to follow TRpShapeType.
    // The default matches the field's initial value; if the two differed, a shape left out of the
    // stream as default would read back as another one.
    P.Enum("ShapeType", &TRpPDFShape::ShapeType, &TRpPDFShape::SetShapeType,
           {"rpsRectangle", "rpsCircle", "rpsVertLine", "rpsHorLine", "rpsTopAndBottom", "rpsRightAndLeft",
            "rpsRoundRect", "rpsLeftDiagonal", "rpsRightDiagonal"})
        .Default(rpsRectangle);
    P.Object("Pen", &TRpPDFShape::Pen, &TRpPDFShape::SetPen);
}

// Copies into the owned brush, so the change handler survives; null and the brush itself are
// ignored.
void TRpPDFShape::SetBrush(TBrush* Value) {
    if (Value && Value != FBrush) FBrush->Assign(Value);
}

void TRpPDFShape::SetPen(TPen* Value) {
    if (Value && Value != FPen) FPen->Assign(Value);
}

void TRpPDFShape::SetShapeType(TRpShapeType Value) {
    FShapeType = Value;
    Invalidate();
}

void TRpPDFShape::Print(int OfsX, int OfsY) {
    if (!FParentReport) return;
    TRpPrinter* P = RpPrinter();
    if (!P) return;
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    const Extended H = FSize->NativeHeight();
    TRpExportFilter* F = FParentReport->Exporting() ? FParentReport->ExportFilter() : nullptr;
    // An export receives the shape before the final-pass test, and the filter gets the control
    // itself, so it can also render the shape types that the switch below leaves to it.
    if (IsPrintEnabled() && F && F->TakesPDFShapes()) F->AcceptGraphic(P->XPos(L), P->YPos(T), this);
    if (!FParentReport->FinalPass() || !IsPrintEnabled() || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    C->SetBrush(FBrush);
    C->SetPen(FPen);
    // Takes native coordinates and converts each end by itself, so the line ends land on the same
    // page positions as the edges of R.
    auto Line = [&](Extended X1, Extended Y1, Extended X2, Extended Y2) {
        C->MoveTo(P->XPos(X1), P->YPos(Y1));
        C->LineTo(P->XPos(X2), P->YPos(Y2));
    };
    const TRect R(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H));
    switch (FShapeType) {
        case rpsRectangle: C->Rectangle(R); break;
        case rpsCircle: C->Ellipse(R); break;
        case rpsVertLine: Line(L + W / 2, T, L + W / 2, T + H); break;
        case rpsHorLine: Line(L, T + H / 2, L + W, T + H / 2); break;
        case rpsTopAndBottom:
            Line(L, T, L + W, T);
            Line(L, T + H, L + W, T + H);
            break;
        case rpsRightAndLeft:
            Line(L, T, L, T + H);
            Line(L + W, T, L + W, T + H);
            break;
        default: break;  // drawn by the PDF export only
    }
}

void TRpPDFShape::Paint() {
    inherited::Paint();
    TCanvas* C = Canvas();
    C->SetPen(FPen);
    C->SetBrush(FBrush);
    // The pen width also serves as the left and top inset of the rectangle below.
    const int Cw = Width(), Ch = Height(), Pw = FPen->Width();
    auto Line = [C](int X1, int Y1, int X2, int Y2) {
        C->MoveTo(X1, Y1);
        C->LineTo(X2, Y2);
    };
    switch (FShapeType) {
        case rpsRectangle: C->Rectangle(Pw, Pw, Cw, Ch); break;
        case rpsCircle: C->Ellipse(0, 0, Cw, Ch); break;
        case rpsVertLine: Line(Cw / 2, 0, Cw / 2, Ch); break;
        case rpsHorLine: Line(0, Ch / 2, Cw, Ch / 2); break;
        case rpsTopAndBottom:
            Line(0, 0, Cw, 0);
            // The last visible row is Height - 1: in a control 10 pixels high the lower line is
            // drawn at y = 9, as y = 10 would fall outside. The right-hand line below is moved in
            // by one pixel for the same reason.
            Line(0, Ch - 1, Cw, Ch - 1);
            break;
        case rpsRightAndLeft:
            Line(0, 0, 0, Ch);
            Line(Cw - 1, 0, Cw - 1, Ch);
            break;
        default: break;
    }
}

// ---- TRpGrImage ----------------------------------------------------------------------------------

TRpGrImage::TRpGrImage(TComponent* AOwner) : TRpPrintable(AOwner) {}
TRpGrImage::~TRpGrImage() = default;

// The picture is created before the inherited step, so whatever that step calls on this object
// finds it in place. Its change handler goes through PictureChanged, which lets automatic sizing
// follow a new picture.
void TRpGrImage::AfterConstruction() {
    FPicture = New<TPicture>();
    FPicture->OnChange = [this](TObject* S) { PictureChanged(S); };
    inherited::AfterConstruction();
    SetBounds(Left(), Top(), 105, 105);
}

void TRpGrImage::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPicture);
}

void TRpGrImage::Published(TPublished<TRpGrImage>& P) {
    // These defaults agree with the initial values of the fields. Change one and the other has to
    // follow, or a value left out of the stream as default reads back differently.
    P.Boolean("ClipImage", &TRpGrImage::ClipImage, &TRpGrImage::SetClipImage).Default(0);
    P.Boolean("AutoSize", &TRpGrImage::AutoSize, &TRpGrImage::SetAutoSize).Default(0);
    P.Boolean("Center", &TRpGrImage::Center, &TRpGrImage::SetCenter).Default(0);
    P.Object("Picture", &TRpGrImage::Picture, &TRpGrImage::SetPicture);
    P.Boolean("Stretch", &TRpGrImage::Stretch, &TRpGrImage::SetStretch).Default(0);
    P.Enum("FitMode", &TRpGrImage::FitMode, &TRpGrImage::SetFitMode,
           {"fmProportional", "fmKeepWidth", "fmKeepHeight", "fmInsideProp"})
        .Default(fmProportional);
}

// Passes the picture and the automatic-size flag on to the base class. The sender is ignored, so
// the setters can call it with the control itself.
void TRpGrImage::PictureChanged(TObject*) { TRpPrintable::PictureChanged(FPicture, FAutoSize); }

// Copies into the owned picture, which keeps its change handler. Null is not filtered out here but
// handed on to Assign.
void TRpGrImage::SetPicture(TPicture* Value) {
    if (Value != FPicture) FPicture->Assign(Value);
}

// Runs PictureChanged even when the value stays the same, unlike the stretch and centre setters.
void TRpGrImage::SetAutoSize(bool Value) {
    FAutoSize = Value;
    PictureChanged(this);
}

void TRpGrImage::SetStretch(bool Value) {
    if (Value == FStretch) return;
    FStretch = Value;
    PictureChanged(this);
}

void TRpGrImage::SetCenter(bool Value) {
    if (Value == FCenter) return;
    FCenter = Value;
    PictureChanged(this);
}

// Hides the base class's Canvas: within this class a plain Canvas() means the picture's bitmap,
// not the control's surface.
TCanvas* TRpGrImage::Canvas() { return PictureCanvas(FPicture); }

void TRpGrImage::Paint() {
    // The qualified call is needed, since the unqualified one would draw the outline into the
    // picture itself.
    TCanvas* C = TRpPrintable::Canvas();
    C->Pen()->SetStyle(psDash);
    C->Brush()->SetStyle(bsClear);
    C->Rectangle(0, 0, Width(), Height());
    if (!FPicture->Graphic()) return;
    // The control's bounds follow the zoom already; the picture's own size is scaled to it, and
    // a centred picture is centred at that size.
    const int Pw = FPicture->Width() * Zoom() / 100, Ph = FPicture->Height() * Zoom() / 100;
    TRect R;
    if (FStretch)
        R = ClientRect();
    else if (FCenter)
        R = TRect((Width() - Pw) / 2, (Height() - Ph) / 2, (Width() - Pw) / 2 + Pw, (Height() - Ph) / 2 + Ph);
    else
        R = TRect(0, 0, Pw, Ph);
    C->StretchDraw(R, FPicture->Graphic());
}

void TRpGrImage::Print(int OfsX, int OfsY) {
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    const Extended H = FSize->NativeHeight();
    TRect R(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H));
    TGraphic* G = FPicture->Graphic();
    TCanvas* C = P->Canvas();
    // The box is recorded before any fitting, and the fitted flag is reset so that an empty or
    // stretched picture does not keep the answer of an earlier print.
    FDrawnBox = R;
    FDrawnFitted = false;
    if (G && !G->Empty()) {
        // Stretching fills the whole box and overrides the fit mode, the centring and the
        // natural-size option.
        if (FStretch) {
            C->StretchDraw(R, G);
        } else {
            // Only bitmaps go through the fit; any other graphic starts from the control's box and
            // fills it unless the natural-size option applies. KW and KH merely receive the
            // answers, which are not needed here.
            if (G->Is<TBitmap>()) {
                bool KW, KH;
                R = RpFitPicture(P, R, L, T, W, H, G->Width(), G->Height(), Width(), Height(), FFitMode, FCenter, KW, KH);
                FDrawnFitted = FFitMode == fmProportional && !FClipImage;
            }
            HDC DC = C->Handle();
            // The clip is narrowed for this picture alone, and RestoreDC brings the former one
            // back for whatever is drawn next. It is taken from the rectangle before the
            // natural-size step, so a picture that is larger at natural size is cut there.
            const int Saved = DC->SaveDC();
            DC->IntersectClipRect(R);
            if (FClipImage) ClipToNaturalSize(P, R, W, H, G->Width(), G->Height(), FCenter);
            C->StretchDraw(R, G);
            DC->RestoreDC(Saved);
        }
    }
    // The rectangles and the flag have to be final before the export filter is called below, as
    // DrawnRect and ProportionalPlace answer from them.
    FDrawnRect = R;
    inherited::Print(OfsX, OfsY);
    if (FParentReport && FParentReport->Exporting() && FParentReport->ExportFilter())
        FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), this);
}

// Expresses the drawn rectangle relative to the printed box and scales it to the caller's box.
// With a printed box 400 wide at 100, a picture drawn from 50 to 550 and BoxW of 200, the factor
// is 0.5, giving Left -25 and Right 225. So the result may reach beyond the box. When the answer
// is false, R is left untouched.
bool TRpGrImage::ProportionalPlace(int BoxW, int BoxH, TRect& R) const {
    if (!FDrawnFitted || FDrawnBox.Width() <= 0 || FDrawnBox.Height() <= 0 || BoxW <= 0 || BoxH <= 0) return false;
    const Extended KX = Extended(BoxW) / FDrawnBox.Width(), KY = Extended(BoxH) / FDrawnBox.Height();
    R.Left = RoundToInt((FDrawnRect.Left - FDrawnBox.Left) * KX);
    R.Top = RoundToInt((FDrawnRect.Top - FDrawnBox.Top) * KY);
    // At least one pixel each way, so a strong reduction does not round the picture away.
    R.Right = R.Left + std::max(1, RoundToInt(FDrawnRect.Width() * KX));
    R.Bottom = R.Top + std::max(1, RoundToInt(FDrawnRect.Height() * KY));
    return true;
}

// ---- TRpGrDBImage --------------------------------------------------------------------------------

TRpGrDBImage::TRpGrDBImage(TComponent* AOwner) : TRpPrintable(AOwner) {}
TRpGrDBImage::~TRpGrDBImage() = default;

void TRpGrDBImage::AfterConstruction() {
    FPicture = New<TPicture>();
    // Any change of the picture marks it as loaded, an assignment through SetPicture included, so
    // LoadPicture will not replace it afterwards.
    FPicture->OnChange = [this](TObject*) {
        FPictureLoaded = true;
        Invalidate();
    };
    inherited::AfterConstruction();
    TControlStyle S = ControlStyle();
    S.Include(csFramed);
    // Declares that the control covers its whole area, which Paint does by filling the client
    // rectangle first.
    S.Include(csOpaque);
    SetControlStyle(S);
    SetBounds(Left(), Top(), 105, 105);
    FCenter = true;
}

void TRpGrDBImage::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FPicture);
}

void TRpGrDBImage::Published(TPublished<TRpGrDBImage>& P) {
    // The default is true here, matching the value set in AfterConstruction, whereas the layout
    // picture starts uncentred.
    P.Boolean("Center", &TRpGrDBImage::Center, &TRpGrDBImage::SetCenter).Default(1);
    P.String("DataField", &TRpGrDBImage::DataField, &TRpGrDBImage::SetDataField);
    P.Component("DataSet", &TRpGrDBImage::DataSet, &TRpGrDBImage::SetDataSet);
    P.Boolean("Stretch", &TRpGrDBImage::Stretch, &TRpGrDBImage::SetStretch).Default(0);
    P.Boolean("ClipImage", &TRpGrDBImage::ClipImage, &TRpGrDBImage::SetClipImage).Default(0);
    P.Enum("FitMode", &TRpGrDBImage::FitMode, &TRpGrDBImage::SetFitMode,
           {"fmProportional", "fmKeepWidth", "fmKeepHeight", "fmInsideProp"})
        .Default(fmProportional);
}

void TRpGrDBImage::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    // The free notification moves from the old data set to the new one. Without it, Notification
    // would not hear of the data set being destroyed and FDataSet would be left dangling.
    if (FDataSet) FDataSet->RemoveFreeNotification(this);
    FDataSet = Value;
    if (FDataSet) FDataSet->FreeNotification(this);
    // A data set switched while the report runs: the field is the new data set's (found at the
    // next print when it has none yet).
    if (FIsPrinting) FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
}

void TRpGrDBImage::SetDataField(const String& Value) {
    FDataField = Value;
    // another field named while the report runs
    if (FIsPrinting) FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
}

// A field that is still alive is returned as it is; the lookup by name runs only when the weak
// reference reads null during a run on an open data set.
TField* TRpGrDBImage::CurrentField() {
    // A data set closed and opened again (a query run again for the next record) has made its
    // field objects anew, and one opened only once the run began had none at the preparation: the
    // field of the name it has now is read.
    if (!FField && FIsPrinting && FDataSet && FDataSet->Active()) FField = FDataSet->FindField(FDataField);
    return FField;
}

void TRpGrDBImage::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // Only the data set pointer needs clearing by hand, as the field is held through a weak
    // reference that empties itself.
    if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TRpGrDBImage::SetPicture(TPicture* Value) {
    if (Value != FPicture) FPicture->Assign(Value);
}

void TRpGrDBImage::SetStretch(bool Value) {
    if (Value == FStretch) return;
    FStretch = Value;
    Invalidate();
}

void TRpGrDBImage::SetCenter(bool Value) {
    if (Value == FCenter) return;
    FCenter = Value;
    Invalidate();
}

// Binds the field for the run; a missing data set or an unknown field name leaves it null, and
// CurrentField may still find it later.
void TRpGrDBImage::Prepare() {
    inherited::Prepare();
    FField = FDataSet ? FDataSet->FindField(FDataField) : nullptr;
    if (FField && FField->Is<TBlobField>()) SetText(String());
}

// Releases the field before the inherited step, the reverse of the order in Prepare.
void TRpGrDBImage::Unprepare() {
    FField.Clear();
    inherited::Unprepare();
}

// Does not set the loaded flag itself: the picture's change handler does. If reading the field
// changes nothing, the flag stays false and the next call tries again. Print does not depend on
// this picture, as it reads the field into one of its own.
void TRpGrDBImage::LoadPicture() {
    TField* F = CurrentField();
    if (FPictureLoaded || !F || !F->Is<TBlobField>()) return;
    RpPictureFromField(FPicture, F);
}

void TRpGrDBImage::Paint() {
    TCanvas* C = TRpPrintable::Canvas();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->FillRect(ClientRect());
    C->SetFont(Font());
    // The design view shows a caption in place of the picture: the field's display label when a
    // field is bound, otherwise the control's name, in brackets and centred.
    const String S = QStringLiteral("(") + (FField ? FField->DisplayLabel() : Name()) + QStringLiteral(")");
    const TSize E = C->TextExtent(S);
    C->TextRect(ClientRect(), (Width() - E.cx) / 2, (Height() - E.cy) / 2, S);
    // The rest of the printable's own painting: its white fill would wipe the colour and the
    // caption of the bound field.
    if (IsPrinting()) return;
    PaintCornersAndFrame();
}

void TRpGrDBImage::Print(int OfsX, int OfsY) {
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    const Extended L = FSize->NativeLeft() + OfsX;
    const Extended T = FSize->NativeTop() + OfsY;
    const Extended W = FSize->NativeWidth();
    const Extended H = FSize->NativeHeight();
    TField* Field = CurrentField();
    if (Field && Field->Is<TBlobField>()) {
        // A temporary picture for the current record, so nothing of the previous record can show.
        // It owns the graphic G points to, which is therefore valid only within this block.
        TOwned<TPicture> Pic = NewOwned<TPicture>();
        const bool HasPicture = RpPictureFromField(Pic.get(), Field);
        TRect R(P->XPos(L), P->YPos(T), P->XPos(L + W), P->YPos(T + H));
        TGraphic* G = HasPicture ? Pic->Graphic() : nullptr;
        // Unlike the layout picture, any kind of graphic is fitted here. The branch taken is kept
        // in FKeepWidth and FKeepHeight; a stretched or empty picture leaves them as the last fit
        // set them.
        if (G && !FStretch)
            R = RpFitPicture(P, R, L, T, W, H, G->Width(), G->Height(), Width(), Height(), FFitMode, FCenter, FKeepWidth,
                             FKeepHeight);
        if (FStretch) {
            // A stretched control without a picture still fills its box with the colour set above;
            // an unstretched one draws nothing here.
            if (!G)
                C->FillRect(R);
            else
                C->StretchDraw(R, G);
        } else if (G) {
            HDC DC = C->Handle();
            const int Saved = DC->SaveDC();
            // Clipped before the natural-size step, so a picture larger than the fitted rectangle
            // is cut at its edges.
            DC->IntersectClipRect(R);
            if (FClipImage) ClipToNaturalSize(P, R, W, H, G->Width(), G->Height(), FCenter);
            C->StretchDraw(R, G);
            DC->RestoreDC(Saved);
        }
    }
    inherited::Print(OfsX, OfsY);
    // The filter is called even when the field is missing or holds no picture, so it has to cope
    // with that itself.
    if (FParentReport && FParentReport->Exporting() && FParentReport->ExportFilter())
        FParentReport->ExportFilter()->AcceptGraphic(P->XPos(L), P->YPos(T), this);
}

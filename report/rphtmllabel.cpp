/*
 * Breaks a label's caption into lines for the design surface and prints it on the report page, in
 * a band that may grow, or passes it to an export. Setters that affect the text or its width run
 * FormatLines, which rebuilds the line list from the print caption, may resize the control and so
 * guards itself against being entered again; Paint draws from that list. Print goes another way:
 * it hands native measures to DrawHTMLText, which draws the caption itself as one line. That
 * method paints background, text and frame in this order, and sends an HTML export a marker with
 * the label's name but other exports the plain caption.
 */
#include "report/rphtmllabel.h"

#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "report/rpframe.h"
#include "report/rpprinter.h"
#include "report/rpshapes.h"

using namespace Qt::StringLiterals;

namespace {

// The fallback when no report can measure. Each thread keeps one measuring context at 96 dpi,
// created on first use, and the font is selected anew on each call because labels share it. The
// zoom is not applied here.
int ScreenMeasure(TFont* Font, const String& Text, bool Height) {
    thread_local TMeasureDC DC(96);
    DC.SelectFont(Font->LogFont());
    const TSize S = DC.GetTextExtent(Text);
    return Height ? S.cy : S.cx;
}

}  // namespace

TRpCustomHTMLLabel::TRpCustomHTMLLabel(TComponent* AOwner) : TRpPrintable(AOwner) {}
TRpCustomHTMLLabel::~TRpCustomHTMLLabel() = default;

void TRpCustomHTMLLabel::AfterConstruction() {
    // The lists are made before the inherited step, since that step may reach FontChanged or
    // FormatLines, which work on them. The values set after it, automatic size and word wrap among
    // them, replace whatever the base class chose.
    FFormattedLines = New<TStringList>();
    FLines = New<TStringList>();
    inherited::AfterConstruction();
    FAutoSize = true;
    FAutoStretch = false;
    FWordWrap = true;
    DoneFormat = false;
    SetCaption(String());
    SetTransparent(false);
    FCaptionBased = true;
    FShowOnDocs = true;
}

// The lists go after the inherited step and their pointers are cleared; FormatLines and
// FontChanged return early on a null list.
void TRpCustomHTMLLabel::BeforeDestruction() {
    inherited::BeforeDestruction();
    FreeAndNil(FFormattedLines);
    FreeAndNil(FLines);
}

void TRpHTMLLabel::Published(TPublished<TRpHTMLLabel>& P) {
    // Without a default the value is written to the stream whatever it is.
    P.Integer("Flashcolor", &TRpHTMLLabel::Flashcolor, &TRpHTMLLabel::SetFlashcolor).NoDefault();
    P.String("LinkText", &TRpHTMLLabel::LinkText, &TRpHTMLLabel::SetLinkText);
    P.Enum("LinkType", &TRpHTMLLabel::LinkType, &TRpHTMLLabel::SetLinkType, {"ldHTTPJump", "ldNameJump", "ldNameLabel"})
        .Default(ldHTTPJump);
    PublishLabelCommon(P);
    // The defaults from here on repeat the values set in AfterConstruction. If they drifted apart,
    // a property left out of the stream would read back with the wrong value.
    P.Boolean("AutoStretch", &TRpHTMLLabel::AutoStretch, &TRpHTMLLabel::SetAutoStretch).Default(0);
    P.String("Caption", &TRpHTMLLabel::Caption, &TRpHTMLLabel::SetCaption);
    P.Boolean("WordWrap", &TRpHTMLLabel::WordWrap, &TRpHTMLLabel::SetWordWrap).Default(1);
    P.Boolean("ShowOnDocs", &TRpHTMLLabel::ShowOnDocs, &TRpHTMLLabel::SetShowOnDocs).Default(1);
}

TStrings* TRpCustomHTMLLabel::Lines() const { return FLines; }
TStrings* TRpCustomHTMLLabel::FormattedLines() const { return FFormattedLines; }

// Sets both captions together: FormatLines reads the print caption, while DrawHTMLText prints
// FCaption.
void TRpCustomHTMLLabel::SetCaption(const String& Value) {
    FCaption = Value;
    FPrintCaption = Value;
    DoneFormat = false;
    FormatLines();
    Invalidate();
}

void TRpCustomHTMLLabel::SetLines(TStrings* Value) {
    if (Value && Value != FLines) FLines->Assign(Value);
    DoneFormat = false;
    Invalidate();
}

void TRpCustomHTMLLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    DoneFormat = false;
    FormatLines();
    Invalidate();
}

// Needs no new line breaks: the flag matters only in printing, where it allows the band to grow.
void TRpCustomHTMLLabel::SetAutoStretch(bool Value) {
    FAutoStretch = Value;
    Invalidate();
}

void TRpCustomHTMLLabel::SetWordWrap(bool Value) {
    FWordWrap = Value;
    DoneFormat = false;
    FormatLines();
    Invalidate();
}

void TRpCustomHTMLLabel::SetName(const String& Value) {
    // A stored layout names its label before it reads the caption, and stores no empty caption:
    // the label reads back with the caption it was saved with, an empty one too.
    if (!ComponentState().Contains(csLoading) && (FCaption.isEmpty() || FCaption == Name())) SetCaption(Value);
    inherited::SetName(Value);
}

void TRpCustomHTMLLabel::SetParent(TWinControl* AParent) {
    inherited::SetParent(AParent);
    FormatLines();
}

void TRpCustomHTMLLabel::FontChanged() {
    inherited::FontChanged();
    // A font change can arrive while the line list does not exist, early in construction or late
    // in destruction.
    if (!FFormattedLines) return;
    DoneFormat = false;
    FormatLines();
}

void TRpCustomHTMLLabel::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    // Stores the font size as an extra entry that has no published property, and the final
    // argument has it written each time. Reading only keeps the number; Loaded applies it.
    Filer->DefineProperty(
        u"FontSize"_s, [this](TReader* R) { FFontSize = R->ReadInteger(); },
        [this](TWriter* W) { W->WriteInteger(Font()->Size()); }, true);
}

void TRpCustomHTMLLabel::Loaded() {
    inherited::Loaded();
    // Applied after the whole component has been read, so it overrides the size that came with the
    // stored font. Zero or less means there is no size to apply.
    if (FFontSize > 0) Font()->SetSize(FFontSize);
}

int TRpCustomHTMLLabel::MeasureWidth(const String& Text) {
    // MulDiv rounds to the nearest pixel, while the height below is cut off: 101 at 50 percent
    // gives a width of 51 but a height of 50.
    if (FParentReport) return MulDiv(FParentReport->TextWidth(Font(), Text), Zoom(), 100);
    return ScreenMeasure(Font(), Text, false);
}

int TRpCustomHTMLLabel::MeasureHeight(const String& Text) {
    if (FParentReport) return FParentReport->TextHeight(Font(), Text) * Zoom() / 100;
    return ScreenMeasure(Font(), Text, true);
}

void TRpCustomHTMLLabel::FormatLines() {
    // Setting the width or height below can lead back here; UpdatingBounds stops that nested call
    // from clearing the list in use.
    if (!FFormattedLines || !FSize || UpdatingBounds) return;
    FFormattedLines->Clear();
    const String Text = FPrintCaption;
    // The pair of carriage return and line feed is reduced first, otherwise it would count as two
    // breaks and leave an empty line. An empty caption still yields one empty paragraph.
    const QStringList Paragraphs = String(Text).replace(u"\r\n"_s, u"\r"_s).replace(u'\n', u'\r').split(u'\r');
    const int Avail = Width();
    for (const String& Para : Paragraphs) {
        // With automatic size the control adapts to the text, so each paragraph stays whole.
        if (FAutoSize) {
            FFormattedLines->Add(Para);
            continue;
        }
        // Words broken at blanks: a word that overflows ends the line. Without word wrap that word
        // is dropped, and the words after it collect in a line that is kept only when a later word
        // overflows it.
        const QStringList Words = Para.split(u' ');
        String Line;
        bool Dropping = false;
        for (const String& Word : Words) {
            const String Try = Line.isEmpty() ? Word : Line + u' ' + Word;
            // The first word is accepted without measuring, so a word wider than the control gets
            // a line of its own instead of an endless search for room. With 60 pixels, words of 25
            // and blanks of 5, two words take 55 and stay together; a third would make 85 and
            // starts the next line.
            if (Line.isEmpty() || MeasureWidth(Try) <= Avail) {
                Line = Try;
                continue;
            }
            FFormattedLines->Add(Line);
            Dropping = !FWordWrap;
            Line = FWordWrap ? Word : String();
        }
        // The rest of the paragraph is added when wrapping is on or when nothing overflowed.
        // Without wrapping, one overflow keeps Dropping set to the end of the paragraph.
        if (FWordWrap || !Dropping) FFormattedLines->Add(Line);
    }
    DoneFormat = true;
    if (FAutoSize && !FCaption.isEmpty()) {
        int Widest = 0;
        for (int i = 0; i < FFormattedLines->Count(); ++i) Widest = std::max(Widest, MeasureWidth(FFormattedLines->Strings(i)));
        UpdatingBounds = true;
        try {
            if (Widest > 0 && Widest != Width()) SetWidth(Widest);
        } catch (...) {
            UpdatingBounds = false;
            throw;
        }
        UpdatingBounds = false;
    }
    // One line of the text at the design surface's zoom (the measure is taken at it already).
    const int MinHeight = MeasureHeight(u"W"_s) + 1;
    // The height only grows to hold one line and is not reduced here; an empty caption leaves the
    // bounds alone.
    if (!FCaption.isEmpty() && Height() < MinHeight) {
        UpdatingBounds = true;
        SetHeight(MinHeight);
        UpdatingBounds = false;
    }
}

void TRpCustomHTMLLabel::Prepare() {
    inherited::Prepare();
    // Puts the print caption back to the caption and formats again for the run. A copy is passed
    // because SetCaption takes a reference and writes to FCaption itself.
    SetCaption(String(FCaption));
}

void TRpCustomHTMLLabel::Print(int OfsX, int OfsY) {
    if (!IsPrintEnabled()) return;
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    C->SetFont(Font());
    // The text height is in device pixels and is divided by YFactor to give native units: 100
    // pixels at a factor of 2.5 are 40. Mind the argument order, height before width and top
    // before left.
    DrawHTMLText(C, FAutoStretch, C->TextHeight(u"W"_s) / P->YFactor(), FSize->NativeHeight(),
                 FSize->NativeWidth(), FSize->NativeTop() + OfsY, FSize->NativeLeft() + OfsX);
}

void TRpCustomHTMLLabel::Paint() {
    if (FIsPrinting) return;
    TCanvas* C = Canvas();
    // The zoom is applied to a copy, 10 points at 150 percent becoming 15, because resizing the
    // control's own font would change the stored size.
    TOwned<TFont> F = NewOwned<TFont>();
    F->Assign(Font());
    F->SetSize(RoundToInt(Extended(Font()->Size()) * Zoom() / 100));
    inherited::Paint();
    C->SetFont(F.get());
    const int LineHeight = C->TextHeight(u"W"_s);
    if (!Transparent()) {
        C->Brush()->SetColor(Color());
        C->Brush()->SetStyle(bsSolid);
        C->FillRect(ClientRect());
    }
    C->Brush()->SetStyle(bsClear);
    // A frame width of -1 is treated as 0 here, and the text is moved in only on sides that are
    // drawn.
    const int Fw = FFrame->AnyFrame() ? std::max(FFrame->Width(), 0) : 0;
    const int Top = FFrame->DrawTop() ? Fw : 0;
    const int Left = FFrame->DrawLeft() ? Fw : 0;
    for (int i = 0; i < FFormattedLines->Count(); ++i) {
        const String L = FFormattedLines->Strings(i);
        int X = Left;
        if (FAlignment == taRightJustify)
            X = Width() - C->TextWidth(L);
        else if (FAlignment == taCenter)
            X = (Width() - C->TextWidth(L)) / 2;
        C->TextOut(X, Top + i * LineHeight, L);
    }
    PaintCorners();
}

void TRpHTMLLabel::DrawHTMLText(TCanvas* C, bool MayGrow, Extended LH, Extended Hh, Extended Ww, Extended ATop,
                                Extended ALeft) {
    TRpPrinter* P = RpPrinter();
    if (!P) return;
    const bool FinalPass = FParentReport && FParentReport->FinalPass();
    TRpExportFilter* Filter = FParentReport && FParentReport->Exporting() ? FParentReport->ExportFilter() : nullptr;
    if (!FCaption.isEmpty()) {
        C->SetFont(Font());
        Hh = FSize->NativeHeight();
        LH = C->TextHeight(u"W"_s) / P->YFactor();
    }
    // Keeps the width the caller passed, since Ww is replaced by the control's current one. The
    // difference is used for alignment below and is zero when called from Print.
    const Extended W0 = Ww;
    Ww = FSize->NativeWidth();
    auto Fill = [&](Extended Y1, Extended Y2) {
        C->Pen()->SetWidth(0);
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color());
        C->FillRect(TRect(P->XPos(ALeft), P->YPos(Y1), P->XPos(ALeft + Ww), P->YPos(Y2)));
    };
    if (FinalPass && !Transparent()) Fill(ATop, ATop + Hh);
    // Any document but the HTML one gets the coloured background the page shows, as a filled
    // shape under the caption (as a label's).
    if (Filter && !Filter->TakesHTMLTags() && !Transparent() && Color() != TColor(0xFFFFFF)) {
        TOwned<TRpShape> Shape = NewOwned<TRpShape>(nullptr);
        Shape->Brush()->SetStyle(bsSolid);
        Shape->Brush()->SetColor(Color());
        Shape->Pen()->SetStyle(psClear);
        Shape->SetBounds(P->XPos(ALeft), P->YPos(ATop), P->XSize(Ww), P->YSize(Hh));
        Filter->AcceptGraphic(Shape->Left(), Shape->Top(), Shape.get());
    }
    // Converts points to native units: a frame of 2 points gives 2 / 72 * 254, rounded to 7. The
    // text moves in by this much, while Top0 and Left0 keep the outer corner for the frame and the
    // export record.
    const int Fw = RoundToInt(Extended(std::max(FFrame->Width(), 0)) / 72 * 254);
    const Extended Top0 = ATop, Left0 = ALeft;
    if (FFrame->DrawTop()) ATop += Fw;
    if (FFrame->DrawLeft()) ALeft += Fw;
    Extended X = ALeft;
    if (FAutoSize) {
        // If the width grew from the 300 passed in to 340, right-aligned text starts 40 units
        // further left, which keeps its right edge in place; centred text moves by 20.
        if (FAlignment == taRightJustify)
            X = ALeft - (Ww - W0);
        else if (FAlignment == taCenter)
            X = ALeft - (Ww - W0) / 2;
    }
    HDC DC = C->Handle();
    DC->SetBkMode(TRANSPARENT);
    Extended Bottom = ATop + Hh + 1;
    Extended E = 0;
    // The added unit is a tolerance: a height of 40 still takes a line of 41, but not one of 42.
    bool Fits = Bottom >= ATop + LH;
    if (!Fits && MayGrow) {
        // The band is asked first and then grown by one line height. The gain is kept in E, which
        // extends the background here and the frame at the end.
        if (IRpBand* Band = ParentBand(); Band && Band->CanExpand(LH)) {
            const Extended Previous = E;
            E = Band->ExpandBand(LH);
            Bottom = ATop + Hh + 1 + E;
            if (FinalPass && !Transparent()) Fill(ATop + Hh + Previous, ATop + Hh + E);
            Fits = true;
        }
    }
    // If the line neither fits nor can make room, no text is printed or exported and the finished
    // flag is not set here; the frame is still drawn.
    if (Fits) {
        // The items an export writes for this line name this label.
        if (Filter) FParentReport->RunState().CurrentControlName = Name();
        if (FinalPass && !FCaption.isEmpty() && FShowOnDocs)
            ExtTextOut(C->Handle(), P->XPos(X), P->YPos(ATop), 0, nullptr, FCaption);
        if (Filter && Filter->TakesHTMLTags()) {
            // Clears the current label when the block is left, also when the filter throws, so
            // later output is not taken for this label's.
            struct TNamesLabel {
                TRpRunState& S;
                ~TNamesLabel() { S.CurrentHTMLLabel = nullptr; }
            } Naming{FParentReport->RunState()};
            Naming.S.CurrentHTMLLabel = this;
            // The HTML export receives a marker built from the name, "%!Label3!%" for Label3, and
            // not the caption. It is sent even when the caption is empty.
            Filter->TextOut(X, ATop, Font(), Color(), FAlignment, u"%!"_s + Name() + u"!%"_s);
        } else if (Filter && !FCaption.isEmpty() && FShowOnDocs) {
            // Any other document gets the caption as the page shows it: plain text from the
            // label's left edge, one line.
            if (Filter->TakesExportInfo()) {
                TExportInfoRec R;
                R.Xpos = X;
                R.Ypos = ATop;
                R.Font = Font();
                R.BGColor = Color();
                R.Alignment = taLeftJustify;
                R.Text = FCaption;
                R.ControlName = Name();
                R.ControlWidth = Ww;
                R.controlHeight = FSize->NativeHeight();
                R.controlLeft = Left0;
                R.controlTop = Top0;
                Filter->TextOutRec(R);
            } else {
                Filter->TextOut(X, ATop, Font(), Color(), taLeftJustify, FCaption);
            }
        }
        FPrintFinished = true;
    }
    // Removes any clip left on the page so that the frame is not cut by it.
    if (C->Handle()->HasClip()) C->Handle()->SelectClipRgn(nullptr);
    if (FinalPass && FFrame->AnyFrame()) {
        Extended Width = Ww;
        // The rectangle is widened by three frame widths because the sides are painted inside it;
        // with Fw of 7 the right side moves out by 21 units, away from the text.
        if (FFrame->DrawRight()) Width += 3 * Fw;
        FFrame->PaintIt(C, TRect(P->XPos(Left0), P->YPos(Top0), P->XPos(Left0 + Width), P->YPos(Top0 + FSize->NativeHeight() + E)),
                        P->XFactor(), P->YFactor());
    }
}

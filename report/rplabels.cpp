#include "report/rplabels.h"

#include "platform/gui/canvas.h"
#include "platform/gui/forms.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/rtlmath.h"
#include "report/rperror.h"
#include "report/rpframe.h"
#include "report/rppageinfo.h"
#include "report/rpprinter.h"
#include "report/rpreportparts.h"
#include "report/rpshapes.h"

#include <cmath>


TDeviceContext* RpScreenMeasure(const TLogFont& Font) {
    thread_local TMeasureDC DC(96);
    DC.SelectFont(Font);
    return &DC;
}

namespace {

int ScreenTextWidth(TFont* Font, const String& Text) { return RpScreenMeasure(Font->LogFont())->GetTextExtent(Text).cx; }

int ScreenTextHeight(TFont* Font, const String&) { return RpScreenMeasure(Font->LogFont())->LineHeight(); }

bool IsBlank(const String& S) { return S.trimmed().isEmpty(); }

// Whether the text breaks its line (a line feed or a carriage return): one pass over a text that
// is most often a short line, where a search for each character costs a call of its own.
bool HasLineBreak(const String& S) {
    // one test a character for most: both breaks lie below the blank
    for (const QChar C : S)
        if (C.unicode() <= u'\r' && (C == u'\n' || C == u'\r')) return true;
    return false;
}

// Whether the canvas's font Has has F's values. The texts of a band mostly share one font: a font
// the canvas has already is not assigned again, since an assignment, even of the same font, has
// the canvas select its font into the page again before the next text.
bool FontAlike(const TFont* Has, const TFont* F) {
    return Has->Height() == F->Height() && Has->PixelsPerInch() == F->PixelsPerInch() && Has->Style() == F->Style() &&
           Has->Color() == F->Color() && Has->Charset() == F->Charset() && Has->Orientation() == F->Orientation() &&
           Has->Pitch() == F->Pitch() && Has->Quality() == F->Quality() &&
           // a name assigned from the other font shares its characters
           ((Has->Name().constData() == F->Name().constData() && Has->Name().size() == F->Name().size()) ||
            Has->Name() == F->Name());
}

// Words of a justified line: the pieces before each blank, trimmed, when not empty, and the rest
// after the last blank as it is.
QStringList SplitWords(const String& Line) {
    QStringList Words;
    int Start = 0;
    for (int i = 0; i < Line.size(); ++i) {
        if (Line[i] == QLatin1Char(' ')) {
            String W = Line.mid(Start, i - Start).trimmed();
            if (!W.isEmpty()) Words << W;
            Start = i + 1;
        }
    }
    String Rest = Line.mid(Start);
    if (!Rest.isEmpty()) Words << Rest;
    return Words;
}

}  // namespace

// ---- TRpCustomLabel ------------------------------------------------------------------------------

TRpCustomLabel::TRpCustomLabel(TComponent* AOwner) : TRpPrintable(AOwner) {}

TRpCustomLabel::~TRpCustomLabel() {
    FreeAndNil(FFormattedLines);
    FreeAndNil(FLines);
}

void TRpCustomLabel::AfterConstruction() {
    FFormattedLines = New<TStringList>();
    FLines = New<TStringList>();
    inherited::AfterConstruction();
    FAutoSize = true;
    FAutoStretch = false;
    FWordWrap = true;
    DoneFormat = false;
    FCaption.clear();
    FPrintCaption.clear();
    SetTransparent(false);
    UpdatingBounds = false;
    FFontSize = 0;
    FCaptionBased = true;
    FWrapStyle = BreakOnSpaces;
    FMaxBreakChars = 5;
}

bool TRpCustomLabel::GetCaptionBased() { return FCaptionBased; }

TStrings* TRpCustomLabel::Lines() const { return FLines; }
TStrings* TRpCustomLabel::FormattedLines() const { return FFormattedLines; }

void TRpCustomLabel::SetCaption(const String& Value) {
    FCaption = Value;
    FPrintCaption = Value;
    DoneFormat = false;
    FormatLines();
    Invalidate();
}

void TRpCustomLabel::SetWidecaption(const String& Value) {
    FWidecaption = Value;
    FWideprintcaption = Value;
    DoneFormat = false;
    FormatLines();
    Invalidate();
}

void TRpCustomLabel::SetLines(TStrings* Value) {
    if (Value != FLines) FLines->Assign(Value);
    DoneFormat = false;
    Invalidate();
}

void TRpCustomLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    DoneFormat = false;
    Invalidate();
}

void TRpCustomLabel::SetAutoStretch(bool Value) {
    FAutoStretch = Value;
    Invalidate();
}

void TRpCustomLabel::SetWordWrap(bool Value) {
    FWordWrap = Value;
    Invalidate();
}

void TRpCustomLabel::SetWrapStyle(TWrapStyle Value) {
    FWrapStyle = Value;
    DoneFormat = false;
    Invalidate();
}

void TRpCustomLabel::SetFullJustify(bool Value) {
    FFullJustify = Value;
    Invalidate();
}

void TRpCustomLabel::SetVerticalAlignment(TTextLayout Value) {
    FVerticalAlignment = Value;
    Invalidate();
}

void TRpCustomLabel::SetAlignment(TAlignment Value) {
    const bool Changed = Value != Alignment();
    inherited::SetAlignment(Value);
    // An auto-sized text is anchored again in its placed box.
    if (Changed && FAutoSize && FFormattedLines) {
        DoneFormat = false;
        FormatLines();
    }
}

void TRpCustomLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // the fitted box is told first, as if it had been set
    if (!UpdatingBounds) ApplyHeldBox();
    inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (UpdatingBounds) return;
    HasPlacedBox = true;
    PlacedLeft = Left();
    PlacedWidth = Width();
}

void TRpCustomLabel::SetName(const String& Value) {
    // A label read from a stream keeps the caption stored with it, an empty one too (an empty
    // caption is not written, so it would otherwise come back as the name). The texts that keep
    // no caption show their name as before.
    const bool KeepsStoredCaption = ComponentState().Contains(csLoading) && Is<TRpLabel>();
    if (!KeepsStoredCaption && (FCaption.isEmpty() || FCaption == Name())) SetCaption(Value);
    inherited::SetName(Value);
}

void TRpCustomLabel::SetParent(TWinControl* AParent) {
    inherited::SetParent(AParent);
    FormatLines();
}

void TRpCustomLabel::FontChanged() {
    inherited::FontChanged();
    FLineHeight = -1;
    if (!FFormattedLines) return;
    DoneFormat = false;
    FormatLines();
}

void TRpCustomLabel::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("FontSize"), [this](TReader* R) { ReadFontSize(R); }, [this](TWriter* W) { WriteFontSize(W); },
        true);
}

void TRpCustomLabel::ReadFontSize(TReader* Reader) { FFontSize = Reader->ReadInteger(); }

void TRpCustomLabel::WriteFontSize(TWriter* Writer) { Writer->WriteInteger(Font()->Size()); }

void TRpCustomLabel::Loaded() {
    inherited::Loaded();
    if (FFontSize > 0) Font()->SetSize(FFontSize);
}

int TRpCustomLabel::FramePixels() const {
    const int Dpi = Screen ? Screen->PixelsPerInch() : 96;
    return int(Round(Extended(Zoom()) * (Extended(FFrame->Width()) / 72 * Dpi) / 100));
}

int TRpCustomLabel::MeasureWidth(const String& Text) {
    if (FParentReport) return MulDiv(FParentReport->TextWidth(Font(), Text), Zoom(), 100);
    return ScreenTextWidth(Font(), Text);
}

int TRpCustomLabel::MeasureHeight(const String& Text) {
    if (FParentReport) return ReportLineHeight() * Zoom() / 100;
    return ScreenTextHeight(Font(), Text);
}

int TRpCustomLabel::ReportLineHeight() {
    if (FLineHeight < 0 || FLineHeightOf != FParentReport) {
        FLineHeight = FParentReport->TextHeight(Font(), QStringLiteral("W"));
        FLineHeightOf = FParentReport;
    }
    return FLineHeight;
}

TAlignment TRpCustomLabel::EffectiveAlignment() const {
    if (!MirrorsAlignment()) return FAlignment;
    switch (FAlignment) {
        case taLeftJustify: return taRightJustify;
        case taRightJustify: return taLeftJustify;
        default: return taCenter;
    }
}

// ---- layout --------------------------------------------------------------------------------------

namespace {

// Code units of the character at I: two for a character outside the basic plane, which a line
// never cuts in half.
qsizetype CharacterLength(const String& Text, qsizetype I) {
    return I + 1 < Text.size() && Text[I].isHighSurrogate() && Text[I + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

void TRpCustomLabel::FormatParagraph(const String& Paragraph) {
    const int Avail = Width();
    String Line;
    if (FAutoSize) {
        FFormattedLines->Add(Paragraph);
        return;
    }
    if (FWrapStyle == BreakAnywhere) {
        for (qsizetype i = 0; i < Paragraph.size();) {
            const String Ch = Paragraph.mid(i, CharacterLength(Paragraph, i));
            i += Ch.size();
            if (MeasureWidth(Line + Ch) > Avail) {
                FFormattedLines->Add(Line);
                Line.clear();
            }
            Line += Ch;
        }
        if (!IsBlank(Line)) FFormattedLines->Add(Line);
        return;
    }
    // A paragraph that fits whole is its one line: every line the words would make on the way is
    // a beginning of it, no wider than it (a text's width grows with its characters).
    if (!Paragraph.isEmpty() && MeasureWidth(Paragraph) <= Avail) {
        FFormattedLines->Add(Paragraph);
        return;
    }
    // Words end after a blank, a hyphen or a carriage return; the break character stays.
    QStringList Words;
    {
        String W;
        for (QChar Ch : Paragraph) {
            W += Ch;
            if (Ch == QLatin1Char(' ') || Ch == QLatin1Char('-') || Ch == QLatin1Char('\r')) {
                Words << W;
                W.clear();
            }
        }
        if (!W.isEmpty()) Words << W;
    }
    bool Complete = false;
    for (String Word : Words) {
        if (MeasureWidth(Line + Word) <= Avail) {
            Line += Word;
            continue;
        }
        if (Line.isEmpty()) {
            // Only the leading characters that keep the line narrower than the width stay.
            for (qsizetype i = 0; i < Word.size();) {
                const String Ch = Word.mid(i, CharacterLength(Word, i));
                if (MeasureWidth(Line + Ch) >= Avail) break;
                Line += Ch;
                i += Ch.size();
            }
            Word.clear();
        }
        FFormattedLines->Add(Line);
        Line.clear();
        if (MeasureWidth(Word) > Avail) {
            if (Avail <= 0) {
                Word.clear();
            } else {
                // The longest beginning of the word that fits (a text's width grows with its
                // characters), found in halves: a long word is not measured once per character.
                qsizetype Fits = 0, TooWide = Word.size();
                while (TooWide - Fits > 1) {
                    const qsizetype Mid = Fits + (TooWide - Fits) / 2;
                    (MeasureWidth(Word.left(Mid)) > Avail ? TooWide : Fits) = Mid;
                }
                // the cut keeps a character outside the basic plane whole or leaves it out
                if (Fits > 0 && Word[Fits - 1].isHighSurrogate()) --Fits;
                Word.truncate(Fits);
            }
            FFormattedLines->Add(Word);
            Word.clear();
        }
        if (FWordWrap) {
            Line = Word;
        } else {
            Complete = true;
        }
    }
    if (!Complete) FFormattedLines->Add(Line);
}

void TRpCustomLabel::FormatText(const String& Text) {
    // Most texts are one paragraph: they go on without a copy.
    if (!HasLineBreak(Text)) {
        FormatParagraph(Text);
        return;
    }
    String T = Text;
    T.remove(QLatin1Char('\n'));
    if (T.contains(QLatin1Char('\r'))) {
        for (const String& Piece : T.split(QLatin1Char('\r'))) FormatParagraph(Piece);
        return;
    }
    FormatParagraph(T);
}

void TRpCustomLabel::FormatLines() {
    if (!FFormattedLines) return;
    if (!Parent()) {
        DoneFormat = true;
        return;
    }
    FMeasuredLines.clear();
    FMeasuredPending = false;
    bool NoLines = false;
    // A line's height does not depend on its text: it is measured once for the format.
    int LineHeight = -1;
    auto LineHeightOnce = [this, &LineHeight] {
        if (LineHeight < 0) LineHeight = MeasureHeight(QStringLiteral("Wp"));
        return LineHeight;
    };
    auto RaiseHeight = [this, &LineHeightOnce] {
        if (UpdatingBounds || !FParentReport) return;
        int H = LineHeightOnce() + 1;
        if (Height() < H) {
            UpdatingBounds = true;
            try {
                SetHeight(H);
            } catch (...) {
                UpdatingBounds = false;
                throw;
            }
            UpdatingBounds = false;
        }
    };
    const bool CaptionBased = GetCaptionBased();
    // A fitted text of one paragraph is its one line: it takes the place of the line before (the
    // list keeps its room from record to record).
    const bool OneLine = CaptionBased && FAutoSize && FFormattedLines->Count() == 1 && !HasLineBreak(FPrintCaption);
    // So does a text of a fixed box that is one paragraph fitting its width (or empty), which
    // FormatParagraph would make its one line whole.
    const bool FixedOneLine = !OneLine && CaptionBased && !FAutoSize && FWrapStyle != BreakAnywhere &&
                              FFormattedLines->Count() == 1 && !HasLineBreak(FPrintCaption) &&
                              (FPrintCaption.isEmpty() || MeasureWidth(FPrintCaption) <= Width());
    if (OneLine || FixedOneLine)
        FFormattedLines->SetStrings(0, FPrintCaption);
    else
        FFormattedLines->Clear();
    if (CaptionBased) {
        if (!OneLine && !FixedOneLine) FormatText(FPrintCaption);
        RaiseHeight();
    } else if (FLines->Count() > 0) {
        for (int i = 0; i < FLines->Count(); ++i) {
            if (FAutoSize)
                FFormattedLines->Add(FLines->Strings(i));
            else
                FormatText(FLines->Strings(i));
        }
    } else if (!FIsPrinting) {
        // At design time an empty memo shows its name.
        NoLines = true;
        FormatText(FPrintCaption);
        RaiseHeight();
    }
    if (FAutoSize && !UpdatingBounds && FParentReport) {
        int W = 0;
        const int Lines = FFormattedLines->Count();
        // Away from 100 % the design view draws in the font of the zoomed size, whose text may be
        // wider than the scaled width of the text at 100 % (a font's sizes do not scale their
        // glyphs exactly): the box takes the wider of the two, so the last letter shows whole.
        TOwned<TFont> Zoomed;
        if (Zoom() != 100 && Lines > 0) {
            Zoomed = NewOwned<TFont>();
            Zoomed->Assign(Font());
            Zoomed->SetSize(int(Round(Extended(Font()->Size()) * Zoom() / 100)));
        }
        for (int i = 0; i < Lines; ++i) {
            // a fitted text of one line has that line already
            const String L = OneLine ? FPrintCaption : FFormattedLines->Strings(i);
            const int LW = FParentReport->TextWidth(Font(), L);
            W = std::max(W, MulDiv(LW, Zoom(), 100));
            if (Zoomed) W = std::max(W, ScreenTextWidth(Zoomed.get(), L) + 1);
            // The report's measure is the text's extent and one pixel.
            FMeasuredLines.emplace_back(L, LW - 1);
        }
        if (FFrame->AnyFrame() && FFrame->Width() > 0) {
            // Each side takes the room it is drawn in at the zoom (the design view moves the text
            // past the left side by as much), at least its width.
            const int Side = std::max(FFrame->Width(), FramePixels());
            if (FFrame->DrawLeft()) W += Side;
            if (FFrame->DrawRight()) W += Side;
        }
        FitBox(W, LineHeightOnce() + 1, NoLines);
    }
    DoneFormat = true;
}

void TRpCustomLabel::FitBox(int W, int LineHeight, bool NoLines) {
    ApplyHeldBox();
    UpdatingBounds = true;
    try {
        // Anchored in the placed box, not in the box an earlier fit left behind: a text that
        // was fitted before its alignment was set would otherwise drift off its edge.
        const int BoxLeft = HasPlacedBox ? PlacedLeft : Left();
        const int BoxWidth = HasPlacedBox ? PlacedWidth : Width();
        int L = BoxLeft;
        switch (EffectiveAlignment()) {
            case taRightJustify: L += BoxWidth - W; break;
            case taCenter: L += (BoxWidth - W) / 2; break;
            default: break;
        }
        int NewH = Height();
        if (NoLines) NewH = LineHeight;
        if (NewH < LineHeight) NewH = LineHeight;
        // During a run most records fit the text to the box of the record before: the same
        // bounds asked again over unchanged sizes change nothing and are not set again.
        const TLastFit Fit{L, Top(), W, NewH, FSize->NativeStamp()};
        if (!(FIsPrinting && !AlignToBand() && FLastFit && *FLastFit == Fit)) {
            FLastFitHeld = false;
            SetBounds(L, Top(), W, NewH);
            FLastFit = TLastFit{L, Top(), W, NewH, FSize->NativeStamp()};
        }
    } catch (...) {
        UpdatingBounds = false;
        throw;
    }
    UpdatingBounds = false;
}

void TRpCustomLabel::FitHeldBox(int W) {
    // as FitBox anchors it in the placed box; the top and height stay (the box holds its line)
    int L = PlacedLeft;
    switch (EffectiveAlignment()) {
        case taRightJustify: L += PlacedWidth - W; break;
        case taCenter: L += (PlacedWidth - W) / 2; break;
        default: break;
    }
    const int T = Top(), H = Height();
    // the native values as the last fit left them (and the control's bounds as it set them)
    const bool AsLeft = FLastFitHeld && FLastFit && FLastFit->NativeStamp == FSize->NativeStamp() &&
                        FLastHeldSet == TRpPrintableSize::TPixelBounds{FLeft, FTop, FWidth, FHeight};
    if (AsLeft && FLastFit->Left == L && FLastFit->Top == T && FLastFit->Width == W && FLastFit->Height == H) return;
    const TRpPrintableSize::TPixelBounds Bounds{L, T, W, H}, Shown = AsLeft ? FLastHeldShown : FSize->PixelBounds();
    // the bounds the control would be given (as SetBounds would set them: the natives' pixels)
    TRpPrintableSize::TPixelBounds Applied = Shown;
    if (!(Bounds == Shown) && FSize->TakePixelBounds(Bounds, Shown, Applied)) FParentReport->Modify();
    FLastHeldShown = Applied;
    Applied.Width = std::max(Applied.Width, 0);
    Applied.Height = std::max(Applied.Height, 0);
    if (Applied.Left != FLeft || Applied.Top != FTop || Applied.Width != FWidth || Applied.Height != FHeight) {
        if (!FBoxHeld) FHeldFrom = {FLeft, FTop, FWidth, FHeight};
        FBoxHeld = true;
        FLeft = Applied.Left;
        FTop = Applied.Top;
        FWidth = Applied.Width;
        FHeight = Applied.Height;
    }
    FLastHeldSet = Applied;
    FLastFitHeld = true;
    FLastFit = TLastFit{L, FTop, W, H, FSize->NativeStamp()};
}

void TRpCustomLabel::ApplyHeldBox() {
    if (!FBoxHeld) return;
    FBoxHeld = false;
    // The control goes back to the bounds it had and is given its box as a fit would have given
    // it: everything that follows a change of bounds sees the change from the one to the other.
    const TRpPrintableSize::TPixelBounds To{FLeft, FTop, FWidth, FHeight};
    if (To == FHeldFrom) return;
    FLeft = FHeldFrom.Left;
    FTop = FHeldFrom.Top;
    FWidth = FHeldFrom.Width;
    FHeight = FHeldFrom.Height;
    const bool WasUpdating = UpdatingBounds;
    UpdatingBounds = true;
    try {
        inherited::SetBounds(To.Left, To.Top, To.Width, To.Height);
    } catch (...) {
        UpdatingBounds = WasUpdating;
        throw;
    }
    UpdatingBounds = WasUpdating;
}

// ---- printing ------------------------------------------------------------------------------------

void TRpCustomLabel::Prepare() {
    ApplyHeldBox();
    FLineHeight = -1;
    inherited::Prepare();
    SetCaption(FCaption);
}

void TRpCustomLabel::Unprepare() {
    // the control takes the box its last text was fitted to
    ApplyHeldBox();
    inherited::Unprepare();
}

void TRpCustomLabel::UseFontOn(TCanvas* C) {
    TFont* F = Font();
    const TFont* Has = C->Font();
    // A font's state number is new with every change of its values but its resolution, which is
    // compared as it is; no other font has had either number.
    if (Has->StateNumber() == FCanvasFontAlikeState && F->StateNumber() == FFontAlikeState &&
        Has->PixelsPerInch() == F->PixelsPerInch())
        return;
    if (!FontAlike(Has, F)) {
        C->SetFont(F);
        // a font that an assignment leaves unlike is compared again next time, as it was
        if (!FontAlike(C->Font(), F)) {
            FCanvasFontAlikeState = FFontAlikeState = 0;
            return;
        }
    }
    FCanvasFontAlikeState = C->Font()->StateNumber();
    FFontAlikeState = F->StateNumber();
}

void TRpCustomLabel::Print(int OfsX, int OfsY) {
    if (!IsPrintEnabled()) return;
    const bool InRun = FIsPrinting;
    if (!FIsPrinting) {
        // A text that a descendant computed for this print stays.
        const String Text = FPrintCaption;
        Prepare();
        FPrintCaption = Text;
    }
    TRpPrinter* P = RpPrinter();
    if (!P || !P->Canvas()) return;
    TCanvas* C = P->Canvas();
    UseFontOn(C);
    // A canvas at the measuring resolution has the line height the report knows already.
    const bool Measured =
        FParentReport && FParentReport->TextWidthResolution() == RpDeviceUnits(P->YFactor() * 254);
    const int Height = Measured ? ReportLineHeight() : C->TextHeight(QStringLiteral("W"));
    const Extended LineHeight = Height / P->YFactor();
    if (Measured && PrintFittedLine(P, C, OfsX, OfsY, Height, LineHeight, InRun)) return;
    PrintLines(C, FSize->NativeLeft() + OfsX, FSize->NativeTop() + OfsY, FSize->NativeWidth(), FSize->NativeHeight(),
               LineHeight, FAutoStretch);
}

// Most texts of a run are one line fitted to its text: a field's value or an amount, in a font the
// page's canvas has already. Such a text is measured once and goes into the page as its one text
// record, without the general layout of lines (which it would pass with one line, no frame and no
// growth of its band): the same records, bounds and state as PrintLines leaves for it. Any other
// text answers false before anything has changed, and goes the general way.
bool TRpCustomLabel::PrintFittedLine(TRpPrinter* P, TCanvas* C, int OfsX, int OfsY, int ReportLine,
                                     Extended ALineHeight, bool InRun) {
    if (OnPrint || !FAutoSize || UpdatingBounds || !FPrintFinished || FFullJustify || FVerticalAlignment != tlTop ||
        !FParentReport || !FFormattedLines || FFormattedLines->Count() != 1 || FPrintCaption.isEmpty() || !Parent())
        return false;
    if (!FParentReport->FinalPass() || FParentReport->Exporting() ||
        (FParentReport->UsePreviewLinks() && FActiveInPreview))
        return false;
    if (!Visible() || UseRightToLeftReading() || FFrame->AnyFrame() || Zoom() != 100 || !GetCaptionBased() ||
        HasLineBreak(FPrintCaption))
        return false;
    // the width measured is the width on the page (as the height is, when the two factors agree)
    if (P->XFactor() != P->YFactor() && FParentReport->TextWidthResolution() != RpDeviceUnits(P->XFactor() * 254))
        return false;
    const int LineHeight = ReportLine + 1;
    const Extended ATop = FSize->NativeTop() + OfsY;
    const Extended AHeight = FSize->NativeHeight();
    // a box lower than its line, which would grow it or its band
    if (Height() < LineHeight || ATop + AHeight + 1 < ATop + ALineHeight) return false;

    // The run's current control name is for an export filter's records, and a fitted text never
    // prints during an export: it is not copied here for every text.
    const Extended LeftBefore = FSize->NativeLeft();
    Extended ALeft = LeftBefore + OfsX;

    // The line and its fit, as FormatLines makes them for a fitted text of one line.
    FFormattedLines->SetStrings(0, FPrintCaption);
    const int LW = FParentReport->TextWidth(Font(), FPrintCaption);
    if (FMeasuredLines.size() != 1) {
        FMeasuredLines.clear();
        FMeasuredLines.emplace_back();
    }
    FMeasuredLines[0].second = LW - 1;
    FMeasuredPending = true;
    FMeasuredStamp = FFormattedLines->ChangeStamp();
    if (InRun && HasPlacedBox && !AlignToBand() && Align() == alNone && Anchors() == TAnchors{akLeft, akTop} &&
        !OnResize && !FParentReport->PreparingDesignTime())
        FitHeldBox(LW);
    else
        FitBox(LW, LineHeight, false);
    DoneFormat = true;
    const Extended AWidth = FSize->NativeWidth();
    ALeft += FSize->NativeLeft() - LeftBefore;

    // The background goes into the text record; the canvas keeps the brush PrintLines leaves.
    const bool Opaque = !Transparent();
    const int Y = P->YPos(ATop);
    TRect Background;
    bool BackgroundPending = false;
    if (Opaque) {
        C->Pen()->SetWidth(0);
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color());
        Extended FL = ALeft, FR = ALeft + AWidth;
        if (FAlignment == taRightJustify) {
            const Extended CaptionWidth = FMeasuredLines[0].second / P->XFactor();
            FL = std::max(ALeft, ALeft + AWidth - CaptionWidth);
            FR = ALeft + AWidth;
        }
        Background = TRect(P->XPos(FL), Y, P->XPos(FR), P->YPos(ATop + AHeight));
        BackgroundPending = !Background.IsEmpty();
        if (!BackgroundPending) C->FillRect(Background);
    }

    // The context's states are set only where they differ (each set is a call into the context,
    // which records a state only when it changes).
    Extended X = ALeft;
    HDC DC = C->Handle();
    if (DC->BkMode() != TRANSPARENT) SetBkMode(DC, TRANSPARENT);
    unsigned Align = TA_LEFT | TA_TOP;
    switch (EffectiveAlignment()) {
        case taRightJustify:
            Align = TA_RIGHT | TA_TOP;
            X += AWidth;
            break;
        case taCenter:
            Align = TA_CENTER | TA_TOP;
            X += AWidth / 2;
            break;
        default: break;
    }
    if (DC->TextAlign() != Align) SetTextAlign(DC, Align);
    FCurrentLine = 0;
    if (BackgroundPending) {
        const COLORREF Back = ColorToRGB(Color()), Previous = DC->BkColor();
        if (Back != Previous) SetBkColor(DC, Back);
        ExtTextOut(DC, P->XPos(X), Y, ETO_OPAQUE, &Background, FPrintCaption);
        if (Back != Previous) SetBkColor(DC, Previous);
    } else {
        const TRect Clip(0, 0, P->XSize(AWidth), P->YSize(ALineHeight));
        ExtTextOut(DC, P->XPos(X), Y, 0, &Clip, FPrintCaption);
    }
    FCurrentLine = 1;
    FPrintFinished = true;
    if (DC->HasClip()) SelectClipRgn(DC, nullptr);
    return true;
}

void TRpCustomLabel::SettleMeasuredLines() {
    if (!FMeasuredPending) return;
    FMeasuredPending = false;
    // a formatted line changed since has lost the text: the width is measured again where asked
    if (FFormattedLines && FFormattedLines->ChangeStamp() == FMeasuredStamp && FFormattedLines->Count() == 1)
        FMeasuredLines[0].first = FFormattedLines->Strings(0);
    else
        FMeasuredLines.clear();
}

void TRpCustomLabel::GetExpandedHeight(Extended& NewHeight) {
    FormatLines();
    int LineHeight = FParentReport ? MulDiv(FParentReport->TextHeight(Font(), QStringLiteral("W")), Zoom(), 100)
                                   : ScreenTextHeight(Font(), QStringLiteral("W"));
    NewHeight = Extended(LineHeight) * FFormattedLines->Count();
}

void TRpCustomLabel::PrintLines(TCanvas* C, Extended ALeft, Extended ATop, Extended AWidth, Extended AHeight,
                                Extended ALineHeight, bool MayGrow) {
    TRpPrinter* P = RpPrinter();
    const bool FinalPass = FParentReport && FParentReport->FinalPass();
    const bool Exporting = FParentReport && FParentReport->Exporting();
    if (FParentReport) FParentReport->RunState().CurrentControlName = Name();

    const Extended LeftBefore = FSize->NativeLeft();
    // The host may change the text just before it prints.
    bool TextChanged = false;
    String SavedCaption;
    if (OnPrint) {
        String V = FPrintCaption;
        const TWeakRef<TRpCustomLabel> Self(this);
        OnPrint(this, V);
        RpReportParts::CheckRunAlive();
        if (!Self) throw ERpPrintableFreed(QStringLiteral("The text was freed while it was being printed"));
        UseFontOn(C);
        AHeight = FSize->NativeHeight();
        ALineHeight = C->TextHeight(QStringLiteral("W")) / P->YFactor();
        if (V != FPrintCaption) {
            SavedCaption = FPrintCaption;
            TextChanged = true;
            FPrintCaption = V;
            DoneFormat = false;
            FormatLines();
        }
    }

    Extended W0 = AWidth;
    FormatLines();
    AWidth = FSize->NativeWidth();
    if (FAutoSize) {
        // The fit may have moved the control: the text follows it to the edge it is anchored to.
        ALeft += FSize->NativeLeft() - LeftBefore;
        W0 = AWidth;
    }
    const bool Opaque = !Transparent();
    // Only an opaque right-aligned label needs the caption's width on the run's canvas. A canvas
    // at the measuring resolution gives the width auto-size measured already for the same text.
    Extended CaptionWidth = 0;
    if (Opaque && FAlignment == taRightJustify) {
        SettleMeasuredLines();
        const bool Measured = FAutoSize && FParentReport && FMeasuredLines.size() == 1 &&
                              FMeasuredLines[0].first == FPrintCaption && Zoom() == 100 &&
                              FParentReport->TextWidthResolution() == int(Round(P->XFactor() * 254));
        CaptionWidth = (Measured ? FMeasuredLines[0].second : C->TextWidth(FPrintCaption)) / P->XFactor();
    }

    // The background of an exported label goes to the filter as a filled shape.
    if (Exporting && Opaque && Color() != TColor(0xFFFFFF) && FParentReport->ExportFilter()) {
        Extended BL = ALeft, BW = AWidth;
        if (FAlignment == taRightJustify) {
            BL = ALeft + W0 - CaptionWidth;
            BW = CaptionWidth;
        }
        TOwned<TRpShape> Shape = NewOwned<TRpShape>(nullptr);
        Shape->Brush()->SetStyle(bsSolid);
        Shape->Brush()->SetColor(Color());
        Shape->Pen()->SetStyle(psClear);
        Shape->SetBounds(P->XPos(BL), P->YPos(ATop), P->XPos(BW), P->YPos(AHeight));
        FParentReport->ExportFilter()->AcceptGraphic(Shape->Left(), Shape->Top(), Shape.get());
    }

    // The background of a label that prints one line goes into that line's text record (its
    // rectangle filled with the background colour first); otherwise it is a fill of its own.
    TRect Background;
    bool BackgroundPending = false;
    // The one line left to print, when it was read for its background: the loop takes it as it is.
    String LastLine;
    int LastLineIndex = -1;
    if (FinalPass && Opaque) {
        C->Pen()->SetWidth(0);
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color());
        Extended FL = ALeft, FR = ALeft + AWidth;
        if (FAlignment == taRightJustify) {
            FL = std::max(ALeft, ALeft + W0 - CaptionWidth);
            FR = ALeft + W0;
        }
        Background = TRect(P->XPos(FL), P->YPos(ATop), P->XPos(FR), P->YPos(ATop + AHeight));
        const int FirstLine = FPrintFinished ? 0 : FCurrentLine;
        if (FFormattedLines->Count() - FirstLine == 1 && FirstLine >= 0) {
            LastLine = FFormattedLines->Strings(FirstLine);
            LastLineIndex = FirstLine;
        }
        BackgroundPending = LastLineIndex >= 0 && !LastLine.isEmpty() && Visible() && !FFullJustify &&
                            !Background.IsEmpty();
        if (!BackgroundPending) C->FillRect(Background);
    }

    Extended FW = 0;
    if (FFrame->AnyFrame()) {
        FW = Round(Extended(FFrame->Width()) / 72 * 254);
        if (FFrame->DrawTop()) ATop += FW;
        if (FFrame->DrawLeft()) ALeft += FW;
    }

    // The clip of a line that takes no background of its own, made when one needs it.
    TRect Clip;
    bool HasClip = false;

    Extended X = ALeft;
    if (FAutoSize) {
        if (FAlignment == taRightJustify)
            X = ALeft - (AWidth - W0);
        else if (FAlignment == taCenter)
            X = ALeft - (AWidth - W0) / 2;
    }
    // The context's states are set only where they differ (the context records a state only when
    // it changes, so a set of the same state is a call for nothing).
    HDC DC = C->Handle();
    if (DC->BkMode() != TRANSPARENT) SetBkMode(DC, TRANSPARENT);
    unsigned Options = 0;
    unsigned Align = TA_LEFT | TA_TOP;
    if (UseRightToLeftReading()) {
        Options |= ETO_RTLREADING;
        Align |= TA_RTLREADING;
    }
    switch (EffectiveAlignment()) {
        case taRightJustify:
            Align = (Align & TA_RTLREADING) | TA_RIGHT | TA_TOP;
            X += AWidth;
            break;
        case taCenter:
            Align = (Align & TA_RTLREADING) | TA_CENTER | TA_TOP;
            X += AWidth / 2;
            break;
        default: break;
    }
    if (DC->TextAlign() != Align) SetTextAlign(DC, Align);

    Extended Y = ATop;
    if (FFormattedLines->Count() == 1 && FVerticalAlignment != tlTop) {
        const Extended Spare =
            (FSize->NativeHeight() * P->YFactor() - C->TextHeight(QStringLiteral("Wp"))) / P->YFactor();
        Y += FVerticalAlignment == tlCenter ? Spare / 2 : Spare;
    }

    Extended Bottom = ATop + AHeight + 1;
    Extended Expansion = 0;
    if (FPrintFinished) FCurrentLine = 0;
    IRpBand* Band = nullptr;  // asked for when a line does not fit
    while (FCurrentLine >= 0 && FCurrentLine < FFormattedLines->Count()) {
        if (Bottom < Y + ALineHeight) {
            if (MayGrow && !Band) Band = ParentBand();
            if (!MayGrow || !Band || !Band->CanExpand(ALineHeight)) break;
            const Extended Previous = Expansion;
            Expansion = Band->ExpandBand(ALineHeight);
            Bottom = ATop + AHeight + 1 + Expansion;
            if (FinalPass && Opaque) {
                C->Brush()->SetStyle(bsSolid);
                C->Brush()->SetColor(Color());
                C->FillRect(TRect(P->XPos(ALeft), P->YPos(ATop + AHeight + Previous), P->XPos(ALeft + AWidth),
                                  P->YPos(ATop + AHeight + Expansion)));
                DC = C->Handle();
            }
            if (Bottom < Y + ALineHeight) {
                if (Expansion <= Previous) break;  // the band did not grow: nothing more fits
                continue;
            }
        }
        if (!BackgroundPending && !HasClip) {
            Clip = TRect(0, 0, P->XSize(AWidth), P->YSize(ALineHeight));
            HasClip = true;
        }
        PrintOneLine(C, FCurrentLine == LastLineIndex ? LastLine : FFormattedLines->Strings(FCurrentLine), X, Y, AWidth,
                     AHeight, ALeft, ATop, Options, Clip, BackgroundPending ? &Background : nullptr);
        BackgroundPending = false;
        // A line may have changed the text alignment (justified words are placed from the left).
        if (DC->TextAlign() != Align) SetTextAlign(DC, Align);
        ++FCurrentLine;
        Y += ALineHeight;
    }
    FPrintFinished = !(FCurrentLine < FFormattedLines->Count() && FAutoStretch);
    // The line did not fit: the background stands alone.
    if (BackgroundPending) {
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color());
        C->FillRect(Background);
    }

    // No clipping is left behind (and a page gets no record for clipping it never had).
    if (DC->HasClip()) SelectClipRgn(DC, nullptr);
    if (TextChanged) {
        FPrintCaption = SavedCaption;
        DoneFormat = false;
    }

    if ((FinalPass || Exporting) && FFrame->AnyFrame()) {
        FFrame->PaintIt(C,
                        TRect(P->XPos(ALeft - FW), P->YPos(ATop - FW), P->XPos(ALeft + AWidth),
                              P->YPos(FSize->NativeHeight() + ATop + Expansion)),
                        P->XFactor(), P->YFactor());
    }
}

void TRpCustomLabel::PrintOneLine(TCanvas* C, const String& Line, Extended X, Extended Y, Extended Width,
                                  Extended Height, Extended Left, Extended Top, unsigned Options,
                                  const TRect& Clip, const TRect* Background) {
    SettleMeasuredLines();
    TRpPrinter* P = RpPrinter();
    const bool FinalPass = FParentReport && FParentReport->FinalPass();
    const bool Exporting = FParentReport && FParentReport->Exporting();
    if (FinalPass && !Line.isEmpty()) {
        if (FFullJustify) {
            PrintJustified(C, Line, X, Y);
        } else if (Visible() && Background) {
            HDC DC = C->Handle();
            const COLORREF Back = ColorToRGB(Color()), Previous = DC->BkColor();
            if (Back != Previous) SetBkColor(DC, Back);
            ExtTextOut(DC, P->XPos(X), P->YPos(Y), Options | ETO_OPAQUE, Background, Line);
            if (Back != Previous) SetBkColor(DC, Previous);
        } else if (Visible()) {
            ExtTextOut(C->Handle(), P->XPos(X), P->YPos(Y), Options, &Clip, Line);
        }
        if (FParentReport->UsePreviewLinks() && FActiveInPreview && FParentReport->CurrLinkPage()) {
            auto Item = New<TPageItemRec>();
            Item->controlname = Name();
            Item->controlclass = ClassName();
            Item->recordnumber = FParentReport->RunState().CurrentRecordNumber;
            Item->textcontent = Line;
            double XL = double(X);
            if (EffectiveAlignment() == taRightJustify)
                XL = double(X - Width);
            else if (EffectiveAlignment() == taCenter)
                XL = double(X - Width / 2);
            Item->left = XL * 96 / 254;
            Item->top = double(Y) * 96 / 254;
            Item->width = this->Width();
            Item->height = this->Height();
            FParentReport->CurrLinkPage()->addItemRec(Item);
        }
    }
    if (Exporting && FParentReport->ExportFilter()) {
        TRpExportFilter* F = FParentReport->ExportFilter();
        if (FFullJustify) {
            PrintJustified(C, Line, X, Y);
        } else if (F->TakesExportInfo()) {
            TExportInfoRec R;
            R.Xpos = X;
            R.Ypos = Y;
            R.Font = Font();
            R.BGColor = Color();
            R.Alignment = EffectiveAlignment();
            R.Text = Line;
            R.Column = FXLColumn;
            R.ExportAs = PrintedExportAs();
            R.ControlName = Name();
            R.ControlWidth = Width;
            R.controlHeight = Height;
            R.controlLeft = Left;
            R.controlTop = Top;
            R.XLNumFormat = FXLNumFormat;
            R.VAlignment = FVerticalAlignment;
            F->TextOutRec(R);
        } else if (FCurrentLine >= 0 && size_t(FCurrentLine) < FMeasuredLines.size() &&
                   FMeasuredLines[size_t(FCurrentLine)].first == Line) {
            F->TextOutMeasured(X, Y, Font(), Color(), EffectiveAlignment(), Line,
                               FMeasuredLines[size_t(FCurrentLine)].second);
        } else {
            F->TextOut(X, Y, Font(), Color(), EffectiveAlignment(), Line);
        }
    }
}

void TRpCustomLabel::PrintJustified(TCanvas* C, const String& Line, Extended X, Extended Y) {
    TRpPrinter* P = RpPrinter();
    const bool Exporting = FParentReport && FParentReport->Exporting();
    const QStringList Words = SplitWords(Line);
    const Extended Scale = P->YPos(100000) / 100000.0L / RpDefaultPixelFactor;
    Extended Sum = 0;
    std::vector<int> Widths;
    for (const String& W : Words) {
        Widths.push_back(C->TextWidth(W));
        Sum += Widths.back();
    }
    const Extended Available = Width() * Scale;
    const Extended Blank = C->TextWidth(QStringLiteral(" "));
    Extended Gap = Blank;
    if (Words.size() >= 2 && Sum < Available) Gap = (Available - Sum) / (Words.size() - 1);
    if (Blank > 0 && FMaxBreakChars < Gap / Blank) Gap = Blank;
    Extended DX = P->XPos(X);
    const int DY = P->YPos(Y);
    HDC DC = C->Handle();
    SetTextAlign(DC, TA_LEFT | TA_TOP | (UseRightToLeftReading() ? TA_RTLREADING : 0));
    for (int i = 0; i < Words.size(); ++i) {
        if (Exporting) {
            if (TRpExportFilter* F = FParentReport->ExportFilter())
                F->TextOut(Round(DX / RpDefaultPixelFactor), Y, Font(), Color(), EffectiveAlignment(), Words[i]);
        } else if (Visible()) {
            ExtTextOut(DC, int(Round(DX)), DY, UseRightToLeftReading() ? ETO_RTLREADING : 0, nullptr, Words[i]);
        }
        DX += Widths[size_t(i)] + Gap;
    }
}

// ---- design-time drawing -------------------------------------------------------------------------

void TRpCustomLabel::Paint() {
    TCanvas* C = Canvas();
    C->SetFont(Font());
    const int Size = int(Round(Extended(Font()->Size()) * Zoom() / 100));
    if (C->Font()->Size() != Size) C->Font()->SetSize(Size);
    inherited::Paint();
    if (FIsPrinting) return;
    FormatLines();
    const int LineHeight = C->TextHeight(QStringLiteral("W"));
    const TRect R = ClientRect();
    if (!Transparent()) {
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(Color());
        C->FillRect(R);
    }
    int Top = R.Top, X = R.Left;
    if (FFrame->Width() > 0) {
        const int Ofs = FramePixels();
        if (FFrame->DrawTop()) Top += Ofs;
        if (FFrame->DrawLeft()) X += Ofs;
    }
    HDC DC = C->Handle();
    SetBkMode(DC, TRANSPARENT);
    unsigned Align = TA_LEFT | TA_TOP;
    switch (EffectiveAlignment()) {
        case taRightJustify: Align = TA_RIGHT | TA_TOP; X = R.Right; break;
        case taCenter: Align = TA_CENTER | TA_TOP; X = (X + R.Right) / 2; break;
        default: break;
    }
    SetTextAlign(DC, Align);
    const int N = FFormattedLines->Count();
    if (N == 1) {
        int Y = Top;
        const int Spare = R.Height() - C->TextHeight(QStringLiteral("Wq"));
        if (FVerticalAlignment == tlCenter) Y += Spare / 2;
        if (FVerticalAlignment == tlBottom) Y += Spare;
        if (!FFormattedLines->Strings(0).isEmpty()) ExtTextOut(DC, X, Y, 0, nullptr, FFormattedLines->Strings(0));
    } else {
        for (int i = 0; i < N; ++i) {
            const String& L = FFormattedLines->Strings(i);
            if (!L.isEmpty()) ExtTextOut(DC, X, Top + i * LineHeight, 0, nullptr, L);
        }
    }
    // The fill covered the frame the base painted: the frame comes again with the ticks.
    PaintCornersAndFrame();
}

// ---- TRpLabel and TRpMemo ------------------------------------------------------------------------

void TRpLabel::Published(TPublished<TRpLabel>& P) {
    PublishLabelCommon(P);
    P.Boolean("AutoStretch", &TRpLabel::AutoStretch, &TRpLabel::SetAutoStretch).Default(0);
    P.Boolean("WordWrap", &TRpLabel::WordWrap, &TRpLabel::SetWordWrap).Default(1);
    P.Integer("XLColumn", &TRpLabel::XLColumn, &TRpLabel::SetXLColumn).Default(0);
    P.String("Caption", &TRpLabel::Caption, &TRpLabel::SetCaption);
    P.String("Widecaption", &TRpLabel::Widecaption, &TRpLabel::SetWidecaption);
    P.Enum("ExportAs", &TRpLabel::ExportAs, &TRpLabel::SetExportAs, {"exptText", "exptNumeric", "exptFormula"})
        .Default(exptText);
    P.Enum("WrapStyle", &TRpLabel::WrapStyle, &TRpLabel::SetWrapStyle, {"BreakOnSpaces", "BreakAnywhere"})
        .Default(BreakOnSpaces);
    P.Enum("VerticalAlignment", &TRpLabel::VerticalAlignment, &TRpLabel::SetVerticalAlignment,
           TextLayoutNames)
        .Default(tlTop);
}

void TRpMemo::Published(TPublished<TRpMemo>& P) {
    PublishLabelCommon(P);
    P.Boolean("AutoStretch", &TRpMemo::AutoStretch, &TRpMemo::SetAutoStretch).Default(0);
    P.Boolean("WordWrap", &TRpMemo::WordWrap, &TRpMemo::SetWordWrap).Default(1);
    P.Object("Lines", &TRpMemo::Lines, &TRpMemo::SetLines);
    P.Boolean("FullJustify", &TRpMemo::FullJustify, &TRpMemo::SetFullJustify).Default(0);
    P.Integer("MaxBreakChars", &TRpMemo::MaxBreakChars, &TRpMemo::SetMaxBreakChars).Default(5);
}

void TRpMemo::Print(int OfsX, int OfsY) {
    SetCaption(String());
    inherited::Print(OfsX, OfsY);
    SetCaption(Name());
}

void TRpMemo::Paint() {
    if (FLines->Count() > 0 && !FCaption.isEmpty()) SetCaption(String());
    inherited::Paint();
}

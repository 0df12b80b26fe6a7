/*
 * Turns a bitmap strip into button images, places glyph and caption, and runs two kinds of button.
 * The speed button paints itself: its mouse handlers move FState, Paint reads it, and a release
 * inside the bounds ends in Click. Buttons sharing a parent and a non-zero group index keep at
 * most one of them down by writing to each other's fields. The bitmap button instead hands its
 * images to a Qt push button as an icon, once the widget exists. Both route a click to the
 * action's link unless OnClick holds a different handler.
 */
#include "platform/gui/buttons.h"
#include "platform/gui/themes.h"

#include "platform/gui/dialogs.h"

#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

namespace {

// The glyph image Index (0: up, 1: disabled, 2: clicked, 3: down) with the transparent colour (the
// bottom-left pixel) cleared.
QImage GlyphImage(TBitmap* Glyph, int NumGlyphs, int Index) {
    // No glyph gives a null image, which the callers test with isNull to leave the glyph out.
    if (!Glyph || Glyph->Empty()) return QImage();
    NumGlyphs = std::clamp(NumGlyphs, 1, 4);
    // A strip that lacks the wanted image falls back to the up image: with one glyph, index 3
    // becomes 0.
    if (Index >= NumGlyphs) Index = 0;
    // Integer division: a strip 50 wide with 3 images gives 16 each, and the last 2 columns go
    // unused.
    int w = Glyph->Width() / NumGlyphs;
    QImage all = Glyph->Image().convertToFormat(QImage::Format_ARGB32);
    QImage img = all.copy(Index * w, 0, w, all.height());
    // The key is read once from the whole strip, so the later images are cleared by the first
    // image's corner colour. Alpha is forced to opaque here and in the comparison, so only red,
    // green and blue decide a match.
    QRgb key = all.pixel(0, all.height() - 1) | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The classic look of a disabled glyph: its shape embossed in highlight and shadow.
QImage DisabledGlyph(const QImage& Img) {
    // One pixel larger each way, because the highlight is drawn shifted by (1, 1): a 16 by 16
    // glyph gives 17 by 17, and the layout in Paint uses that larger size.
    QImage r(Img.width() + 1, Img.height() + 1, QImage::Format_ARGB32_Premultiplied);
    r.fill(0);
    QRgb hi = ColorToQColor(clBtnHighlight).rgba(), sh = ColorToQColor(clBtnShadow).rgba();
    // Only visible pixels darker than grey 192 belong to the shape; lighter parts of the glyph
    // disappear.
    auto dark = [&](int x, int y) {
        QRgb p = Img.pixel(x, y);
        return qAlpha(p) != 0 && qGray(p) < 192;
    };
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            if (dark(x, y)) r.setPixel(x + 1, y + 1, hi);
    // The shadow comes after the highlight so that it wins wherever both fall on the same pixel.
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            if (dark(x, y)) r.setPixel(x, y, sh);
    return r;
}

}  // namespace

// Works relative to Client's corner along one main axis, horizontal for left and right layouts,
// and shifts the results at the end. A Margin of -1 centres glyph and text as a block. Example:
// blGlyphLeft, width 100, glyph 16, text 40, Spacing 4 gives a block of 60 and a margin of (100 -
// 60 + 1) / 2 = 20, so the glyph starts at 20 and the text at 40.
void CalcButtonLayout(const TRect& Client, TSize GlyphSize, TSize TextSize, TButtonLayout Layout, int Margin,
                      int Spacing, TPoint& GlyphPos, TRect& TextBounds) {
    TPoint center(Client.Width() / 2, Client.Height() / 2);
    bool horz = Layout == blGlyphLeft || Layout == blGlyphRight;
    // With the glyph or the text missing there is no gap to keep. This also replaces a Spacing of
    // -1, so a lone item under Margin -1 is centred instead of being placed by thirds.
    if (GlyphSize.cx == 0 || GlyphSize.cy == 0 || TextSize.cx == 0) Spacing = 0;
    if (horz) {
        GlyphPos.Y = (Client.Height() - GlyphSize.cy + 1) / 2;
        TextBounds.Top = (Client.Height() - TextSize.cy + 1) / 2;
    } else {
        GlyphPos.X = (Client.Width() - GlyphSize.cx + 1) / 2;
        TextBounds.Left = (Client.Width() - TextSize.cx + 1) / 2;
    }
    int total = horz ? Client.Width() : Client.Height();
    int g = horz ? GlyphSize.cx : GlyphSize.cy;
    int t = horz ? TextSize.cx : TextSize.cy;
    if (Margin == -1) {
        if (Spacing == -1) {
            // Both values free: the rest is split into three equal gaps. Width 100, glyph 16 and
            // text 40 leave 44, so each gap is 14 and the rounding remainder stays at the far
            // side.
            int space = (total - g - t) / 3;
            Margin = space;
            Spacing = space;
        } else {
            int size = g + Spacing + t;
            Margin = (total - size + 1) / 2;
        }
    } else if (Spacing == -1) {
        // The margin is fixed, so the text is centred in what the glyph leaves. Width 100, Margin
        // 4, glyph 16 and text 40 give 40 / 2 = 20 before and after the text.
        Spacing = (total - Margin - g - t) / 2;
    }
    (void)center;
    int gpos = 0, tpos = 0;
    switch (Layout) {
    case blGlyphLeft:
    case blGlyphTop:
        gpos = Margin;
        tpos = gpos + g + Spacing;
        break;
    case blGlyphRight:
    case blGlyphBottom:
        // Mirrored: the margin counts from the far edge and the text ends Spacing before the
        // glyph. With width 100, margin 20, glyph 16, text 40 and spacing 4, the glyph starts at
        // 64 and the text at 20.
        gpos = total - Margin - g;
        tpos = gpos - Spacing - t;
        break;
    }
    if (horz) {
        GlyphPos.X = gpos;
        TextBounds.Left = tpos;
    } else {
        GlyphPos.Y = gpos;
        TextBounds.Top = tpos;
    }
    TextBounds.Right = TextBounds.Left + TextSize.cx;
    TextBounds.Bottom = TextBounds.Top + TextSize.cy;
    GlyphPos = GlyphPos + Client.TopLeft();
    TextBounds.Offset(Client.Left, Client.Top);
}

// ================================================================================================
// TSpeedButton

void TSpeedButtonActionLink::SetChecked(bool Value) { static_cast<TSpeedButton*>(FClient)->SetDown(Value); }
void TSpeedButtonActionLink::SetGroupIndex(int Value) { static_cast<TSpeedButton*>(FClient)->SetGroupIndex(Value); }

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    FControlStyle = {csCaptureMouse, csDoubleClicks};
    FWidth = 23;
    FHeight = 22;
    FColor = clBtnFace;
    FParentColor = false;
    FGlyph.reset(New<TBitmap>());
    // A change that the bitmap reports through OnChange also updates the image count and repaints.
    FGlyph->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
}

TSpeedButton::~TSpeedButton() = default;

// Guesses the image count from square images: 64 by 16 means 4. A strip of 40 by 16 (not a
// multiple) or 96 by 16 (6 images) keeps the old count. A count that differs from the guess must
// therefore be set after the glyph.
void TSpeedButton::GlyphChanged(TObject*) {
    if (!FGlyph->Empty() && FGlyph->Height() > 0) {
        int n = FGlyph->Width() / FGlyph->Height();
        if (n >= 1 && n <= 4 && FGlyph->Width() % FGlyph->Height() == 0) FNumGlyphs = n;
    }
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* Value) {
    // Null empties the bitmap but keeps the object, since GlyphChanged and others use FGlyph
    // without a null test.
    if (Value) FGlyph->Assign(Value);
    else FGlyph->SetSize(0, 0);
    GlyphChanged(nullptr);
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs Value) {
    FNumGlyphs = std::clamp(Value, 1, 4);
    Invalidate();
}

void TSpeedButton::SetDown(bool Value) {
    // A button outside a group cannot stay down.
    if (FGroupIndex == 0) Value = false;
    if (Value == FDown) return;
    // The down button of a group refuses to go up unless FAllowAllUp is set; it is released when
    // another one goes down, through UpdateExclusive.
    if (FDown && !FAllowAllUp) return;
    FDown = Value;
    if (Value) {
        if (FState == bsUp) Invalidate();
        FState = bsExclusive;
    } else {
        FState = bsUp;
        Invalidate();
    }
    // Runs after FDown is set, because UpdateExclusive releases the others only when this button
    // is down.
    if (Value) UpdateExclusive();
    Invalidate();
}

// Visits the speed buttons of the same parent and group, releases them if this one is down, and
// gives them its FAllowAllUp so the group agrees. It writes the fields directly, because
// SetDown(false) would refuse while FAllowAllUp is false.
void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !FParent) return;
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
        if (!b || b == this || b->FGroupIndex != FGroupIndex) continue;
        if (FDown && b->FDown) {
            b->FDown = false;
            b->FState = bsUp;
            b->Invalidate();
        }
        b->FAllowAllUp = FAllowAllUp;
    }
}

void TSpeedButton::SetGroupIndex(int Value) {
    if (FGroupIndex == Value) return;
    FGroupIndex = Value;
    // Leaving the groups releases the button directly, again past the refusal in SetDown.
    if (FGroupIndex == 0 && FDown) {
        FDown = false;
        FState = bsUp;
        Invalidate();
    }
    // A button that is down when it joins a group releases the one that was down there.
    UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
    if (FAllowAllUp == Value) return;
    FAllowAllUp = Value;
    UpdateExclusive();
}

void TSpeedButton::SetFlat(bool Value) {
    FFlat = Value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
    FLayout = Value;
    Invalidate();
}

void TSpeedButton::SetMargin(int Value) {
    // -1 is the lowest value with a meaning: CalcButtonLayout takes it as centred.
    FMargin = std::max(-1, Value);
    Invalidate();
}

void TSpeedButton::SetSpacing(int Value) {
    FSpacing = Value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TSpeedButton::EnabledChanged() {
    // FDown survives disabling, so a button that was down returns to bsExclusive when enabled
    // again.
    FState = FEnabled ? (FDown ? bsExclusive : bsUp) : bsDisabled;
    TGraphicControl::EnabledChanged();
    Invalidate();
}

void TSpeedButton::SetAction(TBasicAction* Value) {
    if (!Value) {
        FActionLink.reset();
        return;
    }
    // The link is made once and reused for later actions. It gets its action before
    // AssignFromAction, which copies from that action.
    if (!FActionLink) FActionLink = NewOwned<TSpeedButtonActionLink>(this);
    FActionLink->SetAction(Value);
    FActionLink->AssignFromAction();
}

void TSpeedButton::Click() {
    TBasicAction* action = Action();
    // An OnClick that differs from the action's OnExecute replaces the action. If they are the
    // same handler, the click goes through the link, so it runs once and with the action's own
    // checks.
    if (OnClick && action && OnClick != action->OnExecute) OnClick(this);
    else if (FActionLink && action) FActionLink->Execute(this);
    else if (OnClick) OnClick(this);
}

// The mouse handlers may free the button (a handler that closes what it stands on): it is not
// touched after one that did.
void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWeakRef<TSpeedButton> self(this);
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (!self || Button != mbLeft || !FEnabled) return;
    // A button that is already down keeps its bsExclusive look during a new press.
    if (!FDown) {
        FState = bsDown;
        Invalidate();
    }
    // Marks a press in progress; without it MouseMove and MouseUp stop after their inherited part.
    FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    TWeakRef<TSpeedButton> self(this);
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!self || !FDragging) return;
    // While the press lasts, leaving the bounds restores the resting look and coming back shows it
    // pressed again.
    TButtonState newState = FDown ? bsExclusive : bsUp;
    if (X >= 0 && X < FWidth && Y >= 0 && Y < FHeight) newState = FDown ? bsExclusive : bsDown;
    if (newState != FState) {
        FState = newState;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWeakRef<TSpeedButton> self(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!self || !FDragging) return;
    FDragging = false;
    bool doClick = X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
    if (FGroupIndex == 0) {
        FState = bsUp;
        // A flat button loses its hot frame after the click until the mouse enters again.
        FMouseInControl = false;
        Invalidate();
    } else if (doClick) {
        SetDown(!FDown);
        // Read back from FDown, because SetDown may have refused to raise the group's down button.
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    } else {
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // Last, since the handler may free the button. It sees the new FDown, and it also runs when
    // SetDown refused the change.
    if (doClick) Click();
}

void TSpeedButton::Dispatch(TMessage& Message) {
    // A cancelled mode ends the press without a click, so a later release does nothing here.
    if (Message.Msg == WM_CANCELMODE && FDragging) {
        FDragging = false;
        if (FEnabled) FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    TGraphicControl::Dispatch(Message);
}

void TSpeedButton::CMMouseEnter(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TSpeedButton> self(this);
    TGraphicControl::CMMouseEnter(Message);
    if (!self) return;
    FMouseInControl = true;
    if (FFlat && FEnabled) Invalidate();
}

void TSpeedButton::CMMouseLeave(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TSpeedButton> self(this);
    TGraphicControl::CMMouseLeave(Message);
    if (!self) return;
    FMouseInControl = false;
    if (FFlat && FEnabled) Invalidate();
}

void TSpeedButton::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    // FEnabled outranks FState, as SetDown can write bsUp or bsExclusive on a disabled button.
    TButtonState state = FEnabled ? FState : bsDisabled;
    bool pressed = state == bsDown || state == bsExclusive;
    TLogBrush face;
    face.lbColor = ColorToRGB(FColor);
    const bool themed = ThemesEnabled();
    if (themed) {
        // The style's button; a flat one shows its face only under the mouse or pressed.
        if (!FFlat || !FTransparent || pressed) dc->FillRect(r, face);
        const TThemedState ts = state == bsDisabled ? tsDisabled : pressed ? tsPressed : FMouseInControl ? tsHot : tsNormal;
        if (!FFlat || pressed || (FMouseInControl && FEnabled)) StyleServices()->DrawButton(dc, r, ts, FFlat);
    } else if (FFlat) {
        if (!FTransparent || pressed) dc->FillRect(r, face);
        if (pressed) {
            TRect e = r;
            DrawEdge(dc, e, BDR_SUNKENOUTER, BF_RECT);
        } else if (FMouseInControl && FEnabled) {
            TRect e = r;
            DrawEdge(dc, e, BDR_RAISEDINNER, BF_RECT);
        }
    } else {
        DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    }
    if (state == bsExclusive && !themed) {
        // A button that stays down shows a lighter face.
        TLogBrush light;
        light.lbColor = ColorToRGB(clBtnHighlight);
        TRect in = r;
        in.Inflate(-2, -2);
        dc->FillRect(in, light);
    }
    TRect client = r;
    client.Inflate(-1, -1);
    // Glyph and caption move one pixel right and down with the pressed face.
    if (pressed) client.Offset(1, 1);

    int glyphIndex = 0;
    if (state == bsDisabled) glyphIndex = 1;
    else if (state == bsDown) glyphIndex = 2;
    else if (state == bsExclusive) glyphIndex = 3;
    QImage glyph = GlyphImage(FGlyph.get(), FNumGlyphs, glyphIndex);
    // A strip with two or more images brings its own disabled one; a single image is embossed
    // instead.
    if (!glyph.isNull() && state == bsDisabled && FNumGlyphs < 2) glyph = DisabledGlyph(glyph);

    String caption = Caption();
    dc->SelectFont(Font()->LogFont());
    // DT_CALCRECT only measures: it writes the caption's size into this rectangle and draws
    // nothing.
    TRect textCalc(0, 0, client.Width(), 0);
    if (!caption.isEmpty()) DrawText(dc, caption, textCalc, DT_CALCRECT | DT_SINGLELINE);
    TSize textSize = caption.isEmpty() ? TSize() : TSize(textCalc.Width(), textCalc.Height());
    TSize glyphSize = glyph.isNull() ? TSize() : TSize(glyph.width(), glyph.height());
    TPoint gp;
    TRect tb;
    CalcButtonLayout(client, glyphSize, textSize, FLayout, FMargin, FSpacing, gp, tb);
    if (!glyph.isNull())
        dc->AlphaBlend(Bounds(gp.X, gp.Y, glyph.width(), glyph.height()), glyph, Rect(0, 0, glyph.width(), glyph.height()));
    if (!caption.isEmpty()) {
        dc->SetBkMode(TRANSPARENT);
        if (state == bsDisabled) {
            // The disabled caption is drawn twice, highlight one pixel off first, then shadow on
            // top by the shared call below.
            TRect o = tb;
            o.Offset(1, 1);
            dc->SetTextColor(ColorToRGB(clBtnHighlight));
            DrawText(dc, caption, o, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            dc->SetTextColor(ColorToRGB(clBtnShadow));
        } else {
            dc->SetTextColor(ColorToRGB(Font()->Color()));
        }
        DrawText(dc, caption, tb, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// ================================================================================================
// TBitBtn

namespace {

struct TKindInfo {
    String Caption;
    int ModalResult;
};

// A kind's caption is the message-box button's of the same meaning.
TKindInfo KindInfo(TBitBtnKind Kind) {
    // bkHelp and bkClose carry mrNone, so they set no result of their own; Click closes the form
    // for bkClose.
    switch (Kind) {
    case bkOK: return {MsgDlgButtonCaption(mbOK), mrOk};
    case bkCancel: return {MsgDlgButtonCaption(mbCancel), mrCancel};
    case bkHelp: return {MsgDlgButtonCaption(mbHelp), mrNone};
    case bkYes: return {MsgDlgButtonCaption(mbYes), mrYes};
    case bkNo: return {MsgDlgButtonCaption(mbNo), mrNo};
    case bkClose: return {MsgDlgButtonCaption(mbClose), mrNone};
    case bkAbort: return {MsgDlgButtonCaption(mbAbort), mrAbort};
    case bkRetry: return {MsgDlgButtonCaption(mbRetry), mrRetry};
    case bkIgnore: return {MsgDlgButtonCaption(mbIgnore), mrIgnore};
    case bkAll: return {MsgDlgButtonCaption(mbAll), mrAll};
    case bkCustom: break;
    }
    return {String(), mrNone};
}

}  // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {
    FGlyph.reset(New<TBitmap>());
    FGlyph->OnChange = TNotifyEvent(this, &TBitBtn::GlyphChanged);
}

TBitBtn::~TBitBtn() = default;

// A kind is a preset applied once: caption and result can be changed afterwards, and setting the
// same kind again does not restore them. bkCustom leaves the present values alone.
void TBitBtn::SetKind(TBitBtnKind Value) {
    if (FKind == Value) return;
    FKind = Value;
    if (Value == bkCustom) return;
    TKindInfo k = KindInfo(Value);
    SetCaption(k.Caption);
    SetModalResult(k.ModalResult);
    if (Value == bkOK || Value == bkYes) SetDefault(true);
    if (Value == bkCancel || Value == bkNo) SetCancel(true);
}

void TBitBtn::GlyphChanged(TObject*) {
    if (!FGlyph->Empty() && FGlyph->Height() > 0) {
        int n = FGlyph->Width() / FGlyph->Height();
        if (n >= 1 && n <= 4 && FGlyph->Width() % FGlyph->Height() == 0) FNumGlyphs = n;
    }
    ApplyGlyph();
}

void TBitBtn::SetGlyph(TBitmap* Value) {
    if (Value) FGlyph->Assign(Value);
    else FGlyph->SetSize(0, 0);
    GlyphChanged(nullptr);
}

void TBitBtn::SetNumGlyphs(TNumGlyphs Value) {
    FNumGlyphs = std::clamp(Value, 1, 4);
    ApplyGlyph();
}

void TBitBtn::ApplyGlyph() {
    // Without a widget there is nothing to set yet; InitWidget calls this again once it exists.
    if (!FHandle) return;
    auto* b = static_cast<QPushButton*>(FHandle);
    QImage up = GlyphImage(FGlyph.get(), FNumGlyphs, 0);
    if (up.isNull()) {
        b->setIcon(QIcon());
        return;
    }
    QIcon icon(QPixmap::fromImage(up));
    // The same choice as in the speed button's Paint: the strip's own disabled image, or an
    // embossed copy of the up image.
    QImage dis = FNumGlyphs > 1 ? GlyphImage(FGlyph.get(), FNumGlyphs, 1) : DisabledGlyph(up);
    icon.addPixmap(QPixmap::fromImage(dis), QIcon::Disabled);
    b->setIcon(icon);
    // Qt would otherwise limit the icon to the style's default size.
    b->setIconSize(up.size());
}

void TBitBtn::InitWidget() {
    TButton::InitWidget();
    ApplyGlyph();
}

void TBitBtn::SetAction(TBasicAction* Value) {
    if (!Value) {
        FActionLink.reset();
        return;
    }
    if (!FActionLink) FActionLink = NewOwned<TControlActionLink>(this);
    FActionLink->SetAction(Value);
    FActionLink->AssignFromAction();
}

void TBitBtn::Click() {
    if (FKind == bkClose) {
        // Closing replaces the whole click: neither OnClick nor the action runs. Without a parent
        // form the click goes on as usual.
        if (TCustomForm* f = GetParentForm(this)) {
            f->Close();
            return;
        }
    }
    TBasicAction* action = Action();
    if (action && (!OnClick || OnClick == action->OnExecute)) {
        // This path skips TButton::Click, so the modal result is set here, before the action runs,
        // which lets its handler still change the result.
        if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(ModalResult());
        FActionLink->Execute(this);
        return;
    }
    TButton::Click();
}

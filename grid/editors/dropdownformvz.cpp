#include "grid/editors/dropdownformvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/themes.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <utility>
#include <map>

namespace {

// The registry of the forms shared by class, a value of the grid environment.
struct TDropDownGlobalRefsVz {
    std::map<TClass, std::function<TCustomForm*()>> Refs;
};

std::map<TClass, std::function<TCustomForm*()>>& DropDownGlobalRefs() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDropDownGlobalRefsVz>>().Refs;
}

struct TDropDownFormUnitVz {
    TDropDownFormUnitVz() { RegisterClass(TCustomDropDownFormVz::StaticClass()); }
    ~TDropDownFormUnitVz() { UnRegisterClass(TCustomDropDownFormVz::StaticClass()); }
} DropDownFormUnitVz;

// The smallest size a drop-down form is sized to by its grips and its sizing bar: two scroll-bar
// widths by two scroll-bar heights.
TPoint DropDownFormMinSizeVz() { return TPoint(2 * GetSystemMetrics(SM_CXVSCROLL), 2 * GetSystemMetrics(SM_CYVSCROLL)); }

}  // namespace

// ================================================================================================
// TDDFCloseButtonVz

TDDFCloseButtonVz::TDDFCloseButtonVz(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 17, 16);
    FButtonControl = New<TSpeedButtonVz>(this);
    FButtonControl->SetParent(this);
    FButtonControl->SetAlign(alClient);
    FButtonControl->SetStyle(ebsGlyphVz);
    FButtonControl->OnPaint = TNotifyEvent(this, &TDDFCloseButtonVz::ButtonPaint);
    FButtonControl->OnClick = TNotifyEvent(this, &TDDFCloseButtonVz::ButtonClick);
}

void TDDFCloseButtonVz::ButtonPaint(TObject*) {
    TCanvas* c = FButtonControl->Canvas();
    if (!c) return;
    const TRect r = FButtonControl->ClientRect();
    c->Brush()->SetColor(FButtonControl->MouseInControl() ? clBtnHighlight : clBtnFace);
    c->FillRect(r);
    if (FButtonControl->IsPressed()) {
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(r);
    }
    // The cross, 7 pixels square in the middle.
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    c->Pen()->SetColor(clBtnText);
    for (int d = 0; d < 2; ++d) {
        c->MoveTo(cx - 3 + d, cy - 3);
        c->LineTo(cx + 4 + d, cy + 4);
        c->MoveTo(cx + 3 + d, cy - 3);
        c->LineTo(cx - 4 + d, cy + 4);
    }
}

void TDDFCloseButtonVz::ButtonClick(TObject*) {
    if (auto* form = dynamic_cast<TCustomForm*>(Parent())) form->Close();
}

// ================================================================================================
// TDDFSizingBarVz

TDDFSizingBarVz::TDDFSizingBarVz(TComponent* AOwner) : TPanel(AOwner) {
    SetBevelOuter(bvNone);
    SetHeight(GetSystemMetrics(SM_CYVSCROLL) + 3);
}

void TDDFSizingBarVz::SetBevelEdges(TBevelEdges Value) {
    if (Value == FBevelEdges) return;
    FBevelEdges = Value;
    Invalidate();
}

void TDDFSizingBarVz::Paint() {
    TPanel::Paint();
    unsigned flags = 0;
    if (FBevelEdges.Contains(beLeft)) flags |= BF_LEFT;
    if (FBevelEdges.Contains(beTop)) flags |= BF_TOP;
    if (FBevelEdges.Contains(beRight)) flags |= BF_RIGHT;
    if (FBevelEdges.Contains(beBottom)) flags |= BF_BOTTOM;
    if (flags == 0) return;
    TRect r = ClientRect();
    DrawEdge(Canvas()->Handle(), r, BDR_SUNKENINNER | BDR_RAISEDOUTER, flags);
}

void TDDFSizingBarVz::Resize() {
    TPanel::Resize();
    FSizingArea = Height() >= 10 ? 10 : Height() / 2;
}

bool TDDFSizingBarVz::InSizingArea(int Y) const {
    if (Align() == alBottom) return Y > Height() - FSizingArea;
    if (Align() == alTop) return Y < FSizingArea;
    return false;
}

void TDDFSizingBarVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TPanel::MouseDown(Button, Shift, X, Y);
    FMouseDownPos = (Button == mbLeft && InSizingArea(Y)) ? TPoint(X, Y) : TPoint(-1, -1);
}

void TDDFSizingBarVz::MouseMove(TShiftState Shift, int X, int Y) {
    TPanel::MouseMove(Shift, X, Y);
    SetCursor(InSizingArea(Y) || FMouseDownPos.Y >= 0 ? crSizeNS : crDefault);
    if (!Shift.Contains(ssLeft) || FMouseDownPos.Y < 0 || !FHostControl) return;
    const int minHeight = DropDownFormMinSizeVz().Y;
    if (Align() == alBottom) {
        FHostControl->SetHeight(std::max(minHeight, FHostControl->Height() + (Y - FMouseDownPos.Y)));
    } else if (Align() == alTop) {
        const int d = std::max(minHeight - FHostControl->Height(), FMouseDownPos.Y - Y);
        FHostControl->SetBounds(FHostControl->Left(), FHostControl->Top() - d, FHostControl->Width(),
                                FHostControl->Height() + d);
    }
}

void TDDFSizingBarVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FMouseDownPos = TPoint(-1, -1);
    TPanel::MouseUp(Button, Shift, X, Y);
}

// ================================================================================================
// TCustomDropDownFormVz

TCustomDropDownFormVz::TCustomDropDownFormVz(TComponent* AOwner) : TForm(AOwner), FCanvas(New<TCanvas>()) {
    FCloseButton = New<TDDFCloseButtonVz>(nullptr);
    FCloseButton->SetVisible(false);
    FCloseButton->SetAnchors({akTop, akRight});
    FCloseButton->SetParent(this);
    FSizingBar = New<TDDFSizingBarVz>(nullptr);
    FSizingBar->SetVisible(false);
    FSizingBar->SetHostControl(this);
    FSizingBar->SetParent(this);
    FSizeGrip = New<TSizeGripVz>(nullptr);
    FSizeGrip->SetHostControl(this);
    FSizeGrip->SetMinHostSize(DropDownFormMinSizeVz());
    FSizeGrip->SetVisible(false);
    FSizeGrip->SetParent(this);
    FSizeGrip2 = New<TSizeGripVz>(nullptr);
    FSizeGrip2->SetHostControl(this);
    FSizeGrip2->SetMinHostSize(DropDownFormMinSizeVz());
    FSizeGrip2->SetPosition(sgpBottomLeft);
    FSizeGrip2->SetVisible(false);
    FSizeGrip2->SetParent(this);
    SetBorderIcons({});
    SetBorderStyle(bsNone);
    SetPosition(poDesigned);
    SetFormStyle(fsStayOnTop);
}

TCustomDropDownFormVz::~TCustomDropDownFormVz() = default;

void TCustomDropDownFormVz::BeforeDestruction() {
    // Freed while open without closing (with the edit control that owns it, say): the caller still
    // hears once, not accepted, and gets back the parameter objects it handed over.
    if (!FModalMode && FCallbackProc) {
        FMasterFocusControl = nullptr;
        CallBackOnce(false);
    }
    TForm::BeforeDestruction();
    FreeAndNil(FSizeGrip2);
    FreeAndNil(FSizeGrip);
    FreeAndNil(FSizingBar);
    FreeAndNil(FCloseButton);
}

TCustomForm* TCustomDropDownFormVz::GetGlobalRef(TClass FormClass) {
    auto& refs = DropDownGlobalRefs();
    auto it = refs.find(FormClass);
    return it == refs.end() ? nullptr : it->second();
}

void TCustomDropDownFormVz::RegisterGlobalRef(TClass FormClass, std::function<TCustomForm*()> Ref) {
    DropDownGlobalRefs()[FormClass] = std::move(Ref);
    // The edit buttons' parameter objects ask the same registry.
    if (!DropDownFormGlobalRefVz())
        DropDownFormGlobalRefVz() = [](TClass C) { return TCustomDropDownFormVz::GetGlobalRef(C); };
}

void TCustomDropDownFormVz::UnregisterGlobalRef(TClass FormClass) { DropDownGlobalRefs().erase(FormClass); }

void TCustomDropDownFormVz::SetBorderWidth(int Value) {
    if (FBorderWidth == Value) return;
    FBorderWidth = Value;
    Realign();
    Invalidate();
}

void TCustomDropDownFormVz::SetDropDownMode(bool Value) {
    if (FDropDownMode == Value) return;
    FDropDownMode = Value;
    SetFormStyle(Value ? fsStayOnTop : fsNormal);
    // A dropped-down form casts a shadow; a dialog has the window system's frame instead.
    SetDropShadowClassStyleVz(this, Value);
}

void TCustomDropDownFormVz::SetFormElements(TDropDownFormElementsVz Value) {
    if (FFormElements == Value) return;
    FFormElements = Value;
    if (Visible()) InitElements();
}

TRect TCustomDropDownFormVz::AdjustClientRect() const {
    TRect r = TForm::AdjustClientRect();
    r.Left += FBorderWidth;
    r.Right -= FBorderWidth;
    r.Top += 2 * FBorderWidth;
    r.Bottom -= FBorderWidth;
    return r;
}

void TCustomDropDownFormVz::PaintWindow(HDC DC) {
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
    try {
        DrawBorder();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

void TCustomDropDownFormVz::DrawBorder() {
    if (ThemesEnabledVz() && !IsCustomStyleActiveVz() && FBorderWidth > 0) {
        // The theme's small caption as the ring's top band, its window frame round the rest.
        const TRect all = ClientRect();
        HDC dc = FCanvas->Handle();
        const int saved = dc->SaveDC();
        dc->ExcludeClipRect(TRect(all.Left + FBorderWidth, all.Top + FBorderWidth, all.Right - FBorderWidth,
                                  all.Bottom - FBorderWidth));
        const TRect band(all.Left, all.Top, all.Right, all.Top + FBorderWidth);
        StyleServices()->DrawSmallCaption(dc, band);
        dc->ExcludeClipRect(band);
        StyleServices()->DrawWindowFrame(dc, all);
        dc->RestoreDC(saved);
        return;
    }
    // One dark frame with two light frames inside it.
    TRect r = ClientRect();
    FCanvas->Brush()->SetColor(cl3DDkShadow);
    FCanvas->FrameRect(r);
    FCanvas->Brush()->SetColor(cl3DLight);
    for (int i = 1; i < FBorderWidth; ++i) {
        r.Inflate(-1, -1);
        FCanvas->FrameRect(r);
    }
    // The top band is twice as high.
    FCanvas->FillRect(TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Top + 1 + FBorderWidth));
}

void TCustomDropDownFormVz::Resize() {
    TForm::Resize();
    // The grips stay in their corners.
    for (TSizeGripVz* g : {FSizeGrip, FSizeGrip2})
        if (g && g->Visible()) {
            g->UpdatePosition();
            g->BringToFront();
        }
    if (FDropDownMode) Invalidate();
}

TDropLayoutVz TCustomDropDownFormVz::PlaceForRect(const TRect& Rect, TDropDownAlign Align) {
    // The work area of the monitor nearest to the anchor.
    const TRect work = Screen->MonitorFromRect(Rect, mdNearest)->WorkareaRect();
    int left = Rect.Left, top = Rect.Bottom + 1, width = Width(), height = Height();
    TDropLayoutVz result = dlUnderControlVz;
    if (Align == daRight)
        left = Rect.Right - width;
    else if (Align == daCenter)
        left = left - (width - (Rect.Right - Rect.Left)) / 2;
    if (work.Right - work.Left < width) width = work.Right - work.Left;
    if (left + width > work.Right) left = work.Right - width;
    if (left < work.Left) left = work.Left;
    if (top + height > work.Bottom && work.Bottom - Rect.Bottom < Rect.Top - work.Top) {
        top = Rect.Top - height;
        result = dlAboveControlVz;
    }
    if (top < work.Top) {
        height -= work.Top - top;
        top = work.Top;
    }
    if (top + height > work.Bottom) height = work.Bottom - top;
    SetBounds(left, top, width, height);
    return result;
}

void TCustomDropDownFormVz::InitElements() {
    const bool under = FDropLayout == dlUnderControlVz;
    if (FFormElements.Contains(ddfeSizingBarVz)) {
        FSizingBar->SetVisible(false);
        FSizingBar->BringToFront();
        if (under) {
            FSizingBar->SetTop(Height() + 1);
            FSizingBar->SetAlign(alBottom);
            FSizingBar->SetBevelEdges(TBevelEdges{beTop});
        } else {
            FSizingBar->SetTop(-1);
            FSizingBar->SetAlign(alTop);
            FSizingBar->SetBevelEdges(TBevelEdges{beBottom});
        }
        FSizingBar->SetHeight(GetSystemMetrics(SM_CYVSCROLL) + 3);
        FSizingBar->SetVisible(true);
    } else {
        FSizingBar->SetVisible(false);
    }
    if (FFormElements.Contains(ddfeCloseButtonVz)) {
        TDDFCloseButtonVz* b = FCloseButton;
        b->BringToFront();
        b->SetTop(2);
        b->SetLeft(ClientWidth() - b->Width() - 3);
        b->SetVisible(true);
        if (under && FSizingBar->Visible()) {
            b->SetLeft(FFormElements.Contains(ddfeLeftGripVz) ? 17 : 2);
            b->SetTop(ClientHeight() - b->Height() - 1);
            b->SetAnchors({akLeft, akBottom});
        } else if (under) {
            b->SetLeft(ClientWidth() - b->Width() - 3);
            b->SetAnchors({akTop, akRight});
        } else {
            b->SetLeft(ClientWidth() - b->Width() - 17);
            b->SetTop(1);
            b->SetAnchors({akTop, akRight});
        }
    } else {
        FCloseButton->SetVisible(false);
    }
    FSizeGrip->SetVisible(FFormElements.Contains(ddfeRightGripVz));
    FSizeGrip2->SetVisible(FFormElements.Contains(ddfeLeftGripVz));
    for (TSizeGripVz* g : {FSizeGrip, FSizeGrip2})
        if (g->Visible()) {
            g->UpdatePosition();
            g->BringToFront();
        }
}

void TCustomDropDownFormVz::InitForm(TComponent*, TDynVarsVz* DynParams) {
    if (OnInitForm) OnInitForm(this, DynParams);
}

void TCustomDropDownFormVz::ReturnParams(TComponent*, TDynVarsVz* DynParams) {
    if (OnReturnParams) OnReturnParams(this, DynParams);
}

bool TCustomDropDownFormVz::Execute(TControl* RelativePosControl, TControl*, TDropDownAlign Align,
                                    TDynVarsVz* DynParams) {
    FModalMode = true;
    FDynParams = DynParams;
    if (Visible()) SetVisible(false);
    const TPoint p = RelativePosControl->ClientOrigin();
    FDropLayout = PlaceForRect(
        TRect(p.X, p.Y, p.X + RelativePosControl->Width(), p.Y + RelativePosControl->Height()), Align);
    const bool above = FDropLayout == dlAboveControlVz;
    FSizeGrip->SetPosition(above ? sgpTopRight : sgpBottomRight);
    FSizeGrip2->SetPosition(above ? sgpTopLeft : sgpBottomLeft);
    InitForm(nullptr, DynParams);
    SetModalResult(0);
    SetVisible(true);
    // The form may be freed while the loop runs (with the window that owns it): the run then
    // ends as cancelled and touches nothing of it.
    const TWeakRef<TCustomDropDownFormVz> self(this);
    while (self && Active() && ModalResult() == 0) Application->HandleMessage();
    if (!self) return false;
    SetVisible(false);
    FModalMode = false;
    if (ModalResult() == mrOk) {
        ReturnParams(nullptr, DynParams);
        return true;
    }
    return false;
}

void TCustomDropDownFormVz::ExecuteNomodal(const TRect& RelativePosRect, TControl*, TDropDownAlign Align,
                                           TDynVarsVz* DynParams, TDropDownFormSysParams* SysParams,
                                           TDropDownFormCallbackProcVz CallbackProc) {
    EndOpenRun();
    SetBorderStyle(bsNone);
    SetDropDownMode(true);
    // Placed by PlaceForRect below, never centred as it was when shown as a dialog.
    SetPosition(poDesigned);
    FModalMode = false;
    FDynParams = DynParams;
    FSysParams = SysParams;
    FMasterForm = Screen->ActiveCustomForm();
    FMasterFocusControl = Screen->ActiveControl();
    const TWeakRef<TCustomDropDownFormVz> self(this);
    bool handedOver = false;
    try {
        // Opened again by the close handling of its last run, the form stays shown: hidden and
        // shown once more, it would hear later that it lost the activation and close the new run.
        if (Visible() && !FClosing) SetVisible(false);
        UpdateSize();
        FDropLayout = PlaceForRect(RelativePosRect, Align);
        const bool under = FDropLayout == dlUnderControlVz;
        FSizeGrip->SetPosition(under ? sgpBottomRight : sgpTopRight);
        FSizeGrip2->SetPosition(under ? sgpBottomLeft : sgpTopLeft);
        InitElements();
        InitForm(nullptr, DynParams);
        SetModalResult(0);
        HandleNeeded();
        SetDropShadowClassStyleVz(this, true);
        // The run starts with the showing: an OnShow that closes or frees the form ends it, and the
        // caller hears of that once.
        FCallbackProc = std::move(CallbackProc);
        handedOver = true;
        ++FRuns;
        FActivateShowing = true;
        SetVisible(true);
        if (!self) return;
        FActivateShowing = false;
    } catch (...) {
        if (handedOver && (!self || !FCallbackProc)) {
            // The showing ended the run and the caller heard of it (its parameters are gone): the
            // error that came after is reported, not raised into a caller that would free them again.
            if (self) FActivateShowing = false;
            Application->HandleException(self ? this : nullptr);
            return;
        }
        // The run did not start: the caller keeps its parameters and hears no close.
        FCallbackProc = nullptr;
        FActivateShowing = false;
        FDynParams = nullptr;
        FSysParams = nullptr;
        FMasterForm = nullptr;
        FMasterFocusControl = nullptr;
        if (Visible()) SetVisible(false);
        throw;
    }
}

void TCustomDropDownFormVz::Close() {
    if (FClosing) return;
    FClosing = true;
    const TWeakRef<TCustomDropDownFormVz> self(this);
    const int run = FRuns;
    try {
        TForm::Close();
    } catch (...) {
        if (!self) throw;
        // The control that had the focus before the form opened gets it back in any case.
        if (FMasterFocusControl && !FActivateClosing && FMasterFocusControl->CanFocus()) FMasterFocusControl->SetFocus();
        FClosing = false;
        throw;
    }
    if (!self) return;  // freed by its caller's close handling
    // Opened again by its caller's close handling: the new run keeps the focus it took.
    if (FRuns != run) {
        FClosing = false;
        return;
    }
    if (FMasterFocusControl && !FActivateClosing && FMasterFocusControl->CanFocus())
        FMasterFocusControl->SetFocus();
    FClosing = false;
}

void TCustomDropDownFormVz::CancelDropDown() {
    if (!Visible()) return;
    SetModalResult(mrCancel);
    Close();
}

void TCustomDropDownFormVz::EndOpenRun() {
    if (FModalMode || !FCallbackProc) return;
    // The caller's close handling may size the form back to what it had before its run.
    const int width = Width(), height = Height();
    CallBackOnce(false);
    SetBounds(Left(), Top(), width, height);
}

void TCustomDropDownFormVz::CallBackOnce(bool Accepted) {
    TDropDownFormCallbackProcVz callback = std::move(FCallbackProc);
    FCallbackProc = nullptr;
    TDynVarsVz* dynParams = std::exchange(FDynParams, nullptr);
    TDropDownFormSysParams* sysParams = std::exchange(FSysParams, nullptr);
    FMasterForm = nullptr;
    callback(this, Accepted, dynParams, sysParams);
}

void TCustomDropDownFormVz::DoClose(TCloseAction& Action) {
    if (FSysParams && FSysParams->FreeFormOnClose()) Action = caFree;
    if (!FModalMode && FCallbackProc) {
        if (ModalResult() == mrOk) ReturnParams(nullptr, FDynParams);
        // The caller's close handling may free the form (it goes with the editor that owns it):
        // the close ends there.
        const TWeakRef<TCustomDropDownFormVz> self(this);
        const int run = FRuns;
        CallBackOnce(ModalResult() == mrOk);
        if (!self) {
            Action = caNone;
            return;
        }
        // The caller's close handling opened the form again (a handler that drops it down anew):
        // the new run keeps it shown.
        if (FRuns != run) {
            TForm::DoClose(Action);
            Action = caNone;
            return;
        }
    }
    TForm::DoClose(Action);
}

void TCustomDropDownFormVz::Deactivate() {
    const TWeakRef<TCustomDropDownFormVz> self(this);  // OnDeactivate may free the form
    TForm::Deactivate();
    if (self) CloseOnDeactivation();
}

bool TCustomDropDownFormVz::HostEvent(QEvent* Event) {
    // Another application's window took the activation: no form of this one became active in its
    // place, so only the window itself hears of it. The close may free the form (it goes with the
    // editor whose close handler frees it): the event ends there.
    if (Event->type() == QEvent::WindowDeactivate && !QApplication::activeWindow()) {
        const TWeakRef<TCustomDropDownFormVz> self(this);
        CloseOnDeactivation();
        if (!self) return true;
    }
    return TForm::HostEvent(Event);
}

void TCustomDropDownFormVz::CloseOnDeactivation() {
    if (FDropDownMode && !FModalMode && !FKeepFormVisible && !FActivateClosing && !FActivateShowing && Visible()) {
        FActivateClosing = true;
        // The caller's close handling may free the form (an editor freed by its close-up handler
        // takes the form it owns with it).
        const TWeakRef<TCustomDropDownFormVz> self(this);
        try {
            Close();
        } catch (...) {
            if (self) FActivateClosing = false;
            throw;
        }
        if (self) FActivateClosing = false;
    }
}

void TCustomDropDownFormVz::Show() {
    SetDropDownMode(false);
    TForm::Show();
}

int TCustomDropDownFormVz::ShowModal() {
    SetDropDownMode(false);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetBorderIcons({biSystemMenu, biMinimize, biMaximize});
    InitForm(nullptr, FDynParams);
    const int result = TForm::ShowModal();
    if (result == mrOk) ReturnParams(nullptr, FDynParams);
    return result;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDynParamsInteractableVz::~IDynParamsInteractableVz() = default;
TDDFCloseButtonVz::~TDDFCloseButtonVz() = default;

// Controls: TControl, TWinControl, TCustomControl, TGraphicControl.
//
// TControl is a plain component with bounds, a parent, colours, a font and input events.
// TWinControl owns a QWidget, made on demand (its window handle): a layout on a form that is never
// shown costs no widget. Qt events reach the framework through the host widget's event(), which
// turns them into the framework's calls (KeyDown then KeyPress with virtual-key codes, MouseDown/
// Move/Up with shift state, focus with DoEnter/DoExit, paint with Paint and a canvas) and wraps
// every call so an escaping exception goes to Application->HandleException.
//
// The owner frees a control; the parent does not. A control freed while parented removes itself
// from its parent; a parent freed before its children (owned elsewhere) orphans them.
#pragma once

#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"
#include "platform/rtl/classes.h"

#include <memory>
#include <vector>

class QWidget;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class TControl;
class TWinControl;
class TBasicAction;
class TCustomForm;
// The popup menu classes live in menus.h; a control holds any popup menu (TPopupMenu is the
// published class of it).
class TCustomPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
using TAlignSet = TSet<TAlign, 8>;
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, 4>;
// Their names in a component stream, in the order of the values.
inline constexpr std::initializer_list<const char*> AlignNames = {"alNone",  "alTop",    "alBottom", "alLeft",
                                                                  "alRight", "alClient", "alCustom"};
inline constexpr std::initializer_list<const char*> AnchorKindNames = {"akLeft", "akTop", "akRight", "akBottom"};
enum TEdgeBorder { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TSet<TEdgeBorder, 4>;
// TBiDiMode, TAlignment and TVerticalAlignment live in platform/rtl/classes.h.

enum TControlStyleItem {
    csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption,
    csOpaque, csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable,
    csNoStdEvents, csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csParentBackground
};
using TControlStyle = TSet<TControlStyleItem, 32>;

enum TControlStateItem {
    csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
    csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSet<TControlStateItem, 16>;

using TCursor = SmallInt;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;
// The Qt cursor shape (Qt::CursorShape value) of a cursor; crDefault gives the arrow.
int CursorToQtShape(TCursor Cursor);

// Gestures of a touch screen or touchpad. A windowed control takes the interactive gestures it
// names (SetInteractiveGestures); each report of one reaches its DoGesture.
enum TInteractiveGesture { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
using TInteractiveGestures = TSet<TInteractiveGesture>;
enum TInteractiveGestureFlag { gfBegin, gfInertia, gfEnd };
using TInteractiveGestureFlags = TSet<TInteractiveGestureFlag>;
// The gesture numbers of TGestureEventInfo::GestureID.
constexpr int igiZoom = 3;
constexpr int igiPan = 4;
constexpr int igiRotate = 5;
constexpr int igiTwoFingerTap = 6;
constexpr int igiPressAndTap = 7;
// One report of a gesture: for a pan, Location is the point the fingers are at (client
// coordinates), gfBegin on its first report and gfEnd on its last.
struct TGestureEventInfo {
    int GestureID = 0;
    TPoint Location;
    TInteractiveGestureFlags Flags;
};

using TMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TContextPopupEvent = TEvent<void(TObject* Sender, const TPoint& MousePos, bool& Handled)>;
using TMouseWheelEvent =
    TEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = TEvent<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TEvent<void(TObject* Sender, Char& Key)>;

// ---- drag and drop between controls ------------------------------------------------------------
// A control's drag (BeginDrag, or a left press with DragMode dmAutomatic) follows the mouse across
// every window of the program: each control under the pointer is asked through DragOver (its
// OnDragOver) whether it accepts the drag, the pointer shows the drag cursor or crNoDrop, a drag
// image (when the drag object gives one) follows the pointer, Escape cancels, and the release
// over an accepting control drops there (DragDrop, its OnDragDrop). The source hears of the end
// through OnEndDrag with the target (nullptr when nothing took the drop). Files dragged from
// other programs reach a window that accepts them (DragAcceptFiles) as WM_DROPFILES.
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

class TDragObject : public TObject {
    SDELKA_CLASS(TDragObject, TObject)
protected:
    TDragObject() = default;
    ~TDragObject() override = default;

public:
    // The pointer's screen position, the control under it and the point in its client area.
    TPoint DragPos() const { return FDragPos; }
    TControl* DragTarget() const { return FDragTarget; }
    TPoint DragTargetPos() const { return FDragTargetPos; }
    bool Dropped() const { return FDropped; }
    bool Cancelling() const { return FCancelling; }
    // The pointer's shape over a target that accepts the drag or not.
    virtual TCursor GetDragCursor(bool Accepted, int X, int Y);
    // The picture that follows the pointer, with the point of it that sits under the pointer;
    // false: none.
    virtual bool GetDragImage(QImage& Image, TPoint& HotSpot);
    // The drag ended: Target took it (Accepted) or not (Target nullptr when nothing was there).
    virtual void Finished(TObject* Target, int X, int Y, bool Accepted) {}
    // Freed by the framework when the drag ends (a drag object a handler made for one drag).
    virtual bool FreeWhenDone() const { return false; }

private:
    friend class TDragEngine;
    TPoint FDragPos;
    TControl* FDragTarget = nullptr;
    TPoint FDragTargetPos;
    bool FDropped = false;
    bool FCancelling = false;
};

// A drag object that stands for a control: the drag's source as targets see it is the control.
class TBaseDragControlObject : public TDragObject {
    SDELKA_CLASS(TBaseDragControlObject, TDragObject)
protected:
    explicit TBaseDragControlObject(TControl* AControl) : FControl(AControl) {}
    ~TBaseDragControlObject() override;

public:
    TControl* Control() const { return FControl; }

protected:
    TControl* FControl;
};

// The drag object the framework makes for a control whose OnStartDrag gives none: the control's
// DragCursor, and its OnEndDrag when the drag ends; freed at the end.
class TDragControlObject : public TBaseDragControlObject {
    SDELKA_CLASS(TDragControlObject, TBaseDragControlObject)
protected:
    explicit TDragControlObject(TControl* AControl) : TBaseDragControlObject(AControl) {}
    ~TDragControlObject() override = default;

public:
    TCursor GetDragCursor(bool Accepted, int X, int Y) override;
    void Finished(TObject* Target, int X, int Y, bool Accepted) override;
    bool FreeWhenDone() const override { return true; }
};

using TDragOverEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TStartDragEvent = TEvent<void(TObject* Sender, TDragObject*& DragObject)>;
using TEndDragEvent = TEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;

// The press message of a mouse press (LParam the client point, WParam the MK_ key state with the
// held buttons from Shift), and back: false when Message is no press.
TMessage PressMessage(TMouseButton Button, TShiftState Shift, int X, int Y);
bool PressOfMessage(const TMessage& Message, TMouseButton& Button, TShiftState& Shift, TPoint& Pos);

// The drag object of the drag under way, or nullptr.
TDragObject* CurrentDragObject();
// Pixels the pointer must travel before a drag that was not begun at once starts (5).
int DragThreshold();
// The window showing the drag image while a drag shows one, or nullptr.
QWidget* DragImageWindow();

// What a WM_DROPFILES carries: the dropped files' local paths in the order given, and the point of
// the drop in the receiving window's client area.
struct TDropFiles {
    std::vector<String> Files;
    TPoint Pos;
};

class TControl : public TComponent {
    SDELKA_CLASS(TControl, TComponent)
protected:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

public:
    void BeforeDestruction() override;
    // What a form stream holds of a control (controlstream.cpp): its place and size, alignment
    // and anchors, visibility, enabled state, colour and font, hint, cursor, popup menu and
    // handlers. Read from a stream, a control is put on the control it was read under; one that
    // was placed on no control ("HasParent = False") is taken off it again.
    static void Published(TPublished<TControl>& P);
    void DefineProperties(TFiler* Filer) override;
    void AfterConstruction() override;
    TComponent* GetParentComponent() const override;
    bool HasParent() const override { return true; }
    void SetParentComponent(TComponent* Value) override;
    void ReadState(TReader* Reader) override;

    // ---- position and size
    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    // The client area in client coordinates (0, 0, ClientWidth, ClientHeight).
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    // The client origin in screen coordinates.
    virtual TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint& P) const;
    TPoint ScreenToClient(const TPoint& P) const;

    // ---- parent, visibility
    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a shown top-level window visible.
    virtual bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    // ---- look
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value) { FFont->Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    const String& Hint() const { return FHint; }
    void SetHint(const String& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    TCustomPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TCustomPopupMenu* Value);
    // A right click or the menu key on the control (MousePos in client coordinates): a control that
    // picks its menu by what lies under the pointer shows it here and sets Handled; otherwise its
    // PopupMenu (or a parent's) pops up. The control's own handling fires OnContextPopup.
    virtual void DoContextPopup(const TPoint& MousePos, bool& Handled);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value);
    bool UseRightToLeftReading() const { return FBiDiMode != bdLeftToRight; }
    bool UseRightToLeftAlignment() const { return FBiDiMode == bdRightToLeft; }

    // ---- alignment
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);

    // ---- text
    String Text() const { return GetText(); }
    void SetText(const String& Value);
    String Caption() const { return GetText(); }
    void SetCaption(const String& Value) { SetText(Value); }

    // ---- style and state
    const TControlStyle& ControlStyle() const { return FControlStyle; }
    void SetControlStyle(const TControlStyle& Value) { FControlStyle = Value; }
    const TControlState& ControlState() const { return FControlState; }
    void SetControlState(const TControlState& Value) { FControlState = Value; }

    // ---- painting
    virtual void Invalidate();
    // An action routed to the control while it is the active control of the active form (a
    // standard edit action run from a menu or a shortcut): true when the control took it. By
    // default the control takes the actions that handle it as their target (HandlesTarget), and
    // runs or updates them on itself; a control with its own answer (a grid's copy and paste)
    // overrides these.
    virtual bool ExecuteAction(TBasicAction* Action);
    virtual bool UpdateAction(TBasicAction* Action);
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    // ---- messages
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    virtual void WndProc(TMessage& Message);
    virtual void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message) {}

    // ---- drag and drop
    TDragMode DragMode() const { return FDragMode; }
    void SetDragMode(TDragMode Value) { FDragMode = Value; }
    TCursor DragCursor() const { return FDragCursor; }
    void SetDragCursor(TCursor Value) { FDragCursor = Value; }
    // Begins a drag of this control: at once, or when the pointer has moved Threshold pixels with
    // the button held (-1: DragThreshold()). Nothing when a drag is already under way.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends this control's drag: dropped on the control under the pointer when Drop and it
    // accepts, else cancelled.
    void EndDrag(bool Drop);
    bool Dragging() const;
    // A drag was dropped on this control (its OnDragDrop).
    virtual void DragDrop(TObject* Source, int X, int Y);
    // The drag of this control ended (its OnEndDrag).
    virtual void DoEndDrag(TObject* Target, int X, int Y);

    // ---- actions
    virtual void Click();
    virtual void DblClick();

    // Input entry points, as a parent routes them to a graphic control or the host calls them.
    // A press reaches the control as its message (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN
    // ..., see PressMessage) through WndProc, so a control that overrides WndProc sees it before
    // the framework's handling: a left press in DragMode dmAutomatic begins the drag and the
    // control sees no press; any other press is a click's first half and MouseDown.
    void DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void DoMouseMove(TShiftState Shift, int X, int Y);
    void DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Returns Handled.
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);

    // ---- events
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    // A right click or the menu key, before the menu pops up: Handled keeps it shut.
    TContextPopupEvent OnContextPopup;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    // Helpers for descendants and the parent.
    bool IsControlAt(const TPoint& ClientPoint) const;
    // Font and colour the control inherits when ParentFont/ParentColor: the parent's.
    void UpdateAnchorRules();

protected:
    virtual String GetText() const { return FText; }
    virtual void SetTextValue(const String& Value) { FText = Value; }
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // A report of a gesture the control takes; Handled true keeps the gesture coming to it.
    virtual void DoGesture(const TGestureEventInfo& /*EventInfo*/, bool& /*Handled*/) {}
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // The drag of this control starts: a handler may give its own drag object (OnStartDrag).
    virtual void DoStartDrag(TDragObject*& DragObject);
    // A drag is over this control: Accept starts false and becomes true when OnDragOver is
    // assigned, which decides.
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void Resize();
    virtual void Changed() {}
    virtual void VisibleChanging() {}
    // The bounds changed (after FLeft..FHeight are set): windows move their widget.
    virtual void BoundsChanged() {}
    // Applies Font/Color/Enabled/Cursor/Hint to the widget, if any.
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    virtual void CursorChanged() {}
    virtual void HintChanged() {}
    virtual void TextChanged() {}
    // Message handlers of CM_* notifications.
    virtual void CMParentFontChanged(TMessage& Message);
    virtual void CMParentColorChanged(TMessage& Message);
    virtual void CMMouseEnter(TMessage& Message);
    virtual void CMMouseLeave(TMessage& Message);
    virtual void CMHintShow(TMessage& Message) {}
    virtual void CMCancelMode(TMessage& Message) {}
    // A press message (see DoMouseDown).
    virtual void WMMouseDown(TMessage& Message);
    // The parent's area where this control's changes must be repainted.
    void InvalidateControl(bool IsVisible, bool IsOpaque);

    void RequestAlign();

    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TWinControl* FParent = nullptr;
    TControlStyle FControlStyle;
    TControlState FControlState;
    bool FVisible = true;
    bool FEnabled = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    // The colour the control had when it was made: a stream writes only what differs from it.
    TColor FColorDefault = clWindow;
    bool FParentColorDefault = true;
    bool FParentFont = true;
    TOwned<TFont> FFont;
    TCursor FCursor = crDefault;
    String FHint;
    bool FShowHint = false;
    TCustomPopupMenu* FPopupMenu = nullptr;
    TBiDiMode FBiDiMode = bdLeftToRight;
    TAlign FAlign = alNone;
    TAnchors FAnchors{akLeft, akTop};
    TDragMode FDragMode = dmManual;
    TCursor FDragCursor = crDrag;
    String FText;
    // Anchor rules: distances to the parent's right and bottom edges when last placed.
    int FAnchorRight = 0, FAnchorBottom = 0;
    int FAnchorCenterX = 0, FAnchorCenterY = 0;
    bool FAnchorsSet = false;

    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void FontChangedHandler(TObject*);
    friend class TWinControl;
    friend class TDragEngine;
};

class TGraphicControl : public TControl {
    SDELKA_CLASS(TGraphicControl, TControl)
protected:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;

public:
    // The canvas while painting (the parent's paint, offset and clipped to this control).
    TCanvas* Canvas() const { return FCanvas.get(); }
    // Called by the parent's paint with a device context whose origin is this control's corner.
    void PaintTo(HDC DC);

protected:
    virtual void Paint() {}

private:
    TOwned<TCanvas> FCanvas;
};

class TWinControl : public TControl {
    SDELKA_CLASS(TWinControl, TControl)
protected:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

public:
    // Its tab order, tab stop and handlers in a form stream; a stream writes the controls on it
    // that the root owns as its children (controlstream.cpp). The tab orders read are applied
    // once the stream is read, all the siblings' together.
    static void Published(TPublished<TWinControl>& P);
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    void AfterConstruction() override;
    void Loaded() override;
    void BeforeDestruction() override;

    // Paints the control as it looks (background, its own painting, graphic children) into DC
    // with the control's corner at the DC's origin; works for a hidden control too.
    void PaintTo(HDC DC);
    // ---- window handle
    bool HandleAllocated() const { return FHandle != nullptr; }
    // The widget, created (with its parents') when needed.
    QWidget* Handle();
    void HandleNeeded() { Handle(); }
    void RecreateWnd();
    void DestroyHandle();

    // ---- the widgets and threads
    // Widgets belong to the UI thread. A thread that works over controls (a report run in the
    // background over a layout on a shown form) has the UI thread hold the widgets of the control
    // tree first: while held, the controls under this one change their own bounds, texts and
    // state, and nothing reaches their widgets (which do not paint meanwhile); the release, again
    // on the UI thread, brings every widget of the tree to its control's bounds and repaints.
    // Holds nest. Outside a hold a widget change off the UI thread is refused: a debug build
    // raises EInvalidOperation, a release build drops the change.
    void HoldWidgets();
    void ReleaseWidgets();
    // This control or a parent holds the widgets.
    bool WidgetsHeld() const;

    // ---- children
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const;
    bool ContainsControl(const TControl* Control) const;
    TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled = false, bool AllowWinControls = false) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    void Realign();
    // The area children align in (ClientRect less borders).
    virtual TRect AdjustClientRect() const { return ClientRect(); }
    void SetChildOrder(TComponent* Child, int Order) override {}

    // ---- focus and tab order
    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    // The gestures of a touch screen or touchpad the control takes (Qt's pan gesture for igPan).
    TInteractiveGestures InteractiveGestures() const { return FInteractiveGestures; }
    void SetInteractiveGestures(TInteractiveGestures Value);
    void SetTabStop(bool Value);
    // Tab-order list of the children that are windows.
    void GetTabOrderList(std::vector<TWinControl*>& List) const;
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) const;
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
    virtual bool CanFocus() const;
    virtual bool Focused() const;
    virtual void SetFocus();

    // ---- keys (entry points; the host calls them for each Qt key event: the parents first
    // (CM_CHILDKEY up the parent chain; non-zero consumes the key), then dialog keys
    // (Tab, arrows, Enter, Esc go to the form's CM_DIALOGKEY unless WM_GETDLGCODE keeps them),
    // then DoKeyDown, then DoKeyPress with the character). Each offers the key to the form first
    // when its KeyPreview is on, and returns true when a handler consumed it (Key set to 0).
    bool DoKeyDown(Word& Key, TShiftState Shift);
    bool DoKeyPress(Char& Key);
    bool DoKeyUp(Word& Key, TShiftState Shift);

    // The focus entered or leaves the control (the form sends CM_ENTER/CM_EXIT, whose handlers
    // call these). Descendants override them; an exception from DoExit refuses the exit and the
    // focus stays where it was.
    virtual void DoEnter();
    virtual void DoExit();

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;

    // Files dragged from other programs may be dropped on this window (and on its children that
    // take no drop of their own); each drop comes as WM_DROPFILES.
    void DragAcceptFiles(bool Accept);
    bool AcceptsFiles() const { return FAcceptFiles; }

    // Called by the host widget for each Qt event; true when the event is consumed.
    virtual bool HostEvent(QEvent* Event);

    void Invalidate() override;
    // Marks a client rectangle for repainting (nothing without a window).
    void InvalidateRect(const TRect& R);
    // Shifts the pixels inside a client rectangle by (DX, DY); the part uncovered is repainted.
    void ScrollRect(int DX, int DY, const TRect& R);
    void Update() override;
    void Repaint() override;
    bool Showing() const override;
    // Reads the showing state again: a windowed control whose state changed since it was last read
    // gets CM_SHOWINGCHANGED, and so do its windowed children whose state changed with it. Called
    // when the control's visibility or parent changes and when a top-level window is shown or hidden.
    void UpdateShowing();
    TPoint ClientOrigin() const override;

    // The form this control belongs to (its top-level parent form), or nullptr.
    TCustomForm* ParentForm() const;

    // Where the client area's (0, 0) lies in the widget: (0, 0) but for a window whose widget
    // holds something above its client area (a form's menu bar). Child widgets, the painting of
    // graphic children and the mouse positions given to them are in client coordinates, so they
    // are shifted by it between the widget and the framework.
    virtual TPoint ClientOffset() const {
        const TRect b = NonClientBorder();
        return TPoint(b.Left, b.Top);
    }

    // ---- the non-client frame
    // The client-edge style: the window keeps a sunken edge of ClientEdgeWidth pixels around its
    // client area, which the default PaintNonClient draws. Off by default; a descendant may answer
    // it from its own settings (and call FrameChanged when they change).
    static constexpr int ClientEdgeWidth = 2;
    virtual bool ClientEdge() const { return FClientEdge; }
    void SetClientEdge(bool Value);
    // The border a control reserves on each side of its window (the widths in Left, Top, Right,
    // Bottom): its client area is the window less the border, and it paints the border itself
    // (PaintNonClient). The client edge's by default.
    virtual TRect NonClientBorder() const {
        const int e = ClientEdge() ? ClientEdgeWidth : 0;
        return TRect(e, e, e, e);
    }
    // The border's widths or look changed: the client area, the children and the painting follow
    // (what a frame change does to a window).
    void FrameChanged();
    TRect ClientRect() const override;
    // A widget position as a client point.
    TPoint WidgetToClient(const TPoint& P) const { return P - ClientOffset(); }

protected:
    // Makes the widget. The default is a plain host widget that paints through PaintWindow.
    virtual QWidget* CreateWidget(QWidget* ParentWidget);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    // After the widget exists: copy properties to it.
    virtual void InitWidget();
    virtual void KeyDown(Word& Key, TShiftState Shift);
    virtual void KeyPress(Char& Key);
    virtual void KeyUp(Word& Key, TShiftState Shift);
    virtual void AlignControls(TControl* AControl, TRect& Rect);
    virtual void PaintWindow(HDC DC) {}
    // Paints the border of NonClientBorder into DC, whose origin is the window's top-left corner;
    // the default fills it with the control's colour and draws the client edge's sunken edge on
    // its outer pixels.
    virtual void PaintNonClient(HDC DC);
    // Paints the background (Color), then PaintWindow, then graphic children.
    virtual void PaintHandler(QEvent* Event);
    void PaintControls(HDC DC);
    virtual void CMEnter(TMessage& Message);
    virtual void CMExit(TMessage& Message);
    // True when the control keeps this key for itself (dialog codes, CM_WANTSPECIALKEY).
    bool WantsKey(Word Key);
    void Dispatch(TMessage& Message) override;
    void BoundsChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void CursorChanged() override;
    void HintChanged() override;
    void Resize() override;
    // Handles the key as Qt delivered it; returns true when consumed.
    virtual bool HostKeyPress(QKeyEvent* E);
    virtual bool HostKeyRelease(QKeyEvent* E);
    virtual bool HostMouse(QMouseEvent* E);
    virtual bool HostWheel(QWheelEvent* E);
    bool HostGesture(QEvent* E);
    virtual void HostFocusIn();
    // Applies the palette colour/font of the control to the widget.
    void ApplyPalette();
    // ClientOffset changed: the child widgets move with the client area, and the window repaints.
    void ClientOffsetChanged();

    QWidget* FHandle = nullptr;
    bool FTabStop = false;
    TInteractiveGestures FInteractiveGestures;
    bool FAcceptFiles = false;
    bool FClientEdge = false;

private:
    friend class TControl;
    friend class TDragEngine;
    friend void CancelMousePress();
    void AlignChildren();
    TControl* MouseTarget(const TPoint& P) const;
    // The widget when a change to it may be made now: nullptr without one or while the widgets are
    // held; off the UI thread outside a hold it refuses (see HoldWidgets).
    QWidget* WidgetToChange() const;
    void SyncHeldWidgets();
    int FWidgetHolds = 0;
    std::vector<TControl*> FControls;   // children in control (z) order
    std::vector<TWinControl*> FTabList; // window children in tab order
    int FLoadedTabOrder = -1;           // the tab order a stream gave, until it is applied
    bool FTabStopDefault = false;       // the tab stop the control had when it was made
    int FAlignLevel = 0;
    bool FAligning = false;
    bool FShowing = false;              // the showing state last announced
    TControl* FMouseCapture = nullptr;  // graphic child that has the mouse
    TControl* FMouseOver = nullptr;     // graphic child under the mouse
};

class TCustomControl : public TWinControl {
    SDELKA_CLASS(TCustomControl, TWinControl)
protected:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

public:
    // The canvas on the widget while painting.
    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC DC) override;

private:
    TOwned<TCanvas> FCanvas;
};

// The form a control sits on (its top-level parent), or nullptr.
TCustomForm* GetParentForm(const TControl* Control);

// Number of Qt events of host widgets being handled right now (widgets are not deleted under
// their own event; they go by deleteLater).
int HostEventDepth();

// Builds one control of a form laid out in code (what a form resource does when it is loaded):
// creates it owned by Owner, names it, places it and gives it its parent.
template <class T>
T* NewControl(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width,
              int Height) {
    T* c = New<T>(Owner);
    c->SetName(QString::fromLatin1(Name));
    c->SetBounds(Left, Top, Width, Height);
    c->SetParent(Parent);
    return c;
}

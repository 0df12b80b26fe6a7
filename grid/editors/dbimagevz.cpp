/*
 * Shows and edits the picture of one blob field, with zoom, panning, clipboard commands, a context
 * menu and one button. A data change empties the picture, and LoadPicture fills it from the field,
 * at once with AutoDisplay on, otherwise on Enter or a double click. Changes travel back by
 * marking the data link modified; LinkUpdateData then writes the graphic into the field. Paste,
 * file load and the picture editor share LoadUnderEdit, which starts the edit and cancels it on
 * failure. Steps that run handlers or modal windows hold a weak reference and stop once the
 * control is gone.
 */
#include "grid/editors/dbimagevz.h"

#include "grid/core/gridenvvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/picturevz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/editors/pictureeditformvz.h"
#include "platform/db/fields.h"
#include "platform/gui/canvas.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

#include <cstdlib>

namespace {

// The static object declared with this type runs the constructor at program or library start, so
// the JPEG provider, the default menu and the default button action are in place without an
// explicit setup call. Code that assigns its own procedure later replaces the default.
struct TDBImageUnitVz {
    TDBImageUnitVz() {
        RegisterGraphicProviderVz<TJPEGGraphicProviderVz>();
        DBImageVzFormPopupMenuProc() = DefaultDBImageVzFormPopupMenu;
        DBImageVzDefaultButtonActionProc() = DefaultDBImageVzButtonAction;
    }
} DBImageUnitVz;

// Percentage points added to the zoom for each wheel notch: two notches up from 100 give 120,
// three down give 70.
constexpr int DBImageZoomStepVz = 10;

}  // namespace

// Recognises a JPEG by its first three bytes: the start-of-image marker FF D8 and the FF that
// opens the next marker. Shorter or null input is turned away before the bytes are read, and
// nullptr means the data is not taken for a JPEG.
TClass TJPEGGraphicProviderVz::GetImageClassForStream(const Byte* Start, int Size) {
    if (!Start || Size < 3) return nullptr;
    return Start[0] == 0xFF && Start[1] == 0xD8 && Start[2] == 0xFF ? TJPEGImage::StaticClass() : nullptr;
}

namespace {
// The two replaceable procedures, kept together as one part of the grid environment. The accessors
// below hand out references, so a caller can assign or empty them; that is why each use tests the
// procedure before calling it.
struct TDBImageRoutinesVz {
    TDBImageVzFormPopupMenuProc FormPopupMenu;
    TDBImageVzButtonActionProc ButtonAction;
};
TDBImageRoutinesVz& DBImageRoutinesVz() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDBImageRoutinesVz>>(); }
}  // namespace

TDBImageVzFormPopupMenuProc& DBImageVzFormPopupMenuProc() { return DBImageRoutinesVz().FormPopupMenu; }

TDBImageVzButtonActionProc& DBImageVzDefaultButtonActionProc() { return DBImageRoutinesVz().ButtonAction; }

// Scales R by Percent and keeps the edge or centre that Placement names where it was. For R = (0,
// 0, 200, 100) at 50 percent, w is 100 and h is 50: centred placement gives (50, 25, 150, 75),
// bottom right gives (100, 50, 200, 100). Above 100 percent the result extends beyond R, and the
// integer division drops fractions of a pixel.
TRect ZoomPlacedRectVz(const TRect& R, int Percent, TImagePlacementVz Placement) {
    const int w = R.Width() * Percent / 100;
    const int h = R.Height() * Percent / 100;
    TRect z;
    switch (Placement) {
    case ipTopLeftVz: case ipCenterLeftVz: case ipBottomLeftVz: z.Left = R.Left; break;
    case ipTopRightVz: case ipCenterRightVz: case ipBottomRightVz: z.Left = R.Right - w; break;
    default: z.Left = R.Left + (R.Width() - w) / 2; break;
    }
    switch (Placement) {
    case ipTopLeftVz: case ipTopCenterVz: case ipTopRightVz: z.Top = R.Top; break;
    case ipBottomLeftVz: case ipBottomCenterVz: case ipBottomRightVz: z.Top = R.Bottom - h; break;
    default: z.Top = R.Top + (R.Height() - h) / 2; break;
    }
    z.Right = z.Left + w;
    z.Bottom = z.Top + h;
    return z;
}

// ---- TDBImageEmptyDataInfoVz ----------------------------------------------------------------------

TDBImageEmptyDataInfoVz::TDBImageEmptyDataInfoVz(TCustomDBImageVz* AImage)
    : TCustomControlEmptyDataInfoVz(AImage), FImage(AImage) {}

TFont* TDBImageEmptyDataInfoVz::DefaultFont() const { return FImage->Font(); }

TColor TDBImageEmptyDataInfoVz::DefaultColor() const { return FImage->Color(); }

bool TDBImageEmptyDataInfoVz::ControlIsEmpty() const { return FImage->IsEmpty(); }

// Draws the hint as a filled box centred in the client area. With a text of 80 by 16 in a client
// of 200 by 100, the rectangle is 80 by 18 at (60, 41), grows by 5 on each side to (55, 36, 145,
// 64), and the frame then goes one pixel outside that.
void TDBImageEmptyDataInfoVz::PaintEmptyDataInfo() {
    TCanvas* canvas = FImage->Canvas();
    // The font has to be set before the measuring, because TextExtent uses the canvas's current
    // font.
    canvas->Font()->Assign(Font());
    const TSize ext = canvas->TextExtent(Text());
    const TRect client = FImage->ClientRect();
    TRect r(0, 0, ext.cx, ext.cy + 2);
    MoveRectToVz(r, client.Left + (client.Width() - r.Width()) / 2, client.Top + (client.Height() - r.Height()) / 2);
    r.Inflate(5, 5);
    canvas->Brush()->SetColor(ActualColor());
    canvas->FillRect(r);
    WriteCellTextVz(canvas, r, false, 6, 6, Text(), taCenter, tlCenter, false, false, 0, 0, false, true);
    r.Inflate(1, 1);
    canvas->Brush()->SetColor(BlendColorsVz(canvas->Font()->Color(), FImage->Color(), 192.0 / 255.0));
    canvas->FrameRect(r);
}

// ---- TCustomDBImageVz -----------------------------------------------------------------------------

TCustomDBImageVz::TCustomDBImageVz(TComponent* AOwner)
    : TCustomControlVz(AOwner), FDataLink(NewOwned<TFieldDataLinkVz>()), FPicture(NewOwned<TPictureVz>()) {
    SetBounds(Left(), Top(), 100, 100);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    TControlStyle style = ControlStyle();
    for (TControlStyleItem s : {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque}) style.Include(s);
    SetControlStyle(style);
    // From here on a change of the picture reaches PictureChanged, which tells a load from the
    // field apart from an edit by FPictureLoaded.
    FPicture->OnChange = TNotifyEvent(this, &TCustomDBImageVz::PictureChanged);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TCustomDBImageVz::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TCustomDBImageVz::LinkUpdateData);
    FDataLink->OnDataMoved = TNotifyEvent(this, &TCustomDBImageVz::LinkDataMoved);
    FDynProps = New<TDynVarsVz>(this);
    FEditButton = NewEditButtonVz(this);
    FEditButton->OnChanged = TNotifyEvent(this, &TCustomDBImageVz::EditButtonChanged);
    FEditButtonControl = New<TEditButtonControlVz>(this);
    FEditButtonControl->SetControlStyle(FEditButtonControl->ControlStyle() + TControlStyle{csReplicatable});
    FEditButtonControl->SetBounds(0, 0, 10, 17);
    FEditButtonControl->SetParent(this);
    FEditButtonControl->SetTag(0);
    FEditButtonControl->OnClick = TNotifyEvent(this, &TCustomDBImageVz::ButtonControlClick);
    FEditButtonControl->OnDown = TButtonDownEventVz(this, &TCustomDBImageVz::ButtonControlDown);
    FEmptyDataInfo = New<TDBImageEmptyDataInfoVz>(this);
    FControlLabelLocation = NewOwned<TControlLabelLocationVz>(static_cast<IControlLabelOwnerVz*>(this));
    FControlLabel = New<TControlLabelVz>(static_cast<TWinControl*>(this), static_cast<IControlLabelOwnerVz*>(this));
    // Notification then clears FControlLabel if the label is freed before the control, and the
    // methods that use the label test it for null.
    FControlLabel->FreeNotification(this);
    // The button's properties have raised no change event yet, so its control gets its first look
    // and place here.
    UpdateEditButtonControl();
}

TCustomDBImageVz::~TCustomDBImageVz() = default;

// Used when the data moves and when the control is destroyed. The button control is tested first
// because Notification may already have cleared it.
void TCustomDBImageVz::CancelOpenDropDownForm() {
    CancelEditButtonDropDownFormVz(FOpenDropDownForm, FEditButtonControl && FEditButtonControl->AlwaysDown());
}

// The open form was filled from the record current when it dropped down: it closes without a
// value when the record or the bound field moves under the control, so nothing it hands back lands
// in another record or data set.
void TCustomDBImageVz::LinkDataMoved(TObject*) {
    // During destruction BeforeDestruction has the task of closing the form, so a late move of the
    // data is ignored.
    if (!ComponentState().Contains(csDestroying)) CancelOpenDropDownForm();
}

void TCustomDBImageVz::BeforeDestruction() {
    // A form the button opened closes now, cancelled, while the control is whole to hear it.
    CancelOpenDropDownForm();
    // Unhooked before the source is detached, so the detaching itself is not taken for a move of
    // the data.
    FDataLink->OnDataMoved = nullptr;
    FDataLink->SetDataSource(nullptr);
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    // The picture outlives this method as a member; without its handler a late change can no
    // longer reach the data link.
    FPicture->OnChange = nullptr;
    // These are set to null as they are freed, so that a later UpdateEditButtonControl, for
    // instance, finds no button and returns.
    if (FEditButton) FreeAndNil(FEditButton);
    if (FEmptyDataInfo) FreeAndNil(FEmptyDataInfo);
    if (FDynProps) FreeAndNil(FDynProps);
    TCustomControlVz::BeforeDestruction();
}

// Changes the source and moves the free notification along with it: the old source stops reporting
// to this control and the new one starts, which lets Notification detach the link when the source
// is freed.
void TCustomDBImageVz::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    // A link with a fixed source silently ignores the assignment while the control is being loaded
    // or destroyed. At other times the request goes on to the link.
    if (FDataLink->DataSourceFixed() &&
        (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)))
        return;
    if (FDataLink->DataSource()) FDataLink->DataSource()->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

// Clears pointers to components that are being freed, such as the label, the default menu and the
// button control. A freed data source goes through SetDataSource, so the link is detached as well.
void TCustomDBImageVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControlVz::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FControlLabel) FControlLabel = nullptr;
    if (FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
    if (AComponent == FDefaultPopupMenu) FDefaultPopupMenu = nullptr;
    if (AComponent == FEditButtonControl) FEditButtonControl = nullptr;
}

// Switching it on loads the current picture at once; switching it off leaves a picture already
// shown in place until the data next changes.
void TCustomDBImageVz::SetAutoDisplay(bool Value) {
    if (FAutoDisplay == Value) return;
    FAutoDisplay = Value;
    if (Value) LoadPicture();
}

void TCustomDBImageVz::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    Invalidate();
}

void TCustomDBImageVz::SetPicturePlacement(TImagePlacementVz Value) {
    if (FPicturePlacement == Value) return;
    FPicturePlacement = Value;
    Invalidate();
}

void TCustomDBImageVz::SetSelectionDrawStyle(TSelectionDrawStyleVz Value) {
    if (FSelectionDrawStyle == Value) return;
    FSelectionDrawStyle = Value;
    Invalidate();
}

// Negative values become 0. The temporary flag is cleared before the equality test, so setting 120
// while a temporary 120 is in force makes that zoom a lasting one, with no repaint needed.
void TCustomDBImageVz::SetZoom(int Value) {
    if (Value < 0) Value = 0;
    FZoomIsTemporary = false;
    if (FZoom == Value) return;
    FZoom = Value;
    Invalidate();
}

void TCustomDBImageVz::TemporaryZoomTo(int Percent) {
    SetZoom(Percent);
    // Set after SetZoom, which clears the flag.
    FZoomIsTemporary = true;
}

// The position is an offset in pixels that PictureDestRect adds to the placed picture. It is not
// limited, so the picture can be moved wholly out of view.
void TCustomDBImageVz::TemporaryMoveImageTo(const TPoint& Pos) {
    FImagePos = Pos;
    Invalidate();
}

void TCustomDBImageVz::ResetPos() {
    FImagePos = TPoint(0, 0);
    Invalidate();
}

// ---- data -----------------------------------------------------------------------------------------

void TCustomDBImageVz::DataChange(TObject*) {
    FPicture->SetGraphic(nullptr);
    // Has to follow the clearing of the graphic: PictureChanged sets this flag when it hears of
    // that change, and LoadPicture would then return early and leave the new record without its
    // picture.
    FPictureLoaded = false;
    FPictureError.clear();
    if (FAutoDisplay) LoadPicture();
    Invalidate();
    // The bound field may be another one now, and the caption is taken from it.
    if (FControlLabel) FControlLabel->UpdateCaption();
}

// Writes the graphic as it stands into the field when the link asks for it. After a cut or a clear
// that graphic is null. A control without a field, or one that keeps its own value, has nothing to
// write.
void TCustomDBImageVz::LinkUpdateData(TObject*) {
    if (FDataLink->DataIndepended()) return;
    TField* f = Field();
    if (!f) return;
    AssignGraphicToFieldVz(FPicture->Graphic(), f);
}

// The first change after DataChange comes from loading the field: the flag is still false, so the
// link is not marked and merely viewing a record does not modify it. A further change finds the
// flag true and counts as an edit. LoadUnderEdit and MenuItemDelete mark the link themselves,
// since their change may be the first one.
void TCustomDBImageVz::PictureChanged(TObject*) {
    if (FPictureLoaded) FDataLink->Modified();
    FPictureLoaded = true;
    FPictureError.clear();
    Invalidate();
}

// Fills the picture from the field once per data change; a second call returns at once, and a
// field that is no blob is left unloaded. On success FPictureLoaded is set not here but by
// PictureChanged, as the picture reports its new content.
void TCustomDBImageVz::LoadPicture() {
    if (FPictureLoaded) return;
    TField* f = Field();
    if (!f || !f->IsBlob()) return;
    String error;
    AssignPictureFromFieldVz(f, FPicture.get(), &error);
    if (!error.isEmpty()) {
        // The stored bytes cannot be shown: the reason takes the picture's place, and the picture
        // stays unloaded, so the empty one is never written back over them.
        FPictureLoaded = false;
        FPictureError = error;
    }
    // A newly read picture starts at full size and unmoved, whatever zoom and position the
    // previous one had. This also happens when the bytes could not be read.
    FZoom = 100;
    FZoomIsTemporary = false;
    FImagePos = TPoint(0, 0);
    Invalidate();
}

// Marks the link as changed and has it write at once, instead of waiting until the control is
// left.
void TCustomDBImageVz::UpdateField() {
    FDataLink->Modified();
    FDataLink->UpdateRecord();
}

bool TCustomDBImageVz::IsEmpty() const {
    // A copy painted for a grid cell shows the field of that cell's record, not the own picture.
    if (ControlState().Contains(csPaintCopy)) {
        TField* f = Field();
        if (!f || !f->IsBlob()) return true;
        const TOwned<TPicture> p = CreatePictureFromFieldVz(f);
        return !p->Graphic() || p->Graphic()->Empty();
    }
    // Outside a paint copy the picture in hand decides, so one that is stored but not loaded yet
    // counts as empty.
    const TGraphic* g = FPicture->Graphic();
    return !g || g->Empty();
}

bool TCustomDBImageVz::CanDropDown() const { return Enabled() && FDataLink->Active(); }

// ---- clipboard ------------------------------------------------------------------------------------

void TCustomDBImageVz::CopyToClipboard() {
    if (FPicture->Graphic()) Clipboard()->Assign(FPicture.get());
}

void TCustomDBImageVz::CutToClipboard() {
    // The edit is asked for only when there is something to cut, and a refused edit leaves both
    // clipboard and picture alone. The copy is taken before the graphic is cleared.
    if (FPicture->Graphic() && FDataLink->Edit()) {
        CopyToClipboard();
        FPicture->SetGraphic(nullptr);
    }
}

// The pasted bitmap is passed on with WriteField false: it is shown and marks the link, but
// reaches the field only when the link next updates the record.
void TCustomDBImageVz::PasteFromClipboard() {
    if (!Clipboard()->HasFormat(CF_BITMAP)) return;
    LoadUnderEdit(
        [](TPicture* P) {
            P->Bitmap()->Assign(Clipboard());
            // Unreadable image data comes out as an empty bitmap: that is a failed paste, not a
            // cleared picture.
            if (P->Graphic()->Empty()) throw EInvalidGraphic(u"Bitmap image is not valid"_S);
        },
        false);
}

// Puts the data into edit, lets Load fill a separate picture, then takes that as the new one. A
// refused edit ends quietly and Load is not called. An exception from Load or from the write is
// passed on, after an edit started here has been cancelled.
void TCustomDBImageVz::LoadUnderEdit(const std::function<void(TPicture*)>& Load, bool WriteField) {
    TDataSet* ds = FDataLink->DataIndepended() ? nullptr : FDataLink->DataSet();
    // Remembers whether the edit starts here. If the dataset was browsing and Load fails, the
    // catch block cancels and it is back to browsing; if the user was already editing, the dataset
    // stays in edit and changes to other fields survive. Without a dataset this is false and
    // nothing is cancelled.
    const bool began = ds && ds->State() == dsBrowse;
    if (!FDataLink->Edit()) return;
    try {
        // Into a picture of its own first, so a load that stops midway leaves the shown one whole.
        TOwned<TPicture> loaded = NewOwned<TPicture>();
        Load(loaded.get());
        FPicture->Assign(loaded.get());
        // A picture given before the stored one was shown (AutoDisplay off) is a change too.
        FDataLink->Modified();
        // Inside the try, so a field that refuses the picture has its edit cancelled just as a
        // failed load does.
        if (WriteField) UpdateField();
    } catch (...) {
        if (began && ds->State() != dsBrowse) ds->Cancel();
        throw;
    }
}

// ---- menu -----------------------------------------------------------------------------------------

TCustomPopupMenu* TCustomDBImageVz::GetPopupMenu() {
    // A menu assigned to the control wins over the default one. No default is made during
    // destruction, as it would get an owner that is already going.
    if (PopupMenu()) return PopupMenu();
    if (ComponentState().Contains(csDestroying)) return nullptr;
    return GetDefaultPopupMenu();
}

// The menu object is made once, but its items are built again on each call, so they follow the
// current right to modify and the clipboard's content.
TPopupMenu* TCustomDBImageVz::GetDefaultPopupMenu() {
    if (!FDefaultPopupMenu) {
        FDefaultPopupMenu = New<TPopupMenu>(this);
        FDefaultPopupMenu->FreeNotification(this);
    }
    FormPopupMenu(FDefaultPopupMenu);
    return FDefaultPopupMenu;
}

void TCustomDBImageVz::FormPopupMenu(TPopupMenu* Menu) {
    // Cleared even when no procedure is set, which then leaves an empty menu rather than outdated
    // items.
    Menu->Items()->Clear();
    if (DBImageVzFormPopupMenuProc()) DBImageVzFormPopupMenuProc()(this, Menu);
}

// Offers only what can be done now: changing commands need modifiable data, Paste also a bitmap on
// the clipboard, Save a graphic in hand. A read-only control showing a picture thus gets Copy,
// Save and Reset.
void DefaultDBImageVzFormPopupMenu(TCustomDBImageVz* Control, TPopupMenu* Menu) {
    TViZevLanguageConsts* t = GetViZevLanguageConsts();
    const bool modifiable = Control->CanModify();
    auto add = [&](const String& Caption, void (TCustomDBImageVz::*Handler)(TObject*)) {
        Menu->Items()->Add(NewItem(Caption, 0, false, true, TNotifyEvent(Control, Handler)));
    };
    if (modifiable) add(t->PictureEditorDialog_Cut(), &TCustomDBImageVz::MenuItemCut);
    add(t->PictureEditorDialog_Copy(), &TCustomDBImageVz::MenuItemCopy);
    if (modifiable && Clipboard()->HasFormat(CF_BITMAP)) add(t->PictureEditorDialog_Paste(), &TCustomDBImageVz::MenuItemPaste);
    if (modifiable) add(t->PictureEditorDialog_Clear(), &TCustomDBImageVz::MenuItemDelete);
    Menu->Items()->Add(NewLine());
    if (modifiable) add(t->PictureEditorDialog_Load(), &TCustomDBImageVz::MenuItemLoad);
    if (Control->Picture()->Graphic()) add(t->PictureEditorDialog_Save(), &TCustomDBImageVz::MenuItemSave);
    Menu->Items()->Add(NewLine());
    add(t->PictureEditorDialog_Reset() + u" (Esc)"_S, &TCustomDBImageVz::MenuItemDefaultZoom);
}

void TCustomDBImageVz::MenuItemCopy(TObject*) { CopyToClipboard(); }
void TCustomDBImageVz::MenuItemCut(TObject*) { CutToClipboard(); }
void TCustomDBImageVz::MenuItemPaste(TObject*) { PasteFromClipboard(); }

void TCustomDBImageVz::MenuItemDelete(TObject*) {
    // A refused edit leaves the picture and the field as they are.
    if (!FDataLink->Edit()) return;
    FPicture->SetGraphic(nullptr);
    // Also when the stored picture was not shown yet: the field is cleared as the control is.
    FDataLink->Modified();
}

// Serves both the menu item and the Esc key.
void TCustomDBImageVz::MenuItemDefaultZoom(TObject*) {
    ResetZoom();
    ResetPos();
}

void TCustomDBImageVz::MenuItemLoad(TObject*) {
    TOwned<TOpenPictureDialog> dlg = NewOwned<TOpenPictureDialog>(nullptr);
    dlg->SetTitle(u"Load Picture"_S);
    // The dialog is modal, but the data may move or go meanwhile (a timer, another window): the
    // file chosen for one record goes into none other, nor into a freed control.
    const TWeakRef<TCustomDBImageVz> self(this);
    // The move count is compared after the dialog closes; a different number means that the data
    // moved while it was open. The weak reference is tested first there, because reading the link
    // needs a living control.
    const int moves = FDataLink->Moves();
    if (!dlg->Execute() || !self || FDataLink->Moves() != moves) return;
    const String file = dlg->FileName();
    // Unlike a paste, a loaded file is written into the field immediately.
    LoadUnderEdit([&file](TPicture* P) { P->LoadFromFile(file); }, true);
}

void TCustomDBImageVz::MenuItemSave(TObject*) {
    TGraphic* g = FPicture->Graphic();
    if (!g) return;
    TOwned<TSavePictureDialog> dlg = NewOwned<TSavePictureDialog>(nullptr);
    dlg->SetTitle(u"Save Picture As"_S);
    // Extension and filter follow the class of the graphic, so the name offered fits the format
    // that is saved.
    dlg->SetDefaultExt(TPicture::GraphicExtension(g->ClassType()));
    dlg->SetFilter(TPicture::GraphicFilter(g->ClassType()));
    // Freed while the dialog is up (its form closed meanwhile), the control has nothing to save.
    const TWeakRef<TCustomDBImageVz> self(this);
    if (dlg->Execute() && self) FPicture->SaveToFile(dlg->FileName());
}

// ---- painting -------------------------------------------------------------------------------------

TSelectionDrawStyleVz TCustomDBImageVz::ActualSelectionDrawStyle() const {
    // Settles the style that is really drawn: themed falls back to framed when themes are off, and
    // default means framed, so Paint never has to deal with sdsDefaultVz.
    if (FSelectionDrawStyle == sdsThemedVz) return VistaThemesEnabledVz() ? sdsThemedVz : sdsFramedVz;
    return FSelectionDrawStyle == sdsDefaultVz ? sdsFramedVz : FSelectionDrawStyle;
}

// Places the picture, then zooms it, then adds the panning offset. If centred placement gives (0,
// 0, 200, 100), a zoom of 150 makes it (-50, -25, 250, 125), and an image position of (10, 0)
// moves that to (-40, -25, 260, 125).
TRect TCustomDBImageVz::PictureDestRect(TPictureVz* APicture) {
    const TRect client = ClientRect();
    TRect dest = APicture->GetDestRect(client, FPicturePlacement);
    if (FZoom != 100) dest = ZoomPlacedRectVz(dest, FZoom, FPicturePlacement);
    dest.Offset(FImagePos.X, FImagePos.Y);
    return dest;
}

// Paints in layers, each over the one before: background, classic highlight, picture or text,
// sunken border, selection frame, empty hint. Changing the order would hide the later ones.
void TCustomDBImageVz::Paint() {
    TCanvas* canvas = Canvas();
    const TRect client = ClientRect();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(client);
    const TSelectionDrawStyleVz sel = ActualSelectionDrawStyle();
    // A copy painted for a grid cell shows that cell's record: the field's picture, read afresh.
    const bool paintCopy = ControlState().Contains(csPaintCopy);
    TField* copyField = paintCopy ? Field() : nullptr;
    TOwned<TPictureVz> copy;
    if (copyField && copyField->IsBlob()) {
        copy = NewOwned<TPictureVz>();
        AssignPictureFromFieldVz(copyField, copy.get());
    }
    // Filled before the picture, so the highlight shows only where the picture leaves the client
    // area uncovered. Paint copies get no selection marks, since the focus belongs to the control
    // itself.
    if (Focused() && !paintCopy && sel == sdsClassicVz) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->FillRect(client);
    }
    // A paint copy of a blob field takes this branch even if the own picture is not loaded, so the
    // cell never shows the control's error text.
    if (copy || FPictureLoaded) {
        TPictureVz* shown = copy ? copy.get() : FPicture.get();
        const TRect dest = PictureDestRect(shown);
        // With a zoom, dest already has its final size and place, so the picture is fitted into it
        // instead of being placed a second time.
        shown->PaintTo(canvas, dest, FZoom != 100 ? ipFitVz : FPicturePlacement);
    } else {
        // Stands in for a picture that is not loaded: the read error if there was one, else the
        // field's label, else the control's name. A field labelled Photo gives "(Photo)".
        TField* f = Field();
        const String text =
            u"("_S + (!FPictureError.isEmpty() ? FPictureError : f ? f->DisplayLabel() : Name()) + u")"_S;
        canvas->Font()->Assign(Font());
        // A clear brush keeps the background visible behind the text. The solid style is put back
        // afterwards for the fills and frames that follow.
        canvas->Brush()->SetStyle(bsClear);
        TRect r = client;
        DrawTextVz(canvas->Handle(), text, -1, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        canvas->Brush()->SetStyle(bsSolid);
    }
    if (FBorderStyle == bsSingle) {
        TRect r = client;
        DrawEdge(canvas->Handle(), r, EDGE_SUNKEN, BF_RECT);
    }
    // The framed style asks only that the control is its form's active one, so the frame stays
    // when another window takes the focus. The themed style also needs the real focus, and both
    // are drawn as the same plain frame.
    if (!paintCopy && (sel == sdsFramedVz || (sel == sdsThemedVz && Focused()))) {
        TCustomForm* form = GetParentForm(this);
        if (form && form->ActiveControl() == this) {
            // Inside the sunken border, which would otherwise cover it.
            TRect r = client;
            if (FBorderStyle == bsSingle) r.Inflate(-2, -2);
            canvas->Brush()->SetColor(clWindowFrame);
            canvas->FrameRect(r);
        }
    }
    if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo();
}

void TCustomDBImageVz::TextChanged() {
    if (!FPictureLoaded) Invalidate();
}

// ---- input ----------------------------------------------------------------------------------------

void TCustomDBImageVz::KeyDown(Word& Key, TShiftState Shift) {
    // The inherited call comes first, so a key handler sees the key and can change or consume it.
    // Modifiers are compared exactly: Ctrl+Shift+Insert matches none of the cases. A key used here
    // is set to 0, while others leave through the early return unchanged.
    TCustomControlVz::KeyDown(Key, Shift);
    if (Key == VK_INSERT && Shift == TShiftState{ssShift}) {
        PasteFromClipboard();
    } else if (Key == VK_INSERT && Shift == TShiftState{ssCtrl}) {
        CopyToClipboard();
    } else if (Key == VK_DELETE && Shift == TShiftState{ssShift}) {
        CutToClipboard();
    } else {
        return;
    }
    Key = 0;
}

// Handles the control characters: Ctrl+C (3) copies, Enter (13) loads a picture not shown yet,
// Ctrl+V (22) pastes, Ctrl+X (24) cuts and Esc (27) resets zoom and position. A used key is
// emptied; others pass on.
void TCustomDBImageVz::KeyPress(Char& Key) {
    TCustomControlVz::KeyPress(Key);
    switch (Key.unicode()) {
    case 3: CopyToClipboard(); break;
    case 13: LoadPicture(); break;
    case 22: PasteFromClipboard(); break;
    case 24: CutToClipboard(); break;
    case 27: MenuItemDefaultZoom(this); break;
    default: return;
    }
    Key = Char();
}

void TCustomDBImageVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // OnEnter as the press focuses the control, or OnMouseDown, may free it: the press ends there.
    const TWeakRef<TCustomDBImageVz> self(this);
    if (Button == mbLeft && TabStop() && CanFocus()) SetFocus();
    if (!self) return;
    TCustomControlVz::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    if (Button == mbLeft) {
        // Both the mouse point and the image position at the press are kept, so each move is
        // worked out from the start of the drag and not from the previous move.
        FPanning = true;
        FDownMousePos = TPoint(X, Y);
        FDownImagePos = FImagePos;
    } else if (Button == mbRight) {
        // Without an assigned menu this builds the default one. Popup wants screen coordinates,
        // hence the conversion.
        if (TCustomPopupMenu* menu = GetPopupMenu()) {
            const TPoint p = ClientToScreen(TPoint(X, Y));
            menu->Popup(p.X, p.Y);
        }
    }
}

void TCustomDBImageVz::MouseMove(TShiftState Shift, int X, int Y) {
    // OnMouseMove may free the control: the move ends there.
    const TWeakRef<TCustomDBImageVz> self(this);
    TCustomControlVz::MouseMove(Shift, X, Y);
    // The image follows the mouse by its distance from the press: with the image at (10, 0), a
    // press at (50, 50) and the mouse now at (70, 45), it goes to (30, -5).
    if (self && FPanning)
        TemporaryMoveImageTo(TPoint(FDownImagePos.X + X - FDownMousePos.X, FDownImagePos.Y + Y - FDownMousePos.Y));
}

void TCustomDBImageVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Ended before the inherited call, so no member is touched after a handler of the release has
    // run.
    if (Button == mbLeft) FPanning = false;
    TCustomControlVz::MouseUp(Button, Shift, X, Y);
}

void TCustomDBImageVz::DblClick() {
    // Loaded before the inherited call, so a double-click handler already finds the picture.
    LoadPicture();
    TCustomControlVz::DblClick();
}

// The inherited handling has the first say. With zooming allowed, any turn is reported as used,
// even one too small to complete a notch, so it is not passed on while the notches add up. Two
// full notches at zoom 100 give a temporary zoom of 120, and SetZoom stops the way down at 0.
bool TCustomDBImageVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomControlVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (!FZoomAllowed || WheelDelta == 0) return false;
    // A step a notch: the small turns of a fine wheel or a touchpad add up to one first.
    if (const int notches = FWheelNotches.Add(WheelDelta)) TemporaryZoomTo(FZoom + notches * DBImageZoomStepVz);
    return true;
}

void TCustomDBImageVz::DoEnter() {
    Invalidate();
    TCustomControlVz::DoEnter();
}

// Writes the picture as the user leaves, but only while the dataset is in edit or insert. If the
// write fails, the focus returns to the control and the exception goes on, so the inherited exit
// is not reached.
void TCustomDBImageVz::DoExit() {
    // A handler of the write (the field's OnChange) may free the control as the user leaves it.
    const TWeakRef<TCustomDBImageVz> self(this);
    TDataSet* ds = FDataLink->DataSet();
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        try {
            FDataLink->UpdateRecord();
        } catch (...) {
            if (self && CanFocus()) SetFocus();
            throw;
        }
    }
    if (!self) return;
    Invalidate();
    TCustomControlVz::DoExit();
}

// ---- edit button ----------------------------------------------------------------------------------

void TCustomDBImageVz::Resize() {
    TCustomControlVz::Resize();
    // The button stands at the right edge and has to move with the width.
    UpdateEditButtonControl();
}

void TCustomDBImageVz::EditButtonChanged(TObject*) { UpdateEditButtonControl(); }

void TCustomDBImageVz::EnabledChanged() {
    TCustomControlVz::EnabledChanged();
    UpdateEditButtonControl();
}

// Copies the button's settings to the control that shows it, then places that control in the upper
// right corner. It is enabled only when both the editor and the button are.
void TCustomDBImageVz::UpdateEditButtonControl() {
    // Either can be gone: BeforeDestruction frees the button, and Notification clears the control.
    if (!FEditButtonControl || !FEditButton) return;
    TEditButtonControlVz* c = FEditButtonControl;
    c->SetStyle(FEditButton->Style());
    c->SetVisible(FEditButton->Visible());
    c->SetEnabled(Enabled() && FEditButton->Enabled());
    c->SetHint(FEditButton->Hint());
    // A width of 0 stands for the default width. With a client width of 100 and a button width of
    // 20 the button starts at 78, which leaves two pixels to the right edge.
    const int w = FEditButton->Width() > 0 ? FEditButton->Width() : DefaultEditButtonWidthVz();
    const int h = GetEditButtonHeightVz(w, true);
    c->SetBounds(ClientWidth() - w - 2, 2, w, h);
}

// The default action steps back as soon as the button has a handler or a drop-down form of its
// own. A drop-down menu does not count here, because the default action is what opens it.
bool TCustomDBImageVz::EditButtonDefaultActionApplies() const {
    TDropDownFormCallParamsVz* p = FEditButton->DropDownFormParams();
    return !FEditButton->OnClick && !FEditButton->OnDown && !p->DropDownForm() && p->DropDownFormClassName().isEmpty();
}

void TCustomDBImageVz::ButtonControlDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
    EditButtonDown(Sender, TopButton, AutoRepeat, Handled);
}

void TCustomDBImageVz::ButtonControlClick(TObject* Sender) { EditButtonClick(Sender); }

// Handles the press in a fixed order: focus, OnButtonDown, the button's drop-down form, the
// default action. Once a step sets Handled, the later ones are skipped.
void TCustomDBImageVz::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
    // A handler of the press (the focus change's, OnButtonDown, a menu item's) may free the
    // control: the press ends there.
    const TWeakRef<TCustomDBImageVz> self(this);
    if (CanFocus()) SetFocus();
    // Asked after the focus change, since handlers run by it may have disabled the button or
    // removed its control.
    if (!self || !FEditButtonControl || !FEditButtonControl->Enabled()) return;
    if (OnButtonDown) {
        OnButtonDown(this, TopButton, AutoRepeat, Handled);
        if (!self) return;
    }
    if (!Handled) {
        // Both callbacks capture the bare control and may run long after this method has returned.
        // They rely on BeforeDestruction to close the form while the control still exists.
        ShowEditButtonDropDownFormVz(
            this, FDataLink.get(), Field(), Variant(Text()), FEditButton, FEditButtonControl,
            [this](TWinControl* C, TEditButtonVz* B, TCustomForm*& F, TDynVarsVz* D) {
                // A control that cannot write opens its form read-only.
                if (auto* dd = dynamic_cast<IDropDownFormVz*>(F); dd && !CanModify()) dd->SetReadOnly(true);
                if (OnOpenDropDownForm) OnOpenDropDownForm(C, B, F, D);
                // Stored after the handler, which receives the form by reference and may have put
                // another in its place. CancelOpenDropDownForm must act on the form that is used.
                FOpenDropDownForm = F;
            },
            [this](TCustomForm* Form, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                // Cleared first, so a move of the data caused by the closing does not try to
                // cancel a form that is already closing.
                FOpenDropDownForm = nullptr;
                if (FEditButtonControl) FEditButtonControl->SetAlwaysDown(false);
                // The picture itself is not a value a form hands back: only AssignBackFieldNames
                // write fields, and nothing comes back into a control that cannot write.
                const bool take = Accept && CanModify();
                // With take false the form closes as a cancelled one, even if the user accepted
                // it.
                CloseEditButtonDropDownFormVz(this, FDataLink.get(), Form, OnCloseDropDownForm,
                                              [](const Variant&) {},
                                              static_cast<TEditControlDropDownFormSysParams*>(S), D, take);
            },
            Handled);
        if (!self) return;
    }
    if (!Handled && EditButtonDefaultActionApplies() && DBImageVzDefaultButtonActionProc())
        DBImageVzDefaultButtonActionProc()(this, FEditButton, FEditButtonControl, Handled, true);
    (void)Sender;
}

// The button's own click handler comes first, then OnButtonClick, then the default action, each
// only while the click is unhandled. The default action gets IsDown false here and true on the
// press, and so tells a drop-down from an ellipsis.
void TCustomDBImageVz::EditButtonClick(TObject* Sender) {
    // A handler of the click may free the control: the click ends there.
    const TWeakRef<TCustomDBImageVz> self(this);
    bool handled = false;
    FEditButton->Click(Sender, handled);
    if (!self) return;
    if (!handled && OnButtonClick) {
        OnButtonClick(this, handled);
        if (!self) return;
    }
    if (!handled && EditButtonDefaultActionApplies() && DBImageVzDefaultButtonActionProc())
        DBImageVzDefaultButtonActionProc()(this, FEditButton, FEditButtonControl, handled, false);
}

// Drop-down styles act on the press and open a menu; the ellipsis acts on the click and opens the
// picture editor. Other combinations leave Handled as it was.
void DefaultDBImageVzButtonAction(TCustomDBImageVz* Control, TEditButtonVz* EditButton,
                                  TEditButtonControlVz* EditButtonControl, bool& Handled, bool IsDown) {
    const TEditButtonStyleVz style = EditButton->Style();
    if (IsDown && (style == ebsDropDownVz || style == ebsAltDropDownVz)) {
        TCustomPopupMenu* menu = EditButton->DropdownMenu();
        // The control's own menu steps in only when the button has neither a menu nor an action.
        if (!menu && !EditButton->Action()) menu = Control->GetPopupMenu();
        Handled = true;
        // A menu item may free the control, and its button control with it.
        const TWeakRef<TEditButtonControlVz> held(EditButtonControl);
        if (menu) {
            const TPoint p = EditButtonMenuPointVz(EditButtonControl, menu);
            menu->Popup(p.X, p.Y);
        }
        if (held) held->SetAlwaysDown(false);
    } else if (!IsDown && style == ebsEllipsisVz) {
        // The stored picture, also when it is not shown yet: an empty copy would clear the field.
        Control->LoadPicture();
        // The editor works on a copy, so cancelling it leaves the control's picture untouched.
        TOwned<TPicture> copy = NewOwned<TPicture>();
        copy->Assign(Control->Picture());
        Handled = true;
        // The editor is modal, but the data may move or go meanwhile (a timer, another window):
        // the picture edited for one record is then written into none, nor into a freed control.
        const TWeakRef<TCustomDBImageVz> control(Control);
        const int moves = Control->DataLink()->Moves();
        if (!EditPictureProcVz() || !EditPictureProcVz()(copy.get())) return;
        if (!control || control->DataLink()->Moves() != moves) return;
        // A result the field refuses is taken back as a refused file is.
        control->LoadUnderEdit([&copy](TPicture* P) { P->Assign(copy.get()); }, true);
    }
}

// ---- caption label

void TCustomDBImageVz::GetControlLabelCaption(String& Caption) {
    // Without a field the control's name is the caption, which is why SetName refreshes the label.
    Caption = Field() ? Field()->DisplayName() : Name();
}

int TCustomDBImageVz::GetControlTextBaseLine() { return ControlTextBaseLineVz(Font()); }

void TCustomDBImageVz::AdjustLabelBounds() {
    // While the form is being read, bounds and label settings may still be incomplete, so placing
    // the label waits.
    if (ComponentState().Contains(csLoading)) return;
    // The label is null here once Notification has cleared it, so the helper has to accept that.
    PlaceControlLabelVz(this, FControlLabel, FControlLabelLocation.get(), GetControlTextBaseLine());
}

void TCustomDBImageVz::LabelLocationChanged() { AdjustLabelBounds(); }

void TCustomDBImageVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomControlVz::SetBounds(ALeft, ATop, AWidth, AHeight);
    AdjustLabelBounds();
}

// The label has to share the editor's parent, because its position is given in the parent's
// coordinates. It is therefore moved over first and placed last.
void TCustomDBImageVz::SetParent(TWinControl* AParent) {
    TCustomControlVz::SetParent(AParent);
    if (FControlLabel) {
        FControlLabel->UpdateParent();
        FControlLabel->UpdateVisibility();
        AdjustLabelBounds();
    }
}

void TCustomDBImageVz::SetName(const String& NewName) {
    TCustomControlVz::SetName(NewName);
    if (FControlLabel) {
        // The caption goes first, since the label's size, and with it its place, can depend on the
        // text.
        FControlLabel->UpdateCaption();
        AdjustLabelBounds();
    }
}

void TCustomDBImageVz::Loaded() {
    TCustomControlVz::Loaded();
    // While it was read the label had no parent to stand on: it takes its own now.
    if (FControlLabel) FControlLabel->EditControlLoaded();
}

void TCustomDBImageVz::VisibleChanged() {
    TCustomControlVz::VisibleChanged();
    // The label is a control of its own and would otherwise stay visible beside a hidden editor.
    if (FControlLabel) FControlLabel->UpdateVisibility();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBImageVz::~TDBImageVz() = default;
TJPEGGraphicProviderVz::~TJPEGGraphicProviderVz() = default;

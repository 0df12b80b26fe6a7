/*
 * Edits a picture in a modal dialog and keeps the two replaceable hooks that lead to it. When the
 * program starts, a static object stores the dialog class and the default procedure in a record
 * held by the grid environment. DefaultEditPictureVz makes the shared dialog from that class and
 * calls Edit, which loads the preview, sets the buttons by the caller's bits and runs the modal
 * loop. The button handlers work on the preview image, so the caller's picture changes in one
 * place, after OK. FAllowsOperations carries the bits from Edit to UpdateSaveClear.
 */
#include "grid/editors/pictureeditformvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/editors/dbimagevz.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"

namespace {

// Its constructor runs during static initialisation, so both hooks are filled before ordinary code
// asks for them. Code that wants another dialog or procedure assigns to the same references later.
struct TPictureEditFormsUnitVz {
    TPictureEditFormsUnitVz() {
        PictureEditorDialogClass() = TPictureEditorDialog::StaticClass();
        EditPictureProcVz() = DefaultEditPictureVz;
    }
} PictureEditFormsUnitVz;

// The zoom buttons add or subtract this much per click.
constexpr int PictureZoomStepVz = 10;

}  // namespace

namespace {
// Both hooks sit in one record of the grid environment, not in globals of this unit. They are
// reached through a function, so the static object above can use them whatever the order of
// initialisation inside this unit.
struct TPictureEditRoutinesVz {
    TClass DialogClass = nullptr;
    TEditPictureProcVz EditPicture;
};
TPictureEditRoutinesVz& PictureEditRoutinesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TPictureEditRoutinesVz>>();
}
}  // namespace

TClass& PictureEditorDialogClass() { return PictureEditRoutinesVz().DialogClass; }

TEditPictureProcVz& EditPictureProcVz() { return PictureEditRoutinesVz().EditPicture; }

// The class hook is read when no shared instance is held. Replacing PictureEditorDialogClass while
// an instance exists therefore has no effect on the dialog shown here. The class stored there must
// descend from TCustomPictureEditorDialog, because the cast below is unchecked.
bool DefaultEditPictureVz(TPicture* Picture) {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TCustomPictureEditorDialog>>();
    if (!shared.Instance())
        shared.SetInstance(static_cast<TCustomPictureEditorDialog*>(PictureEditorDialogClass()->CreateComponent(Application)));
    return shared.Instance()->Edit(Picture, peaAllVz);
}

// The dialog owns the button whichever parent it is placed on, so it is freed with the dialog. A
// null Click leaves OnClick unset; OK and Cancel use that, since their modal result alone closes
// the dialog.
TButton* TPictureEditorDialog::MakeButton(TWinControl* Parent, const char16_t* Name, int Left, int Top, int Width,
                                          int Height, TAnchors Anchors, void (TPictureEditorDialog::*Click)(TObject*)) {
    TButton* b = New<TButton>(this);
    b->SetName(String::fromUtf16(Name));
    b->SetParent(Parent);
    b->SetBounds(Left, Top, Width, Height);
    b->SetAnchors(Anchors);
    if (Click) b->OnClick = TNotifyEvent(this, Click);
    return b;
}

TPictureEditorDialog::TPictureEditorDialog(TComponent* AOwner) : TCustomPictureEditorDialog(AOwner) {
    SetCaption(u"Picture Editor"_S);
    SetBorderIcons({biSystemMenu});
    SetPosition(poScreenCenter);
    // The client size comes before the controls, whose coordinates and anchors are meant for it:
    // the right column ends at 308 + 75 = 383, which leaves 9 of the 392 pixels as a margin that
    // the right anchor keeps.
    SetClientWidth(392);
    SetClientHeight(321);
    const TAnchors topRight{akTop, akRight};
    FOKButton = MakeButton(this, u"OKButton", 308, 12, 75, 25, topRight, nullptr);
    FOKButton->SetCaption(u"OK"_S);
    FOKButton->SetDefault(true);
    FOKButton->SetModalResult(mrOk);
    FCancelButton = MakeButton(this, u"CancelButton", 308, 41, 75, 25, topRight, nullptr);
    FCancelButton->SetCaption(u"Cancel"_S);
    FCancelButton->SetCancel(true);
    FCancelButton->SetModalResult(mrCancel);
    FGroupBox1 = New<TGroupBox>(this);
    FGroupBox1->SetName(u"GroupBox1"_S);
    FGroupBox1->SetParent(this);
    FGroupBox1->SetBounds(10, 7, 289, 306);
    FGroupBox1->SetAnchors({akLeft, akTop, akRight, akBottom});
    const TAnchors leftBottom{akLeft, akBottom};
    FLoad = MakeButton(FGroupBox1, u"Load", 10, 270, 75, 23, leftBottom, &TPictureEditorDialog::LoadClick);
    FSave = MakeButton(FGroupBox1, u"Save", 90, 270, 75, 23, leftBottom, &TPictureEditorDialog::SaveClick);
    FClear = MakeButton(FGroupBox1, u"Clear", 170, 270, 75, 23, leftBottom, &TPictureEditorDialog::ClearClick);
    FbCut = MakeButton(this, u"bCut", 308, 86, 75, 23, topRight, &TPictureEditorDialog::CutClick);
    FbCopy = MakeButton(this, u"bCopy", 308, 113, 75, 23, topRight, &TPictureEditorDialog::CopyClick);
    FbPaste = MakeButton(this, u"bPaste", 308, 140, 75, 23, topRight, &TPictureEditorDialog::PasteClick);
    FbZoomIn = MakeButton(this, u"bZoomIn", 308, 182, 75, 23, topRight, &TPictureEditorDialog::ZoomInClick);
    FbZoomOut = MakeButton(this, u"bZoomOut", 308, 209, 75, 23, topRight, &TPictureEditorDialog::ZoomOutClick);
    FbReset = MakeButton(this, u"bReset", 308, 236, 75, 23, topRight, &TPictureEditorDialog::ResetClick);
    FOpenDialog = New<TOpenPictureDialog>(this);
    FSaveDialog = New<TSavePictureDialog>(this);
    FSaveDialog->SetFilter(
        u"All (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
        "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"_S);
    // A file that is there already is written over only when the user says so.
    FSaveDialog->SetOptions(TOpenOptions{ofOverwritePrompt, ofEnableSizing});
    // Holds until Edit sets the button from the caller's bits.
    FSave->SetEnabled(false);
    // The preview takes the place of the image frame.
    FImage = New<TDBImageVz>(this);
    FImage->SetName(u"Image"_S);
    FImage->SetParent(FGroupBox1);
    FImage->SetBounds(8, 8, 274, 254);
    FImage->SetAnchors({akLeft, akTop, akRight, akBottom});
    FImage->SetColor(clMoneyGreen);
    // Must stay last: it writes the captions of buttons made above and would meet null pointers
    // earlier. It also replaces the window caption set at the top.
    UpdateLanguageVars();
}

void TPictureEditorDialog::UpdateLanguageVars() {
    TViZevLanguageConsts* t = GetViZevLanguageConsts();
    SetCaption(t->PictureEditorDialog_Caption());
    FLoad->SetCaption(t->PictureEditorDialog_Load());
    FSave->SetCaption(t->PictureEditorDialog_Save());
    FClear->SetCaption(t->PictureEditorDialog_Clear());
    FbCut->SetCaption(t->PictureEditorDialog_Cut());
    FbCopy->SetCaption(t->PictureEditorDialog_Copy());
    FbPaste->SetCaption(t->PictureEditorDialog_Paste());
    FbZoomIn->SetCaption(t->PictureEditorDialog_ZoomIn());
    FbZoomOut->SetCaption(t->PictureEditorDialog_ZoomOut());
    FbReset->SetCaption(t->PictureEditorDialog_Reset());
}

namespace {
// What the language manager tells every form after a change of the language (the system's
// settings-changed message).
constexpr UINT WM_WININICHANGE_VZ = 0x001A;
}  // namespace

// The base class handles the message first and may free the dialog while doing so. The weak
// reference then turns null and the captions are left alone.
void TPictureEditorDialog::Dispatch(TMessage& Message) {
    const TWeakRef<TPictureEditorDialog> self(this);
    TCustomPictureEditorDialog::Dispatch(Message);
    if (Message.Msg == WM_WININICHANGE_VZ && self) UpdateLanguageVars();
}

// Each button follows its own bit: with peaCutVz | peaCopyVz (1 | 2 = 3), Cut and Copy are enabled
// and the other command buttons are disabled. The bits are stored first because UpdateSaveClear
// reads them again while the dialog is open.
bool TPictureEditorDialog::Edit(TPicture* Picture, int AllowsOperations) {
    FAllowsOperations = AllowsOperations;
    FImage->Picture()->Assign(Picture);
    FbCut->SetEnabled(AllowsOperations & peaCutVz);
    FbCopy->SetEnabled(AllowsOperations & peaCopyVz);
    FbPaste->SetEnabled(AllowsOperations & peaPasteVz);
    FLoad->SetEnabled(AllowsOperations & peaLoadVz);
    FSave->SetEnabled(AllowsOperations & peaSaveVz);
    FClear->SetEnabled(AllowsOperations & peaClearVz);
    FbZoomIn->SetEnabled(AllowsOperations & peaZoomVz);
    FbZoomOut->SetEnabled(AllowsOperations & peaZoomVz);
    // Reset undoes zooming as well as moving, so either bit is enough: the mask is 64 | 128 = 192.
    FbReset->SetEnabled(AllowsOperations & (peaZoomVz | peaResetVz));
    // A modal result other than mrOk leaves the caller's picture as it was, whatever was done in
    // the preview.
    if (ShowModal() != mrOk) return false;
    Picture->Assign(FImage->Picture());
    return true;
}

// Called after Cut and Paste, which can empty or fill the preview. With peaSaveVz alone allowed, a
// picture turns Save on while Clear stays off.
void TPictureEditorDialog::UpdateSaveClear() {
    const TGraphic* g = FImage->Picture()->Graphic();
    // A missing graphic and a graphic without content both count as no picture.
    const bool has = g && !g->Empty();
    FSave->SetEnabled(has && (FAllowsOperations & peaSaveVz));
    FClear->SetEnabled(has && (FAllowsOperations & peaClearVz));
}

void TPictureEditorDialog::LoadClick(TObject*) {
    if (!FOpenDialog->Execute()) return;
    FImage->Picture()->LoadFromFile(FOpenDialog->FileName());
    // What the user loaded may be saved or cleared again, whatever the caller allowed at the start.
    const TGraphic* g = FImage->Picture()->Graphic();
    const bool has = g && !g->Empty();
    FSave->SetEnabled(has);
    FClear->SetEnabled(has);
}

// The extension and filter are taken from the class of the current graphic each time, replacing
// the general filter of the constructor, because the preview may hold another kind of picture than
// at the last save. Without a graphic there is no class to ask, hence the early return.
void TPictureEditorDialog::SaveClick(TObject*) {
    TGraphic* g = FImage->Picture()->Graphic();
    if (!g) return;
    FSaveDialog->SetDefaultExt(TPicture::GraphicExtension(g->ClassType()));
    FSaveDialog->SetFilter(TPicture::GraphicFilter(g->ClassType()));
    if (FSaveDialog->Execute()) FImage->Picture()->SaveToFile(FSaveDialog->FileName());
}

// The bits need no check here, as both buttons are switched off once nothing is left to save or
// clear. Pressing OK afterwards hands the empty picture to the caller.
void TPictureEditorDialog::ClearClick(TObject*) {
    FImage->Picture()->SetGraphic(nullptr);
    FSave->SetEnabled(false);
    FClear->SetEnabled(false);
}

void TPictureEditorDialog::CutClick(TObject*) {
    FImage->CutToClipboard();
    UpdateSaveClear();
}

void TPictureEditorDialog::CopyClick(TObject*) { FImage->CopyToClipboard(); }

void TPictureEditorDialog::PasteClick(TObject*) {
    FImage->PasteFromClipboard();
    UpdateSaveClear();
}

// The step is added to the zoom in force, so from 100 one click asks for 110 and the next for 120.
void TPictureEditorDialog::ZoomInClick(TObject*) { FImage->TemporaryZoomTo(FImage->Zoom() + PictureZoomStepVz); }

void TPictureEditorDialog::ZoomOutClick(TObject*) { FImage->TemporaryZoomTo(FImage->Zoom() - PictureZoomStepVz); }

void TPictureEditorDialog::ResetClick(TObject*) {
    FImage->ResetZoom();
    FImage->ResetPos();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TCustomPictureEditorDialog::~TCustomPictureEditorDialog() = default;

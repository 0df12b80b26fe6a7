/*
 * Carries out what an edit button does by default and fills the popup menu for a bar, through one
 * shared object. A press and its release arrive as separate calls told apart by IsMouseDown, and
 * are routed by button style, bar type and field type to a value step, a picture action or a text
 * action. Handled reports back whether something was done. Menu items carry their bar, so a click
 * finds its target without any state kept in the shared object.
 */
#include "grid/axis/axisgridcentervz.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/menus.h"

#include <memory>

namespace {

// Gives null for a sender of another class, and the menu handlers then do nothing.
TAxisBarVz* ItemBar(TObject* Sender) {
    auto* item = dynamic_cast<TAxisBarVzMenuItem*>(Sender);
    return item ? item->AxisBar : nullptr;
}

}  // namespace

TDBAxisGridVzCenter* GetDBAxisGridVzCenter() {
    // Built on the first call and released through Free at program exit. Menu items capture this
    // object's pointer, so it has to outlive them.
    static std::unique_ptr<TDBAxisGridVzCenter, void (*)(TDBAxisGridVzCenter*)> center(
        New<TDBAxisGridVzCenter>(), [](TDBAxisGridVzCenter* C) { C->Free(); });
    return center.get();
}

void TDBAxisGridVzCenter::EditButtonDefaultAction(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TEditButtonVz* Button,
                                                  TEditButtonControlVz* Control, bool IsMouseDown, bool& Handled) {
    // Handled must come in false: a true value means an earlier handler already took the press,
    // and nothing more is done.
    if (!Grid || !Bar || !Button || Handled) return;
    const TEditButtonStyleVz style = Button->Style();
    // Steps happen on the press only. With an increment of 5, ebsMinusVz steps by -5 and the other
    // three styles by 5. A cell button that repeats has already stepped in StartUpDownRepeat,
    // which sets Handled, so it does not step again here.
    if (IsMouseDown && (style == ebsUpDownVz || style == ebsAltUpDownVz || style == ebsPlusVz || style == ebsMinusVz)) {
        Bar->SetNextFieldValue(style == ebsMinusVz ? -Bar->Increment() : Bar->Increment());
        Handled = true;
        return;
    }
    if (Bar->GetBarType() == ctGraphicData && !Bar->TextEditing()) {
        EditButtonDefaultActionForImage(Grid, Bar, Button, Control, IsMouseDown, Handled);
        return;
    }
    static const TSet<TFieldType, FieldTypeCount> textTypes{ftString,  ftMemo,   ftFmtMemo,       ftFixedChar, ftWideString,
                                                             ftOraClob, ftGuid, ftFixedWideChar, ftWideMemo};
    TField* f = Bar->Field();
    if (Bar->GetBarType() == ctCommon && f && textTypes.Contains(f->DataType()))
        EditButtonDefaultActionText(Grid, Bar, Button, Control, IsMouseDown, Handled);
}

// Drop-down styles act on the press and the ellipsis on the release, so one click never runs both.
// With no menu, or no field for the ellipsis, Handled stays false.
void TDBAxisGridVzCenter::EditButtonDefaultActionForImage(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar,
                                                          TEditButtonVz* Button, TEditButtonControlVz* Control,
                                                          bool IsMouseDown, bool& Handled) {
    const TEditButtonStyleVz style = Button->Style();
    if ((style == ebsDropDownVz || style == ebsAltDropDownVz) && IsMouseDown) {
        TPopupMenu* menu = Bar->GetPopupMenu();
        if (!menu) return;
        // Below the button, or below the bar's cell when the button is drawn in it.
        TPoint pt;
        // For a control 20 high this is the point (0, 20), its lower left corner, turned into
        // screen coordinates. Cell buttons pass no control and take the other branch.
        if (Control) pt = Control->ClientToScreen(TPoint(0, Control->Height()));
        else {
            int col = -1, row = -1;
            Grid->GetAxisBarCell(Bar, col, row);
            const TRect r = Grid->CellRect(col, row);
            pt = Grid->ClientToScreen(TPoint(r.Left, r.Bottom));
        }
        menu->Popup(pt.X, pt.Y);
        Handled = true;
        return;
    }
    if (style == ebsEllipsisVz && !IsMouseDown && Bar->Field()) Handled = Grid->EditPictureWithRoutine(Bar, Bar->Field());
}

void TDBAxisGridVzCenter::EditButtonDefaultActionText(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar,
                                                      TEditButtonVz* Button, TEditButtonControlVz* Control,
                                                      bool IsMouseDown, bool& Handled) {
    const TEditButtonStyleVz style = Button->Style();
    if ((style == ebsDropDownVz || style == ebsAltDropDownVz) && IsMouseDown) {
        // The bar's default drop-down form (the memo window) under the in-place editor, or under
        // the bar's cell when no editor asks. A cell button's form belongs to its cell, as a form of
        // its own does: the button is held down while it is open, and the press that closes it
        // opens nothing.
        TDropDownFormCallParamsVz* p = Button->DropDownFormParams();
        // The parameters belong to the button and are filled again on each press, so every field
        // below is set, even to empty, lest a value from an earlier press remain.
        if (!p) return;
        const bool inCell = dynamic_cast<TCellButtonVz*>(Button) != nullptr;
        // The editor is the anchor only while it is visible and on this very bar; otherwise the
        // form is placed by the cell's rectangle.
        GridsVz::TInplaceEdit* editor = !inCell && Grid->InplaceEditor() && Grid->IsEditorVisible() &&
                                                Grid->SelectedBar() == Bar
                                            ? Grid->InplaceEditor()
                                            : nullptr;
        p->FEditButtonControl = Control;
        p->FEditButton = Button;
        p->FDataLink = Grid->DataLink();
        p->FField = Bar->Field();
        // Captures the bar by pointer, so the bar must still exist whenever the form is asked for.
        p->FOnGetActualDropDownFormProc = [Bar](TCustomForm*& Form, bool& FreeFormOnClose) {
            Bar->GetDefaultDropDownForm(Form, FreeFormOnClose);
        };
        p->FOnGetVarValueProc = {};
        p->FOnSetVarValueProc = {};
        p->FEditControl = editor;
        p->FEditControlScreenRect = TRect();
        TGridCoord cell{-1, -1};
        if (!editor) {
            Grid->GetAxisBarCell(Bar, cell.X, cell.Y);
            TRect r = Grid->CellRect(cell.X, cell.Y);
            const TPoint tl = Grid->ClientToScreen(TPoint(r.Left, r.Top));
            // Moves the rectangle to screen coordinates and keeps its size: a cell at (50, 40)
            // whose corner is at (350, 240) on screen is shifted by (300, 200).
            r.Offset(tl.X - r.Left, tl.Y - r.Top);
            p->FEditControlScreenRect = r;
        }
        // The pair -1, -1 marks a form that belongs to no cell, and also clears the cell left by
        // an earlier press.
        if (auto* ap = dynamic_cast<TAxisBarDropDownFormCallParamsVz*>(p))
            ap->SetInCell(inCell ? cell : TGridCoord{-1, -1});
        p->CheckShowDropDownForm(Handled);
        return;
    }
    if (Button->Style() == ebsEllipsisVz && !IsMouseDown && Bar->Field())
        Handled = Grid->EditTextWithRoutine(Bar, Bar->Field());
}

// Appends to the menu without emptying it, so a second call on the same menu would repeat the
// items.
void TDBAxisGridVzCenter::FormSystemPopupMenuForColumn(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TPopupMenu* Menu) {
    if (!Bar || !Menu) return;
    TField* f = Bar->Field();
    // What the grid allows and the per-cell hook say count too.
    const bool editable = f && !Bar->ReadOnly() && !(Grid && Grid->ReadOnly()) && f->CanModify() && Bar->CanModifyValue(false);
    auto add = [&](const String& Caption, void (TDBAxisGridVzCenter::*Click)(TObject*)) {
        // The menu is passed as owner, so the items are freed with it.
        auto* item = New<TAxisBarVzMenuItem>(Menu);
        item->AxisBar = Bar;
        item->SetCaption(Caption);
        if (Click) item->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
        Menu->Items()->Add(item);
    };
    // Paste takes what the bar shows (a picture, or a text); Load and Save move pictures only.
    const bool picture = Bar->GetBarType() == ctGraphicData;
    const bool pastable = picture ? Clipboard()->HasFormat(CF_BITMAP) : Clipboard()->HasFormat(CF_UNICODETEXT);
    // Saving needs a value but no right to edit: a read-only picture bar with a value gets Copy, a
    // separator and Save.
    const bool load = editable && picture, save = picture && f && !f->IsNull();
    // The menu's own captions: the library's language texts do not name these items.
    if (editable) add(u"Cut"_S, &TDBAxisGridVzCenter::MenuItemCut);
    add(u"Copy"_S, &TDBAxisGridVzCenter::MenuItemCopy);
    if (editable && pastable) add(u"Paste"_S, &TDBAxisGridVzCenter::MenuItemPaste);
    if (editable) add(u"Delete"_S, &TDBAxisGridVzCenter::MenuItemDelete);
    // A separator has no click handler, and is added only when Load or Save follows it.
    if (load || save) add(u"-"_S, nullptr);
    if (load) add(u"Load..."_S, &TDBAxisGridVzCenter::MenuItemLoad);
    if (save) add(u"Save..."_S, &TDBAxisGridVzCenter::MenuItemSave);
}

void TDBAxisGridVzCenter::MenuItemCopy(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->CopyValueToClipboard();
}

void TDBAxisGridVzCenter::MenuItemCut(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->CutValueToClipboard();
}

// The clipboard format was tested when the menu was filled, not at the click.
void TDBAxisGridVzCenter::MenuItemPaste(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->PasteValueFromClipboard();
}

void TDBAxisGridVzCenter::MenuItemDelete(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->ClearValue();
}

void TDBAxisGridVzCenter::MenuItemLoad(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->LoadFromFileDialog();
}

void TDBAxisGridVzCenter::MenuItemSave(TObject* Sender) {
    if (TAxisBarVz* b = ItemBar(Sender)) b->SaveToFileDialog();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TAxisBarVzMenuItem::~TAxisBarVzMenuItem() = default;

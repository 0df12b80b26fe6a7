// The behaviour every axis grid shares, in one process-wide object: the default actions of the
// bars' edit buttons (a picture bar's menu and picture editor, a text bar's memo editor, the steps
// of up-down buttons) and the system popup menu of a bar with its clipboard, load and save items.
// The grid's EditButtonDefaultAction and FormSystemPopupMenuForBar pass straight to it.
#pragma once

#include "grid/base/menusvz.h"
#include "platform/rtl/classes.h"

class TAxisBarVz;
class TCustomDBAxisGridVz;
class TEditButtonControlVz;
class TEditButtonVz;
class TPopupMenu;

// A menu item of a bar's system menu: it knows its bar.
class TAxisBarVzMenuItem : public TMenuItemVz {
    SDELKA_CLASS(TAxisBarVzMenuItem, TMenuItemVz)
protected:
    explicit TAxisBarVzMenuItem(TComponent* AOwner) : TMenuItemVz(AOwner) {}
    ~TAxisBarVzMenuItem() override;

public:
    TAxisBarVz* AxisBar = nullptr;
};

class TDBAxisGridVzCenter : public TPersistent {
    SDELKA_CLASS(TDBAxisGridVzCenter, TPersistent)
public:
    TDBAxisGridVzCenter() = default;
    ~TDBAxisGridVzCenter() override = default;

    virtual void Changed() {}
    // A picture bar (without text editing) takes the picture action; a text bar of a string or
    // memo field the text action; an up-down, plus or minus button steps the value when pressed.
    virtual void EditButtonDefaultAction(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TEditButtonVz* Button,
                                         TEditButtonControlVz* Control, bool IsMouseDown, bool& Handled);
    // Drop-down styles, pressed: the bar's popup menu below the button. An ellipsis, clicked: the
    // installed picture editor on the field's picture, written back when it accepts.
    virtual void EditButtonDefaultActionForImage(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TEditButtonVz* Button,
                                                 TEditButtonControlVz* Control, bool IsMouseDown, bool& Handled);
    // An ellipsis, clicked: the installed memo editor on the text, written back when it accepts.
    virtual void EditButtonDefaultActionText(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TEditButtonVz* Button,
                                             TEditButtonControlVz* Control, bool IsMouseDown, bool& Handled);
    // "Cut", "Copy", "Paste" (a bitmap on the clipboard), "Delete", a separator, "Load...", "Save..."
    // (a value to save); the editing items only when the bar's field can be changed.
    virtual void FormSystemPopupMenuForColumn(TCustomDBAxisGridVz* Grid, TAxisBarVz* Bar, TPopupMenu* Menu);
    virtual void MenuItemCopy(TObject* Sender);
    virtual void MenuItemCut(TObject* Sender);
    virtual void MenuItemPaste(TObject* Sender);
    virtual void MenuItemDelete(TObject* Sender);
    virtual void MenuItemLoad(TObject* Sender);
    virtual void MenuItemSave(TObject* Sender);
};

TDBAxisGridVzCenter* GetDBAxisGridVzCenter();

// The edit buttons and cell buttons an axis bar keeps: the main edit button (which carries the
// bar's button style and click events), the additional edit buttons, and the in-cell buttons
// placed left or right of the cell text.
#pragma once

#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"

#include <memory>

class TAxisBarVz;
class TCanvas;
class TCustomDBAxisGridVz;
class TCustomImageList;

enum TCellButtonStyleVz { cbsAuto, cbsEllipsis, cbsNone, cbsUpDown, cbsDropDown, cbsAltUpDown, cbsAltDropDown };
enum TEditButtonHorzPlacementVz { ebhpRightVz, ebhpLeftVz };

using TAxisBarEditButtonClickEventVz = TEvent<void(TObject* Sender, bool& Handled)>;
using TAxisBarEditButtonDownEventVz =
    TEvent<void(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled)>;

// The main edit button: its visibility and style make the bar's ButtonStyle. Until its visibility is
// set (VisibleStored) it is visible exactly when the bar has something to drop down or step.
class TAxisBarMainEditButtonVz : public TEditButtonVz {
    SDELKA_CLASS(TAxisBarMainEditButtonVz, TEditButtonVz)
protected:
    explicit TAxisBarMainEditButtonVz(TCollection* Collection) : TEditButtonVz(Collection) {}
    ~TAxisBarMainEditButtonVz() override = default;

public:
    // Its visibility is written only once set, so a read button keeps following the bar until then.
    static void Published(TPublished<TAxisBarMainEditButtonVz>& P);
    void Assign(TPersistent* Source) override;
    TAxisBarVz* AxisBar() const { return FAxisBar; }
    void SetAxisBar(TAxisBarVz* Value) { FAxisBar = Value; }
    // cbsAuto while the visibility follows the bar, cbsNone when hidden, else by the button's style.
    TCellButtonStyleVz ButtonStyle() const;
    void SetButtonStyle(TCellButtonStyleVz Value);
    TCellButtonStyleVz AxisBarButtonStyle() const { return ButtonStyle(); }
    void SetAxisBarButtonStyle(TCellButtonStyleVz Value) { SetButtonStyle(Value); }
    bool VisibleStored() const { return FVisibleStored; }
    // Switched either way, the stored visibility becomes the default one, without notification.
    void SetVisibleStored(bool Value);
    // A lookup, an editable pick list, a data list, an editable date, or a drop-down form to open.
    virtual bool DefaultVisible() const;

    TAxisBarEditButtonClickEventVz OnEditButtonClick;
    TAxisBarEditButtonDownEventVz OnEditButtonDown;

protected:
    TDropDownFormCallParamsVz* CreateDropDownFormParams() override;
    bool GetVisible() const override { return FVisibleStored ? FVisible : DefaultVisible(); }
    void DoSetVisible(bool Value) override;
    TEditButtonDrawBackTimeVz DefaultDrawBackTime() const override;

private:
    TAxisBarVz* FAxisBar = nullptr;
    bool FVisibleStored = false;
};

// What the drop-down form of a bar's button is told when it opens and closes: the value comes from
// the in-place editor's text when the form drops down from the editor, else from the bar's field;
// a form dropped from a cell button (no editor) keeps the button drawn down on the current row
// while it is open, and its closing marks the grid so that the press that closed it opens nothing.
class TAxisGridDropDownFormSysParams : public TEditControlDropDownFormSysParams {
    SDELKA_CLASS(TAxisGridDropDownFormSysParams, TEditControlDropDownFormSysParams)
protected:
    TAxisGridDropDownFormSysParams() = default;
    ~TAxisGridDropDownFormSysParams() override;

public:
    TAxisBarVz* FAxisBar = nullptr;
    TRect FEditorScreenRect;
    TRect FEditorRect;
    // The cell of the cell button the form dropped from; (-1, -1) for a form of the editor.
    TGridCoord FInCell{-1, -1};
};

class TAxisBarDropDownFormCallParamsVz : public TDropDownFormCallParamsVz {
    SDELKA_CLASS(TAxisBarDropDownFormCallParamsVz, TDropDownFormCallParamsVz)
protected:
    explicit TAxisBarDropDownFormCallParamsVz(TEditButtonVz* EditButton) : FOwnButton(EditButton) {}
    ~TAxisBarDropDownFormCallParamsVz() override = default;

public:
    TEditButtonVz* EditButton() const { return FOwnButton; }
    TAxisBarVz* AxisBar() const;
    // The cell of the cell button that opens the form; (-1, -1) when the editor opens it.
    const TGridCoord& InCell() const { return FInCell; }
    void SetInCell(const TGridCoord& Value) { FInCell = Value; }

    TEditButtonVz* GetEditButton() override { return FOwnButton; }
    void GetVarValue(Variant& Value) override;
    void SetVarValue(const Variant& Value) override;
    TDropDownFormSysParams* CreateSysParams() override;
    void FillSysParams(TDropDownFormSysParams* SysParams) override;
    // A form that fails to start leaves the cell button it would hold down up again.
    void CheckShowDropDownForm(bool& Handled) override;
    void PrepareDropDownForm(TCustomForm* Form, TDynVarsVz* DynParams, TDropDownFormSysParams* SysParams) override;
    void DoOpenDropDownForm(TCustomForm*& Form, TDynVarsVz* DynParams, TDropDownFormSysParams* SysParams) override;
    void DoCloseDropDownForm(bool Accept, TCustomForm* Form, TDynVarsVz* DynParams,
                             TDropDownFormSysParams* SysParams) override;

private:
    TEditButtonVz* FOwnButton;
    TGridCoord FInCell{-1, -1};
};

// An additional edit button of a bar (visible, Alt+Down by default): its drop-down form goes through
// the bar as the main button's does (the value of the editor or the bar's field, the bar's open and
// close events, the editor's buttons up again when it closes).
class TAxisBarVisibleEditButtonVz : public TVisibleEditButtonVz {
    SDELKA_CLASS(TAxisBarVisibleEditButtonVz, TVisibleEditButtonVz)
protected:
    explicit TAxisBarVisibleEditButtonVz(TCollection* Collection) : TVisibleEditButtonVz(Collection) {}
    ~TAxisBarVisibleEditButtonVz() override;

public:
    // The bar whose EditButtons hold the button; nil for a button in no bar.
    TAxisBarVz* AxisBar() const;

protected:
    TDropDownFormCallParamsVz* CreateDropDownFormParams() override;
};

// The additional edit buttons of a bar (visible by default).
class TAxisBarEditButtonsVz : public TEditButtonsVz {
    SDELKA_CLASS(TAxisBarEditButtonsVz, TEditButtonsVz)
protected:
    TAxisBarEditButtonsVz(TPersistent* AOwner, TClass ItemClass) : TEditButtonsVz(AOwner, ItemClass) {}
    ~TAxisBarEditButtonsVz() override;
};

class TCellButtonVz;
class TCustomDBAxisGridVz;
class TTimer;

// How a cell button is drawn in one cell; OnDraw may change any of it or draw the button itself.
struct TCellButtonDrawParamsVz {
    // 0 up, 1 pressed (the whole button or the upper half of an up-down button), 2 the lower half.
    int DownButton = 0;
    int Transparency = 0;
    bool DrawButtonBack = true;
    bool HotTrack = false;
    // Pressed even when the button is not Pressable (DownButton then stays 0).
    bool Pressed = false;
    bool Enabled = true;
    TCustomImageList* ImageList = nullptr;  // for the call: the draw parameters are filled afresh for each painting
    int ImageIndex = -1;
    // The cell's rectangle.
    TRect MasterRect;
};

// Where a cell button was pressed: the cell, its rectangle, the button's rectangle in the cell, and
// whether the press repeats (the up-down styles).
struct TCellButtonMouseParamsVz {
    TGridCoord Cell{-1, -1};
    TRect CellRect;
    TRect ButtonRect;
    bool AutoRepeat = false;
    bool TopButton = true;
};

using TCellButtonGetEnabledStateEventVz =
    TEvent<void(TObject* Grid, TAxisBarVz* AxisBar, TCellButtonVz* CellButton, bool& ButtonEnabled)>;
using TDrawCellButtonEventVz =
    TEvent<void(TObject* Grid, TAxisBarVz* AxisBar, TCellButtonVz* CellButton, TCanvas* Canvas, const TGridCoord& Cell,
                const TGridCoord& AreaCell, const TRect& ARect, TCellButtonDrawParamsVz& Params, bool& Handled)>;
using TMouseCellButtonEventVz =
    TEvent<void(TObject* Grid, TAxisBarVz* AxisBar, TCellButtonVz* CellButton, TMouseButton Button, TShiftState Shift,
                TPoint InButtonPos, const TCellButtonMouseParamsVz& Params, bool& Handled)>;

// One in-cell button of a bar. Pressed with the mouse it runs OnDown and OnMouseDown, drops its menu
// down, or takes its default action; the up-down styles step the bar's value at the press, again
// after 400 ms and then every 100 ms while the button is held. Released over the button it clicks.
class TCellButtonVz : public TEditButtonVz {
    SDELKA_CLASS(TCellButtonVz, TEditButtonVz)
protected:
    explicit TCellButtonVz(TCollection* Collection) : TEditButtonVz(Collection) { FVisible = true; }
    ~TCellButtonVz() override;

public:
    // A grid holding the button pressed lets go of it here: a button deleted while the mouse is
    // down leaves no pointer behind.
    void BeforeDestruction() override;
    void Assign(TPersistent* Source) override;
    TAxisBarVz* AxisBar() const;
    TEditButtonHorzPlacementVz HorzPlacement() const { return FHorzPlacement; }
    void SetHorzPlacement(TEditButtonHorzPlacementVz Value);
    // Drawn pressed on the current row while its menu is open.
    bool PersistentDown() const { return FPersistentDown; }
    void SetPersistentDown(bool Value) { FPersistentDown = Value; }
    // Drawn pressed while pressed (it is reported pressed either way).
    bool Pressable() const { return FPressable; }
    void SetPressable(bool Value) { FPressable = Value; }
    // The half of an up-down button held: 0 none, 1 the upper, 2 the lower.
    int UpDownButtonNum() const { return FUpDownButtonNum; }
    TTimer* Timer() const { return FTimer; }
    bool WaitingForRepress(const TGridCoord& Cell) const { return FWaitingForRepress && Cell == FPressedCell; }

    // The grid's data link is active, unless OnGetEnabledState says otherwise.
    virtual bool GetEnabledState();
    // The press and the release inside the cell: X and Y inside the button.
    virtual void InCellMouseDown(const TCellButtonMouseParamsVz& Params, TMouseButton Button, TShiftState Shift,
                                 int X, int Y, bool& Handled);
    virtual void InCellMouseUp(const TCellButtonMouseParamsVz& Params, TMouseButton Button, TShiftState Shift, int X,
                               int Y);
    // The press was taken away (the release will not come): the repeat stops, no half is held.
    virtual void InCellCancelMode();
    // How the button is drawn in a cell: 0 up, 1 pressed (or the upper half), 2 the lower half.
    int DownButtonFor(bool PressedHere, bool OnCurrentRow) const;
    // Draws the button at ButtonRect of the cell at CellRect (grid coordinates): fills the drawing
    // parameters, then OnDraw, then, unless it drew the button, DefaultDrawEditButton.
    virtual void DrawInCell(TCustomDBAxisGridVz* Grid, TCanvas* Canvas, const TGridCoord& Cell,
                            const TGridCoord& AreaCell, const TRect& CellRect, const TRect& ButtonRect,
                            bool PressedHere, TColor BackColor);
    virtual void DefaultDrawEditButton(TCustomDBAxisGridVz* Grid, TCanvas* Canvas, const TCellButtonDrawParamsVz& Params,
                                       const TRect& ButtonRect, TColor BackColor);
    // The drawing parameters of the last DrawInCell.
    const TCellButtonDrawParamsVz& ButtonDrawParams() const { return FButtonDrawParams; }
    // The button of the grid's current cell pressed and released at (0, 0) (a short-cut key).
    void DoDownUpAction();
    virtual void StartUpDownRepeat(int Y, int Height, bool& Handled);
    virtual void RepeatTimerTick(TObject* Sender);
    virtual void RestartTimer(unsigned Interval);
    virtual void UpDownStep();
    virtual void StartWaitForRepress(const TGridCoord& Cell);
    virtual void StopWaitForRepress(TObject* Sender);

    TCellButtonGetEnabledStateEventVz OnGetEnabledState;
    TDrawCellButtonEventVz OnDraw;
    TMouseCellButtonEventVz OnMouseDown;
    TMouseCellButtonEventVz OnMouseClick;

protected:
    TDropDownFormCallParamsVz* CreateDropDownFormParams() override;

private:
    friend class TCustomDBAxisGridVz;
    friend class TAxisBarDropDownFormCallParamsVz;
    TTimer* EnsureTimer();
    void StopRepeat();
    bool IsUpDownStyle() const { return Style() == ebsUpDownVz || Style() == ebsAltUpDownVz; }

    // The grid that holds the button pressed (it is told when the button goes).
    TWeakRef<TCustomDBAxisGridVz> FHeldBy;
    // Cleared when the button goes, for code that runs on after an application's event handler.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

    TEditButtonHorzPlacementVz FHorzPlacement = ebhpRightVz;
    bool FPersistentDown = false;
    bool FPressable = true;
    TTimer* FTimer = nullptr;  // owned
    int FUpDownButtonNum = 0;
    bool FWaitingForRepress = false;
    bool FRepeating = false;
    TGridCoord FPressedCell{-1, -1};
    TCellButtonDrawParamsVz FButtonDrawParams;
};

class TCellButtonsVz : public TEditButtonsVz {
    SDELKA_CLASS(TCellButtonsVz, TEditButtonsVz)
protected:
    TCellButtonsVz(TPersistent* AOwner, TClass ItemClass) : TEditButtonsVz(AOwner, ItemClass) {}
    ~TCellButtonsVz() override;

public:
    TCellButtonVz* Items(int Index) const { return ItemsAs<TCellButtonVz>(Index); }
    TCellButtonVz* CellButton(int Index) const { return Items(Index); }
    // The first button with that short-cut; nil when none.
    TCellButtonVz* GetButtonByShortCut(TShortCut Value) const;
};

// The search panel of a data grid: a strip with a find editor for the search text, a box showing
// how many cells match, and four small buttons (apply or cancel the search filter, find next, find
// previous, search options). TSearchPanelControlVz owns the child controls, lays them out, paints
// the strip and handles the editor's keys and the buttons; it reaches the control it searches only
// through virtual operations. TDBGridSearchPanelControlVz binds them to a data grid and its
// SearchPanel settings and keeps the count of matching cells (hitcountvz.cpp).
#pragma once

#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "platform/gui/buttons.h"
#include "platform/gui/controls.h"

#include <array>

class TCustomDBGridVz;
class TMenuItem;
class TPopupMenu;
class TSearchResultThread;

enum TDBGridVzNavigatorFindBtn {
    gnfbSearchInfoBoxVz, gnfbCancelSearchFilterVz, gnfbFindNextVz, gnfbFindPrevVz, gnfbOptionsVz
};

using TPostMouseEventVz = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// A small square button of the panel (index 0 is the info box, which paints the count only).
class TNavFindButtonVz : public TSpeedButton {
    SDELKA_CLASS(TNavFindButtonVz, TSpeedButton)
protected:
    explicit TNavFindButtonVz(TComponent* AOwner);
    ~TNavFindButtonVz() override = default;

public:
    TDBGridVzNavigatorFindBtn Index() const { return FIndex; }
    void SetIndex(TDBGridVzNavigatorFindBtn Value) { FIndex = Value; }
    // The figure drawn: 9 info box, 10 cancel filter, 11 find next, 12 find previous, 13 options,
    // 14 apply filter.
    int GlyphIndex() const { return FGlyphIndex; }
    void SetGlyphIndex(int Value);
    // Fired after the button's own press handling.
    TPostMouseEventVz OnPostMouseDown;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void DrawGlyph(const TRect& R);
    TDBGridVzNavigatorFindBtn FIndex = gnfbSearchInfoBoxVz;
    int FGlyphIndex = 9;
};

class TSearchPanelControlVz;

// The find editor: a combo box without its drop-down button whose keys go to the panel first.
class TSearchPanelTextEditVz : public TDBComboBoxVz {
    SDELKA_CLASS(TSearchPanelTextEditVz, TDBComboBoxVz)
protected:
    explicit TSearchPanelTextEditVz(TComponent* AOwner);
    ~TSearchPanelTextEditVz() override = default;

public:
    TSearchPanelControlVz* SearchPanelControl() const;
    bool IsEmptyState() const { return FIsEmptyState; }
    void SetIsEmptyState(bool Value) { FIsEmptyState = Value; }
    bool MiniHeight() const { return FMiniHeight; }
    void SetMiniHeight(bool Value) { FMiniHeight = Value; }
    bool TextAppliedAsFilter() const { return FTextAppliedAsFilter; }
    void SetTextAppliedAsFilter(bool Value) { FTextAppliedAsFilter = Value; }
    TNotifyEvent OnUpdateModified;

    void ApplySearchFilter();
    void ClearSearchFilter();
    void CancelSearchEditorMode();
    void CancelFilter();
    // Sets the text as the panel's own change (no user edit is reported).
    void SetTextUnmodified(const String& Value);
    void UpdateModified();
    int CalcEditorHeight();
    TColor GetEditorBorderColor();
    // The shift keys of the last key pressed (Shift+Enter finds backwards).
    TShiftState LastKeyShift() const { return FLastKeyShift; }
    // Forgets the changes an undo would take back; the text and the caret stay.
    void ClearUndo();
    // The colour it shows while neither focused nor under the mouse: the panel's, lightened.
    TColor RestingColor();

protected:
    void UserTextChanged() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoEnter() override;
    void DoExit() override;
    void Dispatch(TMessage& Message) override;
    void InitWidget() override;
    void CMMouseEnter(TMessage& Message) override;
    void CMMouseLeave(TMessage& Message) override;
    // A one-pixel frame in the panel's border colour around the editor's own colour.
    void PaintFlatBorder() override;

private:
    bool FInternalChanging = false;
    bool FIsEmptyState = true;
    bool FMiniHeight = false;
    bool FTextAppliedAsFilter = false;
    TShiftState FLastKeyShift;
};

class TDBGridSearchPanelTextEditVz : public TSearchPanelTextEditVz {
    SDELKA_CLASS(TDBGridSearchPanelTextEditVz, TSearchPanelTextEditVz)
protected:
    explicit TDBGridSearchPanelTextEditVz(TComponent* AOwner) : TSearchPanelTextEditVz(AOwner) {}
    ~TDBGridSearchPanelTextEditVz() override;
};

class TSearchPanelControlVz : public TCustomControl {
    SDELKA_CLASS(TSearchPanelControlVz, TCustomControl)
protected:
    explicit TSearchPanelControlVz(TComponent* AOwner);
    ~TSearchPanelControlVz() override = default;

public:
    void AfterConstruction() override;
    // Makes the find editor and the five buttons (called once, on construction).
    void InitItems();

    TSearchPanelTextEditVz* FindEditor() const { return FFindEditor; }
    std::array<TNavFindButtonVz*, 5> FindButtons{};
    TPoint MinBtnSize{10, 10};
    int ButtonWidth = 0;
    TSearchPanelLocationVz Location() const { return FLocation; }
    void SetLocation(TSearchPanelLocationVz Value);

    int CalcAutoHeight();
    int CalcAutoWidthForHeight(int ANewHeight) { return 4 * ANewHeight + 120; }
    String GetSearchingText();
    bool IsSearchingState();
    void ResetVisibleControls();
    void RealignControls();
    virtual void UpdateLanguageVars();
    void LayoutControls(int AWidth, int AHeight);

    // ---- what the panel asks of the control it searches (abstract ones raise until overridden)
    virtual int CalcFoundInfoWidth() { return 0; }
    virtual bool CancelSearchFilterEnable();
    virtual TSearchPanelTextEditVz* CreateFindEditor();
    virtual bool GetMasterControlSearchEditMode();
    virtual String GetFoundInfoText() { return String(); }
    virtual bool IsOptionsButtonVisible() { return false; }
    virtual bool MasterControlFilterEnabled();
    virtual void AcquireMasterControlFocus();
    virtual void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void BuildOptionsPopupMenu(TPopupMenu*& PopupMenu);
    virtual void CancelSearch();
    virtual void FindButtonClick(TObject* Sender);
    virtual void FindButtonAction(TDBGridVzNavigatorFindBtn Index);
    virtual void FindEditorKeyDown(Word& Key, TShiftState Shift);
    virtual void FindEditorKeyPress(Char& Key);
    virtual void FindEditorKeyUp(Word& Key, TShiftState Shift);
    virtual void FindEditorUserChanged() {}
    virtual void MasterControlApplySearchFilter();
    virtual void MasterControlCancelSearchEditorMode();
    virtual void MasterControlFindNext();
    virtual void MasterControlFindPrev();
    virtual void MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift);
    virtual void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key);
    virtual void MasterControlProcessFindEditorKeyUp(Word&, TShiftState) {}
    virtual void MasterControlRestartFind() {}
    virtual void ShowOptionsPopupMenu(TNavFindButtonVz* Button, TMouseButton MouseButton);
    virtual void SetMasterControlSearchEditMode(bool Value);
    virtual bool CanPerformSearchActionInMasterControl();
    virtual TColor GetFindEditorBorderColor();
    virtual TColor GetBorderColor();
    virtual bool FilterOnTyping();
    virtual bool FilterEnabled();
    virtual void ClearSearchFilter() {}
    virtual void ApplySearchFilter();
    virtual void GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor);

    void DoFindNext();
    void DoFindPrev();
    // The shared options menu: made on first use, its items detached before each use.
    static TPopupMenu* SearchPanelOptionsPopupMenu();

protected:
    void Paint() override;
    void Resize() override;
    void FindEditorUpdateModified(TObject* Sender);
    void PaintFoundInfo(TObject* Sender);
    // "Method TSearchPanelControlVz.<Operation> is not implemented."
    [[noreturn]] static void NotImplemented(const char* Operation);

    TSearchPanelTextEditVz* FFindEditor = nullptr;  // owned
    TSearchPanelLocationVz FLocation = splGridTopVz;
    TWeakRef<TMenuItem> FTestMenuItem;
};

class TDBGridSearchPanelControlVz : public TSearchPanelControlVz, public IDBGridSearchPanelControlVz {
    SDELKA_CLASS(TDBGridSearchPanelControlVz, TSearchPanelControlVz)
protected:
    explicit TDBGridSearchPanelControlVz(TComponent* AOwner);
    ~TDBGridSearchPanelControlVz() override;

public:
    void BeforeDestruction() override;
    TCustomDBGridVz* Grid() const;

    // ---- the count of matching cells (hitcountvz.cpp): -1 not counted
    int FoundCells = -1;
    bool SearchResultFinished() const { return FSearchResultFinished; }
    TSearchResultThread* SearchResultThread() const { return FSearchResultThread; }
    void UpdateFoundInfo() { UpdateFoundInfoInThread(); }
    void UpdateFoundInfoInThread();
    void UpdateFoundInfoNoThread();
    virtual int GetHitCountAt(int Row, int Col);
    virtual void SearchResultThreadTerminate(TObject* Sender);
    virtual void SearchResultThreadUpdateHitCount(TObject* Sender);
    int CalcFoundInfoWidth() override;
    String GetFoundInfoText() override;
    void EmptyHook() {}

    // ---- the grid's operations
    bool CancelSearchFilterEnable() override;
    TSearchPanelTextEditVz* CreateFindEditor() override;
    bool GetMasterControlSearchEditMode() override;
    bool IsOptionsButtonVisible() override;
    bool MasterControlFilterEnabled() override;
    void AcquireMasterControlFocus() override;
    void BuildOptionsPopupMenu(TPopupMenu*& PopupMenu) override;
    void FindEditorUserChanged() override;
    void MasterControlApplySearchFilter() override;
    void MasterControlCancelSearchEditorMode() override;
    void MasterControlFindNext() override;
    void MasterControlFindPrev() override;
    void MasterControlProcessFindEditorKeyDown(Word& Key, TShiftState Shift) override;
    void ProcessMasterControlSearchPanelFindEditorKeyPress(Char& Key) override;
    void MasterControlProcessFindEditorKeyUp(Word& Key, TShiftState Shift) override;
    void MasterControlRestartFind() override;
    void SetMasterControlSearchEditMode(bool Value) override;
    bool CanPerformSearchActionInMasterControl() override;
    TColor GetFindEditorBorderColor() override;
    TColor GetBorderColor() override;
    bool FilterOnTyping() override;
    bool FilterEnabled() override;
    void ClearSearchFilter() override;
    void GetPaintColors(TColor& FromColor, TColor& ToColor, TColor& HighlightColor) override;

    // IDBGridSearchPanelControlVz
    TWinControl* SearchPanelWinControl() override { return this; }
    bool FindEditorFocused() override;
    void FocusFindEditor() override;
    void SetFindEditorText(const String& Text, bool Empty) override;
    int CalcAutoHeight() override { return TSearchPanelControlVz::CalcAutoHeight(); }
    void SetLocation(TSearchPanelLocationVz Value) override { TSearchPanelControlVz::SetLocation(Value); }
    void ResetVisibleControls() override { TSearchPanelControlVz::ResetVisibleControls(); }
    void UpdateLanguageVars() override { TSearchPanelControlVz::UpdateLanguageVars(); }
    void SearchOptionsChanged() override;
    void SearchRecordsChanged() override;
    void SearchTableChanged() override;
    void SearchEditorModeChanged() override;
    void SearchFilterCleared() override;
    void Dispatch(TMessage& Message) override;

protected:
    void CreateWnd() override;

private:
    void FreeSearchResultThread();
    // A count asked for by changed records waits in the panel's message queue.
    bool FRecountPending = false;
    TSearchResultThread* FSearchResultThread = nullptr;
    bool FSearchResultFinished = true;
};

// Has every data grid made from now on get its search panel control (the add-ons' start-up call).
void RegisterDBGridSearchPanelControlVz();

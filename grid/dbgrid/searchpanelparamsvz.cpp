#include "grid/dbgrid/searchpanelparamsvz.h"

namespace {
constexpr TShortCut SearchPanelDefaultShortCutVz = scCtrl | Word('F');
}  // namespace

TDBGridSearchPanelVz::TDBGridSearchPanelVz(TComponent* AOwner, ISearchPanelGridVz* AGrid)
    : TComponent(AOwner), FGrid(AGrid), FShortCut(SearchPanelDefaultShortCutVz) {}

void TDBGridSearchPanelVz::Published(TPublished<TDBGridSearchPanelVz>& P) {
    using C = TDBGridSearchPanelVz;
    P.Boolean("CaseSensitive", &C::CaseSensitive, &C::SetCaseSensitive).Default(false);
    P.Boolean("Enabled", &C::Enabled, &C::SetEnabled).Default(false);
    P.Boolean("FilterEnabled", &C::FilterEnabled, &C::SetFilterEnabled).Default(true);
    P.Boolean("FilterOnTyping", &C::FilterOnTyping, &C::SetFilterOnTyping).Default(false);
    P.Enum("Location", &C::Location, &C::SetLocation, {"splGridTopVz", "splHorzScrollBarExtraPanelVz", "splExternal"})
        .Default(splGridTopVz);
    P.Set("OptionsPopupMenuItems", &C::OptionsPopupMenuItems, &C::SetOptionsPopupMenuItems,
          {"gsmuSearchScopesVz", "gsmuCaseSensitiveVz", "gsmuWholeWordsVz", "gsmuBeginsWithVz"})
        .Default(0xF);
    P.Boolean("PersistentShowing", &C::PersistentShowing, &C::SetPersistentShowing).Default(true);
    P.Enum("SearchScope", &C::SearchScope, &C::SetSearchScope, {"gssCurrentColumnVz", "gssEntireGridVz"})
        .Default(gssEntireGridVz);
    P.Integer("ShortCut", &C::ShortCut, &C::SetShortCut)
        .Stored(std::function<bool(TObject*)>([](TObject* O) { return static_cast<C*>(O)->IsShortCutStored(); }));
    P.Boolean("CellBeginsWithMode", &C::CellBeginsWithMode, &C::SetCellBeginsWithMode).Default(false);
    P.Boolean("WholeWords", &C::WholeWords, &C::SetWholeWords).Default(false);
    P.Event("OnCheckCellHitSearch", &C::OnCheckCellHitSearch);
    P.Event("OnGetHighlightStrings", &C::OnGetHighlightStrings);
    P.Event("OnSearchEditChange", &C::OnSearchEditChange);
    P.Event("OnSearchEditKeyDown", &C::OnSearchEditKeyDown);
    P.Event("OnSearchEditKeyPress", &C::OnSearchEditKeyPress);
    P.Event("OnSearchEditKeyUp", &C::OnSearchEditKeyUp);
}

bool TDBGridSearchPanelVz::IsShortCutStored() const { return FShortCut != SearchPanelDefaultShortCutVz; }

void TDBGridSearchPanelVz::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    // Switched off, a search running in an outside editor ends too (in the grid it ends as the
    // panel hides): otherwise the panel reads as still searching while it is off.
    if (!Value && FLocation == splExternal && FActive) SetActiveState(false);
    SetVisible((FPersistentShowing || !FSearchingText.isEmpty()) && Value);
    // Nor do the records stay narrowed by a search filter the user can no longer see or undo.
    if (!Value) CancelSearchFilter();
}

void TDBGridSearchPanelVz::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FGrid) FGrid->SearchPanelOptionsChanged();
}

void TDBGridSearchPanelVz::SetFilterEnabled(bool Value) {
    if (FFilterEnabled == Value) return;
    FFilterEnabled = Value;
    // Filtering switched off takes an applied search filter off as well.
    if (!Value) CancelSearchFilter();
    if (FGrid) FGrid->SearchPanelReplaceControl();
}

void TDBGridSearchPanelVz::SetLocation(TSearchPanelLocationVz Value) {
    if (FLocation == Value) return;
    // A search running in an outside editor ends when the panel leaves it (as one in the grid's
    // editor ends when the panel goes out of the grid): back outside, it does not read as running.
    if (FLocation == splExternal && FActive) SetActiveState(false);
    FLocation = Value;
    if (FGrid) FGrid->SearchPanelReplaceControl();
}

void TDBGridSearchPanelVz::SetOptionsPopupMenuItems(TDBGridSearchPanelOptionMenuItemsVz Value) {
    if (FOptionsPopupMenuItems == Value) return;
    FOptionsPopupMenuItems = Value;
    if (FGrid) FGrid->SearchPanelResetVisibleControls();
}

void TDBGridSearchPanelVz::SetPersistentShowing(bool Value) {
    if (FPersistentShowing == Value) return;
    FPersistentShowing = Value;
    if ((Value || !FSearchingText.isEmpty()) && FEnabled) SetVisible(true);
    else if (!Value && !Active()) SetVisible(false);
}

void TDBGridSearchPanelVz::SetSearchScope(TDBGridSearchPanelScopeVz Value) {
    if (FSearchScope == Value) return;
    FSearchScope = Value;
    if (FGrid) FGrid->SearchPanelOptionsChanged();
}

void TDBGridSearchPanelVz::SetCellBeginsWithMode(bool Value) {
    if (FCellBeginsWithMode == Value) return;
    FCellBeginsWithMode = Value;
    if (FGrid) FGrid->SearchPanelOptionsChanged();
}

void TDBGridSearchPanelVz::SetWholeWords(bool Value) {
    if (FWholeWords == Value) return;
    FWholeWords = Value;
    if (FGrid) FGrid->SearchPanelOptionsChanged();
}

void TDBGridSearchPanelVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    if (FGrid) FGrid->SearchPanelReplaceControl();
}

void TDBGridSearchPanelVz::SetSearchingText(const String& Value) {
    if (FSearchingText == Value) return;
    FSearchingText = Value;
    if (FLocation != splExternal && FGrid) FGrid->SearchPanelSetEditorText(Value, Value.isEmpty());
    if (FPersistentShowing || !Value.isEmpty()) SetVisible(true);
    if (FGrid) FGrid->SearchPanelInvalidate();
}

bool TDBGridSearchPanelVz::Active() {
    if (FLocation == splExternal || !FGrid) return FActive;
    return FGrid->SearchEditorMode();
}

void TDBGridSearchPanelVz::SetActive(bool Value) {
    if (FLocation == splExternal || !FGrid) SetActiveState(Value);
    else FGrid->SetSearchEditorMode(Value);
}

bool TDBGridSearchPanelVz::Editing() {
    if (FLocation == splExternal || !FGrid) return FActive;
    return FGrid->SearchPanelControlShowing() && FGrid->SearchPanelEditorFocused();
}

void TDBGridSearchPanelVz::SetActiveState(bool Value) {
    const bool editing = Editing();
    if (Value && !editing) {
        if (FLocation != splExternal) {
            SetVisible(true);
            if (FGrid && FGrid->SearchPanelControlShowing()) FGrid->SearchPanelFocusEditor();
        }
        FActive = true;
        if (FGrid) FGrid->SearchPanelInvalidate();
    } else if (!Value && editing) {
        if (FLocation != splExternal) {
            if (FGrid) FGrid->SearchPanelFocusGrid();
            if (!FPersistentShowing && FSearchingText.isEmpty()) SetVisible(false);
        }
        FActive = false;
        if (FGrid) FGrid->SearchPanelInvalidate();
    } else if (!Value) {
        // Ended when the find editor no longer had the focus: nothing to give back, but the own
        // flag follows, or it would read as active once the panel is moved outside the grid.
        FActive = false;
    }
}

void TDBGridSearchPanelVz::SetFoundColumnIndex(int Value) {
    if (FFoundColumnIndex == Value) return;
    // The column's enter and exit handlers may free the grid, this panel with it.
    const TWeakRef<TDBGridSearchPanelVz> self(this);
    if (FGrid) FGrid->SearchPanelShowColumn(Value);
    if (!self) return;
    FFoundColumnIndex = Value;
    if (FGrid) FGrid->SearchPanelInvalidateRow();
}

TLocateTextOptionsVz TDBGridSearchPanelVz::FindOptions(bool WithWholeWords) const {
    TLocateTextOptionsVz o = {ltoCaseInsensitiveVz, ltoIgnoteCurrentPosVz, ltoStopOnEscapeVz, ltoRestartAfterLastHitVz,
                              ltoStopKeyMessageVz};
    if (FSearchScope == gssEntireGridVz) o.Include(ltoAllFieldsVz);
    if (WithWholeWords && FWholeWords) o.Include(ltoWholeWordsVz);
    return o;
}

bool TDBGridSearchPanelVz::FindNext() {
    if (!FGrid) return false;
    return FGrid->SearchPanelLocateText(String(), FSearchingText, FindOptions(true), ltdDownVz,
                                        FSearchingText.isEmpty() ? ltmWholeVz : ltmAnyPartVz, lttInAllNodesVz, 0);
}

bool TDBGridSearchPanelVz::FindPrev() {
    if (!FGrid) return false;
    return FGrid->SearchPanelLocateText(String(), FSearchingText, FindOptions(false), ltdUpVz,
                                        FSearchingText.isEmpty() ? ltmWholeVz : ltmAnyPartVz, lttInAllNodesVz, 0);
}

bool TDBGridSearchPanelVz::RestartFind(int TimeOut) {
    if (!FGrid) return false;
    return FGrid->SearchPanelLocateText(String(), FSearchingText, FindOptions(false), ltdAllVz,
                                        FSearchingText.isEmpty() ? ltmWholeVz : ltmAnyPartVz, lttInAllNodesVz, TimeOut);
}

void TDBGridSearchPanelVz::ApplySearchFilter() {
    if (FGrid) FGrid->ApplySearchFilter(FSearchingText);
}

void TDBGridSearchPanelVz::CancelSearchFilter() {
    if (FGrid) FGrid->ClearSearchFilter();
}

int TDBGridSearchPanelVz::InGridVertCaptureSize() {
    return FVisible && FLocation == splGridTopVz && FGrid ? FGrid->SearchPanelControlHeight() : 0;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ISearchPanelGridVz::~ISearchPanelGridVz() = default;
TDBGridSearchPanelVz::~TDBGridSearchPanelVz() = default;

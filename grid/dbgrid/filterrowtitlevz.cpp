// The filter in the titles, the filter row's other place: a button at the right of each title cell
// opens the add-ons' filter drop-down form under the title with the column's values ticked as its
// filter selects them; OK makes the ticked values the column's filter and applies the grid's filter.
#include "grid/base/buttonpaintvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/axis/gridresimagesvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbmodel/titlesvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

#include <algorithm>

namespace {
// Both slots sit in one part of the grid environment. Opening and closing the list each do nothing
// while TitleFilterForm is empty.
struct TTitleFilterRoutinesVz {
    TDBGridTitleFilterFormRoutineVz TitleFilterForm;
    TDBGridSimpleFilterDialogRoutineVz SimpleFilterDialog;
};
TTitleFilterRoutinesVz& TitleFilterRoutinesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TTitleFilterRoutinesVz>>();
}
}  // namespace

// The two references are bound once, when the program's statics are set up; assigning through them
// changes the slot itself, so a routine installed later is seen by the next call.
TDBGridTitleFilterFormRoutineVz& DBGridTitleFilterFormRoutine = TitleFilterRoutinesVz().TitleFilterForm;
TDBGridSimpleFilterDialogRoutineVz& DBGridSimpleFilterDialogRoutine = TitleFilterRoutinesVz().SimpleFilterDialog;

namespace {
// A null F is accepted because the settings are nil while the grid is being made. After a true
// result the callers here use Settings() without testing it again.
bool TitleFilterInTitlesVz(TSTDBGridVzFilter* F) { return F && F->Visible() && F->Location() == stflInTitleFilterVz; }
}  // namespace

// This is the full width; DrawTitleFilterButton still cuts it to half of a narrow cell.
int TitleFilterButtonWidthVz(TCustomDBAxisGridVz& Grid) {
    return Grid.Flat() ? DefaultEditButtonWidthVz() + (ThemesEnabledVz() ? 0 : 1) : GetSystemMetrics(SM_CXVSCROLL);
}

// Refusals come first, then the reasons to show the button regardless of the mouse (a filter is
// set, always-draw, design time, the column's list is open), and last the hot cell. The pointer
// therefore matters only for a column without a filter whose list is closed.
bool TDBGridFilterRowVz::TitleFilterButtonShown(TColumnVz* Column) {
    if (!Column || !TitleFilterInTitlesVz(Settings()) || !Column->STFilter() || !Column->STFilter()->Visible())
        return false;
    if (!Column->STFilter()->ExpressionStr().isEmpty() || Settings()->FilterButtonDrawTime() == fbdtAlwaysVz ||
        Grid().ComponentState().Contains(csDesigning))
        return true;
    if (FTitleListVisible && FTitleListColumn == Column) return true;
    const TGridCoord hot = Grid().HotTrackCell();
    // The indicator test stands before the conversion, so a hot indicator cell is not turned into
    // a data column.
    if (Settings()->FilterButtonDrawTime() == fbdtWhenCellHotVz)
        return hot.Y == 0 && hot.X >= FHost->IndicatorOffset() && FHost->GridColToDataCol(hot.X) == Column->Index();
    // A hot title cell shows the buttons of all filterable columns here, not just its own. Without
    // title rows, row 0 is no title, hence the count test.
    return hot.Y == 0 && FHost->TitleRowCount() > 0;  // fbdtWhenRowHotVz
}

// Callers must go by the result, not by Column: Column may be set along with 0 when its filter is
// hidden or P misses the button. The early exits leave ACellRect and ButtonRect as they came in.
int TDBGridFilterRowVz::TitleFilterButtonAtPos(int ACol, int ARow, const TPoint& P, TRect& ButtonRect,
                                            TColumnVz*& Column, TRect& ACellRect) {
    Column = nullptr;
    if (!FHost->ShowsTitles() || ARow != 0 || ACol < FHost->IndicatorOffset() || !TitleFilterInTitlesVz(Settings()))
        return 0;
    ACellRect = Grid().CellRect(ACol, ARow);
    if (FHost->RowPanelMode()) {
        const TRect panel = FHost->RowPanelTitleOrigin();
        // The lookup wants X counted from the panel's left edge on the screen. With the panel
        // scrolled so that this edge is at -40, a P.X of 10 becomes 50; Y is only reduced by the
        // panel's top.
        Column = FHost->GetColumnInRowPanelAtPos(TPoint(P.X - FHost->RowPanelClientRect(panel).Left, P.Y - panel.Top),
                                                 true);
        if (!Column) return 0;
        ACellRect = FHost->RowPanelClientRect(FHost->RowPanelCellRect(Column, panel, false));
    } else {
        const int dataCol = FHost->GridColToDataCol(ACol);
        if (dataCol < 0 || dataCol >= FHost->Columns()->Count()) return 0;
        // A leaf 20 high in a cell from 0 to 60 moves ACellRect.Top to 40; the max keeps a leaf
        // taller than the cell from pushing the top above it.
        Column = FHost->Columns()->Items(dataCol);
        // Under multi-level titles the button sits in the column's own (bottom) title.
        if (TDBGridMultiTitleNodeVz* leaf = FHost->ShownTitleLeaf(dataCol))
            ACellRect.Top = std::max(ACellRect.Top, ACellRect.Bottom - leaf->Height);
    }
    if (!Column->STFilter() || !Column->STFilter()->Visible()) return 0;
    return FHost->GetTitleFilterButtonRect(P, ACellRect, ButtonRect) ? 8 : 0;
}

// Works out the title cell in client coordinates, lets DropDownInTitleFilterList open the form
// under it, then repaints the title row so that the button shows its new state.
void TDBGridFilterRowVz::ShowTitleFilterList(TColumnVz* Column) {
    if (!Column) return;
    TCustomDBAxisGridVz& grid = Grid();
    TRect r;
    if (FHost->RowPanelMode()) {
        // The cell where it is painted: the panel scrolled sideways starts left of the client.
        r = FHost->RowPanelCellRect(Column, FHost->RowPanelTitleOrigin(), false);
        // The grid lines are added before the conversion to client coordinates, so the form is
        // placed against the outer edge of the cell, line included.
        const int line = grid.GridLineWidth();
        if (FHost->ColLines()) r.Right += line;
        if (FHost->RowLines()) r.Bottom += line;
        r = FHost->RowPanelClientRect(r);
    } else {
        r = grid.CellRect(DataColToGridCol(Column->Index()), 0);
        if (r.IsEmpty()) {
            // A column scrolled out of view: bring it in first.
            grid.SetSelectedIndex(Column->Index());
            // Measured again because the first rectangle was empty; selecting the column may have
            // scrolled it into view.
            r = grid.CellRect(DataColToGridCol(Column->Index()), 0);
        }
    }
    // Filling the list runs handlers that may free the grid. This row goes with it, so after the
    // call neither grid nor a member may be touched until alive has been tested.
    const TWeakRef<TCustomDBAxisGridVz> alive(&grid);
    DropDownInTitleFilterList(Column, r);
    if (!alive) return;
    if (grid.HandleAllocated() && FHost->TitleRowCount() > 0) grid.RepaintRow(0);
}

// Prepares the form in a fixed order: column, values, list, ticks, size, then opening. What
// follows the user's choice happens in InTitleFilterListClosed, which is handed over as the
// closing callback.
void TDBGridFilterRowVz::DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect) {
    if (!Column || !Column->STFilter() || !DBGridTitleFilterFormRoutine) return;
    // The press that closed this column's list reaches the grid after it: it does not reopen it.
    TCustomDBAxisGridVz& grid = Grid();
    if (grid.HandleAllocated()) {
        // InTitleFilterListClosed posts this message with the grid's handle and the column.
        // PM_NOREMOVE only looks at it, so it stays queued, and a press on another column's title
        // does not match and opens that list.
        TMsg m;
        if (PeekMessage(m, grid.Handle(), WM_USER, WM_USER, PM_NOREMOVE) && m.wParam == WPARAM(grid.Handle()) &&
            m.lParam == LPARAM(Column))
            return;
    }
    TCustomForm* form = DBGridTitleFilterFormRoutine();
    // The form has to offer both interfaces. A null form fails the casts as well, so the one test
    // below covers it.
    auto* list = dynamic_cast<IDBGridTitleFilterFormVz*>(form);
    auto* dropDown = dynamic_cast<IDropDownFormVz*>(form);
    if (!list || !dropDown) return;
    // Only the corner is converted and the size is added: a cell at 100,0 to 180,20 in a grid
    // whose client area starts at 300,200 gives 400,200 to 480,220.
    const TPoint tl = grid.ClientToScreen(TPoint(Rect.Left, Rect.Top));
    const TRect screen(tl.X, tl.Y, tl.X + Rect.Width(), tl.Y + Rect.Height());
    form->SetBiDiMode(grid.BiDiMode());
    list->SetTitleFilterColumn(Column);
    TStrings* base = list->TitleFilterBaseList();
    base->Clear();
    // The list's handlers may free the grid, and this row with it: the list stays closed then.
    const TWeakRef<TCustomDBAxisGridVz> alive(&grid);
    FHost->FillSTFilterListValues(Column->STFilter(), base);
    if (!alive) {
        // The list comes from the form, not from the grid, so it can still be emptied here.
        base->Clear();
        return;
    }
    list->TitleFilterInitList();
    // Ticks are worked out against the filled base list, so this has to come after the filling.
    Column->STFilter()->SetCheckedItemsFromExpression(base, list->TitleFilterChecks());
    // params and sys outlive this call, since the form stays open; InTitleFilterListClosed frees
    // them.
    TDynVarsVz* params = New<TDynVarsVz>(nullptr);
    params->CreateDynVar(u"Column"_S, static_cast<TObject*>(Column));
    auto* sys = New<TEditControlDropDownFormSysParams>();
    sys->FEditControl = &grid;
    sys->FEditButtonObj = Column;
    // DBGridTitleFilterFormRoutine supplies the form, and the next opening asks it again, so
    // closing must not free it.
    sys->SetFreeFormOnClose(false);
    try {
        // Each column keeps the size the form last had over it; the form's own size is kept to
        // give back when it closes.
        TSTFilterFormSizeVz* size = Column->STFilter()->DropDownFormParams();
        // -1 means that no size is kept; the closing step gives back only dimensions above 0.
        SetTitleFormOwnSize(TSize{-1, -1});
        if (size->SaveFormSize()) {
            SetTitleFormOwnSize(TSize{form->Width(), form->Height()});
            // Width and height are taken separately: a saved 240 by 0 sets the width and leaves
            // the form's height alone.
            if (size->FormWidth() > 0) form->SetWidth(size->FormWidth());
            if (size->FormHeight() > 0) form->SetHeight(size->FormHeight());
        }
        dropDown->SetReadOnly(false);
        // Set before the form opens, because the closing callback gets its column from
        // FTitleListColumn.
        SetTitleListOpen(Column);
        dropDown->ExecuteNomodal(screen, nullptr, grid.UseRightToLeftAlignment() ? daRight : daLeft, params, sys,
                                 [this](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                                     InTitleFilterListClosed(F, Accept, D, S);
                                 });
    } catch (...) {
        SetTitleListOpen(nullptr);
        params->Free();
        sys->Free();
        throw;
    }
}

// Runs for every way the form closes. The size is stored and the ticks are read while the form
// still has them; applying comes last, as its handlers may free the grid.
void TDBGridFilterRowVz::InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsVz* DynParams,
                                              TDropDownFormSysParams* SysParams) {
    TCustomDBAxisGridVz& grid = Grid();
    // Copied before SetTitleListOpen(nullptr) resets the open list. It is null when
    // CloseOpenTitleFilterList has forgotten the column; then no size is saved and no filter is
    // set.
    TColumnVz* column = FTitleListColumn;
    // Leaves the mark that DropDownInTitleFilterList looks for, so the press that closed the list
    // does not open it again.
    if (grid.HandleAllocated() && !grid.ComponentState().Contains(csDestroying))
        PostMessage(grid.Handle(), WM_USER, WPARAM(grid.Handle()), LPARAM(column));
    if (DynParams) DynParams->Free();
    if (SysParams) SysParams->Free();
    SetTitleListOpen(nullptr);
    if (Form && column && column->STFilter() && column->STFilter()->DropDownFormParams()->SaveFormSize()) {
        // If the form came with 300 by 200 and was stretched to 420 by 260 over this column, the
        // column keeps 420 by 260 and the form goes back to 300 by 200 for the next one.
        TSTFilterFormSizeVz* size = column->STFilter()->DropDownFormParams();
        size->SetFormWidth(Form->Width());
        size->SetFormHeight(Form->Height());
        const TSize own = FTitleFormOwnSize;
        if (own.cx > 0) Form->SetWidth(own.cx);
        if (own.cy > 0) Form->SetHeight(own.cy);
    }
    SetTitleFormOwnSize(TSize{-1, -1});
    auto* list = dynamic_cast<IDBGridTitleFilterFormVz*>(Form);
    // The grid is repainted however applying ends, unless a handler of the apply freed it.
    struct TRepaintVz {
        // Held weakly, so it turns empty when the grid goes; the applying step below tests it
        // before it uses Settings() or FHost.
        TWeakRef<TCustomDBAxisGridVz> G;
        ~TRepaintVz() {
            if (G && !G->ComponentState().Contains(csDestroying)) G->Invalidate();
        }
    } repaint{TWeakRef<TCustomDBAxisGridVz>(&grid)};
    if (Accept && list && column && column->STFilter()) {
        column->STFilter()->SetExpressionFromCheckedItems(list->TitleFilterBaseList(), list->TitleFilterChecks());
        // Instant applying has applied the new filter already; its handlers may have freed the grid.
        if (repaint.G && !Settings()->InstantApply()) FHost->InternalApplyFilter();
    }
}

// Closes the list as cancelled, so the ticks made in it are dropped and the column's filter stays
// as it was.
void TDBGridFilterRowVz::CloseOpenTitleFilterList() {
    if (!FTitleListVisible || !DBGridTitleFilterFormRoutine) return;
    TCustomForm* form = DBGridTitleFilterFormRoutine();
    // The column goes first: the form's close does not find it to save its size on.
    ForgetTitleListColumn();
    if (form && form->Visible()) {
        form->SetModalResult(mrCancel);
        form->Close();
    }
    // Needed also when the form was not visible, since no close then resets the open state.
    SetTitleListOpen(nullptr);
}

// True means the key was taken and the list asked for; false leaves the key to the caller. Nothing
// of the row is used after ShowTitleFilterList, which may have freed it.
bool TDBGridFilterRowVz::TitleFilterDropDownKey(Word Key, TShiftState Shift) {
    if (ShortCut(Key, Shift) != DBGridVzFilterDropDownKey() || !TitleFilterInTitlesVz(Settings())) return false;
    const int sel = Grid().SelectedIndex();
    if (sel < 0 || sel >= FHost->Columns()->Count()) return false;
    TColumnVz* c = FHost->Columns()->Items(sel);
    if (!c->STFilter() || !c->STFilter()->Visible()) return false;
    ShowTitleFilterList(c);
    return true;
}

// Works in two steps: the mouse, list and filter state choose transparency and heat, then BackTime
// overrides part of that. A filtered column with the pointer elsewhere gets transparency 0 and is
// not hot; an unfiltered one with the pointer on its leaf but beside the button gets 30 from the
// first step.
TTitleFilterButtonLookVz TitleFilterButtonLookVz(const TTitleFilterButtonStateVz& S, TEditButtonDrawBackTimeVz BackTime) {
    TTitleFilterButtonLookVz look;
    const bool underMouse = S.CellHot && S.MouseOnButton;
    if (S.Designing) look.Transparency = 30;
    else if (underMouse || S.ListOpen || S.Filtered) {
        look.Transparency = 0;
        look.Hot = underMouse || S.ListOpen;
    } else if (S.CellHot && S.MouseOnLeaf) look.Transparency = 30;
    switch (BackTime) {
        // This changes something only at design time, where the first step gave 30 even under the
        // mouse.
        case edbtAlwaysVz:
            if (underMouse) look.Transparency = 0;
            break;
        // The back follows the pointer alone: an open list makes the button hot but gives it no
        // back in this mode.
        case edbtWhenHotVz:
            look.Back = underMouse;
            look.Transparency = 0;
            break;
        case edbtNeverVz:
            look.Back = false;
            look.Transparency = 0;
            break;
    }
    return look;
}

// R goes in as the title cell and comes out as the space left for the title's text. Shown skips
// the visibility test, so the caller then vouches that Column and its filter exist. Without Mouse
// the button is painted in the plain look, with it through TitleFilterButtonLookVz.
void TDBGridFilterRowVz::DrawTitleFilterButton(TCanvas* C, TRect& R, TColumnVz* Column, bool Pressed, bool Shown,
                                               const TTitleFilterButtonStateVz* Mouse) {
    if (!Shown && !TitleFilterButtonShown(Column)) return;
    TCustomDBAxisGridVz& grid = Grid();
    const bool flat = grid.Flat();
    // A button of 17 in a cell 30 wide shrinks to 15. A cell of one pixel gives 0: nothing is
    // painted and R stays whole.
    const int w = std::min(TitleFilterButtonWidthVz(Grid()), R.Width() / 2);
    if (w <= 0) return;
    const bool rtl = grid.UseRightToLeftAlignment();
    TRect b = R;
    if (rtl) b.Right = b.Left + w;
    else b.Left = b.Right - w;
    if (!FHost->Fixed3DTitles()) {
        if (!rtl) b.Offset(-1, 0);
        b.Top += 1;
        b.Bottom -= 1;
    }
    const int bh = grid.InplaceEditorButtonHeight();
    // Centres a button of limited height: between 1 and 41 with bh 20 the top becomes (1 + 41 -
    // 20) / 2 = 11 and the bottom 31.
    if (bh > 0 && b.Height() > bh) {
        b.Top = (b.Top + b.Bottom - bh) / 2;
        b.Bottom = b.Top + bh;
    }
    // The shift also reaches R at the end, because the text space is cut at b.
    if (Pressed) b.Offset(1, 1);
    const bool open = FTitleListVisible && FTitleListColumn == Column;
    const bool filtered = !Column->STFilter()->ExpressionStr().isEmpty();
    const TEditButtonDrawBackTimeVz backTime = Settings()->FilterButtonDrawBackTime(edbtAlwaysVz);
    const bool enabled = grid.DataLink() && grid.DataLink()->Active();
    // A column that filters its records shows the funnel of the grid's resource pictures on a glyph button.
    TCustomImageList* images = filtered ? GridResourceImagesVz() : nullptr;
    const int image = filtered ? griFilterFunnelVz : -1;
    if (!Mouse) {
        if (filtered)
            grid.PaintEditButton(nullptr, C, ebsGlyphVz, b, R, open ? 1 : 0, false, flat, enabled, clNone, nullptr, 0,
                                 images, image, backTime == edbtAlwaysVz || open);
        else
            PaintEditButtonVz(C, b, clNone, bcsAltDropDownVz, open ? 1 : 0, flat, enabled, true, cbUnchecked, 1.0,
                              backTime == edbtAlwaysVz || open);
    } else {
        // The caller supplies the mouse facts; the other three fields are overwritten here from
        // the grid and the column.
        TTitleFilterButtonStateVz state = *Mouse;
        state.Designing = grid.ComponentState().Contains(csDesigning);
        state.ListOpen = open;
        state.Filtered = filtered;
        const TTitleFilterButtonLookVz look = TitleFilterButtonLookVz(state, backTime);
        // A copy, so the extra pixel affects the painting but not b, which bounds the text space.
        TRect face = b;
        // A themed button without its back everywhere reaches one pixel lower while it is low.
        if (backTime != edbtAlwaysVz && ThemesEnabledVz() && face.Height() < 16) face.Bottom += 1;
        grid.PaintEditButton(nullptr, C, filtered ? ebsGlyphVz : ebsAltDropDownVz, face, R, open ? 1 : 0, look.Hot,
                             flat, enabled, clNone, nullptr, look.Transparency, images, image, look.Back);
    }
    if (rtl) R.Left = b.Right;
    else R.Right = b.Left;
}

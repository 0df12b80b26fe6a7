// The filter in the titles: a button at the right of each title cell opens the add-ons' filter
// drop-down form under the title with the column's values ticked as its filter selects them; OK
// makes the ticked values the column's filter and applies the grid's filter.
#include "grid/base/buttonpaintvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbmodel/titlesvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

#include <algorithm>

namespace {
struct TTitleFilterRoutinesVz {
    TDBGridTitleFilterFormRoutineVz TitleFilterForm;
    TDBGridSimpleFilterDialogRoutineVz SimpleFilterDialog;
};
TTitleFilterRoutinesVz& TitleFilterRoutinesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TTitleFilterRoutinesVz>>();
}
}  // namespace

TDBGridTitleFilterFormRoutineVz& DBGridTitleFilterFormRoutine = TitleFilterRoutinesVz().TitleFilterForm;
TDBGridSimpleFilterDialogRoutineVz& DBGridSimpleFilterDialogRoutine = TitleFilterRoutinesVz().SimpleFilterDialog;

namespace {
bool TitleFilterInTitlesVz(TSTDBGridVzFilter* F) { return F && F->Visible() && F->Location() == stflInTitleFilterVz; }
}  // namespace

bool TCustomDBGridVz::TitleFilterButtonShown(TColumnVz* Column) {
    if (!Column || !TitleFilterInTitlesVz(FSTFilter) || !Column->STFilter() || !Column->STFilter()->Visible())
        return false;
    if (!Column->STFilter()->ExpressionStr().isEmpty() || FSTFilter->FilterButtonDrawTime() == fbdtAlwaysVz ||
        ComponentState().Contains(csDesigning))
        return true;
    if (FFilterRow->TitleListVisible() && FFilterRow->TitleListColumn() == Column) return true;
    const TGridCoord hot = HotTrackCell();
    if (FSTFilter->FilterButtonDrawTime() == fbdtWhenCellHotVz)
        return hot.Y == 0 && hot.X >= FIndicatorOffset && GridColToDataCol(hot.X) == Column->Index();
    return hot.Y == 0 && TitleRowCount() > 0;  // fbdtWhenRowHotVz
}

int TCustomDBGridVz::TitleFilterButtonAtPos(int ACol, int ARow, const TPoint& P, TRect& ButtonRect,
                                            TColumnVz*& Column, TRect& ACellRect) {
    Column = nullptr;
    if (!FOptions.Contains(dgTitles) || ARow != 0 || ACol < FIndicatorOffset || !TitleFilterInTitlesVz(FSTFilter))
        return 0;
    ACellRect = CellRect(ACol, ARow);
    if (RowPanelMode()) {
        const TRect panel = RowPanels()->RowPanelTitleOrigin();
        Column = GetColumnInRowPanelAtPos(TPoint(RowPanels()->RowPanelLayoutX(P.X) - panel.Left, P.Y - panel.Top), true);
        if (!Column) return 0;
        ACellRect = RowPanels()->RowPanelClientRect(RowPanels()->RowPanelCellRect(Column, panel, false));
    } else {
        const int dataCol = GridColToDataCol(ACol);
        if (dataCol < 0 || dataCol >= Columns()->Count()) return 0;
        Column = Columns()->Items(dataCol);
        // Under multi-level titles the button sits in the column's own (bottom) title.
        if (TDBGridMultiTitleNodeVz* leaf = FTitles->ShownLeaf(dataCol))
            ACellRect.Top = std::max(ACellRect.Top, ACellRect.Bottom - leaf->Height);
    }
    if (!Column->STFilter() || !Column->STFilter()->Visible()) return 0;
    return GetTitleFilterButtonRect(P, ACellRect, ButtonRect) ? 8 : 0;
}

void TCustomDBGridVz::ShowTitleFilterList(TColumnVz* Column) {
    if (!Column) return;
    CloseTitleFilterList(false);
    TRect r;
    if (RowPanelMode()) {
        // The cell where it is painted: the panel scrolled sideways starts left of the client.
        r = RowPanels()->RowPanelCellRect(Column, RowPanels()->RowPanelTitleOrigin(), false);
        const int line = GridLineWidth();
        if (FOptions.Contains(dgColLines)) r.Right += line;
        if (FOptions.Contains(dgRowLines)) r.Bottom += line;
        r = RowPanels()->RowPanelClientRect(r);
    } else {
        r = CellRect(DataColToGridCol(Column->Index()), 0);
        if (r.IsEmpty()) {
            // A column scrolled out of view: bring it in first.
            SetSelectedIndex(Column->Index());
            r = CellRect(DataColToGridCol(Column->Index()), 0);
        }
    }
    DropDownInTitleFilterList(Column, r);
    if (HandleAllocated() && TitleRowCount() > 0) RepaintRow(0);
}

void TCustomDBGridVz::DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect) {
    if (!Column || !Column->STFilter() || !DBGridTitleFilterFormRoutine) return;
    // The press that closed this column's list reaches the grid after it: it does not reopen it.
    if (HandleAllocated()) {
        TMsg m;
        if (PeekMessage(m, Handle(), WM_USER, WM_USER, PM_NOREMOVE) && m.wParam == WPARAM(Handle()) &&
            m.lParam == LPARAM(Column))
            return;
    }
    TCustomForm* form = DBGridTitleFilterFormRoutine();
    auto* list = dynamic_cast<IDBGridTitleFilterFormVz*>(form);
    auto* dropDown = dynamic_cast<IDropDownFormVz*>(form);
    if (!list || !dropDown) return;
    const TPoint tl = ClientToScreen(TPoint(Rect.Left, Rect.Top));
    const TRect screen(tl.X, tl.Y, tl.X + Rect.Width(), tl.Y + Rect.Height());
    form->SetBiDiMode(BiDiMode());
    list->SetTitleFilterColumn(Column);
    TStrings* base = list->TitleFilterBaseList();
    base->Clear();
    FillSTFilterListValues(Column->STFilter(), base);
    list->TitleFilterInitList();
    Column->STFilter()->SetCheckedItemsFromExpression(base, list->TitleFilterChecks());
    TDynVarsVz* params = New<TDynVarsVz>(nullptr);
    params->CreateDynVar(u"Column"_S, static_cast<TObject*>(Column));
    auto* sys = New<TEditControlDropDownFormSysParams>();
    sys->FEditControl = this;
    sys->FEditButtonObj = Column;
    sys->SetFreeFormOnClose(false);
    try {
        // Each column keeps the size the form last had over it; the form's own size is kept to
        // give back when it closes.
        TSTFilterFormSizeVz* size = Column->STFilter()->DropDownFormParams();
        FFilterRow->SetTitleFormOwnSize(TSize{-1, -1});
        if (size->SaveFormSize()) {
            FFilterRow->SetTitleFormOwnSize(TSize{form->Width(), form->Height()});
            if (size->FormWidth() > 0) form->SetWidth(size->FormWidth());
            if (size->FormHeight() > 0) form->SetHeight(size->FormHeight());
        }
        dropDown->SetReadOnly(false);
        FFilterRow->SetTitleListOpen(Column);
        dropDown->ExecuteNomodal(screen, nullptr, UseRightToLeftAlignment() ? daRight : daLeft, params, sys,
                                 [this](TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                                     InTitleFilterListClosed(F, Accept, D, S);
                                 });
    } catch (...) {
        FFilterRow->SetTitleListOpen(nullptr);
        params->Free();
        sys->Free();
        throw;
    }
}

void TCustomDBGridVz::InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsVz* DynParams,
                                              TDropDownFormSysParams* SysParams) {
    TColumnVz* column = FFilterRow->TitleListColumn();
    if (HandleAllocated() && !ComponentState().Contains(csDestroying))
        PostMessage(Handle(), WM_USER, WPARAM(Handle()), LPARAM(column));
    if (DynParams) DynParams->Free();
    if (SysParams) SysParams->Free();
    FFilterRow->SetTitleListOpen(nullptr);
    if (Form && column && column->STFilter() && column->STFilter()->DropDownFormParams()->SaveFormSize()) {
        TSTFilterFormSizeVz* size = column->STFilter()->DropDownFormParams();
        size->SetFormWidth(Form->Width());
        size->SetFormHeight(Form->Height());
        const TSize own = FFilterRow->TitleFormOwnSize();
        if (own.cx > 0) Form->SetWidth(own.cx);
        if (own.cy > 0) Form->SetHeight(own.cy);
    }
    FFilterRow->SetTitleFormOwnSize(TSize{-1, -1});
    auto* list = dynamic_cast<IDBGridTitleFilterFormVz*>(Form);
    // The grid is repainted however applying ends.
    struct TRepaintVz {
        TCustomDBGridVz* G;  // for the call
        ~TRepaintVz() {
            if (!G->ComponentState().Contains(csDestroying)) G->Invalidate();
        }
    } repaint{this};
    if (Accept && list && column && column->STFilter()) {
        column->STFilter()->SetExpressionFromCheckedItems(list->TitleFilterBaseList(), list->TitleFilterChecks());
        // Instant applying has applied the new filter already.
        if (!FSTFilter->InstantApply()) InternalApplyFilter();
    }
}

void TCustomDBGridVz::CloseOpenTitleFilterList() {
    if (!FFilterRow->TitleListVisible() || !DBGridTitleFilterFormRoutine) return;
    TCustomForm* form = DBGridTitleFilterFormRoutine();
    // The column goes first: the form's close does not find it to save its size on.
    FFilterRow->ForgetTitleListColumn();
    if (form && form->Visible()) {
        form->SetModalResult(mrCancel);
        form->Close();
    }
    FFilterRow->SetTitleListOpen(nullptr);
}

bool TCustomDBGridVz::TitleFilterDropDownKey(Word Key, TShiftState Shift) {
    if (ShortCut(Key, Shift) != DBGridVzFilterDropDownKey() || !TitleFilterInTitlesVz(FSTFilter)) return false;
    const int sel = SelectedIndex();
    if (sel < 0 || sel >= Columns()->Count()) return false;
    TColumnVz* c = Columns()->Items(sel);
    if (!c->STFilter() || !c->STFilter()->Visible()) return false;
    ShowTitleFilterList(c);
    return true;
}

void TCustomDBGridVz::DrawTitleFilterButton(TCanvas* C, TRect& R, TColumnVz* Column, bool Pressed, bool Shown) {
    if (!Shown && !TitleFilterButtonShown(Column)) return;
    const bool flat = Flat();
    const int w = std::min(TitleFilterButtonWidth(), R.Width() / 2);
    if (w <= 0) return;
    const bool rtl = UseRightToLeftAlignment();
    TRect b = R;
    if (rtl) b.Right = b.Left + w;
    else b.Left = b.Right - w;
    if (!FOptionsVz.Contains(dghFixed3D)) {
        if (!rtl) b.Offset(-1, 0);
        b.Top += 1;
        b.Bottom -= 1;
    }
    const int bh = InplaceEditorButtonHeight();
    if (bh > 0 && b.Height() > bh) {
        b.Top = (b.Top + b.Bottom - bh) / 2;
        b.Bottom = b.Top + bh;
    }
    if (Pressed) b.Offset(1, 1);
    const bool open = FFilterRow->TitleListVisible() && FFilterRow->TitleListColumn() == Column;
    const bool filtered = !Column->STFilter()->ExpressionStr().isEmpty();
    const TEditButtonDrawBackTimeVz back = FSTFilter->FilterButtonDrawBackTime(edbtAlwaysVz);
    PaintEditButtonVz(C, b, clNone, filtered ? bcsDropDownVz : bcsAltDropDownVz, open ? 1 : 0, flat,
                      DataLink() && DataLink()->Active(), true, cbUnchecked, 1.0, back == edbtAlwaysVz || open);
    if (filtered) {
        // The funnel over the button's face: the column filters its records.
        const TRect face = b;
        C->Brush()->SetColor(TitleParams()->Color());
        C->FillRect(TRect(face.Left + 1, face.Top + 1, face.Right - 1, face.Bottom - 1));
        const int cx = (face.Left + face.Right) / 2, cy = (face.Top + face.Bottom) / 2;
        C->Brush()->SetColor(clWindowText);
        C->Pen()->SetColor(clWindowText);
        C->Polygon({TPoint(cx - 4, cy - 4), TPoint(cx + 4, cy - 4), TPoint(cx + 1, cy), TPoint(cx + 1, cy + 4),
                    TPoint(cx - 1, cy + 3), TPoint(cx - 1, cy)});
    }
    if (rtl) R.Left = b.Right;
    else R.Right = b.Left;
}

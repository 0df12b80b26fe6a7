// The base grid's keyboard, focus and mouse.
#include "grid/base/gridsvz.h"
#include "grid/base/gridsvzimpl.h"

#include "grid/base/dragwinvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"
#include "platform/rtl/filer.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>

using namespace GridsVzImpl;
using GridsVz::TInplaceEdit;
using GridsVz::TInplaceEditCoreControl;

// ================================================================================================
// Keyboard

void TCustomGridVz::ScrollByPage(bool Down, int& Target) {
    TGridAxisDataVz* v = FVertAxis.get();
    const Int64 V = v->RolStartVisPos(), P = v->RolClientLen();
    if (Down) {
        const Int64 E = V + P;
        if (E < v->RolLen()) {
            int c;
            Int64 ofs;
            CellAt(v, E, c, ofs);
            Target = c;
            for (int r = c; r < v->RolCelCount(); ++r) {
                if (v->GetRolLocCelPosArr(r) + v->GetRolCelLens(r) > E + P) break;
                Target = r;
            }
        } else Target = v->RolCelCount() - 1;
    } else {
        Int64 ofs;
        CellAt(v, V - P, Target, ofs);
        if (ofs > 0) ++Target;
    }
}

void TCustomGridVz::KeyDown(Word& Key, TShiftState Shift) {
    // The handler may free the grid (a window closed by it): the key ends there.
    const TWeakRef<TCustomGridVz> self(this);
    TCustomControlVz::KeyDown(Key, Shift);
    if (!self || Key == 0) return;
    if (!CanGridAcceptKey(Key, Shift)) {
        Key = 0;
        return;
    }
    const int dir = UseRightToLeftAlignment() ? -1 : 1;
    TGridCoord N = FCurCell;
    int pageDown = 0, pageUp = 0;
    ScrollByPage(true, pageDown);
    ScrollByPage(false, pageUp);
    pageDown += FixedRowCount();
    if (pageDown <= FCurCell.Y && FCurCell.Y + 1 < RowCount()) pageDown = FCurCell.Y + 1;
    pageUp += FixedRowCount();
    if (pageUp >= FCurCell.Y && pageUp > 0) pageUp = FCurCell.Y - 1;

    if (Shift.Contains(ssShift) && FOptions.Contains(goRangeSelectVz)) {
        TGridCoord a = FAnchorCell;
        switch (Key) {
        case VK_LEFT: --a.X; break;
        case VK_UP: --a.Y; break;
        case VK_RIGHT: ++a.X; break;
        case VK_DOWN: ++a.Y; break;
        default: return;
        }
        a.X = std::clamp(a.X, std::max(0, FixedColCount() - FrozenColCount()), FullColCount() - 1);
        a.Y = std::clamp(a.Y, std::max(0, FixedRowCount() - FrozenRowCount()), FullRowCount() - 1);
        // The anchor stays in the cells that can be current.
        a.X = std::min(a.X, ColCount() - 1);
        a.Y = std::min(a.Y, RowCount() - 1);
        SetAnchorCell(a.X, a.Y, true);
        return;
    }
    if (Shift.Contains(ssCtrl)) {
        switch (Key) {
        case VK_PRIOR: N.Y = TopRow(); break;
        case VK_END: N = TGridCoord{ColCount() - 1, RowCount() - 1}; break;
        case VK_HOME: N = TGridCoord{FixedColCount(), FixedRowCount()}; break;
        default: return;
        }
    } else {
        switch (Key) {
        case VK_TAB:
            if (Shift.Contains(ssAlt)) break;
            {
                TShiftState s = Shift;
                // A current cell in a frozen column is never stepped on again (the steps wrap to
                // the first rolling column): when no other column is a tab stop, one round of the
                // columns ends the search and the cell stays.
                int steps = 0;
                do {
                    if (s.Contains(ssShift)) {
                        if (--N.X < FixedColCount()) {
                            N.X = ColCount() - 1;
                            if (--N.Y < FixedRowCount()) N.Y = RowCount() - 1;
                        }
                        s.Exclude(ssShift);
                    } else if (++N.X > ColCount() - 1) {
                        N.X = FixedColCount();
                        if (++N.Y > RowCount() - 1) N.Y = FixedRowCount();
                    }
                    if (++steps > ColCount()) {
                        N = FCurCell;
                        break;
                    }
                } while (!IsColTabStop(N.X) && N.X != FCurCell.X);
            }
            break;
        case VK_PRIOR: N.Y = pageUp; break;
        case VK_NEXT: N.Y = pageDown; break;
        case VK_END: N.X = ColCount() - 1; break;
        case VK_HOME: N.X = FixedColCount(); break;
        case VK_LEFT:
        case VK_RIGHT:
            if (FOptions.Contains(goRowSelectVz)) {
                HorzScrollBarMessage(Key == VK_LEFT ? SB_LINEUP : SB_LINEDOWN, 0);
                return;
            } else {
                TGridCoord c;
                FindNextSelectableCell(FCurCell.X, FCurCell.Y, c, FCurCell.Y, FCurCell.X + (Key == VK_LEFT ? -dir : dir));
                N.X = c.X;
            }
            break;
        case VK_UP:
        case VK_DOWN: {
            TGridCoord c;
            FindNextSelectableCell(FCurCell.X, FCurCell.Y, c, FCurCell.Y + (Key == VK_UP ? -1 : 1), FCurCell.X);
            N.Y = c.Y;
            break;
        }
        case VK_F2: SetEditorMode(true); break;
        default: break;
        }
        if (!self) return;
    }
    N.X = std::clamp(N.X, std::max(0, FixedColCount() - FrozenColCount()), ColCount() - 1);
    N.Y = std::clamp(N.Y, std::max(0, FixedRowCount() - FrozenRowCount()), RowCount() - 1);
    if (N != FCurCell) MoveFocusToCell(N.X, N.Y, !Shift.Contains(ssShift));
    if (!self) return;
    if (Shift.Contains(ssCtrl) && (Key == VK_HOME || Key == VK_END) && UseRightToLeftAlignment()) Invalidate();
}

void TCustomGridVz::KeyPress(Char& Key) {
    // The handler may free the grid (a window closed by it): the character ends there.
    const TWeakRef<TCustomGridVz> self(this);
    TCustomControlVz::KeyPress(Key);
    if (!self || Key.isNull()) return;
    if (!FOptions.Contains(goAlwaysShowEditorVz) && FOptions.Contains(goEditingVz) && Key == Char(13)) {
        if (FEditorMode) HideInplaceEditor();
        else ShowEditor();
        Key = Char();
        return;
    }
    // A character typed on the grid itself opens the editor with it (the editor's own keys come
    // here through GridKeyPress and stop above). Rows selected whole open no editor: the cell is
    // not asked to take the character (a data grid would begin an edit nothing is typed into).
    if (!FKeyFromEditor && FOptions.Contains(goEditingVz) && !FOptions.Contains(goRowSelectVz) &&
        (Key == Char(8) || Key.unicode() >= 32) && CurrentCellModifiable()) {
        Char ch = Key;
        Key = Char();
        ShowEditorChar(ch);
    }
}

// Whether the current cell takes typing: the editor knows it once it holds the cell; before that
// the answer it kept is the one of the cell it held last, so the current cell is asked first.
bool TCustomGridVz::CurrentCellModifiable() {
    if (FInplaceCol != FCurCell.X || FInplaceRow != FCurCell.Y)
        FCanEditModify = GetCellEditMaxLength(FCurCell.X, FCurCell.Y) != -1;
    return CanModifyCellText();
}

void TCustomGridVz::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS;
        if (FOptions.Contains(goRowSelectVz)) return;
        if (FOptions.Contains(goTabsVz)) Message.Result |= DLGC_WANTTAB;
        if (FOptions.Contains(goEditingVz)) Message.Result |= DLGC_WANTCHARS;
        return;
    case CM_WANTSPECIALKEY:
        if (Message.WParam == VK_RETURN && FOptions.Contains(goEditingVz)) {
            Message.Result = 1;
            return;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ModifyScrollBar(Message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, static_cast<int>(Message.WParam & 0xFFFF),
                        static_cast<int>((Message.WParam >> 16) & 0xFFFF), true);
        Message.Result = 0;
        return;
    case WM_CANCELMODE:
        TCustomControlVz::Dispatch(Message);
        CancelMode();
        return;
    case CM_SHOWINGCHANGED:
        TCustomControlVz::Dispatch(Message);
        // Taken off the screen mid-press (its form hidden or closed, itself hidden or taken out of
        // its parent), the grid gets no release: what the press began ends here.
        if (!Showing() && FGridState != gsNormalVz) CancelMode();
        return;
    case CM_CANCELMODE:
        if (FInplaceEdit) FInplaceEdit->Perform(CM_CANCELMODE, Message.WParam, Message.LParam);
        TCustomControlVz::Dispatch(Message);
        if (reinterpret_cast<TControl*>(Message.LParam) != this) CancelMode();
        return;
    case CM_MOUSEENTER:
        // A message naming a child (the editor entered) is about that child, not the grid.
        if (Message.LParam == 0) FMouseInControl = true;
        break;
    case CM_BIDIMODECHANGED:
        TCustomControlVz::Dispatch(Message);
        // The grid's own reading changed: cells, scroll bars and the open editor change sides.
        // A column line held by the mouse went to the other side with its column: the sizing
        // ends there, as the line the user drags no longer stands at that column.
        if (Message.LParam == 0) {
            if (FGridState == gsColSizingVz) CancelMode();
            UpdateBoundaries();
        }
        return;
    case CM_MOUSELEAVE:
        FMouseInControl = false;
        UpdateHotTrackInfo(-1, -1);
        break;
    default: break;
    }
    TCustomControlVz::Dispatch(Message);
}

// ================================================================================================
// Focus

bool TCustomGridVz::Focused() const { return TCustomControlVz::Focused(); }

bool TCustomGridVz::IsActiveControl() {
    if (TCustomForm* f = GetParentForm(this)) return f->ActiveControl() == this;
    return IsFocusWithin();
}

bool TCustomGridVz::IsFocusWithin() { return Focused() || (FInplaceEdit && FInplaceEdit->Focused()); }

bool TCustomGridVz::CanCellMouseClick(int X, int Y) {
    return (FGridState == gsNormalVz || FGridState == gsSelectingVz) && X >= 0 && Y >= 0;
}

void TCustomGridVz::InternalSetFocus(TWinControl* Control) {
    // A handler of the focus change may free the grid (a window closed by it).
    const TWeakRef<TCustomGridVz> self(this);
    const bool old = FInternalFocusResetting;
    FInternalFocusResetting = true;
    try {
        Control->SetFocus();
    } catch (...) {
        if (self) FInternalFocusResetting = old;
        throw;
    }
    if (self) FInternalFocusResetting = old;
}

void TCustomGridVz::DoEnter() {
    // The handler may free the grid (a window closed by it): the focus change ends there.
    const TWeakRef<TCustomGridVz> self(this);
    TCustomControlVz::DoEnter();
    if (!self) return;
    FFocused = true;
    if (!FInternalFocusResetting) {
        InvalidateFocusLook();
        RefreshInplaceEditor();
    }
}

void TCustomGridVz::DoExit() {
    // The handler may free the grid (a window closed by it): the focus change ends there.
    const TWeakRef<TCustomGridVz> self(this);
    TCustomControlVz::DoExit();
    if (!self) return;
    FFocused = false;
    InvalidateFocusLook();
    if (FInternalFocusResetting) return;
    // The editor closes, its text going to the cell. Always shown, it stays in editor mode and
    // shows again when the focus comes back.
    if (!FOptions.Contains(goAlwaysShowEditorVz)) HideInplaceEditor();
    else HideEdit();
}

// The focus decides the look of the current cell (focused, its highlight), of the selected cells
// (the active or the inactive selection colour), of the current row under row selection (its
// band) and of a descendant's row indicator; nothing else in a row outside the selection and the
// current row. A row is repainted from the window's left edge to its right one, as a descendant
// may paint a row's band past its last column.
void TCustomGridVz::InvalidateFocusLook() {
    if (!HandleAllocated() || PaintLocked()) return;
    const TGridRect sel = GetSelection();
    const int top = std::min(sel.Top, FCurCell.Y), bottom = std::max(sel.Bottom, FCurCell.Y);
    if (top < 0 || FullColCount() <= 0) return;
    TRect band = GridRectToScreenRect(TGridRect{0, top, FullColCount() - 1, bottom}, true, false);
    if (band.Bottom <= band.Top) return;
    band.Left = 0;
    band.Right = ClientWidth();
    TWinControl::InvalidateRect(band);
}

void TCustomGridVz::EnabledChanged() {
    const bool was = FEnabledChanging;
    FEnabledChanging = true;
    try {
        TCustomControlVz::EnabledChanged();
    } catch (...) {
        FEnabledChanging = was;
        throw;
    }
    FEnabledChanging = was;
    // A disabled grid takes no more mouse input: a press under way ends as the release would not.
    if (!Enabled() && FGridState != gsNormalVz) CancelMode();
}

void TCustomGridVz::Invalidate() {
    if (!FEnabledChanging) TCustomControlVz::Invalidate();
}

bool TCustomGridVz::HostEvent(QEvent* Event) {
    bool r = TCustomControlVz::HostEvent(Event);
    if (Event->type() == QEvent::EnabledChange) return true;
    // The grid window's own focus changes (its window's activation too) repaint what the focus
    // changes, and only that: the window system's own handling would repaint the whole window.
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) {
        InvalidateFocusLook();
        return true;
    }
    return r;
}

// ================================================================================================
// Mouse

void TCustomGridVz::CellMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                  const TPoint& InCellPos, const TPoint& MousePos) {
    bool processed = false;
    if (OnCellMouseDown) {
        // The handler may free the grid (a window closed by it).
        const TWeakRef<TCustomGridVz> self(this);
        OnCellMouseDown(this, Cell, Button, Shift, InCellPos.X, InCellPos.Y, processed);
        if (!self) return;
    }
    if (!processed) DefaultCellMouseDown(Cell, Button, Shift, InCellPos, MousePos);
}

void TCustomGridVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                   const TPoint& InCellPos, const TPoint& MousePos) {
    bool processed = false;
    if (OnCellMouseClick) {
        // The handler may free the grid (a window closed by it).
        const TWeakRef<TCustomGridVz> self(this);
        OnCellMouseClick(this, Cell, Button, Shift, InCellPos.X, InCellPos.Y, processed);
        if (!self) return;
    }
    if (!processed) DefaultCellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
}

void TCustomGridVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A double click the cell refuses arrives as a plain press.
    if (Shift.Contains(ssDouble) && !CheckDblClickMessage(Button, Shift, X, Y)) Shift.Exclude(ssDouble);
    const bool counts = CanCellMouseClick(X, Y);
    // A handler of the press may free the grid (a window closed by it): the press ends there.
    const TWeakRef<TCustomGridVz> self(this);
    InternalMouseDown(Button, Shift, X, Y);
    if (!self) return;
    // Per-cell press; a double click counts as a click of the cell pressed before it.
    if (FInplaceEdit) FInplaceEdit->SetClickTime(static_cast<unsigned>(GetTickCountVz()));
    TGridCoord cell = MouseCoord(X, Y);
    auto inCell = [&](const TGridCoord& C) {
        TRect r = CellRect(C.X, C.Y);
        return TPoint(X - r.Left, Y - r.Top);
    };
    if (Shift.Contains(ssDouble)) {
        if (counts && cell == FMouseDownCell && cell.X >= 0 && cell.Y >= 0)
            CellMouseClick(cell, Button, Shift, inCell(cell), TPoint(X, Y));
        return;
    }
    FMouseDownCell = cell;
    if (cell.X >= 0 || cell.Y >= 0) CellMouseDown(cell, Button, Shift, inCell(cell), TPoint(X, Y));
    else FMouseDownCell = TGridCoord{-1, -1};
}

bool TCustomGridVz::CheckDblClickMessage(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TGridCoord c = MouseCoord(X, Y);
    if (c.X < 0 || c.Y < 0) return true;
    const TRect r = CellRect(c.X, c.Y);
    return CellAcceptsDblClick(c, Button, TPoint(X - r.Left, Y - r.Top), TPoint(X, Y), Shift);
}

void TCustomGridVz::InternalMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const TWeakRef<TCustomGridVz> self(this);
    HideEdit();
    if (!self) return;
    if (!ComponentState().Contains(csDesigning) && CanFocus()) {
        if (!Focused() && !(FInplaceEdit && FInplaceEdit->Focused())) SetFocus();
        if (!self || !IsActiveControl()) return;
    }
    if (Button == mbLeft && Shift.Contains(ssDouble)) {
        DblClick();
        if (self) TCustomControlVz::MouseDown(Button, Shift, X, Y);
        return;
    }
    if (Button == mbLeft) {
        TGridStateVz st;
        int index, pos, ofs;
        DetectSizingAt(X, Y, st, index, pos, ofs);
        if (st != gsNormalVz) {
            FGridState = st;
            FSizingIndex = index;
            TGridAxisDataVz* a = st == gsColSizingVz ? FHorzAxis.get() : FVertAxis.get();
            FSizingContraIndex = index >= a->CelCount() ? index - a->CelCount() : -1;
            FSizingPos = pos;
            FSizingOfs = ofs;
            // Read right to left the line and the offset were found in mirrored coordinates; the
            // moving line follows the pointer on the screen, where the offset changes sign.
            if (st == gsColSizingVz && UseRightToLeftAlignment()) {
                FSizingPos = ClientWidth() - FSizingPos;
                FSizingOfs = -FSizingOfs;
            }
            StartSizingLine();
            DrawSizingLine();
            return;
        }
    }
    TGridCoord cell = MouseCoord(X, Y);
    const bool selectable = cell.X >= std::max(0, FixedColCount() - FrozenColCount()) && cell.X <= ColCount() - 1 &&
                            cell.Y >= std::max(0, FixedRowCount() - FrozenRowCount()) && cell.Y <= RowCount() - 1;
    if (Button == mbLeft && selectable) {
        if (FOptions.Contains(goEditingVz)) {
            if (cell == FCurCell) ShowEditor();
            else if (FOptions.Contains(goRangeSelectVz)) {
                FGridState = gsSelectingVz;
                SetGridTimer(true, 60);
                if (Shift.Contains(ssShift)) SetAnchorCell(cell.X, cell.Y, true);
                else MoveCurrentCell(cell.X, cell.Y, true, true);
            } else MoveCurrentCell(cell.X, cell.Y, true, true);
            if (!self) return;
            RefreshInplaceEditor();
            Click();
            if (!self) return;
        } else {
            if (FOptions.Contains(goRangeSelectVz)) FGridState = gsSelectingVz;
            SetGridTimer(true, 60);
            if (Shift.Contains(ssShift) && FOptions.Contains(goRangeSelectVz)) SetAnchorCell(cell.X, cell.Y, true);
            else MoveCurrentCell(cell.X, cell.Y, true, true);
            if (!self) return;
        }
    } else if (Button == mbLeft && cell.X >= 0 && cell.Y >= 0) {
        if (FOptions.Contains(goRowMovingVz) && cell.X < FixedColCount() && cell.Y >= FixedRowCount() &&
            cell.Y < RowCount()) {
            int from = cell.Y, to = cell.Y;
            TRect r = CellRect(cell.X, cell.Y);
            FMoveFromCellOriginDistance = X - r.Left;
            const bool begins = BeginRowDrag(from, to, TPoint(X, Y));
            if (!self) return;
            if (begins) StartRowMoving(from);
        } else if (FOptions.Contains(goColMovingVz) && cell.Y < FixedRowCount() && cell.X >= FixedColCount() &&
                   cell.X < ColCount()) {
            int from = cell.X, to = cell.X;
            const bool begins = BeginColumnDrag(from, to, TPoint(X, Y));
            if (!self) return;
            if (begins) StartColMoving(from, X, Y);
        }
    }
    try {
        TCustomControlVz::MouseDown(Button, Shift, X, Y);
    } catch (...) {
        if (FGridState == gsColMovingVz || FGridState == gsRowMovingVz) HideMove();
        throw;
    }
}

void TCustomGridVz::MouseMove(TShiftState Shift, int X, int Y) {
    FMouseMovePos = TPoint(X, Y);
    switch (FGridState) {
    case gsColMovingVz:
    case gsRowMovingVz: FMoveTargetBehind = true; break;
    case gsColSizingVz:
    case gsRowSizingVz:
        DrawSizingLine();
        FSizingPos = (FGridState == gsRowSizingVz ? Y : X) + FSizingOfs;
        DrawSizingLine();
        break;
    case gsNormalVz: {
        UpdateHotTrackInfo(X, Y);
        // The sizing cursors over sizable lines.
        const TCursor want = GetCursorAt(TPoint(X, Y));
        if (want != Cursor()) SetCursor(want);
        break;
    }
    case gsSelectingVz: {
        TGridCoord c = MouseCoord(X, Y);
        const int loC = std::max(0, FixedColCount() - FrozenColCount()), loR = std::max(0, FixedRowCount() - FrozenRowCount());
        const int hiC = std::min(FixedColCount() + FHorzAxis->RolLastFullVisCel(), ColCount() - 1);
        const int hiR = std::min(FixedRowCount() + FVertAxis->RolLastFullVisCel(), RowCount() - 1);
        const bool colIn = c.X >= loC && c.X <= hiC, rowIn = c.Y >= loR && c.Y <= hiR;
        if (colIn && !rowIn) c.Y = FAnchorCell.Y;
        else if (!colIn && rowIn) c.X = FAnchorCell.X;
        else if (!colIn && !rowIn) break;
        if (c != FAnchorCell) {
            // Bringing a partly shown cell into view moves the view, whose notice may free the
            // grid (a window closed by it): the move ends there.
            const TWeakRef<TCustomGridVz> self(this);
            SetAnchorCell(c.X, c.Y, true);
            if (!self) return;
        }
        break;
    }
    default: break;
    }
    TCustomControlVz::MouseMove(Shift, X, Y);
}

void TCustomGridVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool counts = CanCellMouseClick(X, Y);
    // A handler of the release may free the grid (a window closed by it, a drop-down list whose
    // owner goes as it closes): the release ends there.
    const TWeakRef<TCustomGridVz> self(this);
    try {
        switch (FGridState) {
        case gsSelectingVz:
            MouseMove(Shift, X, Y);
            if (!self) return;
            SetGridTimer(false, 0);
            RefreshInplaceEditor();
            Click();
            if (!self) return;
            break;
        case gsColSizingVz:
        case gsRowSizingVz: {
            DrawSizingLine();
            if (FGridState == gsColSizingVz && UseRightToLeftAlignment()) FSizingPos = ClientWidth() - FSizingPos;
            const bool cols = FGridState == gsColSizingVz;
            int len = CalcSizingCelLen(cols ? FHorzAxis.get() : FVertAxis.get());
            FDrawenSizingPos1 = -1;
            if (len > 1) {
                if (cols) ApplyColSizing(FSizingIndex, len);
                else ApplyRowSizing(FSizingIndex, len);
                if (!self) return;
                UpdateDesigner();
            }
            break;
        }
        case gsColMovingVz:
        case gsRowMovingVz: {
            const bool rows = FGridState == gsRowMovingVz;
            // The target follows the pointer on the grid's timer; a release before the timer
            // caught up with the pointer drops where the pointer is, as long as it is inside the
            // view (beyond its edges the target is the one the scrolling reached).
            if (FMoveTargetBehind) {
                FMoveTargetBehind = false;
                TGridAxisDataVz* axis = rows ? FVertAxis.get() : FHorzAxis.get();
                int pos = rows ? Y : X;
                if (!rows && UseRightToLeftAlignment()) pos = ClientWidth() - pos;
                if (pos >= axis->FixedBoundary() && pos < axis->GridClientStop()) {
                    const TGridCoord c = MouseCoord(X, Y);
                    TPoint mp(X, Y);
                    UpdateMoveTarget(rows ? Y : X, rows ? c.Y : c.X, mp, FGridState, axis);
                    if (!self) return;
                    if (FGridState != (rows ? gsRowMovingVz : gsColMovingVz)) break;
                }
            }
            HideMove();
            SetGridTimer(false, 0);
            int from = FMoveFromIndex, to = FMoveToIndex;
            const bool ends = rows ? EndRowDrag(from, to, TPoint(X, Y)) : EndColumnDrag(from, to, TPoint(X, Y));
            if (!self) return;
            if (ends && from != to) {
                if (rows) MoveRow(from, to);
                else MoveColumn(from, to);
                if (!self) return;
                UpdateDesigner();
            }
            RefreshInplaceEditor();
            break;
        }
        default:
            SetGridTimer(false, 0);
            RefreshInplaceEditor();
            break;
        }
        TCustomControlVz::MouseUp(Button, Shift, X, Y);
        if (!self) return;
    } catch (...) {
        if (self && FGridState != gsNormalVz) {
            FGridState = gsNormalVz;
            Invalidate();
        }
        throw;
    }
    if (FGridState != gsNormalVz) {
        FGridState = gsNormalVz;
        Invalidate();
    }
    TGridCoord cell = MouseCoord(X, Y);
    if (counts && cell == FMouseDownCell && cell.X >= 0 && cell.Y >= 0) {
        TRect r = CellRect(cell.X, cell.Y);
        CellMouseClick(cell, Button, Shift, TPoint(X - r.Left, Y - r.Top), TPoint(X, Y));
    }
}

void TCustomGridVz::StepSelectionAnchor(int Directions) {
    TGridCoord a = FAnchorCell;
    if (Directions & 1) a.X = std::max(a.X - 1, FixedColCount());
    if (Directions & 2) a.X = std::min(a.X + 1, ColCount() - 1);
    if (Directions & 4) a.Y = std::max(a.Y - 1, FixedRowCount());
    if (Directions & 8) a.Y = std::min(a.Y + 1, RowCount() - 1);
    if (a != FAnchorCell) SetAnchorCell(a.X, a.Y, true);
}

void TCustomGridVz::SetGridTimer(bool Enabled, int Interval) {
    if (Enabled) FGridTimer->SetInterval(static_cast<unsigned>(std::max(1, Interval)));
    FGridTimer->SetEnabled(Enabled);
}

void TCustomGridVz::GridTimerEvent(TObject* Sender) {
    const TPoint p = FMouseMovePos;
    switch (FGridState) {
    case gsSelectingVz: {
        int d = 0;
        const int hFB = FHorzAxis->FixedBoundary(), hCS = FHorzAxis->ContraStart(), cw = ClientWidth();
        if (!UseRightToLeftAlignment()) {
            if (p.X < hFB) d |= 1;
            else if (p.X > hCS) d |= 2;
        } else {
            if (p.X < cw - hCS) d |= 2;
            else if (p.X > cw - hFB) d |= 1;
        }
        if (p.Y < FVertAxis->FixedBoundary()) d |= 4;
        else if (p.Y > FVertAxis->ContraStart()) d |= 8;
        if (d) StepSelectionAnchor(d);
        break;
    }
    case gsColMovingVz: {
        TPoint mp = p;
        const int oldLeft = LeftCol();
        const Int64 oldPos = FHorzAxis->RolStartVisPos();
        TGridCoord c = MouseCoord(p.X, p.Y);
        // The drag's handlers (a scroll, the check of the target) may free the grid: the tick
        // ends there.
        const TWeakRef<TCustomGridVz> self(this);
        FMoveTargetBehind = false;
        UpdateMoveTarget(p.X, c.X, mp, gsColMovingVz, FHorzAxis.get());
        if (!self || FGridState != gsColMovingVz) break;
        const bool scrolledForward = LeftCol() > oldLeft || FHorzAxis->RolStartVisPos() > oldPos;
        FMovedForwardThisTick = scrolledForward;
        AdjustColMovingTimer(p.X, FHorzAxis.get(), mp);
        break;
    }
    case gsRowMovingVz: {
        TPoint mp = p;
        TGridCoord c = MouseCoord(p.X, p.Y);
        FMoveTargetBehind = false;
        UpdateMoveTarget(p.Y, c.Y, mp, gsRowMovingVz, FVertAxis.get());
        break;
    }
    default: break;
    }
}

void TCustomGridVz::CancelMode() {
    try {
        switch (FGridState) {
        case gsSelectingVz: SetGridTimer(false, 0); break;
        case gsColSizingVz:
        case gsRowSizingVz:
            DrawSizingLine();
            FDrawenSizingPos1 = -1;
            break;
        case gsColMovingVz:
        case gsRowMovingVz:
            HideMove();
            SetGridTimer(false, 0);
            break;
        default: break;
        }
    } catch (...) {
        FGridState = gsNormalVz;
        Invalidate();
        throw;
    }
    FGridState = gsNormalVz;
    Invalidate();
}

TGridStateVz TCustomGridVz::GetGridStateAt(int X, int Y) {
    if (FGridState != gsNormalVz) return FGridState;
    TGridStateVz st;
    int i, p, o;
    DetectSizingAt(X, Y, st, i, p, o);
    return st;
}

TCursor TCustomGridVz::GetCursorAt(const TPoint& P) {
    switch (GetGridStateAt(P.X, P.Y)) {
    case gsRowSizingVz: return crVSplit;
    case gsColSizingVz: return crHSplit;
    default: return crDefault;
    }
}

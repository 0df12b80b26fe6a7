// The data-aware axis grid's in-cell controls: the place box of a cell (text area, edit buttons,
// cell buttons), painting a button into a cell, routing button clicks, the bar's system popup menu,
// and the hot tracking of link texts and images under the pointer.
#include "grid/axis/dbaxisgridvz.h"

#include "grid/axis/axisgridcentervz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/gridaxisvz.h"
#include "grid/base/picturevz.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"

#include <algorithm>

namespace {
// Styles without a case of their own are drawn as a drop-down button. PaintEditButton paints
// ebsGlyphVz itself and does not come here with it.
TDrawButtonControlStyleVz AxisButtonDrawStyle(TEditButtonStyleVz Style) {
    switch (Style) {
    case ebsEllipsisVz: return bcsEllipsisVz;
    case ebsUpDownVz: return bcsUpDownVz;
    case ebsPlusVz: return bcsPlusVz;
    case ebsMinusVz: return bcsMinusVz;
    case ebsAltDropDownVz: return bcsAltDropDownVz;
    case ebsAltUpDownVz: return bcsAltUpDownVz;
    default: return bcsDropDownVz;
    }
}
}  // namespace

// ---- place boxes -------------------------------------------------------------------------------

void TCustomDBAxisGridVz::FillCellPlaceBox(int Col, int Row, TAxisBarVz* Bar, TInCellPlaceBoxVz* Box) {
    TRect r(0, 0, ColWidths(Col), RowHeights(Row));
    if (LinesVisible(false)) r.Right -= GetVertLineWidth();
    if (LinesVisible(true)) r.Bottom -= GetHorzLineWidth();
    BuildCellPlaceBox(Col, Row, r, Bar, Box);
}

// Lays the cell out in two passes: first every visible button is added at x = 0 to learn the total
// width, then the text area gets what is left and the buttons are moved to their places. Child 0
// is always the text area; after it come the main edit button, the additional edit buttons and the
// cell buttons. The positions do not follow that order, since left cell buttons stand before the
// text.
void TCustomDBAxisGridVz::BuildCellPlaceBox(int Col, int Row, const TRect& ARect, TAxisBarVz* Bar,
                                            TInCellPlaceBoxVz* Box) {
    Box->Clear();
    Box->SetAreaRect(ARect);
    // Without a bar the box keeps its area but has no children, which is how CellPlaceBox
    // recognises a cell that was not laid out for a bar.
    if (!Bar) return;
    // A flat grid without themes needs an extra pixel for the separator that PaintEditButton puts
    // beside a button.
    const int flatX = Flat() && !ThemesEnabledVz() ? 1 : 0;
    TRect r = ARect;
    if (IsCellDraw3D(Col, Row, TGridDrawState())) r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    // With flatX at 1, a button with Width 20 takes 22 px, and one without a width of its own
    // takes the grid's button width plus 1.
    auto width = [&](TEditButtonVz* B) { return B->Width() >= 1 ? B->Width() + 2 * flatX : FInplaceEditorButtonWidth + flatX; };
    // A bar without a positive height uses the grid's, and the button never reaches below the
    // cell.
    const int h = std::min(Bar->GetInplaceEditorButtonHeight() > 0 ? Bar->GetInplaceEditorButtonHeight()
                                                                      : FInplaceEditorButtonHeight,
                           r.Bottom);
    TInCellPlaceBoxVz* text = Box->AddChild();
    int total = 0, leftTotal = 0;
    auto add = [&](TEditButtonVz* B, int W) {
        TInCellPlaceBoxVz* c = Box->AddChild();
        c->SetControl(B);
        // The client rectangle is the button itself, at most h high. The area rectangle is the
        // strip it occupies over the full height of the cell.
        c->SetCtrlClientRect(TRect(0, 0, W, h));
        c->SetAreaRect(TRect(0, 0, W, r.Bottom));
        total += W;
    };
    // This test governs the edit buttons only; the cell buttons below are added whatever it
    // answers.
    if (Bar->IsEditButtonDrawn(Col, Row)) {
        if (Bar->EditButton()->Visible()) add(Bar->EditButton(), Bar->GetMainEditButtonWidth());
        for (int i = 0; i < Bar->EditButtons()->Count(); ++i) {
            TEditButtonVz* b = Bar->EditButtons()->Items(i);
            if (b->Visible()) add(b, width(b));
        }
    }
    for (int i = 0; i < Bar->CellButtons()->Count(); ++i) {
        TCellButtonVz* b = Bar->CellButtons()->Items(i);
        if (!b->Visible()) continue;
        add(b, width(b));
        if (b->HorzPlacement() == ebhpLeftVz) leftTotal += width(b);
    }
    // From x = 0: the left cell buttons, the text area, the edit buttons, the right cell buttons.
    TRect t = r;
    // In a cell 100 wide with a left cell button of 20 and an edit button of 17, total is 37 and
    // leftTotal 20. The text area is first 0 to 63, then 20 to 83 after the offset, and the edit
    // button takes 83 to 100. When the buttons need more than the cell has, the text area is empty
    // and the buttons run past the right edge.
    t.Right = std::max(r.Left, r.Right - total);
    t.Offset(leftTotal, 0);
    text->SetCtrlClientRect(t);
    text->SetAreaRect(t);
    auto isLeft = [](TInCellPlaceBoxVz* C) {
        auto* b = dynamic_cast<TCellButtonVz*>(C->Control());
        return b && b->HorzPlacement() == ebhpLeftVz;
    };
    auto place = [&](int& X, TInCellPlaceBoxVz* C) {
        TRect cr = C->CtrlClientRect(), ar = C->AreaRect();
        cr.Offset(X, 0);
        ar.Offset(X, 0);
        C->SetCtrlClientRect(cr);
        C->SetAreaRect(ar);
        X += cr.Width();
    };
    int x = 0;
    // Starts at 1 to pass over the text area, which already has its place.
    for (int i = 1; i < Box->ChildCount(); ++i)
        if (isLeft(Box->ChildItems(i))) place(x, Box->ChildItems(i));
    // The edit buttons and then the right cell buttons share this running x, so the order of the
    // next two loops decides their order on screen.
    x = t.Right;
    for (int i = 1; i < Box->ChildCount(); ++i)
        if (!dynamic_cast<TCellButtonVz*>(Box->ChildItems(i)->Control())) place(x, Box->ChildItems(i));
    for (int i = 1; i < Box->ChildCount(); ++i)
        if (dynamic_cast<TCellButtonVz*>(Box->ChildItems(i)->Control()) && !isLeft(Box->ChildItems(i)))
            place(x, Box->ChildItems(i));
}

void TCustomDBAxisGridVz::UpdatePlaceBoxListForCell(int, int, TInCellPlaceBoxVz*) {
    // The base grid has no way to fill this list and raises an exception when called; a derived
    // grid has to override it.
    throw Exception(u"Realize TCustomDBAxisGridVz.UpdatePlaceBoxListForCell in an inherited class"_S);
}

namespace {
// The cell is on screen on this axis: fixed, a visible rolling cell, or a contra cell.
bool PlaceBoxCellShown(TGridAxisDataVz* Axis, int Index) {
    const int f = Axis->FixedCelCount(), n = Axis->CelCount();
    if (Index < 0) return false;
    if (Index < f) return true;
    // The rolling positions count from the first cell after the fixed ones. With 2 fixed cells, 10
    // cells in all and rolling cells 3 to 5 visible, the indexes 5 to 7 are shown, and contra
    // cells begin at 10.
    if (Index < n) return Index >= f + Axis->RolStartVisCel() && Index <= f + Axis->RolLastVisCel();
    return Index < n + Axis->ContraCelCount();
}
}  // namespace

TInCellPlaceBoxVz* TCustomDBAxisGridVz::GetCellPlaceBox(int Col, int Row) {
    // Off the screen a cell would map onto another cell's place in the buffer.
    if (!PlaceBoxCellShown(HorzAxis(), Col) || !PlaceBoxCellShown(VertAxis(), Row)) return nullptr;
    // The buffer is validated before the cell is mapped into it, because scrolling invalidates the
    // place boxes.
    FCellPlaceBoxVisibleList->ValidateBuffer();
    const TGridCoord p = FCellPlaceBoxVisibleList->GridToPlaceBoxArrayCoord(TGridCoord{Col, Row});
    return FCellPlaceBoxVisibleList->GetPlaceBox(p.X, p.Y);
}

// Gives the buffered box only when its size is exactly the one asked for, and otherwise lays the
// cell out in FSparePlaceBox. That spare box is shared by both overloads and overwritten by the
// next call that needs it, so use the result before asking for another cell.
TInCellPlaceBoxVz* TCustomDBAxisGridVz::CellPlaceBox(int Col, int Row, TAxisBarVz* Bar, const TSize& Size) {
    TInCellPlaceBoxVz* box = GetCellPlaceBox(Col, Row);
    // A box without children was not laid out for a bar (a title, a row of another kind).
    if (box && box->ChildCount() > 0 && box->AreaRect().Width() == Size.cx && box->AreaRect().Height() == Size.cy)
        return box;
    BuildCellPlaceBox(Col, Row, TRect(0, 0, Size.cx, Size.cy), Bar, FSparePlaceBox);
    return FSparePlaceBox;
}

TInCellPlaceBoxVz* TCustomDBAxisGridVz::CellPlaceBox(int Col, int Row, TAxisBarVz* Bar) {
    TInCellPlaceBoxVz* box = GetCellPlaceBox(Col, Row);
    // This overload accepts a buffered box of any size, because the caller has no size of its own
    // to compare.
    if (box && box->ChildCount() > 0) return box;
    FillCellPlaceBox(Col, Row, Bar, FSparePlaceBox);
    return FSparePlaceBox;
}

// X and Y count from the cell's top left corner. A point over the text area gives null, as does
// one under a button that is lower than the cell, because the test uses the client rectangle and
// not the area.
TInCellPlaceBoxVz* TCustomDBAxisGridVz::GetInCellControlAtPos(int Col, int Row, TAxisBarVz* Bar, int X, int Y) {
    if (Col < 0 || Row < 0 || !Bar) return nullptr;
    TInCellPlaceBoxVz* box = CellPlaceBox(Col, Row, Bar);
    for (int i = 0; i < box->ChildCount(); ++i) {
        TInCellPlaceBoxVz* c = box->ChildItems(i);
        if (c->Control() && c->CtrlClientRect().Contains(TPoint(X, Y))) return c;
    }
    return nullptr;
}

TEditButtonVz* TCustomDBAxisGridVz::GetInCellButtonAtPos(int Col, int Row, TAxisBarVz* Bar, int X, int Y) {
    TInCellPlaceBoxVz* c = GetInCellControlAtPos(Col, Row, Bar, X, Y);
    return c ? dynamic_cast<TEditButtonVz*>(c->Control()) : nullptr;
}

// ---- buttons -----------------------------------------------------------------------------------

void TCustomDBAxisGridVz::DoEditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

void TCustomDBAxisGridVz::EditButtonDefaultAction(TAxisBarVz* Bar, TEditButtonVz* Button,
                                                  TEditButtonControlVz* Control, bool IsMouseDown, bool& Handled) {
    GetDBAxisGridVzCenter()->EditButtonDefaultAction(this, Bar, Button, Control, IsMouseDown, Handled);
}


// The result says whether there is a routine, not whether something was written: it is true as
// well when the dialog is cancelled, the record has changed or the bar may not be modified.
bool TCustomDBAxisGridVz::EditTextWithRoutine(TAxisBarVz* Bar, TField* Field) {
    TEditMemoRoutineVz& routine = EditMemoRoutine();
    if (!routine) return false;
    // Text still being typed is in the editor and not yet in the field, so the dialog starts from
    // the editor when it is open on this bar.
    const bool withEditor = InplaceEditor() && IsEditorVisible() && SelectedBar() == Bar;
    String text = withEditor ? InplaceEditor()->Text() : Bar->DisplayText();
    // Taken before the routine runs, so that StillCurrent can tell afterwards whether the grid
    // still stands where the dialog was opened.
    const TModalEditRecordVz record(this, Bar, Field);
    // The last argument tells the routine that the text is read-only. If the routine declines or
    // the record is no longer current, the changed text is dropped.
    if (!routine(text, TRect(), !Bar->CanModify(false)) || !record.StillCurrent()) return true;
    // The editor may have moved to another bar meanwhile: the text is the field's, not the editor's.
    if (withEditor && InplaceEditor() && IsEditorVisible() && SelectedBar() == Bar) {
        if (!Bar->CanModify(true)) return true;
        FDataLink->Edit();
        // The editor and the grid's EditText are given the same text before UpdateText and
        // UpdateData run, so that they do not work with two different values.
        InplaceEditor()->SetText(text);
        EditText() = text;
        FDataLink->SetModified();
        UpdateText();
        UpdateData();
        return true;
    }
    // A text the field refuses takes back the edit begun for it and leaves nothing pending.
    TBarWriteScopeVz scope(FDataLink->DataSet(), FDataLink, this);
    // The scope above is opened before this test and before Edit, so it sees the data set as it
    // was ahead of both.
    if (!Bar->CanModify(true)) return true;
    try {
        FDataLink->Edit();
        Field->SetText(text);
    } catch (...) {
        scope.TakeBack();
        throw;
    }
    return true;
}

// Follows the pattern of EditTextWithRoutine, with the same meaning of the result, but has no
// editor case to deal with.
bool TCustomDBAxisGridVz::EditPictureWithRoutine(TAxisBarVz* Bar, TField* Field) {
    TEditPictureRoutineVz& routine = EditPictureRoutine();
    if (!routine) return false;
    TOwned<TPicture> picture = NewOwned<TPicture>();
    // The routine works on a picture owned by this call, so a cancelled dialog leaves the field
    // untouched.
    AssignPictureFromFieldVz(Field, picture.get());
    const TModalEditRecordVz record(this, Bar, Field);
    if (!routine(picture.get()) || !record.StillCurrent()) return true;
    // A picture the field refuses takes back the edit begun for it and leaves nothing pending.
    TBarWriteScopeVz scope(FDataLink->DataSet(), FDataLink, this);
    // A picture is no text: the bar's text editing does not decide whether it may be written.
    if (!Bar->CanModifyValue(true)) return true;
    try {
        AssignGraphicToFieldVz(picture->Graphic(), Field);
    } catch (...) {
        scope.TakeBack();
        throw;
    }
    return true;
}

void TCustomDBAxisGridVz::FormSystemPopupMenuForBar(TAxisBarVz* Bar, TPopupMenu* Menu) {
    GetDBAxisGridVzCenter()->FormSystemPopupMenuForColumn(this, Bar, Menu);
}

// Everything is painted through target, which is the canvas itself or, for a transparent button, a
// cached bitmap that is blended onto the canvas at the end. ARect is passed by value because it is
// shifted, converted and narrowed on the way.
void TCustomDBAxisGridVz::PaintEditButton(TAxisBarVz* Bar, TCanvas* ACanvas, TEditButtonStyleVz Style, TRect ARect,
                                          const TRect& MasterRect, int DownButton, bool Hot, bool AFlat, bool Enabled,
                                          TColor BackColor, TBitmap* Glyph, int Transparency,
                                          TCustomImageList* ImageList, int ImageIndex, bool ButtonBack) {
    HDC dc = ACanvas->Handle();
    if (!dc) return;
    // The shift is made in the canvas's own coordinates, so it has to come before the unmirroring
    // below.
    if (UseRightToLeftAlignment()) ARect.Offset(-1, 0);
    TRect master = MasterRect;
    // A mirrored canvas would mirror the button's image: the button is painted unmirrored where it shows.
    const bool mirrored = dc->Mirrored();
    TDeviceContext::TMapping mapping;
    if (mirrored) {
        // Both rectangles go to device coordinates under the old mapping and come back under the
        // new one, which keeps them on the same pixels. Converting after Unmirror would lose the
        // place.
        const TRect a = dc->LPtoDP(ARect), m = dc->LPtoDP(master);
        mapping = dc->Unmirror();
        ARect = dc->DPtoLP(a);
        master = dc->DPtoLP(m);
    }
    // Declared outside the try so that the handler at the end can release the bitmap when painting
    // fails.
    TCacheAlphaBitmapVz* alpha = nullptr;
    std::unique_ptr<TRegion> clip;
    try {
        TCanvas* target = ACanvas;
        TRect area;
        IntersectRect(area, ARect, master);
        // The bitmap begins at 0, 0, so parts left of or above that are cut off. An area that ends
        // up empty is not blended, and painting goes straight to the canvas.
        area.Left = std::max(area.Left, 0);
        area.Top = std::max(area.Top, 0);
        if (Transparency > 0 && !area.IsEmpty()) {
            // The background goes on the real canvas first, because the image taken below is to
            // contain it.
            if (BackColor != clNone) {
                ACanvas->Brush()->SetColor(BackColor);
                ACanvas->FillRect(area);
            }
            // The bitmap reaches at least to the area's right and bottom, so the same coordinates
            // serve on both canvases and nothing has to be translated.
            alpha = GetCacheAlphaBitmapVz(std::max(ClientWidth(), area.Right), std::max(ClientHeight(), area.Bottom));
            alpha->Capture();
            // The bitmap starts as the cell shows there, so what the button leaves unpainted blends
            // into itself.
            const QImage under = dc->GrabImage(area);
            HDC adc = alpha->Canvas()->Handle();
            // If the canvas cannot give its image, the background colour stands in for it, or the
            // grid's colour when there is none.
            if (!under.isNull()) adc->StretchBlt(area, under, TRect(0, 0, under.width(), under.height()));
            else {
                alpha->Canvas()->Brush()->SetColor(BackColor != clNone ? BackColor : Color());
                alpha->Canvas()->FillRect(area);
            }
            target = alpha->Canvas();
        }
        const bool inside = ARect.Left >= master.Left && ARect.Top >= master.Top && ARect.Right <= master.Right &&
                            ARect.Bottom <= master.Bottom;
        // Clipping is needed only when the button sticks out of the master rectangle. It is set on
        // target, so it must also be taken off target before the bitmap is blended.
        if (!inside) clip = IntersectCanvasClipRectVz(target, master);
        if (AFlat && !ThemesEnabledVz()) {
            // The separator between the text and the button.
            const bool rtlBar = Bar && Bar->UseRightToLeftAlignment();
            const TRect sep = rtlBar ? TRect(ARect.Right - 1, ARect.Top, ARect.Right, ARect.Bottom)
                                     : TRect(ARect.Left, ARect.Top, ARect.Left + 1, ARect.Bottom);
            // A button that is neither hot nor given a background leaves the separator's pixels as
            // they are.
            if (Hot || BackColor != clNone) {
                target->Brush()->SetColor(Hot ? clBtnFace : BackColor);
                target->FrameRect(sep);
            }
            // The button gives up this pixel whether or not the separator was painted: 83 to 100
            // becomes 84 to 100, or 83 to 99 for a right-to-left bar. BuildCellPlaceBox adds to
            // the widths for it.
            if (rtlBar) ARect.Right -= 1;
            else ARect.Left += 1;
        }
        if (Style == ebsGlyphVz) {
            const bool pressed = DownButton != 0;
            if (ButtonBack) {
                // A flat button at rest without themes gets a plain face inside a one-pixel frame
                // of the background colour. The other cases go through DrawButtonFaceVz, which is
                // told of the hot and pressed states.
                if (AFlat && !ThemesEnabledVz() && !Hot) {
                    if (BackColor != clNone) {
                        target->Brush()->SetColor(BackColor);
                        target->FrameRect(ARect);
                    }
                    target->Brush()->SetColor(clBtnFace);
                    target->FillRect(TRect(ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1));
                } else
                    DrawButtonFaceVz(target, ARect, clBtnFace, Enabled, Hot, AFlat, pressed);
            } else if (BackColor != clNone) {
                target->Brush()->SetColor(BackColor);
                target->FillRect(ARect);
            }
            // An image list with an index of 0 or more wins over the bitmap; the two are never
            // drawn together. With neither of them only the background is painted.
            TBitmap* glyph = ImageList && ImageIndex >= 0 ? nullptr : Glyph;
            TCustomImageList* images = ImageList && ImageIndex >= 0 ? ImageList : nullptr;
            if (images || (glyph && !glyph->Empty()))
                DrawClippedImageVz(images, glyph, target, ARect, ImageIndex, pressed ? 1 : 0, pressed ? 1 : 0, taCenter,
                                   ARect, 1.0, Enabled);
        } else
            PaintEditButtonVz(target, ARect, BackColor, AxisButtonDrawStyle(Style), DownButton, AFlat, Hot, Enabled,
                              cbUnchecked, 1.0, ButtonBack);
        if (!inside) RestoreCanvasClipRgnVz(target, clip);
        if (alpha) {
            const QImage img = alpha->Image();
            // Transparency is a percentage and turns into an opacity of up to 255: 30 gives 70 *
            // 2.55, cut to 178, and 100 gives 0, which leaves the cell as it was.
            dc->AlphaBlend(area, img, area, static_cast<int>((100 - std::clamp(Transparency, 0, 100)) * 2.55));
            alpha->Release();
        }
    } catch (...) {
        // The shared bitmap and the canvas mapping outlive this call, so both are put back before
        // the exception goes on.
        if (alpha) alpha->Release();
        if (mirrored) dc->SetMapping(mapping);
        throw;
    }
    if (mirrored) dc->SetMapping(mapping);
}

// ARect is in the grid's client coordinates. The pointer is known relative to the hot cell, so it
// is moved by that cell's corner first; for a cell other than the hot one the answer is false.
bool TCustomDBAxisGridVz::IsMouseInRect(const TGridCoord& Cell, const TRect& ARect) {
    if (Cell.X < 0 || Cell.Y < 0 || HotTrackCell() != Cell) return false;
    const TRect cr = CellRect(Cell.X, Cell.Y);
    const TPoint p(cr.Left + HotTrackInCellPos().X, cr.Top + HotTrackInCellPos().Y);
    return ARect.Contains(p);
}

// The rectangle is relative to the cell, not to the grid. ButtonRect is left unchanged when the
// result is false, for example for a button that is not visible.
bool TCustomDBAxisGridVz::CellButtonRect(const TGridCoord& Cell, TCellButtonVz* Button, TRect& ButtonRect) {
    TAxisBarVz* bar = GetCellAxisBar(Cell.X, Cell.Y);
    if (!bar || !Button) return false;
    TInCellPlaceBoxVz* c = CellPlaceBox(Cell.X, Cell.Y, bar)->FindChildBoxByControl(Button);
    if (c) ButtonRect = c->CtrlClientRect();
    return c != nullptr;
}

bool TCustomDBAxisGridVz::CloseUpMessagePending(TObject* InCellControl) {
    if (!HandleAllocated()) return false;
    TMsg m;
    // The message is looked at and left in the queue. Only the first WM_USER found for this window
    // is compared, and it must carry both the grid's handle and this very control.
    if (!PeekMessage(m, Handle(), WM_USER, WM_USER, PM_NOREMOVE)) return false;
    return m.wParam == reinterpret_cast<WPARAM>(Handle()) && m.lParam == reinterpret_cast<LPARAM>(InCellControl);
}

void TCustomDBAxisGridVz::ShowCellButtonDropDownForm(TCellButtonVz* Button, const TCellButtonMouseParamsVz& Params,
                                                     bool& Handled) {
    auto* p = dynamic_cast<TAxisBarDropDownFormCallParamsVz*>(Button ? Button->DropDownFormParams() : nullptr);
    TAxisBarVz* bar = Button ? Button->AxisBar() : nullptr;
    // With neither a form nor a class name to make one from there is nothing to open, and Handled
    // stays as the caller set it.
    if (!p || !bar || (!p->DropDownForm() && p->DropDownFormClassName().isEmpty())) return;
    TRect screen = Params.CellRect;
    const TPoint tl = ClientToScreen(TPoint(screen.Left, screen.Top));
    // Moves the rectangle without changing its size: a cell at 40, 60 whose corner is at 140, 260
    // on the screen is shifted by 100, 200.
    screen.Offset(tl.X - screen.Left, tl.Y - screen.Top);
    // An in-cell button has no edit control behind it, so the field, the data link and the cell's
    // screen rectangle are given directly. The callbacks and control references are cleared so
    // that none from an earlier use of these parameters remain.
    p->FEditButtonControl = nullptr;
    p->FEditButton = Button;
    p->FDataLink = FDataLink;
    p->FField = bar->Field();
    p->FOnGetActualDropDownFormProc = {};
    p->FOnGetVarValueProc = {};
    p->FOnSetVarValueProc = {};
    p->FEditControl = nullptr;
    p->FEditControlScreenRect = screen;
    p->SetInCell(Params.Cell);
    p->CheckShowDropDownForm(Handled);
}

// ---- the edit-buttons box of the current cell -------------------------------------------------

TEditButtonsBoxVz* TCustomDBAxisGridVz::GetEditButtonsBox() {
    // The box is made once and then moved from cell to cell. Its handlers therefore look up the
    // bar and the button when an event arrives instead of remembering them.
    if (!FEditButtonsBox) {
        FEditButtonsBox = New<TEditButtonsBoxVz>(this);
        FEditButtonsBox->SetVisible(false);
        FEditButtonsBox->SetBounds(0, 0, 0, 0);
        FEditButtonsBox->OnCreateEditButtonControl = [this] {
            TEditButtonControlVz* c = nullptr;
            CreateEditButtonControl(c);
            return c;
        };
        // The box's controls stand for the buttons of the current cell's bar; a control whose
        // button that bar no longer has runs nothing.
        FEditButtonsBox->OnDown =
            BoundTo(this, [this](TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
                TAxisBarVz* bar = EditButtonsBoxBar();
                if (TEditButtonVz* b = EditButtonsBoxButton(bar, Sender))
                    bar->CellEditButtonDown(b, dynamic_cast<TEditButtonControlVz*>(Sender), TopButton, AutoRepeat,
                                            Handled);
            });
        FEditButtonsBox->OnClick = BoundTo(this, [this](TObject* Sender) {
            TAxisBarVz* bar = EditButtonsBoxBar();
            if (TEditButtonVz* b = EditButtonsBoxButton(bar, Sender))
                bar->CellEditButtonClick(b, dynamic_cast<TEditButtonControlVz*>(Sender));
        });
        FEditButtonsBox->OnMouseMove = BoundTo(this, [this](TObject* Sender, TShiftState Shift, int X, int Y) {
            TAxisBarVz* bar = EditButtonsBoxBar();
            if (EditButtonsBoxButton(bar, Sender))
                bar->CellEditButtonMouseMove(dynamic_cast<TEditButtonControlVz*>(Sender), Shift, X, Y);
        });
        FEditButtonsBox->OnMouseUp =
            BoundTo(this, [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
                TAxisBarVz* bar = EditButtonsBoxBar();
                if (EditButtonsBoxButton(bar, Sender))
                    bar->CellEditButtonMouseUp(dynamic_cast<TEditButtonControlVz*>(Sender), Button, Shift, X, Y);
            });
        // The box joins the grid last, when it is already hidden, without size and fully wired.
        FEditButtonsBox->SetParent(this);
    }
    return FEditButtonsBox;
}

// Null means that the selected index is outside the bars or that the bar does not use in-cell edit
// buttons. EditButtonsBoxButton accepts that null and finds no button.
TAxisBarVz* TCustomDBAxisGridVz::EditButtonsBoxBar() {
    const int index = SelectedIndex();
    TAxisBarVz* bar = index >= 0 && index < FAxisBars->Count() ? FAxisBars->AxisBar(index) : nullptr;
    return bar && bar->UseInCellEditButtons() ? bar : nullptr;
}

TEditButtonVz* TCustomDBAxisGridVz::EditButtonsBoxButton(TAxisBarVz* Bar, TObject* Control) {
    const int i = Bar && FEditButtonsBox ? FEditButtonsBox->IndexOfControl(Control) : -1;
    TEditButtonVz* b = i >= 0 ? FEditButtonsBox->Entry(i).EditButton : nullptr;
    // Entry 0 is the main button, entry i + 1 additional button i (as LayoutEditButtonsBox fills
    // them); an emptied entry, or one of another bar, is no button of this one.
    if (!b) return nullptr;
    if (i == 0) return b == Bar->EditButton() ? b : nullptr;
    // The control at index 2 must stand for additional button 1. If the bar has only one such
    // button left, the count test fails and keeps Items from being asked for an index that is
    // gone.
    return i - 1 < Bar->EditButtons()->Count() && Bar->EditButtons()->Items(i - 1) == b ? b : nullptr;
}

bool TCustomDBAxisGridVz::IsEditButtonsBoxVisible() { return FEditButtonsBox && FEditButtonsBox->Visible(); }

void TCustomDBAxisGridVz::HideEditButtonsBox() {
    if (IsEditButtonsBoxVisible()) FEditButtonsBox->SetVisible(false);
}

// Emptied, the box keeps its controls (one of them may be running the press that led here) but
// none of them stands for a button any more.
void TCustomDBAxisGridVz::ReleaseEditButtonsBox() {
    if (!FEditButtonsBox) return;
    FEditButtonsBox->SetVisible(false);
    for (int i = 0; i < FEditButtonsBox->ButtonsCount(); ++i) {
        TEditButtonControlLineRec& r = FEditButtonsBox->Entry(i);
        r.EditButton = nullptr;
        // The control stays alive, so it must also let go of the button images it was given from
        // outside. An entry may have no control yet.
        if (r.EditButtonControl) r.EditButtonControl->SetExternalEditButtonImages(nullptr);
    }
}

void TCustomDBAxisGridVz::CreateEditButtonControl(TEditButtonControlVz*& Control) {
    Control = New<TEditButtonControlVz>(this);
    Control->SetControlStyle(Control->ControlStyle() + TControlStyle{csReplicatable});
    Control->SetBounds(0, 0, 10, 17);
    Control->SetVisible(true);
    Control->SetTransparent(false);
}

void TCustomDBAxisGridVz::UpdateEditButtonsBox() {
    const int index = SelectedIndex();
    TAxisBarVz* bar = index >= 0 && index < FAxisBars->Count() ? FAxisBars->AxisBar(index) : nullptr;
    // Every way out without a place for the box hides it. The box is created only at the end, so a
    // grid that never needs one does not get one.
    if (!bar || !bar->UseInCellEditButtons() || Col() < 0 || Row() < 0) {
        HideEditButtonsBox();
        return;
    }
    const TRect cell = CellRect(Col(), Row());
    if (cell.IsEmpty()) {
        HideEditButtonsBox();
        return;
    }
    TRect box;
    bar->CalcEditButtonsBoxRect(cell, box);
    bar->PlaceEditButtonsBox(GetEditButtonsBox(), box);
}

void TCustomDBAxisGridVz::CurrentCellMoved(const TGridCoord& OldCurrent) {
    TCustomGridVz::CurrentCellMoved(OldCurrent);
    // Comes after the inherited call, since the box is placed from the column and row that are
    // current by then.
    UpdateEditButtonsBox();
}

void TCustomDBAxisGridVz::StartVisPosChanged(Int64 OldHorzPos, Int64 OldVertPos) {
    // The buffered boxes belong to cells at their old screen positions, so they are dropped before
    // the inherited code handles the scroll. The edit-buttons box follows afterwards, when the
    // cell's new rectangle can be asked for.
    InvalidatePlaceBoxes();
    TCustomGridVz::StartVisPosChanged(OldHorzPos, OldVertPos);
    UpdateEditButtonsBox();
}

// ---- link hot-tracking -------------------------------------------------------------------------

void TCustomDBAxisGridVz::UpdateHotTrackInfo(int X, int Y) {
    // The cell and the index are remembered before the inherited call moves the hot cell and
    // before measuring resets the index; both are compared further down.
    const TGridCoord old = HotTrackCell();
    const int oldIndex = FMousePointInCellTextBoundIndex;
    TCustomGridVz::UpdateHotTrackInfo(X, Y);
    const TGridCoord cell = HotTrackCell();
    // A cell repainted under the pointer (a new value, a new width) is measured again as well.
    const bool remeasure = cell != old || FMouseCellTextBoundsObsolete;
    if (remeasure) {
        FMouseCellTextBounds.clear();
        FMouseCellTextBoundsObsolete = false;
        if (cell.X >= 0 && cell.Y >= 0) UpdateCellTextBoundsAtPos(cell.X, cell.Y);
    }
    // Runs only while the pointer stays inside one cell. Going from one button to another, or off
    // a button, repaints the cell so that the hot look follows.
    if (cell == old && cell.X >= 0 && cell.Y >= 0 && FHotTrackAxisBar) {
        const TRect r = CellRect(cell.X, cell.Y);
        TEditButtonVz* b = GetInCellButtonAtPos(cell.X, cell.Y, FHotTrackAxisBar, X - r.Left, Y - r.Top);
        if (b != FHotTrackInCellControl) RepaintCell(cell.X, cell.Y);
        FHotTrackInCellControl = b;
    }
    const int i = CellTextBoundIndexAtPos(cell.X, cell.Y, X, Y);
    // Measuring again forgets the index: the cell may still show the link drawn for the old one.
    if (i != FMousePointInCellTextBoundIndex || (cell == old && i != oldIndex)) {
        FMousePointInCellTextBoundIndex = i;
        if (cell.X >= 0 && cell.Y >= 0) RepaintCell(cell.X, cell.Y);
    }
}

void TCustomDBAxisGridVz::UpdateCellTextBoundsAtPos(int, int) {
    throw Exception(u" UpdateCellTextBoundsAtPos must be realized in the inherited class."_S);
}

void TCustomDBAxisGridVz::UpdateCellTextBounds(int Col, int Row, TAxisBarVz* Bar) {
    // The bar is kept for the link and button tests made later for this cell.
    FHotTrackAxisBar = Bar;
    CalcCellTextBounds(TSize(ColWidths(Col), RowHeights(Row)), Bar);
}

// Leaves rectangles relative to the cell: one for the text or for the image alone, or two when
// both are shown, with the image at index 0 and the text at index 1. IsHotTrackTextLink and
// IsHotTrackImageLink depend on that order.
void TCustomDBAxisGridVz::CalcCellTextBounds(const TSize& CellSize, TAxisBarVz* Bar) {
    FMouseCellTextBounds.clear();
    FMouseCellTextBoundsObsolete = false;
    FMousePointInCellTextBoundIndex = -1;
    // With the list empty and the index at -1, neither link test can succeed, so the link flags
    // need no reset.
    if (!Bar) return;
    TSize content;
    const bool imagesOnly = Bar->ImageList() && !Bar->ShowImageAndText();
    TAlignment al = Bar->Alignment();
    if (imagesOnly) {
        content = TSize(Bar->ImageList()->Width(), Bar->ImageList()->Height());
        // An image shown alone is centred whatever alignment the bar has.
        al = taCenter;
    } else {
        TCanvas* measure = AxisGridCanvas();
        measure->Font()->Assign(Bar->Font());
        // Without active data there is no text to read, and an empty one is measured.
        const String text = FDataLink->Active() ? Bar->GetTextValue(true) : String();
        content = measure->TextExtent(text);
    }
    int lm = Bar->GetCellEditorLeftMargin();
    if (Bar->ImageList() && Bar->ShowImageAndText()) {
        // Where the cell paints them: the image centred in an area 4 px wider than it at the left
        // of the text area, the text starting 1 px right of that area.
        const int w = Bar->ImageList()->Width(), h = Bar->ImageList()->Height();
        // With a left margin of 2, an image of 16 by 16 and a cell 20 high, the image is at 4 to
        // 20 across and 2 to 18 down, and the text starts at 23. An image higher than the cell
        // starts at its top.
        const int x = lm + 2, y = (CellSize.cy - h) / 2;
        FMouseCellTextBounds.push_back(TRect(x, std::max(y, 0), x + w, std::max(y, 0) + h));
        lm += w + 4 + 1;
    }
    TRect b(lm, 0, lm + content.cx, content.cy);
    TRect area(lm, 0, CellSize.cx - Bar->GetCellEditorRightMargin() - Bar->EditButtonsWidth(), CellSize.cy);
    if (al == taLeftJustify) {
        b.Offset(2, 2);
        area.Left += 2;
        area.Top += 2;
        TRect clipped;
        // The text is cut at the edit buttons and the right margin, so the part of a long text
        // that does not show there does not act as a link.
        IntersectRect(clipped, b, area);
        b = clipped;
    } else if (al == taRightJustify) {
        area.Right -= 2;
        area.Top += 2;
        // In a cell 100 wide without margins or buttons, area.Right is 98 and a text of 30 lies at
        // 66 to 96.
        b.Offset(area.Right - 2 - b.Right, 2);
    } else {
        area.Top += 2;
        area.Right -= 2;
        // With the same numbers the area is 98 wide, the space at the left is (98 - 30) / 2 = 34,
        // and the text lies at 34 to 64.
        b.Offset(area.Left + (area.Width() - b.Width()) / 2 - b.Left, 0);
    }
    // The bar's vertical layout replaces the offset given above: a text 14 high in a cell of 20
    // gets its top at 6 for the bottom layout and at 3 for the centre one. It moves only the text
    // or lone image, not an image shown beside text.
    if (Bar->Layout() == tlBottom) b.Offset(0, CellSize.cy - b.Bottom);
    else if (Bar->Layout() == tlCenter) b.Offset(0, (CellSize.cy - b.Height()) / 2 - b.Top);
    FMouseCellTextBounds.push_back(b);
    // The link wishes are stored together with the rectangles, so both describe the same measured
    // cell.
    FCellDataWantAsLink = Bar->GetCellDataIsLink();
    FCellImageWantAsLink = Bar->GetCellImageIsLink();
}

int TCustomDBAxisGridVz::CellTextBoundIndexAtPos(int Col, int Row, int X, int Y) {
    // The rectangles belong to the hot cell alone; for another cell they would give false hits.
    if (TGridCoord{Col, Row} != HotTrackCell() || Col < 0 || Row < 0) return -1;
    const TRect r = CellRect(Col, Row);
    const TPoint p(X - r.Left, Y - r.Top);
    for (size_t i = 0; i < FMouseCellTextBounds.size(); ++i)
        if (FMouseCellTextBounds[i].Contains(p)) return static_cast<int>(i);
    return -1;
}

bool TCustomDBAxisGridVz::IsHotTrackTextLink() {
    if (!FCellDataWantAsLink || FMousePointInCellTextBoundIndex < 0) return false;
    // With image and text together index 0 is the image, so the text link starts at 1. Otherwise
    // the single rectangle has index 0.
    const bool imageFirst = FHotTrackAxisBar && FHotTrackAxisBar->ImageList() && FHotTrackAxisBar->ShowImageAndText();
    return FMousePointInCellTextBoundIndex >= (imageFirst ? 1 : 0);
}

bool TCustomDBAxisGridVz::IsHotTrackImageLink() {
    if (!FCellImageWantAsLink || !FHotTrackAxisBar || !FHotTrackAxisBar->ImageList()) return false;
    if (FHotTrackAxisBar->ShowImageAndText()) return FMousePointInCellTextBoundIndex == 0;
    // Shown alone, the image has the only rectangle, so any hit in the list is a hit on the image.
    return FMousePointInCellTextBoundIndex >= 0;
}

// The release of a press on the same cell (the base grid's click of a cell). It is a click of the
// cell's link when it is let go over the link text or image, as a move there shows it, and the
// press did not open the editor over the cell.
void TCustomDBAxisGridVz::CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                                         const TPoint& InCellPos, const TPoint& MousePos) {
    TAxisBarVz* link = nullptr;
    if (Button == mbLeft && !Shift.Contains(ssDouble) && !ComponentState().Contains(csDesigning) &&
        !(IsEditorVisible() && Cell == TGridCoord{Col(), Row()})) {
        // The hot tracking is brought to the point of release first, because the tests that follow
        // read the cell, the bar and the index it sets.
        UpdateHotTrackInfo(MousePos.X, MousePos.Y);
        if (HotTrackCell() == Cell && FHotTrackAxisBar && FHotTrackAxisBar == GetCellAxisBar(Cell.X, Cell.Y) &&
            IsHotTrackLink())
            link = FHotTrackAxisBar;
    }
    if (link) {
        // The handler may free the grid (a window closed by it): the release ends there.
        const TWeakRef<TCustomDBAxisGridVz> self(this);
        // The link's handler runs before the inherited click handling, which still follows if the
        // grid survives.
        link->DoCellDataLinkClick();
        // The weak reference is tested first, so that no member is read from a grid that is
        // already gone.
        if (!self || ComponentState().Contains(csDestroying)) return;
    }
    TCustomGridVz::CellMouseClick(Cell, Button, Shift, InCellPos, MousePos);
}

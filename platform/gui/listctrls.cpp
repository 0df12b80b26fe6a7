/*
 * Implements list box and combo box controls on top of Qt's list and combo widgets. The strings
 * live in a TControlStrings object owned by the control. An edit changes that store first and then
 * reports a change kind and index, which the control's ItemsChanged mirrors into the Qt widget, or
 * into remembered fields while no widget exists. DestroyWnd saves selection and text into those
 * fields and InitWidget restores them, so a window can be recreated on a style change. FSyncing is
 * raised while code changes the widget, so that the signal handlers raise events only for what the
 * user did. Owner-drawn styles paint through a delegate that calls back into DrawItemTo.
 */
#include "platform/gui/listctrls.h"
#include "platform/gui/qthost.h"

#include "platform/gui/forms.h"
#include "platform/rtl/sysutils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Paints owner-drawn items of a list or a combo box's list through the control.
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    using TPaint = std::function<void(HDC DC, int Index, const TRect& Rect, TOwnerDrawState State)>;
    // The height comes as a function, not a number, so sizeHint reads the control's current value
    // whenever Qt asks. Both callbacks capture the control, which therefore has to outlive the
    // widget that uses this delegate.
    TOwnerDrawDelegate(QObject* Parent, TPaint Paint, std::function<int()> Height)
        : QStyledItemDelegate(Parent), FPaint(std::move(Paint)), FHeight(std::move(Height)) {}

    void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        TRect r = TRect::FromQRect(Option.rect);
        // An empty rectangle would give a null image that cannot be painted on.
        if (r.IsEmpty()) return;
        TOwnerDrawState state;
        if (Option.state & QStyle::State_Selected) state.Include(odSelected);
        if (Option.state & QStyle::State_HasFocus) state.Include(odFocused);
        if (!(Option.state & QStyle::State_Enabled)) state.Include(odDisabled);
        // The item is drawn on an image of its own with client coordinates, then copied.
        QImage img(r.Width(), r.Height(), QImage::Format_RGB32);
        // White is only the base for pixels the handler leaves alone; the image starts with
        // undefined contents.
        img.fill(Qt::white);
        {
            // The inner block ends the device context's life, and with it the painting on the
            // image, before the image is copied below.
            TPainterDC dc(&img);
            // Handlers draw in the coordinates of the list, so the origin is shifted back by the
            // item's corner. For an item at Left 0, Top 40 the origin becomes (0, -40), and a draw
            // at y = 40 lands on row 0 of the image.
            dc.SetViewportOrg(TPoint(-r.Left, -r.Top));
            FPaint(&dc, Index.row(), r, state);
        }
        P->drawImage(Option.rect.topLeft(), img);
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize s = QStyledItemDelegate::sizeHint(Option, Index);
        // Only the height is replaced; the width stays what the base delegate measured from the
        // item's text.
        s.setHeight(FHeight());
        return s;
    }

private:
    TPaint FPaint;
    std::function<int()> FHeight;
};

// The list's own drawing of an item when OnDrawItem is not assigned.
void DefaultDrawItem(TCanvas* C, const TRect& Rect, const String& Text) {
    // Filling first uses the brush colour that PrepareItemCanvas chose, so a selected row gets its
    // highlight behind the text.
    C->FillRect(Rect);
    C->TextOut(Rect.Left + 2, Rect.Top, Text);
}

// Resets font and brush from the control before each item, then overrides the colours for a
// selected one. Without the reset, whatever a handler set while drawing one item would carry over
// to the next, as the canvas is shared between items.
void PrepareItemCanvas(TCanvas* C, TWinControl* Control, TOwnerDrawState State) {
    C->Font()->Assign(Control->Font());
    C->Brush()->SetColor(Control->Color());
    if (State.Contains(odSelected)) {
        C->Brush()->SetColor(clHighlight);
        C->Font()->SetColor(clHighlightText);
    }
}

}  // namespace

// ================================================================================================
// Mouse routing of wrapped scroll areas

namespace {
// Catches mouse and wheel events at the viewport of a scroll area and hands them to the host's
// control. Qt delivers these events to the viewport child, not to the scroll area itself, so the
// host would not get them first.
class TViewportRouter : public QObject {
public:
    TViewportRouter(QObject* Parent, TWinControl* C) : QObject(Parent), FControl(C) {}
    TWinControl* FControl;

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: {
            QWidget* host = static_cast<QWidget*>(parent());
            // The control is looked up through the host's link at each event; with no link or no
            // control left, false lets Qt handle the event as usual.
            THostLink* link = HostLink(host);
            if (!link || !link->Control) return false;
            THostDepthScope scope;
            // A true result stops the event here, so the Qt list does not act on it.
            return HostWidgetEvent(link, E);
        }
        default: return QObject::eventFilter(Watched, E);
        }
    }
};
}  // namespace

// The router is a child of Host and is deleted with it. Host must be the widget that carries the
// link to the control, because the filter finds the link through its parent.
void RouteViewportMouse(QWidget* Host, QWidget* Viewport, TWinControl* Control) {
    Viewport->installEventFilter(new TViewportRouter(Host, Control));
}

// ================================================================================================
// TControlStrings

void TControlStrings::CheckIndex(int Index) const {
    // With 3 items, 0 to 2 pass, while -1 and 3 are errors.
    if (Index < 0 || Index >= GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
}

String TControlStrings::Get(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)].S;
}

TObject* TControlStrings::GetObject(int Index) const {
    CheckIndex(Index);
    return FItems[static_cast<size_t>(Index)].Obj;
}

// Returns where the string ended up, which in a sorted list need not be the end.
int TControlStrings::AddObject(const String& S, TObject* AObject) {
    int index = GetCount();
    if (FSorted) {
        // The upper bound puts a new string after its equals: adding "b" to a, b, b, c gives index
        // 3. The search relies on the items already being in CompareStrings order.
        auto it = std::upper_bound(FItems.begin(), FItems.end(), S,
                                   [this](const String& s, const TItem& i) { return CompareStrings(s, i.S) < 0; });
        index = static_cast<int>(it - FItems.begin());
    }
    FItems.insert(FItems.begin() + index, TItem{S, AObject});
    Notify(chInsert, index);
    return index;
}

void TControlStrings::InsertObject(int Index, const String& S, TObject* AObject) {
    // Index may equal the count, which appends; this is why CheckIndex is not used here.
    if (Index < 0 || Index > GetCount()) Error(QStringLiteral("List index out of bounds (%d)"), Index);
    FItems.insert(FItems.begin() + Index, TItem{S, AObject});
    Notify(chInsert, Index);
}

void TControlStrings::Delete(int Index) {
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
    Notify(chDelete, Index);
}

void TControlStrings::Clear() {
    // An already empty list sends no notification, so the widget is not rebuilt for nothing.
    if (FItems.empty()) return;
    FItems.clear();
    Notify(chReset, -1);
}

void TControlStrings::Put(int Index, const String& S) {
    CheckIndex(Index);
    FItems[static_cast<size_t>(Index)].S = S;
    Notify(chPut, Index);
}

void TControlStrings::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    // No notification: the attached object is not part of what the widgets show.
    FItems[static_cast<size_t>(Index)].Obj = AObject;
}

void TControlStrings::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
    // Two text changes rather than a reset, so the widget keeps its rows and its selection stays
    // at the same positions while the strings trade places.
    Notify(chPut, Index1);
    Notify(chPut, Index2);
}

// NewIndex is the position after the item has been taken out. Move(0, 2) on A, B, C, D first
// leaves B, C, D and then gives B, C, A, D. The change is reported as a reset, so the control
// refills its widget and the selection is lost.
void TControlStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    TItem item = FItems[static_cast<size_t>(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, item);
    Notify(chReset, -1);
}

// Compares with CompareStrings, the same rule the sorting uses, and returns the first match. The
// search is linear even in a sorted list.
int TControlStrings::IndexOf(const String& S) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(FItems[static_cast<size_t>(i)].S, S) == 0) return i;
    return -1;
}

void TControlStrings::SetSorted(bool Value) {
    if (FSorted == Value) return;
    FSorted = Value;
    // Turning sorting off leaves the present order as it is; only later additions go to the end.
    if (Value) Sort();
}

void TControlStrings::Sort() {
    // A stable sort keeps strings that compare equal in their earlier order, which fits AddObject
    // placing a new equal string last.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const TItem& a, const TItem& b) { return CompareStrings(a.S, b.S) < 0; });
    Notify(chReset, -1);
}

// Lets the owner suspend painting during a batch of edits; the list box uses it to switch its
// widget's updates off and on. Without a callback it does nothing.
void TControlStrings::SetUpdateState(bool Updating) {
    if (OnUpdateState) OnUpdateState(Updating);
}

// ================================================================================================
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(New<TControlStrings>()), FCanvas(New<TCanvas>()) {
    // No csClickEvents: OnClick comes from a change of the selection, as the list's notification.
    FControlStyle = {csSetCaption, csDoubleClicks, csOpaque};
    FWidth = 121;
    FHeight = 97;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    // From here on each reported change of the strings reaches ItemsChanged, with or without a
    // widget.
    FItems->OnItemsChange = [this](TControlStrings::TChange C, int I) { ItemsChanged(C, I); };
    FItems->OnUpdateState = [this](bool U) {
        if (FHandle) FHandle->setUpdatesEnabled(!U);
    };
}

TCustomListBox::~TCustomListBox() = default;

// The cast holds because CreateWidget makes the handle a host derived from QListWidget. The result
// is null while there is no window, so callers test FHandle first.
QListWidget* TCustomListBox::List() const { return static_cast<QListWidget*>(FHandle); }

QWidget* TCustomListBox::CreateWidget(QWidget* ParentWidget) {
    auto* w = new TQtHost<QListWidget>(this, ParentWidget);
    RouteViewportMouse(w, w->viewport(), this);
    return w;
}

// Brings a new widget to the control's remembered state. The selection mode is set before the
// saved rows are selected, since a single-selection widget could not hold several, and the signals
// are connected last, so the restoring raises no OnClick.
void TCustomListBox::InitWidget() {
    QListWidget* l = List();
    ++FSyncing;
    l->setUniformItemSizes(true);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApplySelectionMode();
    // The view does not own its delegate, so the delegate is made a child of the widget. The style
    // is read only here, which is why SetStyle recreates the window.
    if (FStyle != lbStandard)
        l->setItemDelegate(new TOwnerDrawDelegate(
            l, [this](HDC DC, int I, const TRect& R, TOwnerDrawState S) { DrawItemTo(DC, I, R, S); },
            [this] { return FItemHeight; }));
    FillWidget();
    // The saved rows are selected first and the current row is then set with NoUpdate, which moves
    // the focus without touching that selection. Rows past the present count are skipped.
    if (FMultiSelect) {
        for (int i : FSavedSelected)
            if (i < l->count()) l->item(i)->setSelected(true);
        if (FItemIndex >= 0 && FItemIndex < l->count())
            l->setCurrentRow(FItemIndex, QItemSelectionModel::NoUpdate);
    } else if (FItemIndex >= 0 && FItemIndex < l->count()) {
        l->setCurrentRow(FItemIndex);
    }
    --FSyncing;
    TWinControl::InitWidget();
    if (FTopIndex > 0) SetTopIndex(FTopIndex);
    // The user changed the selection (mouse or keys): the list's notification, OnClick.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [this] {
        // FSyncing is tested when the signal arrives, so selection changes made by SetItemIndex,
        // SetSelected or ItemsChanged do not count as clicks.
        if (!FSyncing) GuardedCall(this, [this] { UserSelectionChanged(); });
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem*) {
        GuardedCall(this, [this] { DblClick(); });
    });
}

void TCustomListBox::DestroyWnd() {
    // The state has to be read while the widget still exists, so the base call comes last.
    // InitWidget reads the same fields when a window is created again.
    QListWidget* l = List();
    FItemIndex = l->currentRow();
    FSavedSelected.clear();
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected()) FSavedSelected.push_back(i);
    FTopIndex = TopIndex();
    TWinControl::DestroyWnd();
}

void TCustomListBox::UserSelectionChanged() { Click(); }

// Rebuilds the rows from FItems; clearing drops the selection and can emit selection signals, so
// the callers raise FSyncing around it.
void TCustomListBox::FillWidget() {
    QListWidget* l = List();
    l->clear();
    for (int i = 0; i < FItems->Count(); ++i) l->addItem(FItems->Strings(i));
}

void TCustomListBox::ItemsChanged(TControlStrings::TChange C, int Index) {
    if (!FHandle) {
        // Keep the remembered current item on the same string.
        if (C == TControlStrings::chInsert && FItemIndex >= Index) ++FItemIndex;
        else if (C == TControlStrings::chDelete && FItemIndex >= Index) FItemIndex = FItemIndex == Index ? -1 : FItemIndex - 1;
        else if (C == TControlStrings::chReset) FItemIndex = -1;
        // The saved multiple selection is not renumbered but dropped, because its row numbers no
        // longer fit; a mere text change keeps it.
        if (C != TControlStrings::chPut) FSavedSelected.clear();
        return;
    }
    QListWidget* l = List();
    ++FSyncing;
    switch (C) {
    case TControlStrings::chInsert: l->insertItem(Index, FItems->Strings(Index)); break;
    // takeItem hands ownership of the row to the caller, so it must be deleted here.
    case TControlStrings::chDelete: delete l->takeItem(Index); break;
    case TControlStrings::chPut: l->item(Index)->setText(FItems->Strings(Index)); break;
    case TControlStrings::chReset: FillWidget(); break;
    }
    --FSyncing;
}

void TCustomListBox::ApplySelectionMode() {
    if (!FHandle) return;
    QAbstractItemView::SelectionMode m = QAbstractItemView::SingleSelection;
    // FExtendedSelect matters only together with FMultiSelect: extended means ranges with Shift
    // and Ctrl, otherwise a click toggles one row.
    if (FMultiSelect) m = FExtendedSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection;
    List()->setSelectionMode(m);
}

int TCustomListBox::ItemIndex() const {
    if (!FHandle) return FItemIndex;
    QListWidget* l = List();
    if (!FMultiSelect) {
        int r = l->currentRow();
        // Qt can have a current row that is not selected; in single selection that counts as no
        // item. In multiple selection the current row is just the focused one, so it is returned
        // regardless of its selected state.
        return r >= 0 && l->item(r)->isSelected() ? r : -1;
    }
    return l->currentRow();
}

void TCustomListBox::SetItemIndex(int Value) {
    // An index out of range is no error here but means no selection.
    if (Value < -1 || Value >= Count()) Value = -1;
    if (!FHandle) {
        FItemIndex = Value;
        if (!FMultiSelect) FSavedSelected.clear();
        return;
    }
    ++FSyncing;
    QListWidget* l = List();
    if (FMultiSelect) {
        // In multiple selection the index is only the focus, so NoUpdate leaves the selected rows
        // alone.
        l->setCurrentRow(Value, QItemSelectionModel::NoUpdate);
        if (Value >= 0) l->scrollToItem(l->item(Value));
    } else if (Value < 0) {
        l->clearSelection();
        l->setCurrentRow(-1);
    } else {
        l->setCurrentRow(Value, QItemSelectionModel::ClearAndSelect);
        l->scrollToItem(l->item(Value));
    }
    --FSyncing;
}

void TCustomListBox::SetMultiSelect(bool Value) {
    if (FMultiSelect == Value) return;
    FMultiSelect = Value;
    ApplySelectionMode();
}

void TCustomListBox::SetExtendedSelect(bool Value) {
    if (FExtendedSelect == Value) return;
    FExtendedSelect = Value;
    ApplySelectionMode();
}

// Unlike SetItemIndex, an index out of range throws. Without a widget the answer comes from
// FItemIndex in single selection and from the saved rows in multiple selection.
bool TCustomListBox::Selected(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (!FHandle) {
        if (!FMultiSelect) return Index == FItemIndex;
        return std::find(FSavedSelected.begin(), FSavedSelected.end(), Index) != FSavedSelected.end();
    }
    return List()->item(Index)->isSelected();
}

void TCustomListBox::SetSelected(int Index, bool Value) {
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    if (!FMultiSelect) {
        if (Value) SetItemIndex(Index);
        else if (ItemIndex() == Index) SetItemIndex(-1);
        return;
    }
    if (!FHandle) {
        auto it = std::find(FSavedSelected.begin(), FSavedSelected.end(), Index);
        // A row is entered at most once, so that SelCount can use the size of the vector.
        if (Value && it == FSavedSelected.end()) FSavedSelected.push_back(Index);
        if (!Value && it != FSavedSelected.end()) FSavedSelected.erase(it);
        return;
    }
    ++FSyncing;
    List()->item(Index)->setSelected(Value);
    --FSyncing;
}

int TCustomListBox::SelCount() const {
    // -1 marks a single-selection list, where a count has no meaning; it is not an error.
    if (!FMultiSelect) return -1;
    if (!FHandle) return static_cast<int>(FSavedSelected.size());
    return static_cast<int>(List()->selectedItems().size());
}

void TCustomListBox::SelectAll() {
    if (!FMultiSelect) return;
    for (int i = 0; i < Count(); ++i) SetSelected(i, true);
}

void TCustomListBox::ClearSelection() {
    if (!FMultiSelect) {
        SetItemIndex(-1);
        return;
    }
    for (int i = 0; i < Count(); ++i) SetSelected(i, false);
}

void TCustomListBox::DeleteSelected() {
    if (!FMultiSelect) {
        if (int i = ItemIndex(); i >= 0) FItems->Delete(i);
        return;
    }
    // Goes from the end down, since a deletion shifts only the rows after it, which have already
    // been visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (Selected(i)) FItems->Delete(i);
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    RecreateWnd();
}

int TCustomListBox::ItemHeight() const {
    // A standard list takes its row height from the widget's font and style; without a widget or
    // items to measure, the stored height stands in.
    if (FStyle == lbStandard && FHandle && Count() > 0) return List()->sizeHintForRow(0);
    return FItemHeight;
}

void TCustomListBox::SetItemHeight(int Value) {
    if (Value <= 0 || FItemHeight == Value) return;
    FItemHeight = Value;
    // The rows are already laid out with the old height, so the window is rebuilt; a standard list
    // does not use the stored height for its rows.
    if (FHandle && FStyle != lbStandard) RecreateWnd();
}

int TCustomListBox::TopIndex() const {
    if (!FHandle) return FTopIndex;
    // The top item is the one under a point just inside the viewport; an empty list has none there
    // and gives 0.
    QModelIndex i = List()->indexAt(QPoint(1, 1));
    return i.isValid() ? i.row() : 0;
}

void TCustomListBox::SetTopIndex(int Value) {
    if (!FHandle) {
        // Only the lower bound is enforced now, as items may still be added; InitWidget passes the
        // value through this method again, where the count is checked.
        FTopIndex = std::max(0, Value);
        return;
    }
    QListWidget* l = List();
    if (Value < 0 || Value >= l->count()) return;
    // The scroll bar counts items (per-item scrolling).
    l->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    l->verticalScrollBar()->setValue(Value);
}

// Existing decides the answer for a point on no item: -1 when true, or the count, the position
// after the last item, when false.
int TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) const {
    if (FHandle) {
        QListWidget* l = List();
        if (l->viewport()->rect().contains(Pos.ToQPoint())) {
            QModelIndex i = l->indexAt(Pos.ToQPoint());
            if (i.isValid()) return i.row();
        }
    } else {
        int h = FItemHeight;
        if (Pos.X >= 0 && Pos.X < FWidth && Pos.Y >= 0 && h > 0) {
            // Estimated from the stored height: with top index 2, height 16 and Y = 40, the item
            // is 2 + 40 / 16 = 4.
            int i = FTopIndex + Pos.Y / h;
            if (i < Count()) return i;
        }
    }
    return Existing ? -1 : Count();
}

TRect TCustomListBox::ItemRect(int Index) const {
    if (FHandle && Index >= 0 && Index < Count()) return TRect::FromQRect(List()->visualItemRect(List()->item(Index)));
    int h = ItemHeight();
    // Without a widget, or for an index that is no item, the place is calculated: index 5 with top
    // index 2 and height 16 starts at y = 48.
    return Bounds(0, (Index - TopIndex()) * h, ClientWidth(), h);
}

// Binds the shared canvas to DC for just one item. DC belongs to the delegate's temporary image,
// so the canvas must let go of it on both ways out, including when a handler throws.
void TCustomListBox::DrawItemTo(HDC DC, int Index, const TRect& Rect, TOwnerDrawState State) {
    GuardedCall(this, [&] {
        FCanvas->Lock();
        FCanvas->SetHandle(DC);
        try {
            PrepareItemCanvas(FCanvas.get(), this, State);
            DrawItem(Index, Rect, State);
            // Drawn after the item, so that a handler's fill does not cover it.
            if (State.Contains(odFocused)) DC->DrawFocusRect(Rect);
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
            throw;
        }
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
    });
}

void TCustomListBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    if (OnDrawItem) OnDrawItem(this, Index, Rect, State);
    else DefaultDrawItem(FCanvas.get(), Rect, Index < Count() ? FItems->Strings(Index) : String());
}

void TCustomListBox::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // Asks for arrow keys and characters, so that dialog navigation leaves them to the list.
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    TWinControl::Dispatch(Message);
}

// ================================================================================================
// TCustomComboBox

namespace {
class TComboHost : public TQtHost<QComboBox> {
public:
    TComboHost(TCustomComboBox* C, QWidget* Parent) : TQtHost<QComboBox>(C, Parent) {}
    void showPopup() override {
        // Runs before the popup opens, so an OnDropDown handler can still fill the list that is
        // about to show.
        if (auto* c = static_cast<TCustomComboBox*>(Control)) c->DoDropDown();
        QComboBox::showPopup();
    }
    void hidePopup() override {
        // Asked before closing, because Qt may call hidePopup when nothing is open, and CloseUp
        // should follow only a popup that was visible.
        bool wasOpen = view() && view()->isVisible();
        QComboBox::hidePopup();
        if (auto* c = static_cast<TCustomComboBox*>(Control); c && wasOpen) c->DoCloseUp();
    }
};
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(New<TControlStrings>()), FCanvas(New<TCanvas>()) {
    FControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks, csFixedHeight};
    FWidth = 145;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FItems->OnItemsChange = [this](TControlStrings::TChange C, int I) { ItemsChanged(C, I); };
}

TCustomComboBox::~TCustomComboBox() = default;

QComboBox* TCustomComboBox::Combo() const { return static_cast<QComboBox*>(FHandle); }

QWidget* TCustomComboBox::CreateWidget(QWidget* ParentWidget) { return new TComboHost(this, ParentWidget); }

void TCustomComboBox::InitWidget() {
    QComboBox* c = Combo();
    ++FSyncing;
    // The line edit exists only in an editable combo box, so this comes before the code that uses
    // it.
    c->setEditable(Editable());
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(std::max(1, FDropDownCount));
    if (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
        c->setItemDelegate(new TOwnerDrawDelegate(
            c, [this](HDC DC, int I, const TRect& R, TOwnerDrawState S) { DrawItemTo(DC, I, R, S); },
            [this] { return FItemHeight; }));
    FillWidget();
    c->setCurrentIndex(FItemIndex < c->count() ? FItemIndex : -1);
    if (QLineEdit* e = c->lineEdit()) {
        // A stored length of 0 means no limit of the control's own, so Qt's default of 32767 is
        // used.
        e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
        // Set after the current index, because choosing an index overwrites the edit text, and the
        // saved text need not match any item.
        e->setText(FText);
        // textEdited is emitted for the user's typing but not for setText, so assignments from
        // code raise no OnChange.
        QObject::connect(e, &QLineEdit::textEdited, c, [this](const QString&) {
            if (!FSyncing) GuardedCall(this, [this] { Change(); });
        });
    }
    --FSyncing;
    TWinControl::InitWidget();
    QObject::connect(c, &QComboBox::activated, c, [this](int Index) {
        if (!FSyncing) GuardedCall(this, [this, Index] { DoSelectItem(Index); });
    });
}

void TCustomComboBox::DestroyWnd() {
    QComboBox* c = Combo();
    FItemIndex = c->currentIndex();
    FText = c->lineEdit() ? c->lineEdit()->text() : c->currentText();
    // The popup goes away with the widget, so the flag must not stay true for the next window.
    FDroppedDown = false;
    TWinControl::DestroyWnd();
}

void TCustomComboBox::FillWidget() {
    QComboBox* c = Combo();
    String text = c->lineEdit() ? c->lineEdit()->text() : String();
    c->clear();
    for (int i = 0; i < FItems->Count(); ++i) c->addItem(FItems->Strings(i));
    // Qt makes the first item added to an empty combo box current, so the choice is undone here
    // and the saved edit text is put back after it.
    c->setCurrentIndex(-1);
    if (c->lineEdit()) c->lineEdit()->setText(text);
}

void TCustomComboBox::ItemsChanged(TControlStrings::TChange C, int Index) {
    if (!FHandle) {
        if (C == TControlStrings::chInsert && FItemIndex >= Index) ++FItemIndex;
        else if (C == TControlStrings::chDelete && FItemIndex >= Index) FItemIndex = FItemIndex == Index ? -1 : FItemIndex - 1;
        else if (C == TControlStrings::chReset) FItemIndex = -1;
        return;
    }
    QComboBox* c = Combo();
    ++FSyncing;
    String text = c->lineEdit() ? c->lineEdit()->text() : String();
    switch (C) {
    case TControlStrings::chInsert: c->insertItem(Index, FItems->Strings(Index)); break;
    case TControlStrings::chDelete: c->removeItem(Index); break;
    case TControlStrings::chPut: c->setItemText(Index, FItems->Strings(Index)); break;
    case TControlStrings::chReset: FillWidget(); break;
    }
    // The edit part keeps what it showed; only the list changed.
    if (c->lineEdit() && c->lineEdit()->text() != text) c->lineEdit()->setText(text);
    --FSyncing;
}

int TCustomComboBox::ItemIndex() const { return FHandle ? Combo()->currentIndex() : FItemIndex; }

void TCustomComboBox::SetItemIndex(int Value) {
    if (Value < -1 || Value >= FItems->Count()) Value = -1;
    if (!FHandle) {
        FItemIndex = Value;
        FText = Value >= 0 ? FItems->Strings(Value) : String();
        return;
    }
    ++FSyncing;
    QComboBox* c = Combo();
    c->setCurrentIndex(Value);
    // The edit follows the index: an item shows its string, and -1 empties the edit.
    if (c->lineEdit()) c->lineEdit()->setText(Value >= 0 ? FItems->Strings(Value) : String());
    --FSyncing;
}

String TCustomComboBox::GetText() const {
    if (!FHandle) return FText;
    QComboBox* c = Combo();
    return c->lineEdit() ? c->lineEdit()->text() : c->currentText();
}

void TCustomComboBox::SetTextValue(const String& Value) {
    // Case conversion comes before the cut: with upper case and a limit of 3, "abcd" becomes
    // "ABC".
    String v = ApplyCharCase(Value, FCharCase);
    if (FMaxLength > 0 && Editable()) v = v.left(FMaxLength);
    if (!Editable()) {
        // A drop-down list shows only its items: the text selects the item that has it.
        int i = FItems->IndexOf(v);
        // Text that matches no item leaves the selection unchanged.
        if (i >= 0) SetItemIndex(i);
        return;
    }
    if (!FHandle) {
        FText = v;
        return;
    }
    ++FSyncing;
    Combo()->lineEdit()->setText(v);
    --FSyncing;
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int Value) {
    // The value is stored as given; only the widget gets at least 1.
    FDropDownCount = Value;
    if (FHandle) Combo()->setMaxVisibleItems(std::max(1, Value));
}

bool TCustomComboBox::DroppedDown() const { return FDroppedDown; }

void TCustomComboBox::SetDroppedDown(bool Value) {
    if (!FHandle || Value == FDroppedDown) return;
    // FDroppedDown is not set here but by DoDropDown and DoCloseUp, which the host calls, so
    // opening by mouse and opening by code keep it the same way.
    if (Value) Combo()->showPopup();
    else Combo()->hidePopup();
}

void TCustomComboBox::SetCharCase(TEditCharCase Value) {
    if (FCharCase == Value) return;
    FCharCase = Value;
    // Setting the text again converts what the edit already holds; a fixed list keeps its items as
    // they are.
    if (Editable()) SetTextValue(GetText());
}

void TCustomComboBox::SetMaxLength(int Value) {
    FMaxLength = std::max(0, Value);
    if (FHandle && Combo()->lineEdit()) Combo()->lineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomComboBox::SetItemHeight(int Value) {
    if (Value <= 0 || FItemHeight == Value) return;
    FItemHeight = Value;
    if (FHandle && (FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)) RecreateWnd();
}

int TCustomComboBox::SelStart() const {
    if (!FHandle || !Combo()->lineEdit()) return 0;
    QLineEdit* e = Combo()->lineEdit();
    // Without a selection the cursor position serves as the start, since Qt reports -1 then.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TCustomComboBox::SetSelStart(int Value) {
    if (FHandle && Combo()->lineEdit()) Combo()->lineEdit()->setCursorPosition(Value);
}

int TCustomComboBox::SelLength() const {
    if (!FHandle || !Combo()->lineEdit()) return 0;
    return static_cast<int>(Combo()->lineEdit()->selectedText().size());
}

void TCustomComboBox::SetSelLength(int Value) {
    // The selection runs from the present SelStart, so set the start first: in "hello", start 1
    // and length 3 select "ell".
    if (FHandle && Combo()->lineEdit()) Combo()->lineEdit()->setSelection(SelStart(), Value);
}

String TCustomComboBox::SelText() const {
    if (!FHandle || !Combo()->lineEdit()) return String();
    return Combo()->lineEdit()->selectedText();
}

void TCustomComboBox::SelectAll() {
    if (FHandle && Combo()->lineEdit()) Combo()->lineEdit()->selectAll();
}

void TCustomComboBox::Clear() {
    // Emptying the items alone leaves the edit text, which ItemsChanged preserves; the steps after
    // it remove the text too.
    FItems->Clear();
    SetItemIndex(-1);
    if (Editable()) SetTextValue(String());
}

void TCustomComboBox::KeyPress(Char& Key) {
    // The inherited step comes first and gets the key by reference, so the conversion applies to
    // what it leaves. Control characters such as Backspace (8) are not converted.
    TWinControl::KeyPress(Key);
    if (Key.isNull() || Key.unicode() < 32) return;
    Key = ApplyCharCase(Key, FCharCase);
}

void TCustomComboBox::DoDropDown() {
    GuardedCall(this, [this] {
        FDroppedDown = true;
        DropDown();
    });
}

void TCustomComboBox::DoCloseUp() {
    GuardedCall(this, [this] {
        FDroppedDown = false;
        CloseUp();
    });
}

// Settles the index and the edit text before Click and Select, so handlers already read the new
// choice. An index outside the list is ignored.
void TCustomComboBox::DoSelectItem(int Index) {
    if (Index < 0 || Index >= FItems->Count()) return;
    if (FHandle && Combo()->currentIndex() != Index) {
        ++FSyncing;
        Combo()->setCurrentIndex(Index);
        --FSyncing;
    }
    if (!FHandle) {
        FItemIndex = Index;
        FText = FItems->Strings(Index);
    } else if (Combo()->lineEdit()) {
        ++FSyncing;
        Combo()->lineEdit()->setText(FItems->Strings(Index));
        --FSyncing;
    }
    Click();
    Select();
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

// OnChange stands in for a missing OnSelect, so one choice from the list raises only one of the
// two.
void TCustomComboBox::Select() {
    if (OnSelect) OnSelect(this);
    else Change();
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItemTo(HDC DC, int Index, const TRect& Rect, TOwnerDrawState State) {
    GuardedCall(this, [&] {
        FCanvas->Lock();
        FCanvas->SetHandle(DC);
        try {
            PrepareItemCanvas(FCanvas.get(), this, State);
            DrawItem(Index, Rect, State);
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
            throw;
        }
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
    });
}

void TCustomComboBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
    // An index that is no item, such as -1, is drawn as an empty row instead of reaching Strings.
    if (OnDrawItem) OnDrawItem(this, Index, Rect, State);
    else DefaultDrawItem(FCanvas.get(), Rect, Index >= 0 && Index < FItems->Count() ? FItems->Strings(Index) : String());
}

void TCustomComboBox::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    if (Message.Msg != CM_ENTER) {
        TWinControl::Dispatch(Message);
        return;
    }
    const TWeakRef<TCustomComboBox> self(this);
    TWinControl::Dispatch(Message);
    // The edit part of a combo box selects its text when the combo box is entered, as an edit's
    // (unless its enter handler freed it).
    if (self) SelectAll();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TComboBox::~TComboBox() = default;
TListBox::~TListBox() = default;

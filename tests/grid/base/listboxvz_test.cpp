// List boxes and popup lists driven through their windows: items and rows, ItemIndex, the keys
// and the mouse, sizing in whole items, hover selection, the close flag of popup items, the grip's
// corner after placement, and popups that leave the activation and the focus where they were.
#include "grid/base/listboxvz.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/themes.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

using namespace sdelka::test;

namespace {

class TProbeListbox : public TCustomListboxVz {
    SDELKA_CLASS(TProbeListbox, TCustomListboxVz)
protected:
    explicit TProbeListbox(TComponent* AOwner) : TCustomListboxVz(AOwner) {}
    ~TProbeListbox() override = default;
};

// An item that keeps its list open on a click.
class TStayOpenItem : public TPopupListboxItemVz {
    SDELKA_CLASS(TStayOpenItem, TPopupListboxItemVz)
protected:
    TStayOpenItem() = default;
    ~TStayOpenItem() override = default;

public:
    bool CloseOnExecute(TCustomListboxVz*, int) override { return false; }
};

// An item whose click frees its list (the action it runs closes the window the list serves).
class TFreeingItem : public TPopupListboxItemVz {
    SDELKA_CLASS(TFreeingItem, TPopupListboxItemVz)
protected:
    TFreeingItem() = default;
    ~TFreeingItem() override = default;

public:
    void ListboxMouseUp(TCustomListboxVz* Sender, int, bool&, TMouseButton, TShiftState) override { Sender->Free(); }
};

// An item that draws itself in its own colour, shows a text of its own and notes what reaches it.
class TRecordingItem : public TCustomListboxItemVz {
    SDELKA_CLASS(TRecordingItem, TCustomListboxItemVz)
protected:
    TRecordingItem() = default;
    ~TRecordingItem() override = default;

public:
    std::vector<String> Calls;
    std::vector<TPoint> Points;
    TShiftState KeyShift;
    String GetDisplayText(TCustomListboxVz*, int Index) override { return QStringLiteral("own %1").arg(Index); }
    void DrawItem(TCustomListboxVz* Sender, int, const TRect& ARect, TGridDrawState) override {
        Sender->Canvas()->Brush()->SetColor(clLime);
        Sender->Canvas()->FillRect(ARect);
    }
    void MouseDown(TCustomListboxVz*, int Index, const TPoint& P, TMouseButton, TShiftState) override {
        Note(u"down"_S, Index, P);
    }
    void MouseMove(TCustomListboxVz*, int Index, const TPoint& P, TShiftState) override { Note(u"move"_S, Index, P); }
    void MouseUp(TCustomListboxVz*, int Index, const TPoint& P, TMouseButton, TShiftState) override {
        Note(u"up"_S, Index, P);
    }
    void KeyPress(TCustomListboxVz*, int Index, Char& Key, TShiftState Shift, bool&) override {
        Calls.push_back(QStringLiteral("key %1 %2").arg(Index).arg(Key));
        KeyShift = Shift;
    }

private:
    void Note(const String& What, int Index, const TPoint& P) {
        Calls.push_back(QStringLiteral("%1 %2").arg(What).arg(Index));
        Points.push_back(P);
    }
};

QPoint Mid(const TRect& R) { return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

class ListboxVz : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Screen->SetWorkAreaRect(TRect(0, 0, 1000, 800));
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 400, 300);
    }
    void TearDown() override {
        FreeAndNil(Form);
        for (TObject* o : Extra) o->Free();
        Screen->ResetWorkAreaRect();
        SetResponder(nullptr);
        Application->ProcessMessages();
    }
    TProbeListbox* List(int Items) {
        auto* l = New<TProbeListbox>(Form);
        l->SetBorderStyle(bsNone);  // the client area is the whole window
        l->SetBounds(0, 0, 200, 150);
        l->SetParent(Form);
        for (int i = 0; i < Items; ++i) l->Items()->Add(QStringLiteral("item %1").arg(i));
        return l;
    }
    // A popup list of twenty items sized for five, placed by its owner (not resized by the user).
    TPopupListboxVz* ListOfTwentyItems() {
        auto* p = New<TPopupListboxVz>(nullptr);
        Extra.push_back(p);
        p->SetItemHeight(16);
        for (int i = 0; i < 20; ++i) p->Items()->Add(QStringLiteral("v%1").arg(i));
        p->SetInternalResizing(true);
        p->SetBounds(300, 200, 150, 5 * 16 + 4);
        return p;
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    std::vector<TObject*> Extra;
};

TEST_F(ListboxVz, RowsFollowTheItemsAndItemIndexStartsUnselected) {
    TProbeListbox* l = List(0);
    const int gridRowHeight = l->RowHeights(0);
    EXPECT_EQ(l->RowCount(), 1);
    EXPECT_EQ(l->ItemIndex(), -1);
    EXPECT_EQ(l->Row(), 0);
    for (int i = 0; i < 3; ++i) l->Items()->Add(QStringLiteral("x%1").arg(i));
    EXPECT_EQ(l->RowCount(), 3);
    EXPECT_EQ(l->Count(), 3);
    l->SetItemIndex(2);
    EXPECT_EQ(l->ItemIndex(), 2);
    l->SetItemIndex(-1);
    EXPECT_EQ(l->Row(), 0);
    EXPECT_EQ(l->ItemIndex(), -1);
    l->Items()->Clear();
    EXPECT_EQ(l->RowCount(), 1);
    l->SetSorted(true);
    l->Items()->Add(u"b"_S);
    l->Items()->Add(u"a"_S);
    EXPECT_EQ(l->Items()->Strings(0), u"b"_S);  // the list box never sorts

    EXPECT_THROW(l->SetCount(5), Exception);
    EXPECT_EQ(l->RowCount(), 2);
    l->SetVirtualItems(true);
    EXPECT_EQ(l->RowCount(), 1);  // virtual count 0: still one row
    l->SetCount(40);
    EXPECT_EQ(l->RowCount(), 40);
    l->SetItemHeight(21);
    EXPECT_EQ(l->RowHeights(39), 21);
    l->SetItemHeight(0);  // no height of its own: the rows are the grid's again, not of no height
    EXPECT_EQ(l->RowHeights(39), gridRowHeight);
}

// A list filled item by item (a drop-down of a large factory's values) grows as fast as one filled
// in one go: each new item does not walk the rows there already.
TEST_F(ListboxVz, ALongListFilledItemByItemStaysQuick) {
    const int n = 40000;
    // CPU milliseconds: a wait for a core on a busy machine is not cost
    auto fill = [&](TProbeListbox* l, bool inOneGo) {
        const double start = ThreadCpuMs();
        if (inOneGo) l->Items()->BeginUpdate();
        for (int i = 0; i < n; ++i) l->Items()->Add(QStringLiteral("item %1").arg(i));
        if (inOneGo) l->Items()->EndUpdate();
        return ThreadCpuMs() - start;
    };
    TProbeListbox* byItem = List(0);
    TProbeListbox* inOneGo = List(0);
    const double oneGo = fill(inOneGo, true);
    const double itemByItem = fill(byItem, false);
    // wide enough for a busy machine: walking the rows for every item took over a hundred times as long
    EXPECT_LT(itemByItem, 10 * oneGo + 1000) << oneGo << " ms in one go";
    ASSERT_EQ(byItem->RowCount(), n);
    EXPECT_EQ(byItem->RowHeights(n - 1), byItem->RowHeights(0));
    byItem->SetItemHeight(23);  // a new height still reaches every row
    EXPECT_EQ(byItem->RowHeights(0), 23);
    EXPECT_EQ(byItem->RowHeights(n - 1), 23);
    byItem->Items()->Add(u"one more"_S);
    EXPECT_EQ(byItem->RowHeights(n), 23);
}

// A list without items has no selected item, whatever was selected before it was emptied and
// whatever a key or the mouse does to its one empty row.
TEST_F(ListboxVz, AnEmptiedListSelectsNothing) {
    TProbeListbox* l = List(3);
    l->SetItemIndex(2);
    ASSERT_EQ(l->ItemIndex(), 2);
    l->Items()->Clear();
    EXPECT_EQ(l->ItemIndex(), -1);
    l->Items()->Add(u"new"_S);
    EXPECT_EQ(l->ItemIndex(), -1);  // an item that comes later is not selected by itself
    l->Items()->Clear();
    Form->Show();
    l->SetFocus();
    SendKey(l->Handle(), Qt::Key_Down);
    Click(l, QPoint(10, 5));
    l->SetItemIndex(0);
    EXPECT_EQ(l->ItemIndex(), -1);
    l->Items()->Add(u"later"_S);
    EXPECT_EQ(l->ItemIndex(), -1);

    // A popup list showing an outside list whose owner set no count yet.
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    p->SetItemHeight(16);
    TOwned<TStringList> outside = NewOwned<TStringList>();
    p->SetExtItems(outside.get());
    p->SetBounds(300, 300, 120, 5 * 16 + 4);
    p->Show();
    SendMouse(p->Handle(), QEvent::MouseMove, QPoint(20, 8));
    EXPECT_EQ(p->ItemIndex(), -1);
    p->SetExtItems(nullptr);
}

TEST_F(ListboxVz, DownWithNothingSelectedSelectsTheFirstItem) {
    TProbeListbox* l = List(5);
    Form->Show();
    l->SetFocus();
    SendKey(l->Handle(), Qt::Key_Down);
    EXPECT_EQ(l->ItemIndex(), 0);
    SendKey(l->Handle(), Qt::Key_Down);
    EXPECT_EQ(l->ItemIndex(), 1);
    Click(l, Mid(l->ItemRect(3)));
    EXPECT_EQ(l->ItemIndex(), 3);
}

TEST_F(ListboxVz, AnEmptyListPaintsOneFilledRowAndTheSelectionInHighlight) {
    TProbeListbox* l = List(0);
    l->SetColor(clWhite);
    Form->Show();
    Application->ProcessMessages();
    QImage empty = l->Handle()->grab().toImage();
    EXPECT_EQ(empty.pixelColor(5, 5), QColor(Qt::white));
    l->Items()->Add(u"один"_S);
    l->Items()->Add(u"два"_S);
    l->SelectionDrawParams()->SetSelectionStyle(gsdsClassicVz);
    l->SetItemIndex(1);
    QImage img = l->Handle()->grab().toImage();
    const TRect r = l->ItemRect(1);
    const QColor hl = QColor::fromRgb(ColorToRGB(clHighlight) & 0xFF, (ColorToRGB(clHighlight) >> 8) & 0xFF,
                                      (ColorToRGB(clHighlight) >> 16) & 0xFF);
    EXPECT_EQ(img.pixelColor(r.Right - 3, r.Top + 1), hl);
    const TRect r0 = l->ItemRect(0);
    EXPECT_EQ(img.pixelColor(r0.Right - 3, r0.Top + 1), QColor(Qt::white));
}

TEST_F(ListboxVz, APopupListSizesItselfInWholeItems) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    EXPECT_EQ(p->BorderWidth(), 2);
    EXPECT_EQ(p->GetBorderSize(), 4);
    p->SetItemHeight(16);
    p->SetBounds(10, 10, 120, 75);
    EXPECT_EQ(p->Height(), 68);
    EXPECT_EQ(p->RowCount(), 4);
    p->SetBounds(10, 10, 120, 10);
    EXPECT_EQ(p->Height(), 20);
    EXPECT_EQ(p->RowCount(), 1);
    p->SetRowCount(6);
    EXPECT_EQ(p->Height(), 100);
    EXPECT_EQ(p->RowCount(), 6);
    p->SetCtl3D(false);
    EXPECT_EQ(p->BorderWidth(), 0);
}

// Without the 3-D look a popup list has the line of a window border round its items; the line
// counts in its border size and so in its sizing in whole items.
TEST_F(ListboxVz, WithoutTheThreeDLookAPopupListHasALineBorder) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    p->SetCtl3D(false);
    p->SetColor(clWhite);
    EXPECT_EQ(p->BorderWidth(), 0);
    EXPECT_EQ(p->GetBorderSize(), 2);
    p->SetItemHeight(16);
    for (int i = 0; i < 10; ++i) p->Items()->Add(QStringLiteral("v%1").arg(i));
    p->SetBounds(300, 300, 120, 75);
    EXPECT_EQ(p->RowCount(), 4);
    EXPECT_EQ(p->Height(), 4 * 16 + 2);
    EXPECT_EQ(p->ItemRect(0).Top, 1);
    p->Show();
    Application->ProcessMessages();
    const QImage img = p->Handle()->grab().toImage();
    auto rgb = [](TColor C) {
        const COLORREF c = ColorToRGB(C);
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    EXPECT_EQ(img.pixelColor(0, 30), rgb(clWindowFrame));
    EXPECT_EQ(img.pixelColor(60, p->Height() - 1), rgb(clWindowFrame));
    EXPECT_EQ(img.pixelColor(60, 20), QColor(Qt::white));  // inside an item
    p->SetCtl3D(true);
    EXPECT_EQ(p->GetBorderSize(), 4);
    EXPECT_EQ(p->ItemRect(0).Top, 2);
}

TEST_F(ListboxVz, HoverSelectsTheItemUnderTheMouse) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    p->SetItemHeight(16);
    for (int i = 0; i < 10; ++i) p->Items()->Add(QStringLiteral("v%1").arg(i));
    p->SetBounds(300, 300, 120, 5 * 16 + 4);
    p->Show();
    QWidget* w = p->Handle();
    SendMouse(w, QEvent::MouseMove, Mid(p->ItemRect(2)));
    EXPECT_EQ(p->ItemIndex(), 2);
    EXPECT_EQ(p->MouseIndex(), 2);
    SendMouse(w, QEvent::MouseMove, QPoint(20, p->ClientHeight() + 30));  // below the list
    EXPECT_EQ(p->ItemIndex(), 4);                                         // the last visible item
    // With a button held the item follows, the hover index does not.
    QMouseEvent held(QEvent::MouseMove, QPointF(Mid(p->ItemRect(1))), w->mapToGlobal(QPointF(Mid(p->ItemRect(1)))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &held);
    EXPECT_EQ(p->ItemIndex(), 1);
    EXPECT_EQ(p->MouseIndex(), 4);
}

TEST_F(ListboxVz, PopupItemsDecideWhetherAClickClosesTheList) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    auto* stay = New<TStayOpenItem>();
    Extra.push_back(stay);
    p->SetUseItemObjects(true);
    p->SetItemHeight(16);
    p->Items()->AddObject(u"stay"_S, stay);
    p->Items()->Add(u"plain"_S);
    p->SetBounds(300, 300, 120, 100);
    p->Show();
    int ups = 0;
    p->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    Click(p, Mid(p->ItemRect(0)));
    EXPECT_FALSE(p->IsMouseUpCloseListbox());
    EXPECT_EQ(ups, 1);
    Click(p, Mid(p->ItemRect(1)));
    EXPECT_TRUE(p->IsMouseUpCloseListbox());
    EXPECT_EQ(p->ItemIndex(), 1);
}

// A popup item whose click frees the list: the release ends there, and the list's own release
// handler is not called on a list that is gone.
TEST_F(ListboxVz, APopupListFreedByItsItemsClickEndsTheRelease) {
    auto* p = New<TPopupListboxVz>(nullptr);
    auto* freeing = New<TFreeingItem>();
    Extra.push_back(freeing);
    p->SetUseItemObjects(true);
    p->SetItemHeight(16);
    p->Items()->AddObject(u"close"_S, freeing);
    p->SetBounds(300, 300, 120, 100);
    p->Show();
    const TWeakRef<TPopupListboxVz> alive(p);
    int ups = 0;
    p->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    Click(p, Mid(p->ItemRect(0)));
    EXPECT_FALSE(alive);
    EXPECT_EQ(ups, 0);
    if (alive) p->Free();
}

// A list freed by a handler of its own press, move, release or key (the window it serves closed
// by it): what the list does after the handler ends there, nothing is read from the freed list.
class TFreeingObjectItem : public TCustomListboxItemVz {
    SDELKA_CLASS(TFreeingObjectItem, TCustomListboxItemVz)
protected:
    TFreeingObjectItem() = default;
    ~TFreeingObjectItem() override = default;

public:
    String On;  // "down", "up" or "key"
    void MouseDown(TCustomListboxVz* Sender, int, const TPoint&, TMouseButton, TShiftState) override {
        if (On == u"down"_S) Sender->Free();
    }
    void MouseUp(TCustomListboxVz* Sender, int, const TPoint&, TMouseButton, TShiftState) override {
        if (On == u"up"_S) Sender->Free();
    }
    void KeyPress(TCustomListboxVz* Sender, int, Char&, TShiftState, bool&) override {
        if (On == u"key"_S) Sender->Free();
    }
};

TEST_F(ListboxVz, AListFreedByAHandlerOfItsPressMoveReleaseOrKeyEndsThere) {
    const std::vector<String> cases{u"OnDblClick"_S, u"OnMouseDown"_S, u"OnMouseMove"_S, u"item down"_S,
                                    u"item up"_S, u"item key"_S};
    for (const String& how : cases) {
        SCOPED_TRACE(how.toStdString());
        TProbeListbox* l = List(3);
        auto* item = New<TFreeingObjectItem>();
        Extra.push_back(item);
        l->SetUseItemObjects(true);
        l->Items()->SetObjects(1, item);
        Form->Show();
        l->SetFocus();
        Application->ProcessMessages();
        const TWeakRef<TProbeListbox> alive(l);
        if (how == u"OnDblClick"_S) l->OnDblClick = [l](TObject*) { l->Free(); };
        else if (how == u"OnMouseDown"_S)
            l->OnMouseDown = [l](TObject*, TMouseButton, TShiftState, int, int) { l->Free(); };
        else if (how == u"OnMouseMove"_S) l->OnMouseMove = [l](TObject*, TShiftState, int, int) { l->Free(); };
        else item->On = how.mid(5);
        const QPoint at = Mid(l->ItemRect(1));
        QWidget* w = l->Handle();
        const QPointer<QWidget> window(w);
        if (how == u"item key"_S) {
            l->SetItemIndex(1);
            SendKey(w, Qt::Key_X, Qt::NoModifier, u"x"_S);
        } else if (how == u"OnMouseMove"_S) {
            SendMouse(w, QEvent::MouseMove, at);
        } else if (how == u"OnDblClick"_S) {
            SendMouse(w, QEvent::MouseButtonPress, at);
            if (window) SendMouse(window, QEvent::MouseButtonRelease, at);
            if (window) SendMouse(window, QEvent::MouseButtonDblClick, at);
        } else {
            SendMouse(w, QEvent::MouseButtonPress, at);
            if (window) SendMouse(window, QEvent::MouseButtonRelease, at);
        }
        EXPECT_FALSE(alive);
        if (alive) l->Free();
        Application->ProcessMessages();
    }
}

TEST_F(ListboxVz, ThePlacementMessageMovesTheGripAwayFromTheOwner) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    ASSERT_EQ(p->SizeGripPostion(), sgpBottomRight);
    p->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToTop, 0);
    EXPECT_EQ(p->SizeGripPostion(), sgpTopRight);
    p->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToTop, 0);
    EXPECT_EQ(p->SizeGripPostion(), sgpTopRight);
    p->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToLeft, 0);
    EXPECT_EQ(p->SizeGripPostion(), sgpTopLeft);
    p->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, 7, 0);
    EXPECT_EQ(p->SizeGripPostion(), sgpTopLeft);
}

TEST_F(ListboxVz, DropDownsOpenBelowOrAboveTheirOwner) {
    // The owner's bottom is 100 pixels above the work area's bottom (800).
    struct Case {
        int OwnerTop;
        int Height;
        int ExpectedTop;
        int ExpectedHeight;
        TSizeGripPosition Grip;
    };
    const Case cases[] = {
        {500, 200, 300, 200, sgpTopRight},    // 500 above: full height above
        {150, 200, 0, 150, sgpTopRight},      // 150 above: above, cut to 150
        {80, 200, 700, 100, sgpBottomRight},  // 80 above: below, cut to 100
        {300, 60, 700, 60, sgpBottomRight},   // fits below
    };
    for (const Case& c : cases) {
        auto* p = New<TPopupListboxVz>(nullptr);
        Extra.push_back(p);
        p->SetCtl3D(false);
        p->SetItemHeight(1);
        p->SetBounds(0, 0, 100, c.Height);
        const TRect owner(50, c.OwnerTop, 150, 700);
        TPoint pos = CalcDropDownPosForRectVz(owner, p, daLeft);
        EXPECT_EQ(pos.Y, c.ExpectedTop) << c.OwnerTop;
        EXPECT_EQ(p->Height(), c.ExpectedHeight) << c.OwnerTop;
        EXPECT_EQ(pos.X, 50);
        EXPECT_EQ(p->SizeGripPostion(), c.Grip) << c.OwnerTop;
    }
    // Right-aligned and wider than the owner, sticking out on the left: moved to the left edge.
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    p->SetCtl3D(false);
    p->SetBounds(0, 0, 300, 50);
    p->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToLeft, 0);
    ASSERT_EQ(p->SizeGripPostion(), sgpBottomLeft);
    TPoint pos = CalcDropDownPosForRectVz(TRect(20, 100, 120, 120), p, daRight);
    EXPECT_EQ(pos.X, 0);
    EXPECT_EQ(p->SizeGripPostion(), sgpBottomRight);
}

TEST_F(ListboxVz, PopupsLeaveTheActivationAndTheFocusWhereTheyWere) {
    auto* edit = New<TEdit>(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 10, 100, 20);
    Form->Show();
    edit->SetFocus();
    Application->ProcessMessages();
    ASSERT_EQ(Screen->ActiveForm(), Form);
    ASSERT_EQ(QApplication::focusWidget(), edit->Handle());

    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    p->SetItemHeight(16);
    for (int i = 0; i < 5; ++i) p->Items()->Add(QStringLiteral("v%1").arg(i));
    p->SetBounds(0, 0, 120, 90);
    TPoint pos = CalcDropDownPosForControlVz(edit, p, daLeft);
    p->SetBounds(pos.X, pos.Y, p->Width(), p->Height());
    p->Show();
    Application->ProcessMessages();
    EXPECT_TRUE(p->Handle()->isVisible());
    EXPECT_TRUE(p->Handle()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(p->Handle()->pos(), QPoint(110, 130));
    Click(p, Mid(p->ItemRect(3)));
    Application->ProcessMessages();
    EXPECT_EQ(p->ItemIndex(), 3);
    EXPECT_EQ(Screen->ActiveForm(), Form);
    EXPECT_EQ(QApplication::focusWidget(), edit->Handle());
    p->Hide();
    EXPECT_FALSE(p->Handle()->isVisible());

    auto* f = New<TMRUListboxVz>(nullptr);
    Extra.push_back(f);
    f->SetItemHeight(16);
    f->Items()->Add(u"недавнее"_S);
    f->Items()->Add(u"старое"_S);
    f->SetBounds(200, 200, 150, 60);
    EXPECT_EQ(f->RowCount(), 3);
    EXPECT_EQ(f->Height(), 48 + f->GetBorderSize());  // whole rows inside the list's frame
    EXPECT_EQ(f->GetBorderSize(), 4);
    int ups = 0;
    f->OnMouseUp = [&](TObject* S, TMouseButton, TShiftState, int, int) { ups += S == f; };
    f->Show();
    Application->ProcessMessages();
    EXPECT_TRUE(f->Handle()->isVisible());
    Click(f->ListGrid()->Handle(), Mid(f->ListGrid()->ItemRect(1)));
    EXPECT_EQ(f->ItemIndex(), 1);
    EXPECT_EQ(Screen->ActiveForm(), Form);
    EXPECT_EQ(QApplication::focusWidget(), edit->Handle());
    f->Hide();
    EXPECT_FALSE(f->Handle()->isVisible());
}

// A turn of the wheel up or down moves a pop-up list one item; a turn sideways (a tilt wheel, a
// touchpad swiped across) moves none of them, whether it reaches the list's window or an owner
// hands it on.
TEST_F(ListboxVz, OnlyAVerticalWheelTurnScrollsAPopupList) {
    struct Turn {
        const char* Name;
        int Vertical, Sideways;  // notches
        int Moved;               // items the list scrolls down
    };
    const Turn Turns[] = {{"down", -1, 0, 1}, {"up", 1, 0, -1}, {"left", 0, 1, 0}, {"right", 0, -1, 0}};
    struct List {
        const char* Name;
        TCustomPopupListboxVz* Grid;  // the list that scrolls
        TWinControl* Window;          // where the wheel turns
    };
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    auto* f = New<TMRUListboxVz>(nullptr);
    Extra.push_back(f);
    auto* g = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(g);
    const List Lists[] = {{"pop-up list", p, p}, {"recent values", f->ListGrid(), f->ListGrid()}, {"pop-up form", g->ListGrid(), g}};
    for (const List& L : Lists) {
        L.Grid->SetItemHeight(16);
        for (int i = 0; i < 30; ++i) L.Grid->Items()->Add(QStringLiteral("v%1").arg(i));
    }
    p->SetBounds(300, 300, 120, 5 * 16 + 4);
    p->Show();
    f->SetBounds(450, 300, 120, 90);
    f->Show();
    g->SetBounds(600, 300, 120, 90);
    g->Show();
    Application->ProcessMessages();
    for (const List& L : Lists)
        for (const Turn& T : Turns) {
            SCOPED_TRACE(std::string(L.Name) + ", " + T.Name);
            L.Grid->SetTopIndex(10);
            ASSERT_EQ(L.Grid->TopIndex(), 10);
            const QPointF At(20, 20);
            if (T.Vertical) Wheel(L.Window, At, T.Vertical);
            else WheelSideways(L.Window, At, T.Sideways);
            EXPECT_EQ(L.Grid->TopIndex(), 10 + T.Moved);
        }
    // An owner (an edit whose list is open) hands on a turn with no vertical part: nothing moves.
    p->SetTopIndex(10);
    EXPECT_FALSE(p->WheelFromOwner({}, 0, TPoint(0, 0)));
    EXPECT_EQ(p->TopIndex(), 10);
}

TEST_F(ListboxVz, ASizeGripResizesItsHostKeepingTheOppositeEdge) {
    auto* host = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(host);
    host->SetInternalResizing(true);
    host->SetBounds(300, 300, 200, 100);
    host->Show();
    auto* grip = New<TSizeGripVz>(host);
    grip->SetParent(host);
    grip->SetPosition(sgpBottomLeft);
    grip->HandleNeeded();
    grip->UpdatePosition();
    EXPECT_EQ(grip->Left(), 0);
    EXPECT_EQ(grip->Top(), host->ClientHeight() - grip->Height());
    const int right = host->Left() + host->Width();
    QWidget* w = grip->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(-25, 5), w->mapToGlobal(QPointF(-25, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(-25, 5));
    EXPECT_EQ(host->Width(), 230);
    EXPECT_EQ(host->Left() + host->Width(), right);
    EXPECT_EQ(grip->RegionPolygon(), (std::vector<TPoint>{TPoint(17, 17), TPoint(0, 17), TPoint(0, 0)}));
}

// The owner of a popup may close it when the user resizes it: a handler that frees the host (and
// the grip with it) ends the drag there.
TEST_F(ListboxVz, AGripWhoseHostIsFreedWhileItResizesStops) {
    auto* host = New<TPopupListboxFormVz>(nullptr);
    host->SetInternalResizing(true);
    host->SetBounds(300, 300, 200, 100);
    host->Show();
    auto* grip = New<TSizeGripVz>(host);
    grip->SetParent(host);
    grip->HandleNeeded();
    grip->UpdatePosition();
    int heard = 0;
    grip->OnParentResized = [&host, &heard](TObject*) {
        ++heard;
        TPopupListboxFormVz* closing = host;
        host = nullptr;
        closing->Free();
    };
    QPointer<QWidget> w = grip->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 25), w->mapToGlobal(QPointF(25, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(host, nullptr);
}

// The host's own handlers run as the grip drags it: its resize handler, or the grip's press and move
// handlers, may close the popup (freeing it, and the grip with it). The drag ends there, touching
// neither the host nor the grip that went.
TEST_F(ListboxVz, AGripWhoseHostIsFreedByItsResizePressOrMoveHandlerEndsThere) {
    enum TWhere { wResize, wPress, wMove };
    for (TWhere where : {wResize, wPress, wMove}) {
        SCOPED_TRACE(testing::Message() << "handler " << int(where));
        for (TSizeGripPosition pos : {sgpBottomRight, sgpTopLeft}) {
            auto* host = New<TPopupListboxFormVz>(nullptr);
            host->SetInternalResizing(true);
            host->SetBounds(300, 300, 200, 100);
            host->Show();
            auto* grip = New<TSizeGripVz>(host);
            grip->SetParent(host);
            grip->SetPosition(pos);
            grip->HandleNeeded();
            grip->UpdatePosition();
            const TWeakRef<TPopupListboxFormVz> alive(host);
            int heard = 0;
            auto close = [&alive, &heard] {
                ++heard;
                if (alive) alive->Free();
            };
            if (where == wResize) host->OnResize = [close](TObject*) { close(); };
            if (where == wPress) grip->OnMouseDown = [close](TObject*, TMouseButton, TShiftState, int, int) { close(); };
            if (where == wMove) grip->OnMouseMove = [close](TObject*, TShiftState, int, int) { close(); };
            QPointer<QWidget> w = grip->Handle();
            SendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5));
            if (w) {
                const QPointF to = w->mapToGlobal(QPointF(5, 5)) + QPointF(30, 20);
                QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QCoreApplication::sendEvent(w, &move);
            }
            EXPECT_EQ(heard, 1);
            EXPECT_FALSE(alive);
            if (alive) alive->Free();
            Application->ProcessMessages();
        }
    }
}

// A grip dragged past the opposite edge makes its host as small as the host allows: the host keeps
// its smallest size and its edges opposite the grip stay; back at the press the host is as it was.
TEST_F(ListboxVz, AGripDraggedPastTheOppositeEdgeKeepsThatEdge) {
    auto* host = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(host);
    host->SetInternalResizing(true);
    for (TSizeGripPosition pos : {sgpBottomLeft, sgpTopLeft, sgpTopRight}) {
        host->SetBounds(300, 300, 200, 100);
        host->Show();
        auto* grip = New<TSizeGripVz>(host);
        grip->SetParent(host);
        grip->SetPosition(pos);
        grip->HandleNeeded();
        grip->UpdatePosition();
        const TRect before(host->Left(), host->Top(), host->Left() + host->Width(), host->Top() + host->Height());
        QWidget* w = grip->Handle();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(5, 5));
        const QPointF start = w->mapToGlobal(QPointF(5, 5));
        auto moveBy = [&](QPointF D) {  // the grip moves with its corner: the point is taken anew
            const QPointF to = start + D;
            QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(w, &move);
        };
        const bool left = pos == sgpBottomLeft || pos == sgpTopLeft, top = pos == sgpTopLeft || pos == sgpTopRight;
        moveBy(QPointF(left ? 400 : -400, top ? 300 : -300));  // far past the opposite edges
        EXPECT_GT(host->Width(), 0) << pos;
        if (left) {
            EXPECT_EQ(host->Left() + host->Width(), before.Right) << pos;
        } else {
            EXPECT_EQ(host->Left(), before.Left) << pos;
        }
        if (top) {
            EXPECT_EQ(host->Top() + host->Height(), before.Bottom) << pos;
        } else {
            EXPECT_EQ(host->Top(), before.Top) << pos;
        }
        moveBy(QPointF(0, 0));
        SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(start));
        EXPECT_EQ(host->Left(), before.Left) << pos;
        EXPECT_EQ(host->Left() + host->Width(), before.Right) << pos;
        grip->Free();
    }
}

// With themes on, the grip of a list's scroll-bar corner and a sizing grip are the theme's size box
// over the button face, its grip in their corner; with themes off, the drawn lines.
TEST_F(ListboxVz, WithThemesOnTheGripsAreTheThemesSizeBox) {
    TPopupListboxVz* p = ListOfTwentyItems();
    p->Show();
    Application->ProcessMessages();
    TSizeGripPanelVz* corner = p->CornerScrollBarPanelControl();
    ASSERT_TRUE(corner->GripActive());
    auto* host = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(host);
    host->SetBounds(300, 300, 200, 100);
    auto* grip = New<TSizeGripVz>(host);
    grip->SetParent(host);
    grip->SetPosition(sgpBottomLeft);
    auto picture = [](TWinControl* C) {
        TBitmap b;
        b.SetSize(C->Width(), C->Height());
        C->PaintTo(b.Canvas()->Handle());
        return b.Image().convertToFormat(QImage::Format_RGB32);
    };
    auto sizeBox = [](TWinControl* C, TThemedSizeBox Corner) {
        TBitmap b;
        b.SetSize(C->Width(), C->Height());
        b.Canvas()->Brush()->SetColor(clBtnFace);
        b.Canvas()->FillRect(TRect(0, 0, C->Width(), C->Height()));
        StyleServices()->DrawSizeBox(b.Canvas()->Handle(), TRect(0, 0, C->Width(), C->Height()), Corner);
        return b.Image().convertToFormat(QImage::Format_RGB32);
    };
    struct Case {
        TWinControl* Control;
        TThemedSizeBox Corner;
    };
    for (const Case& c : {Case{corner, tsbBottomRight}, Case{grip, tsbBottomLeft}}) {
        SCOPED_TRACE(c.Control->ClassName().toStdString());
        const QImage classic = picture(c.Control);
        StyleServices()->SetEnabled(true);
        const QImage themed = picture(c.Control);
        const QImage expected = sizeBox(c.Control, c.Corner);
        StyleServices()->SetEnabled(false);
        if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
            themed.scaled(themed.size() * 8).save(QDir(QString::fromLocal8Bit(dir))
                                                      .filePath(c.Control->ClassName() + QStringLiteral("-themed.png")));
        EXPECT_EQ(themed, expected);
        EXPECT_NE(themed, classic);
        EXPECT_EQ(picture(c.Control), classic);
    }
}

TEST_F(ListboxVz, APopupListGrowsByItsGripInWholeItems) {
    TPopupListboxVz* p = ListOfTwentyItems();
    p->Show();  // the owner's own sizing and showing do not count as the user's
    Application->ProcessMessages();
    p->SetInternalResizing(false);
    TSizeGripPanelVz* grip = p->CornerScrollBarPanelControl();
    ASSERT_TRUE(grip->Visible());
    ASSERT_TRUE(grip->GripActive());
    EXPECT_FALSE(p->SizeGripResized());
    QWidget* w = grip->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
    QMouseEvent move(QEvent::MouseMove, QPointF(23, 40), w->mapToGlobal(QPointF(23, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(23, 40));
    EXPECT_EQ(p->Width(), 170);
    EXPECT_EQ(p->Height(), 7 * 16 + 4);  // 84 + 37 = 121 asked: seven whole items
    EXPECT_EQ(p->RowCount(), 7);
    EXPECT_TRUE(p->SizeGripResized());
    EXPECT_EQ(p->ResizedRowCount(), 7);
    EXPECT_EQ(p->ResizedWidth(), 170);
    EXPECT_EQ(p->Left(), 300);

    // Dragged past its other edge the list keeps its smallest size: a scroll bar wide, one item.
    SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
    QMouseEvent past(QEvent::MouseMove, QPointF(-400, -400), w->mapToGlobal(QPointF(-400, -400)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &past);
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(-400, -400));
    EXPECT_EQ(p->Width(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(p->Height(), 16 + 4);
    EXPECT_EQ(p->Left(), 300);
}

TEST_F(ListboxVz, KeysTypedOverAPopupFormGoToItsMasterAndHintsTakeTheirFont) {
    auto* f = New<TMRUListboxVz>(nullptr);
    Extra.push_back(f);
    auto* master = New<TEdit>(Form);
    master->SetParent(Form);
    std::vector<Word> keys;
    master->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { keys.push_back(Key); };
    f->SetMasterActionsControl(master);
    f->SetBounds(10, 10, 100, 60);
    f->Show();
    SendKey(f->Handle(), Qt::Key_Down);
    EXPECT_EQ(keys, std::vector<Word>{VK_DOWN});
    master->Free();  // forgotten when freed
    EXPECT_EQ(f->MasterActionsControl(), nullptr);
    EXPECT_EQ(f->BorderWidth(), 0);

    auto* hint = New<THintWindowVz>(nullptr);
    Extra.push_back(hint);
    TFont big;
    big.SetSize(20);
    big.SetColor(clRed);
    const TRect small = hint->CalcHintRect(300, u"подсказка"_S);
    const TRect large = hint->CalcHintRect(300, u"подсказка"_S, &big);
    EXPECT_GT(large.Height(), small.Height());
    EXPECT_EQ(hint->Font()->Color(), clWindowText);
    hint->ActivateHintData(TRect(20, 20, 20 + large.Width(), 20 + large.Height()), u"подсказка"_S, &big);
    EXPECT_TRUE(hint->IsHintShowing());
    EXPECT_EQ(hint->Font()->Size(), 20);
    hint->ReleaseHandle();
}

// The editor that hears a key first may close and free its popup on it (Esc, Enter).
TEST_F(ListboxVz, AMasterMayFreeThePopupOnAKeyItHears) {
    auto* f = New<TMRUListboxVz>(nullptr);
    auto* master = New<TEdit>(Form);
    master->SetParent(Form);
    TWeakRef<TMRUListboxVz> popup(f);
    master->OnKeyDown = [&](TObject*, Word& Key, TShiftState) {
        if (Key == VK_ESCAPE && popup) popup->Free();
    };
    f->SetMasterActionsControl(master);
    f->SetBounds(10, 10, 100, 60);
    f->Show();
    SendKey(f->Handle(), Qt::Key_Escape);
    EXPECT_FALSE(popup);
    if (popup) popup->Free();
}

// A popup form freed by its own OnShow or OnHide (a drop-down that goes once it is closed, or that
// finds nothing to show): the showing or hiding ends there.
TEST_F(ListboxVz, APopupFreedByItsShowOrHideHandlerEndsThere) {
    for (bool onHide : {false, true}) {
        SCOPED_TRACE(onHide ? "OnHide" : "OnShow");
        auto* f = New<TMRUListboxVz>(nullptr);
        TWeakRef<TMRUListboxVz> popup(f);
        f->SetBounds(10, 10, 100, 60);
        auto freeIt = [&popup](TObject*) {
            if (popup) popup->Free();
        };
        if (onHide) {
            f->Show();
            ASSERT_TRUE(f->Handle()->isVisible());
            f->OnHide = freeIt;
            f->Hide();
        } else {
            f->OnShow = freeIt;
            f->Show();
        }
        EXPECT_FALSE(popup);
        if (popup) popup->Free();
        Application->ProcessMessages();
    }
}

// A grip standing on a control read right to left takes its direction: it is active in the
// bottom-left corner of a sizable form, and no longer in the bottom-right one.
TEST_F(ListboxVz, AnAutomaticGripFollowsTheRightToLeftOfItsParent) {
    auto* host = New<TForm>(nullptr);
    Extra.push_back(host);
    host->SetBorderStyle(bsSizeable);
    host->SetBounds(200, 150, 300, 200);
    auto* panel = New<TPanel>(host);
    panel->SetParent(host);
    panel->SetAlign(alClient);
    auto* grip = New<TSizeGripPanelVz>(host);
    grip->SetParent(panel);
    grip->SetGripActiveStatus(gasAutoVz);
    host->Show();
    Application->ProcessMessages();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        panel->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        EXPECT_EQ(grip->BiDiMode(), bdLeftToRight);  // its own is left alone
        grip->SetBounds(0, panel->ClientHeight() - 16, 16, 16);
        EXPECT_EQ(grip->GripActive(), rtl);
        grip->SetBounds(panel->ClientWidth() - 16, panel->ClientHeight() - 16, 16, 16);
        EXPECT_EQ(grip->GripActive(), !rtl);
    }
}

TEST_F(ListboxVz, ATriangleGripIsCutToItsCorner) {
    auto* grip = New<TSizeGripPanelVz>(Form);
    grip->SetParent(Form);
    grip->SetBounds(0, 0, 17, 17);
    grip->HandleNeeded();
    EXPECT_TRUE(grip->Handle()->mask().isEmpty());
    grip->SetTriangleWindow(true);
    QRegion m = grip->Handle()->mask();
    EXPECT_TRUE(m.contains(QPoint(15, 15)));
    EXPECT_FALSE(m.contains(QPoint(1, 1)));
    grip->SetPosition(sgpTopLeft);
    m = grip->Handle()->mask();
    EXPECT_TRUE(m.contains(QPoint(1, 1)));
    EXPECT_FALSE(m.contains(QPoint(15, 15)));
    grip->SetTriangleWindow(false);
    EXPECT_TRUE(grip->Handle()->mask().isEmpty());
}

// A grip that decides by itself sizes a sizable form from the form's bottom corner only, and
// never a maximised form; a grip in the top-left corner grows the form keeping its bottom-right.
TEST_F(ListboxVz, AnAutomaticGripIsActiveOnlyInTheCornerOfASizableForm) {
    auto* host = New<TForm>(nullptr);
    Extra.push_back(host);
    host->SetBorderStyle(bsSizeable);
    host->SetBounds(200, 150, 300, 200);
    auto* grip = New<TSizeGripPanelVz>(host);
    grip->SetParent(host);
    grip->SetGripActiveStatus(gasAutoVz);
    host->Show();
    Application->ProcessMessages();
    auto place = [&](int Away) {
        grip->SetBounds(host->ClientWidth() - 16 - Away, host->ClientHeight() - 16, 16, 16);
    };
    struct Case {
        int Away;
        TFormBorderStyle Border;
        bool Active;
    } cases[] = {{0, bsSizeable, true}, {3, bsSizeable, true}, {4, bsSizeable, false}, {0, bsSingle, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "away " << c.Away << " border " << int(c.Border));
        host->SetBorderStyle(c.Border);
        place(c.Away);
        EXPECT_EQ(grip->GripActive(), c.Active);
        EXPECT_EQ(grip->Cursor(), c.Active ? crSizeNWSE : crDefault);
    }
    host->SetBorderStyle(bsSizeable);
    place(0);
    host->SetWindowState(wsMaximized);
    EXPECT_FALSE(grip->GripActive());
    host->SetWindowState(wsNormal);
    Application->ProcessMessages();
    host->SetBounds(200, 150, 300, 200);

    grip->SetGripActiveStatus(gasAlwaysVz);
    grip->SetPosition(sgpTopLeft);
    grip->SetBounds(0, 0, 16, 16);
    EXPECT_EQ(grip->Cursor(), crSizeNWSE);
    const TRect before = host->BoundsRect();
    QWidget* w = grip->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
    QMouseEvent move(QEvent::MouseMove, QPointF(-7, -2), w->mapToGlobal(QPointF(-7, -2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(-7, -2));
    const TRect after = host->BoundsRect();
    EXPECT_EQ(after.Width(), before.Width() + 10);
    EXPECT_EQ(after.Height(), before.Height() + 5);
    EXPECT_EQ(after.Right, before.Right);
    EXPECT_EQ(after.Bottom, before.Bottom);
    // After the release a move sizes nothing.
    QMouseEvent later(QEvent::MouseMove, QPointF(-20, -20), w->mapToGlobal(QPointF(-20, -20)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &later);
    EXPECT_EQ(host->BoundsRect(), after);
}

// A form's grip dragged past the form's opposite edges leaves it no smaller than the grip, and
// those edges stay where they were.
TEST_F(ListboxVz, AFormsGripDraggedPastTheOppositeEdgesKeepsThem) {
    auto* host = New<TForm>(nullptr);
    Extra.push_back(host);
    host->SetBorderStyle(bsSizeable);
    auto* grip = New<TSizeGripPanelVz>(host);
    grip->SetParent(host);
    grip->SetGripActiveStatus(gasAlwaysVz);
    host->SetBounds(200, 150, 300, 200);
    host->Show();
    Application->ProcessMessages();
    for (TSizeGripPosition pos : {sgpTopLeft, sgpBottomLeft, sgpTopRight, sgpBottomRight}) {
        SCOPED_TRACE(testing::Message() << "position " << int(pos));
        host->SetBounds(200, 150, 300, 200);
        grip->SetPosition(pos);
        grip->SetBounds(0, 0, 16, 16);
        const TRect before = host->BoundsRect();
        QWidget* w = grip->Handle();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
        const bool left = pos == sgpTopLeft || pos == sgpBottomLeft, top = pos == sgpTopLeft || pos == sgpTopRight;
        const QPointF to = w->mapToGlobal(QPointF(3, 3)) + QPointF(left ? 500 : -500, top ? 400 : -400);
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(to));
        const TRect after = host->BoundsRect();
        EXPECT_GE(after.Width(), 16);
        EXPECT_GE(after.Height(), 16);
        EXPECT_LT(after.Width(), before.Width());
        EXPECT_EQ(left ? after.Right : after.Left, left ? before.Right : before.Left);
        EXPECT_EQ(top ? after.Bottom : after.Top, top ? before.Bottom : before.Top);
    }
}

TEST_F(ListboxVz, ItemsWithImagesDrawTheImageLeftOfTheText) {
    auto* images = New<TImageList>(Form);
    images->SetWidth(8);
    images->SetHeight(8);
    TBitmap img;
    img.SetSize(8, 8);
    img.Canvas()->Brush()->SetColor(clBlue);
    img.Canvas()->FillRect(TRect(0, 0, 8, 8));
    images->Add(&img, nullptr);
    TProbeListbox* l = List(3);
    l->SetColor(clWhite);
    l->SetItemHeight(16);
    l->SetImageList(images);
    l->OnGetImageIndex = [](TObject*, int Index, int& Image) { Image = Index == 0 ? 0 : -1; };
    Form->Show();
    Application->ProcessMessages();
    QImage shot = l->Handle()->grab().toImage();
    const TRect r0 = l->ItemRect(0), r1 = l->ItemRect(1);
    EXPECT_EQ(shot.pixelColor(r0.Left + 6, (r0.Top + r0.Bottom) / 2), QColor(Qt::blue));  // centred in 12 pixels
    EXPECT_EQ(shot.pixelColor(r0.Left + 1, (r0.Top + r0.Bottom) / 2), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(r1.Left + 6, (r1.Top + r1.Bottom) / 2), QColor(Qt::white));  // no image

    // Right to left the image stands at the right edge of the row, the text left of it.
    l->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    shot = l->Handle()->grab().toImage();
    const int w = l->ClientWidth(), y0 = (r0.Top + r0.Bottom) / 2;
    EXPECT_EQ(shot.pixelColor(w - 6, y0), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(w - 1, y0), QColor(Qt::white));
    EXPECT_NE(shot.pixelColor(6, y0), QColor(Qt::blue));
}

// Item objects draw their rows, give their texts and hear the mouse (at client points) and the
// typed characters with the shift state held; without UseItemObjects they are plain objects.
TEST_F(ListboxVz, ItemObjectsDrawTheirRowsAndHearTheMouseAndKeys) {
    TProbeListbox* l = List(0);
    auto* item = New<TRecordingItem>();
    Extra.push_back(item);
    l->SetColor(clWhite);
    l->Items()->Add(u"plain"_S);
    l->Items()->AddObject(u"object"_S, item);
    Form->Show();
    l->SetFocus();
    Application->ProcessMessages();
    const TRect r1 = l->ItemRect(1);
    auto rowColour = [&] {
        l->Invalidate();
        return l->Handle()->grab().toImage().pixelColor(r1.Right - 3, r1.Top + 2);
    };
    EXPECT_EQ(l->GetDisplayItemText(1), u"object"_S);
    EXPECT_EQ(rowColour(), QColor(Qt::white));
    Click(l, Mid(r1));
    EXPECT_TRUE(item->Calls.empty());

    l->SetUseItemObjects(true);
    EXPECT_EQ(l->GetDisplayItemText(1), u"own 1"_S);
    EXPECT_EQ(l->GetDisplayItemText(0), u"plain"_S);
    EXPECT_EQ(rowColour(), QColor(Qt::green));
    const QPoint at = Mid(r1);
    SendMouse(l->Handle(), QEvent::MouseButtonPress, at);
    SendMouse(l->Handle(), QEvent::MouseMove, at + QPoint(1, 0));
    SendMouse(l->Handle(), QEvent::MouseButtonRelease, at + QPoint(1, 0));
    Click(l, Mid(l->ItemRect(0)));  // a plain item's row reaches no object
    EXPECT_EQ(item->Calls, (std::vector<String>{u"down 1"_S, u"move 1"_S, u"up 1"_S}));
    EXPECT_EQ(item->Points[0], TPoint(at.x(), at.y()));
    EXPECT_EQ(item->Points[2], TPoint(at.x() + 1, at.y()));

    item->Calls.clear();
    l->SetItemIndex(1);
    SetAsyncShiftState(TShiftState{ssShift});
    SendKey(l->Handle(), Qt::Key_X, Qt::ShiftModifier, u"X"_S);
    ResetAsyncShiftState();
    EXPECT_EQ(item->Calls, std::vector<String>{u"key 1 X"_S});
    EXPECT_TRUE(item->KeyShift.Contains(ssShift));
}

// An outside string list shows without being copied; its objects are what the list's object
// lookup answers, and items given to the list go into it.
TEST_F(ListboxVz, APopupListShowsAnOutsideListWithoutCopyingIt) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    auto* item = New<TRecordingItem>();
    Extra.push_back(item);
    p->Items()->Add(u"own"_S);
    TStringList ext;
    ext.Add(u"a"_S);
    ext.AddObject(u"b"_S, item);
    p->SetExtItems(&ext);
    EXPECT_TRUE(p->VirtualItems());
    EXPECT_EQ(p->Count(), 0);  // the owner sets the count
    p->SetCount(ext.Count());
    EXPECT_EQ(p->Count(), 2);
    EXPECT_EQ(p->TCustomGridVz::RowCount(), 2);
    EXPECT_EQ(p->GetItemText(1), u"b"_S);
    TObject* o = nullptr;
    p->OnDataObject(p, 1, o);
    EXPECT_EQ(o, item);
    TStringList given;
    given.Add(u"c"_S);
    p->SetItemsList(&given);
    EXPECT_EQ(ext.Count(), 1);
    EXPECT_EQ(ext.Strings(0), u"c"_S);
    p->SetExtItems(nullptr);
    EXPECT_FALSE(p->VirtualItems());
    EXPECT_EQ(p->GetItemText(0), u"own"_S);
    o = nullptr;
    p->OnDataObject(p, 0, o);
    EXPECT_EQ(o, nullptr);
}

// A popup form with a border draws it as a raised edge of two rings round its client area, where
// its list does not reach.
TEST_F(ListboxVz, APopupFormWithABorderDrawsARaisedEdge) {
    auto* f = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(f);
    f->SetBorderStyle(bsSingle);
    f->SetColor(clYellow);
    f->SetBounds(200, 200, 120, 90);
    f->Show();
    Application->ProcessMessages();
    const QImage img = f->Handle()->grab().toImage();
    ASSERT_GE(img.width(), f->ClientWidth());
    auto sys = [](int Index) {
        const COLORREF c = GetSysColor(Index);
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    const int w = f->ClientWidth(), h = f->ClientHeight();
    EXPECT_EQ(img.pixelColor(0, h / 2), sys(COLOR_3DLIGHT));
    EXPECT_EQ(img.pixelColor(w / 2, h - 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(img.pixelColor(1, h / 2), sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(img.pixelColor(w - 2, h / 2), sys(COLOR_BTNSHADOW));
    EXPECT_EQ(f->ListGrid()->Left(), 2);  // the list stands inside the edge
}

// A row count asked of a popup list is that many whole items, also when the items take the font's
// line height and when the popup form has a border of its own.
TEST_F(ListboxVz, ARowCountGivesThatManyWholeItems) {
    auto* p = New<TPopupListboxVz>(nullptr);
    Extra.push_back(p);
    auto* f = New<TPopupListboxFormVz>(nullptr);
    Extra.push_back(f);
    for (TFormBorderStyle border : {bsNone, bsSingle}) {
        f->SetBorderStyle(border);
        for (int itemHeight : {0, 16}) {
            SCOPED_TRACE(testing::Message() << "border " << int(border) << " item height " << itemHeight);
            p->SetItemHeight(itemHeight);
            p->SetRowCount(5);
            EXPECT_EQ(p->RowCount(), 5);
            const int h = itemHeight ? itemHeight : p->GetTextHeight();
            EXPECT_EQ(p->Height(), 5 * h + p->GetBorderSize());
            f->ListGrid()->SetItemHeight(itemHeight);
            f->SetRowCount(5);
            EXPECT_EQ(f->RowCount(), 5);
        }
    }
}

}  // namespace

// A popup list form whose inner list a program freed first answers an empty list, and its sizing
// in whole items and its writes no longer reach for the list that went.
TEST_F(ListboxVz, APopupFormWhoseListWentFirstAnswersWithoutIt) {
    auto* f = New<TMRUListboxVz>(nullptr);
    Extra.push_back(f);
    f->Items()->Add(u"a"_S);
    f->SetBounds(10, 10, 100, 60);
    f->Show();
    Application->ProcessMessages();
    f->ListGrid()->Free();
    EXPECT_EQ(f->ListGrid(), nullptr);
    EXPECT_EQ(f->Count(), 0);
    EXPECT_EQ(f->ItemIndex(), -1);
    EXPECT_TRUE(f->IsMouseUpCloseListbox());
    f->SetItemIndex(0);
    f->SetRowCount(3);
    f->SetBounds(10, 10, 120, 80);
    EXPECT_EQ(f->Width(), 120);
    f->Hide();
    Application->ProcessMessages();
}

// A form whose resize handler closes it (freeing it, and the grip on it) while the user drags the
// grip ends the drag there: the grip no longer reads or places the freed form.
TEST_F(ListboxVz, AFormFreedByItsResizeAsItsGripDragsEndsTheDrag) {
    for (TSizeGripPosition pos : {sgpBottomRight, sgpTopLeft}) {
        SCOPED_TRACE(testing::Message() << "position " << int(pos));
        auto* host = New<TForm>(nullptr);
        host->SetBorderStyle(bsSizeable);
        auto* grip = New<TSizeGripPanelVz>(host);
        grip->SetParent(host);
        grip->SetGripActiveStatus(gasAlwaysVz);
        grip->SetPosition(pos);
        host->SetBounds(200, 150, 300, 200);
        host->Show();
        Application->ProcessMessages();
        grip->SetBounds(0, 0, 16, 16);
        const TWeakRef<TForm> alive(host);
        int heard = 0;
        host->OnResize = [&alive, &heard](TObject*) {
            ++heard;
            if (alive) alive->Free();
        };
        QPointer<QWidget> w = grip->Handle();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(3, 3));
        const QPointF to = w->mapToGlobal(QPointF(3, 3)) + QPointF(40, 30);
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        EXPECT_EQ(heard, 1);
        EXPECT_FALSE(alive);
        if (alive) alive->Free();
        Application->ProcessMessages();
    }
}

// A wheel handler that closes the popup it turns over (freeing it) ends the turn there: neither
// the list nor the form scrolls what went.
TEST_F(ListboxVz, APopupFreedByItsWheelHandlerEndsTheTurn) {
    for (bool form : {false, true}) {
        SCOPED_TRACE(form ? "pop-up form" : "pop-up list");
        TWinControl* window = nullptr;
        TCustomPopupListboxVz* grid = nullptr;
        if (form) {
            auto* g = New<TPopupListboxFormVz>(nullptr);
            grid = g->ListGrid();
            window = g;
        } else {
            auto* p = New<TPopupListboxVz>(nullptr);
            grid = p;
            window = p;
        }
        grid->SetItemHeight(16);
        for (int i = 0; i < 30; ++i) grid->Items()->Add(QStringLiteral("v%1").arg(i));
        window->SetBounds(300, 300, 120, 5 * 16 + 4);
        if (form) static_cast<TPopupListboxFormVz*>(window)->Show();
        else static_cast<TPopupListboxVz*>(window)->Show();
        Application->ProcessMessages();
        const TWeakRef<TWinControl> alive(window);
        int heard = 0;
        window->OnMouseWheel = [&alive, &heard](TObject*, TShiftState, int, TPoint, bool&) {
            ++heard;
            if (alive) alive->Free();
        };
        Wheel(window, QPointF(20, 20), -1);
        EXPECT_EQ(heard, 1);
        EXPECT_FALSE(alive);
        if (alive) alive->Free();
        Application->ProcessMessages();
    }
}

// A list whose resize handler closes the window it stands in (freeing the list) ends the resize
// there: the grid lays out nothing, the column is not widened and no size is remembered on it.
TEST_F(ListboxVz, AListFreedByItsResizeHandlerEndsTheResize) {
    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "popup list" : "list box");
        TCustomListboxVz* list = nullptr;
        if (popup) {
            auto* p = New<TPopupListboxVz>(nullptr);
            p->Items()->Add(u"a"_S);
            p->SetBounds(300, 300, 120, 84);
            p->Show();
            list = p;
        } else {
            list = List(3);
            Form->Show();
        }
        Application->ProcessMessages();
        const TWeakRef<TCustomListboxVz> alive(list);
        int heard = 0;
        list->OnResize = [&alive, &heard](TObject*) {
            ++heard;
            if (alive) alive->Free();
        };
        list->SetBounds(list->Left(), list->Top(), 170, 120);
        EXPECT_EQ(heard, 1);
        EXPECT_FALSE(alive);
        if (alive) alive->Free();
        Application->ProcessMessages();
    }
}

// A popup whose enter or leave handler, or whose form's resize handler, closes it (freeing it)
// ends the notice there: the item under the mouse is not repainted and no size is remembered on
// the freed popup.
TEST_F(ListboxVz, APopupFreedByItsEnterLeaveOrResizeHandlerEndsThere) {
    for (const char* how : {"enter", "leave", "form resize"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        TWinControl* window = nullptr;
        if (h == "form resize") {
            auto* g = New<TPopupListboxFormVz>(nullptr);
            g->SetBounds(300, 300, 120, 84);
            g->Show();
            window = g;
        } else {
            auto* p = New<TPopupListboxVz>(nullptr);
            p->Items()->Add(u"a"_S);
            p->SetItemIndex(0);
            p->SetBounds(300, 300, 120, 84);
            p->Show();
            window = p;
        }
        Application->ProcessMessages();
        const TWeakRef<TWinControl> alive(window);
        auto freeIt = [&alive](TObject*) {
            if (alive) alive->Free();
        };
        if (h == "enter") window->OnMouseEnter = freeIt;
        else if (h == "leave") window->OnMouseLeave = freeIt;
        else window->OnResize = freeIt;
        if (h == "enter") window->Perform(CM_MOUSEENTER);
        else if (h == "leave") window->Perform(CM_MOUSELEAVE);
        else window->SetBounds(300, 300, 150, 120);
        EXPECT_FALSE(alive);
        if (alive) alive->Free();
        Application->ProcessMessages();
    }
}

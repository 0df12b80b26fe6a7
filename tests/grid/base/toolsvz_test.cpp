#include "grid/base/toolsvz.h"

#include "grid/base/vizevmanagervz.h"
#include "platform/gui/cursors.h"
#include "platform/gui/forms.h"

#include "platform/db/datasource.h"
#include "platform/testing/memdata.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/memo.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <QWindow>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the paint events of the widgets it watches.
class TPaintCounterVz : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint || E->type() == QEvent::UpdateRequest) ++Count;
        return false;
    }
};

// An object that reports its destruction.
class TTrackedVz : public TObject {
    SDELKA_CLASS(TTrackedVz, TObject)
public:
    explicit TTrackedVz(bool* Freed) : FFreed(Freed) {}
    ~TTrackedVz() override { *FFreed = true; }

private:
    bool* FFreed;
};

// A component that publishes a data source reference, as the grids do.
class TSourceHolderVz : public TComponent {
    SDELKA_CLASS(TSourceHolderVz, TComponent)
protected:
    explicit TSourceHolderVz(TComponent* AOwner) : TComponent(AOwner) {}
    ~TSourceHolderVz() override = default;

public:
    static void Published(TPublished<TSourceHolderVz>& P) {
        P.Component("DataSource", &TSourceHolderVz::DataSource, &TSourceHolderVz::SetDataSource);
        P.Integer("Width", &TSourceHolderVz::Width);
    }
    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value) { FDataSource = Value; }
    int Width() const { return 10; }

private:
    TDataSource* FDataSource = nullptr;
};

}  // namespace

TEST(ToolsVzObjectList, DefaultListDoesNotOwnItsObjects) {
    bool freed = false;
    auto* item = New<TTrackedVz>(&freed);
    auto* list = New<TObjectListVz>();
    list->Add(item);
    list->Delete(0);
    EXPECT_FALSE(freed);
    list->Add(item);
    list->Free();
    EXPECT_FALSE(freed);
    item->Free();
    EXPECT_TRUE(freed);
}

TEST(ToolsVzObjectList, OwningListFreesDeletedObjects) {
    bool first = false, second = false;
    auto* list = New<TObjectListVz>(true);
    list->Add(New<TTrackedVz>(&first));
    list->Add(New<TTrackedVz>(&second));
    list->Delete(0);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    list->Free();
    EXPECT_TRUE(second);
}

TEST(ToolsVzObjectList, SortsWithCompareFunction) {
    auto list = NewOwned<TObjectListVz>();
    bool f = false;
    TTrackedVz a(&f), b(&f), c(&f);
    list->Add(&c);
    list->Add(&a);
    list->Add(&b);
    list->Sort([](void* x, void* y) { return x < y ? -1 : (x > y ? 1 : 0); });
    EXPECT_LT(list->Items(0), list->Items(1));
    EXPECT_LT(list->Items(1), list->Items(2));
}

TEST(ToolsVzMemoryStream, CapacityGrowsInSteps) {
    struct Case {
        Integer HalfDelta;
        int Bytes;
        Int64 Capacity;
    };
    const Case cases[] = {
        {4096, 1, 8192}, {4096, 8192, 8192}, {4096, 8193, 16384}, {4096, 20000, 24576},
        {1024, 1, 2048}, {1024, 2049, 4096},
    };
    for (const Case& c : cases) {
        TMemoryStreamVz s;
        s.SetHalfMemoryDelta(c.HalfDelta);
        std::vector<char> data(static_cast<std::size_t>(c.Bytes), 'x');
        // Written in small pieces, as records are streamed.
        for (int i = 0; i < c.Bytes; ++i) s.Write(&data[static_cast<std::size_t>(i)], 1);
        EXPECT_EQ(s.Capacity(), c.Capacity) << c.HalfDelta << " " << c.Bytes;
        EXPECT_EQ(s.Size(), c.Bytes);
    }
}

TEST(ToolsVzMemoryStream, RequestEqualToSizeIsTakenExactlyAndContentsSurvive) {
    TMemoryStreamVz s;
    EXPECT_EQ(s.HalfMemoryDelta(), 4096);
    const char text[] = "abcdef";
    s.Write(text, 6);
    ASSERT_EQ(s.Capacity(), 8192);
    s.SetCapacity(s.Size());
    EXPECT_EQ(s.Capacity(), 6);
    char back[7] = {};
    s.SetPosition(0);
    EXPECT_EQ(s.Read(back, 6), 6);
    EXPECT_STREQ(back, "abcdef");
    s.SetSize(0);
    EXPECT_EQ(s.Capacity(), 0);
}

// A step that is no power of two, or none at all, and a capacity asked below the size keep what
// the stream holds.
TEST(ToolsVzMemoryStream, OddStepsAndSmallCapacitiesKeepTheContents) {
    std::string data(20000, ' ');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    struct Case { Integer Half; Int64 FirstCapacity; };
    const Case cases[] = {{4096, 8192}, {1500, 3000}, {0, 100}, {-4096, 100}};
    for (const Case& c : cases) {
        TMemoryStreamVz s;
        s.SetHalfMemoryDelta(c.Half);
        for (std::size_t i = 0; i < data.size(); i += 100) s.Write(data.data() + i, 100);
        EXPECT_EQ(s.Size(), 20000) << c.Half;
        EXPECT_GE(s.Capacity(), s.Size()) << c.Half;
        EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 20000), data) << c.Half;
        TMemoryStreamVz first;
        first.SetHalfMemoryDelta(c.Half);
        first.Write(data.data(), 100);
        EXPECT_EQ(first.Capacity(), c.FirstCapacity) << c.Half;
    }
    TMemoryStreamVz s;
    s.Write(data.data(), 100);
    for (Int64 asked : {Int64(10), Int64(0), Int64(-5)}) {
        s.SetCapacity(asked);
        EXPECT_EQ(s.Size(), 100) << asked;
        EXPECT_EQ(s.Capacity(), 100) << asked;
        EXPECT_EQ(std::string(static_cast<const char*>(s.Memory()), 100), data.substr(0, 100)) << asked;
    }
}

TEST(ToolsVzRoutines, RectanglesAndPoints) {
    struct EmptyCase {
        TRect R;
        bool Empty;
    };
    const EmptyCase cases[] = {
        {TRect(0, 0, 0, 0), true},   {TRect(0, 0, 1, 1), false}, {TRect(5, 0, 4, 10), true},
        {TRect(0, 5, 10, 5), true},  {TRect(-3, -3, -1, -1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsRectEmptyVz(c.R), c.Empty) << c.R.Left << "," << c.R.Top;

    EXPECT_EQ(OffsetRectSidesVz(TRect(10, 20, 30, 40), 1, -2, 3, -4), TRect(11, 18, 33, 36));
    TRect r(10, 20, 30, 60);
    MoveRectToVz(r, -5, 7);
    EXPECT_EQ(r, TRect(-5, 7, 15, 47));
    MoveRectToPointVz(r, TPoint(0, 0));
    EXPECT_EQ(r, TRect(0, 0, 20, 40));

    TPoint p;
    SmallPointToPointVz(0xFFFF0001u, p);
    EXPECT_EQ(p, TPoint(1, -1));
    SmallPointToPointVz(0x7FFF8000u, p);
    EXPECT_EQ(p, TPoint(-32768, 32767));
    EXPECT_EQ(LParamToSmallPointVz(SmallPointToLParamVz(0xFFFF0001u)), 0xFFFF0001u);
}

// The held buttons and keys come from the window system's current state, not from a message.
TEST(ToolsVzRoutines, HeldButtonsAndShiftKeys) {
    // Nothing is held on a display nobody uses.
    EXPECT_FALSE(IsMouseButtonDownVz(mbLeft));
    EXPECT_TRUE(GetShiftStateVz().Empty());
    struct Case {
        TShiftState Held;
        bool Left, Right, Middle;
        TShiftState Keys;
    };
    const Case cases[] = {
        {{ssLeft}, true, false, false, {}},
        {{ssRight, ssMiddle}, false, true, true, {}},
        {{ssShift, ssCtrl, ssLeft, ssDouble}, true, false, false, {ssShift, ssCtrl}},
        {{ssAlt}, false, false, false, {ssAlt}},
    };
    for (const Case& c : cases) {
        SetAsyncShiftState(c.Held);
        EXPECT_EQ(IsMouseButtonDownVz(mbLeft), c.Left);
        EXPECT_EQ(IsMouseButtonDownVz(mbRight), c.Right);
        EXPECT_EQ(IsMouseButtonDownVz(mbMiddle), c.Middle);
        EXPECT_TRUE(GetShiftStateVz() == c.Keys);
    }
    ResetAsyncShiftState();
    EXPECT_FALSE(IsMouseButtonDownVz(mbRight));
}

// The click that closed a drop-down is swallowed only when it is the first left-button message of
// the control's window and lands on the control.
TEST(ToolsVzRoutines, QueuedClicksOnAControlAreRemoved) {
    TOwned<TPanel> panel = NewOwned<TPanel>(nullptr);
    panel->SetBounds(0, 0, 200, 100);
    TImage* a = New<TImage>(panel.get());
    a->SetParent(panel.get());
    a->SetBounds(10, 10, 40, 30);
    TImage* b = New<TImage>(panel.get());
    b->SetParent(panel.get());
    b->SetBounds(100, 10, 40, 30);
    const HWND wnd = panel->Handle();
    TOwned<TPanel> other = NewOwned<TPanel>(nullptr);
    const HWND otherWnd = other->Handle();
    auto at = [](int X, int Y) { return static_cast<LPARAM>((static_cast<unsigned>(Y) << 16) | static_cast<unsigned>(X)); };
    struct Msg {
        HWND Wnd;
        UINT Number;
        LPARAM Point;
    };
    struct Case {
        const char* Name;
        std::vector<Msg> Queued;
        TControl* Control;
        bool In, On;
    };
    const Case cases[] = {
        {"press on A", {{wnd, WM_LBUTTONDOWN, at(20, 20)}}, a, true, true},
        {"double click on A", {{wnd, WM_LBUTTONDBLCLK, at(49, 39)}}, a, true, true},
        {"press on B", {{wnd, WM_LBUTTONDOWN, at(110, 20)}}, a, false, false},
        {"release first", {{wnd, WM_LBUTTONUP, at(20, 20)}, {wnd, WM_LBUTTONDOWN, at(20, 20)}}, a, false, false},
        {"another window's press", {{otherWnd, WM_LBUTTONDOWN, at(20, 20)}}, a, false, false},
        {"nothing queued", {}, a, false, false},
        // The windowed control itself: inside its client area, but no graphic child of itself.
        {"press on the panel", {{wnd, WM_LBUTTONDOWN, at(70, 60)}}, panel.get(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool in : {true, false}) {
            for (UINT n : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) PurgeMessages(n);
            for (const Msg& m : c.Queued) ASSERT_TRUE(PostMessage(m.Wnd, m.Number, 0, m.Point));
            const bool want = in ? c.In : c.On;
            EXPECT_EQ(in ? RemoveQueuedClickInControlVz(c.Control) : RemoveQueuedClickOnControlVz(c.Control), want) << in;
            EXPECT_EQ(PostedMessageCount(), static_cast<int>(c.Queued.size()) - (want ? 1 : 0));
            if (want) {
                TMsg left;
                EXPECT_FALSE(PeekMessage(left, wnd, c.Queued[0].Number, c.Queued[0].Number, PM_NOREMOVE));
            }
        }
    }
    for (UINT n : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) PurgeMessages(n);
}

TEST(ToolsVzRoutines, CharactersAndComparison) {
    TCharSetVz digits;
    for (unsigned char c = '0'; c <= '9'; ++c) digits.Include(c);
    digits.Include(0xB7);
    EXPECT_TRUE(CharInSetVz(Char(u'5'), digits));
    EXPECT_FALSE(CharInSetVz(Char(u'a'), digits));
    EXPECT_TRUE(CharInSetVz(GetMiddleDotCharVz(), digits));
    // A character above U+00FF is never a member, even when its low byte is.
    EXPECT_FALSE(CharInSetVz(Char(char16_t(0x0130)), digits));  // low byte '0'

    struct Case {
        const char16_t* A;
        const char16_t* B;
        Integer Length;
        bool IgnoreCase;
        Integer Result;
    };
    const Case cases[] = {
        {u"abc", u"ABC", 0, true, 0},      {u"abc", u"abd", 0, true, -1},  {u"abd", u"ABC", 0, true, 1},
        {u"abX", u"abY", 2, false, 0},     {u"abX", u"abY", 3, false, -1}, {u"яблоко", u"ЯБЛОКО", 0, true, 0},
        {u"", u"a", 0, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareStringsLocaleVz(String::fromUtf16(c.A), String::fromUtf16(c.B), c.Length, c.IgnoreCase), c.Result)
            << String::fromUtf16(c.A).toStdString() << " " << c.Length;
    // Case-sensitive comparison of texts that differ only in case gives an order, not equality.
    EXPECT_NE(CompareStringsLocaleVz(u"abc"_S, u"ABC"_S, 0, false), 0);

    String s = u"x"_S;
    VarToStrNullAsEmptyVz(Null(), s);
    EXPECT_EQ(s, String());
    VarToStrNullAsEmptyVz(Variant(42), s);
    EXPECT_EQ(s, u"42"_S);
    EXPECT_EQ(GetLocaleFirstDayOfWeekVz(), 0);
}

// A mask lays a value out with its own blank character, so an empty masked edit reads the same as
// the mask applied to an empty text (editors tell an empty value so).
TEST(ToolsVzRoutines, MaskedTextsShowTheMasksOwnBlank) {
    struct Case {
        const char16_t* Mask;
        const char16_t* Value;
        const char16_t* Want;
    } cases[] = {
        {u"!99.99.0000;1;_", u"", u"__.__.____"},
        {u"99-99;0;*", u"12", u"12-**"},   // literals not kept: inserted
        {u"99-99;1;*", u"1 -34", u"1*-34"},  // literals kept: aligned, spaces become blanks
        {u"99-99", u"", u"__-__"},          // the default blank
    };
    for (const Case& c : cases) {
        const String mask = String::fromUtf16(c.Mask);
        EXPECT_EQ(FormatMaskTextVz(mask, String::fromUtf16(c.Value)), String::fromUtf16(c.Want)) << mask.toStdString();
    }
    auto* form = New<TForm>(nullptr);
    auto* edit = New<TMaskEdit>(form);
    edit->SetParent(form);
    for (const Case& c : cases) {
        edit->SetEditMask(String::fromUtf16(c.Mask));
        edit->SetText(String());
        EXPECT_EQ(edit->EditText(), FormatMaskTextVz(edit->EditMask(), String())) << edit->EditMask().toStdString();
    }
    form->Free();
}

TEST(ToolsVzRoutines, WideTextsAndLeadBytes) {
    const Char src[] = {Char(u'a'), Char(u'я'), Char(0), Char(u'z')};
    Char dst[4] = {Char(u'#'), Char(u'#'), Char(u'#'), Char(u'#')};
    EXPECT_EQ(WStrCopyVz(dst, src), dst);
    EXPECT_EQ(dst[1], Char(u'я'));
    EXPECT_EQ(dst[2], Char(0));
    EXPECT_EQ(dst[3], Char(u'#'));  // nothing past the terminating zero
    EXPECT_EQ(CompareWideStringsLocaleVz(u"abX", u"ABY", 2, true), 0);
    EXPECT_EQ(CompareWideStringsLocaleVz(u"abX", u"ABY", 0, true), -1);
    // The system code page is single-byte: no character leads a pair.
    for (char16_t c : {u'A', u'\xC0', u'\xFF', u'я'}) EXPECT_FALSE(IsLeadByteCharVz(Char(c)));
}

TEST(ToolsVzRoutines, MessageRecordsReadAsKeyAndMouseMessages) {
    TMessage m;
    m.Msg = WM_KEYDOWN;
    m.WParam = 0x10041;  // 'A' in the low word
    m.LParam = 0x001E0001;
    m.Result = 7;
    TWMKey k;
    MessageToWMKeyVz(m, k);
    EXPECT_EQ(k.Msg, WM_KEYDOWN);
    EXPECT_EQ(k.CharCode, 0x41);
    EXPECT_EQ(k.KeyData, 0x001E0001);
    EXPECT_EQ(k.Result, 7);
    m.Msg = WM_LBUTTONDOWN;
    m.WParam = 1;
    m.LParam = static_cast<LPARAM>(0xFFFF0005u);  // X 5, Y -1
    TWMMouse mouse;
    MessageToWMMouseVz(m, mouse);
    EXPECT_EQ(mouse.Msg, WM_LBUTTONDOWN);
    EXPECT_EQ(mouse.Keys, 1u);
    EXPECT_EQ(mouse.XPos, 5);
    EXPECT_EQ(mouse.YPos, -1);
}

TEST(ToolsVzRoutines, PolygonRegionsFollowTheFillMode) {
    auto covers = [](const TRegion& R, int X, int Y) {
        for (const TRect& r : R.Rects())
            if (PointInRectVz(r, TPoint(X, Y))) return true;
        return false;
    };
    auto area = [](const TRegion& R) {
        int a = 0;
        for (const TRect& r : R.Rects()) a += r.Width() * r.Height();
        return a;
    };
    // A rectangle's outline covers exactly its pixels, whichever the mode.
    const TPoint box[] = {{2, 1}, {12, 1}, {12, 6}, {2, 6}};
    for (int mode : {ALTERNATE, WINDING}) {
        const TRegion r = CreatePolygonRgnVz(box, 4, mode);
        EXPECT_EQ(area(r), 50) << mode;
        EXPECT_TRUE(covers(r, 2, 1));
        EXPECT_FALSE(covers(r, 12, 1));
        EXPECT_FALSE(covers(r, 2, 6));
    }
    // A five-pointed star drawn in one stroke: the pentagon in its middle is crossed twice, so it is
    // a hole when filling alternately and covered when filling by winding.
    const TPoint star[] = {{50, 10}, {73, 82}, {12, 37}, {88, 37}, {27, 82}};
    struct Case {
        int X, Y;
        bool Alternate, Winding;
    };
    const Case cases[] = {{50, 50, false, true}, {50, 20, true, true}, {20, 39, true, true}, {5, 5, false, false},
                          {50, 90, false, false}};
    const TRegion alt = CreatePolygonRgnVz(star, 5, ALTERNATE);
    const TRegion wind = CreatePolygonRgnVz(star, 5, WINDING);
    for (const Case& c : cases) {
        EXPECT_EQ(covers(alt, c.X, c.Y), c.Alternate) << c.X << "," << c.Y;
        EXPECT_EQ(covers(wind, c.X, c.Y), c.Winding) << c.X << "," << c.Y;
    }
    EXPECT_TRUE(CreatePolygonRgnVz(star, 2, WINDING).Empty());  // a line covers nothing
}

TEST(ToolsVzRoutines, EditSelectionAndWindowsThroughTheWrappers) {
    TOwned<TForm> form = NewOwned<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    TEdit* first = New<TEdit>(form.get());
    first->SetParent(form.get());
    first->SetBounds(10, 10, 100, 24);
    TEdit* edit = New<TEdit>(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 50, 100, 24);
    edit->SetText(u"abcdef"_S);
    struct Case {
        int Start, End;
        int WantStart, WantEnd;
    };
    // -1 as the end selects to the end of the text; -1 as the start takes the selection away.
    const Case cases[] = {{1, 4, 1, 4}, {4, 1, 1, 4}, {2, -1, 2, 6}, {0, 99, 0, 6}, {-1, 3, 0, 0}};
    for (const Case& c : cases) {
        SendEditSetSelVz(edit, c.Start, c.End);
        int s = -9, e = -9;
        const LRESULT packed = SendEditGetSelVz(edit->Handle(), &s, &e);
        if (c.Start >= 0) {
            EXPECT_EQ(s, c.WantStart) << c.Start << ".." << c.End;
            EXPECT_EQ(e, c.WantEnd) << c.Start << ".." << c.End;
            EXPECT_EQ(packed, static_cast<LRESULT>((c.WantEnd << 16) | c.WantStart));
        } else {
            EXPECT_EQ(s, e);
        }
    }

    EXPECT_TRUE(IsChildVz(form->Handle(), edit->Handle()));
    EXPECT_FALSE(IsChildVz(edit->Handle(), form->Handle()));
    EXPECT_FALSE(IsChildVz(form->Handle(), form->Handle()));
    EXPECT_TRUE(InvalidateRectVz(edit->Handle(), nullptr, true));
    const TRect part(0, 0, 5, 5);
    EXPECT_TRUE(InvalidateRectVz(edit->Handle(), &part, false));
    EXPECT_TRUE(ValidateRectVz(edit->Handle(), nullptr));
    EXPECT_TRUE(ScrollWindowExVz(form->Handle(), 0, 3, nullptr, nullptr, nullptr, 0));

    form->Show();
    form->Handle()->activateWindow();
    QApplication::setActiveWindow(form->Handle());
    first->SetFocus();
    ASSERT_TRUE(first->Focused());
    EXPECT_EQ(SetFocusVz(edit->Handle()), first->Handle());
    EXPECT_TRUE(edit->Focused());
    form->Hide();

    QWidget dead;
    EXPECT_FALSE(InvalidateRectVz(&dead, nullptr, false));  // not a window of the framework
    EXPECT_FALSE(ScrollWindowExVz(&dead, 1, 1, nullptr, nullptr, nullptr, 0));
}

TEST(ToolsVzRoutines, QuitRequestsAndMissingBitmapResources) {
    ASSERT_FALSE(Application->Terminated());
    PostQuitMessageVz(3);
    EXPECT_TRUE(Application->Terminated());
    Application->CancelTerminate();

    EXPECT_EQ(LoadBitmapVz(HInstance, u"NO_SUCH_BITMAP"_S), nullptr);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    try {
        LoadBitmapFromResourceNameVz(b.get(), HInstance, u"NO_SUCH_BITMAP"_S);
        ADD_FAILURE() << "no exception";
    } catch (const EResNotFound& E) {
        EXPECT_EQ(E.Message(), u"Resource NO_SUCH_BITMAP not found"_S);
    }
}

TEST(ToolsVzRoutines, TickCountIsA32BitCounter) {
    const Int64 t = GetTickCountVz();
    EXPECT_GE(t, 0);
    EXPECT_LE(t, Int64(0xFFFFFFFF));
}

TEST(ToolsVzRoutines, ObjectReferencesThroughVariants) {
    bool freed = false;
    auto* obj = New<TTrackedVz>(&freed);
    Variant v;
    RefObjectToVarVz(obj, v);
    EXPECT_EQ(VarToRefObjectVz(v), obj);
    Variant copy = v;
    v = Variant();
    EXPECT_FALSE(freed);  // a Variant never owns the object
    EXPECT_EQ(VarToRefObjectVz(copy), obj);
    EXPECT_THROW(VarToRefObjectVz(Variant(5)), EInvalidCast);
    // A wrapper kept in a Variant answers the object it refers to; freeing it leaves the object.
    auto* wrapper = New<TInterfacedObjectWrapper>(obj);
    EXPECT_EQ(VarToRefObjectVz(VarFromObject(wrapper)), obj);
    EXPECT_EQ(wrapper->RefObject(), obj);
    wrapper->Free();
    EXPECT_FALSE(freed);
    obj->Free();
}

TEST(ToolsVzRoutines, FontHeightsMeasureOnTheScreenCanvasWithoutACanvas) {
    TFont font;
    font.SetName(u"Arial"_S);
    font.SetSize(10);
    TTextMetric tm;
    GetTextMetrics(ScreenDC(), tm);  // just to make sure the call works on its own
    const int plain = GetFontTextHeightVz(nullptr, &font, false);
    const int leading = GetFontTextHeightVz(nullptr, &font, true);
    EXPECT_GT(plain, 0);
    EXPECT_GE(leading, plain);
    EXPECT_EQ(GetScreenCanvasVz()->Font()->Size(), 10);  // the screen canvas keeps the font
    EXPECT_EQ(GetFontPixelHeightVz(&font), -font.Height());
    EXPECT_EQ(GetFontSizeVz(&font, nullptr), 10);

    TSize size;
    std::vector<int> extents;
    GetTextExtentExPointVz(GetScreenCanvasVz(), u"abc"_S, size, extents);
    ASSERT_EQ(extents.size(), 3u);
    EXPECT_LT(extents[0], extents[1]);
    EXPECT_LT(extents[1], extents[2]);
    EXPECT_EQ(extents[2], size.cx);
}

TEST(ToolsVzRoutines, ExtentsAreTheWidthsOfTheTextsStartsAlsoOfALongText) {
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetSize(10, 10);
    TCanvas* c = bmp->Canvas();
    c->Font()->SetName(u"DejaVu Sans"_S);
    c->Font()->SetHeight(-13);
    // A long memo: measured start by start its extents took seconds.
    String memo;
    while (memo.size() < 6000) memo += u"Наряд AVT-12 закрыт, сумма 1 250,00 руб.; "_S;
    // Kerned pairs, line breaks and tabs, Cyrillic, a right-to-left word inside a left-to-right text.
    for (const String& text : {u"AVATAR Te To"_S, u"ab\r\ncd\r\n"_S, u"a\tb\tc"_S, u"Сумма за смену"_S,
                               u"x \u05E9\u05DC\u05D5\u05DD y"_S, memo}) {
        for (bool bold : {false, true}) {
            c->Font()->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
            TSize size;
            std::vector<int> extents;
            GetTextExtentExPointVz(c, text, size, extents);
            ASSERT_EQ(extents.size(), static_cast<std::size_t>(text.size()));
            EXPECT_EQ(size, c->Handle()->GetTextExtent(text));
            const int step = text.size() > 100 ? 241 : 1;
            for (qsizetype i = 0; i < text.size(); i += step)
                EXPECT_NEAR(extents[static_cast<std::size_t>(i)], c->TextWidth(text.left(i + 1)), 1)
                    << text.left(20).toStdString() << " at " << i;
            EXPECT_NEAR(extents.back(), size.cx, 1);
        }
    }
}

TEST(ToolsVzRoutines, DataSetHelpers) {
    EXPECT_FALSE(DataSetBookmarkValidVz(nullptr, TBookmark()));

    auto* holder = New<TSourceHolderVz>(nullptr);
    auto* ds = New<TTestTableDataSet>(holder);
    auto* src = New<TDataSource>(holder);
    PPropInfo sourceProp = GetPropInfo(holder, u"DataSource"_S);
    EXPECT_EQ(GetDataSetFromSourcePropVz(holder, sourceProp), nullptr);  // no data source yet
    holder->SetDataSource(src);
    EXPECT_EQ(GetDataSetFromSourcePropVz(holder, sourceProp), nullptr);  // a source without data set
    src->SetDataSet(ds);
    EXPECT_EQ(GetDataSetFromSourcePropVz(holder, sourceProp), ds);
    EXPECT_EQ(GetDataSetFromSourcePropVz(holder, GetPropInfo(holder, u"Width"_S)), nullptr);  // not of class type
    EXPECT_EQ(GetDataSetFromSourcePropVz(holder, nullptr), nullptr);
    holder->Free();
}

TEST(ToolsVzCursors, NamedCursorsLoadAndRegisterInFreeSlots) {
    RegisterCursorResource("TESTCURVZ", [] { return QCursor(QPixmap(16, 16), 3, 4); });
    // Names are found without case; unknown names and a standard number asked of the module fail.
    HCURSOR h = LoadCursorOrRaiseVz(HInstance, "TestCurVz");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CursorHandleToQCursor(h).hotSpot(), QPoint(3, 4));
    DestroyCursor(h);
    for (auto [instance, name] : {std::pair<HINSTANCE, const char*>{HInstance, "NOSUCHCURVZ"},
                                  {reinterpret_cast<HINSTANCE>(1), IDC_ARROW}}) {
        try {
            LoadCursorOrRaiseVz(instance, name);
            ADD_FAILURE() << "no exception";
        } catch (const EOutOfResources& E) {
            EXPECT_EQ(E.Message(), u"Cannot load cursor resource"_S);
        }
    }

    // Two registrations of one name take two slots; a control showing the number gets the picture.
    const TCursor a = LoadRegisterCursorVz("TESTCURVZ");
    const TCursor b = LoadRegisterCursorVz("TESTCURVZ");
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(Screen->Cursors(a), Screen->Cursors(0));
    EXPECT_EQ(Screen->Cursors(32000), Screen->Cursors(0));
    TOwned<TPanel> panel(New<TPanel>(nullptr));
    panel->SetCursor(a);
    EXPECT_EQ(panel->Handle()->cursor().hotSpot(), QPoint(3, 4));
    Screen->SetCursors(a, nullptr);  // the default comes back, and the slot is free again
    EXPECT_EQ(Screen->Cursors(a), Screen->Cursors(0));
    EXPECT_EQ(panel->Handle()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(LoadRegisterCursorVz("TESTCURVZ"), a);

    // A full table refuses in its own words and stays as it was.
    for (int i = 1; i <= 32767; ++i)
        if (Screen->Cursors(i) == Screen->Cursors(0)) Screen->SetCursors(i, LoadCursor(nullptr, IDC_ARROW));
    HCURSOR before = Screen->Cursors(a);
    try {
        LoadRegisterCursorVz("TESTCURVZ");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"LoadRegisterCursorVz could not register cursor - \"TESTCURVZ\""_S);
    }
    EXPECT_EQ(Screen->Cursors(a), before);
    for (int i = 1; i <= 32767; ++i) Screen->SetCursors(i, nullptr);
}

TEST(ToolsVzMessages, ApplicationMessageIsPostedOnceToTheApplicationWindow) {
    PurgeMessages(WM_THEMECHANGED);
    // The application has a window of its own, apart from any form, before there is a main form.
    ASSERT_EQ(Application->MainForm(), nullptr);
    const HWND app = Application->Handle();
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(app->isVisible());
    PostApplicationMessageOnceVz(WM_THEMECHANGED, 0, 0);
    PostApplicationMessageOnceVz(WM_THEMECHANGED, 0, 0);
    TMsg m;
    ASSERT_TRUE(PeekMessage(m, nullptr, WM_THEMECHANGED, WM_THEMECHANGED, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, app);
    EXPECT_EQ(PostedMessageCount(), 1);
    PurgeMessages(WM_THEMECHANGED);
    // A main form does not take its place.
    TForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    EXPECT_EQ(Application->Handle(), app);
    EXPECT_NE(main->Handle(), app);
    // Delivered there, it repaints the open forms.
    main->SetBounds(0, 0, 200, 100);
    main->Show();
    for (int i = 0; i < 50 && !main->Handle()->windowHandle()->isExposed(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    TPaintCounterVz paints;
    main->Handle()->installEventFilter(&paints);
    // The first paint of a shown window settles first.
    main->Handle()->repaint();
    QCoreApplication::processEvents();
    paints.Count = 0;
    PostApplicationMessageOnceVz(WM_THEMECHANGED, 0, 0);
    DispatchPostedMessages();
    EXPECT_EQ(PostedMessageCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_GT(paints.Count, 0);
    main->Handle()->removeEventFilter(&paints);
    // The date settings tell the open windows through it.
    GetViZevManager()->SetWeekWorkingDays(TWeekDaysVz{});
    EXPECT_EQ(PurgeMessages(WM_THEMECHANGED, app), 1);
    FreeAndNil(main);
}

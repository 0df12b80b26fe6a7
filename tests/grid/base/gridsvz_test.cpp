// The base grid driven the way a user reaches it: Qt key and mouse events on its window, pixels of
// the grabbed window, and the scroll requests its scroll bars send. A small grid class gives the
// cells texts (so the in-place editor has something to edit) and counts the per-cell events.
#include "grid/base/gridsvz.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/themes.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"
#include "support/repaintwatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QGesture>
#include <QGestureRecognizer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

class TTestGrid : public TCustomGridVz {
    SDELKA_CLASS(TTestGrid, TCustomGridVz)
protected:
    explicit TTestGrid(TComponent* AOwner) : TCustomGridVz(AOwner) {}
    ~TTestGrid() override = default;

public:
    std::map<std::pair<int, int>, String> Texts;
    int MaxLength = 0;
    bool FailOnWrite = false;
    std::vector<std::pair<TGridCoord, bool>> CellEvents;  // (cell, true = click)
    std::vector<TShiftState> ClickShifts;
    bool RefuseDblClick = false;
    bool RefuseRowDrag = false;
    String RefusedKeys;  // characters CanEditAcceptKey refuses
    int Writes = 0;

    bool CanEditAcceptKey(Char Key) override { return !RefusedKeys.contains(Key); }
    std::set<int> NoTabStops;  // columns Tab passes over
    bool IsColTabStop(int ACol) override { return !NoTabStops.count(ACol); }

    bool FailOnRead = false;  // the cell's text cannot be read (its data is out of reach)
    String GetCellEditText(int ACol, int ARow) override {
        if (FailOnRead) throw Exception(QStringLiteral("read refused"));
        return Texts[{ACol, ARow}];
    }
    std::vector<std::pair<int, int>> WrittenCells;
    void SetCellEditText(int ACol, int ARow, const String& Value) override {
        ++Writes;
        WrittenCells.push_back({ACol, ARow});
        if (FailOnWrite) throw Exception(QStringLiteral("write refused"));
        Texts[{ACol, ARow}] = Value;
        if (OnWrite) OnWrite(ACol, ARow);
    }
    std::function<void(int, int)> OnWrite;
    std::map<std::pair<int, int>, int> CellMaxLengths;  // per cell, over MaxLength
    std::map<std::pair<int, int>, String> Masks;
    int GetCellEditMaxLength(int ACol, int ARow) override {
        auto it = CellMaxLengths.find({ACol, ARow});
        return it == CellMaxLengths.end() ? MaxLength : it->second;
    }
    String GetCellEditMask(int ACol, int ARow) override { return Masks[{ACol, ARow}]; }
    void CellMouseDown(const TGridCoord& Cell, TMouseButton B, TShiftState S, const TPoint& P, const TPoint& M) override {
        CellEvents.push_back({Cell, false});
        TCustomGridVz::CellMouseDown(Cell, B, S, P, M);
    }
    void CellMouseClick(const TGridCoord& Cell, TMouseButton B, TShiftState S, const TPoint& P, const TPoint& M) override {
        CellEvents.push_back({Cell, true});
        ClickShifts.push_back(S);
        TCustomGridVz::CellMouseClick(Cell, B, S, P, M);
    }
    bool CellAcceptsDblClick(const TGridCoord&, TMouseButton, const TPoint&, const TPoint&, TShiftState) override {
        return !RefuseDblClick;
    }
    // Runs as a drag of a row or column is asked to begin, checked on its way, asked to end, and
    // once the row or column has moved (or a sizing drag has sized it).
    enum TDragStep { dsBegin, dsCheck, dsEnd, dsDone };
    std::function<void(TDragStep)> OnDragStep;
    bool BeginRowDrag(int&, int&, const TPoint&) override {
        const bool refuse = RefuseRowDrag;  // the handler may free the grid
        if (OnDragStep) OnDragStep(dsBegin);
        return !refuse;
    }
    bool BeginColumnDrag(int&, int&, const TPoint&) override {
        if (OnDragStep) OnDragStep(dsBegin);
        return true;
    }
    bool CheckColumnDrag(int&, int&, const TPoint&) override {
        if (OnDragStep) OnDragStep(dsCheck);
        return true;
    }
    bool CheckRowDrag(int&, int&, const TPoint&) override {
        if (OnDragStep) OnDragStep(dsCheck);
        return true;
    }
    bool EndColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) override {
        const bool ends = TCustomGridVz::EndColumnDrag(Origin, Destination, MousePt);
        if (OnDragStep) OnDragStep(dsEnd);
        return ends;
    }
    bool EndRowDrag(int&, int&, const TPoint&) override {
        if (OnDragStep) OnDragStep(dsEnd);
        return true;
    }
    void MoveColumn(int FromIndex, int ToIndex) override {
        TCustomGridVz::MoveColumn(FromIndex, ToIndex);
        if (OnDragStep) OnDragStep(dsDone);
    }
    void MoveRow(int FromIndex, int ToIndex) override {
        TCustomGridVz::MoveRow(FromIndex, ToIndex);
        if (OnDragStep) OnDragStep(dsDone);
    }
    void ApplyColSizing(int Index, int Len) override {
        TCustomGridVz::ApplyColSizing(Index, Len);
        if (OnDragStep) OnDragStep(dsDone);
    }
    bool RefuseBarPress = false;
    bool ScrollBarPressed() override { return TCustomGridVz::ScrollBarPressed() && !RefuseBarPress; }

    // Runs after the base drawing of a cell's data, on the canvas as the cell is painted.
    std::function<void(int, int, TRect)> AfterCellData;
    void DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) override {
        TCustomGridVz::DrawCellData(ACol, ARow, State, ARect);
        if (AfterCellData) AfterCellData(ACol, ARow, ARect);
    }

    // Runs as the grid's draw style tells it of a change (a descendant lays itself out again).
    std::function<void()> OnDrawStyleChanged;
    void DrawStyleChanged() override {
        TCustomGridVz::DrawStyleChanged();
        if (OnDrawStyleChanged) OnDrawStyleChanged();
    }

    // Runs after each scroll, as a descendant's own notice of the moved view would.
    std::function<void()> OnScrolled;
    void ScrollOriginChanged() override {
        if (OnScrolled) OnScrolled();
    }

    // The grid timer's tick, as the timer would run it.
    void Tick() { GridTimerEvent(nullptr); }
    using TCustomGridVz::CalcMaxTopLeft;
    using TCustomGridVz::ReflectCanvasForRect;
    using TCustomGridVz::UnreflectCanvasForRect;
    using TCustomGridVz::DetectSizingAt;
    using TCustomGridVz::DrawThickLine;
    using TCustomGridVz::GetCellBorder;
    using TCustomGridVz::ModifyScrollBar;
    using TCustomGridVz::MoveCurrentCell;
    using TCustomGridVz::PanGesture;
    using TCustomGridVz::ScrollAxisByCells;
    using TCustomGridVz::RepaintInplaceEditor;
};

void Key(QWidget* W, int QtKey, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = QString()) {
    QKeyEvent press(QEvent::KeyPress, QtKey, Mods, Text);
    QCoreApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, QtKey, Mods, Text);
    QCoreApplication::sendEvent(W, &release);
}

// A mouse event at the client point P of the control.
void Mouse(TWinControl* C, QEvent::Type T, QPoint P, Qt::MouseButtons Buttons,
           Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWidget* w = C->Handle();
    const QPointF at = sdelka::test::ClientToWidget(C, P);
    QMouseEvent e(T, at, w->mapToGlobal(at), Qt::LeftButton, Buttons, Mods);
    QCoreApplication::sendEvent(w, &e);
}

QPoint Center(const TRect& R) { return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

// The widget that holds the keyboard focus now (the grid or its editor's core).
QWidget* FocusWidget() { return QApplication::focusWidget(); }

class GridVz : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 520, 360);
    }
    void TearDown() override {
        FreeAndNil(Form);
        SetResponder(nullptr);
        Application->ProcessMessages();
    }
    // A grid without a border: its client area is its whole window, so the geometry counts from
    // the window's edges (the client edge of a single border is tested on its own).
    TTestGrid* MakeGrid(int W = 400, int H = 200, bool Show = true) {
        auto* g = New<TTestGrid>(Form);
        g->SetBorderStyle(bsNone);
        g->SetBounds(0, 0, W, H);
        g->SetParent(Form);
        if (Show) {
            Form->Show();
            g->SetFocus();
            Application->ProcessMessages();
        }
        return g;
    }
    static QImage Grab(TTestGrid* G) {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    }
    static void Save(const QImage& Img, const char* Name) {
        QString dir = QDir::temp().filePath(QStringLiteral("sdelka-grid"));
        QDir().mkpath(dir);
        Img.save(dir + QLatin1Char('/') + QLatin1String(Name));
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
};

QRgb Rgb(TColor C) {
    COLORREF c = ColorToRGB(C);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// ---- structure, options and geometry -----------------------------------------------------------

TEST_F(GridVz, ANewGridHasSixBySixCellsOfDefaultSizeAndTheDefaultOptions) {
    auto* g = New<TTestGrid>(Form);
    EXPECT_EQ(g->ColCount(), 6);
    EXPECT_EQ(g->RowCount(), 6);
    EXPECT_EQ(g->FixedColCount(), 1);
    EXPECT_EQ(g->DefaultColWidth(), 50);
    EXPECT_EQ(g->DefaultRowHeight(), 20);
    EXPECT_EQ(g->Width(), 300);
    EXPECT_EQ(g->Height(), 120);
    EXPECT_EQ(g->Options().ToBits(), 0x183FFu);
    EXPECT_EQ(g->HorzScrollBarPanelControl()->Name(), QStringLiteral("HorzScrollBarPanelControl"));

    g->SetOptions(g->Options() + goRowSelectVz + goAlwaysShowEditorVz);
    EXPECT_TRUE(g->Options().Contains(goRowSelectVz));
    EXPECT_FALSE(g->Options().Contains(goAlwaysShowEditorVz));
}

// A single border is the system's sunken client edge, two pixels round the client area; cells,
// the scroll bars' panels and the mouse keep their client coordinates. No border, no edge; the
// popup list boxes draw their own borders and keep no edge.
TEST_F(GridVz, ASingleBorderIsTheClientEdgeAndClientCoordinatesStayRight) {
    auto* g = MakeGrid(300, 150);
    g->SetColCount(12);
    g->SetRowCount(12);
    const TRect cell = g->CellRect(2, 2);
    auto sys = [](int Index) { return QColor(ColorToQColor(static_cast<TColor>(GetSysColor(Index)))).rgb() & 0xFFFFFF; };
    struct Case {
        TFormBorderStyle Style;
        int Edge;
    };
    for (const Case& c : {Case{bsSingle, 2}, Case{bsNone, 0}, Case{bsSingle, 2}}) {
        SCOPED_TRACE(c.Edge);
        g->SetBorderStyle(c.Style);
        Application->ProcessMessages();
        EXPECT_EQ(g->ClientEdge(), c.Edge == 2);
        EXPECT_EQ(g->ClientRect(), TRect(0, 0, 300 - 2 * c.Edge, 150 - 2 * c.Edge));
        EXPECT_EQ(g->ClientToScreen(TPoint(0, 0)), TPoint::FromQPoint(g->Handle()->mapToGlobal(QPoint(c.Edge, c.Edge))));
        EXPECT_EQ(g->CellRect(2, 2), cell);
        // Both scroll bars show; their corner ends at the client area's corner.
        TControl* corner = g->CornerScrollBarPanelControl();
        ASSERT_TRUE(corner->Visible());
        EXPECT_EQ(corner->Left() + corner->Width(), g->ClientWidth());
        EXPECT_EQ(corner->Top() + corner->Height(), g->ClientHeight());
        const QImage img = sdelka::test::GrabWindow(g);
        if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
            img.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("basegrid-edge-%1.png").arg(c.Edge)));
        if (c.Edge == 2) {
            struct Probe {
                int X, Y, Index;
            } probes[] = {{0, 60, COLOR_BTNSHADOW},     {1, 60, COLOR_3DDKSHADOW}, {150, 0, COLOR_BTNSHADOW},
                          {150, 1, COLOR_3DDKSHADOW},   {299, 60, COLOR_BTNHIGHLIGHT}, {298, 60, COLOR_3DLIGHT},
                          {150, 149, COLOR_BTNHIGHLIGHT}, {150, 148, COLOR_3DLIGHT}};
            for (const Probe& p : probes) EXPECT_EQ(img.pixel(p.X, p.Y) & 0xFFFFFF, sys(p.Index)) << p.X << "," << p.Y;
        }
        // The client area's picture lies inside the edge.
        const QImage client = sdelka::test::GrabClient(g);
        EXPECT_EQ(client.size(), QSize(300 - 2 * c.Edge, 150 - 2 * c.Edge));
        for (const QPoint p : {QPoint(5, 5), QPoint(cell.Left + 3, cell.Top + 3), QPoint(client.width() - 3, 40)})
            EXPECT_EQ(img.pixel(p.x() + c.Edge, p.y() + c.Edge), client.pixel(p)) << p.x() << "," << p.y();
        // A click in the middle of cell (3, 4) in client coordinates makes it current.
        const TRect r = g->CellRect(3, 4);
        sdelka::test::Click(g, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0));
        EXPECT_EQ(g->Col(), 3);
        EXPECT_EQ(g->Row(), 4);
        g->SetCol(1);
        g->SetRow(1);
    }
}

// A grid whose data cells are plain window colour with the theme's selection over them where the
// cell uses it.
class TThemedSelectionGrid : public TTestGrid {
    SDELKA_CLASS(TThemedSelectionGrid, TTestGrid)
protected:
    using TTestGrid::TTestGrid;
    ~TThemedSelectionGrid() override = default;
    void DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) override {
        if (ACol < FixedColCount() || ARow < FixedRowCount()) return TTestGrid::DrawCellData(ACol, ARow, State, ARect);
        Canvas()->Brush()->SetColor(clWindow);
        Canvas()->FillRect(ARect);
        if (CellUsesThemedSelection(State)) DrawThemedSelection(ACol, ARow, State, ARect);
    }
};

// With themes on and rows selected whole, the current row of a focused grid is one band of the
// theme's selection: each cell draws it widened 10 pixels past its inner sides and clipped to the
// cell and its right line; the other rows keep their look. Without the focus the band is the
// inactive selection; with themes off nothing is drawn.
TEST_F(GridVz, TheThemedSelectionOfARowIsOneBandOverItsCells) {
    auto* g = New<TThemedSelectionGrid>(Form);
    g->SetBounds(0, 0, 320, 150);  // every column in the client area
    g->SetParent(Form);
    auto* other = New<TTestGrid>(Form);
    other->SetBounds(0, 200, 100, 60);
    other->SetParent(Form);
    Form->Show();
    g->SetOptions(g->Options() + goRowSelectVz);
    g->SetFocus();
    g->SetCol(2);
    g->SetRow(2);
    Application->ProcessMessages();
    const QImage classic = Grab(g);
    StyleServices()->SetEnabled(true);
    struct TOff { ~TOff() { StyleServices()->SetEnabled(false); } } off;
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused);
        if (!focused) {
            other->SetFocus();
            Application->ProcessMessages();
        }
        const QImage themed = Grab(g);
        if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
            themed.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("themed-selection-%1.png").arg(focused)));
        // What each cell of the row should show: the classic picture with the element over it.
        TBitmap expected;
        expected.SetImage(classic);
        for (int col = 1; col < g->ColCount(); ++col) {
            const TRect r = g->CellRect(col, 2);
            const TRect data(r.Left, r.Top, r.Right - 1, r.Bottom - 1);  // less its right and bottom lines
            TRect element = data;
            if (col > g->FixedColCount()) element.Left -= 10;
            if (col != g->ColCount() - 1) element.Right += 10;
            TCanvas* c = expected.Canvas();
            c->Handle()->SelectClipRgn(nullptr);
            c->Handle()->IntersectClipRect(TRect(data.Left, data.Top, data.Right + 1, data.Bottom));
            StyleServices()->DrawItemSelection(c->Handle(), element, focused);
        }
        const QImage want = expected.Image().convertToFormat(QImage::Format_RGB32);
        const TRect row = g->CellRect(1, 2);
        for (int y = row.Top; y < row.Bottom - 1; ++y)
            for (int x = row.Left; x < g->CellRect(g->ColCount() - 1, 2).Right; ++x)
                ASSERT_EQ(themed.pixel(x, y) & 0xFFFFFF, want.pixel(x, y) & 0xFFFFFF) << x << "," << y;
        EXPECT_NE(themed, classic);
        // Another row keeps its look.
        const TRect r3 = g->CellRect(2, 3);
        EXPECT_EQ(themed.pixel(r3.Left + 5, r3.Top + 5), classic.pixel(r3.Left + 5, r3.Top + 5));
    }
}

// A style of the program's own gives the cells its colours (the properties keep those it does not
// define) and the default lines the border colour of its fixed cells (gradient ones, plain ones
// when flat); selection then defaults to the grid's themed selection, and no focus frame is drawn.
TEST_F(GridVz, ACustomStyleGivesTheCellsAndLinesItsColours) {
    auto* g = MakeGrid(400, 150);  // the columns end at 300: the empty area shows
    const QImage before = Grab(g);
    auto style = std::make_shared<TCustomStyle>();
    style->SetElementColor(tgCellNormal, ecFillColor, clYellow);
    style->SetElementColor(tgClassicFixedCellNormal, ecFillColor, clTeal);
    style->SetElementColor(tgGradientFixedCellNormal, ecBorderColor, clMaroon);
    style->SetElementColor(tgFixedCellNormal, ecBorderColor, clNavy);
    StyleServices()->SetCustomStyle(style);
    struct TOff { ~TOff() { StyleServices()->SetCustomStyle(nullptr); } } off;
    g->UpdateInternalColors();
    EXPECT_EQ(g->InternalColor(), clYellow);
    EXPECT_EQ(g->InternalFontColor(), g->Font()->Color());  // not defined: the property's
    EXPECT_EQ(g->InternalFixedColor(), clTeal);
    EXPECT_EQ(g->GridLineColors()->GetBrightColor(), clMaroon);
    EXPECT_EQ(g->GridLineColors()->GetDarkColor(), clMaroon);
    g->SetFlat(true);
    EXPECT_EQ(g->GridLineColors()->GetDarkColor(), clNavy);
    g->SetFlat(false);
    g->GridLineColors()->SetBrightColor(clLime);  // a colour of its own wins
    EXPECT_EQ(g->GridLineColors()->GetBrightColor(), clLime);
    g->GridLineColors()->SetBrightColor(clDefault);
    StyleServices()->SetEnabled(true);
    EXPECT_EQ(g->SelectionDrawParams()->GetActualSelectionStyle(), gsdsGridThemedVz);
    StyleServices()->SetEnabled(false);
    const QImage styled = Grab(g);
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        styled.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("custom-style.png")));
    const TRect data = g->CellRect(2, 2);
    EXPECT_EQ(styled.pixel(350, 30) & 0xFFFFFF, Rgb(clYellow) & 0xFFFFFF);  // the empty area
    EXPECT_EQ(styled.pixel(data.Right - 1, data.Top + 5) & 0xFFFFFF, Rgb(clMaroon) & 0xFFFFFF);
    EXPECT_NE(styled.pixel(350, 30), before.pixel(350, 30));
    StyleServices()->SetCustomStyle(nullptr);
    g->UpdateInternalColors();
    EXPECT_EQ(g->InternalColor(), g->Color());
    EXPECT_EQ(Grab(g), before);
}

// A draw style freed while grids use it hands them to the default style; the default style
// itself freed (it is the application's) hands them to the one made in its place.
TEST_F(GridVz, AFreedDrawStyleLeavesItsGridsOnTheDefaultOne) {
    TTestGrid* g = MakeGrid(200, 100, false);
    auto* custom = New<TGridDrawStyleVz>(nullptr);
    g->SetDrawStyle(custom);
    ASSERT_EQ(g->DrawStyle(), custom);
    custom->Free();
    EXPECT_EQ(g->DrawStyle(), GetGridDefaultDrawStyle());

    GetGridDefaultDrawStyle()->Free();
    TGridDrawStyleVz* next = GetGridDefaultDrawStyle();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(g->DrawStyle(), next);
    EXPECT_TRUE(next->GridInChangeNotification(g));
}

// A grid told of a change of its draw style may free another grid of the same style, or the style
// itself: the telling goes on with the grids still there and ends where the style went. A focus
// frame set on the style tells its grids twice (the frame is first taken as stored, then set): a
// style freed at the first telling is not set nor told of afterwards.
TEST_F(GridVz, AGridFreedAsItsDrawStyleChangesIsToldNoMore) {
    enum TStep { stChanged, stStyleFreed, stFocusFrameSet };
    struct TCase {
        const char* What;
        TStep Step;
        bool FreeStyle;  // the first grid's notice frees the style instead of the second grid
    } cases[] = {
        {"a grid freed by its neighbour's notice of a change", stChanged, false},
        {"the style freed by a grid's notice of its change", stChanged, true},
        {"a grid freed by its neighbour's notice as the style goes", stStyleFreed, false},
        {"the style freed by a grid's notice as its focus frame is set", stFocusFrameSet, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TTestGrid* first = MakeGrid(200, 100, false);
        TTestGrid* second = MakeGrid(200, 100, false);
        TTestGrid* third = MakeGrid(200, 100, false);
        auto* style = New<TGridDrawStyleVz>(nullptr);
        const TWeakRef<TGridDrawStyleVz> styleAlive(style);
        const TWeakRef<TTestGrid> secondAlive(second);
        for (TTestGrid* g : {first, second, third}) g->SetDrawStyle(style);
        int told = 0;
        bool freed = false;
        first->OnDrawStyleChanged = [&] {
            if (std::exchange(freed, true)) return;
            if (c.FreeStyle) style->Free();
            else if (secondAlive) secondAlive->Free();
        };
        third->OnDrawStyleChanged = [&] { ++told; };
        if (c.Step == stChanged) style->SetSelectionStyle(gsdsClassicVz);
        else if (c.Step == stFocusFrameSet) style->SetDrawFocusFrame(!style->DrawFocusFrame());
        else style->Free();
        EXPECT_EQ(bool(secondAlive), c.FreeStyle);
        if (c.FreeStyle) {
            EXPECT_FALSE(styleAlive);
            EXPECT_EQ(third->DrawStyle(), GetGridDefaultDrawStyle());
        } else {
            EXPECT_EQ(told, 1);
        }
        if (c.Step == stStyleFreed) EXPECT_EQ(third->DrawStyle(), GetGridDefaultDrawStyle());
        if (styleAlive) styleAlive->Free();
        for (TTestGrid* g : {first, third}) g->Free();
        if (secondAlive) secondAlive->Free();
    }
}

TEST_F(GridVz, CellExtentsCheckTheirIndexes) {
    auto* g = MakeGrid();
    g->SetContraColCount(1);
    g->SetColWidths(6, 30);  // the contra column: absolute index past the rolling ones
    EXPECT_EQ(g->ColWidths(6), 30);
    for (int bad : {-1, 7}) {
        EXPECT_THROW(g->ColWidths(bad), EInvalidGridOperationVz);
        EXPECT_THROW(g->SetColWidths(bad, 10), EInvalidGridOperationVz);
        EXPECT_THROW(g->RowHeights(bad - (bad > 0 ? 1 : 0)), EInvalidGridOperationVz);
    }
    // The rectangle of a cell the grid does not have is empty (nothing read past the axes).
    for (const TGridCoord c : {TGridCoord{7, 1}, TGridCoord{1, 6}, TGridCoord{-1, 1}, TGridCoord{40, 40}})
        EXPECT_TRUE(g->CellRect(c.X, c.Y).IsEmpty()) << c.X << "," << c.Y;
    EXPECT_FALSE(g->CellRect(6, 1).IsEmpty());  // the contra column is there
    try {
        g->SetRowHeights(99, 5);
        FAIL();
    } catch (const EInvalidGridOperationVz& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Grid index out of range"));
    }
}

TEST_F(GridVz, PointsAndCellsMapBothWays) {
    auto* g = MakeGrid(400, 200);
    g->SetColCount(21);
    g->SetRowCount(21);
    // Left of the cells, below the last row, right of the last rolling column: -1 for that axis.
    g->SetColCount(4);
    g->SetRowCount(4);
    EXPECT_EQ(g->MouseCoord(-3, 30).X, -1);
    EXPECT_EQ(g->MouseCoord(60, 30).X, 1);
    EXPECT_EQ(g->MouseCoord(60, 30).Y, 1);
    EXPECT_EQ(g->MouseCoord(60, 95).Y, -1);   // rows end at 80
    EXPECT_EQ(g->MouseCoord(250, 30).X, -1);  // columns end at 200
    // A rolling column scrolled completely out is empty; one half out starts at the fixed boundary.
    g->SetColCount(21);
    g->SetHorzRolStartVisPos(75);
    EXPECT_TRUE(g->CellRect(1, 1).IsEmpty());
    TRect half = g->CellRect(2, 1);
    EXPECT_EQ(half.Left, g->HorzAxis()->FixedBoundary());
    EXPECT_EQ(half.Right, 50 + 100 - 75);
    EXPECT_EQ(g->CellRectAbs(1, 1).Left, 50 - 75);
}

TEST_F(GridVz, MovingColumnsAndShrinkingCountsKeepTheCurrentCellValid) {
    auto* g = MakeGrid();
    g->SetColCount(8);
    g->SetCol(4);
    g->MoveColumn(2, 5);
    EXPECT_EQ(g->Col(), 3);
    EXPECT_EQ(g->AnchorCell(), (TGridCoord{3, g->Row()}));

    g->SetCol(7);
    g->SetColCount(5);
    EXPECT_EQ(g->Col(), 4);
    EXPECT_EQ(g->AnchorCell().X, 4);

    g->SetContraColCount(1);
    EXPECT_THROW(g->MoveCurrentCell(g->ColCount(), 1, true, true), EInvalidGridOperationVz);
    EXPECT_EQ(g->Col(), 4);

    g->SetFrozenColCount(1);
    g->SetCol(1);
    g->SetFixedColCount(3);
    EXPECT_GE(g->Col(), 2);

    // Removing takes a rolling row; a fixed row is refused and the rows stay.
    const int rows = g->RowCount();
    EXPECT_THROW(g->RemoveRow(0), Exception);
    EXPECT_EQ(g->RowCount(), rows);
    g->RemoveRow(rows - 1);
    EXPECT_EQ(g->RowCount(), rows - 1);

    // The only rolling row is not removed: the current row would be left on no row or a fixed one.
    g->SetRowCount(g->FixedRowCount() + 1);
    g->SetRow(g->FixedRowCount());
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_THROW(g->RemoveRow(g->FixedRowCount()), Exception);
    EXPECT_EQ(g->RolRowCount(), 1);
    EXPECT_EQ(g->Row(), g->FixedRowCount());
    EXPECT_TRUE(g->InplaceEditor()->Visible());  // its cell is still there
    g->SetEditorMode(false);
    Key(g->Handle(), Qt::Key_Up);
    EXPECT_EQ(g->Row(), g->FixedRowCount());
}

// ---- painting ----------------------------------------------------------------------------------

TEST_F(GridVz, ZonesPaintWithTheirColoursAndLines) {
    auto* g = MakeGrid(400, 200);
    g->SetColor(clAqua);  // the empty area shows the grid's colour, cells their own
    g->SetFixedColCount(2);
    g->SetFrozenColCount(1);
    g->SetColCount(5);  // two fixed, three rolling of 50: cells end at x 250
    g->SetContraColCount(1);
    g->SetRow(4);
    QImage img = Grab(g);
    Save(img, "zones.png");
    const int cs = g->HorzAxis()->ContraStart();
    ASSERT_EQ(cs, 400 - 51);  // one contra column and its boundary line
    const int y = 75;         // inside row 3, away from the texts
    struct Probe {
        int X, Y;
        TColor Colour;
        const char* What;
    } probes[] = {
        {40, y, clMoneyGreen, "indicator column cell"},
        {49, y, clGray, "indicator column's right line"},
        {90, y, clWindow, "frozen column cell"},
        {99, y, clGray, "frozen column's right line (last fixed column)"},
        {140, y, clWindow, "data cell"},
        {149, y, clSilver, "data cell's right line"},
        {140, 79, clSilver, "data cell's bottom line"},
        {140, 15, clMoneyGreen, "fixed row cell"},
        {140, 19, clGray, "fixed row's bottom line"},
        {300, y, clAqua, "empty area right of the rolling columns"},
        {cs, y, clGray, "contra boundary line along a data row"},
        {cs, 10, clGray, "contra boundary line along the fixed row"},
        {375, y, clWindow, "contra cell"},
        {399, y, clSilver, "contra cell's right line"},
        {140, 150, clAqua, "empty area below the rows"},
        {cs, 150, clAqua, "the boundary line's place below the rows"},
        {375, 150, clAqua, "empty area below the contra cells"},
    };
    for (const Probe& p : probes) EXPECT_EQ(img.pixel(p.X, p.Y), Rgb(p.Colour)) << p.What;
}

TEST_F(GridVz, TheDarkerLineOwnsASharedCorner) {
    auto* g = MakeGrid(300, 120);
    g->SetFrozenRowCount(1);
    // A frozen fixed row's cell: its bottom line is dark, its right line bright: the corner is dark.
    QImage img = Grab(g);
    EXPECT_EQ(img.pixel(99, 19), Rgb(clGray));
    // A data cell: both lines bright: bright corner.
    EXPECT_EQ(img.pixel(99, 39), Rgb(clSilver));
    // Equal luminance with different colours gives the corner to the vertical line.
    g->GridLineColors()->SetBrightColor(TColor(0x0000FF));  // pure red, luminance 76
    g->GridLineColors()->SetDarkColor(TColor(0x4C4C4C));    // grey of the same luminance
    img = Grab(g);
    EXPECT_EQ(img.pixel(99, 19), Rgb(TColor(0x0000FF)));
}

TEST_F(GridVz, DrawStatesFollowTheCurrentCellFocusAndRowSelection) {
    struct TStateGrid : TTestGrid {
        using TTestGrid::TTestGrid;
        std::map<std::pair<int, int>, TGridDrawState> States;
        void PaintCell(int C, int R, TGridDrawState S, TRect Rc) override {
            States[{C, R}] = S;
            TTestGrid::PaintCell(C, R, S, Rc);
        }
    };
    auto* g = New<TStateGrid>(Form);
    g->SetBounds(0, 0, 400, 200);
    g->SetParent(Form);
    Form->Show();
    g->SetFocus();
    g->SetOptions(g->Options() + goRowSelectVz);
    g->SetCol(2);
    g->SetRow(3);
    g->Handle()->grab();
    EXPECT_TRUE(g->States[std::pair(2, 3)].Contains(gdCurrent));
    EXPECT_TRUE(g->States[std::pair(2, 3)].Contains(gdFocused));
    EXPECT_TRUE(g->States[std::pair(4, 3)].Contains(gdRowSelected));
    EXPECT_FALSE(g->States[std::pair(4, 3)].Contains(gdCurrent));
    EXPECT_FALSE(g->States[std::pair(2, 2)].Contains(gdRowSelected));
    EXPECT_TRUE(g->States[std::pair(0, 3)].Contains(gdFixed));
}

// The focus leaving and coming back repaints every cell whose look it changes (the current cell,
// the selection, the current row under row selection) and leaves the rows outside them alone.
TEST_F(GridVz, AChangeOfFocusRepaintsTheCellsItChangesAndNotTheWholeGrid) {
    struct TCase {
        const char* What;
        TGridOptionsVz Options;
        bool GrowSelection;  // Shift+Up from the current cell: the selection takes row 2 as well
    };
    const TGridOptionsVz base = TGridOptionsVz{goFixedVertLineVz, goFixedHorzLineVz, goVertLineVz, goHorzLineVz};
    const TCase cases[] = {
        {"the current cell", base, false},
        {"row selection", base + goRowSelectVz, false},
        {"a range of cells", base + goRangeSelectVz, true},
    };
    auto* g = MakeGrid(400, 200);
    auto* other = New<TTestGrid>(Form);
    other->SetBounds(0, 250, 100, 60);
    other->SetParent(Form);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        g->SetOptions(c.Options);
        g->SetFocus();
        g->SetCol(2);
        g->SetRow(3);
        if (c.GrowSelection) Key(g->Handle(), Qt::Key_Up, Qt::ShiftModifier);
        Application->ProcessMessages();
        ASSERT_TRUE(g->Focused());
        const auto [leaving, entering] = sdelka::test::CheckFocusRepaints(
            g, [&] { return Grab(g); }, [&] { other->SetFocus(); }, [&] { g->SetFocus(); });
        // the rows outside the selection and the current row are not repainted
        for (int row : {1, 4, 5}) {
            const QPoint far = Center(g->CellRect(2, row));
            EXPECT_FALSE(leaving.contains(far)) << "row " << row;
            EXPECT_FALSE(entering.contains(far)) << "row " << row;
        }
    }
}

// A disabled grid looks as an enabled one: taking its input away (as a window does while long work
// runs) repaints nothing but what the focus leaving it changes.
TEST_F(GridVz, DisablingTheGridRepaintsNoMoreThanTheFocusLeavingIt) {
    auto* g = MakeGrid(400, 200);
    auto* other = New<TTestGrid>(Form);
    other->SetBounds(0, 250, 100, 60);
    other->SetParent(Form);
    g->SetCol(2);
    g->SetRow(3);
    other->SetFocus();
    Application->ProcessMessages();
    const QImage unfocused = Grab(g);
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        const QRegion changed = sdelka::test::ClientRepaintedBy(g, [&] { g->SetEnabled(enabled); });
        EXPECT_EQ(g->Handle()->isEnabled(), enabled);
        EXPECT_TRUE(changed.isEmpty()) << changed.boundingRect().width() << "x" << changed.boundingRect().height();
        EXPECT_EQ(Grab(g), unfocused);
    }
    // disabled while it has the focus: the focus leaves it, and only its look is repainted
    g->SetFocus();
    Application->ProcessMessages();
    const QImage focused = Grab(g);
    const QRegion disabling = sdelka::test::ClientRepaintedBy(g, [&] { g->SetEnabled(false); });
    EXPECT_FALSE(g->Focused());
    const QImage disabled = Grab(g);
    EXPECT_EQ(disabled, unfocused);
    if (auto p = sdelka::test::ChangeOutside(focused, disabled, disabling))
        ADD_FAILURE() << "the pixel at " << p->x() << "," << p->y() << " changed but was not repainted";
    EXPECT_FALSE(disabling.contains(Center(g->CellRect(2, 5))));
}

TEST_F(GridVz, MarginsAndTheBackgroundPicturePlaceThemselves) {
    auto* g = MakeGrid(400, 300);
    TGridOutBoundaryDataVz* m = g->OutBoundaryData();
    m->SetTopIndent(10);
    m->SetLeftIndent(8);
    TRect r;
    ASSERT_TRUE(m->GetOutBoundaryRect(r, cbtTopVz));
    EXPECT_EQ(r, TRect(0, 0, 400, 10));
    ASSERT_TRUE(m->GetOutBoundaryRect(r, cbtLeftVz));
    EXPECT_EQ(r, TRect(0, 10, 8, 300));
    m->SetLeftTopDrawPriority(crpVerticalDataPriorityVz);
    m->GetOutBoundaryRect(r, cbtTopVz);
    EXPECT_EQ(r.Left, 8);
    m->GetOutBoundaryRect(r, cbtLeftVz);
    EXPECT_EQ(r.Top, 0);
    EXPECT_FALSE(m->GetOutBoundaryRect(r, cbtBottomVz));
    EXPECT_EQ(g->HorzAxis()->GridClientStart(), 8);
    EXPECT_EQ(g->VertAxis()->GridClientStart(), 10);
    EXPECT_EQ(g->CellRect(0, 0).Left, 8);
    QImage img = Grab(g);
    EXPECT_EQ(img.pixel(3, 150), Rgb(clBtnFace));  // the margin in the fixed colour

    // A 200 x 100 picture in the 400 x 300 cell area.
    m->SetTopIndent(0);
    m->SetLeftIndent(0);
    auto* bmp = New<TBitmap>();
    bmp->SetSize(200, 100);
    TGridBackgroundDataVz* b = g->BackgroundData();
    b->Picture()->SetGraphic(bmp);
    bmp->Free();
    struct Case {
        TImagePlacementVz P;
        TRect Want;
    } cases[] = {
        {ipFitVz, TRect(0, 50, 400, 250)},
        {ipFillVz, TRect(-100, 0, 500, 300)},
        {ipCenterCenterVz, TRect(100, 100, 300, 200)},
        {ipStretchVz, TRect(0, 0, 400, 300)},
        {ipBottomRightVz, TRect(200, 200, 400, 300)},
    };
    for (const Case& c : cases) {
        b->SetPlacement(c.P);
        b->CalcPictureRect(r);
        EXPECT_EQ(r, c.Want) << int(c.P);
    }
    b->SetHorzMargin(20);
    b->CalcPictureRect(r);
    EXPECT_EQ(r.Left, 220);  // the margin shifts the origin only
}

// A margin asked to repaint itself repaints where it is painted: on the other side of a grid read
// from right to left, whose picture is mirrored whole.
TEST_F(GridVz, AMarginRepaintsWhereItIsPaintedInBothReadings) {
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        SCOPED_TRACE(mode == bdRightToLeft ? "right to left" : "left to right");
        auto* g = MakeGrid(400, 200);
        g->SetBiDiMode(mode);
        g->OutBoundaryData()->SetLeftIndent(10);
        Application->ProcessMessages();
        const QPoint margin(mode == bdRightToLeft ? 395 : 4, 100);
        ASSERT_EQ(Grab(g).pixel(margin), Rgb(clBtnFace));
        const QRegion repainted =
            sdelka::test::ClientRepaintedBy(g, [&] { g->OutBoundaryData()->InvalidateOutBoundary(cbtLeftVz); });
        EXPECT_TRUE(repainted.contains(margin));
        EXPECT_FALSE(repainted.contains(QPoint(200, 100)));
        g->Free();
    }
}

// ---- scrolling ---------------------------------------------------------------------------------

TEST_F(GridVz, PageDownByCellsStartsAtTheLastPartlyOrNextRow) {
    for (auto [height, want] : {std::pair{190, 9}, std::pair{200, 10}}) {
        auto* g = MakeGrid(300, 400);
        g->SetFixedRowCount(0);
        g->SetRowCount(40);
        g->HorzScrollBar()->SetVisible(false);
        g->SetHeight(height);
        g->ModifyScrollBar(SB_VERT, SB_PAGEDOWN, 0, true);
        EXPECT_EQ(g->VertAxis()->RolStartVisCel(), want) << height;
        g->ModifyScrollBar(SB_VERT, SB_BOTTOM, 0, true);
        EXPECT_EQ(g->VertRolStartVisPos(), 800 - g->VertAxis()->RolClientLen()) << height;
        g->Free();
    }
}

TEST_F(GridVz, ThumbTrackingFollowsTheSettingAndReleasingAtTheEndShowsTheEnd) {
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(50);
    g->ModifyScrollBar(SB_VERT, SB_THUMBTRACK, 95, true);
    EXPECT_EQ(g->VertRolStartVisPos(), 100);  // the nearer row start
    g->VertScrollBar()->SetTracking(false);
    g->ModifyScrollBar(SB_VERT, SB_THUMBTRACK, 300, true);
    EXPECT_EQ(g->VertRolStartVisPos(), 100);
    const int end = static_cast<int>(g->VertAxis()->RolLen() - g->VertAxis()->RolClientLen());
    g->ModifyScrollBar(SB_VERT, SB_THUMBPOSITION, end, true);
    EXPECT_EQ(g->VertRolStartVisPos(), end);
}

TEST_F(GridVz, ScrollBarsShowWhenThereIsSomethingToScroll) {
    auto* g = MakeGrid(300, 200);
    EXPECT_FALSE(g->VertScrollBar()->IsScrollBarShowing());
    g->SetRowCount(30);
    EXPECT_TRUE(g->VertScrollBar()->IsScrollBarShowing());
    EXPECT_EQ(g->VertScrollBarPanelControl()->Width(), g->VertScrollBar()->ActualSize());
    EXPECT_EQ(g->HorzAxis()->GridClientStop(), 300 - g->VertScrollBar()->ActualSize());
    g->VertScrollBar()->SetVisible(false);
    EXPECT_EQ(g->VertScrollBar()->VisibleMode(), sbNeverShowVz);
    EXPECT_EQ(g->HorzAxis()->GridClientStop(), 300);
    g->HorzScrollBar()->SetVisibleMode(sbAlwaysShowVz);
    EXPECT_TRUE(g->HorzScrollBar()->IsScrollBarShowing());
    // The bar itself moves the grid.
    g->VertScrollBar()->SetVisible(true);
    TScrollBar* bar = g->VertScrollBarPanelControl()->ScrollBar();
    bar->DoScroll(scLineDown);
    EXPECT_EQ(g->TopRow(), 2);
    EXPECT_EQ(bar->Position(), 20);
}

// A press on a scroll bar hands the focus to the grid first; a press the grid refuses does not
// reach the bar, which stays where it was.
TEST_F(GridVz, APressOnAScrollBarFocusesTheGridAndARefusedPressIsDropped) {
    auto* edit = New<TEdit>(Form);
    edit->SetBounds(0, 250, 100, 24);
    edit->SetParent(Form);
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(30);
    TScrollBar* bar = g->VertScrollBarPanelControl()->ScrollBar();
    Application->ProcessMessages();
    const QPointF arrow(bar->Width() / 2.0, bar->Height() - 4.0);  // the down arrow
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse);
        edit->SetFocus();
        ASSERT_TRUE(edit->Focused());
        g->RefuseBarPress = refuse;
        const int top = g->TopRow();
        sdelka::test::SendMouse(bar->Handle(), QEvent::MouseButtonPress, arrow);
        sdelka::test::SendMouse(bar->Handle(), QEvent::MouseButtonRelease, arrow);
        EXPECT_TRUE(g->Focused());
        EXPECT_EQ(g->TopRow(), refuse ? top : top + 1);
    }
}

// The grid sets its bars on every move: the bar ends as the values say whatever it was before,
// and values set again leave the bar as it stands (no switching off and on).
TEST_F(GridVz, ScrollBarPanelParamsEndTheSameWhateverCameBefore) {
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(30);
    TGridScrollBarPanelControlVz* p = g->VertScrollBarPanelControl();
    TScrollBar* bar = p->ScrollBar();
    struct Case {
        int Pos, Min, Max, Page;
        int WantPos, WantPage;
        bool WantEnabled;
    } cases[] = {
        {95, 0, 99, 10, 90, 10, true},   // beyond the thumb's reach
        {95, 0, 99, 5, 95, 5, true},     // a smaller page: the position is placed without the old page
        {99, 0, 99, 20, 80, 20, true},   // a larger page
        {3, 0, 0, 10, 0, 1, false},      // nothing to scroll
        {0, 0, 50, 60, 0, 51, false},    // the page covers the range
        {40, 0, 99, 10, 40, 10, true},   // scrolls again
        {40, 0, 99, 10, 40, 10, true},   // the same values again
    };
    int enabledChanges = 0;
    bool wasEnabled = true;  // as the first case leaves it
    for (const Case& c : cases) {
        p->SetParams(c.Pos, c.Min, c.Max, c.Page);
        EXPECT_EQ(bar->Position(), c.WantPos) << c.Pos << " " << c.Max << " " << c.Page;
        EXPECT_EQ(bar->PageSize(), c.WantPage) << c.Pos << " " << c.Max << " " << c.Page;
        EXPECT_EQ(bar->Enabled(), c.WantEnabled) << c.Pos << " " << c.Max << " " << c.Page;
        if (bar->Enabled() != wasEnabled) ++enabledChanges;
        wasEnabled = bar->Enabled();
    }
    EXPECT_EQ(enabledChanges, 2);
    // A disabled bar set again to nothing to scroll is not switched on on the way.
    p->SetParams(0, 0, 0, 10);
    int flips = 0;
    auto* q = bar->Handle();
    struct Filter : QObject {
        int* Flips;
        explicit Filter(int* F) : Flips(F) {}
        bool eventFilter(QObject*, QEvent* E) override {
            if (E->type() == QEvent::EnabledChange) ++*Flips;
            return false;
        }
    } filter(&flips);
    q->installEventFilter(&filter);
    p->SetParams(0, 0, 0, 10);
    q->removeEventFilter(&filter);
    EXPECT_EQ(flips, 0);
    EXPECT_FALSE(bar->Enabled());
}

TEST_F(GridVz, ScrollingACellIntoViewAndClampingAfterAResize) {
    auto* g = MakeGrid(300, 200);
    g->SetColCount(10);
    g->SetColWidths(6, 400);  // wider than the viewport
    g->SetCol(6);
    EXPECT_EQ(g->HorzRolStartVisPos(), 250);  // its left edge shows
    g->SetCol(9);
    g->SetWidth(2000);
    Int64 h, v;
    g->CalcMaxTopLeft(h, v, true, true);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(g->HorzRolStartVisPos(), 0);
}

// A grid scrolled to its end whose rows or columns are then cut down (a smaller data set
// loaded) answers the first visible cell and the scroll position of the cut-down axis at once,
// before anything is painted.
TEST_F(GridVz, CuttingDownAScrolledAxisBringsTheFirstVisibleCellBackAtOnce) {
    auto* g = MakeGrid(400, 200);
    g->SetRowCount(100);
    g->SetColCount(40);
    g->SetTopRow(90);
    g->SetLeftCol(35);
    ASSERT_GT(g->VertRolStartVisPos(), 0);
    ASSERT_GT(g->HorzRolStartVisPos(), 0);

    g->SetRowCount(3);  // 1 fixed + 2 rows of 20 fit in 200
    EXPECT_EQ(g->TopRow(), 1);
    EXPECT_EQ(g->VertRolStartVisPos(), 0);
    g->SetColCount(20);  // 1 fixed + 19 of 50: the last columns show at the end
    Int64 end, unused;
    g->CalcMaxTopLeft(end, unused, true, true);
    EXPECT_LE(g->HorzRolStartVisPos(), end);
    EXPECT_LT(g->LeftCol(), g->ColCount());
    EXPECT_LE(g->LeftCol() + g->VisibleColCount(), g->ColCount());

    // The current cell in a frozen column moves to another row right after the columns were cut
    // down while scrolled: the row scrolls into view and the columns stay at their end.
    g->SetFixedColCount(2);
    g->SetFrozenColCount(1);
    g->SetColCount(40);
    g->SetRowCount(100);
    g->SetLeftCol(35);
    g->SetCol(1);
    g->SetColCount(20);
    g->SetRowCount(80);
    ASSERT_NO_THROW(g->SetRow(60));
    EXPECT_EQ(g->Row(), 60);
    Int64 maxLeft, maxTop;
    g->CalcMaxTopLeft(maxLeft, maxTop, true, true);
    EXPECT_LE(g->HorzRolStartVisPos(), maxLeft);
    EXPECT_LE(g->TopRow(), 60);
    EXPECT_GE(g->LastFullVisibleRow(), 60);
}

TEST_F(GridVz, TenMillionRowsScrollToTheLastRowAndPaintIt) {
    auto* g = MakeGrid(400, 300);
    g->SetRowCount(10'000'001);
    g->SetCol(1);
    Key(g->Handle(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->Row(), 10'000'000);
    EXPECT_EQ(g->VertRolStartVisPos(), g->VertAxis()->RolLen() - g->VertAxis()->RolClientLen());
    TRect last = g->CellRect(g->Col(), g->Row());
    EXPECT_EQ(last.Bottom, g->VertAxis()->ContraStart());
    QImage img = Grab(g);
    Save(img, "ten-million.png");
    // The last row is painted as current (selected) right above the horizontal scroll bar.
    EXPECT_EQ(img.pixel(last.Right - 5, last.Bottom - 5), Rgb(clHighlight));
}

TEST_F(GridVz, AnAxisLongerThanAScrollBarIsScaledOntoIt) {
    auto* g = MakeGrid(400, 300);
    g->SetDefaultRowHeight(400);
    g->SetRowCount(10'000'001);  // 4e9 pixels: beyond 32-bit positions
    g->VertScrollBar()->SetSmoothStep(true);
    int pos, mn, mx, pg;
    g->GetVertScrollBarParams(pos, mn, mx, pg);
    EXPECT_GT(mx, 0);
    EXPECT_LE(mx, 0x3FFFFFFF);
    EXPECT_GE(pg, 1);
    g->ModifyScrollBar(SB_VERT, SB_THUMBPOSITION, mx / 2, true);
    EXPECT_NEAR(double(g->VertRolStartVisPos()), 2e9, 1e4);
    g->ModifyScrollBar(SB_VERT, SB_THUMBPOSITION, mx - pg + 1, true);
    EXPECT_EQ(g->VertRolStartVisPos(), g->VertAxis()->RolLen() - g->VertAxis()->RolClientLen());
}

// Fixed rows taller than the grid leave no room for the scrolling ones: a line or a wheel notch
// down still goes down (by a pixel), never back up.
TEST_F(GridVz, FixedRowsTallerThanTheGridStillScrollForward) {
    auto* g = MakeGrid(300, 100);
    g->SetRowCount(50);
    g->SetFixedRowCount(8);  // 160 pixels of fixed rows
    g->VertScrollBar()->SetSmoothStep(true);
    ASSERT_EQ(g->VertAxis()->RolClientLen(), 0);
    g->SetTopPos(40);
    g->ModifyScrollBar(SB_VERT, SB_LINEDOWN, 0, true);
    EXPECT_EQ(g->VertRolStartVisPos(), 41);
    QWheelEvent wheel(QPointF(150, 50), g->Handle()->mapToGlobal(QPointF(150, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(g->Handle(), &wheel);
    EXPECT_EQ(g->VertRolStartVisPos(), 42);
    g->ModifyScrollBar(SB_VERT, SB_LINEUP, 0, true);
    EXPECT_EQ(g->VertRolStartVisPos(), 41);
}

TEST_F(GridVz, APanOverZeroHeightRowsDoesNotDivideByZero) {
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(40);
    g->VertScrollBar()->SetSmoothStep(true);
    g->SetRowHeights(g->TopRow(), 0);
    g->PanGesture(true, TPoint(50, 150));
    g->PanGesture(false, TPoint(50, 140));
    EXPECT_GT(g->VertRolStartVisPos(), 0);
}

// A pan as a touch screen's recognizer reports it: a test recognizer of pans, beside Qt's own,
// turns test events into the pan's start, moves and end.
class TTestPanEvent : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto k = static_cast<QEvent::Type>(QEvent::registerEventType());
        return k;
    }
    TTestPanEvent(int APhase, QPointF AOffset) : QEvent(Kind()), Phase(APhase), Offset(AOffset) {}
    int Phase;  // 0 start, 1 move, 2 end
    QPointF Offset;
};

class TTestPanRecognizer : public QGestureRecognizer {
public:
    QGesture* create(QObject*) override { return new QPanGesture; }
    Result recognize(QGesture* G, QObject*, QEvent* E) override {
        if (E->type() != TTestPanEvent::Kind()) return Ignore;
        auto* e = static_cast<TTestPanEvent*>(E);
        auto* pan = static_cast<QPanGesture*>(G);
        pan->setLastOffset(pan->offset());
        pan->setOffset(e->Offset);
        return (e->Phase == 2 ? FinishGesture : TriggerGesture) | ConsumeEventHint;
    }
};

TEST_F(GridVz, PanGesturesOfTheWindowSystemScrollByRowsAndColumns) {
    // Beside Qt's own (which reads touch events only), for the rest of the run.
    static const Qt::GestureType type = QGestureRecognizer::registerRecognizer(new TTestPanRecognizer);
    ASSERT_EQ(type, Qt::PanGesture);
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(100);
    g->SetColCount(40);
    ASSERT_TRUE(g->InteractiveGestures().Contains(igPan));
    auto pan = [&](int Phase, int Dx, int Dy) {
        TTestPanEvent e(Phase, QPointF(Dx, Dy));
        QCoreApplication::sendEvent(g->Handle(), &e);
    };
    const int top = g->TopRow(), left = g->LeftCol();
    // The finger goes up 45 pixels over rows of 20: two rows down, the five pixels left over count
    // toward the next row.
    pan(0, 0, 0);
    pan(1, 0, -45);
    EXPECT_EQ(g->TopRow(), top + 2);
    pan(1, 0, -60);
    EXPECT_EQ(g->TopRow(), top + 3);
    pan(1, 0, -30);  // back down 30: one row up
    EXPECT_EQ(g->TopRow(), top + 2);
    pan(2, 0, -30);
    EXPECT_EQ(g->TopRow(), top + 2);
    // Sideways over columns of 50: one column right.
    pan(0, 0, 0);
    pan(1, -60, 1);
    EXPECT_EQ(g->LeftCol(), left + 1);
    EXPECT_EQ(g->TopRow(), top + 2);
    pan(2, -60, 1);
    // Without pans among its gestures the grid leaves them alone.
    g->SetInteractiveGestures(TInteractiveGestures{igPressAndTap});
    pan(0, 0, 0);
    pan(1, 0, -45);
    pan(2, 0, -45);
    EXPECT_EQ(g->TopRow(), top + 2);
}

// ---- keyboard ----------------------------------------------------------------------------------

TEST_F(GridVz, PageKeysMoveByAPageOfRows) {
    auto* g = MakeGrid(300, 200 + GetSystemMetrics(SM_CYHSCROLL));
    g->SetFixedRowCount(0);
    g->SetRowCount(30);
    g->SetColCount(12);  // a horizontal bar takes its height off the rows
    g->HorzAxis()->GridClientStart();  // lays the grid out after the count changes
    ASSERT_EQ(g->VertAxis()->RolClientLen(), 200);
    g->SetRow(0);
    Key(g->Handle(), Qt::Key_PageDown);
    EXPECT_EQ(g->Row(), 19);
    Key(g->Handle(), Qt::Key_PageDown);
    Key(g->Handle(), Qt::Key_PageDown);
    EXPECT_EQ(g->Row(), 29);
    Key(g->Handle(), Qt::Key_PageDown);  // no page left: one row down is not there either
    EXPECT_EQ(g->Row(), 29);
    Key(g->Handle(), Qt::Key_PageUp);
    EXPECT_LT(g->Row(), 29);
}

TEST_F(GridVz, HomeEndTabAndArrows) {
    auto* g = MakeGrid(400, 200);
    g->SetContraColCount(1);
    g->SetOptions(g->Options() + goTabsVz);
    Key(g->Handle(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g->Col(), 5);  // the last non-contra column
    EXPECT_EQ(g->Row(), 5);
    Key(g->Handle(), Qt::Key_Tab);  // wraps to the first data cell
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Row(), 1);
    Key(g->Handle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(g->Col(), 5);
    EXPECT_EQ(g->Row(), 5);
    Key(g->Handle(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Row(), 1);
    Key(g->Handle(), Qt::Key_Left);  // the indicator column is not a data column
    EXPECT_EQ(g->Col(), 1);
    Key(g->Handle(), Qt::Key_Right);
    Key(g->Handle(), Qt::Key_Down);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Row(), 2);
}

// Tab passes over the columns that are no tab stops; with none to go to the cell stays, also when
// it stands in a frozen column, which the steps never come back to.
TEST_F(GridVz, TabPassesOverColumnsThatAreNoTabStops) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() + goTabsVz);
    g->SetFixedColCount(2);
    g->SetFrozenColCount(1);  // column 1 is a frozen data column
    g->SetColCount(6);
    struct Case {
        const char* What;
        int Col;
        std::set<int> NoTabStops;
        bool Back;
        int WantCol, WantRow;
    } cases[] = {
        {"forward over a column", 2, {3}, false, 4, 2},
        {"forward over the last column to the next row", 4, {5}, false, 2, 3},
        {"back with the previous column no tab stop", 3, {2}, true, 3, 2},
        {"no tab stop but the current column: its cell on the next row", 3, {2, 4, 5}, false, 3, 3},
        {"from a frozen column, no rolling tab stop", 1, {2, 3, 4, 5}, false, 1, 2},
        {"back from a frozen column, no rolling tab stop", 1, {2, 3, 4, 5}, true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        g->NoTabStops.clear();
        g->MoveCurrentCell(c.Col, 2, true, true);
        g->NoTabStops = c.NoTabStops;
        if (c.Back) Key(g->Handle(), Qt::Key_Backtab, Qt::ShiftModifier);
        else Key(g->Handle(), Qt::Key_Tab);
        EXPECT_EQ(g->Col(), c.WantCol);
        EXPECT_EQ(g->Row(), c.WantRow);
    }
}

TEST_F(GridVz, ShiftArrowsGrowTheSelectionByTheAnchor) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() + goRangeSelectVz + goTabsVz);
    g->SetCol(2);
    g->SetRow(2);
    Key(g->Handle(), Qt::Key_Right, Qt::ShiftModifier);
    Key(g->Handle(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->AnchorCell(), (TGridCoord{3, 3}));
    EXPECT_EQ(g->GetSelection(), (TGridRect{2, 2, 3, 3}));
    Key(g->Handle(), Qt::Key_Backtab, Qt::ShiftModifier);  // nothing with range selection
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->AnchorCell(), (TGridCoord{3, 3}));
}

TEST_F(GridVz, LeftAndRightScrollInRowSelection) {
    auto* g = MakeGrid(300, 200);
    g->SetColCount(20);
    g->SetOptions(g->Options() + goRowSelectVz);
    int col = g->Col();
    Key(g->Handle(), Qt::Key_Right);
    EXPECT_EQ(g->Col(), col);
    EXPECT_EQ(g->LeftCol(), 2);
}

TEST_F(GridVz, SidewaysStepsInRowSelectionPassOverHiddenColumns) {
    // Columns of no width (hidden ones) share their position with the next column: a step that
    // landed on one of them would leave the view where it was.
    for (const int hidden : {1, 3}) {
        auto* g = MakeGrid(300, 200);
        g->SetColCount(20);
        g->SetOptions(g->Options() + goRowSelectVz);
        g->SetColWidths(hidden, 0);
        const Int64 w = g->ColWidths(2);
        std::vector<Int64> seen{g->HorzRolStartVisPos()};
        for (int i = 0; i < 3; ++i) {
            Key(g->Handle(), Qt::Key_Right);
            seen.push_back(g->HorzRolStartVisPos());
        }
        for (int i = 0; i < 3; ++i) {
            Key(g->Handle(), Qt::Key_Left);
            seen.push_back(g->HorzRolStartVisPos());
        }
        // Every step moves the view by one visible column, there and back.
        const std::vector<Int64> want{0, w, 2 * w, 3 * w, 2 * w, w, 0};
        EXPECT_EQ(seen, want) << "hidden column " << hidden;
        FreeAndNil(g);
    }
}

// ---- mouse -------------------------------------------------------------------------------------

TEST_F(GridVz, ClicksFireCellEventsOnlyWhenPressAndReleaseShareACell) {
    auto* g = MakeGrid(400, 200);
    TWinControl* w = g;
    sdelka::test::Click(w, Center(g->CellRect(2, 2)));
    EXPECT_EQ(g->Col(), 2);
    ASSERT_EQ(g->CellEvents.size(), 2u);
    EXPECT_FALSE(g->CellEvents[0].second);
    EXPECT_TRUE(g->CellEvents[1].second);
    g->CellEvents.clear();
    Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(3, 3)), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, Center(g->CellRect(4, 4)), Qt::NoButton);
    ASSERT_EQ(g->CellEvents.size(), 1u);
    EXPECT_FALSE(g->CellEvents[0].second);
}

TEST_F(GridVz, ARefusedDoubleClickArrivesAsAPlainPress) {
    auto* g = MakeGrid(400, 200);
    TWinControl* w = g;
    int dbl = 0;
    g->OnDblClick = [&](TObject*) { ++dbl; };
    QPoint p = Center(g->CellRect(2, 2));
    auto doubleClick = [&] {
        sdelka::test::Click(w, p);
        Mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    };
    doubleClick();
    EXPECT_EQ(dbl, 1);
    g->RefuseDblClick = true;
    EXPECT_FALSE(g->CheckDblClickMessage(mbLeft, TShiftState{ssDouble}, p.x(), p.y()));
    EXPECT_TRUE(g->CheckDblClickMessage(mbLeft, TShiftState{ssDouble}, 399, 199));  // outside all cells
    doubleClick();
    EXPECT_EQ(dbl, 1);
    for (std::size_t i = 0; i < g->ClickShifts.size(); ++i)
        if (i >= 3) {
            EXPECT_FALSE(g->ClickShifts[i].Contains(ssDouble)) << i;  // the refused pair
        }
}

// A press on the grid while another control refuses to let the focus go (its exit check fails)
// leaves the grid as it was: no current cell moves and no selection starts.
TEST_F(GridVz, APressThatCannotTakeTheFocusChangesNothing) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() - goEditingVz + goRangeSelectVz);
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 250, 100, 24);
    other->SetParent(Form);
    other->SetFocus();
    Application->ProcessMessages();
    other->OnExit = [](TObject*) { Abort(); };
    TWinControl* w = g;
    Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(3, 3)), Qt::LeftButton);
    EXPECT_EQ(g->GridState(), gsNormalVz);
    EXPECT_FALSE(g->GridTimer()->Enabled());
    Mouse(w, QEvent::MouseButtonRelease, Center(g->CellRect(3, 3)), Qt::NoButton);
    EXPECT_EQ((TGridCoord{g->Col(), g->Row()}), (TGridCoord{1, 1}));
    EXPECT_EQ(Form->ActiveControl(), other);
    other->OnExit = nullptr;
}

TEST_F(GridVz, DraggingACellRangeSelectsIt) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() - goEditingVz + goRangeSelectVz);
    TWinControl* w = g;
    Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(1, 1)), Qt::LeftButton);
    EXPECT_EQ(g->GridState(), gsSelectingVz);
    Mouse(w, QEvent::MouseMove, Center(g->CellRect(3, 4)), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, Center(g->CellRect(3, 4)), Qt::NoButton);
    EXPECT_EQ(g->GetSelection(), (TGridRect{1, 1, 3, 4}));
    EXPECT_EQ(g->GridState(), gsNormalVz);
    EXPECT_FALSE(g->GridTimer()->Enabled());
}

// ---- sizing and moving -------------------------------------------------------------------------

TEST_F(GridVz, LinesAreHitForSizingWithinTheirTolerance) {
    auto* g = MakeGrid(400, 200);
    TGridStateVz st;
    int index, pos, ofs;
    // The line between columns 2 and 3 is at x 150; in the fixed row.
    for (int x = 140; x <= 160; ++x) {
        g->DetectSizingAt(x, 10, st, index, pos, ofs);
        const bool want = x >= 147 && x <= 154;
        EXPECT_EQ(st == gsColSizingVz, want) << x;
        EXPECT_EQ(g->IsDesignSizingHit(x, 10), want) << x;
        if (want) {
            EXPECT_EQ(index, 2);
            EXPECT_EQ(pos, 150);
            EXPECT_EQ(ofs, 150 - x);
        }
    }
    // The line between rows 2 and 3 is at y 60; in the indicator column.
    for (int y = 50; y <= 70; ++y) {
        g->DetectSizingAt(10, y, st, index, pos, ofs);
        EXPECT_EQ(st == gsRowSizingVz, y >= 58 && y <= 63) << y;
    }
    // The indicator column itself is not sizable; a frozen fixed column is.
    g->DetectSizingAt(50, 10, st, index, pos, ofs);
    EXPECT_EQ(st, gsNormalVz);
    g->SetFixedColCount(2);
    g->SetFrozenColCount(1);
    g->DetectSizingAt(100, 10, st, index, pos, ofs);
    EXPECT_EQ(st, gsColSizingVz);
    EXPECT_EQ(index, 1);
}

TEST_F(GridVz, DraggingABorderResizesAndAPressThereIsNoMouseDown) {
    auto* g = MakeGrid(400, 200);
    int downs = 0;
    g->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    TWinControl* w = g;
    Mouse(w, QEvent::MouseButtonPress, QPoint(150, 10), Qt::LeftButton);
    EXPECT_EQ(g->GridState(), gsColSizingVz);
    EXPECT_EQ(downs, 0);
    Mouse(w, QEvent::MouseMove, QPoint(180, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(180, 10), Qt::NoButton);
    EXPECT_EQ(g->ColWidths(2), 80);
    EXPECT_EQ(g->GridState(), gsNormalVz);
    // To within one pixel of the column's left edge: ignored.
    Mouse(w, QEvent::MouseButtonPress, QPoint(180, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, QPoint(101, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(101, 10), Qt::NoButton);
    EXPECT_EQ(g->ColWidths(2), 80);
    // A contra column is sized by its left edge: moving it left widens the column.
    g->SetContraColCount(1);
    const int cs = g->HorzAxis()->ContraStart();
    Mouse(w, QEvent::MouseButtonPress, QPoint(cs + 1, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, QPoint(cs - 19, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(cs - 19, 10), Qt::NoButton);
    EXPECT_EQ(g->ColWidths(g->ColCount()), 70);
}

// The contra rows are pinned at the bottom and sized by their top edges. With the boundary line
// over them drawn, they start a pixel below it: the line between two contra rows is hit around the
// lower row's top as CellRect gives it, as a rolling row's line is, and a drag sizes by exactly
// the pointer's move.
TEST_F(GridVz, AContraRowsSizingLineIsWhereTheRowStarts) {
    for (bool line : {true, false}) {
        SCOPED_TRACE(line ? "boundary line" : "no boundary line");
        auto* g = MakeGrid(400, 200);
        g->SetOptions(g->Options() + goRowSizingVz);
        if (!line) g->SetOptions(g->Options() - goContraHorzBoundaryLineVz);
        g->SetContraRowCount(2);
        const int first = g->RowCount(), second = first + 1;
        const int top0 = g->CellRect(0, first).Top, top1 = g->CellRect(0, second).Top;
        ASSERT_EQ(top0, g->VertAxis()->ContraStart() + (line ? 1 : 0));
        TGridStateVz st;
        int index, pos, ofs;
        for (int y = top1 - 5; y <= top1 + 5; ++y) {
            g->DetectSizingAt(10, y, st, index, pos, ofs);
            const bool want = y >= top1 - 2 && y <= top1 + 3;
            EXPECT_EQ(st == gsRowSizingVz, want) << y;
            if (want) {
                EXPECT_EQ(index, second) << y;
                EXPECT_EQ(pos, top1) << y;
            }
        }
        g->DetectSizingAt(10, top0 + 1, st, index, pos, ofs);
        EXPECT_EQ(st, gsRowSizingVz);
        EXPECT_EQ(index, first);
        EXPECT_EQ(pos, top0);
        // Dragging either top edge up by 10 pixels makes the row 10 pixels taller.
        TWinControl* w = g;
        for (int row : {second, first}) {
            const int h = g->RowHeights(row), top = g->CellRect(0, row).Top;
            Mouse(w, QEvent::MouseButtonPress, QPoint(10, top + 1), Qt::LeftButton);
            ASSERT_EQ(g->GridState(), gsRowSizingVz) << row;
            Mouse(w, QEvent::MouseMove, QPoint(10, top - 9), Qt::LeftButton);
            Mouse(w, QEvent::MouseButtonRelease, QPoint(10, top - 9), Qt::NoButton);
            EXPECT_EQ(g->RowHeights(row), h + 10) << row;
            EXPECT_EQ(g->CellRect(0, row).Top, top - 10) << row;
        }
        FreeAndNil(g);
    }
}

// Read right to left the columns run from the right edge: the line between columns 2 and 3 is at
// x 250. A press a little off the line and a move of 10 pixels size the column by exactly 10,
// wherever on the line the press landed.
TEST_F(GridVz, RightToLeftSizingFollowsThePointerFromWhereThePressLanded) {
    auto* g = MakeGrid(400, 200);
    g->SetBiDiMode(bdRightToLeft);
    ASSERT_EQ(g->ClientWidth(), 400);
    TWinControl* w = g;
    for (int off : {-2, 0, 2}) {
        for (int move : {-10, 10}) {
            SCOPED_TRACE(testing::Message() << "off " << off << " move " << move);
            g->SetColWidths(2, 50);
            const int x = 250 + off;
            Mouse(w, QEvent::MouseButtonPress, QPoint(x, 10), Qt::LeftButton);
            ASSERT_EQ(g->GridState(), gsColSizingVz);
            Mouse(w, QEvent::MouseMove, QPoint(x + move, 10), Qt::LeftButton);
            Mouse(w, QEvent::MouseButtonRelease, QPoint(x + move, 10), Qt::NoButton);
            EXPECT_EQ(g->ColWidths(2), 50 - move);  // moving left widens
        }
    }
}

// Read right to left the first columns stand at the right edge, and so does the horizontal thumb
// while they show; the last columns shown, it stands at the left end. Whatever the bar does, its
// thumb stays the mirror of the columns shown, and its right arrow goes toward the first columns.
TEST_F(GridVz, RightToLeftTheHorizontalThumbStandsWhereTheShownColumnsAre) {
    auto* g = MakeGrid(300, 200);
    g->SetBiDiMode(bdRightToLeft);
    g->SetColCount(20);
    Application->ProcessMessages();
    ASSERT_TRUE(g->HorzScrollBar()->IsScrollBarShowing());
    TGridAxisDataVz* h = g->HorzAxis();
    TScrollBar* bar = g->HorzScrollBarPanelControl()->ScrollBar();
    const Int64 end = h->RolLen() - h->RolClientLen();
    ASSERT_GT(end, 100);
    auto mirrored = [&] { return bar->Position() == bar->MaxPosition() - h->RolStartVisPos(); };
    EXPECT_EQ(h->RolStartVisPos(), 0);
    EXPECT_EQ(bar->Position(), bar->MaxPosition()) << "the first columns: the thumb at the right end";
    bar->DoScroll(scPosition, 0);
    EXPECT_EQ(h->RolStartVisPos(), end) << "the thumb at the left end: the last columns";
    EXPECT_EQ(bar->Position(), 0);
    for (int at : {static_cast<int>(end) - 5, 100, 37, 400}) {
        bar->DoScroll(scPosition, at);
        EXPECT_TRUE(mirrored()) << at << ": " << bar->Position() << " " << h->RolStartVisPos();
    }
    const Int64 before = h->RolStartVisPos();
    bar->DoScroll(scLineDown);
    EXPECT_LT(h->RolStartVisPos(), before);
    EXPECT_TRUE(mirrored());
    g->SetLeftCol(g->FixedColCount());
    EXPECT_EQ(bar->Position(), bar->MaxPosition());
}

// At the press two lines show the column being sized: the moving one on the pressed line and a
// still one on the column's other edge, 50 pixels away on the column's side in either reading.
TEST_F(GridVz, TheSizingLinesStandOnBothEdgesOfTheSizedColumn) {
    auto* g = MakeGrid(400, 200);
    TWinControl* w = g;
    const struct {
        TBiDiMode Mode;
        int Press, Moving, Still, Wrong;  // Wrong: where the other reading puts the still line
    } cases[] = {
        {bdLeftToRight, 150, 149, 99, 299},
        {bdRightToLeft, 250, 249, 299, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode == bdRightToLeft ? "right to left" : "left to right");
        g->SetBiDiMode(c.Mode);
        Mouse(w, QEvent::MouseButtonPress, QPoint(c.Press, 10), Qt::LeftButton);
        ASSERT_EQ(g->GridState(), gsColSizingVz);
        const QImage img = Grab(g);
        Save(img, c.Mode == bdRightToLeft ? "sizing-rtl.png" : "sizing-ltr.png");
        Mouse(w, QEvent::MouseButtonRelease, QPoint(c.Press, 10), Qt::NoButton);
        const int y = 110;  // along a data row, away from the texts
        EXPECT_EQ(img.pixel(c.Moving, y), Rgb(cl3DDkShadow)) << "the moving line";
        EXPECT_EQ(img.pixel(c.Still, y), Rgb(cl3DDkShadow)) << "the column's other edge";
        EXPECT_NE(img.pixel(c.Wrong, y), Rgb(cl3DDkShadow)) << "the other edge read the other way";
    }
}

// The columns or rows a drag started on may go while the button is held (a data layer lays the
// grid out again): the release then changes nothing and reports no error.
TEST_F(GridVz, ADragWhoseCellWentMeanwhileEndsQuietly) {
    auto* g = MakeGrid(500, 200);
    g->SetOptions(g->Options() + goRowMovingVz + goRowSizingVz);
    TWinControl* w = g;
    const struct {
        const char* Name;
        QPoint Press, To;
        TGridStateVz State;
    } cases[] = {
        {"column sizing", QPoint(250, 10), QPoint(270, 10), gsColSizingVz},    // the line after column 4
        {"column moving", QPoint(225, 10), QPoint(75, 10), gsColMovingVz},     // the title of column 4
        {"row sizing", QPoint(10, 100), QPoint(10, 120), gsRowSizingVz},       // the line under row 4
        {"row moving", QPoint(5, 90), QPoint(5, 30), gsRowMovingVz},           // the indicator of row 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g->SetColCount(6);
        g->SetRowCount(6);
        for (int i = 0; i < 6; ++i) {
            g->SetColWidths(i, 50);
            g->SetRowHeights(i, 20);
        }
        g->SetCol(1);
        g->SetRow(1);
        Resp.Clear();
        Mouse(w, QEvent::MouseButtonPress, c.Press, Qt::LeftButton);
        ASSERT_EQ(g->GridState(), c.State);
        g->SetColCount(3);
        g->SetRowCount(3);
        Mouse(w, QEvent::MouseMove, c.To, Qt::LeftButton);
        g->Tick();
        Mouse(w, QEvent::MouseButtonRelease, c.To, Qt::NoButton);
        EXPECT_EQ(g->GridState(), gsNormalVz);
        EXPECT_EQ(Resp.MessageCount(), 0) << (Resp.CallCount() ? Resp.LastCall().Text.toStdString() : "");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(g->ColWidths(i), 50) << i;
            EXPECT_EQ(g->RowHeights(i), 20) << i;
        }
    }
}

// The layout changes under a drag (a data grid lays itself out again: an indicator or a frozen
// column comes, rows are read, the reading turns): a dragged column stays the one dragged, a
// footer row being sized stays the one sized, and a line whose column moved away from the pointer
// is let go without sizing anything. Column 4 is 51 pixels wide to be told apart.
TEST_F(GridVz, ADragGoesOnWithItsOwnCellWhenTheLayoutChangesUnderIt) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() + goRowSizingVz);
    TWinControl* w = g;
    enum TChange { FixedColAdded, ReadingTurned, RowsAdded };
    const struct {
        const char* Name;
        bool FooterRow;
        int PressX, PressY, ToX, ToY;
        TChange Change;
        TGridStateVz State;
        std::vector<int> Widths, Heights;  // afterwards: every column, the last rolling row and the footer
    } cases[] = {
        // Column 4's title; after the change column 2 stands at 100..150, the pointer on its left half.
        {"moving, a fixed column added", false, 225, 10, 115, 10, FixedColAdded, gsColMovingVz,
         {50, 50, 51, 50, 50, 50, 50}, {}},
        // The line after column 1, then held 10 pixels farther.
        {"sizing, a fixed column added", false, 100, 10, 110, 10, FixedColAdded, gsColSizingVz,
         {50, 50, 50, 50, 50, 51, 50}, {}},
        {"sizing, the reading turned", false, 100, 10, 110, 10, ReadingTurned, gsColSizingVz,
         {50, 50, 50, 50, 51, 50}, {}},
        // The footer row's top edge, then held 10 pixels higher: the footer grows by 10.
        {"footer row sizing, rows read meanwhile", true, 10, 0, 10, -10, RowsAdded, gsRowSizingVz,
         {50, 50, 50, 50, 51, 50}, {20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g->SetBiDiMode(bdLeftToRight);
        g->SetFixedColCount(1);
        g->SetColCount(6);
        g->SetRowCount(6);
        g->SetContraRowCount(c.FooterRow ? 1 : 0);
        for (int i = 0; i < g->FullColCount(); ++i) g->SetColWidths(i, i == 4 ? 51 : 50);
        for (int i = 0; i < g->FullRowCount(); ++i) g->SetRowHeights(i, 20);
        Application->ProcessMessages();
        const int top = c.FooterRow ? g->VertAxis()->ContraStart() + 1 : 0;
        Mouse(w, QEvent::MouseButtonPress, QPoint(c.PressX, top + c.PressY), Qt::LeftButton);
        ASSERT_EQ(g->GridState(), c.State);
        switch (c.Change) {
        case FixedColAdded: g->SetFixedColCount(2); break;
        case ReadingTurned: g->SetBiDiMode(bdRightToLeft); break;
        case RowsAdded: g->SetRowCount(10); break;
        }
        Mouse(w, QEvent::MouseMove, QPoint(c.ToX, top + c.ToY), Qt::LeftButton);
        g->Tick();
        Mouse(w, QEvent::MouseButtonRelease, QPoint(c.ToX, top + c.ToY), Qt::NoButton);
        EXPECT_EQ(g->GridState(), gsNormalVz);
        std::vector<int> widths;
        for (int i = 0; i < g->FullColCount(); ++i) widths.push_back(g->ColWidths(i));
        EXPECT_EQ(widths, c.Widths);
        if (c.FooterRow) {
            const int last = g->RowCount() - 1;
            EXPECT_EQ((std::vector<int>{g->RowHeights(last), g->RowHeights(last + 1)}), c.Heights);
            EXPECT_EQ(g->RowHeights(6), 20) << "the row that took the footer's index";
        }
    }
}

// A column dragged past the contra start scrolls the faster the farther the pointer goes: the
// timer waits 60 ms plus 1.5 times the room (200 pixels at most) over the distance less 10.
TEST_F(GridVz, AColumnDraggedPastTheContraStartScrollsFasterFartherOut) {
    auto* g = MakeGrid(500, 200);
    g->SetColCount(20);
    g->SetContraColCount(1);
    TWinControl* w = g;
    const int cs = g->HorzAxis()->ContraStart();
    ASSERT_GE(Screen->Width() - g->ClientToScreen(TPoint(cs, 0)).X, 200);
    for (const auto& [beyond, interval] : {std::pair{5, 360u}, std::pair{110, 63u}, std::pair{0, 60u}}) {
        Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(2, 0)), Qt::LeftButton);
        ASSERT_EQ(g->GridState(), gsColMovingVz);
        Mouse(w, QEvent::MouseMove, QPoint(cs + beyond, 10), Qt::LeftButton);
        g->Tick();
        EXPECT_EQ(g->GridTimer()->Interval(), interval) << beyond;
        Mouse(w, QEvent::MouseButtonRelease, Center(g->CellRect(2, 0)), Qt::NoButton);
        EXPECT_FALSE(g->GridTimer()->Enabled());
    }
}

// Another window taking the mouse (a menu, a dialog) cancels whatever the press began: the
// grid is back to normal with its timer stopped, and the release changes nothing.
TEST_F(GridVz, CancelModeEndsASelectionASizingAndAMove) {
    auto* g = MakeGrid(500, 200);
    g->SetColWidths(2, 51);  // marks the column a size or a move would change
    TWinControl* w = g;
    const struct {
        const char* Name;
        QPoint Press, To;
        TGridStateVz State;
        bool RangeSelect;
    } cases[] = {
        {"selecting", QPoint(75, 30), QPoint(225, 90), gsSelectingVz, true},
        {"column sizing", QPoint(150, 10), QPoint(190, 10), gsColSizingVz, false},
        {"column moving", QPoint(125, 10), QPoint(275, 10), gsColMovingVz, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        g->SetOptions(c.RangeSelect ? g->Options() - goEditingVz + goRangeSelectVz : g->Options() - goRangeSelectVz);
        g->SetCol(1);
        g->SetRow(1);
        Mouse(w, QEvent::MouseButtonPress, c.Press, Qt::LeftButton);
        ASSERT_EQ(g->GridState(), c.State);
        g->Perform(WM_CANCELMODE, 0, 0);
        EXPECT_EQ(g->GridState(), gsNormalVz);
        EXPECT_FALSE(g->GridTimer()->Enabled());
        Mouse(w, QEvent::MouseMove, c.To, Qt::LeftButton);
        Mouse(w, QEvent::MouseButtonRelease, c.To, Qt::NoButton);
        EXPECT_EQ(g->GetSelection(), (TGridRect{1, 1, 1, 1}));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(g->ColWidths(i), i == 2 ? 51 : 50) << i;
    }
}

TEST_F(GridVz, DraggingATitleMovesTheColumn) {
    auto* g = MakeGrid(500, 200);
    g->SetColCount(8);
    TWinControl* w = g;
    for (auto [half, want] : {std::pair{-10, 4}, std::pair{10, 5}}) {
        std::vector<int> order;
        g->SetColWidths(2, 51);  // marks the moved column
        const TRect target = g->CellRect(5, 0);
        const QPoint to(Center(target).x() + half, 10);
        Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(2, 0)), Qt::LeftButton);
        ASSERT_EQ(g->GridState(), gsColMovingVz);
        Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
        g->Tick();
        Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_EQ(g->ColWidths(want), 51) << half;
        g->SetColWidths(want, 50);
    }
    // A row press on its indicator cell does not start moving when the begin hook refuses.
    g->RefuseRowDrag = true;
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 50), Qt::LeftButton);
    EXPECT_EQ(g->GridState(), gsNormalVz);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(10, 50), Qt::NoButton);
}

// A release that comes before the grid's timer caught up with the pointer (a quick flick of the
// mouse) drops the column or row where the pointer is, not where the last tick saw it.
TEST_F(GridVz, AMoveReleasedBeforeTheTimerTicksDropsWhereThePointerIs) {
    auto* g = MakeGrid(500, 200);
    g->SetColCount(8);
    g->SetOptions(g->Options() + goRowMovingVz + goColMovingVz);
    TWinControl* w = g;
    g->SetColWidths(2, 51);  // marks the moved column
    const QPoint to(Center(g->CellRect(5, 0)).x() - 10, 10);
    Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(2, 0)), Qt::LeftButton);
    ASSERT_EQ(g->GridState(), gsColMovingVz);
    Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(g->ColWidths(4), 51) << "the column lands left of the fifth, where it was let go";
    EXPECT_EQ(g->GridState(), gsNormalVz);
    EXPECT_FALSE(g->GridTimer()->Enabled());

    g->SetRowHeights(2, 21);  // marks the moved row
    const QPoint rowTo(10, Center(g->CellRect(0, 4)).y());
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, Center(g->CellRect(0, 2)).y()), Qt::LeftButton);
    ASSERT_EQ(g->GridState(), gsRowMovingVz);
    Mouse(w, QEvent::MouseMove, rowTo, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, rowTo, Qt::NoButton);
    EXPECT_EQ(g->RowHeights(4), 21) << "the row lands on the fourth, where it was let go";
    EXPECT_EQ(g->GridState(), gsNormalVz);
}

// ---- the in-place editor -----------------------------------------------------------------------

TEST_F(GridVz, TypingOpensTheEditorAndEveryChangeReachesTheCell) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("old");
    Key(g->Handle(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_TRUE(g->EditorMode());
    ASSERT_NE(g->InplaceEditor(), nullptr);
    EXPECT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("a"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("a"));  // written before the editor closes
    Key(FocusWidget(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("ab"));
    Key(FocusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));  // closes it
    EXPECT_FALSE(g->EditorMode());
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    Key(g->Handle(), Qt::Key_F2);
    EXPECT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("ab"));
    EXPECT_EQ(g->InplaceEditor()->SelLength(), 2);
    Key(FocusWidget(), Qt::Key_F2);  // F2 in the editor leaves the caret, not a selection
    EXPECT_EQ(g->InplaceEditor()->SelLength(), 0);
}

TEST_F(GridVz, EnterAlternatesTheSelectionWhenTheEditorAlwaysShows) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("hello");
    g->SetOptions(g->Options() + goAlwaysShowEditorVz);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Visible());
    EXPECT_EQ(e->SelLength(), 5);
    Key(FocusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(e->SelLength(), 0);
    Key(FocusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(e->SelLength(), 5);
    // Right at the end of the text goes to the next cell, which loads into the same editor.
    g->Texts[std::pair(2, 1)] = QStringLiteral("next");
    e->SetSel(5, 0);
    Key(FocusWidget(), Qt::Key_Right);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("next"));
    e->SetSel(1, 0);
    Key(FocusWidget(), Qt::Key_Right);  // in the middle: the caret moves
    EXPECT_EQ(g->Col(), 2);
}

TEST_F(GridVz, AReadOnlyCellRefusesTyping) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("keep");
    g->MaxLength = -1;
    Key(g->Handle(), Qt::Key_F2);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e->Visible());
    EXPECT_FALSE(g->CanModifyCellText());
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    Key(FocusWidget(), Qt::Key_Delete);
    Key(FocusWidget(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    Key(FocusWidget(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(e->Text(), QStringLiteral("keep"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("keep"));
}

TEST_F(GridVz, TypingOnTheGridFollowsTheCellsOwnRightToChange) {
    // Whether a typed letter opens the editor is the current cell's answer, not the one of the
    // cell the editor held before.
    auto* g = MakeGrid(400, 200);
    g->CellMaxLengths[std::pair(1, 1)] = -1;
    g->Texts[std::pair(1, 1)] = QStringLiteral("keep");
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_FALSE(g->CanModifyCellText());
    Key(FocusWidget(), Qt::Key_Escape);
    g->SetEditorMode(false);
    g->SetCol(2);
    Key(g->Handle(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_TRUE(g->EditorMode());
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("a"));
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("a"));
    // And back on the read-only cell a letter is refused.
    g->SetEditorMode(false);
    g->SetCol(1);
    Key(g->Handle(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("keep"));
}

// The editor loads each cell whole: neither the limit of the cell it held before nor a limit the
// text already passes cuts it, since whatever the editor holds is written back when it closes.
TEST_F(GridVz, AnEditorPassingThroughCellsLeavesTheirTextsWhole) {
    auto* g = MakeGrid(400, 200);
    g->CellMaxLengths[std::pair(1, 1)] = 3;
    g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
    g->Texts[std::pair(2, 1)] = QStringLiteral("a longer text");
    g->CellMaxLengths[std::pair(3, 1)] = 4;
    g->Texts[std::pair(3, 1)] = QStringLiteral("already longer");
    g->SetOptions(g->Options() + goAlwaysShowEditorVz);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Text(), QStringLiteral("abc"));
    g->SetCol(2);
    EXPECT_EQ(e->Text(), QStringLiteral("a longer text"));
    EXPECT_EQ(e->MaxLength(), 0);
    g->SetCol(3);
    EXPECT_EQ(e->Text(), QStringLiteral("already longer"));
    EXPECT_EQ(e->MaxLength(), 4);
    e->SetSel(14, 0);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));  // over its limit: refused
    EXPECT_EQ(e->Text(), QStringLiteral("already longer"));
    g->SetCol(4);
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("a longer text"));
    EXPECT_EQ(g->Texts[std::pair(3, 1)], QStringLiteral("already longer"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("abc"));
}

TEST_F(GridVz, ADigitTypedOnAMaskedCellArrivesInTheEditor) {
    auto* g = MakeGrid(400, 200);
    g->Masks[std::pair(1, 1)] = QStringLiteral("99;0;_");
    Key(g->Handle(), Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    ASSERT_TRUE(g->EditorMode());
    EXPECT_EQ(g->InplaceEditor()->Text().trimmed(), QStringLiteral("7"));
}

// Scrolling moves the open editor with its cell: out of sight it hides, keeping what was typed, and
// back in sight it shows again over the same cell with the typed text.
TEST_F(GridVz, TheEditorFollowsItsCellThroughAScroll) {
    auto* g = MakeGrid(400, 200);
    g->SetRowCount(40);
    g->Texts[std::pair(1, 1)] = QStringLiteral("old");
    Key(g->Handle(), Qt::Key_F2);
    Key(FocusWidget(), Qt::Key_End);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_EQ(e->Text(), QStringLiteral("oldx"));
    g->ModifyScrollBar(SB_VERT, SB_PAGEDOWN, 0, false);
    ASSERT_GT(g->TopRow(), 1);
    EXPECT_FALSE(e->Visible());
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("oldx"));
    g->ModifyScrollBar(SB_VERT, SB_TOP, 0, false);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->BoundsRect(), g->CellDataRect(1, 1));
    EXPECT_EQ(e->Text(), QStringLiteral("oldx"));
    Key(FocusWidget(), Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("oldxy"));
}

// A press on the current cell opens the editor over it; a second press that follows at once lands
// in the editor and is the grid's double click; a press after that is a plain press again.
TEST_F(GridVz, AQuickSecondClickInTheOpenedEditorIsADoubleClick) {
    auto* g = MakeGrid(400, 200);
    int dbl = 0;
    g->OnDblClick = [&](TObject*) { ++dbl; };
    const QPoint p = Center(g->CellRect(1, 1));
    sdelka::test::Click(g, p);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Visible());
    TWinControl* core = e->EditCoreControl();
    const QPoint inCore(5, 5);
    sdelka::test::Click(core, inCore);
    EXPECT_EQ(dbl, 1);
    sdelka::test::Click(core, inCore);
    EXPECT_EQ(dbl, 1);
}

// A double click made wholly in the open editor, long after the press that opened it, is the
// grid's double click as well; a handler that frees the grid ends it there.
TEST_F(GridVz, ADoubleClickInTheEditorIsTheGridsDoubleClick) {
    auto* g = MakeGrid(400, 200);
    int dbl = 0;
    g->OnDblClick = [&](TObject*) { ++dbl; };
    sdelka::test::Click(g, Center(g->CellRect(1, 1)));
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Visible());
    e->SetClickTime(0);  // the press on the grid is long past
    TWinControl* core = e->EditCoreControl();
    const QPoint inCore(5, 5);
    sdelka::test::Click(core, inCore);
    EXPECT_EQ(dbl, 0);
    Mouse(core, QEvent::MouseButtonDblClick, inCore, Qt::LeftButton);
    Mouse(core, QEvent::MouseButtonRelease, inCore, Qt::NoButton);
    EXPECT_EQ(dbl, 1);
    g->OnDblClick = [&](TObject*) { FreeAndNil(g); };
    sdelka::test::Click(core, inCore);
    Mouse(core, QEvent::MouseButtonDblClick, inCore, Qt::LeftButton);
    EXPECT_EQ(g, nullptr);
}

// Editor mode switched on while another control has the focus waits: the editor shows when the
// grid takes the focus, over the current cell with its text.
TEST_F(GridVz, EditorModeSetAwayFromTheGridShowsTheEditorWhenTheGridTakesTheFocus) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("wait");
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 250, 100, 24);
    other->SetParent(Form);
    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_NE(Form->ActiveControl(), g);
    g->SetEditorMode(true);
    EXPECT_TRUE(g->EditorMode());
    EXPECT_TRUE(g->InplaceEditor() == nullptr || !g->InplaceEditor()->Visible());
    g->SetFocus();
    Application->ProcessMessages();
    ASSERT_NE(g->InplaceEditor(), nullptr);
    EXPECT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("wait"));
    // Leaving the grid closes it again and ends editor mode.
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    EXPECT_FALSE(g->EditorMode());
}

// With the editor always shown, leaving the grid closes the editor too, what was typed going to
// the cell, but the grid stays in editor mode: the editor shows again, with the cell's text, when
// the grid takes the focus back.
TEST_F(GridVz, LeavingTheGridClosesTheAlwaysShownEditorUntilTheFocusComesBack) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("a");
    g->SetOptions(g->Options() + goAlwaysShowEditorVz);
    Application->ProcessMessages();
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Visible());
    e->SetSel(1, 0);
    Key(FocusWidget(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 250, 100, 24);
    other->SetParent(Form);
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(e->Visible());
    EXPECT_TRUE(g->EditorMode());
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("ab"));
    g->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("ab"));
}

// While the user types, the keyboard is in the editor's text box, which the form may count as its
// active control: the grid is still the active one, so a reload of the cell (its data changed
// underneath) or a new column width keeps the editor open over its cell.
TEST_F(GridVz, TheOpenEditorStaysThroughAReloadAndASizingWhileItHasTheKeyboard) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
    Key(g->Handle(), Qt::Key_F2);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e && e->Visible());
    ASSERT_EQ(FocusWidget(), e->EditCoreControl()->Handle()->focusWidget());
    g->Texts[std::pair(1, 1)] = QStringLiteral("new");
    g->RepaintInplaceEditor();
    EXPECT_TRUE(g->EditorMode());
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->Text(), QStringLiteral("new"));
    g->SetColWidths(1, 90);
    Application->ProcessMessages();
    EXPECT_TRUE(e->Visible());
    EXPECT_GT(e->Width(), 80);  // over the wider cell
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("x"));
}

// The editor whose text box has the keyboard is focused, whichever control the form names; closed,
// by Enter or by the program, it gives the keyboard back to its grid, not to the next control.
TEST_F(GridVz, TheEditorWithTheKeyboardIsFocusedAndClosedGivesItBackToTheGrid) {
    auto* g = MakeGrid(400, 200);
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 250, 100, 24);
    other->SetParent(Form);
    Application->ProcessMessages();
    for (const bool byEnter : {true, false}) {
        Key(g->Handle(), Qt::Key_F2);
        GridsVz::TInplaceEdit* e = g->InplaceEditor();
        ASSERT_TRUE(e && e->Visible());
        ASSERT_EQ(FocusWidget(), e->EditCoreControl()->Handle());
        EXPECT_TRUE(e->Focused()) << byEnter;
        if (byEnter) Key(FocusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else g->SetEditorMode(false);
        Application->ProcessMessages();
        EXPECT_FALSE(e->Visible()) << byEnter;
        EXPECT_FALSE(e->Focused()) << byEnter;
        EXPECT_EQ(FocusWidget(), g->Handle()) << byEnter;
        EXPECT_EQ(Form->ActiveControl(), g) << byEnter;
    }
}

// The grid named active again (a form's OnActivate focusing it) or its window coming back from
// another one (a popup shown over it) keeps the keyboard in the open editor: the typing goes on
// where it was, with what was selected.
TEST_F(GridVz, TheKeyboardStaysInTheOpenEditorWhenTheGridIsFocusedAgainOrItsFormComesBack) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
    Key(g->Handle(), Qt::Key_F2);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e && e->Visible());
    QWidget* core = e->EditCoreControl()->Handle();
    ASSERT_EQ(FocusWidget(), core);
    e->SetSel(1, 1);

    g->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(FocusWidget(), core);

    TForm* popup = New<TForm>(nullptr);
    popup->SetBounds(50, 50, 100, 60);
    popup->Show();
    Application->ProcessMessages();
    popup->Hide();
    Application->ProcessMessages();
    FreeAndNil(popup);
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), g);
    EXPECT_EQ(FocusWidget(), core);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 1);

    // The editor focused while another window is active (a drop-down opening over it focuses it),
    // then the grid focused as that window closes: the form names the grid, the keyboard stays in
    // the editor.
    popup = New<TForm>(nullptr);
    popup->SetBounds(50, 50, 100, 60);
    popup->Show();
    Application->ProcessMessages();
    e->SetFocus();
    popup->Hide();
    FreeAndNil(popup);
    g->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), g);
    EXPECT_EQ(FocusWidget(), core);
    EXPECT_EQ(e->SelStart(), 1);
    EXPECT_EQ(e->SelLength(), 1);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("axc"));
}

TEST_F(GridVz, AFailedWriteStillClosesTheEditor) {
    auto* g = MakeGrid(400, 200);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    g->FailOnWrite = true;
    EXPECT_THROW(g->SetEditorMode(false), Exception);
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    g->FailOnWrite = false;
}

// A cell whose text cannot be read leaves the editor holding no cell: what it still shows of the
// cell it held before is never written into this one, and the next opening reads the cell anew.
TEST_F(GridVz, ACellThatCannotBeReadGetsNothingOfTheCellBefore) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("one");
    g->Texts[std::pair(2, 1)] = QStringLiteral("two");
    g->SetEditorMode(true);
    ASSERT_EQ(g->InplaceEditor()->Text(), QStringLiteral("one"));
    g->SetCol(2);  // the editor closes with the move
    g->FailOnRead = true;
    EXPECT_THROW(g->SetEditorMode(true), Exception);
    g->FailOnRead = false;
    g->SetEditorMode(false);
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("two"));
    g->SetEditorMode(true);
    EXPECT_TRUE(g->InplaceEditor()->Visible());
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("two"));
    g->SetEditorMode(false);
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("two"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("one"));
}

TEST_F(GridVz, TheEditorShowsTheCellAndNoRed) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(2, 2)] = QStringLiteral("42");
    g->SetCol(2);
    g->SetRow(2);
    Key(g->Handle(), Qt::Key_F2);
    Application->ProcessMessages();
    QImage img = sdelka::test::GrabClient(g);
    Save(img, "editor.png");
    TRect r = g->CellDataRect(2, 2);
    EXPECT_EQ(g->InplaceEditor()->BoundsRect(), r);
    for (int x = r.Left; x < r.Right; ++x)
        for (int y = r.Top; y < r.Bottom; ++y) ASSERT_NE(img.pixel(x, y), qRgb(255, 0, 0));
}

}  // namespace

namespace {

// Every pixel of the client area is painted, whatever zones the grid has: rendered over a colour
// no grid paints, none of it may show.
TEST_F(GridVz, PaintingCoversTheWholeClientArea) {
    struct Case {
        int Fixed, Frozen, Contra, ContraRows, Indent;
        bool Lines;
    } cases[] = {
        {1, 0, 0, 0, 0, true}, {2, 1, 1, 0, 0, true}, {2, 1, 1, 2, 0, true}, {1, 0, 2, 1, 6, false}, {0, 0, 1, 1, 3, true},
    };
    for (const Case& c : cases) {
        auto* g = MakeGrid(420, 260);
        g->SetFixedColCount(c.Fixed);
        g->SetFrozenColCount(c.Frozen);
        g->SetContraColCount(c.Contra);
        g->SetContraRowCount(c.ContraRows);
        g->OutBoundaryData()->SetLeftIndent(c.Indent);
        g->OutBoundaryData()->SetBottomIndent(c.Indent);
        if (!c.Lines) g->SetOptions(g->Options() - goContraVertBoundaryLineVz - goContraHorzBoundaryLineVz);
        g->HorzAxis()->GridClientStart();
        QImage img(g->Width(), g->Height(), QImage::Format_RGB32);
        img.fill(qRgb(255, 0, 255));
        g->Handle()->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        int holes = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) holes += img.pixel(x, y) == qRgb(255, 0, 255);
        EXPECT_EQ(holes, 0) << c.Fixed << " " << c.Contra << " " << c.ContraRows << " " << c.Indent;
        if (holes) Save(img, "holes.png");
        g->Free();
    }
}

}  // namespace

namespace {

TEST_F(GridVz, CellExtentsAreStreamedOnlyWhenAsked) {
    auto* g = MakeGrid(300, 200, false);
    g->SetColWidths(2, 77);
    g->SetRowHeights(3, 33);
    auto roundTrip = [&](bool Save) {
        g->SetSaveCellExtents(Save);
        auto stream = NewOwned<TMemoryStream>();
        WriteComponentToStream(stream.get(), g);
        stream->SetPosition(0);
        auto* copy = New<TTestGrid>(Form);
        copy->SetSaveCellExtents(true);
        ReadComponentFromStream(stream.get(), copy);
        std::pair<int, int> r{copy->ColWidths(2), copy->RowHeights(3)};
        copy->Free();
        return r;
    };
    EXPECT_EQ(roundTrip(true), std::pair(77, 33));
    EXPECT_EQ(roundTrip(false), std::pair(50, 20));

    // Extents stored when the grid had more cells than the one reading them: the first ones
    // apply, the rest are passed over, and the grid reads whole.
    g->SetSaveCellExtents(true);
    g->SetColCount(9);
    g->SetColWidths(8, 88);
    g->SetRowCount(8);
    auto stream = NewOwned<TMemoryStream>();
    WriteComponentToStream(stream.get(), g);
    stream->SetPosition(0);
    auto* copy = New<TTestGrid>(Form);
    copy->SetSaveCellExtents(true);
    ASSERT_NO_THROW(ReadComponentFromStream(stream.get(), copy));
    EXPECT_EQ(copy->ColCount(), 6);
    EXPECT_EQ(copy->ColWidths(2), 77);
    EXPECT_EQ(copy->RowHeights(3), 33);
    copy->Free();
}

// Extents from a damaged stream, or set so by a program: a negative length is none, a length
// near the integer range's end is held at the longest a cell may be. The grid then paints,
// scrolls and answers the mouse and the keys with its coordinates in range.
TEST_F(GridVz, HostileCellExtentsAreHeldWithinRange) {
    constexpr int Marker = 0x012345;  // written as a 32-bit integer, patched in the stream below
    struct Case {
        int Stored, Read;
    } cases[] = {{-1000, 0}, {-0x7FFFFFFF, 0}, {0x7FFFFFFF, TCustomGridVz::MaxCelLen}, {0x40000000, TCustomGridVz::MaxCelLen}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.Stored);
        auto* g = MakeGrid(400, 200, false);
        g->SetSaveCellExtents(true);
        g->SetColCount(8);
        g->SetContraColCount(1);
        for (int i : {0, 2, 7}) g->SetColWidths(i, Marker);  // a fixed column and two rolling ones
        auto stream = NewOwned<TMemoryStream>();
        WriteComponentToStream(stream.get(), g);
        FreeAndNil(g);
        auto* bytes = static_cast<unsigned char*>(stream->Memory());
        int patched = 0;
        for (Int64 at = 0; at + 4 <= stream->Size(); ++at) {
            int v;
            std::memcpy(&v, bytes + at, 4);
            if (v != Marker) continue;
            std::memcpy(bytes + at, &c.Stored, 4);
            ++patched;
        }
        ASSERT_EQ(patched, 3);
        stream->SetPosition(0);
        g = MakeGrid(400, 200);
        g->SetSaveCellExtents(true);
        g->SetColCount(8);
        g->SetContraColCount(1);
        ReadComponentFromStream(stream.get(), g);
        g->SetColWidths(8, c.Stored);  // the contra column: its extent is not streamed
        EXPECT_EQ((std::vector<int>{g->ColWidths(0), g->ColWidths(2), g->ColWidths(7), g->ColWidths(8)}),
                  (std::vector<int>{c.Read, c.Read, c.Read, c.Read}));
        g->SetRowHeights(3, c.Stored);
        g->SetDefaultRowHeight(c.Stored);
        g->SetRowCount(12);
        EXPECT_EQ(g->RowHeights(3), c.Read);
        EXPECT_EQ(g->RowHeights(11), c.Read);
        EXPECT_GE(g->HorzAxis()->RolLen(), 0);
        Grab(g);
        Mouse(g, QEvent::MouseMove, QPoint(100, 50), Qt::NoButton);
        Mouse(g, QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton);
        Mouse(g, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::NoButton);
        for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp}) Key(g->Handle(), key);
        Key(g->Handle(), Qt::Key_End, Qt::ControlModifier);
        g->ModifyScrollBar(SB_HORZ, SB_PAGEDOWN, 0, true);
        g->ModifyScrollBar(SB_VERT, SB_BOTTOM, 0, true);
        Grab(g);
        EXPECT_EQ(g->Col(), g->ColCount() - 1);
        EXPECT_EQ(g->Row(), g->RowCount() - 1);
        FreeAndNil(g);
    }
}

}  // namespace

namespace {

// A descendant whose data cells react to the mouse: the cells entering and leaving the hot state
// are repainted, nothing else.
TEST_F(GridVz, HotTrackingRepaintsTheCellsThatEnterAndLeaveTheHotState) {
    struct THotGrid : TTestGrid {
        using TTestGrid::TTestGrid;
        std::vector<TGridCoord> Repainted;
        bool IsCellHotTrackable(int ACol, int ARow) override { return ACol >= 1 && ARow >= 1; }
        void InvalidateHotTrackSpot(TGridHotTrackSpotVz* Spot) override {
            Repainted.push_back({Spot->Col(), Spot->Row()});
            TTestGrid::InvalidateHotTrackSpot(Spot);
        }
    };
    auto* g = New<THotGrid>(Form);
    g->SetBounds(0, 0, 400, 200);
    g->SetParent(Form);
    Form->Show();
    TWinControl* w = g;
    Mouse(w, QEvent::MouseMove, Center(g->CellRect(2, 2)), Qt::NoButton);
    EXPECT_EQ(g->HotTrackCell(), (TGridCoord{2, 2}));
    EXPECT_EQ(g->Repainted, (std::vector<TGridCoord>{{2, 2}}));
    Mouse(w, QEvent::MouseMove, Center(g->CellRect(2, 2)) + QPoint(3, 1), Qt::NoButton);  // same cell
    EXPECT_EQ(g->Repainted.size(), 1u);
    EXPECT_EQ(g->HotTrackInCellPos(), TPoint(28, 11));
    Mouse(w, QEvent::MouseMove, Center(g->CellRect(3, 2)), Qt::NoButton);
    EXPECT_EQ(g->Repainted, (std::vector<TGridCoord>{{2, 2}, {3, 2}, {2, 2}}));
    Mouse(w, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton);  // a fixed cell: not hot-trackable
    EXPECT_EQ(g->HotTrackCell(), (TGridCoord{-1, -1}));
    EXPECT_EQ(g->Repainted.back(), (TGridCoord{3, 2}));
    // The plain grid tracks nothing.
    auto* plain = MakeGrid();
    Mouse(plain, QEvent::MouseMove, Center(plain->CellRect(2, 2)), Qt::NoButton);
    EXPECT_EQ(plain->HotTrackCell(), (TGridCoord{-1, -1}));
}

// Tiles start at the picture's origin and run to the client edges: an origin moved far out by a
// negative margin paints what the same picture tiled from the client's corner paints.
TEST_F(GridVz, TilesFromAFarOutOriginPaintAsFromTheCorner) {
    auto* g = MakeGrid(120, 80);
    auto* bmp = New<TBitmap>();
    bmp->SetSize(2, 2);
    for (auto [x, y, c] : {std::tuple{0, 0, clRed}, {1, 0, clLime}, {0, 1, clBlue}, {1, 1, clYellow}})
        bmp->Canvas()->Handle()->SetPixel(TPoint(x, y), ColorToRGB(c));
    TGridBackgroundDataVz* b = g->BackgroundData();
    b->Picture()->SetGraphic(bmp);
    bmp->Free();
    b->SetPlacement(ipTileVz);
    auto paint = [&](int Margin) {
        b->SetHorzMargin(Margin);
        b->SetVertMargin(Margin);
        TBitmap canvas;
        canvas.SetSize(g->ClientWidth(), g->ClientHeight());
        b->PaintBackgroundData(canvas.Canvas());
        return canvas.ToImage();
    };
    const QImage near = paint(0);
    EXPECT_EQ(near.pixel(0, 0), Rgb(clRed));
    EXPECT_EQ(near.pixel(119, 79), Rgb(clYellow));
    EXPECT_EQ(paint(-(1 << 30)), near);  // returns at once, the same tiles
    EXPECT_EQ(paint(-3).pixel(0, 0), Rgb(clYellow));  // the corner lies in a tile's second row and column
}

TEST_F(GridVz, ATiledEmptyPictureDrawsNothing) {
    auto* g = MakeGrid(300, 200);
    g->BackgroundData()->SetPlacement(ipTileVz);
    g->BackgroundData()->SetVisible(true);
    EXPECT_TRUE(g->BackgroundData()->Showing());
    QImage img = Grab(g);  // returns: no endless tiling
    EXPECT_EQ(img.pixel(45, 16), Rgb(clMoneyGreen));
}

}  // namespace

namespace {

// A grid given contra rows and columns before its window exists opens with its scroll bars laid
// out: the window's creation lays out the boundaries again.
TEST_F(GridVz, ContraCellsGridOpensWithItsScrollBars) {
    struct Case {
        int ContraCols, ContraRows;
    } cases[] = {{1, 0}, {0, 1}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ContraCols << " contra columns, " << c.ContraRows << " contra rows");
        // A form whose window is not made yet.
        FreeAndNil(Form);
        SetUp();
        auto* g = MakeGrid(300, 200, false);
        g->SetColCount(30);
        g->SetRowCount(40);
        g->SetContraColCount(c.ContraCols);
        g->SetContraRowCount(c.ContraRows);
        Form->Show();
        Application->ProcessMessages();
        ASSERT_TRUE(g->VertScrollBar()->IsScrollBarShowing());
        ASSERT_TRUE(g->HorzScrollBar()->IsScrollBarShowing());
        EXPECT_EQ(g->VertScrollBarPanelControl()->Width(), g->VertScrollBar()->ActualSize());
        EXPECT_EQ(g->HorzScrollBarPanelControl()->Height(), g->HorzScrollBar()->ActualSize());
        EXPECT_TRUE(g->VertScrollBarPanelControl()->Handle()->isVisible());
        EXPECT_TRUE(g->HorzScrollBarPanelControl()->Handle()->isVisible());
        // The contra cells stand clear of the bars.
        EXPECT_EQ(g->HorzAxis()->GridClientStop(), 300 - g->VertScrollBar()->ActualSize());
        EXPECT_EQ(g->VertAxis()->GridClientStop(), 200 - g->HorzScrollBar()->ActualSize());
    }
}

}  // namespace

namespace {

// A touchpad or a high-resolution wheel turns in small steps: they add up to notches, one row a
// notch; whole notches still scroll a row each, and what is short of a notch waits for the next.
// Rows of no height (hidden rows) share their start with the next shown row: a notch of the wheel
// by cells, with or without Ctrl, never stops on such a start and leaves the view where it was.
TEST_F(GridVz, AWheelNotchPassesOverRowsOfNoHeight) {
    auto* g = MakeGrid(300, 200);
    g->SetFixedRowCount(0);
    g->SetRowCount(60);
    for (int r : {2, 3, 4, 5, 6, 7, 8, 9}) g->SetRowHeights(r, 0);  // rows 2..9 hidden: row 10 starts at 40
    auto wheel = [&](int Delta, Qt::KeyboardModifiers Mods) {
        QWheelEvent e(QPointF(100, 100), g->Handle()->mapToGlobal(QPointF(100, 100)), QPoint(0, Delta / 8),
                      QPoint(0, Delta), Qt::NoButton, Mods, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(g->Handle(), &e);
    };
    for (Qt::KeyboardModifiers mods : {Qt::NoModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(mods == Qt::NoModifier ? "without Ctrl" : "with Ctrl");
        g->SetTopPos(0);
        std::vector<Int64> down, up;
        for (int i = 0; i < 4; ++i) {
            wheel(-120, mods);
            down.push_back(g->VertRolStartVisPos());
        }
        for (size_t i = 1; i < down.size(); ++i) EXPECT_GT(down[i], down[i - 1]) << "down, notch " << i;
        for (int i = 0; i < 4; ++i) {
            wheel(120, mods);
            up.push_back(g->VertRolStartVisPos());
        }
        for (size_t i = 1; i < up.size(); ++i)
            if (up[i - 1] > 0) {
                EXPECT_LT(up[i], up[i - 1]) << "up, notch " << i;
            }
        EXPECT_EQ(up.back(), 0);
    }
}

TEST_F(GridVz, SmallWheelTurnsAddUpToNotches) {
    auto* g = MakeGrid(300, 200);
    g->SetRowCount(100);
    auto wheel = [&](int Delta) {
        QWheelEvent e(QPointF(100, 100), g->Handle()->mapToGlobal(QPointF(100, 100)), QPoint(0, Delta / 8),
                      QPoint(0, Delta), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(g->Handle(), &e);
    };
    struct Step {
        int Delta, Times, TopRow;
    } steps[] = {
        {-15, 7, 1},   // short of a notch: nothing yet
        {-15, 1, 2},   // the eighth makes one
        {-40, 3, 3},   // three of 40
        {-120, 2, 5},  // whole notches
        {-360, 1, 8},  // three at once
        {-60, 1, 8},   // half a notch waits
        {30, 1, 8},    // a quarter back: a quarter down still waits
        {-90, 1, 9},
        {120, 3, 6},   // up again
        {8, 14, 6},    // 112 up: short of a notch
        {8, 1, 5},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.Times; ++i) wheel(s.Delta);
        EXPECT_EQ(g->TopRow(), s.TopRow) << s.Delta << " x" << s.Times;
    }
}

}  // namespace

namespace {

// The in-place editor shows its text on the cell's own background: no frame is drawn inside the
// cell (every pixel of the editor that is not a letter is the editor's colour).
TEST_F(GridVz, TheEditorDrawsNoFrameInsideTheCell) {
    auto* g = MakeGrid(400, 200);
    g->SetDefaultColWidth(90);
    g->Texts[std::pair(2, 2)] = QStringLiteral("1");
    g->SetCol(2);
    g->SetRow(2);
    Key(g->Handle(), Qt::Key_F2);
    Application->ProcessMessages();
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e->Visible());
    e->EditCoreControl()->SetSelStart(1);  // the caret after the text, clear of the edges
    e->EditCoreControl()->SetSelLength(0);
    QImage img = e->Handle()->grab().toImage();
    Save(img, "editor-frame.png");
    const QRgb back = img.pixel(img.width() - 3, img.height() / 2);
    EXPECT_EQ(back, Rgb(clWindow));
    // The edges of the editor and of its core (two pixels in), all round: the editor's colour only.
    String framed;
    auto probe = [&](int x, int y) {
        if (img.pixel(x, y) != back) framed += QStringLiteral(" %1,%2").arg(x).arg(y);
    };
    for (int x = 0; x < img.width(); ++x)
        for (int y : {0, 1, 2, img.height() - 3, img.height() - 2, img.height() - 1}) probe(x, y);
    for (int y = 0; y < img.height(); ++y)
        for (int x : {0, 1, 2, img.width() - 3, img.width() - 2, img.width() - 1}) probe(x, y);
    EXPECT_EQ(framed, String()) << img.width() << "x" << img.height();
}

}  // namespace

namespace {

// The editor's own key handlers see the core's keys first: a key its OnKeyDown or OnKeyPress takes
// never reaches the core (nor the grid); the others go on as before. The caret's index is where
// the caret stands, the moving end of a selection.
// A character the grid does not accept in the cell is dropped with the warning sound; control
// characters and accepted ones go in without it.
TEST_F(GridVz, ARefusedCharacterIsDroppedWithABeep) {
    auto* g = MakeGrid(400, 200);
    g->RefusedKeys = QStringLiteral("5-");
    Key(g->Handle(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    ASSERT_TRUE(g->EditorMode());
    EXPECT_EQ(Resp.Beeps(), 0);
    Key(FocusWidget(), Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    Key(FocusWidget(), Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    EXPECT_EQ(Resp.Beeps(), 2);
    Key(FocusWidget(), Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    Key(FocusWidget(), Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    Key(FocusWidget(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(Resp.Beeps(), 2);
    EXPECT_EQ(g->InplaceEditor()->Text(), QStringLiteral("ab"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("ab"));
}

TEST_F(GridVz, TheEditorSeesItsCoresKeysFirst) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
    Key(g->Handle(), Qt::Key_F2);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e->Visible());
    std::vector<String> seen;
    e->OnKeyDown = [&](TObject*, Word& K, TShiftState) {
        seen.push_back(QStringLiteral("down %1").arg(K));
        if (K == VK_DOWN) K = 0;  // taken: the grid does not move
    };
    e->OnKeyPress = [&](TObject*, Char& C) {
        seen.push_back(QStringLiteral("press ") + C);
        if (C == u'x') C = Char();
    };
    e->OnKeyUp = [&](TObject*, Word& K, TShiftState) { seen.push_back(QStringLiteral("up %1").arg(K)); };
    Key(FocusWidget(), Qt::Key_End);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    Key(FocusWidget(), Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(e->Text(), QStringLiteral("abcy"));
    EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("abcy"));
    Key(FocusWidget(), Qt::Key_Down);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(seen, (std::vector<String>{QStringLiteral("down %1").arg(VK_END), QStringLiteral("up %1").arg(VK_END),
                                         QStringLiteral("down %1").arg(int('X')), QStringLiteral("press x"),
                                         QStringLiteral("up %1").arg(int('X')), QStringLiteral("down %1").arg(int('Y')),
                                         QStringLiteral("press y"), QStringLiteral("up %1").arg(int('Y')),
                                         QStringLiteral("down %1").arg(VK_DOWN), QStringLiteral("up %1").arg(VK_DOWN)}));
    e->OnKeyDown = nullptr;
    Key(FocusWidget(), Qt::Key_Down);
    EXPECT_EQ(g->Row(), 2);
    // the caret: after End it is at the end; Shift+Left twice selects backwards, the caret at 2
    Key(g->Handle(), Qt::Key_F2);
    Key(FocusWidget(), Qt::Key_End);
    EXPECT_EQ(GetCharIndexAtCaretVz(e->EditCoreControl()), static_cast<int>(e->Text().size()));
    g->Texts[std::pair(1, 2)] = QString();
    e->SetText(QStringLiteral("abcd"));
    Key(FocusWidget(), Qt::Key_End);
    Key(FocusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    Key(FocusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(e->SelStart(), 2);
    EXPECT_EQ(e->SelLength(), 2);
    EXPECT_EQ(GetCharIndexAtCaretVz(e->EditCoreControl()), 2);
    Key(FocusWidget(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(GetCharIndexAtCaretVz(e->EditCoreControl()), 3);
}

}  // namespace

namespace {

// An editor whose paste hook takes the paste when asked to, as a descendant's may.
class TPasteHookEdit : public GridsVz::TInplaceEdit {
    SDELKA_CLASS(TPasteHookEdit, GridsVz::TInplaceEdit)
protected:
    using GridsVz::TInplaceEdit::TInplaceEdit;
    ~TPasteHookEdit() override = default;

public:
    bool TakePaste = false;
    int Pastes = 0;
    QString Seen;  // the clipboard's text as the hook read it
    bool HandlePaste() override {
        ++Pastes;
        Seen = Clipboard()->AsText();
        return TakePaste;
    }
};

class TPasteHookGrid : public TTestGrid {
    SDELKA_CLASS(TPasteHookGrid, TTestGrid)
protected:
    using TTestGrid::TTestGrid;
    ~TPasteHookGrid() override = default;
    GridsVz::TInplaceEdit* CreateEditor() override { return New<TPasteHookEdit>(this); }
};

// Runs the command of that caption from the context menu the editor's text box offers; false when
// the menu has no such command or it is disabled.
// A paste-hook grid shown and focused on Form: its cell (1, 1) "keep" may not change, (2, 1) "free" may.
TPasteHookGrid* ShowPasteHookGrid(TForm* Form) {
    auto* g = New<TPasteHookGrid>(Form);
    g->SetBorderStyle(bsNone);
    g->SetBounds(0, 0, 400, 200);
    g->SetParent(Form);
    Form->Show();
    g->SetFocus();
    Application->ProcessMessages();
    g->Texts[std::pair(1, 1)] = QStringLiteral("keep");
    g->CellMaxLengths[std::pair(1, 1)] = -1;
    g->Texts[std::pair(2, 1)] = QStringLiteral("free");
    return g;
}

bool RunEditorMenu(GridsVz::TInplaceEdit* E, const QString& Caption) {
    QWidget* w = E->EditCoreControl()->Handle();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(w, &ev);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    bool ran = false;
    for (QAction* a : menu->actions())
        if (a->text().section(u'\t', 0, 0) == Caption && a->isEnabled()) {
            a->trigger();
            ran = true;
        }
    menu->close();
    Application->ProcessMessages();
    return ran;
}

// The context menu's cut, paste and delete are the commands the keys give: refused on a cell that
// may not change, offered to the editor's hooks first, and through a mask on a masked cell.
TEST_F(GridVz, TheEditorsContextMenuCommandsGoTheWayOfTheKeys) {
    TPasteHookGrid* g = ShowPasteHookGrid(Form);
    g->Texts[std::pair(3, 1)] = QStringLiteral("12");
    g->Masks[std::pair(3, 1)] = QStringLiteral("99;0;_");
    Clipboard()->SetAsText(QStringLiteral("34"));
    const QString paste = QLineEdit::tr("&Paste"), cut = QLineEdit::tr("Cu&t"), del = QLineEdit::tr("Delete");

    Key(g->Handle(), Qt::Key_F2);
    auto* e = static_cast<TPasteHookEdit*>(g->InplaceEditor());
    ASSERT_TRUE(e->Visible());
    const int writes = g->Writes;
    for (const QString& c : {paste, cut, del}) {
        e->SelectAll();
        EXPECT_FALSE(RunEditorMenu(e, c)) << c.toStdString();
        EXPECT_EQ(e->Text(), QStringLiteral("keep")) << c.toStdString();
    }
    EXPECT_EQ(g->Writes, writes);
    EXPECT_EQ(e->Pastes, 0);

    // A cell that may change: the hook sees the paste first and may take it.
    g->SetEditorMode(false);
    g->SetCol(2);
    Key(g->Handle(), Qt::Key_F2);
    e->TakePaste = true;
    e->SelectAll();
    EXPECT_TRUE(RunEditorMenu(e, paste));
    EXPECT_EQ(e->Pastes, 1);
    EXPECT_EQ(e->Text(), QStringLiteral("free"));
    e->TakePaste = false;
    EXPECT_TRUE(RunEditorMenu(e, paste));
    EXPECT_EQ(e->Pastes, 2);
    EXPECT_EQ(e->Text(), QStringLiteral("34"));
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("34"));
    e->SelectAll();
    EXPECT_TRUE(RunEditorMenu(e, del));
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QString());

    // A masked cell takes the paste through its mask.
    g->SetEditorMode(false);
    g->SetCol(3);
    Key(g->Handle(), Qt::Key_F2);
    e->SelectAll();
    EXPECT_TRUE(RunEditorMenu(e, paste));
    EXPECT_EQ(e->Text(), QStringLiteral("34"));
    EXPECT_EQ(g->Texts[std::pair(3, 1)], QStringLiteral("34"));
}

// Text dropped on the open editor from elsewhere goes the way of a paste: refused on a cell that may
// not change, offered to the editor's paste hook first (which reads the dropped text as the
// clipboard's), else put in where it falls; the user's own clipboard stays as it was.
TEST_F(GridVz, TextDroppedOnTheEditorGoesTheWayOfAPaste) {
    TPasteHookGrid* g = ShowPasteHookGrid(Form);
    Clipboard()->SetAsText(QStringLiteral("own"));
    auto drop = [](GridsVz::TInplaceEdit* E, const QString& Text) {
        QWidget* w = E->EditCoreControl()->Handle();
        QMimeData mime;
        mime.setText(Text);
        QDragEnterEvent enter(QPoint(1, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        QDropEvent ev(QPointF(1, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &ev);
        Application->ProcessMessages();
    };

    Key(g->Handle(), Qt::Key_F2);
    auto* e = static_cast<TPasteHookEdit*>(g->InplaceEditor());
    ASSERT_TRUE(e->Visible());
    const int writes = g->Writes;
    drop(e, QStringLiteral("xy"));
    EXPECT_EQ(e->Text(), QStringLiteral("keep"));
    EXPECT_EQ(g->Writes, writes);
    EXPECT_EQ(e->Pastes, 0);

    g->SetEditorMode(false);
    g->SetCol(2);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(e->Visible());
    e->TakePaste = true;
    drop(e, QStringLiteral("xy"));
    EXPECT_EQ(e->Pastes, 1);
    EXPECT_EQ(e->Seen, QStringLiteral("xy"));
    EXPECT_EQ(e->Text(), QStringLiteral("free"));
    e->TakePaste = false;
    drop(e, QStringLiteral("xy"));
    EXPECT_EQ(e->Pastes, 2);
    EXPECT_EQ(e->Text(), QStringLiteral("xyfree"));
    EXPECT_EQ(g->Texts[std::pair(2, 1)], QStringLiteral("xyfree"));
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("own"));
}

// Options that no longer allow the editor, set while it is open, close it: what was typed is in the
// cell and the grid takes no more typing.
TEST_F(GridVz, EditingSwitchedOffUnderAnOpenEditorClosesIt) {
    for (const bool rowSelect : {false, true}) {
        auto* g = MakeGrid(400, 200);
        Key(g->Handle(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        ASSERT_TRUE(g->InplaceEditor()->Visible());
        Key(FocusWidget(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        g->SetOptions(rowSelect ? g->Options() + goRowSelectVz : g->Options() - goEditingVz);
        EXPECT_FALSE(g->InplaceEditor()->Visible()) << rowSelect;
        EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("ab")) << rowSelect;
        Key(FocusWidget() ? FocusWidget() : g->Handle(), Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        EXPECT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("ab")) << rowSelect;
        FreeAndNil(g);
    }
}

// A cell drawn right to left may take its pixels back to the canvas's normal mapping (an image
// must not be mirrored) and give them back: the same pixels, both ways; left to right nothing moves.
TEST_F(GridVz, ACellOnAMirroredCanvasIsUnreflectedAndReflectedAgain) {
    for (const bool rtl : {false, true}) {
        auto* g = MakeGrid(300, 200);
        if (rtl) g->SetBiDiMode(bdRightToLeft);
        bool seen = false;
        g->AfterCellData = [&](int ACol, int ARow, TRect ARect) {
            if (ACol != 2 || ARow != 2) return;
            seen = true;
            HDC dc = g->Canvas()->Handle();
            const TRect device = dc->LPtoDP(ARect);
            TRect r = ARect;
            EXPECT_EQ(g->UnreflectCanvasForRect(r), rtl);
            EXPECT_FALSE(g->CanvasRightToLeftReflected());
            EXPECT_FALSE(dc->Layout() & LAYOUT_RTL);
            EXPECT_EQ(dc->LPtoDP(r), device);  // the same pixels
            if (!rtl) {
                EXPECT_EQ(r, ARect);
                return;
            }
            EXPECT_EQ(r, device);
            g->Canvas()->Brush()->SetColor(clLime);
            g->Canvas()->FillRect(TRect(r.Left, r.Top, r.Left + 4, r.Bottom));  // the cell's left edge as it shows
            g->ReflectCanvasForRect(r);
            EXPECT_TRUE(g->CanvasRightToLeftReflected());
            EXPECT_EQ(r, ARect);
        };
        const QImage img = Grab(g);
        ASSERT_TRUE(seen) << rtl;
        if (rtl) {
            const TRect shown = g->CellRect(2, 2);  // client coordinates, mirrored
            EXPECT_EQ(img.pixel(shown.Left + 1, shown.Top + 5), Rgb(clLime));
            EXPECT_NE(img.pixel(shown.Right - 3, shown.Top + 5), Rgb(clLime));
        }
        FreeAndNil(g);
    }
}

// Read right to left the horizontal bar's thumb stands at its right end while the grid shows its
// first columns, and goes the way the columns go: left as the grid scrolls on.
// A cell whose painting fails (its text cannot be made) in a right-to-left grid: the error is shown,
// and the grid still places its cells, its clicks and its repaints on the mirrored side.
TEST_F(GridVz, ARightToLeftGridWhoseCellPaintingFailsKeepsItsCellsMirrored) {
    auto* g = MakeGrid(400, 200);
    g->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    const TRect before = g->CellRect(1, 2);
    ASSERT_GT(before.Left, 200);  // column 1 stands at the right
    bool failed = false;
    g->AfterCellData = [&](int C, int R, TRect) {
        if (C == 2 && R == 2 && !std::exchange(failed, true)) throw Exception(QStringLiteral("no text"));
    };
    const int shown = Resp.MessageCount();
    Grab(g);
    ASSERT_TRUE(failed);
    EXPECT_EQ(Resp.MessageCount(), shown + 1);  // the error was shown
    EXPECT_EQ(g->CellRect(1, 2), before);
    EXPECT_EQ(g->MouseCoord((before.Left + before.Right) / 2, (before.Top + before.Bottom) / 2), (TGridCoord{1, 2}));
    g->AfterCellData = nullptr;
}

TEST_F(GridVz, RightToLeftTheHorizontalThumbGoesWithTheColumns) {
    auto* g = MakeGrid(300, 200);
    g->SetColCount(20);
    g->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    auto* b = static_cast<QScrollBar*>(g->HorzScrollBarPanelControl()->ScrollBar()->Handle());
    ASSERT_EQ(g->HorzRolStartVisPos(), 0);
    EXPECT_EQ(b->value(), b->maximum());
    b->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the left arrow: on to later columns
    const Int64 step = g->HorzRolStartVisPos();
    EXPECT_GT(step, 0);
    EXPECT_EQ(b->value(), b->maximum() - step);
    b->triggerAction(QAbstractSlider::SliderToMinimum);  // the left end: the last columns
    EXPECT_EQ(g->HorzRolStartVisPos(), g->HorzAxis()->RolLen() - g->HorzAxis()->RolClientLen());
    EXPECT_EQ(b->value(), b->minimum());
    b->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(g->HorzRolStartVisPos(), 0);
    EXPECT_EQ(b->value(), b->maximum());
    // A thumb dragged to the middle shows the middle, and stays where it was dropped.
    g->ModifyScrollBar(SB_HORZ, SB_THUMBPOSITION, b->maximum() - 100, true);
    EXPECT_EQ(g->HorzRolStartVisPos(), 100);
    EXPECT_EQ(b->value(), b->maximum() - 100);
}

// A grid read right to left that fills a sizable form puts its size grip in the bottom-left
// corner, where it is the form's grip (and it is none in the bottom-right one, left to right).
TEST_F(GridVz, ARightToLeftGridsCornerGripSizesItsFormFromTheBottomLeft) {
    auto* host = New<TForm>(nullptr);
    host->SetBorderStyle(bsSizeable);
    host->SetBounds(100, 100, 300, 200);
    auto* g = New<TTestGrid>(host);
    g->SetBorderStyle(bsNone);
    g->SetParent(host);
    g->SetAlign(alClient);
    g->SetColCount(30);
    g->SetRowCount(60);
    host->Show();
    Application->ProcessMessages();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        g->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        g->UpdateScrollBars();
        Application->ProcessMessages();
        TSizeGripPanelVz* grip = g->CornerScrollBarPanelControl();
        ASSERT_TRUE(grip->Visible());
        EXPECT_EQ(grip->Position(), rtl ? sgpBottomLeft : sgpBottomRight);
        EXPECT_EQ(grip->Left() == 0, rtl);
        EXPECT_TRUE(grip->GripActive());
    }
    FreeAndNil(host);
}

// A grip whose own press, move or release handler frees it (closing what it stands on) is not
// touched afterwards, and its form is not sized by it.
TEST_F(GridVz, AGripWhoseMouseHandlerFreesItEndsThere) {
    auto* host = New<TForm>(nullptr);
    host->SetBorderStyle(bsSizeable);
    host->SetBounds(100, 100, 300, 200);
    host->Show();
    Application->ProcessMessages();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        TSizeGripPanelVz* grip = New<TSizeGripPanelVz>(host);
        grip->SetParent(host);
        grip->SetBounds(280, 180, 16, 16);
        auto freeIt = [&grip](TObject*, auto...) { std::exchange(grip, nullptr)->Free(); };
        if (step == 0) grip->OnMouseDown = freeIt;
        if (step == 1) grip->OnMouseMove = freeIt;
        if (step == 2) grip->OnMouseUp = freeIt;
        grip->DoMouseDown(mbLeft, {ssLeft}, 3, 3);
        if (grip) grip->DoMouseMove({ssLeft}, 23, 23);
        if (grip) grip->DoMouseUp(mbLeft, {}, 23, 23);
        EXPECT_EQ(grip, nullptr);
    }
    FreeAndNil(host);
}

// With the editor always shown, sizing the current cell's column by its line leaves the editor
// over the cell at its new width.
TEST_F(GridVz, TheAlwaysShownEditorFollowsItsColumnThroughASizing) {
    auto* g = MakeGrid(400, 200);
    g->Texts[std::pair(2, 1)] = QStringLiteral("text");
    g->SetOptions(g->Options() + goAlwaysShowEditorVz);
    g->SetCol(2);
    Application->ProcessMessages();
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e->Visible());
    TWinControl* w = g;
    Mouse(w, QEvent::MouseButtonPress, QPoint(150, 10), Qt::LeftButton);
    ASSERT_EQ(g->GridState(), gsColSizingVz);
    Mouse(w, QEvent::MouseMove, QPoint(190, 10), Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, QPoint(190, 10), Qt::NoButton);
    Application->ProcessMessages();
    ASSERT_EQ(g->ColWidths(2), 90);
    EXPECT_TRUE(e->Visible());
    EXPECT_EQ(e->BoundsRect(), g->CellDataRect(2, 1));
    EXPECT_EQ(e->Text(), QStringLiteral("text"));
}

// Switched to the other reading with its editor open, the grid moves the editor to its cell's
// new side and its horizontal thumb to the end where the shown columns now are, at once (not at
// the next layout); switched back, both return.
TEST_F(GridVz, TheOpenEditorAndTheThumbChangeSidesWithTheReading) {
    auto* g = MakeGrid(300, 200);
    g->SetColCount(20);
    g->Texts[std::pair(2, 1)] = QStringLiteral("text");
    g->SetOptions(g->Options() + goEditingVz + goAlwaysShowEditorVz);
    g->SetCol(2);
    Application->ProcessMessages();
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_TRUE(e && e->Visible());
    TScrollBar* bar = g->HorzScrollBarPanelControl()->ScrollBar();
    const TRect ltr = e->BoundsRect();
    ASSERT_EQ(bar->Position(), 0);
    for (const bool rtl : {true, false}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        g->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        EXPECT_TRUE(e->Visible());
        EXPECT_EQ(e->BoundsRect(), g->CellDataRect(2, 1));
        EXPECT_EQ(e->BoundsRect() == ltr, !rtl);
        EXPECT_EQ(bar->Position(), rtl ? bar->MaxPosition() : 0);
        EXPECT_EQ(e->Text(), QStringLiteral("text"));
    }
}

// The mouse entering one of the grid's children (the message names the child) does not put it
// in the grid's own area: a scroll then tracks no hot cell under the last point the grid saw.
TEST_F(GridVz, AChildEnteredIsNotTheMouseInTheGrid) {
    struct THotGrid : TTestGrid {
        using TTestGrid::TTestGrid;
        bool IsCellHotTrackable(int ACol, int ARow) override { return ACol >= 1 && ARow >= 1; }
    };
    auto* g = New<THotGrid>(Form);
    g->SetBounds(0, 0, 300, 200);
    g->SetParent(Form);
    g->SetRowCount(40);
    g->SetOptions(g->Options() + goEditingVz);
    Form->Show();
    g->SetFocus();
    g->ShowEditor();
    Application->ProcessMessages();
    ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
    TWinControl* w = g;
    const QPoint at = Center(g->CellRect(2, 3));
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "the editor entered" : "the grid entered");
        g->SetTopRow(g->FixedRowCount());
        Mouse(w, QEvent::MouseMove, at, Qt::NoButton);
        ASSERT_EQ(g->HotTrackCell(), (TGridCoord{2, 3}));
        g->Perform(CM_MOUSELEAVE);
        ASSERT_EQ(g->HotTrackCell(), (TGridCoord{-1, -1}));
        g->Perform(CM_MOUSEENTER, 0, child ? reinterpret_cast<LPARAM>(g->InplaceEditor()) : 0);
        g->SetTopRow(g->FixedRowCount() + 1);
        EXPECT_EQ(g->HotTrackCell(), child ? (TGridCoord{-1, -1}) : (TGridCoord{2, 4}));
    }
}

// A grid whose cell texts go with their columns and rows when these move.
class TMovingTextsGrid : public TTestGrid {
    SDELKA_CLASS(TMovingTextsGrid, TTestGrid)
protected:
    using TTestGrid::TTestGrid;
    ~TMovingTextsGrid() override = default;
    void AxisCelMoved(TGridAxisDataVz* Axis, Integer From, Integer To) override {
        const bool cols = Axis == HorzAxis();
        std::map<std::pair<int, int>, String> moved;
        for (const auto& [cell, text] : Texts) {
            int i = cols ? cell.first : cell.second;
            if (i == From) i = To;
            else if (From < i && i <= To) --i;
            else if (To <= i && i < From) ++i;
            moved[cols ? std::pair(i, cell.second) : std::pair(cell.first, i)] = text;
        }
        Texts = moved;
        TTestGrid::AxisCelMoved(Axis, From, To);
    }
};

// A column or row moved in code while the editor is open: the editor's text still belongs to its
// own cell and is written there, not into the cell that took the old place.
TEST_F(GridVz, AnOpenEditorsTextGoesWithItsMovedColumnOrRow) {
    for (const bool cols : {true, false}) {
        auto* g = New<TMovingTextsGrid>(Form);
        g->SetBorderStyle(bsNone);
        g->SetBounds(0, 0, 400, 200);
        g->SetParent(Form);
        Form->Show();
        g->SetFocus();
        Application->ProcessMessages();
        g->Texts[std::pair(2, 2)] = QStringLiteral("mine");
        g->Texts[cols ? std::pair(3, 2) : std::pair(2, 3)] = QStringLiteral("next");
        g->SetCol(2);
        g->SetRow(2);
        Key(g->Handle(), Qt::Key_F2);
        ASSERT_TRUE(g->InplaceEditor()->Visible());
        Key(FocusWidget(), Qt::Key_End);
        Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        if (cols) g->MoveColumn(2, 4);
        else g->MoveRow(2, 4);
        if (cols) {
            EXPECT_EQ(g->Col(), 4);  // the current column goes with it (a row does not)
        }
        g->SetEditorMode(false);  // the editor closes and writes its text back
        const std::pair<int, int> moved = cols ? std::pair(4, 2) : std::pair(2, 4);
        const std::pair<int, int> next(2, 2);  // what took the old place
        EXPECT_EQ(g->Texts[moved], QStringLiteral("minex")) << cols;
        EXPECT_EQ(g->Texts[next], QStringLiteral("next")) << cols;
        FreeAndNil(g);
    }
}

// Rows removed in code while the editor is open: a row above moves the editor's cell up with its
// row; the editor's own row gone, its text goes nowhere (least of all into the row that follows).
TEST_F(GridVz, AnOpenEditorsTextGoesNowhereElseWhenRowsAreRemoved) {
    auto* g = MakeGrid(400, 200);
    g->SetRowCount(8);
    for (int r = 1; r < 8; ++r) g->Texts[std::pair(1, r)] = QString::number(r);
    g->SetRow(4);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    Key(FocusWidget(), Qt::Key_End);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_EQ(g->Texts[std::pair(1, 4)], QStringLiteral("4x"));
    // The test grid keeps its texts where they are: what the editor writes shows where it goes.
    g->Texts[std::pair(1, 3)] = QStringLiteral("row of the editor now");
    g->RemoveRow(2);
    g->SetEditorMode(false);
    EXPECT_EQ(g->Texts[std::pair(1, 3)], QStringLiteral("4x"));
    EXPECT_EQ(g->Texts[std::pair(1, 4)], QStringLiteral("4x"));  // untouched since

    g->Texts[std::pair(1, 3)] = QStringLiteral("3");
    g->SetRow(3);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    const int writes = g->Writes;
    g->RemoveRow(3);
    EXPECT_FALSE(g->InplaceEditor()->Visible());
    g->SetEditorMode(false);
    EXPECT_EQ(g->Writes, writes);
    // Rows cut off by a smaller count take the editor's cell with them: nothing is written to a
    // row that is no longer there.
    g->SetRow(g->RowCount() - 1);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    g->WrittenCells.clear();
    g->SetRowCount(3);
    g->SetEditorMode(false);
    for (const auto& [col, row] : g->WrittenCells) EXPECT_LT(row, 3) << col;
}

// A removal the grid refuses (a fixed row, or one it does not have) leaves the open editor on
// its own cell: what is typed afterwards goes there and nowhere else.
TEST_F(GridVz, ARefusedRowRemovalLeavesTheOpenEditorOnItsCell) {
    auto* g = MakeGrid(400, 200);
    g->SetRowCount(8);
    g->SetRow(4);
    Key(g->Handle(), Qt::Key_F2);
    ASSERT_TRUE(g->InplaceEditor()->Visible());
    for (const int bad : {0, -1, 8, 40}) {
        EXPECT_THROW(g->RemoveRow(bad), Exception) << bad;
        EXPECT_EQ(g->RowCount(), 8) << bad;
        EXPECT_TRUE(g->InplaceEditor()->Visible()) << bad;
    }
    Key(FocusWidget(), Qt::Key_End);
    Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    g->SetEditorMode(false);
    for (const auto& [col, row] : g->WrittenCells) EXPECT_EQ(std::pair(col, row), std::pair(1, 4));
    EXPECT_EQ(g->Texts[std::pair(1, 4)], QStringLiteral("x"));
}

// The fixed count changed under an open editor: the rolling columns (rows) keep their count and
// their indexes move by the change; the editor's text is written back to its own cell where it
// went, not to the cell that took its index.
TEST_F(GridVz, AnOpenEditorsTextGoesWithItsCellWhenTheFixedCountChanges) {
    struct TCase {
        bool Cols;
        int From, To;
    };
    for (const TCase c : {TCase{true, 1, 2}, TCase{true, 2, 1}, TCase{false, 1, 3}, TCase{false, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.Cols ? "columns " : "rows ") << c.From << " to " << c.To);
        auto* g = MakeGrid(400, 200);
        g->SetColCount(8);
        g->SetRowCount(8);
        if (c.Cols) g->SetFixedColCount(c.From);
        else g->SetFixedRowCount(c.From);
        g->SetCol(3);
        g->SetRow(3);
        Key(g->Handle(), Qt::Key_F2);
        ASSERT_TRUE(g->InplaceEditor()->Visible());
        Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        ASSERT_EQ(g->Texts[std::pair(3, 3)], QStringLiteral("x"));
        g->WrittenCells.clear();
        if (c.Cols) g->SetFixedColCount(c.To);
        else g->SetFixedRowCount(c.To);
        g->SetEditorMode(false);
        const int moved = 3 + c.To - c.From;
        const std::pair<int, int> own = c.Cols ? std::pair(moved, 3) : std::pair(3, moved);
        EXPECT_EQ(g->Texts[own], QStringLiteral("x"));
        EXPECT_NE(std::find(g->WrittenCells.begin(), g->WrittenCells.end(), own), g->WrittenCells.end());
        FreeAndNil(g);
    }
}

// Fewer frozen cells give their cells back to the titles: a current cell standing in one moves to
// the first cell that may be current, the typed text goes into the cell it was typed in, and what
// is typed next goes into the new current cell, never into a title cell.
TEST_F(GridVz, ACurrentCellInFrozenCellsThatGoMovesOutOfTheTitles) {
    for (const bool cols : {true, false}) {
        SCOPED_TRACE(cols ? "columns" : "rows");
        auto* g = MakeGrid(400, 200);
        g->SetColCount(8);
        g->SetRowCount(8);
        if (cols) {
            g->SetFixedColCount(3);
            g->SetFrozenColCount(2);
            g->SetCol(1);
            g->SetRow(4);
        } else {
            g->SetFixedRowCount(3);
            g->SetFrozenRowCount(2);
            g->SetCol(4);
            g->SetRow(1);
        }
        ASSERT_EQ(cols ? g->Col() : g->Row(), 1);
        Key(g->Handle(), Qt::Key_F2);
        ASSERT_TRUE(g->InplaceEditor()->Visible());
        Key(FocusWidget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        const std::pair<int, int> typedIn = cols ? std::pair(1, 4) : std::pair(4, 1);
        if (cols) g->SetFrozenColCount(0);
        else g->SetFrozenRowCount(0);
        EXPECT_EQ(cols ? g->Col() : g->Row(), 3);
        EXPECT_EQ(cols ? g->Row() : g->Col(), 4);
        EXPECT_EQ(g->GetSelection().Left, g->Col());
        EXPECT_EQ(g->GetSelection().Top, g->Row());
        EXPECT_EQ(g->Texts[typedIn], QStringLiteral("x"));
        if (g->InplaceEditor()->Visible())
            EXPECT_EQ(g->InplaceEditor()->BoundsRect().TopLeft(), g->CellDataRect(g->Col(), g->Row()).TopLeft());
        Key(FocusWidget() ? FocusWidget() : g->Handle(), Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        g->SetEditorMode(false);
        EXPECT_EQ(g->Texts[typedIn], QStringLiteral("x"));
        EXPECT_EQ(g->Texts[std::pair(g->Col(), g->Row())], QStringLiteral("y"));
        // Pressing the key toward the titles stays out of them.
        Key(g->Handle(), cols ? Qt::Key_Left : Qt::Key_Up);
        EXPECT_EQ(cols ? g->Col() : g->Row(), 3);
        FreeAndNil(g);
    }
}

// A thick line whose two ends meet draws nothing and leaves the brush as it found it (the pen's
// colour is borrowed for the brush only while a line is drawn).
TEST_F(GridVz, AThickLineOfNoLengthLeavesTheBrushAsItWas) {
    auto* g = MakeGrid(300, 200);
    g->Canvas()->Pen()->SetColor(clRed);
    g->Canvas()->Brush()->SetColor(clBlue);
    g->DrawThickLine(5, 5, 5, 5, 3);
    EXPECT_EQ(g->Canvas()->Brush()->Color(), clBlue);
}

// An anchor outside the grid is refused with its own message; the selection stays as it was.
TEST_F(GridVz, AnAnchorOutsideTheGridIsRefusedAndTheSelectionStays) {
    auto* g = MakeGrid(300, 200);
    g->SetCol(2);
    g->SetAnchorCell(3, 2, true);
    const TGridRect before = g->GetSelection();
    for (const TGridCoord bad : {TGridCoord{99, 1}, TGridCoord{1, -1}, TGridCoord{g->FullColCount(), 1}}) {
        try {
            g->SetAnchorCell(bad.X, bad.Y, true);
            ADD_FAILURE() << bad.X << "," << bad.Y;
        } catch (const EInvalidGridOperationVz& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("TCustomGridVz.SetAnchorCell: Grid index out of range"));
        }
        EXPECT_EQ(g->AnchorCell(), (TGridCoord{3, 2}));
        const TGridRect now = g->GetSelection();
        EXPECT_TRUE(now.Left == before.Left && now.Top == before.Top && now.Right == before.Right &&
                    now.Bottom == before.Bottom);
    }
}


// A handler of a row or column drag frees the grid (its window closed by it): as the drag is
// asked to begin, checked on the timer's tick, asked to end, or once the row or column moved or
// a column was sized. The press, the tick or the release ends there.
TEST_F(GridVz, AGridFreedByADragsHandlerEndsThePressTheTickOrTheRelease) {
    using S = TTestGrid::TDragStep;
    struct TCase {
        const char* Name;
        TGridStateVz State;
        S Step;
    };
    const TCase cases[] = {
        {"column, begin", gsColMovingVz, TTestGrid::dsBegin}, {"row, begin", gsRowMovingVz, TTestGrid::dsBegin},
        {"column, check", gsColMovingVz, TTestGrid::dsCheck}, {"row, check", gsRowMovingVz, TTestGrid::dsCheck},
        {"column, end", gsColMovingVz, TTestGrid::dsEnd},     {"row, end", gsRowMovingVz, TTestGrid::dsEnd},
        {"column, moved", gsColMovingVz, TTestGrid::dsDone},  {"row, moved", gsRowMovingVz, TTestGrid::dsDone},
        {"column, sized", gsColSizingVz, TTestGrid::dsDone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->SetOptions(g->Options() + goRowMovingVz + goColMovingVz + goColSizingVz);
        g->SetColCount(8);
        g->SetRowCount(8);
        for (int i = 0; i < 8; ++i) g->SetColWidths(i, 40);
        TWinControl* w = g;
        const TWeakRef<TTestGrid> alive(g);
        g->OnDragStep = [&g, &c](S Step) {
            if (Step == c.Step) FreeAndNil(g);
        };
        const bool cols = c.State != gsRowMovingVz;
        // A sizing drag takes the line after column 2.
        const QPoint press = c.State == gsColSizingVz ? QPoint(g->CellRect(2, 0).Right, 10)
                                                      : Center(cols ? g->CellRect(2, 0) : g->CellRect(0, 2));
        const QPoint to = c.State == gsColSizingVz ? press + QPoint(15, 0)
                                                   : Center(cols ? g->CellRect(4, 0) : g->CellRect(0, 4));
        Mouse(w, QEvent::MouseButtonPress, press, Qt::LeftButton);
        if (c.Step != TTestGrid::dsBegin) {
            ASSERT_TRUE(alive);
            ASSERT_EQ(g->GridState(), c.State);
            Mouse(w, QEvent::MouseMove, to, Qt::LeftButton);
            if (c.State != gsColSizingVz) g->Tick();
            if (alive) Mouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
        }
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
    }
}


// The release of a selection drawn with the mouse moves the selection's corner to the pointer
// first: a mouse-move handler that frees the grid there (its window closed by it) ends the release.
TEST_F(GridVz, AGridFreedByTheMoveOfASelectionsReleaseEndsTheRelease) {
    auto* g = MakeGrid(400, 200);
    g->SetOptions(g->Options() - goEditingVz + goRangeSelectVz);
    TWinControl* w = g;
    const TWeakRef<TTestGrid> alive(g);
    Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(1, 1)), Qt::LeftButton);
    ASSERT_EQ(g->GridState(), gsSelectingVz);
    g->OnMouseMove = [&g](TObject*, TShiftState, int, int) { FreeAndNil(g); };
    Mouse(w, QEvent::MouseButtonRelease, Center(g->CellRect(2, 2)), Qt::NoButton);
    EXPECT_FALSE(alive);
    if (alive) FreeAndNil(g);
}

// A key handler of the grid or of its in-place editor frees the grid (its window closed by it):
// while the editor is open, as a letter typed on the grid opens it, or on the grid itself. The
// key ends there.
TEST_F(GridVz, AGridFreedByAKeyHandlerEndsTheKey) {
    enum THandler { hDown, hPress, hUp };
    struct TCase {
        const char* Name;
        bool OnEditor;     // the handler is the editor's (else the grid's)
        THandler Handler;
        int Call;          // the handler's call that frees the grid
        bool EditorOpen;   // the key goes to the open editor (else to the grid)
        int QtKey;
        const char* Text;
    };
    const TCase cases[] = {
        {"letter in the editor, grid's press", false, hPress, 1, true, Qt::Key_X, "x"},
        {"letter in the editor, grid's down", false, hDown, 1, true, Qt::Key_X, "x"},
        {"letter in the editor, grid's up", false, hUp, 1, true, Qt::Key_X, "x"},
        {"letter in the editor, editor's press", true, hPress, 1, true, Qt::Key_X, "x"},
        {"letter in the editor, editor's down", true, hDown, 1, true, Qt::Key_X, "x"},
        {"letter in the editor, editor's up", true, hUp, 1, true, Qt::Key_X, "x"},
        {"Enter in the editor, grid's press", false, hPress, 1, true, Qt::Key_Return, "\r"},
        {"F2 in the editor, grid's down", false, hDown, 1, true, Qt::Key_F2, ""},
        {"Down in the editor, grid's down", false, hDown, 1, true, Qt::Key_Down, ""},
        {"letter opening the editor, grid's press from the editor", false, hPress, 2, false, Qt::Key_X, "x"},
        {"letter opening the editor, editor's press", true, hPress, 1, false, Qt::Key_X, "x"},
        {"Down on the grid, grid's down", false, hDown, 1, false, Qt::Key_Down, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
        if (c.EditorOpen) Key(g->Handle(), Qt::Key_F2);
        else {
            // The editor made and closed again: a letter typed on the grid opens it.
            g->SetEditorMode(true);
            g->SetEditorMode(false);
        }
        GridsVz::TInplaceEdit* e = g->InplaceEditor();
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->Visible(), c.EditorOpen);
        const TWeakRef<TTestGrid> alive(g);
        int calls = 0;
        auto free = [&] {
            if (++calls == c.Call) FreeAndNil(g);
        };
        TWinControl* host = c.OnEditor ? static_cast<TWinControl*>(e) : g;
        switch (c.Handler) {
        case hDown: host->OnKeyDown = [&](TObject*, Word&, TShiftState) { free(); }; break;
        case hPress: host->OnKeyPress = [&](TObject*, Char&) { free(); }; break;
        case hUp: host->OnKeyUp = [&](TObject*, Word&, TShiftState) { free(); }; break;
        }
        QWidget* to = c.EditorOpen ? FocusWidget() : g->Handle();
        ASSERT_NE(to, nullptr);
        Key(to, c.QtKey, Qt::NoModifier, QString::fromLatin1(c.Text));
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
    }
}

// The grid's double click handler frees it as the second press lands in the editor the first
// one opened: the press ends there.
TEST_F(GridVz, AGridFreedByItsDoubleClickInTheEditorEndsThePress) {
    auto* g = MakeGrid(400, 200);
    const TWeakRef<TTestGrid> alive(g);
    g->OnDblClick = [&](TObject*) { FreeAndNil(g); };
    sdelka::test::Click(g, Center(g->CellRect(1, 1)));
    ASSERT_TRUE(alive);
    GridsVz::TInplaceEdit* e = g->InplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->Visible());
    sdelka::test::Click(e->EditCoreControl(), QPoint(5, 5));
    EXPECT_FALSE(alive);
    if (alive) FreeAndNil(g);
}

// A handler of the moved view frees the grid (its window closed by it) as the view scrolls: by a
// key that moves the current cell or the selection's corner out of sight, by the wheel, by the
// scroll bar (its control stepped or its arrow pressed), by a pan of the fingers over several rows or columns, and by the timer of a
// selection drawn past the edge. The key, turn or tick ends
// there.
TEST_F(GridVz, AGridFreedAsItsViewScrollsEndsTheScroll) {
    struct TCase {
        const char* Name;
        std::function<void(TTestGrid*&)> Drive;  // G goes nil once the grid is freed
    };
    const TCase cases[] = {
        {"Down at the last shown row", [](TTestGrid*& G) {
             G->SetRow(G->TopRow() + G->VisibleRowCount() - 1);
             Key(G->Handle(), Qt::Key_Down);
         }},
        {"Page Down", [](TTestGrid*& G) { Key(G->Handle(), Qt::Key_PageDown); }},
        {"Ctrl+End", [](TTestGrid*& G) { Key(G->Handle(), Qt::Key_End, Qt::ControlModifier); }},
        {"Shift+Down at the last shown row", [](TTestGrid*& G) {
             G->SetOptions(G->Options() + goRangeSelectVz);
             G->SetRow(G->TopRow() + G->VisibleRowCount() - 1);
             Key(G->Handle(), Qt::Key_Down, Qt::ShiftModifier);
         }},
        {"Right with rows selected whole", [](TTestGrid*& G) {
             G->SetOptions(G->Options() + goRowSelectVz);
             Key(G->Handle(), Qt::Key_Right);
         }},
        {"Down in the open editor", [](TTestGrid*& G) {
             G->SetRow(G->TopRow() + G->VisibleRowCount() - 1);
             Key(G->Handle(), Qt::Key_F2);
             ASSERT_TRUE(G && G->InplaceEditor()->Visible());
             Key(FocusWidget(), Qt::Key_Down);
         }},
        {"wheel", [](TTestGrid*& G) {
             QWidget* w = G->Handle();
             const QPointF at(50, 50);
             QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(w, &e);
         }},
        {"wheel over the open editor", [](TTestGrid*& G) {
             Key(G->Handle(), Qt::Key_F2);
             ASSERT_TRUE(G && G->InplaceEditor()->Visible());
             QWidget* w = G->InplaceEditor()->EditCoreControl()->Handle();
             const QPointF at(5, 5);
             QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(w, &e);
         }},
        {"scroll bar", [](TTestGrid*& G) { G->ModifyScrollBar(SB_VERT, SB_PAGEDOWN, 0, true); }},
        {"step of the scroll bar control", [](TTestGrid*& G) {
             G->VertScrollBarPanelControl()->ScrollBar()->DoScroll(scLineDown);
         }},
        {"press on the scroll bar's down arrow", [](TTestGrid*& G) {
             TScrollBar* bar = G->VertScrollBarPanelControl()->ScrollBar();
             Application->ProcessMessages();
             const QPointF arrow(bar->Width() / 2.0, bar->Height() - 4.0);
             QPointer<QWidget> w = bar->Handle();
             sdelka::test::SendMouse(w, QEvent::MouseButtonPress, arrow);
             if (w) sdelka::test::SendMouse(w, QEvent::MouseButtonRelease, arrow);
         }},
        {"pan of three rows", [](TTestGrid*& G) {
             TTestGrid* g = G;
             const int h = g->DefaultRowHeight();
             g->PanGesture(true, TPoint(50, 150));
             g->PanGesture(false, TPoint(50, 150 - 3 * h - 1));
         }},
        {"pan of three columns", [](TTestGrid*& G) {
             TTestGrid* g = G;
             const int w = g->DefaultColWidth();
             g->PanGesture(true, TPoint(300, 50));
             g->PanGesture(false, TPoint(300 - 3 * w - 1, 50));
         }},
        {"press on the partly shown row", [](TTestGrid*& G) {
             const int last = G->TopRow() + G->VisibleRowCount();
             ASSERT_LT(G->CellRect(2, last).Bottom, G->CellRect(2, last).Top + G->RowHeights(last));
             Mouse(G, QEvent::MouseButtonPress, QPoint(Center(G->CellRect(2, last)).x(), G->CellRect(2, last).Top + 2),
                   Qt::LeftButton);
             if (G) Mouse(G, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::NoButton);
         }},
        {"selection drawn past the bottom", [](TTestGrid*& G) {
             G->SetOptions(G->Options() + goRangeSelectVz);
             TWinControl* w = G;
             const int last = G->TopRow() + G->VisibleRowCount() - 1;
             Mouse(w, QEvent::MouseButtonPress, Center(G->CellRect(2, last)), Qt::LeftButton);
             ASSERT_TRUE(G && G->GridState() == gsSelectingVz);
             Mouse(w, QEvent::MouseMove, QPoint(60, G->ClientHeight() - 2), Qt::LeftButton);
             if (G) G->Tick();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->SetColCount(30);
        g->SetRowCount(60);
        const TWeakRef<TTestGrid> alive(g);
        g->OnScrolled = [&g] { FreeAndNil(g); };
        c.Drive(g);
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
    }
}

// The grid's OnEnter or OnExit handler frees it (its window closed by it) as the focus comes in or
// goes to another control, with the editor closed or open: the focus change ends there.
TEST_F(GridVz, AGridFreedByItsFocusHandlerEndsTheFocusChange) {
    struct TCase {
        const char* Name;
        bool Enter;
        bool EditorOpen;
    };
    const TCase cases[] = {
        {"exit", false, false}, {"exit from the editor", false, true}, {"enter", true, false}, {"enter with the editor", true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
        auto* other = New<TEdit>(Form);
        other->SetBounds(0, 250, 100, 24);
        other->SetParent(Form);
        if (c.EditorOpen) g->SetOptions(g->Options() + goAlwaysShowEditorVz);
        if (c.Enter) {
            other->SetFocus();
            Application->ProcessMessages();
            ASSERT_EQ(Form->ActiveControl(), other);
        } else if (c.EditorOpen) {
            ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
        }
        const TWeakRef<TTestGrid> alive(g);
        (c.Enter ? g->OnEnter : g->OnExit) = [&g](TObject*) { FreeAndNil(g); };
        if (c.Enter) g->SetFocus();
        else other->SetFocus();
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
        FreeAndNil(other);
    }
}

// The form previews the keys and its handler frees the grid (a window closed by it) as a key comes
// to the grid or to its open editor: the key ends there.
TEST_F(GridVz, AGridFreedByTheFormsKeyPreviewEndsTheKey) {
    enum THandler { hDown, hPress, hUp };
    struct TCase {
        const char* Name;
        THandler Handler;
        bool EditorOpen;
        int QtKey;
        const char* Text;
    };
    const TCase cases[] = {
        {"F2 on the grid, down", hDown, false, Qt::Key_F2, ""},
        {"letter on the grid, press", hPress, false, Qt::Key_X, "x"},
        {"letter on the grid, up", hUp, false, Qt::Key_X, "x"},
        {"letter in the editor, down", hDown, true, Qt::Key_X, "x"},
        {"letter in the editor, press", hPress, true, Qt::Key_X, "x"},
        {"letter in the editor, up", hUp, true, Qt::Key_X, "x"},
    };
    Form->SetKeyPreview(true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->Texts[std::pair(1, 1)] = QStringLiteral("abc");
        if (c.EditorOpen) Key(g->Handle(), Qt::Key_F2);
        const TWeakRef<TTestGrid> alive(g);
        auto free = [&g] {
            if (g) FreeAndNil(g);
        };
        switch (c.Handler) {
        case hDown: Form->OnKeyDown = [&](TObject*, Word&, TShiftState) { free(); }; break;
        case hPress: Form->OnKeyPress = [&](TObject*, Char&) { free(); }; break;
        case hUp: Form->OnKeyUp = [&](TObject*, Word&, TShiftState) { free(); }; break;
        }
        QWidget* to = c.EditorOpen ? FocusWidget() : g->Handle();
        ASSERT_NE(to, nullptr);
        Key(to, c.QtKey, Qt::NoModifier, QString::fromLatin1(c.Text));
        Form->OnKeyDown = nullptr;
        Form->OnKeyPress = nullptr;
        Form->OnKeyUp = nullptr;
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
    }
}



// The cell's text is written back as the editor closes or its text changes; the writing may free
// the grid (a handler of the cell's data closing the window): whatever closed the editor ends
// there.
TEST_F(GridVz, AGridFreedAsTheEditorsTextIsWrittenBackEndsThere) {
    struct TCase {
        const char* Name;
        std::function<void(TTestGrid*)> Drive;
    };
    const std::vector<TCase> cases = {
        {"arrow down in the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_Down); }},
        {"press on another cell",
         [](TTestGrid* G) {
             TWinControl* w = G;
             Mouse(w, QEvent::MouseButtonPress, Center(G->CellRect(3, 3)), Qt::LeftButton);
         }},
        {"Enter closing the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_Return); }},
        {"row set by the program", [](TTestGrid* G) { G->SetRow(4); }},
        {"a character typed", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b")); }},
        {"editor mode switched off", [](TTestGrid* G) { G->SetEditorMode(false); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->SetOptions(g->Options() + goEditingVz);
        const TWeakRef<TTestGrid> alive(g);
        Key(g->Handle(), Qt::Key_F2);
        Key(FocusWidget(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        ASSERT_EQ(g->Texts[std::pair(1, 1)], QStringLiteral("a"));
        g->OnWrite = [&g](int, int) { FreeAndNil(g); };
        c.Drive(g);
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(g);
    }
}

// The text written back as the current cell moves may take rows away (the record leaves a filter
// or a sorted table puts it elsewhere): the move goes no further than the last row left, and the
// editor opened there writes into that row.
TEST_F(GridVz, AMoveWhoseWrittenBackTextTakesRowsAwayStopsAtTheLastRowLeft) {
    struct TCase {
        const char* Name;
        std::function<void(TTestGrid*)> Drive;
    };
    const std::vector<TCase> cases = {
        {"arrow down in the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_Down); }},
        {"row set by the program", [](TTestGrid* G) { G->SetRow(8); }},
        {"cell moved to by the program", [](TTestGrid* G) { G->MoveCurrentCell(3, 9, true, true); }},
        {"press on a row further down",
         [](TTestGrid* G) {
             TWinControl* w = G;
             Mouse(w, QEvent::MouseButtonPress, Center(G->CellRect(1, 7)), Qt::LeftButton);
             Mouse(w, QEvent::MouseButtonRelease, Center(G->CellRect(1, 7)), Qt::NoButton);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->SetRowCount(10);
        g->SetOptions(g->Options() + goEditingVz);
        g->SetRow(4);
        Key(g->Handle(), Qt::Key_F2);
        Key(FocusWidget(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        g->OnWrite = [&g](int, int) { g->SetRowCount(5); };
        c.Drive(g);
        g->OnWrite = nullptr;
        EXPECT_EQ(g->RowCount(), 5);
        EXPECT_EQ(g->Row(), 4);
        EXPECT_EQ(g->GetSelection().Bottom, 4);
        Grab(g);
        g->WrittenCells.clear();
        Key(g->Handle(), Qt::Key_F2);
        Key(FocusWidget(), Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
        ASSERT_FALSE(g->WrittenCells.empty());
        EXPECT_EQ(g->WrittenCells.back(), std::pair(g->Col(), 4));
        FreeAndNil(g);
    }
}


// A cell far down and to the right is brought into view on both axes; the notice of the moved
// view (a descendant laying its data out again) changes the rows or the columns after the first
// axis moved: the move ends without an error, with both views inside what the grid has then.
TEST_F(GridVz, AViewNoticeThatChangesTheCountsMidMoveLeavesBothAxesInRange) {
    struct TCase {
        const char* Name;
        bool Rows;  // the notice takes rows away, else columns
        bool ByKey;
    };
    const TCase cases[] = {
        {"rows, moved by the program", true, false},
        {"columns, moved by the program", false, false},
        {"rows, Ctrl+End", true, true},
        {"columns, Ctrl+End", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = MakeGrid(400, 200);
        g->SetColCount(30);
        g->SetRowCount(60);
        bool done = false;
        g->OnScrolled = [&] {
            if (done) return;
            done = true;
            if (c.Rows) g->SetRowCount(3);
            else g->SetColCount(3);
        };
        const int before = Resp.MessageCount();
        try {
            if (c.ByKey) Key(g->Handle(), Qt::Key_End, Qt::ControlModifier);
            else g->MoveCurrentCell(29, 59, true, true);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_EQ(Resp.MessageCount(), before);  // no error shown
        EXPECT_TRUE(done);
        EXPECT_LE(g->VertRolStartVisPos(), g->VertAxis()->RolLen());
        EXPECT_LE(g->HorzRolStartVisPos(), g->HorzAxis()->RolLen());
        EXPECT_LT(g->Row(), g->RowCount());
        EXPECT_LT(g->Col(), g->ColCount());
        if (c.Rows) EXPECT_EQ(g->TopRow(), 1);
        else EXPECT_EQ(g->LeftCol(), 1);
        FreeAndNil(g);
    }
}


// Editing switched off while the editor is open closes it as the grid is laid out again; the text
// written back may free the grid or take rows away: the layout ends there, or places the view
// inside the rows left.
TEST_F(GridVz, AnEditorClosedByTheLayoutWhoseTextFreesTheGridOrTakesRowsEndsThere) {
    for (const bool frees : {true, false}) {
        SCOPED_TRACE(frees ? "frees the grid" : "takes rows away");
        auto* g = MakeGrid(400, 200);
        g->SetRowCount(60);
        g->SetOptions(g->Options() + goEditingVz);
        g->SetRow(59);
        const TWeakRef<TTestGrid> alive(g);
        Key(g->Handle(), Qt::Key_F2);
        Key(FocusWidget(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        if (frees) g->OnWrite = [&g](int, int) { FreeAndNil(g); };
        else g->OnWrite = [&g](int, int) { g->SetRowCount(4); };
        try {
            g->SetOptions(g->Options() - goEditingVz);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_EQ(bool(alive), !frees);
        if (!alive) continue;
        g->OnWrite = nullptr;
        EXPECT_EQ(g->Texts[std::pair(1, 59)], QStringLiteral("a"));
        EXPECT_EQ(g->Row(), 3);
        EXPECT_EQ(g->TopRow(), 1);
        EXPECT_EQ(g->VertRolStartVisPos(), 0);
        FreeAndNil(g);
    }
}

}  // namespace

namespace {

// With the editor always shown, a move to a cell out of view scrolls first; the editor follows
// the view and writes the text of the cell left, whose handler frees the grid (a window closed by
// it) or takes rows away: the move ends there, or inside the rows left.
TEST_F(GridVz, AnAlwaysShownEditorWhoseTextFreesTheGridAsTheViewMovesEndsTheMove) {
    struct TCase {
        const char* Name;
        std::function<void(TTestGrid*)> Drive;
    };
    const std::vector<TCase> cases = {
        {"arrow down in the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_Down); }},
        {"page down in the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_PageDown); }},
        {"Ctrl+End in the editor", [](TTestGrid*) { Key(FocusWidget(), Qt::Key_End, Qt::ControlModifier); }},
        {"cell moved to by the program", [](TTestGrid* G) { G->MoveCurrentCell(3, 50, true, true); }},
    };
    for (const bool frees : {true, false}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << (frees ? ", frees the grid" : ", takes rows away"));
            auto* g = MakeGrid(400, 200);
            g->SetRowCount(60);
            g->SetOptions(g->Options() + goEditingVz + goAlwaysShowEditorVz);
            Application->ProcessMessages();
            g->SetRow(8);  // the last row shown whole
            ASSERT_TRUE(g->InplaceEditor() && g->InplaceEditor()->Visible());
            ASSERT_EQ(g->TopRow(), 1);
            Key(FocusWidget(), Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            ASSERT_EQ(g->Texts[std::pair(1, 8)], QStringLiteral("a"));
            const TWeakRef<TTestGrid> alive(g);
            if (frees) g->OnWrite = [&g](int, int) { FreeAndNil(g); };
            else g->OnWrite = [&g](int, int) { g->SetRowCount(4); };
            try {
                c.Drive(g);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
            EXPECT_EQ(bool(alive), !frees);
            if (!alive) continue;
            g->OnWrite = nullptr;
            EXPECT_LT(g->Row(), 4);
            EXPECT_LE(g->VertRolStartVisPos(), g->VertAxis()->RolLen());
            Grab(g);
            FreeAndNil(g);
        }
    }
}

}  // namespace

namespace {

// A selection drawn back onto a row the view shows only in part brings that row into view; the
// notice of the moved view frees the grid (a window closed by it): the mouse move ends there.
TEST_F(GridVz, ASelectionDrawnOntoAPartlyShownRowWhoseScrollFreesTheGridEndsTheMove) {
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        auto* g = MakeGrid(400, 200);
        g->SetRowCount(60);
        g->SetOptions(g->Options() + goRangeSelectVz);
        if (editing) g->SetOptions(g->Options() + goEditingVz);
        g->VertScrollBar()->SetSmoothStep(true);
        g->SetTopPos(5);  // the first rolling row shows all but its top 5 pixels
        Application->ProcessMessages();
        ASSERT_EQ(g->TopRow(), 1);
        TWinControl* w = g;
        Mouse(w, QEvent::MouseButtonPress, Center(g->CellRect(2, 4)), Qt::LeftButton);
        ASSERT_EQ(g->GridState(), gsSelectingVz);
        const TWeakRef<TTestGrid> alive(g);
        int moves = 0;
        g->OnMouseMove = [&moves](TObject*, TShiftState, int, int) { ++moves; };
        g->OnScrolled = [&g] { FreeAndNil(g); };
        Mouse(w, QEvent::MouseMove, Center(g->CellRect(2, 1)), Qt::LeftButton);
        EXPECT_FALSE(alive);
        EXPECT_EQ(moves, 0);
        if (alive) {
            g->OnScrolled = nullptr;
            FreeAndNil(g);
        }
    }
}

}  // namespace

namespace {

// Columns set first by the program may leave an empty area right of the last one; moving further
// on widens that area over where the last columns were: it is repainted as the empty area, not
// left showing the columns scrolled away, in both readings and by a short or a long step.
TEST_F(GridVz, AViewMovedOnPastTheLastColumnRepaintsWhereTheColumnsWere) {
    struct TCase {
        int From, To, X;  // first rolling column before and after; a point the columns left
    } cases[] = {{5, 8, 200}, {7, 8, 175}};
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (mode == bdRightToLeft ? "right to left " : "left to right ") << c.From
                                            << " to " << c.To);
            auto* g = MakeGrid(400, 200);
            g->SetBiDiMode(mode);
            g->SetColCount(10);  // 50 pixels each: the last column ends at 500
            g->SetLeftCol(c.From);
            Application->ProcessMessages();
            Grab(g);
            const int before = g->HorzAxis()->RolInClientBoundary();
            const QRegion repainted = sdelka::test::ClientRepaintedBy(g, [&] { g->SetLeftCol(c.To); });
            ASSERT_LT(g->HorzAxis()->RolInClientBoundary(), c.X);
            ASSERT_GT(before, c.X);
            const int x = mode == bdRightToLeft ? g->ClientWidth() - 1 - c.X : c.X;
            EXPECT_TRUE(repainted.contains(QPoint(x, 50)));
            FreeAndNil(g);
        }
    }
}

}  // namespace

namespace {

// Rows that fill the height to the pixel, the contra rows' boundary line counted, leave nothing to
// scroll: no vertical bar, and the contra column keeps the edge; one pixel more brings the bar,
// and read right to left the contra column then stands clear of it.
TEST_F(GridVz, RowsThatExactlyFillTheHeightWithContraCellsShowNoBar) {
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        for (const int last : {19, 20}) {  // the last rolling row's height: 160 or 161 pixels in all
            SCOPED_TRACE(testing::Message() << (mode == bdRightToLeft ? "right to left, " : "left to right, ") << last);
            auto* g = MakeGrid(420, 160);
            g->SetBiDiMode(mode);
            g->SetColCount(4);
            g->SetContraRowCount(2);
            g->SetContraColCount(1);
            g->SetRowHeights(g->RowCount() - 1, last);
            Application->ProcessMessages();
            const bool scrolls = last == 20;
            ASSERT_EQ(g->VertAxis()->RolLen() > g->VertAxis()->RolClientLen(), scrolls);
            EXPECT_EQ(g->VertScrollBar()->IsScrollBarShowing(), scrolls);
            EXPECT_EQ(g->VertScrollBarPanelControl()->Width(), scrolls ? g->VertScrollBar()->ActualSize() : 0);
            const int bar = scrolls ? g->VertScrollBar()->ActualSize() : 0;
            EXPECT_EQ(g->HorzAxis()->GridClientStop(), 420 - bar);
            const TRect contra = g->CellRect(g->ColCount(), 2);
            ASSERT_GT(contra.Width(), 0);
            if (mode == bdRightToLeft) EXPECT_GE(contra.Left, bar);
            else EXPECT_LE(contra.Right, 420 - bar);
            FreeAndNil(g);
        }
    }
}

}  // namespace

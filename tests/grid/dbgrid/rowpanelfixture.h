// The grid fixture with its columns stored and helpers to place a column inside the row panel; the
// grid showing records as panels of three lines, with helpers to find, press and drag their cells;
// a spy on what the grid's window is asked to paint.
#pragma once

#include "dbgridfixture.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "support/input.h"

#include <QPaintEvent>

class RowPanelFixture : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    // Width, first line and number of lines of column I, shown or hidden.
    void Place(int I, int Width, int Pos, int Height, bool Visible = true) {
        Col(I)->SetWidth(Width);
        Col(I)->SetInRowLinePos(Pos);
        Col(I)->SetInRowLineHeight(Height);
        Col(I)->SetVisible(Visible);
    }
};

// Records shown as panels of three lines: C0 C1 C2 / C3 (two lines high) C4 / C5, the other
// columns hidden. The layout sorts the columns by their places, so they are named by field.
class RowPanelMoves : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 6;
        DBGridFixture::SetUp();
        Customise(G);
        const int widths[] = {70, 90, 120, 60, 150, 150, 10, 10, 10, 10};
        const int pos[] = {0, 0, 0, 1, 1, 2, 0, 0, 0, 0};
        const int height[] = {1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
        for (int i = 0; i < 10; ++i) {
            TColumnVz* c = G->Columns()->Items(i);
            c->SetWidth(widths[i]);
            c->SetInRowLinePos(pos[i]);
            c->SetInRowLineHeight(height[i]);
            c->SetVisible(i < 6);
        }
        G->RowPanel()->SetActive(true);
        G->RowPanel()->SetNavKeysNavigationType(rpntCellToCellVz);
        Show();
        G->SetFocus();
        W = G->Handle();
    }
    TColumnVz* C(const char* Field) {
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i)->FieldName() == QLatin1String(Field)) return G->Columns()->Items(i);
        return nullptr;
    }
    String Current() {
        const int i = G->SelectedIndex();
        return i < 0 ? u"-"_S : G->Columns()->Items(i)->FieldName();
    }
    int Record() { return T->FieldByName(u"C0"_S)->AsInteger() / 10; }
    void Go(int Record, const char* Field) {
        T->SetRecNo(Record + 1);
        Application->ProcessMessages();
        G->SetSelectedIndex(C(Field)->Index());
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) { sdelka::test::SendKey(W, K, M); }
    // A column's cell in the title panel (DataRow -1) or in a record's panel, in the layout's
    // left-to-right reading (client x comes from G->RowPanels()->RowPanelLayoutX).
    TRect Cell(const char* Field, int DataRow, bool Data = true) {
        const int row = DataRow < 0 ? 0 : G->DataRowToGridRow(DataRow);
        const int col = G->IndicatorOffset();
        const TRect panel = G->GridRectToScreenRect(TGridRect{col, row, col, row}, false, false);
        return G->RowPanels()->RowPanelCellRect(C(Field), panel, Data && DataRow >= 0);
    }
    // The middle of that cell on the screen.
    QPoint At(const char* Field, int DataRow, bool Data = true) {
        const TRect r = Cell(Field, DataRow, Data);
        return QPoint(G->RowPanels()->RowPanelLayoutX((r.Left + r.Right) / 2), (r.Top + r.Bottom) / 2);
    }
    // The right (or bottom) edge of a column's title cell, at its middle.
    QPoint Edge(const char* Field, bool Right) {
        const TRect r = Cell(Field, -1, false);
        return Right ? QPoint(G->RowPanels()->RowPanelLayoutX(r.Right), (r.Top + r.Bottom) / 2)
                     : QPoint(G->RowPanels()->RowPanelLayoutX((r.Left + r.Right) / 2), r.Bottom);
    }
    void Press(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, P, Qt::LeftButton, M);
    }
    void MoveTo(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        sdelka::test::SendHeldMove(G, P, Qt::LeftButton, M);
    }
    void Release(QPoint P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, P, Qt::LeftButton, M);
    }
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers M = Qt::NoModifier) {
        Press(From, M);
        MoveTo(QPoint((From.x() + To.x()) / 2, (From.y() + To.y()) / 2), M);
        MoveTo(To, M);
        Release(To, M);
        Application->ProcessMessages();
    }
    QWidget* W = nullptr;
};

// The rectangles the grid's window is asked to paint, in the client's coordinates.
class PanelPaintSpy : public QObject {
public:
    explicit PanelPaintSpy(TWinControl* C) : FControl(C) { C->Handle()->installEventFilter(this); }
    ~PanelPaintSpy() override { FControl->Handle()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) {
            const TPoint o = FControl->ClientOffset();
            for (const QRect& r : static_cast<QPaintEvent*>(E)->region())
                Rects.push_back(TRect(r.left() - o.X, r.top() - o.Y, r.right() + 1 - o.X, r.bottom() + 1 - o.Y));
        }
        return false;
    }
    std::vector<TRect> Rects;

private:
    TWinControl* FControl;
};

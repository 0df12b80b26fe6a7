// How the spot under the mouse and the typed search look, checked on grabs of the grid's window:
// the hot row or cell lightened, the indicator's check boxes (marked ones checked, the one under
// the mouse framed), and the letters typed in the in-place search highlighted in the current cell
// with the indicator's arrow in the search colour.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "groupsgridfixture.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "support/input.h"

namespace {

using sdelka::test::SendKey;
using sdelka::test::SendMouse;

// Pixels of colour C inside R.
int CountColor(const QImage& Img, const TRect& R, QRgb C) {
    int n = 0;
    for (int y = std::max(0, R.Top); y < std::min(Img.height(), R.Bottom); ++y)
        for (int x = std::max(0, R.Left); x < std::min(Img.width(), R.Right); ++x)
            if ((Img.pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF)) ++n;
    return n;
}

// The columns (left and right) of the pixels of colour C inside R; (-1, -1) when none.
std::pair<int, int> SpanOf(const QImage& Img, const TRect& R, QRgb C) {
    int lo = -1, hi = -1;
    for (int y = std::max(0, R.Top); y < std::min(Img.height(), R.Bottom); ++y)
        for (int x = std::max(0, R.Left); x < std::min(Img.width(), R.Right); ++x)
            if ((Img.pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF)) {
                if (lo < 0 || x < lo) lo = x;
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

class HotPaint : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        Show();
        W = G->Handle();
    }
    QPoint At(int DataCol, int DataRow) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->DataRowToGridRow(DataRow));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // A pixel of a data cell's background (its top-left corner, clear of the text).
    QRgb Back(const QImage& Img, int DataCol, int DataRow) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->DataRowToGridRow(DataRow));
        return Img.pixel(r.Left + 1, r.Top + 1) & 0xFFFFFF;
    }
    QWidget* W = nullptr;
};

TEST_F(HotPaint, TheRowUnderTheMouseIsLitWithItsCellBrightestOrOnlyTheCellWithoutRowHighlight) {
    const QRgb plain = Rgb(clWindow) & 0xFFFFFF;
    struct Case {
        TDBGridVzOptions Options;
        bool RowLit;   // the other cells of the hot row are lit too
        bool CellLit;  // the cell under the mouse is lit
        const char* Grab;
    } cases[] = {
        {{dghHotTrack, dghRowHighlight}, true, true, "hot-row.png"},
        {{dghHotTrack}, false, true, "hot-cell.png"},
        {{}, false, false, "hot-none.png"},
    };
    for (const Case& c : cases) {
        G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghHotTrack, dghRowHighlight} + c.Options);
        SendMouse(G, QEvent::MouseMove, At(1, 1), Qt::NoButton);  // off the row first: it repaints
        SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
        const QImage img = Grab(G);
        Save(img, c.Grab);
        const QRgb hot = Back(img, 2, 3), beside = Back(img, 5, 3), otherRow = Back(img, 5, 2);
        EXPECT_EQ(otherRow, plain);
        EXPECT_EQ(hot != plain, c.CellLit) << QString::number(hot, 16).toStdString();
        EXPECT_EQ(beside != plain, c.RowLit) << QString::number(beside, 16).toStdString();
        if (c.RowLit) {
            EXPECT_NE(beside, hot) << "the hot cell stands out of its row";
        }
        // The mouse gone, the row is plain again.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(W, &leave);
        const QImage after = Grab(G);
        EXPECT_EQ(Back(after, 2, 3), plain);
        EXPECT_EQ(Back(after, 5, 3), plain);
    }
}

TEST_F(HotPaint, TitlesShowingFilterButtonsWhileTheMouseIsOnThemRepaintAsItComesAndGoes) {
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetFilterButtonDrawTime(fbdtWhenRowHotVz);
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    int painted = 0;  // paints of the last title, far from the mouse
    G->OnGetBtnParams = [&](TObject*, TColumnVz* Column, TFont*, TColor&, TSortMarkerVz&, bool) {
        if (Column == G->Columns()->Items(8)) ++painted;
    };
    auto title = [&](int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    SendMouse(G, QEvent::MouseMove, At(1, 2), Qt::NoButton);
    Application->ProcessMessages();
    painted = 0;
    SendMouse(G, QEvent::MouseMove, title(1), Qt::NoButton);
    Application->ProcessMessages();
    EXPECT_GT(painted, 0) << "onto the titles: every title shows its button";
    EXPECT_TRUE(G->FilterRow()->TitleFilterButtonShown(G->Columns()->Items(8)));
    SendMouse(G, QEvent::MouseMove, title(2), Qt::NoButton);
    Application->ProcessMessages();
    painted = 0;
    SendMouse(G, QEvent::MouseMove, At(1, 2), Qt::NoButton);
    Application->ProcessMessages();
    EXPECT_GT(painted, 0) << "off the titles: the buttons go";
    EXPECT_FALSE(G->FilterRow()->TitleFilterButtonShown(G->Columns()->Items(8)));
}

// Title fills: a gradient (asked for, or a themed fill on a raised fixed area, which this platform
// draws as a gradient) runs from the titles' second colour at the top down to the title colour, and
// the title under the mouse shows its top lit toward the window colour; a plain fill has no hot look.
TEST_F(HotPaint, GradientTitlesRunDownToTheirColourAndLightTheOneUnderTheMouse) {
    TDBGridVzStyle* style = G->Style();
    const bool keep = style->GradientEnabledInClassicTheme();
    struct Restore {
        TDBGridVzStyle* S;
        bool V;
        ~Restore() { S->SetGradientEnabledInClassicTheme(V); }
    } restore{style, keep};
    G->TitleParams()->SetColor(clSkyBlue);
    G->TitleParams()->SetSecondColor(clWhite);
    const QRgb title = Rgb(clSkyBlue) & 0xFFFFFF, second = Rgb(clWhite) & 0xFFFFFF;
    auto titleRect = [&](int DataCol) { return G->CellRect(G->DataColToGridCol(DataCol), 0); };
    auto top = [&](const QImage& Img, int DataCol) {
        const TRect r = titleRect(DataCol);
        return Img.pixel(r.Right - 4, r.Top + 1) & 0xFFFFFF;
    };
    auto bottom = [&](const QImage& Img, int DataCol) {
        const TRect r = titleRect(DataCol);
        return Img.pixel(r.Right - 4, r.Bottom - 2) & 0xFFFFFF;
    };
    // A gradient row one pixel below the top (the top row holds a raised area's light edge): within
    // a step of the gradient of the colour it starts from.
    auto near = [](QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) <= 12 && std::abs(qGreen(A) - qGreen(B)) <= 12 &&
               std::abs(qBlue(A) - qBlue(B)) <= 12;
    };
    auto overTitle = [&](int DataCol) {
        const TRect r = titleRect(DataCol);
        SendMouse(G, QEvent::MouseMove, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), Qt::NoButton);
    };
    struct Case {
        TGridCellFillStyleVz Fill;
        bool Fixed3D;
        bool GradientInClassic;
        bool Gradient;
        const char* Grab;
    } cases[] = {
        {cfstGradientVz, false, true, true, "title-gradient.png"},
        {cfstThemedVz, true, true, true, "title-themed.png"},
        {cfstThemedVz, false, true, false, "title-themed-flat.png"},
        {cfstGradientVz, false, false, false, "title-gradient-off.png"},
        {cfstSolidVz, false, true, false, "title-solid.png"},
    };
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghHotTrack});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Grab);
        style->SetGradientEnabledInClassicTheme(c.GradientInClassic);
        G->TitleParams()->SetFillStyle(c.Fill);
        G->SetOptionsVz(c.Fixed3D ? G->OptionsVz() + TDBGridVzOptions{dghFixed3D}
                                  : G->OptionsVz() - TDBGridVzOptions{dghFixed3D});
        SendMouse(G, QEvent::MouseMove, At(1, 1), Qt::NoButton);
        const QImage plain = Grab(G);
        EXPECT_EQ(bottom(plain, 2), title);
        if (c.Gradient) {
            EXPECT_TRUE(near(top(plain, 2), second)) << "the gradient starts at the second colour";
            EXPECT_NE(top(plain, 2), title);
        } else {
            EXPECT_EQ(top(plain, 2), title) << "a plain fill";
        }
        overTitle(2);
        const QImage hot = Grab(G);
        Save(hot, c.Grab);
        EXPECT_EQ(bottom(hot, 2), title);
        EXPECT_EQ(top(hot, 3), top(plain, 3)) << "the title beside is not hot";
        if (c.Gradient) {
            // The hot top: halfway from the title colour to the window colour.
            const QRgb lit = Rgb(BlendColorsVz(clSkyBlue, clWindow, 127)) & 0xFFFFFF;
            EXPECT_TRUE(near(top(hot, 2), lit)) << QString::number(top(hot, 2), 16).toStdString();
            EXPECT_FALSE(near(top(hot, 2), top(plain, 2)));
        } else {
            EXPECT_EQ(top(hot, 2), title) << "a plain fill has no hot look";
        }
        // The mouse gone, the title is as before.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(W, &leave);
        EXPECT_EQ(top(Grab(G), 2), top(plain, 2));
    }
}

TEST_F(HotPaint, IndicatorCheckBoxesShowMarkedRecordsAndFrameTheOneUnderTheMouse) {
    G->SetOptions(G->Options() + dgMultiSelect);
    G->SetIndicatorOptions(G->IndicatorOptions() + gioShowRowselCheckboxesVz);
    Application->ProcessMessages();
    T->SetRecNo(3);
    G->SelectedRows()->SetCurrentRowSelected(true);
    T->First();
    // The box of a row, with a pixel to spare around it.
    auto box = [&](int DataRow) {
        TRect b = TDBGridVzTestAccess::RowselCheckboxRect(G, G->DataRowToGridRow(DataRow));
        G->CenterCheckBoxRect(b);
        b.Inflate(1, 1);
        return b;
    };
    const QRgb mark = Rgb(clWindowText), frame = Rgb(G->Style()->GetSelectionColor());
    const QImage img = Grab(G);
    Save(img, "rowsel-checkboxes.png");
    ASSERT_GT(box(2).Width(), 6);
    EXPECT_GT(CountColor(img, box(2), mark), CountColor(img, box(1), mark) + 4) << "the marked record's box is checked";
    EXPECT_EQ(CountColor(img, box(1), frame), 0);

    const TRect b = box(1);
    SendMouse(G, QEvent::MouseMove, QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2), Qt::NoButton);
    ASSERT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), 0);
    const QImage hot = Grab(G);
    Save(hot, "rowsel-checkbox-hot.png");
    EXPECT_GE(CountColor(hot, box(1), frame), 2 * (b.Width() + b.Height()) - 12) << "the box under the mouse is framed";
    EXPECT_EQ(CountColor(hot, box(2), frame), 0);

    // Record numbers stand left of the boxes, which look the same with them.
    const int plainBox = CountColor(hot, box(3), mark);
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    Application->ProcessMessages();
    const QImage numbered = Grab(G);
    Save(numbered, "rowsel-checkboxes-recno.png");
    EXPECT_EQ(CountColor(numbered, box(3), mark), plainBox);
    const TRect cell = G->CellRect(0, G->DataRowToGridRow(3));
    const TRect number{cell.Left + 2, cell.Top + 2, box(3).Left, cell.Bottom - 2};
    const int back = CountColor(numbered, number, Rgb(G->IndicatorParams()->Color()));
    EXPECT_LT(back, number.Width() * number.Height() - 3) << "the number's ink";
}

// A grid of names, searched by typing (the fixture's form, table and grid, made here).
class TypedSearchPaint : public DBGridFixture {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->CreateDataSet();
        for (const char16_t* s : {u"Петров", u"Иванов", u"Ивашкин", u"Сидоров"})
            T->AppendRecord({Variant(String::fromUtf16(s))});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 400, 200);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghIncSearch});
        G->SetOptions(G->Options() - TDBGridOptions{dgEditing});
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void Type(const String& S) {
        for (QChar c : S) SendKey(G->Handle(), 0, Qt::NoModifier, QString(c));
    }
    QImage Grab() { return DBGridFixture::Grab(G); }
    TRect CurrentCell() { return G->CellRect(G->Col(), G->Row()); }
    int Width(const String& S) {
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(G->Columns()->Items(0)->Font());
        return c->TextWidth(S);
    }
};

TEST_F(TypedSearchPaint, TheTypedLettersStandHighlightedWhereTheyAreInTheCellText) {
    const QRgb yellow = Rgb(DBGridVzInplaceSearchColor);
    for (TAlignment al : {taLeftJustify, taRightJustify}) {
        G->Columns()->Items(0)->SetAlignment(al);
        T->First();
        Type(u"ив"_S);
        ASSERT_TRUE(G->InplaceSearching());
        ASSERT_EQ(G->Search()->InplaceSearchText(), u"Ив"_S);
        const QImage img = Grab();
        Save(img, al == taLeftJustify ? "typed-search-left.png" : "typed-search-right.png");
        const TRect cell = CurrentCell();
        EXPECT_GT(CountColor(img, G->CellRect(0, G->Row()), yellow), 4) << "the indicator's arrow shows the search";
        const auto [lo, hi] = SpanOf(img, cell, yellow);
        ASSERT_GE(lo, 0) << "the typed letters are highlighted";
        EXPECT_NEAR(hi - lo + 1, Width(u"Ив"_S), 2);
        if (al == taLeftJustify) {
            EXPECT_LT(lo, cell.Left + 6);
        } else {
            // The rest of the name ("анов") follows the highlight up to the cell's right edge.
            EXPECT_NEAR(cell.Right - 1 - hi, Width(u"анов"_S), 6);
        }
        // Nothing else in the grid takes the search colour.
        EXPECT_EQ(CountColor(img, TRect{0, 0, img.width(), cell.Top}, yellow), 0);
        EXPECT_EQ(CountColor(img, TRect{0, cell.Bottom, img.width(), img.height()}, yellow), 0);
        // The search over, the highlight goes.
        SendKey(G->Handle(), Qt::Key_Escape);
        ASSERT_FALSE(G->InplaceSearching());
        const QImage after = Grab();
        EXPECT_EQ(CountColor(after, CurrentCell(), yellow), 0);
        EXPECT_EQ(CountColor(after, G->CellRect(0, G->Row()), yellow), 0);
    }
}

// A group row shows a stack of two boxes while some or all of its records are marked.
class GroupCheckBoxes : public GroupsGridFixture {};

TEST_F(GroupCheckBoxes, AGroupWithMarkedRecordsShowsAStackGrayedOrChecked) {
    G->SetOptions(G->Options() + dgMultiSelect);
    G->SetIndicatorOptions(G->IndicatorOptions() + gioShowRowselCheckboxesVz);
    Application->ProcessMessages();
    auto groupRow = [&](const String& Name) {  // the grid row of the group holding a record
        for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r) {
            TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r);
            if (n && n->NodeType() == dntDataGroupVz && n->DataGroupLevel()->GetGroupRowText(n).contains(Name))
                return G->DataRowToGridRow(r);
        }
        return -1;
    };
    const COLORREF c = ColorToRGB(G->IndicatorParams()->Color());
    const QRgb back = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    auto ink = [&](int Row) {
        G->Invalidate();
        const QImage img = sdelka::test::GrabClient(G);
        const TRect r = G->CellRect(0, Row);
        return r.Width() * r.Height() - CountColor(img, r, back);
    };
    auto go = [&](const char16_t* Name) {
        T->Locate(u"NAME"_S, Variant(String::fromUtf16(Name)), {});
        Application->ProcessMessages();
    };
    go(u"Вал 40");  // the current row (and its arrow) stays with the other group
    const int bushes = groupRow(u"Втулки"_S);
    ASSERT_GE(bushes, 0);
    const int plain = ink(bushes);
    const TGroupDataTreeNodeVz* group = G->GroupDataNodeOfRow(bushes - G->TopDataOffset());

    struct Step {
        const char16_t* Mark;
        TCheckBoxState State;
    } steps[] = {{u"Втулка 12", cbGrayed}, {u"Втулка 16", cbChecked}};
    for (const Step& st : steps) {
        go(st.Mark);
        G->SelectedRows()->SetCurrentRowSelected(true);
        go(u"Вал 40");
        EXPECT_EQ(const_cast<TGroupDataTreeNodeVz*>(group)->ChildSelectionState(), st.State);
        EXPECT_GT(ink(bushes), plain + 20) << "a stack of two boxes";
    }
    sdelka::test::GrabClient(G).save(QDir::temp().filePath(QStringLiteral("sdelka-dbgrid/group-checkboxes.png")));
}

}  // namespace

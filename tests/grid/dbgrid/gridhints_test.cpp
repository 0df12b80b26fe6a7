// The data grid's hints (texts cut short in cells, titles and footers, a title's own hint, the pause
// before them), its mouse cursors, and the sorting of titles Ctrl+clicked once Ctrl is released or
// the focus leaves.
#include "dbgridfixture.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/axisgridcursorsvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/footersvz.h"
#include "platform/gui/hints.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"
#include "support/testutil.h"

#include <tuple>

namespace {

using sdelka::test::SendKey;
using sdelka::test::SendMouse;

const String LongName = u"Очень длинное наименование изделия"_S;

// Names in a narrow column beside a wide one of numbers.
class GridHints : public DBGridFixture {
protected:
    void SetUp() override {
        SetAsyncShiftState({});  // no key held, whatever earlier tests pressed
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 60);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Болт"_S), Variant(1)});
        T->AppendRecord({Variant(LongName), Variant(2)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = MakeGrid(u"Grid1"_S);
        G->SetBounds(0, 0, 400, 200);
        G->Columns()->BeginUpdate();
        G->Columns()->Clear();
        TColumnVz* name = G->Columns()->Add();
        name->SetFieldName(u"Name"_S);
        name->SetWidth(60);
        name->SetToolTips(true);
        name->Title()->SetCaption(u"Наименование изделия"_S);
        name->Title()->SetToolTips(true);
        TColumnVz* qty = G->Columns()->Add();
        qty->SetFieldName(u"Qty"_S);
        qty->SetWidth(200);
        G->Columns()->EndUpdate();
        G->SetHint(u"Сетка"_S);
        G->SetShowHint(true);
        Show();
    }
    void TearDown() override {
        DBGridFixture::TearDown();
        ResetAsyncShiftState();
    }
    TRect Cell(int DataCol, int DataRow) {
        return G->CellRect(G->DataColToGridCol(DataCol), DataRow < 0 ? 0 : G->DataRowToGridRow(DataRow));
    }
    static TPoint Mid(const TRect& R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }
    // What the grid answers when the hint of the point is asked for.
    THintInfo HintAt(const TPoint& P) {
        THintInfo info;
        info.HintControl = G;
        info.CursorPos = P;
        info.CursorRect = G->ClientRect();
        info.HintStr = GetShortHint(G->Hint());
        G->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        return info;
    }
    int PauseAt(const TPoint& P) {
        THintShowPauseInfo info;
        info.CursorPos = P;
        info.Pause = 777;
        G->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&info));
        return info.Pause;
    }
};

TEST_F(GridHints, TextsCutShortShowInAHintOverTheCellAtOnce) {
    struct Case {
        const char* What;
        int DataCol, DataRow;
        String Hint;  // what shows
        int Pause;    // the pause before it
    } cases[] = {
        {"a long name in a column with tool-tips", 0, 1, LongName, 0},
        {"a short name", 0, 0, String(), 0},
        {"a column without tool-tips keeps the grid's hint", 1, 1, u"Сетка"_S, 777},
        {"a long title caption", 0, -1, u"Наименование изделия"_S, 0},
        {"a title without tool-tips", 1, -1, u"Сетка"_S, 777},
    };
    for (const Case& c : cases) {
        const TRect cell = Cell(c.DataCol, c.DataRow);
        const THintInfo info = HintAt(Mid(cell));
        EXPECT_EQ(info.HintStr, c.Hint) << c.What;
        EXPECT_EQ(PauseAt(Mid(cell)), c.Pause) << c.What;
        if (c.Hint.isEmpty() || c.Pause != 0) continue;
        // The hint goes when the mouse leaves the cell (its text area).
        EXPECT_TRUE(info.CursorRect.Contains(Mid(cell))) << c.What;
        EXPECT_GE(info.CursorRect.Width(), cell.Width() - 1) << c.What;
        EXPECT_TRUE(cell.Contains(info.CursorRect.TopLeft())) << c.What;
        if (c.DataRow >= 0) {
            // Over the cell, its text where the cell's text starts.
            EXPECT_EQ(info.HintPos, G->ClientToScreen(TPoint(cell.Left - 1 + 1, cell.Top - (G->Flat() ? 2 : 1))))
                << c.What;
        }
    }
    // The title's own hint wins, whether or not the caption fits.
    G->Columns()->Items(1)->Title()->SetHint(u"Количество|Штук на складе"_S);
    EXPECT_EQ(HintAt(Mid(Cell(1, -1))).HintStr, u"Количество"_S);
    EXPECT_EQ(PauseAt(Mid(Cell(1, -1))), 777);
    // Outside the data columns the grid's own hint stays.
    EXPECT_EQ(HintAt(Mid(G->CellRect(0, 1))).HintStr, u"Сетка"_S);
}

TEST_F(GridHints, TheColumnsOwnEventsFollowTheGridsAndAButtonInTheCellWaitsTheUsualPause) {
    TColumnVz* name = G->Columns()->Items(0);
    const TPoint longName = Mid(Cell(0, 1)), shortName = Mid(Cell(0, 0));
    std::vector<String> calls;
    bool gridProcesses = false;
    G->OnDataHintShow = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, TColumnVz* Column,
                            TDBGridVzDataHintParams* Params, bool& Processed) {
        calls.push_back(u"grid "_S + Column->FieldName());
        if (gridProcesses) {
            Params->HintStr = u"от сетки"_S;
            Processed = true;
        }
    };
    name->OnDataHintShow = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, TColumnVz* Column,
                               TDBGridVzDataHintParams* Params, bool& Processed) {
        calls.push_back((Processed ? u"column after "_S : u"column "_S) + Column->FieldName());
        if (Params->HintStr == u"Сетка"_S) {
            Params->HintStr = u"от колонки"_S;
            Processed = true;
        }
    };
    // The column's handler answers for its own cells only, after the grid's, with the shared flag.
    EXPECT_EQ(HintAt(shortName).HintStr, u"от колонки"_S);
    EXPECT_EQ(calls, (std::vector<String>{u"grid Name"_S, u"column Name"_S}));
    calls.clear();
    EXPECT_EQ(HintAt(Mid(Cell(1, 1))).HintStr, u"Сетка"_S);
    EXPECT_EQ(calls, (std::vector<String>{u"grid Qty"_S}));
    calls.clear();
    gridProcesses = true;
    EXPECT_EQ(HintAt(longName).HintStr, u"от сетки"_S);
    EXPECT_EQ(calls, (std::vector<String>{u"grid Name"_S, u"column after Name"_S}));

    // The pause: the grid's event, then the column's; unhandled, a cut text shows at once.
    name->OnHintShowPause = [](TCustomDBGridVz*, const TPoint&, const TGridCoord& Cell, int& Pause, bool& Handled) {
        if (Cell.Y == 0) return;  // the title keeps the rule
        Pause = Pause == 1 ? 2 : 300;
        Handled = true;
    };
    EXPECT_EQ(PauseAt(longName), 300);
    G->OnHintShowPause = [](TCustomDBGridVz*, const TPoint&, const TGridCoord&, int& Pause, bool&) { Pause = 1; };
    EXPECT_EQ(PauseAt(longName), 2);
    EXPECT_EQ(PauseAt(Mid(Cell(1, 1))), 1) << "another column has no handler of its own";
    G->OnHintShowPause = nullptr;
    name->OnHintShowPause = nullptr;
    EXPECT_EQ(PauseAt(longName), 0);

    // A button in a cell of a column with tool-tips: its hint waits the application's pause, the
    // text beside it still shows at once.
    auto* b = static_cast<TCellButtonVz*>(name->CellButtons()->Add());
    b->SetWidth(16);
    Application->ProcessMessages();
    const int col = G->DataColToGridCol(0), row = G->DataRowToGridRow(1);
    TInCellPlaceBoxVz* box = G->CellPlaceBox(col, row, name);
    TRect button;
    for (int i = 1; i < box->ChildCount(); ++i)
        if (box->ChildItems(i)->Control() == b) button = box->ChildItems(i)->CtrlClientRect();
    ASSERT_FALSE(button.IsEmpty());
    const TRect cell = G->CellRect(col, row);
    button.Offset(cell.Left, cell.Top);
    EXPECT_EQ(PauseAt(Mid(button)), 777);
    EXPECT_EQ(PauseAt(TPoint(cell.Left + 3, Mid(cell).Y)), 0);
}

TEST_F(GridHints, RestingOnACutNameShowsItAtOnceInItsFontAndMovingOnToAShortOneTakesItAway) {
    const int oldPause = Application->HintPause();
    Application->SetHintPause(5000);  // only the cells' own pause (none) lets a hint show here
    auto move = [&](const TRect& R) {
        const TPoint p = Mid(R);
        SendMouse(G, QEvent::MouseMove, QPoint(p.X, p.Y), Qt::NoButton);
    };
    G->Columns()->Items(0)->Font()->SetSize(15);
    G->SetRowHeight(40);  // tall enough for the names in that font: only their width can cut them
    const int ownSize = HintWindow()->Font()->Size();
    ASSERT_NE(ownSize, 15);
    move(Cell(1, 0));  // the grid's own hint would wait for the application's pause
    sdelka::test::Wait(60);
    EXPECT_FALSE(HintWindow()->IsHintShowing());
    move(Cell(0, 1));
    sdelka::test::Wait(60);
    EXPECT_TRUE(HintWindow()->IsHintShowing());
    EXPECT_EQ(HintWindow()->Caption(), LongName);
    EXPECT_EQ(HintWindow()->Font()->Size(), 15) << "in the cell's font";
    move(Cell(0, 0));
    sdelka::test::Wait(60);
    EXPECT_FALSE(HintWindow()->IsHintShowing()) << "\"Болт\" fits its cell";
    EXPECT_EQ(HintWindow()->Font()->Size(), ownSize) << "the hint window's own font is back";
    move(Cell(0, 1));
    sdelka::test::Wait(60);
    EXPECT_TRUE(HintWindow()->IsHintShowing()) << "back on the cut name";
    CancelHint();
    Application->SetHintPause(oldPause);
}

// The hint of a cut text goes when what the cell showed changes under it: its row deleted or
// filtered out, its value changed, the dataset closed or the grid's data source taken away, the
// rows scrolled; and a grid freed while its hint shows takes the hint with it. No hint shows the
// text of a row that is no longer there.
TEST_F(GridHints, AHintOverACellGoesWhenItsRowOrDataGoes) {
    const char* cases[] = {"row deleted", "row filtered out", "value changed", "dataset closed",
                           "data source taken away", "rows scrolled", "grid freed"};
    const int oldPause = Application->HintPause();
    Application->SetHintPause(5000);
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const std::string h = c;
        if (!Form) SetUp();
        T->First();
        const TPoint p = Mid(Cell(0, 1));
        SendMouse(G, QEvent::MouseMove, QPoint(p.X, p.Y), Qt::NoButton);
        sdelka::test::Wait(60);
        ASSERT_TRUE(HintWindow()->IsHintShowing());
        ASSERT_EQ(HintWindow()->Caption(), LongName);
        // Painting reads the rows and leaves them as they were: the hint stays.
        G->Invalidate();
        G->Update();
        Application->ProcessMessages();
        ASSERT_TRUE(HintWindow()->IsHintShowing());
        if (h == "row deleted") {
            T->Last();
            T->Delete();
        } else if (h == "row filtered out") {
            T->SetFilter(u"Qty = 1"_S);
            T->SetFiltered(true);
        } else if (h == "value changed") {
            T->Last();
            T->Edit();
            T->FieldByName(u"Name"_S)->SetAsString(u"Шайба"_S);
            T->Post();
        } else if (h == "dataset closed") {
            T->Close();
        } else if (h == "data source taken away") {
            G->SetDataSource(nullptr);
        } else if (h == "rows scrolled") {
            for (int i = 0; i < 20; ++i) T->AppendRecord({Variant(u"Гайка"_S), Variant(3 + i)});
            T->First();
            G->SetTopRow(G->TopRow() + 1);
        } else {
            FreeAndNil(Form);
            G = nullptr;
        }
        Application->ProcessMessages();
        EXPECT_FALSE(HintWindow()->IsHintShowing());
        CancelHint();
        FreeAndNil(Form);
        G = nullptr;
    }
    Application->SetHintPause(oldPause);
}

// A one-line text is cut at the bottom too: in a font taller than the row, a number that is narrow
// enough shows in a hint; in the grid's font it does not.
TEST_F(GridHints, ATextTallerThanItsRowShowsInAHint) {
    TColumnVz* qty = G->Columns()->Items(1);
    qty->SetToolTips(true);
    EXPECT_EQ(HintAt(Mid(Cell(1, 0))).HintStr, String());
    qty->Font()->SetSize(G->Font()->Size() * 3);
    Application->ProcessMessages();
    ASSERT_LT(Cell(1, 0).Height(), 3 * G->Font()->Size()) << "the row keeps the grid font's height";
    EXPECT_EQ(HintAt(Mid(Cell(1, 0))).HintStr, u"1"_S);
}

TEST_F(GridHints, AFooterWithToolTipsShowsItsCutValue) {
    G->SetFooterRowCount(1);
    G->Columns()->Items(0)->Footer()->SetToolTips(true);
    String first = LongName;
    G->OnGetFooterParams = [&first](TObject*, int DataCol, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState,
                                    String& Text) { Text = DataCol == 0 ? first : u"2"_S; };
    Application->ProcessMessages();
    const int footerRow = G->RowCount();  // the footer rows lie past the data rows
    const TRect cell = G->CellRect(G->DataColToGridCol(0), footerRow);
    ASSERT_GT(cell.Height(), 0);
    EXPECT_EQ(HintAt(Mid(cell)).HintStr, LongName);
    EXPECT_EQ(PauseAt(Mid(cell)), 0);
    // Without tool-tips the footer keeps the grid's hint.
    const TRect other = G->CellRect(G->DataColToGridCol(1), footerRow);
    EXPECT_EQ(HintAt(Mid(other)).HintStr, u"Сетка"_S);
    // A short value fits, unless its font is taller than the footer row: then it is cut at the bottom.
    first = u"1"_S;
    EXPECT_EQ(HintAt(Mid(cell)).HintStr, String());
    G->Columns()->Items(0)->Footer()->Font()->SetSize(G->Font()->Size() * 3);
    EXPECT_EQ(HintAt(Mid(cell)).HintStr, u"1"_S);
}

TEST_F(GridHints, TheIndicatorShowsTheMarkingArrowAndTheTitleStripTheColumnArrow) {
    G->SetOptions(G->Options() + dgMultiSelect);
    Application->ProcessMessages();
    const TPoint indicator = Mid(G->CellRect(0, G->DataRowToGridRow(1)));
    const TRect title = Cell(1, -1);
    const TPoint strip((title.Left + title.Right) / 2, title.Bottom - 2);
    EXPECT_EQ(G->GetCursorAt(indicator), RightCursorVz());
    EXPECT_EQ(G->GetCursorAt(strip), DownCursorVz());
    EXPECT_EQ(G->GetCursorAt(Mid(Cell(1, 1))), crDefault);
    EXPECT_EQ(G->GetCursorAt(TPoint(title.Right - 1, (title.Top + title.Bottom) / 2)), crHSplit) << "a title border";
    // With check boxes the indicator's press ticks a box: no arrow; without multi-selection neither.
    G->SetIndicatorOptions(G->IndicatorOptions() + gioShowRowselCheckboxesVz);
    EXPECT_EQ(G->GetCursorAt(indicator), crDefault);
    G->SetIndicatorOptions(G->IndicatorOptions() - gioShowRowselCheckboxesVz);
    G->SetOptions(G->Options() - dgMultiSelect);
    EXPECT_EQ(G->GetCursorAt(indicator), crDefault);
    EXPECT_EQ(G->GetCursorAt(strip), crDefault);
}

TEST_F(GridHints, TitlesCtrlClickedSortOnceWhenCtrlIsReleasedOrTheFocusLeaves) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking + dghMultiSortMarking);
    for (int i = 0; i < 2; ++i) G->Columns()->Items(i)->Title()->SetTitleButton(true);
    int sortings = 0;
    G->OnSortMarkingChanged = [&](TObject*) { ++sortings; };
    auto ctrlClick = [&](int DataCol) {
        const TRect r = Cell(DataCol, -1);
        const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 - 3);
        SendMouse(G, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ControlModifier);
        SendMouse(G, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::ControlModifier);
    };
    ctrlClick(0);
    ctrlClick(1);
    EXPECT_EQ(sortings, 0) << "the markers gather while Ctrl is held";
    SendKey(G->Handle(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(sortings, 1);
    SendKey(G->Handle(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(sortings, 1) << "a second release has nothing to apply";

    auto* edit = New<TEdit>(Form);
    edit->SetBounds(0, 180, 50, 20);
    edit->SetParent(Form);
    G->SetFocus();
    ctrlClick(0);
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(sortings, 2) << "the focus leaving applies them";
}

TEST_F(GridHints, AFontChangeReachesTheFilterRowUnlessItsFontWasSetApart) {
    G->Font()->SetSize(14);
    EXPECT_EQ(G->STFilter()->Font()->Size(), 14);
    EXPECT_EQ(G->TitleParams()->Font()->Size(), 14);
    G->STFilter()->Font()->SetSize(9);  // set apart: the filter row keeps it
    G->Font()->SetSize(11);
    EXPECT_EQ(G->STFilter()->Font()->Size(), 9);
    EXPECT_EQ(G->TitleParams()->Font()->Size(), 11);
}

}  // namespace

namespace {
// A right-aligned title that fits its column but stands in the part of the cell scrolled out of
// view shows in a hint; the same title wholly in view shows none.
// The sort marker of a title stands at the caption's end, which read right to left is the cell's
// left end: the caption's hint shows over the caption and not over the marker, read either way.
TEST_F(GridHints, ATitlesHintShowsOverItsCaptionNotItsMarkerReadEitherWay) {
    G->Columns()->Items(0)->Title()->SetSortMarker(smDownVz);
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        G->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Application->ProcessMessages();
        const TRect title = Cell(0, -1);
        const int y = (title.Top + title.Bottom) / 2;
        const TPoint caption(rtl ? title.Right - 4 : title.Left + 4, y);
        const TPoint marker(rtl ? title.Left + 4 : title.Right - 4, y);
        EXPECT_EQ(HintAt(caption).HintStr, u"Наименование изделия"_S);
        EXPECT_EQ(HintAt(marker).HintStr, String());
    }
}

TEST_F(GridHints, ARightAlignedTitleScrolledOutOfViewShowsInAHint) {
    TColumnVz* qty = G->Columns()->Items(1);
    qty->Title()->SetToolTips(true);
    qty->Title()->SetAlignment(taRightJustify);
    qty->Title()->SetCaption(u"Кол."_S);
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "whole");
        G->SetBounds(0, 0, cut ? 160 : 400, 200);
        Application->ProcessMessages();
        const TRect title = Cell(1, -1);
        ASSERT_EQ(title.Width() < 200, cut);
        EXPECT_EQ(HintAt(Mid(title)).HintStr, cut ? u"Кол."_S : String());
    }
}
// Read right to left the grid mirrors its cells, and a cut text's hint stands over the cell where it
// shows: the hint window is the mirror of where it stands read left to right, for a data cell, a
// title and a footer alike.
TEST_F(GridHints, ReadRightToLeftACutTextsHintStandsMirroredOverItsCell) {
    G->SetFooterRowCount(1);
    G->Columns()->Items(0)->Footer()->SetToolTips(true);
    G->OnGetFooterParams = [](TObject*, int DataCol, int, TColumnVz*, TFont*, TColor&, TAlignment&, TGridDrawState,
                              String& Text) { Text = DataCol == 0 ? LongName : u"2"_S; };
    struct Case {
        const char* What;
        int Row;  // -1 the title, -2 the footer, else a data row
        TAlignment Align;
    } cases[] = {
        {"a data cell", 1, taLeftJustify},          {"a right-aligned data cell", 1, taRightJustify},
        {"a centred data cell", 1, taCenter},       {"a title", -1, taLeftJustify},
        {"a right-aligned title", -1, taRightJustify}, {"a footer", -2, taLeftJustify},
    };
    THintWindow* window = HintWindow();
    TFont saved;
    saved.Assign(window->Font());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TColumnVz* name = G->Columns()->Items(0);
        name->SetAlignment(c.Align);
        name->Title()->SetAlignment(c.Align);
        // The hint's client X, its width as the hint window sizes it, and its top.
        auto hint = [&](bool Rtl) {
            G->SetBiDiMode(Rtl ? bdRightToLeft : bdLeftToRight);
            Application->ProcessMessages();
            EXPECT_EQ(G->UseRightToLeftAlignment(), Rtl);
            const int row = c.Row == -1 ? 0 : c.Row == -2 ? G->RowCount() : G->DataRowToGridRow(c.Row);
            const THintInfo info = HintAt(Mid(G->CellRect(G->DataColToGridCol(0), row)));
            EXPECT_EQ(info.HintStr, c.Row == -1 ? u"Наименование изделия"_S : LongName);
            if (info.HintFont) window->Font()->Assign(info.HintFont);
            const int width = window->CalcHintRect(info.HintMaxWidth, info.HintStr).Width();
            window->Font()->Assign(&saved);
            const TPoint at = G->ScreenToClient(info.HintPos);
            return std::tuple<int, int, int>(at.X, width, at.Y);
        };
        const auto [ltrX, ltrWidth, ltrY] = hint(false);
        const auto [rtlX, rtlWidth, rtlY] = hint(true);
        G->SetBiDiMode(bdLeftToRight);
        EXPECT_EQ(rtlY, ltrY);
        EXPECT_EQ(rtlWidth, ltrWidth);
        EXPECT_EQ(rtlX, G->ClientWidth() - ltrX - ltrWidth);
    }
}
}  // namespace

namespace {
// A title caption that just fits its cell no longer fits once the title shows its image beside it:
// the image's room is not the caption's.
TEST_F(GridHints, ATitleImageBesideTheCaptionTakesRoomFromIt) {
    TColumnVz* qty = G->Columns()->Items(1);
    qty->Title()->SetToolTips(true);
    qty->Title()->SetCaption(u"Количество"_S);
    auto* images = New<TImageList>(Form);
    images->SetWidth(12);
    images->SetHeight(12);
    QImage red(12, 12, QImage::Format_RGB32);
    red.fill(Qt::red);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetImage(red);
    ASSERT_EQ(images->Add(b.get(), nullptr), 0);
    G->SetTitleImages(images);
    // The narrowest width at which the caption alone shows whole.
    int fits = 0;
    for (int w = 20; w < 200 && fits == 0; ++w) {
        qty->SetWidth(w);
        if (HintAt(Mid(Cell(1, -1))).HintStr.isEmpty()) fits = w;
    }
    ASSERT_GT(fits, 20);
    qty->SetWidth(fits);
    qty->Title()->SetImageIndex(0);
    qty->Title()->SetShowImageAndText(true);
    ASSERT_EQ(qty->Title()->ImageAreaWidth(), 14);
    EXPECT_EQ(HintAt(Mid(Cell(1, -1))).HintStr, u"Количество"_S);
    // Wide enough for both, no hint.
    qty->SetWidth(fits + 14);
    EXPECT_EQ(HintAt(Mid(Cell(1, -1))).HintStr, String());
}
}  // namespace

namespace {

// The handlers asked about a hint, or the sorting run when the focus leaves, may free the grid or
// the column (a window closed by them, the columns built anew): the grid stops there.
TEST_F(GridHints, AHandlerThatFreesTheGridOrTheColumnEndsTheHintOrTheExitThere) {
    enum Victim { vGrid, vColumn };
    enum Step { sDataHintGrid, sDataHintColumn, sPauseGrid, sPauseColumn };
    struct Case {
        const char* What;
        Step At;
        Victim Frees;
    } cases[] = {
        {"the grid's data hint frees the grid", sDataHintGrid, vGrid},
        {"the grid's data hint frees the column", sDataHintGrid, vColumn},
        {"the column's data hint frees the grid", sDataHintColumn, vGrid},
        {"the column's data hint frees the column", sDataHintColumn, vColumn},
        {"the grid's pause frees the grid", sPauseGrid, vGrid},
        {"the grid's pause frees the column", sPauseGrid, vColumn},
        {"the column's pause frees the grid", sPauseColumn, vGrid},
        {"the column's pause frees the column", sPauseColumn, vColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (!G) SetUp();
        TColumnVz* name = G->Columns()->Items(0);
        const TPoint longName = Mid(Cell(0, 1));
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        int columnCalls = 0;
        auto free = [&] {
            ++calls;
            if (c.Frees == vGrid) {
                TDBGridVz* g = G;
                G = nullptr;
                g->Free();
            } else {
                G->Columns()->Items(0)->Free();
            }
        };
        switch (c.At) {
        case sDataHintGrid:
            G->OnDataHintShow = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, TColumnVz*,
                                    TDBGridVzDataHintParams*, bool&) { free(); };
            name->OnDataHintShow = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, TColumnVz*,
                                       TDBGridVzDataHintParams*, bool&) { ++columnCalls; };
            break;
        case sDataHintColumn:
            name->OnDataHintShow = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, TColumnVz*,
                                       TDBGridVzDataHintParams*, bool&) { free(); };
            break;
        case sPauseGrid:
            G->OnHintShowPause = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, int&, bool&) { free(); };
            name->OnHintShowPause = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, int&, bool&) {
                ++columnCalls;
            };
            break;
        case sPauseColumn:
            name->OnHintShowPause = [&](TCustomDBGridVz*, const TPoint&, const TGridCoord&, int&, bool&) { free(); };
            break;
        }
        TDBGridVz* g = G;
        if (c.At == sDataHintGrid || c.At == sDataHintColumn) {
            THintInfo info;
            info.HintControl = g;
            info.CursorPos = longName;
            info.CursorRect = g->ClientRect();
            info.HintStr = u"Сетка"_S;
            g->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
            EXPECT_TRUE(info.HintStr.isEmpty()) << "no hint of a cell that went";
        } else {
            THintShowPauseInfo info;
            info.CursorPos = longName;
            info.Pause = 777;
            g->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&info));
        }
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(columnCalls, 0) << "the column's handler of a column that went";
        EXPECT_EQ(bool(alive), c.Frees == vColumn);
        if (alive) {
            G->OnDataHintShow = nullptr;
            G->OnHintShowPause = nullptr;
        }
        FreeAndNil(Form);
        G = nullptr;
    }
}

TEST_F(GridHints, ASortingThatFreesTheGridWhenTheFocusLeavesEndsTheExit) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking + dghMultiSortMarking);
    G->Columns()->Items(0)->Title()->SetTitleButton(true);
    auto* edit = New<TEdit>(Form);
    edit->SetBounds(0, 180, 50, 20);
    edit->SetParent(Form);
    G->SetFocus();
    const TRect r = Cell(0, -1);
    const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 - 3);
    SendMouse(G, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ControlModifier);
    SendMouse(G, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::ControlModifier);
    const TWeakRef<TDBGridVz> alive(G);
    int sortings = 0;
    int exits = 0;
    G->OnExit = [&](TObject*) { ++exits; };
    G->OnSortMarkingChanged = [&](TObject*) {
        ++sortings;
        TDBGridVz* g = G;
        G = nullptr;
        g->Free();
    };
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(sortings, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(edit->Focused());
}

}  // namespace

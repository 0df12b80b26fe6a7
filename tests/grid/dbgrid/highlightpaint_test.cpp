// The colours of highlighted data cells as the draw style gives them: the current cell, records in
// the selection and the rest of the current row, with and without the focus, with the selection
// blended into the cells' own colours or solid.
#include "dbgridfixture.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "platform/gui/stdctrls.h"
#include "support/repaintwatch.h"

namespace {

class HighlightPaint : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->Columns()->Items(1)->SetColor(clYellow);
        Other = New<TEdit>(Form);
        Other->SetBounds(0, 250, 50, 10);
        Other->SetParent(Form);
        G->SetOptions(G->Options() + dgMultiSelect);
        Show();
        T->SetRecNo(4);
        G->SelectedRows()->SetCurrentRowSelectedValue(true);
        T->SetRecNo(2);
        G->SetSelectedIndex(0);
    }
    void TearDown() override {
        G->Style()->SetLuminateSelection(true);
        DBGridFixture::TearDown();
    }
    // The colour in the middle of the left part of a data cell (clear of its right-aligned number).
    QRgb At(const QImage& Img, int DataCol, int RecNo) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->TopDataOffset() + RecNo - 1);
        return Img.pixel(r.Left + 3, (r.Top + r.Bottom) / 2);
    }
    TEdit* Other = nullptr;
};

TEST_F(HighlightPaint, TheCurrentCellAndTheSelectedRecordsUnderAndWithoutTheFocus) {
    TDBGridVzStyle* st = G->Style();
    const TColor sel = st->GetSelectionColor();
    struct Case {
        bool Focus;
        bool Luminate;
        bool AlwaysShow;
        TColor Current, SelectedWhite, SelectedYellow;
        const char* What;
    };
    const Case cases[] = {
        {true, true, false, sel, MixAndLightenColor(clWindow, sel, true), MixAndLightenColor(clYellow, sel, true),
         "focused, blended: the cells keep telling their colours apart"},
        {true, false, false, sel, sel, sel, "focused, solid"},
        {false, true, false, clWindow, MixAndLightenColor(clWindow, clBtnShadow, false),
         MixAndLightenColor(clYellow, clBtnShadow, false), "elsewhere: the current cell shows nothing"},
        {false, true, true, st->GetSelectionInactiveColor(), MixAndLightenColor(clWindow, clBtnShadow, false),
         MixAndLightenColor(clYellow, clBtnShadow, false), "elsewhere, always shown: the inactive colour"},
    };
    for (const Case& c : cases) {
        st->SetLuminateSelection(c.Luminate);
        G->SetOptions(c.AlwaysShow ? G->Options() + dgAlwaysShowSelection : G->Options() - dgAlwaysShowSelection);
        if (c.Focus) G->SetFocus();
        else Other->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(G->Focused(), c.Focus) << c.What;
        const QImage img = Grab(G);
        EXPECT_EQ(At(img, 0, 2), Rgb(c.Current)) << c.What;
        EXPECT_EQ(At(img, 0, 4), Rgb(c.SelectedWhite)) << c.What;
        EXPECT_EQ(At(img, 1, 4), Rgb(c.SelectedYellow)) << c.What;
        EXPECT_EQ(At(img, 1, 3), Rgb(clYellow)) << c.What;
        EXPECT_EQ(At(img, 2, 2), Rgb(clWindow)) << c.What << ": the rest of the current row";
    }
}

TEST_F(HighlightPaint, TheCurrentRowShowsWithRowHighlightAndOnlyWithTheFocusHighlight) {
    const TColor sel = G->Style()->GetSelectionColor();
    G->SelectedRows()->Clear();
    G->SetOptionsVz(G->OptionsVz() + dghRowHighlight);
    G->SetFocus();
    Application->ProcessMessages();
    QImage img = Grab(G);
    EXPECT_EQ(At(img, 0, 2), Rgb(sel));
    EXPECT_EQ(At(img, 2, 2), Rgb(MixAndLightenColor(clWindow, sel, true)));
    EXPECT_EQ(At(img, 1, 2), Rgb(MixAndLightenColor(clYellow, sel, true)));
    EXPECT_EQ(At(img, 2, 3), Rgb(clWindow));
    // Without the focus highlight a focused grid shows neither, unless the selection always shows.
    G->SetOptionsVz(G->OptionsVz() - dghHighlightFocus);
    img = Grab(G);
    EXPECT_EQ(At(img, 0, 2), Rgb(clWindow));
    EXPECT_EQ(At(img, 2, 2), Rgb(clWindow));
    G->SetOptions(G->Options() + dgAlwaysShowSelection);
    img = Grab(G);
    EXPECT_EQ(At(img, 0, 2), Rgb(sel));
    EXPECT_EQ(At(img, 2, 2), Rgb(MixAndLightenColor(clWindow, sel, true)));
}

// The focus leaving the grid and coming back repaints every cell whose look it changes, with the
// options that decide the look, and no record outside the current one unless marked records show.
TEST_F(HighlightPaint, AChangeOfFocusRepaintsWhatItChangesAndTheWholeGridOnlyForMarkedRecords) {
    struct TCase {
        const char* What;
        TDBGridOptions Add;
        TDBGridVzOptions AddVz;
        bool Marked;  // record 4 marked
    };
    const TCase cases[] = {
        {"the current cell, hidden without the focus", {}, {}, false},
        {"the selection always shown", {dgAlwaysShowSelection}, {}, false},
        {"row selection", {dgRowSelect}, {}, false},
        {"row selection always shown", {dgRowSelect, dgAlwaysShowSelection}, {}, false},
        {"the current row highlighted", {}, {dghRowHighlight}, false},
        {"a marked record", {}, {}, true},
        {"a marked record under row selection", {dgRowSelect}, {}, true},
    };
    const TDBGridOptions options = G->Options();
    const TDBGridVzOptions optionsVz = G->OptionsVz();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        G->SetOptions(options + c.Add);
        G->SetOptionsVz(optionsVz + c.AddVz);
        G->SelectedRows()->Clear();
        if (c.Marked) {
            T->SetRecNo(4);
            G->SelectedRows()->SetCurrentRowSelectedValue(true);
        }
        T->SetRecNo(2);
        G->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(G->Focused());
        const auto [leaving, entering] = sdelka::test::CheckFocusRepaints(
            G, [&] { return Grab(G); }, [&] { Other->SetFocus(); }, [&] { G->SetFocus(); });
        if (c.Marked) continue;
        for (int recNo : {1, 3, 5}) {
            const TRect r = G->CellRect(G->DataColToGridCol(2), G->TopDataOffset() + recNo - 1);
            const QPoint far((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            EXPECT_FALSE(leaving.contains(far)) << "record " << recNo;
            EXPECT_FALSE(entering.contains(far)) << "record " << recNo;
        }
    }
}

}  // namespace

namespace {

// A required field left empty in the record being edited: a red dotted line along the bottom of
// its cell, in columns that ask for it; the column's event has the last word.
TEST_F(DBGridFixture, ARequiredFieldLeftEmptyIsUnderlinedInRedWhileEditing) {
    Customise(G);
    T->Fields()->Fields(3)->SetRequired(true);
    T->Fields()->Fields(4)->SetRequired(true);
    G->Columns()->Items(3)->SetHighlightRequired(true);
    Show();
    auto red = [&](int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->Row());
        const QImage img = Grab(G);
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (Rgb(clRed) & 0xFFFFFF);
        return n;
    };
    EXPECT_EQ(red(3), 0) << "browsing";
    T->Insert();
    const int line = red(3);
    const int width = G->CellRect(G->DataColToGridCol(3), G->Row()).Width();
    EXPECT_GT(line, width / 3) << "dotted along the bottom";
    EXPECT_LT(line, width / 2 + 1);
    EXPECT_EQ(red(4), 0) << "a column that does not ask for it";
    T->Fields()->Fields(3)->SetAsInteger(7);
    EXPECT_EQ(red(3), 0) << "filled";
    T->Fields()->Fields(3)->Clear();
    G->Columns()->Items(3)->OnCheckDrawRequiredState = [](TObject*, const String&, bool& Draw) { Draw = false; };
    EXPECT_EQ(red(3), 0) << "the event says no";
    G->Columns()->Items(4)->OnCheckDrawRequiredState = [](TObject*, const String&, bool& Draw) { Draw = true; };
    EXPECT_GT(red(4), 0) << "the event says yes";
    T->Cancel();
}

}  // namespace

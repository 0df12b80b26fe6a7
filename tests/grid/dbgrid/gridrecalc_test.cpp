// The data grid's reaction to a new size: at once, or held back while the grid is update-locked and
// applied in a single layout pass when the lock is released.
#include "dbgridfixture.h"

namespace {

// A data grid that counts its layout passes.
class TCountingDBGrid : public TDBGridVz {
    SDELKA_CLASS(TCountingDBGrid, TDBGridVz)
protected:
    explicit TCountingDBGrid(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TCountingDBGrid() override = default;
    void InternalLayout() override {
        // The count goes up before the base pass runs, so a test that sets it to zero sees each
        // later pass through this override.
        ++Layouts;
        TDBGridVz::InternalLayout();
    }

public:
    int Layouts = 0;
};

class GridResize : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        // From here on G is null, so the tests in this file must reach the grid through C.
        FreeAndNil(G);
        C = New<TCountingDBGrid>(Form);
        C->SetBounds(0, 0, 400, 200);
        C->SetParent(Form);
        C->SetDataSource(Src);
        C->Columns()->BeginUpdate();
        C->Columns()->Clear();
        for (int i = 0; i < 3; ++i) C->Columns()->Add()->SetFieldName(u"C"_S + IntToStr(i));
        C->Columns()->EndUpdate();
        C->Columns()->SetState(csCustomized);
        Show();
    }
    // Sums the column widths alone, without the indicator, so the tests compare sums with each
    // other and not with the grid's width.
    int ColumnsWidth() {
        int w = 0;
        for (int i = 0; i < C->Columns()->Count(); ++i) w += C->Columns()->Items(i)->Width();
        return w;
    }
    TCountingDBGrid* C = nullptr;
};

TEST_F(GridResize, ColumnsFittedToTheWidthFollowANewSizeOnceTheLockIsReleased) {
    C->SetAutoFitColWidths(true);
    Application->ProcessMessages();
    const int at400 = ColumnsWidth();
    C->SetWidth(600);
    const int at600 = ColumnsWidth();
    // The grid grew by 200 pixels, from 400 to 600; 199 leaves one pixel for rounding.
    EXPECT_GE(at600 - at400, 199) << "unlocked, the columns follow at once";
    // Moving to 500 first makes the columns differ from their fit at 600, so the last check can
    // tell an applied size from an ignored one.
    C->SetWidth(500);
    const int at500 = ColumnsWidth();

    C->Layouts = 0;
    C->BeginUpdate();
    C->BeginUpdate();
    // Two sizes under one lock: only the last, 600, may show in the columns after release, and 300
    // must leave no trace.
    C->SetWidth(300);
    C->SetWidth(600);
    C->EndUpdate();  // an inner unlock holds on
    EXPECT_EQ(C->Layouts, 0);
    EXPECT_EQ(ColumnsWidth(), at500) << "nothing moves while the grid is locked";
    C->EndUpdate();
    EXPECT_EQ(C->Layouts, 1) << "one layout pass for every size change held back";
    EXPECT_EQ(ColumnsWidth(), at600);
    // Released, a later lock has nothing left to apply.
    C->Layouts = 0;
    C->BeginUpdate();
    C->EndUpdate();
    EXPECT_EQ(C->Layouts, 0);
}

TEST_F(GridResize, AColumnWidenedWhileColumnsFitTheWidthTakesItFromTheNextOneOnly) {
    C->SetAutoFitColWidths(true);
    Application->ProcessMessages();
    auto width = [this](int I) { return C->Columns()->Items(I)->Width(); };
    const int w0 = width(0), w1 = width(1), w2 = width(2);
    C->Columns()->Items(0)->SetWidth(w0 + 30);
    Application->ProcessMessages();
    EXPECT_NEAR(width(0), w0 + 30, 1);
    EXPECT_NEAR(width(1), w1 - 30, 1);
    EXPECT_NEAR(width(2), w2, 1) << "the columns after the next keep their widths";
    // Single widths may be a pixel off, but the sum must match exactly: +30 on the first column is
    // balanced by -30 on the second.
    EXPECT_EQ(ColumnsWidth(), w0 + w1 + w2);
}

TEST_F(GridResize, ColumnsOfTheirOwnWidthNeedNoLayoutPassForANewSize) {
    const int before = ColumnsWidth();
    C->Layouts = 0;
    C->SetHeight(150);
    C->BeginUpdate();
    // Width and height both change here, under a lock, while the height change above ran unlocked;
    // neither may cause a pass.
    C->SetBounds(0, 0, 350, 120);
    C->EndUpdate();
    EXPECT_EQ(C->Layouts, 0);
    EXPECT_EQ(ColumnsWidth(), before);
    // The row count covers the rows above the data plus every record, however few fit into the
    // lower grid.
    EXPECT_EQ(C->RowCount(), C->TopDataOffset() + Records);
}

}  // namespace

// The lookup grid: binding key and list fields, the key value and the text that stands for it,
// writing the chosen key into the master record, keys with a special row, type-ahead search, and
// the popup box's row count.
#include "grid/addons/lookupgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// How many pixels of a colour the rectangle of a grabbed image holds.
int CountColor(const QImage& Img, const TRect& R, TColor C) {
    const COLORREF c = ColorToRGB(C);
    const QRgb want = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    int n = 0;
    for (int y = std::max(0, R.Top); y < std::min(Img.height(), R.Bottom); ++y)
        for (int x = std::max(0, R.Left); x < std::min(Img.width(), R.Right); ++x)
            if (Img.pixel(x, y) == want) ++n;
    return n;
}

struct LookupGrid : ::testing::Test {
    TForm* Form = nullptr;
    TMemTableVz* Workers = nullptr;
    TMemTableVz* Master = nullptr;
    TDataSource* ListSrc = nullptr;
    TDataSource* MasterSrc = nullptr;
    TDBLookupGridVz* G = nullptr;

    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(400, 400, 300, 300);
        Workers = New<TMemTableVz>(Form);
        Workers->FieldDefs()->Add(u"Id"_S, ftInteger);
        Workers->FieldDefs()->Add(u"Fio"_S, ftString, 40);
        Workers->FieldDefs()->Add(u"Tab"_S, ftString, 10);
        Workers->CreateDataSet();
        const char16_t* names[] = {u"Абрамов А.А.", u"Иванов И.И.", u"Иванова М.С.", u"Петров П.П.", u"Сидоров С.С."};
        for (int i = 0; i < 5; ++i)
            Workers->AppendRecord({Variant(10 + i), String::fromUtf16(names[i]), String::number(100 + i)});
        Master = New<TMemTableVz>(Form);
        Master->FieldDefs()->Add(u"WorkerId"_S, ftInteger);
        Master->CreateDataSet();
        Master->AppendRecord({Variant(12)});
        ListSrc = New<TDataSource>(Form);
        ListSrc->SetDataSet(Workers);
        MasterSrc = New<TDataSource>(Form);
        MasterSrc->SetDataSet(Master);
        G = New<TDBLookupGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 280, 200);
        Form->Show();
    }
    void TearDown() override { FreeAndNil(Form); }
    // A lookup grid of its own in place of the fixture's.
    void NewGrid() {
        FreeAndNil(G);
        G = New<TDBLookupGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 280, 200);
        Application->ProcessMessages();
    }
    void Bind() {
        G->SetListSource(ListSrc);
        G->SetKeyField(u"Id"_S);
        G->SetListField(u"Fio;Tab"_S);
    }
    int Current() { return Workers->FieldByName(u"Id"_S)->AsInteger(); }
    void Key(Qt::Key K) { sdelka::test::SendKey(G->Handle(), K); }
};

TEST_F(LookupGrid, BindsListFieldsAndTellsTheKeysText) {
    Bind();
    EXPECT_TRUE(G->ListActive());
    ASSERT_EQ(G->ListFields().size(), 2u);
    EXPECT_EQ(G->Columns()->Count(), 2);  // the default columns are the list fields
    EXPECT_EQ(G->Columns()->Items(0)->FieldName(), u"Fio"_S);
    G->SetKeyValue(13);
    EXPECT_EQ(Current(), 13);
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    G->SetListFieldIndex(1);  // takes effect at the next binding
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    G->SetListField(u"Tab;Fio"_S);
    G->SetKeyValue(14);
    EXPECT_EQ(G->SelectedItem(), u"Сидоров С.С."_S);
    G->SetListFieldIndex(7);  // out of range: the first list field
    G->SetListField(u"Tab"_S);
    EXPECT_EQ(G->SelectedItem(), u"104"_S);
    // An empty list field makes the key fields the list fields.
    G->SetListField(String());
    ASSERT_EQ(G->ListFields().size(), 1u);
    EXPECT_EQ(G->ListFields().front()->FieldName(), u"Id"_S);
    // A value not in the list: nothing selected, the list on its first record.
    G->SetKeyValue(99);
    EXPECT_EQ(G->SelectedItem(), String());
    EXPECT_EQ(Current(), 10);
    EXPECT_THROW(G->SetListField(u"Nope"_S), EDatabaseError);
    EXPECT_FALSE(G->ListActive());
}

TEST_F(LookupGrid, TheChosenKeyGoesIntoTheMasterRecord) {
    Bind();
    G->SetMasterSource(MasterSrc);
    G->SetDataField(u"WorkerId"_S);
    EXPECT_EQ(G->KeyValue(), Variant(12));
    EXPECT_EQ(G->SelectedItem(), u"Иванова М.С."_S);
    Key(Qt::Key_Down);
    EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsInteger(), 13);
    EXPECT_EQ(Master->State(), dsEdit);
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    Key(Qt::Key_Home);
    EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsInteger(), 10);
    // The master link going inactive leaves no fields of its data set behind.
    G->SetMasterSource(nullptr);
    EXPECT_TRUE(G->MasterFields().empty());
    EXPECT_EQ(G->Field(), nullptr);
    EXPECT_TRUE(VarIsNull(G->KeyValue()));
}

// The master's own handlers may free the grid while the choice is written: at the start of the
// edit or when the key field changes. The choice is written and the grid is not touched after.
TEST_F(LookupGrid, AMasterHandlerThatFreesTheGridEndsTheChoiceThere) {
    for (const bool onEdit : {false, true}) {
        SCOPED_TRACE(onEdit ? "the edit's start" : "the key field's change");
        NewGrid();
        Bind();
        G->SetMasterSource(MasterSrc);
        G->SetDataField(u"WorkerId"_S);
        Master->Cancel();
        Application->ProcessMessages();
        const TWeakRef<TDBLookupGridVz> alive(G);
        TField* key = Master->FieldByName(u"WorkerId"_S);
        if (onEdit) Master->AfterEdit = [&](TDataSet*) { FreeAndNil(G); };
        else key->OnChange = [&](TField*) { FreeAndNil(G); };
        Key(Qt::Key_Down);
        Application->ProcessMessages();
        Master->AfterEdit = nullptr;
        key->OnChange = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(key->AsInteger(), onEdit ? 12 : 13);
        if (alive) FreeAndNil(G);
    }
}

// Bound to a lookup field the grid takes its list, key and text from the field: KeyField and
// ListSource are the field's and cannot be set; a choice writes the key fields of the master; over
// a master that cannot be edited the keys only browse the list and nothing is chosen.
TEST_F(LookupGrid, ALookupFieldGivesTheListAndTakesTheChoice) {
    auto* orders = New<TMemTableVz>(Form);
    orders->FieldDefs()->Add(u"WorkerId"_S, ftInteger);
    orders->FieldDefs()->Items(0)->CreateField(orders);
    TField* look = New<TStringField>(orders);
    look->SetFieldName(u"Worker"_S);
    look->SetFieldKind(fkLookup);
    look->SetSize(40);
    look->SetKeyFields(u"WorkerId"_S);
    look->SetLookupDataSet(Workers);
    look->SetLookupKeyFields(u"Id"_S);
    look->SetLookupResultField(u"Fio"_S);
    look->SetDataSet(orders);
    orders->CreateDataSet();
    orders->AppendRecord({Variant(12)});
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(orders);
    int clicks = 0;
    G->OnClick = [&](TObject*) { ++clicks; };
    G->SetMasterSource(src);
    G->SetDataField(u"Worker"_S);
    EXPECT_TRUE(G->ListActive());
    EXPECT_EQ(G->KeyField(), String());
    EXPECT_EQ(G->ListSource(), nullptr);
    EXPECT_EQ(G->KeyValue(), Variant(12));
    EXPECT_EQ(G->SelectedItem(), u"Иванова М.С."_S);
    ASSERT_EQ(G->MasterFields().size(), 1u);
    EXPECT_EQ(G->MasterFields().front()->FieldName(), u"WorkerId"_S);
    for (auto set : {std::function<void()>([&] { G->SetKeyField(u"Tab"_S); }),
                     std::function<void()>([&] { G->SetListSource(ListSrc); })}) {
        try {
            set();
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError& E) {
            EXPECT_EQ(E.Message(), u"Property already defined by lookup field"_S);
        }
    }
    EXPECT_TRUE(G->ListActive());

    G->SetFocus();
    Key(Qt::Key_Down);
    EXPECT_EQ(orders->FieldByName(u"WorkerId"_S)->AsInteger(), 13);
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    EXPECT_EQ(clicks, 1);
    orders->Post();

    orders->SetReadOnly(true);
    Key(Qt::Key_Down);
    EXPECT_EQ(orders->State(), dsBrowse);
    EXPECT_EQ(orders->FieldByName(u"WorkerId"_S)->AsInteger(), 13);
    EXPECT_EQ(G->KeyValue(), Variant(13));
    EXPECT_EQ(Current(), 14) << "the keys only browse the list";
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    EXPECT_EQ(clicks, 1);

    // Unbound from the lookup field the grid lets the field's list go.
    G->SetDataField(String());
    EXPECT_FALSE(G->ListActive());
    EXPECT_EQ(G->ListSource(), nullptr);
    G->SetListSource(ListSrc);  // allowed again
}

// A data field the master lacks is refused, and the grid no longer stands on the lookup field it
// was bound to before: its list reopened afterwards binds nothing, and the grid binds again to a
// field that exists.
TEST_F(LookupGrid, ADataFieldTheMasterLacksLeavesTheLookupFieldsListBehind) {
    auto* orders = New<TMemTableVz>(Form);
    orders->FieldDefs()->Add(u"WorkerId"_S, ftInteger);
    orders->FieldDefs()->Items(0)->CreateField(orders);
    TField* look = New<TStringField>(orders);
    look->SetFieldName(u"Worker"_S);
    look->SetFieldKind(fkLookup);
    look->SetSize(40);
    look->SetKeyFields(u"WorkerId"_S);
    look->SetLookupDataSet(Workers);
    look->SetLookupKeyFields(u"Id"_S);
    look->SetLookupResultField(u"Fio"_S);
    look->SetDataSet(orders);
    orders->CreateDataSet();
    orders->AppendRecord({Variant(12)});
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(orders);
    G->SetMasterSource(src);
    G->SetDataField(u"Worker"_S);
    ASSERT_TRUE(G->ListActive());

    EXPECT_THROW(G->SetDataField(u"Nobody"_S), EDatabaseError);
    EXPECT_FALSE(G->ListActive());
    EXPECT_EQ(G->Field(), nullptr);
    EXPECT_TRUE(G->MasterFields().empty());
    EXPECT_TRUE(VarIsNull(G->KeyValue()));
    Workers->Close();
    Workers->Open();
    EXPECT_FALSE(G->ListActive()) << "the field's list is no longer the grid's";
    G->SetListSource(ListSrc);  // a list of its own is allowed again
    G->SetKeyField(u"Id"_S);
    G->SetListField(u"Fio"_S);
    EXPECT_TRUE(G->ListActive());

    G->SetListSource(nullptr);
    G->SetKeyField(String());
    G->SetDataField(u"Worker"_S);
    EXPECT_TRUE(G->ListActive());
    EXPECT_EQ(G->KeyValue(), Variant(12));
    EXPECT_EQ(G->SelectedItem(), u"Иванова М.С."_S);
}

TEST_F(LookupGrid, TheSpecialRowStandsAboveTheList) {
    Bind();
    G->SpecRow()->SetCellsText(u"<нет>"_S);
    G->SpecRow()->SetValue(Null());
    G->SpecRow()->SetVisible(true);
    G->SetKeyValue(11);
    G->SetKeyValue(Null());  // Null is never located: the special row
    EXPECT_TRUE(G->SpecRowSelected());
    EXPECT_EQ(G->SelectedItem(), u"<нет>"_S);
    Key(Qt::Key_Down);  // from the special row to the first record
    EXPECT_FALSE(G->SpecRowSelected());
    EXPECT_EQ(G->KeyValue(), Variant(10));
    Key(Qt::Key_Up);  // Up on the first record: the special row
    EXPECT_TRUE(G->SpecRowSelected());
    EXPECT_TRUE(VarIsNull(G->KeyValue()));
    Key(Qt::Key_End);  // forward from the special row: the first record
    EXPECT_EQ(G->KeyValue(), Variant(10));
    Key(Qt::Key_End);
    EXPECT_EQ(G->KeyValue(), Variant(14));
    Key(Qt::Key_Home);
    EXPECT_EQ(G->KeyValue(), Variant(10));
    Key(Qt::Key_Home);  // Home at BOF selects the special row
    EXPECT_TRUE(G->SpecRowSelected());
}

TEST_F(LookupGrid, TypeAheadFindsByAPrefixInAnyCase) {
    Bind();
    for (Char c : String(u"иванова"_S)) G->ProcessSearchKey(c);
    EXPECT_EQ(G->KeyValue(), Variant(12));
    EXPECT_EQ(G->SearchText(), u"иванова"_S);
    G->ProcessSearchKey(Char(27));
    EXPECT_TRUE(G->SearchText().isEmpty());
    G->ProcessSearchKey(u'п');
    EXPECT_EQ(G->KeyValue(), Variant(13));
    G->ProcessSearchKey(u'я');  // no match: the key stays and the character is not kept
    EXPECT_EQ(G->SearchText(), u"п"_S);
    EXPECT_EQ(G->KeyValue(), Variant(13));
    // A slip between two right characters costs nothing: и, x (no match), в finds Иванов.
    G->ProcessSearchKey(Char(27));
    for (Char c : String(u"иxв"_S)) G->ProcessSearchKey(c);
    EXPECT_EQ(G->SearchText(), u"ив"_S);
    EXPECT_EQ(G->KeyValue(), Variant(11));
    for (Char c : String(u"анова"_S)) G->ProcessSearchKey(c);
    EXPECT_EQ(G->KeyValue(), Variant(12));
}

TEST_F(LookupGrid, ThePopupBoxHoldsOneToAHundredRows) {
    auto* box = New<TPopupDataGridBoxVz>(Form);
    box->SetListSource(ListSrc);
    box->SetKeyField(u"Id"_S);
    box->SetListField(u"Fio"_S);
    const int one = box->InnerDataGrid()->CalcAutoHeightForRowCount(1);
    for (auto [asked, rows] : {std::pair{-3, 1}, {0, 1}, {5, 5}, {150, 100}}) {
        box->SetRowCount(asked);
        EXPECT_EQ(box->RowCount(), rows);
    }
    box->SetRowCount(1);
    EXPECT_EQ(box->ClientHeight(), one);
    box->SetKeyValue(11);
    EXPECT_EQ(box->SelectedItem(), u"Иванов И.И."_S);
}

// The middle of the visible data row N (0 the first under the titles and the special row).
QPointF RowPoint(TDBLookupGridVz* G, int N) {
    const int spec = G->SpecRow()->Visible() ? G->GetDataRowFullHeight() : 0;
    return QPointF(20, G->TitleHeightNow() + spec + N * G->GetDataRowFullHeight() + G->GetDataRowFullHeight() / 2);
}

TEST_F(LookupGrid, ADragPastTheEdgeScrollsFasterTheFartherItGoes) {
    for (int i = 0; i < 40; ++i) Workers->AppendRecord({Variant(100 + i), u"Рабочий "_S + IntToStr(i), String()});
    Bind();
    G->SetKeyValue(10);
    using sdelka::test::SendMouse;
    SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 1));
    EXPECT_EQ(G->KeyValue(), Variant(11));
    const int h = G->ClientHeight();
    // One step per timer tick: 185 ms one pixel below the rows, 50 ms at ten, none from fourteen.
    const struct {
        int Beyond;
        unsigned Interval;
    } cases[] = {{1, 185}, {10, 50}, {14, 0}, {30, 0}};
    int before = Current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Beyond);
        SendMouse(G, QEvent::MouseMove, QPointF(20, h - 1 + c.Beyond), Qt::NoButton);
        EXPECT_TRUE(G->GridTimer()->Enabled());
        if (c.Interval > 0) {
            EXPECT_EQ(G->GridTimer()->Interval(), c.Interval);
        } else {
            EXPECT_LE(G->GridTimer()->Interval(), 1u);  // as soon as the timer can
        }
        EXPECT_GT(Current(), before);
        EXPECT_EQ(G->KeyValue(), Variant(Current()));
        before = Current();
    }
    // Back inside, the scrolling stops; the release chooses the row under the pointer.
    SendMouse(G, QEvent::MouseMove, RowPoint(G, 0), Qt::NoButton);
    EXPECT_FALSE(G->GridTimer()->Enabled());
    SendMouse(G, QEvent::MouseButtonRelease, RowPoint(G, 0));
    EXPECT_EQ(G->KeyValue(), Variant(Current()));
    // Above the rows it goes back up.
    SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 0));
    SendMouse(G, QEvent::MouseMove, QPointF(20, -5), Qt::NoButton);
    EXPECT_LT(Current(), before);
    SendMouse(G, QEvent::MouseButtonRelease, QPointF(20, -5));
    EXPECT_FALSE(G->GridTimer()->Enabled());
}

TEST_F(LookupGrid, TheWheelShowsTheNextOrPreviousRecordsWithoutChoosing) {
    for (int i = 0; i < 40; ++i) Workers->AppendRecord({Variant(100 + i), u"Рабочий "_S + IntToStr(i), String()});
    // Through the list link's window the list moves past the rows shown; over an in-memory table's
    // records the rows scroll. Either way the key stays.
    for (const bool window : {true, false}) {
        NewGrid();
        G->SetTryUseMemTableInt(!window);
        Bind();
        G->SetKeyValue(10);
        ASSERT_EQ(G->IsExtendedScrollingActive(), !window);
        const int rows = G->VisibleDataRowCount();
        ASSERT_GT(rows, 2);
        const int top = G->TopRow();
        sdelka::test::Wheel(G, RowPoint(G, 0), -1);
        if (window) {
            EXPECT_EQ(Workers->RecNo(), rows + 1) << "the record after the last visible one";
        } else {
            EXPECT_GT(G->TopRow(), top);
            EXPECT_EQ(Workers->RecNo(), 1);
        }
        EXPECT_EQ(G->KeyValue(), Variant(10));
        sdelka::test::Wheel(G, RowPoint(G, 0), 1);
        if (window) {
            EXPECT_LT(Workers->RecNo(), rows + 1);
        } else {
            EXPECT_EQ(G->TopRow(), top);
        }
        EXPECT_EQ(G->KeyValue(), Variant(10));
    }
}

TEST_F(LookupGrid, OverAnInMemoryTableTheRowsScrollOverAllTheRecords) {
    for (int i = 0; i < 60; ++i) Workers->AppendRecord({Variant(100 + i), u"Рабочий "_S + IntToStr(i), String()});
    Bind();
    ASSERT_TRUE(G->IsExtendedScrollingActive());
    EXPECT_EQ(G->InstantReadRecordCount(), 65) << "a row for every record";
    const int rows = G->VisibleDataRowCount();
    // A key far down the list is brought to the middle of the rows.
    G->SetKeyValue(140);  // the 46th record
    EXPECT_EQ(Workers->RecNo(), 46);
    EXPECT_EQ(G->TopRow() - G->TopDataOffset(), 45 - rows / 2);
    // A click picks the record of the row under the pointer, wherever the rows stand.
    sdelka::test::Click(G, RowPoint(G, 1));
    EXPECT_EQ(G->KeyValue(), Variant(100 + (45 - rows / 2) + 1 - 5));
    EXPECT_EQ(G->SelectedItem(), u"Рабочий "_S + IntToStr((45 - rows / 2) + 1 - 5));
    // The keys move the key by records and keep it in view.
    Key(Qt::Key_End);
    EXPECT_EQ(G->KeyValue(), Variant(159));
    EXPECT_GE(G->TopRow() - G->TopDataOffset(), 65 - rows);
    Key(Qt::Key_Home);
    EXPECT_EQ(G->KeyValue(), Variant(10));
    EXPECT_EQ(G->TopRow(), G->TopDataOffset());
    // The scroll bar covers the records.
    int pos = 0, mn = 0, mx = 0, page = 0;
    G->GetVertScrollBarParams(pos, mn, mx, page);
    EXPECT_GT(mx - mn, page);

    // A popup given its key before it has a window shows the key's row once it opens.
    auto* box = New<TPopupDataGridBoxVz>(Form);
    box->SetListSource(ListSrc);
    box->SetKeyField(u"Id"_S);
    box->SetListField(u"Fio"_S);
    box->SetRowCount(5);
    box->SetKeyValue(150);  // the 56th record
    box->SetBounds(0, 0, 200, box->Height());
    box->Show();
    Application->ProcessMessages();
    TPopupInnerDataGridVz* inner = box->InnerDataGrid();
    const int first = inner->TopRow() - inner->TopDataOffset();
    EXPECT_LE(first, 55);
    EXPECT_GT(first + inner->VisibleDataRowCount(), 55);
    EXPECT_EQ(box->SelectedItem(), u"Рабочий 50"_S);
}

TEST_F(LookupGrid, TheSpecialRowIsARowOfItsOwnAboveTheData) {
    Bind();
    G->SetKeyValue(12);
    const int top = G->TopDataOffset();
    G->SpecRow()->SetCellsText(u"<нет>"_S);
    G->SpecRow()->SetValue(Null());
    G->SpecRow()->SetVisible(true);
    EXPECT_EQ(G->TopDataOffset(), top + 1);
    EXPECT_EQ(G->RowHeights(top), G->DefaultRowHeight());
    // A click on it chooses it; one on the first data row the first record.
    sdelka::test::Click(G, QPointF(20, G->TitleHeightNow() + 3));
    EXPECT_TRUE(G->SpecRowSelected());
    sdelka::test::Click(G, RowPoint(G, 0));
    EXPECT_EQ(G->KeyValue(), Variant(10));
    G->SpecRow()->SetVisible(false);
    EXPECT_EQ(G->TopDataOffset(), top);
}

TEST_F(LookupGrid, FittedColumnsShareTheWidthAndTheTypedTextIsMarked) {
    Bind();
    G->Columns()->Items(0)->SetWidth(60);
    G->Columns()->Items(1)->SetWidth(40);
    const int line = G->GridLineWidth();
    EXPECT_EQ(G->GetColumnsWidthToFit(), 100 + 2 * line);
    G->SetAutoFitColWidths(true);
    const int w0 = G->Columns()->Items(0)->Width(), w1 = G->Columns()->Items(1)->Width();
    EXPECT_GT(w0 + w1, 200);  // the client width, shared
    EXPECT_EQ(G->Columns()->Items(0)->InitWidth(), w0);
    EXPECT_EQ(G->GetColumnsWidthToFit(), w0 + w1 + 2 * line);
    // The typed text is marked in the list field's column, case-insensitively: the grid paints it
    // over "Иванов", and no longer once the text is gone.
    G->ResetHighlightSubstr(u"ива"_S);
    TGridHighlightTextParamsVz* h = G->HighlightTextParamsObj();
    EXPECT_EQ(h->Text(), u"ива"_S);
    EXPECT_TRUE(h->CaseInsensitivity());
    ASSERT_EQ(h->ColumnsList().Count(), 1);
    EXPECT_EQ(h->ColumnsList().Items(0)->FieldName(), u"Fio"_S);
    const TColor mark = h->Color();
    const TRect ivanov = G->CellRect(G->DataColToGridCol(0), G->DataRowToGridRow(1));
    Application->ProcessMessages();
    EXPECT_GT(CountColor(sdelka::test::GrabClient(G), ivanov, mark), 10) << "registered with the grid";
    G->ResetHighlightSubstr(String());
    Application->ProcessMessages();
    EXPECT_EQ(CountColor(sdelka::test::GrabClient(G), ivanov, mark), 0) << "no longer registered";
}

// Columns fitted to the width stay fitted when the list fields change or the list opens again:
// the columns made for them share the client width too.
TEST_F(LookupGrid, FittedColumnsRefitWhenTheListFieldsChangeOrTheListOpens) {
    Bind();
    G->SetAutoFitColWidths(true);
    // the columns' widths with the line after each
    auto sum = [&] {
        int w = 0;
        for (int i = 0; i < G->Columns()->Count(); ++i) w += G->Columns()->Items(i)->Width() + G->GridLineWidth();
        return w;
    };
    const int fitted = sum();
    ASSERT_GT(fitted, 200);
    struct Case {
        const char* What;
        std::function<void()> Change;
        int Columns;
    };
    const Case cases[] = {
        {"one list field", [&] { G->SetListField(u"Tab"_S); }, 1},
        {"three list fields", [&] { G->SetListField(u"Tab;Fio;Id"_S); }, 3},
        {"another key", [&] { G->SetKeyField(u"Tab"_S); }, 3},
        {"two narrow list fields", [&] { G->SetListField(u"Id;Tab"_S); }, 2},
        {"one narrow list field", [&] { G->SetListField(u"Tab"_S); }, 1},
        {"the list closed and opened", [&] {
             Workers->Close();
             Workers->Open();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Change();
        Application->ProcessMessages();
        ASSERT_EQ(G->Columns()->Count(), c.Columns);
        EXPECT_EQ(sum(), fitted);
        for (int i = 0; i < G->Columns()->Count(); ++i)
            EXPECT_EQ(G->Columns()->Items(i)->InitWidth(), G->Columns()->Items(i)->Width());
    }
}

TEST_F(LookupGrid, ThePopupKeepsItsSmallestSizeAndHoldsWholeRows) {
    auto* box = New<TPopupDataGridBoxVz>(Form);
    box->SetListSource(ListSrc);
    box->SetKeyField(u"Id"_S);
    box->SetListField(u"Fio"_S);
    box->SetRowCount(3);
    TPopupInnerDataGridVz* g = box->InnerDataGrid();
    EXPECT_TRUE(g->SizeGripAlwaysShow());
    box->SetBounds(box->Left(), box->Top(), 10, box->Height() + g->GetDataRowFullHeight() / 2);
    EXPECT_GE(g->Width(), 2 * GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(g->RowCount(), 3);  // half a row more is no row more
    EXPECT_EQ(g->ClientHeight() % g->GetDataRowFullHeight(), g->TitleHeightNow() % g->GetDataRowFullHeight());
    // Placed above its owner, the grip goes to the top corner.
    g->SetSizeGripPostion(sgpBottomRight);
    g->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToTop, 0);
    EXPECT_EQ(g->SizeGripPostion(), sgpTopRight);
    g->Perform(CM_SIZEGRIPCHANGEPOSITIONVz, sgcpToLeft, 0);
    EXPECT_EQ(g->SizeGripPostion(), sgpTopLeft);
}

// In the open popup a release on a row closes it with the choice and one outside it without; a
// column resized by its title's edge closes nothing, wherever the mouse is let go.
TEST_F(LookupGrid, OnlyAPressOnTheRowsClosesThePopup) {
    auto* box = New<TPopupDataGridBoxVz>(Form);
    box->SetListSource(ListSrc);
    box->SetKeyField(u"Id"_S);
    box->SetListField(u"Fio;Tab"_S);
    box->SetShowTitles(true);
    box->SetOptions(TDBLookupGridVzOptions{dlgColLinesVz, dlgColumnResizeVz});
    box->SetRowCount(4);
    box->SetBounds(420, 420, 240, box->Height());
    box->Show();
    Application->ProcessMessages();
    TPopupInnerDataGridVz* g = box->InnerDataGrid();
    std::vector<bool> closes;
    g->OnMouseCloseUp = [&](TObject*, bool Accept) { closes.push_back(Accept); };
    using sdelka::test::SendMouse;
    const int title = g->TitleHeightNow();
    ASSERT_GT(title, 0);
    const TRect first = g->CellRect(g->DataColToGridCol(0), 0);
    const int width = g->Columns()->Items(0)->Width();
    SendMouse(g, QEvent::MouseButtonPress, QPointF(first.Right - 1, title / 2));
    EXPECT_EQ(g->GridState(), gsColSizingVz);
    SendMouse(g, QEvent::MouseMove, QPointF(first.Right + 20, title + 30));
    SendMouse(g, QEvent::MouseButtonRelease, QPointF(first.Right + 20, title + 30));
    EXPECT_TRUE(closes.empty()) << "a resize is no choice";
    EXPECT_NE(g->Columns()->Items(0)->Width(), width);

    SendMouse(g, QEvent::MouseButtonPress, RowPoint(g, 1));
    SendMouse(g, QEvent::MouseButtonRelease, RowPoint(g, 1));
    EXPECT_EQ(closes, std::vector<bool>{true});
    SendMouse(g, QEvent::MouseButtonPress, RowPoint(g, 2));
    SendMouse(g, QEvent::MouseButtonRelease, QPointF(-5, -5));
    EXPECT_EQ(closes, (std::vector<bool>{true, false}));
    // With the special row above the data: a release on it chooses it, one on the empty rows under
    // the five records is no choice.
    box->SpecRow()->SetVisible(true);
    box->SetRowCount(8);
    Application->ProcessMessages();
    const int spec = g->TitleHeightNow() + g->GetSpecRowHeight() / 2;
    SendMouse(g, QEvent::MouseButtonPress, QPointF(20, spec));
    SendMouse(g, QEvent::MouseButtonRelease, QPointF(20, spec));
    EXPECT_EQ(closes, (std::vector<bool>{true, false, true}));
    SendMouse(g, QEvent::MouseButtonPress, RowPoint(g, 7));
    SendMouse(g, QEvent::MouseButtonRelease, RowPoint(g, 7));
    EXPECT_EQ(closes, (std::vector<bool>{true, false, true})) << "no row there";
    box->Free();
}

TEST_F(LookupGrid, EachColumnHasItsOwnSpecialCellWithTextColourOrImage) {
    Bind();
    G->SpecRow()->SetCellsText(u"<нет>;000"_S);
    G->SpecRow()->SetColor(clAqua);
    G->SpecRow()->SetVisible(true);
    auto* fio = dynamic_cast<TDBLookupGridColumnVz*>(G->Columns()->Items(0));
    auto* tab = dynamic_cast<TDBLookupGridColumnVz*>(G->Columns()->Items(1));
    ASSERT_NE(fio, nullptr);
    ASSERT_NE(tab, nullptr);
    // Unset, a cell reads the special row's text at its column and the row's colour and font.
    EXPECT_EQ(fio->SpecCell()->Text(), u"<нет>"_S);
    EXPECT_EQ(tab->SpecCell()->Text(), u"000"_S);
    EXPECT_EQ(tab->SpecCell()->Color(), clAqua);
    EXPECT_FALSE(tab->SpecCell()->TextAssigned());
    G->SpecRow()->Font()->SetSize(14);
    EXPECT_EQ(tab->SpecCell()->Font()->Size(), 14);
    EXPECT_FALSE(tab->SpecCell()->FontAssigned()) << "following the row's font is not setting one";
    // Set, it keeps its own; the row's later changes no longer reach it.
    tab->SpecCell()->SetText(u"—"_S);
    fio->SpecCell()->SetColor(clYellow);
    G->SpecRow()->SetCellsText(u"(пусто);111"_S);
    EXPECT_EQ(tab->SpecCell()->Text(), u"—"_S);
    EXPECT_EQ(fio->SpecCell()->Text(), u"(пусто)"_S);
    EXPECT_EQ(fio->SpecCell()->Color(), clYellow);
    // Assigning copies the text and the colour, and the font only when it was set.
    auto* other = New<TDBLookupGridVz>(Form);
    other->Columns()->Add();
    auto* copy = dynamic_cast<TDBLookupGridColumnVz*>(other->Columns()->Items(0));
    ASSERT_NE(copy, nullptr);
    copy->Assign(fio);
    EXPECT_EQ(copy->SpecCell()->Color(), clYellow);
    EXPECT_FALSE(copy->SpecCell()->FontAssigned());

    // Painted: the Fio cell in its own colour, the Tab cell an image of the column's list in place
    // of its text.
    TImageList* images = New<TImageList>(Form);
    images->SetWidth(8);
    images->SetHeight(8);
    TBitmap bmp;
    bmp.SetSize(8, 8);
    bmp.Canvas()->Brush()->SetColor(clLime);
    bmp.Canvas()->FillRect(TRect(0, 0, 8, 8));
    images->Add(&bmp, nullptr);
    tab->SetImageList(images);
    tab->SpecCell()->SetImageIndex(0);
    Application->ProcessMessages();
    const int row = G->TopDataOffset() - 1;
    const TRect fioCell = G->CellRect(G->DataColToGridCol(0), row), tabCell = G->CellRect(G->DataColToGridCol(1), row);
    G->Invalidate();
    const QImage img = sdelka::test::GrabClient(G);
    EXPECT_GT(CountColor(img, fioCell, clYellow), fioCell.Width() * fioCell.Height() / 2);
    EXPECT_EQ(CountColor(img, tabCell, clLime), 64);
    EXPECT_GT(CountColor(img, tabCell, clAqua), 0) << "the rest of the cell in the row's colour";
    tab->SpecCell()->SetImageIndex(-1);  // no image: the text again
    G->Invalidate();
    EXPECT_EQ(CountColor(sdelka::test::GrabClient(G), tabCell, clLime), 0);
}

TEST_F(LookupGrid, AMovedColumnTakesItsSpecialTextAlong) {
    Bind();  // Fio;Tab, the list field Fio
    G->SpecRow()->SetCellsText(u"\"<нет; никого>\";000"_S);
    G->SpecRow()->SetVisible(true);
    G->SetKeyValue(13);
    G->Columns()->Items(0)->SetIndex(1);
    EXPECT_EQ(G->Columns()->Items(0)->FieldName(), u"Tab"_S);
    EXPECT_EQ(G->SpecRow()->GetCellText(0), u"000"_S);
    EXPECT_EQ(G->SpecRow()->GetCellText(1), u"<нет; никого>"_S) << "a text with the separator kept whole";
    // The list field and the chosen text stay.
    EXPECT_EQ(G->ListFieldObj()->FieldName(), u"Fio"_S);
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
    G->Columns()->Items(1)->SetIndex(0);
    EXPECT_EQ(G->SpecRow()->GetCellText(0), u"<нет; никого>"_S);
    EXPECT_EQ(G->SpecRow()->GetCellText(1), u"000"_S);
}

TEST_F(LookupGrid, OnlyTheKeysRowIsPaintedChosen) {
    for (const bool window : {true, false}) {  // through the list link's window, or over every record
        NewGrid();
        G->SetTryUseMemTableInt(!window);
        Bind();
        G->SetKeyValue(12);
        Application->ProcessMessages();
        G->Invalidate();
        const QImage img = sdelka::test::GrabClient(G);
        for (int i = 0; i < 5; ++i) {
            const TRect r = G->CellRect(G->DataColToGridCol(0), G->TopDataOffset() + i);
            if (i == 2) {
                EXPECT_GT(CountColor(img, r, clHighlight), r.Width() * r.Height() / 2) << window;
            } else {
                EXPECT_EQ(CountColor(img, r, clHighlight), 0) << "row " << i << ' ' << window;
            }
        }
    }
}

TEST_F(LookupGrid, TheThreeDimensionalBorderFramesTheGridInsideItsBox) {
    auto* box = New<TPopupDataGridBoxVz>(Form);
    box->SetListSource(ListSrc);
    box->SetKeyField(u"Id"_S);
    box->SetListField(u"Fio"_S);
    box->SetRowCount(3);
    TPopupInnerDataGridVz* g = box->InnerDataGrid();
    const int plain = box->ClientHeight();
    EXPECT_EQ(g->BoundsRect(), box->ClientRect());
    g->SetCtl3D(true);
    // The grid keeps its rows inside a one-pixel border all round.
    EXPECT_EQ(g->RowCount(), 3);
    EXPECT_EQ(box->ClientHeight(), plain + 2);
    EXPECT_EQ(g->BoundsRect(), (TRect{1, 1, box->ClientWidth() - 1, box->ClientHeight() - 1}));
    box->SetBounds(box->Left(), box->Top(), box->Width(), box->Height() + g->GetDataRowFullHeight());
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(box->ClientHeight(), g->CalcAutoHeightForRowCount(4) + 2) << "whole rows and the border";
    box->Show();
    Application->ProcessMessages();
    const QImage img = box->Handle()->grab().toImage();
    const COLORREF light = ColorToRGB(cl3DLight), dark = ColorToRGB(cl3DDkShadow);
    auto rgb = [](COLORREF c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    EXPECT_EQ(img.pixel(img.width() / 2, 0), rgb(light)) << "raised: light at the top";
    EXPECT_EQ(img.pixel(img.width() / 2, img.height() - 1), rgb(dark)) << "and dark at the bottom";
    g->SetCtl3D(false);
    EXPECT_EQ(g->BoundsRect(), box->ClientRect());
    EXPECT_EQ(g->RowCount(), 4);
}

// Left and Right move the choice as Up and Down do while the columns fit the width; with a
// horizontal scroll bar showing they are the data grid's (the choice stays).
TEST_F(LookupGrid, LeftAndRightMoveTheChoiceOnlyWithoutAHorizontalScrollBar) {
    Bind();
    G->SetAutoFitColWidths(true);
    G->SetKeyValue(11);
    Application->ProcessMessages();
    ASSERT_FALSE(G->HorzScrollBar()->IsScrollBarShowing());
    Key(Qt::Key_Right);
    EXPECT_EQ(G->KeyValue(), Variant(12));
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(G->KeyValue(), Variant(10));

    G->SetAutoFitColWidths(false);
    for (int i = 0; i < G->Columns()->Count(); ++i) G->Columns()->Items(i)->SetWidth(400);
    Application->ProcessMessages();
    ASSERT_TRUE(G->HorzScrollBar()->IsScrollBarShowing());
    Key(Qt::Key_Right);
    EXPECT_EQ(G->KeyValue(), Variant(10));
}

// Over the list link's window (not an in-memory table's rows) the vertical bar tells where the
// window stands among the list's records, and the scroll codes move the window without choosing.
TEST_F(LookupGrid, OverTheListWindowTheScrollBarShowsTheWindowAmongTheRecords) {
    for (int i = 0; i < 40; ++i) Workers->AppendRecord({Variant(100 + i), u"Рабочий "_S + IntToStr(i), String()});
    NewGrid();
    G->SetTryUseMemTableInt(false);
    Bind();
    G->SetKeyValue(10);
    ASSERT_FALSE(G->IsExtendedScrollingActive());
    struct Bar {
        int Pos = 0, Min = 0, Max = 0, Page = 0;
    };
    auto bar = [this] {
        Bar b;
        G->GetVertScrollBarParams(b.Pos, b.Min, b.Max, b.Page);
        return b;
    };
    const int rows = G->DataLink()->RecordCount();  // the records the window holds
    ASSERT_GT(rows, 3);
    Bar b = bar();
    EXPECT_EQ(b.Min, 0);
    EXPECT_EQ(b.Max, 44);  // the last record's place
    EXPECT_EQ(b.Page, rows);
    EXPECT_EQ(b.Pos, 0);
    struct Step {
        int Code, Pos, First;  // the first record of the window afterwards (0-based)
    };
    const Step steps[] = {
        {SB_LINEDOWN, 0, 1},        {SB_LINEDOWN, 0, 2},      {SB_LINEUP, 0, 1}, {SB_PAGEDOWN, 0, 1 + rows - 1},
        {SB_THUMBTRACK, 20, 20},    {SB_THUMBTRACK, 5, 5},    {SB_BOTTOM, 0, 45 - rows},
        {SB_PAGEUP, 0, 45 - 2 * rows + 1}, {SB_TOP, 0, 0},   {SB_THUMBPOSITION, 4, 45 - rows},
        {SB_THUMBPOSITION, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Code);
        G->Perform(WM_VSCROLL, static_cast<WPARAM>(s.Code | (s.Pos << 16)));
        EXPECT_EQ(bar().Pos, s.First);
        EXPECT_EQ(Workers->RecNo() - G->DataLink()->ActiveRecord() - 1, s.First);
        EXPECT_EQ(G->KeyValue(), Variant(10));
    }
    // A closed list: nothing to place.
    Workers->Close();
    b = bar();
    EXPECT_EQ(b.Pos, 0);
    EXPECT_EQ(b.Page, 0);
    EXPECT_EQ(b.Max, 2);
}

}  // namespace

TEST_F(LookupGrid, TheKeysRowIsFramedOnlyWhileItIsShownAndTheListIsOnIt) {
    for (int i = 0; i < 40; ++i) Workers->AppendRecord({Variant(100 + i), u"Рабочий "_S + IntToStr(i), String()});
    // Through the list link's window and over an in-memory table's records alike.
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "link window" : "all records");
        NewGrid();
        G->SetTryUseMemTableInt(!window);
        EXPECT_FALSE(G->IsRowFocusRectDrawn()) << "no list";
        Bind();
        ASSERT_EQ(G->IsExtendedScrollingActive(), !window);
        EXPECT_FALSE(G->IsRowFocusRectDrawn()) << "no key";
        G->SetKeyValue(11);
        EXPECT_TRUE(G->IsRowFocusRectDrawn());
        // The wheel takes the rows (or the list) away from the key, which stays.
        for (int i = 0; i < 3; ++i) sdelka::test::Wheel(G, RowPoint(G, 0), -1);
        ASSERT_EQ(G->KeyValue(), Variant(11));
        EXPECT_FALSE(G->IsRowFocusRectDrawn());
        G->SetKeyValue(12);
        EXPECT_TRUE(G->IsRowFocusRectDrawn());
        G->SetKeyValue(99);  // not in the list
        EXPECT_FALSE(G->IsRowFocusRectDrawn());
        G->SetKeyValue(13);
        G->SpecRow()->SetCellsText(u"<нет>"_S);
        G->SpecRow()->SetValue(Null());
        G->SpecRow()->SetVisible(true);
        G->SelectSpecial();
        EXPECT_FALSE(G->IsRowFocusRectDrawn()) << "the special row is chosen";
        G->SpecRow()->SetVisible(false);
        G->SetKeyValue(13);
        EXPECT_TRUE(G->IsRowFocusRectDrawn());
    }
    Workers->Close();
    EXPECT_FALSE(G->IsRowFocusRectDrawn()) << "a closed list";
}

// The grid's own columns are the list fields: moving one reorders the list fields (the list field
// and the special row's text stay together) and sizing one keeps its width on the column; the
// fields of the list's data set, which other controls show too, keep their order and widths.
TEST_F(LookupGrid, MovingOrSizingAColumnLeavesTheListsDataSetAlone) {
    Bind();  // Fio;Tab, the list field Fio
    G->SpecRow()->SetCellsText(u"<нет>;000"_S);
    G->SpecRow()->SetValue(Null());
    G->SpecRow()->SetVisible(true);
    G->SetKeyValue(11);
    TField* tab = Workers->FieldByName(u"Tab"_S);
    const int tabChars = tab->DisplayWidth();
    G->Columns()->Items(1)->SetWidth(150);
    EXPECT_EQ(G->Columns()->Items(1)->Width(), 150);
    EXPECT_EQ(tab->DisplayWidth(), tabChars);

    G->Columns()->Items(0)->SetIndex(1);
    EXPECT_EQ(Workers->Fields()->Fields(1)->FieldName(), u"Fio"_S);
    EXPECT_EQ(Workers->Fields()->Fields(2)->FieldName(), u"Tab"_S);
    EXPECT_EQ(G->ListField(), u"Tab;Fio"_S);
    EXPECT_EQ(G->ListFieldIndex(), 1);
    EXPECT_EQ(G->ListFieldObj()->FieldName(), u"Fio"_S);
    // A new layout keeps the columns where the user put them.
    G->LayoutChanged();
    Application->ProcessMessages();
    ASSERT_EQ(G->Columns()->Count(), 2);
    EXPECT_EQ(G->Columns()->Items(0)->FieldName(), u"Tab"_S);
    EXPECT_EQ(G->Columns()->Items(0)->Width(), 150);
    // The special row still stands for the list field's text, and a record for its name.
    G->SetKeyValue(Null());
    EXPECT_TRUE(G->SpecRowSelected());
    EXPECT_EQ(G->SelectedItem(), u"<нет>"_S);
    G->SetKeyValue(13);
    EXPECT_EQ(G->SelectedItem(), u"Петров П.П."_S);
}

// A memo list field stands for the key by its text, not by the name of its kind; the grid is
// made with memo texts drawn and titles of a 5-pixel margin.
TEST_F(LookupGrid, AMemoListFieldGivesItsText) {
    EXPECT_TRUE(G->DrawMemoText());
    EXPECT_EQ(G->TitleParams()->VTitleMargin(), 5);
    auto* notes = New<TMemTableVz>(Form);
    notes->FieldDefs()->Add(u"Id"_S, ftInteger);
    notes->FieldDefs()->Add(u"Note"_S, ftMemo);
    notes->CreateDataSet();
    notes->AppendRecord({Variant(1), u"Сменное задание"_S});
    notes->AppendRecord({Variant(2), u"Наряд на сдельную работу"_S});
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(notes);
    G->SetListSource(src);
    G->SetKeyField(u"Id"_S);
    G->SetListField(u"Note"_S);
    G->SetKeyValue(2);
    EXPECT_EQ(G->SelectedItem(), u"Наряд на сдельную работу"_S);
    // Memo texts switched off: the field's own display text.
    G->SetDrawMemoText(false);
    G->SetKeyValue(1);
    EXPECT_EQ(G->SelectedItem(), notes->FieldByName(u"Note"_S)->DisplayText());
}

// Over the list link's window with no key chosen yet, the first key press takes the list's first
// record, wherever the list was moved meanwhile, as it does for a key that is not in the list.
TEST_F(LookupGrid, WithNoKeyChosenAKeyTakesTheFirstRecord) {
    NewGrid();
    G->SetTryUseMemTableInt(false);
    Bind();
    ASSERT_FALSE(G->IsExtendedScrollingActive());
    ASSERT_TRUE(VarIsNull(G->KeyValue()));
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up}) {
        G->SetKeyValue(Null());
        Workers->MoveBy(2);
        Key(k);
        EXPECT_EQ(G->KeyValue(), Variant(10)) << int(k);
    }
    G->SetKeyValue(99);
    Key(Qt::Key_Down);
    EXPECT_EQ(G->KeyValue(), Variant(10));
    Key(Qt::Key_Down);
    EXPECT_EQ(G->KeyValue(), Variant(11));
}


// A list whose records are all filtered away has none to choose: no key writes the master's key
// over, whether the rows show the list link's window or all the table's records; the special row
// is still a choice.
TEST_F(LookupGrid, OverAnEmptyListTheKeysChooseNothing) {
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window);
        NewGrid();
        G->SetTryUseMemTableInt(!window);
        Workers->SetFilter(u"Id > 100"_S);
        Workers->SetFiltered(true);
        Bind();
        G->SetMasterSource(MasterSrc);
        G->SetDataField(u"WorkerId"_S);
        ASSERT_TRUE(Workers->IsEmpty());
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageUp}) {
            Key(k);
            EXPECT_EQ(Master->State(), dsBrowse) << int(k);
            EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsInteger(), 12) << int(k);
        }
        G->SpecRow()->SetCellsText(u"<нет>"_S);
        G->SpecRow()->SetValue(0);
        G->SpecRow()->SetVisible(true);
        Key(Qt::Key_Up);
        EXPECT_TRUE(G->SpecRowSelected());
        EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsInteger(), 0);
        Key(Qt::Key_Down);
        EXPECT_TRUE(G->SpecRowSelected());
        EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsInteger(), 0);
        Master->Cancel();
        Workers->SetFiltered(false);
    }
}

// A handler of a choice or of a press may free the grid (a window closed by it): the key, press,
// move, release or typed character ends there, and nothing of the grid is touched after it went.
TEST_F(LookupGrid, AHandlerThatFreesTheGridEndsTheChoiceThere) {
    using sdelka::test::SendMouse;
    enum TGesture { gsKeyDown, gsKeyUp, gsPress, gsDrag, gsRelease, gsType };
    struct Case {
        const char* Name;
        bool Popup;
        bool Special;  // with the special row above the data
        TGesture Gesture;
        bool OnMouseDown;  // the press's own handler frees, not the choice's
    } Cases[] = {
        {"Down", false, false, gsKeyDown, false},
        {"Up onto the special row", false, true, gsKeyUp, false},
        {"a press on a row", false, false, gsPress, false},
        {"a press on the special row", false, true, gsPress, false},
        {"the press's own handler", false, false, gsPress, true},
        {"a drag onto another row", false, false, gsDrag, false},
        {"a release on another row", false, false, gsRelease, false},
        {"a typed character", false, false, gsType, false},
        {"Down in the popup", true, false, gsKeyDown, false},
        {"a press in the popup", true, false, gsPress, false},
        {"a drag in the popup", true, false, gsDrag, false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        TPopupDataGridBoxVz* box = nullptr;
        TDBLookupGridVz* g = nullptr;
        if (c.Popup) {
            box = New<TPopupDataGridBoxVz>(Form);
            box->SetListSource(ListSrc);
            box->SetKeyField(u"Id"_S);
            box->SetListField(u"Fio;Tab"_S);
            box->SetRowCount(5);
            box->SetBounds(420, 420, 240, box->Height());
            box->Show();
            g = box->InnerDataGrid();
        } else {
            NewGrid();
            Bind();
            g = G;
        }
        g->SpecRow()->SetVisible(c.Special);
        Application->ProcessMessages();
        g->SetKeyValue(10);
        const TWeakRef<TDBLookupGridVz> alive(g);
        int calls = 0;
        auto freeIt = [&] {
            ++calls;
            if (g == G) G = nullptr;
            if (box) box->Free();
            else g->Free();
        };
        // Pressed with the gesture's handler not yet set, so that only its second half chooses.
        if (c.Gesture == gsDrag || c.Gesture == gsRelease) SendMouse(g, QEvent::MouseButtonPress, RowPoint(g, 0));
        if (c.OnMouseDown) g->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { freeIt(); };
        else g->OnClick = [&](TObject*) { freeIt(); };
        QWidget* w = g->Handle();
        switch (c.Gesture) {
        case gsKeyDown: sdelka::test::SendKey(w, Qt::Key_Down); break;
        case gsKeyUp: sdelka::test::SendKey(w, Qt::Key_Up); break;
        case gsPress: SendMouse(g, QEvent::MouseButtonPress, c.Special ? QPointF(20, g->TitleHeightNow() + 2) : RowPoint(g, 2)); break;
        case gsDrag: sdelka::test::SendHeldMove(g, RowPoint(g, 2)); break;
        case gsRelease: SendMouse(g, QEvent::MouseButtonRelease, RowPoint(g, 3)); break;
        case gsType: sdelka::test::SendKey(w, Qt::Key_unknown, Qt::NoModifier, u"п"_S); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (alive) {  // the case failed: the grid goes all the same
            if (alive == G) G = nullptr;
            if (box) box->Free();
            else alive->Free();
        }
    }
}

// A typed character whose choice the master refuses (a check on the key field, a record it cannot
// edit) reaches the user as the failure it is: the master keeps its key, the grid its choice, and
// the character is not taken into the search text. Only a list that cannot search is passed over.
TEST_F(LookupGrid, ATypedChoiceTheMasterRefusesIsReported) {
    Bind();
    G->SetMasterSource(MasterSrc);
    G->SetDataField(u"WorkerId"_S);
    TField* key = Master->FieldByName(u"WorkerId"_S);
    key->OnValidate = [](TField*) { throw EDatabaseError(u"Работник уволен"_S); };
    EXPECT_THROW(G->ProcessSearchKey(u'п'), EDatabaseError);
    key->OnValidate = nullptr;
    Master->Cancel();
    EXPECT_EQ(key->AsInteger(), 12);
    EXPECT_EQ(G->KeyValue(), Variant(12));
    EXPECT_EQ(G->SelectedItem(), u"Иванова М.С."_S);
    EXPECT_TRUE(G->SearchText().isEmpty());
    // Accepted, the same character chooses.
    G->ProcessSearchKey(u'п');
    EXPECT_EQ(key->AsInteger(), 13);
    EXPECT_EQ(G->SearchText(), u"п"_S);
}

// The list's own scroll handler may free the grid as the grid moves the list (a window closed by
// it): the key, press or typed character ends there, and nothing of the grid is touched after.
TEST_F(LookupGrid, AListScrollHandlerThatFreesTheGridEndsTheChoiceThere) {
    using sdelka::test::SendMouse;
    enum TGesture { gsDown, gsHome, gsEnd, gsHomeFromSpecial, gsPress, gsType, gsKey, gsKeyNotListed };
    struct Case {
        const char* Name;
        TGesture Gesture;
    } Cases[] = {
        {"Down", gsDown}, {"Home", gsHome}, {"End", gsEnd}, {"Down from the special row", gsHomeFromSpecial},
        {"a press on a row", gsPress}, {"a typed character", gsType},
        {"a key set from outside", gsKey}, {"a key set from outside that is not in the list", gsKeyNotListed},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        NewGrid();
        Bind();
        G->SpecRow()->SetVisible(c.Gesture == gsHomeFromSpecial);
        Application->ProcessMessages();
        G->SetKeyValue(12);
        if (c.Gesture == gsHomeFromSpecial) sdelka::test::SendKey(G->Handle(), Qt::Key_Home), sdelka::test::SendKey(G->Handle(), Qt::Key_Up);
        ASSERT_EQ(G->SpecRowSelected(), c.Gesture == gsHomeFromSpecial);
        const TWeakRef<TDBLookupGridVz> alive(G);
        int calls = 0;
        Workers->AfterScroll = [&](TDataSet*) {
            if (!G) return;
            ++calls;
            FreeAndNil(G);
        };
        QWidget* w = G->Handle();
        switch (c.Gesture) {
        case gsDown:
        case gsHomeFromSpecial: sdelka::test::SendKey(w, Qt::Key_Down); break;
        case gsHome: sdelka::test::SendKey(w, Qt::Key_Home); break;
        case gsEnd: sdelka::test::SendKey(w, Qt::Key_End); break;
        case gsPress: SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 4)); break;
        case gsType: sdelka::test::SendKey(w, Qt::Key_unknown, Qt::NoModifier, u"п"_S); break;
        case gsKey: G->SetKeyValue(13); break;
        case gsKeyNotListed: G->SetKeyValue(99); break;
        }
        Application->ProcessMessages();
        Workers->AfterScroll = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(G);
    }
}

// The list's own scroll handler may free the list itself (a window closed from it, its table with
// it) as the grid moves it: the choice ends there, and the master keeps the key it had rather than
// taking the Null of a list that is gone.
TEST_F(LookupGrid, AListScrollHandlerThatFreesTheListEndsTheChoiceThere) {
    using sdelka::test::SendMouse;
    enum TGesture { gsDown, gsPress, gsType, gsKey };
    struct Case {
        const char* Name;
        TGesture Gesture;
    } Cases[] = {
        {"Down", gsDown}, {"a press on a row", gsPress}, {"a typed character", gsType}, {"a key set from outside", gsKey},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (!Workers) {
            Workers = New<TMemTableVz>(Form);
            Workers->FieldDefs()->Add(u"Id"_S, ftInteger);
            Workers->FieldDefs()->Add(u"Fio"_S, ftString, 40);
            Workers->FieldDefs()->Add(u"Tab"_S, ftString, 10);
            Workers->CreateDataSet();
            for (int i = 0; i < 5; ++i) Workers->AppendRecord({Variant(10 + i), u"Петров "_S + String::number(i), String::number(100 + i)});
            ListSrc->SetDataSet(Workers);
        }
        NewGrid();
        Bind();
        G->SetMasterSource(MasterSrc);
        G->SetDataField(u"WorkerId"_S);
        Application->ProcessMessages();
        ASSERT_EQ(G->KeyValue(), Variant(12));
        G->SetFocus();
        int calls = 0;
        TMemTableVz* list = Workers;
        Workers->AfterScroll = [&](TDataSet*) {
            if (!Workers) return;
            ++calls;
            Workers = nullptr;
            list->Free();
        };
        QWidget* w = G->Handle();
        switch (c.Gesture) {
        case gsDown: sdelka::test::SendKey(w, Qt::Key_Down); break;
        case gsPress: SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 4)); break;
        case gsType: sdelka::test::SendKey(w, Qt::Key_unknown, Qt::NoModifier, u"п"_S); break;
        case gsKey: G->SetKeyValue(13); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(G->ListActive());
        EXPECT_EQ(Master->FieldByName(u"WorkerId"_S)->AsVariant(), Variant(12));
        EXPECT_EQ(Master->State(), dsBrowse);
        if (Master->State() != dsBrowse) Master->Cancel();
    }
}

// A master record that cannot be posted for want of the key the grid chooses asks for the control
// that shows that field: the lookup grid takes the focus, so the user is where the value goes. A
// request for another field of the master leaves the focus where it is.
TEST_F(LookupGrid, AMasterFieldAskingForItsControlFocusesTheGrid) {
    Master->Close();
    Master->FieldDefs()->Clear();
    Master->FieldDefs()->Add(u"WorkerId"_S, ftInteger);
    Master->FieldDefs()->Add(u"Qty"_S, ftInteger);
    Master->CreateDataSet();
    Master->AppendRecord({Variant(12), Variant(5)});
    Bind();
    G->SetMasterSource(MasterSrc);
    G->SetDataField(u"WorkerId"_S);
    G->SetTabStop(true);
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 210, 100, 21);
    Application->ProcessMessages();
    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(other->Focused());
    Master->FieldByName(u"Qty"_S)->FocusControl();
    Application->ProcessMessages();
    EXPECT_TRUE(other->Focused());
    TField* key = Master->FieldByName(u"WorkerId"_S);
    key->SetRequired(true);
    Master->Edit();
    key->Clear();
    EXPECT_THROW(Master->Post(), EDatabaseError);
    Application->ProcessMessages();
    EXPECT_TRUE(G->Focused());
    EXPECT_FALSE(other->Focused());
    Master->Cancel();
}

// A press on a row of the lookup grid takes the focus to it, so the keys that follow choose in it;
// a grid that does not keep the focus (its entry handler sends it on) chooses nothing.
TEST_F(LookupGrid, APressOnARowTakesTheFocusThere) {
    using sdelka::test::SendMouse;
    Bind();
    G->SetKeyValue(10);
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 210, 100, 21);
    Application->ProcessMessages();
    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(other->Focused());
    SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 2));
    SendMouse(G, QEvent::MouseButtonRelease, RowPoint(G, 2));
    Application->ProcessMessages();
    EXPECT_TRUE(G->Focused());
    EXPECT_EQ(G->KeyValue(), Variant(12));
    // The keys go to the grid now.
    sdelka::test::SendKeyToWindow(Form->Handle(), Qt::Key_Down);
    Application->ProcessMessages();
    EXPECT_EQ(G->KeyValue(), Variant(13));

    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(other->Focused());
    G->OnEnter = [other](TObject*) { other->SetFocus(); };
    SendMouse(G, QEvent::MouseButtonPress, RowPoint(G, 0));
    SendMouse(G, QEvent::MouseButtonRelease, RowPoint(G, 0));
    Application->ProcessMessages();
    G->OnEnter = nullptr;
    EXPECT_FALSE(G->Focused());
    EXPECT_EQ(G->KeyValue(), Variant(13));
}

// The type-ahead text starts anew each time the grid gets the focus: the characters typed before
// it went elsewhere are not the start of what is typed now.
TEST_F(LookupGrid, TheFocusComingBackStartsTheTypedTextAnew) {
    Bind();
    G->SetTabStop(true);
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 210, 100, 21);
    Application->ProcessMessages();
    G->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    G->ProcessSearchKey(u'п');
    ASSERT_EQ(G->SearchText(), u"п"_S);
    other->SetFocus();
    Application->ProcessMessages();
    G->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    EXPECT_TRUE(G->SearchText().isEmpty());
    G->ProcessSearchKey(u'и');  // "пи" would find nothing
    EXPECT_EQ(G->KeyValue(), Variant(11));
}

// Over a list shown as a tree a press on a node's expand sign opens or shuts the node, as in the
// data grid, and chooses nothing; in the popup it does not close the popup either.
TEST_F(LookupGrid, APressOnANodesSignOpensOrShutsItAndChoosesNothing) {
    using sdelka::test::SendMouse;
    auto* tree = New<TMemTableVz>(Form);
    tree->FieldDefs()->Add(u"Id"_S, ftInteger);
    tree->FieldDefs()->Add(u"Parent"_S, ftInteger);
    tree->FieldDefs()->Add(u"Name"_S, ftString, 20);
    tree->CreateDataSet();
    // 1 ─ 2 ─ 3, and 4 beside 1.
    const int rows[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}};
    for (const auto& r : rows)
        tree->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null(), u"Группа "_S + IntToStr(r[0])});
    tree->TreeList()->SetKeyFieldName(u"Id"_S);
    tree->TreeList()->SetRefParentFieldName(u"Parent"_S);
    tree->TreeList()->SetDefaultNodeExpanded(true);
    tree->TreeList()->SetActive(true);
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(tree);
    for (const bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "in the popup" : "in a lookup grid");
        TPopupDataGridBoxVz* box = nullptr;
        TDBLookupGridVz* g = nullptr;
        if (popup) {
            box = New<TPopupDataGridBoxVz>(Form);
            box->SetListSource(src);
            box->SetKeyField(u"Id"_S);
            box->SetListField(u"Name"_S);
            box->SetRowCount(5);
            box->SetBounds(420, 420, 240, box->Height());
            box->Show();
            g = box->InnerDataGrid();
        } else {
            NewGrid();
            G->SetListSource(src);
            G->SetKeyField(u"Id"_S);
            G->SetListField(u"Name"_S);
            g = G;
        }
        Application->ProcessMessages();
        g->SetKeyValue(4);
        int closeUps = 0;
        if (auto* inner = dynamic_cast<TPopupInnerDataGridVz*>(g))
            inner->OnMouseCloseUp = [&](TObject*, bool) { ++closeUps; };
        ASSERT_EQ(g->InstantReadRecordCount(), 4);
        // The sign of the first row's node, found where a press on it is the tree's.
        const QPointF rowPoint = RowPoint(g, 0);
        int signX = -1;
        for (int x = 0; x < 60 && signX < 0; ++x)
            if (g->CellTreeElementMouseDown(x, int(rowPoint.y()), true)) signX = x;
        ASSERT_GE(signX, 0);
        SendMouse(g, QEvent::MouseButtonPress, QPointF(signX, rowPoint.y()));
        SendMouse(g, QEvent::MouseButtonRelease, QPointF(signX, rowPoint.y()));
        Application->ProcessMessages();
        EXPECT_EQ(g->InstantReadRecordCount(), 2) << "the node shut";
        EXPECT_EQ(g->KeyValue(), Variant(4));
        EXPECT_EQ(closeUps, 0);
        if (box) box->Free();
        tree->TreeList()->FullExpand();
    }
}

// Titles of several levels are taller: switched on, the grid grows so as still to show its rows
// whole, and shrinks back when they are switched off.
TEST_F(LookupGrid, MultiLevelTitlesKeepTheRowsShown) {
    Bind();
    G->SetShowTitles(true);
    G->SetRowCount(5);
    Workers->FieldByName(u"Fio"_S)->SetDisplayLabel(u"Работник|ФИО"_S);
    Workers->FieldByName(u"Tab"_S)->SetDisplayLabel(u"Работник|Таб. номер"_S);
    Application->ProcessMessages();
    const int oneLevel = G->Height();
    ASSERT_EQ(oneLevel, G->CalcAutoHeightForRowCount(5));
    const int oneTitle = G->TitleHeightNow();
    G->SetUseMultiTitle(true);
    Application->ProcessMessages();
    ASSERT_GT(G->TitleHeightNow(), oneTitle);
    EXPECT_EQ(G->RowCount(), 5);
    EXPECT_EQ(G->Height(), G->CalcAutoHeightForRowCount(5));
    EXPECT_EQ(G->Height() - oneLevel, G->TitleHeightNow() - oneTitle);
    G->SetUseMultiTitle(false);
    Application->ProcessMessages();
    EXPECT_EQ(G->Height(), oneLevel);
}

// A lookup grid set up before its window exists (as a form builds its controls) shows the rows it
// was asked for once the window's borders and the titles' height are known.
TEST_F(LookupGrid, TheRowsAskedForBeforeTheWindowAreTheRowsShown) {
    auto* g = New<TDBLookupGridVz>(Form);
    g->SetListSource(ListSrc);
    g->SetKeyField(u"Id"_S);
    g->SetListField(u"Fio"_S);
    g->Font()->SetSize(14);
    g->SetShowTitles(true);
    g->SetRowCount(5);
    g->SetParent(Form);
    Application->ProcessMessages();
    ASSERT_TRUE(g->HandleAllocated());
    EXPECT_EQ(g->RowCount(), 5);
    EXPECT_EQ(g->Height(), g->CalcAutoHeightForRowCount(5));
}

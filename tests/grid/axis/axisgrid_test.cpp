// The data-aware axis grid on a form, over an in-memory dataset: rebuilding bars and the field map,
// the layout locks and the deferred layout, removal of fields and sources, drawing, hints, fonts,
// editing and writing back, place boxes and link hot-tracking.
#include "testaxisgrid.h"

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisgridlinesvz.h"
#include "grid/axis/controlbordervz.h"
#include "grid/axis/axisgridcursorsvz.h"
#include "platform/gui/cursors.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/gridaxisvz.h"
#include "grid/base/specrowvz.h"
#include "grid/core/dynvarsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/hints.h"
#include "grid/core/uitextsvz.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/menus.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/themes.h"
#include "platform/rtl/streams.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <QCursor>
#include <functional>
#include <utility>
#include <QPixmap>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {

using namespace sdelka::test;

class AxisGrid : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 560, 300);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->CreateDataSet();
        T->FieldByName(u"Kind"_S)->SetVisible(false);
        T->AppendRecord({Variant(1), Variant(u"Болт"_S), Variant(1.5), Variant(u"1"_S)});
        T->AppendRecord({Variant(2), Variant(u"Гайка"_S), Null(), Variant(u"2"_S)});
        T->AppendRecord({Variant(3), Variant(u"Шайба"_S), Variant(0.25), Variant(u"7"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 560, 300);
        G->SetParent(Form);
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Show() {
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    std::vector<String> BarFields() {
        std::vector<String> r;
        for (int i = 0; i < G->AxisBars()->Count(); ++i) r.push_back(G->AxisBars()->AxisBar(i)->FieldName());
        return r;
    }
    QImage Grab() {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    }
    // The whole window, its frame too.
    QImage GrabWindow() {
        G->Invalidate();
        return sdelka::test::GrabWindow(G);
    }
    // A table of one picture field holding one record: a W x H bitmap of colour C.
    static TOwned<TMemTableVz> PictureTable(TColor C, int W, int H) {
        TOwned<TMemTableVz> pics = NewOwned<TMemTableVz>(nullptr);
        pics->FieldDefs()->Add(u"Pic"_S, ftGraphic);
        pics->CreateDataSet();
        TBitmap bmp;
        bmp.SetSize(W, H);
        bmp.Canvas()->Brush()->SetColor(C);
        bmp.Canvas()->FillRect(TRect(0, 0, W, H));
        TMemoryStream bytes;
        bmp.SaveToStream(&bytes);
        const auto* p = static_cast<const Byte*>(bytes.Memory());
        pics->Append();
        pics->FieldByName(u"Pic"_S)->SetAsBytes(TBytes(p, p + bytes.Size()));
        pics->Post();
        return pics;
    }
    static void Save(const QImage& Img, const char* Name) {
        QString dir = QDir::temp().filePath(QStringLiteral("sdelka-axisgrid"));
        QDir().mkpath(dir);
        Img.save(dir + QLatin1Char('/') + QLatin1String(Name));
    }
    static QRgb Rgb(TColor C) {
        COLORREF c = ColorToRGB(C);
        return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
};

// ---- layout and binding ------------------------------------------------------------------------

TEST_F(AxisGrid, DefaultBarsFollowTheVisibleFieldsAndAnEmptyDataSetShowsOneEmptyBar) {
    G->SetDataSource(Src);
    EXPECT_EQ(BarFields(), (std::vector<String>{u"ID"_S, u"Name"_S, u"Price"_S}));
    EXPECT_FALSE(G->AxisBars()->AxisBar(0)->Stored());
    T->FieldByName(u"Name"_S)->SetVisible(false);
    EXPECT_EQ(BarFields(), (std::vector<String>{u"ID"_S, u"Price"_S}));
    for (int i = 0; i < T->FieldCount(); ++i) T->Fields()->Fields(i)->SetVisible(false);
    ASSERT_EQ(G->AxisBars()->Count(), 1);
    EXPECT_EQ(G->AxisBars()->AxisBar(0)->Field(), nullptr);
}

// The visible bars, in order: a hidden bar leaves the list at the next layout, a deleted one at
// once (the list never points at a bar that is gone).
TEST_F(AxisGrid, TheVisibleBarsListFollowsLayoutsAndDeletedBars) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    auto names = [&] {
        std::vector<String> r;
        for (TAxisBarVz* b : G->VisibleAxisBars()) r.push_back(b->FieldName());
        return r;
    };
    EXPECT_EQ(names(), (std::vector<String>{u"ID"_S, u"Name"_S, u"Price"_S, u"Kind"_S}));
    G->FindFieldColumn(u"Name"_S)->SetVisible(false);
    EXPECT_EQ(names(), (std::vector<String>{u"ID"_S, u"Price"_S, u"Kind"_S}));
    G->AxisBars()->BeginUpdate();
    G->FindFieldColumn(u"Price"_S)->Free();
    EXPECT_EQ(names(), (std::vector<String>{u"ID"_S, u"Kind"_S}));
    G->AxisBars()->EndUpdate();
    G->AxisBars()->AxisBar(0)->SetIndex(2);
    EXPECT_EQ(names(), (std::vector<String>{u"Kind"_S, u"ID"_S}));
}

TEST_F(AxisGrid, ClosingKeepsOneEmptyDefaultBarButEveryStoredBar) {
    G->SetDataSource(Src);
    T->Close();
    ASSERT_EQ(G->AxisBars()->Count(), 1);
    EXPECT_TRUE(G->AxisBars()->AxisBar(0)->FieldName().isEmpty());
    T->Open();
    G->AxisBars()->AddAllBars(true);
    ASSERT_EQ(G->AxisBars()->Count(), 4);
    T->Close();
    ASSERT_EQ(G->AxisBars()->Count(), 4);
    EXPECT_EQ(G->AxisBars()->AxisBar(1)->Field(), nullptr);  // automatic fields are gone with the close
    EXPECT_EQ(G->AxisBars()->AxisBar(1)->FieldName(), u"Name"_S);
}

TEST_F(AxisGrid, StoredBarsKeepTheirOrderAndAMissingFieldLeavesAHole) {
    G->SetDataSource(Src);
    G->AxisBars()->Clear();
    for (auto n : {u"Price"_S, u"Nope"_S, u"ID"_S}) {
        TAxisBarVz* b = G->AxisBars()->Add();
        b->SetFieldName(n);
    }
    EXPECT_EQ(BarFields(), (std::vector<String>{u"Price"_S, u"Nope"_S, u"ID"_S}));
    ASSERT_EQ(G->FieldCount(), 3);
    EXPECT_EQ(G->Fields(0), T->FieldByName(u"Price"_S));
    EXPECT_EQ(G->Fields(1), nullptr);
    EXPECT_FALSE(G->ValidFieldIndex(1));
    EXPECT_EQ(G->Fields(2), T->FieldByName(u"ID"_S));
}

TEST_F(AxisGrid, ANonStoredBarBeforeAStoredOneGoesWithEveryNonStoredBar) {
    G->SetDataSource(Src);
    G->BeginLayout();
    G->AxisBars()->Clear();
    TAxisBarVz* a = G->AxisBars()->Add();
    a->SetFieldName(u"ID"_S);
    TAxisBarVz* tail = G->AxisBars()->Add();
    tail->SetStored(false);
    G->EndLayout();
    EXPECT_EQ(G->AxisBars()->Count(), 2);  // a non-stored bar after stored ones stays
    G->BeginLayout();
    G->AxisBars()->AxisBar(1)->TCollectionItem::SetIndex(0);
    G->EndLayout();
    EXPECT_EQ(BarFields(), (std::vector<String>{u"ID"_S}));
}

// A layout the data set asks for can make the data set ask for another (a field shown from inside
// it): the outer layout goes on as one the data set asked for, and the flag is down after both.
TEST_F(AxisGrid, ALayoutFromTheDataSetStaysOneAfterANestedLayoutFromIt) {
    G->SetDataSource(Src);
    std::vector<bool> seen;
    int depth = 0;
    G->OnLayout = [&] {
        if (!G->LayoutFromDataset() || depth > 0) return;
        ++depth;
        T->FieldByName(u"Kind"_S)->SetVisible(true);
        --depth;
        seen.push_back(G->LayoutFromDataset());
    };
    T->FieldByName(u"Price"_S)->SetVisible(false);
    G->OnLayout = nullptr;
    ASSERT_FALSE(seen.empty());
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_FALSE(G->LayoutFromDataset());
    EXPECT_EQ(BarFields(), (std::vector<String>{u"ID"_S, u"Name"_S, u"Kind"_S}));
}

TEST_F(AxisGrid, LayoutChangesInsideAnUpdateRebuildOnceAtTheEnd) {
    G->SetDataSource(Src);
    const int before = G->Layouts;
    G->BeginUpdate();
    G->LayoutChanged();
    G->LayoutChanged();
    EXPECT_EQ(G->Layouts, before);
    G->EndUpdate();
    EXPECT_EQ(G->Layouts, before + 1);
    G->EndLayout();  // without a BeginLayout: nothing
    EXPECT_EQ(G->Layouts, before + 1);
    EXPECT_EQ(G->LayoutLock(), 0);
}

// The grid-line settings of a bare data-aware grid: the defaults and the scheme belong to the grid
// that derives them, so they say so; set values are kept, copied, and the row lines relayout while
// the column lines and colours only repaint.
TEST_F(AxisGrid, GridLineSettingsKeepWhatIsSetAndAskTheDerivingGridForTheRest) {
    G->SetDataSource(Src);
    auto* lp = dynamic_cast<TDBAxisGridLineParamsVz*>(G->GridLineColors());
    ASSERT_NE(lp, nullptr);
    auto message = [](const std::function<void()>& F) {
        try {
            F();
        } catch (const Exception& E) {
            return E.Message();
        }
        return String();
    };
    EXPECT_EQ(message([&] { lp->DataHorzLines(); }), u"Realize DefaultDataHorzLines in an inherited class"_S);
    EXPECT_EQ(message([&] { lp->DataVertLines(); }), u"Realize DefaultDataVertLines in an inherited class"_S);
    EXPECT_EQ(message([&] { lp->TDBAxisGridLineParamsVz::GetActualColorScheme(); }),
              u"Realize GetActualColorScheme in an inherited class"_S);
    EXPECT_EQ(lp->VertEmptySpaceStyle(), dessGradiendVz);
    EXPECT_EQ(lp->DataBoundaryColor(), clDefault);

    int layouts = G->Layouts;
    lp->SetDataHorzLines(false);
    EXPECT_TRUE(lp->DataHorzLinesStored());
    EXPECT_FALSE(lp->DataHorzLines());
    EXPECT_EQ(G->Layouts, layouts + 1);
    lp->SetDataHorzLines(false);  // stored and equal: nothing
    EXPECT_EQ(G->Layouts, layouts + 1);
    layouts = G->Layouts;
    lp->SetDataVertLines(false);
    lp->SetColorScheme(glcsFlatVz);
    lp->SetGridBoundaries(true);
    lp->SetVertEmptySpaceStyle(dessNonVz);
    EXPECT_EQ(G->Layouts, layouts);
    EXPECT_FALSE(lp->DataVertLines());

    TOwned<TTestAxisGridVz> other = NewOwned<TTestAxisGridVz>(nullptr);
    auto* olp = static_cast<TDBAxisGridLineParamsVz*>(other->GridLineColors());
    olp->Assign(lp);
    EXPECT_FALSE(olp->DataHorzLines());
    EXPECT_FALSE(olp->DataVertLines());
    EXPECT_EQ(olp->ColorScheme(), glcsFlatVz);
    EXPECT_TRUE(olp->GridBoundaries());
    EXPECT_EQ(olp->VertEmptySpaceStyle(), dessNonVz);

    // The data area's boundary: the dark colour over data lines of one colour, the darker one over
    // two, its own colour once set.
    struct Case {
        TColor Vert, Horz, Own, Expected;
    };
    for (const Case& c : {Case{clRed, clRed, clDefault, lp->GetDarkColor()}, Case{clRed, clNavy, clDefault, clNavy},
                          Case{clNavy, clRed, clDefault, clNavy}, Case{clRed, clNavy, clLime, clLime}}) {
        lp->SetDataVertColor(c.Vert);
        lp->SetDataHorzColor(c.Horz);
        lp->SetDataBoundaryColor(c.Own);
        EXPECT_EQ(lp->GetDataBoundaryColor(), c.Expected) << c.Vert << " " << c.Horz << " " << c.Own;
    }
}

// The grid's line scheme colours its lines: unless set, the dark lines are grey when flat,
// blue-grey when themed, black in the classic look (the 3-D dark shadow with themes on); the bright
// lines are the button face for the themed scheme with themes on. A style of the program's own
// gives both from the cells of the scheme's look. A colour set stands whatever the scheme.
TEST_F(AxisGrid, TheLineSchemeColoursTheDarkAndBrightLines) {
    auto* lp = dynamic_cast<TTestAxisGridLineParamsVz*>(G->GridLineColors());
    ASSERT_NE(lp, nullptr);
    const TColor bright = clSilver;  // the grid's own bright lines on its window colour
    const TColor blueGrey = static_cast<TColor>(0xB8C7CB);
    struct Case {
        TGridLinesColorSchemeVz Scheme;
        bool Themes;
        TColor Dark, Bright;
    };
    for (const Case& c : {Case{glcsClassicVz, false, clBlack, bright}, Case{glcsClassicVz, true, cl3DDkShadow, bright},
                          Case{glcsFlatVz, false, clGray, bright}, Case{glcsFlatVz, true, clGray, bright},
                          Case{glcsThemedVz, false, blueGrey, bright}, Case{glcsThemedVz, true, blueGrey, clBtnFace}}) {
        SCOPED_TRACE(int(c.Scheme) * 2 + int(c.Themes));
        lp->Scheme = c.Scheme;
        StyleServices()->SetEnabled(c.Themes);
        EXPECT_EQ(lp->GetDarkColor(), c.Dark);
        EXPECT_EQ(lp->GetBrightColor(), c.Bright);
        lp->SetDarkColor(clRed);
        lp->SetBrightColor(clLime);
        EXPECT_EQ(lp->GetDarkColor(), clRed);
        EXPECT_EQ(lp->GetBrightColor(), clLime);
        lp->SetDarkColor(clDefault);
        lp->SetBrightColor(clDefault);
        StyleServices()->SetEnabled(false);
    }

    auto style = std::make_shared<TCustomStyle>();
    style->SetElementColor(tgClassicFixedCellNormal, ecBorderColor, clMaroon);
    style->SetElementColor(tgClassicCellNormal, ecBorderColor, clOlive);
    style->SetElementColor(tgGradientFixedCellNormal, ecBorderColor, clNavy);
    style->SetElementColor(tgGradientCellNormal, ecBorderColor, clTeal);
    StyleServices()->SetCustomStyle(style);
    lp->Scheme = glcsClassicVz;
    const TColor classicDark = lp->GetDarkColor(), classicBright = lp->GetBrightColor();
    lp->Scheme = glcsFlatVz;
    const TColor flatDark = lp->GetDarkColor(), flatBright = lp->GetBrightColor();
    StyleServices()->SetCustomStyle(nullptr);
    EXPECT_EQ(classicDark, clMaroon);
    EXPECT_EQ(classicBright, clOlive);
    EXPECT_EQ(flatDark, clNavy);
    EXPECT_EQ(flatBright, clTeal);
}

TEST_F(AxisGrid, ALayoutThatFailsStillReleasesEveryLock) {
    G->SetDataSource(Src);
    G->BeginLayout();
    G->FailLayout = true;
    EXPECT_THROW(G->EndLayout(), Exception);
    G->FailLayout = false;
    EXPECT_EQ(G->LayoutLock(), 0);
    EXPECT_EQ(G->UpdateLock(), 0);
    EXPECT_EQ(G->AxisBars()->UpdateCount(), 0);
}

TEST_F(AxisGrid, DeferredLayoutPostsOneMessageAndRebuildsWhenTheLoopRuns) {
    G->SetDataSource(Src);
    G->HandleNeeded();
    const int before = G->Layouts;
    G->DeferLayout();
    G->DeferLayout();
    TMsg m;
    EXPECT_TRUE(PeekMessage(m, G->Handle(), WM_AXISGRID_LAYOUT, WM_AXISGRID_LAYOUT, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(m, G->Handle(), WM_AXISGRID_LAYOUT, WM_AXISGRID_LAYOUT, PM_NOREMOVE));
    G->DeferLayout();
    Application->ProcessMessages();
    EXPECT_EQ(G->Layouts, before + 1);
}

TEST_F(AxisGrid, FreeingABoundFieldUnbindsAndFreeingTheSourceDetachesIt) {
    T->Close();
    for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T);
    T->Open();
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TField* price = T->FieldByName(u"Price"_S);
    EXPECT_EQ(G->AxisBars()->AxisBar(2)->Field(), price);
    T->Close();
    price->Free();
    Application->ProcessMessages();
    EXPECT_EQ(G->AxisBars()->AxisBar(2)->Field(), nullptr);
    Src->Free();
    Src = nullptr;
    EXPECT_EQ(G->DataSource(), nullptr);
}

TEST_F(AxisGrid, FieldLookupsByNameIgnoreCaseAndAMissingOneRaisesTheLibraryText) {
    G->SetDataSource(Src);
    EXPECT_EQ(G->FindFieldColumn(u"price"_S), G->AxisBars()->AxisBar(2));
    try {
        G->GetFieldAxisBars(u"Цена"_S);
        FAIL();
    } catch (const EInvalidGridOperationVz& E) {
        EXPECT_EQ(E.Message(), u"Имя поля 'Цена' не найдено"_S);
    }
}

// ---- drawing -----------------------------------------------------------------------------------

TEST_F(AxisGrid, CellsShowTheBarsTextsAndTheCurrentCellIsHighlightedOnlyWithFocus) {
    G->SetDataSource(Src);
    G->SetOptions(G->Options() - TGridOptionsVz{goAlwaysShowEditorVz});
    G->AxisBars()->AddAllBars(true);
    G->AxisBars()->AxisBar(2)->SetDisplayFormat(u"0.00"_S);
    TAxisBarVz* kind = G->AxisBars()->AxisBar(3);
    kind->SetCheckboxes(true);
    kind->KeyList()->Add(u"1"_S);
    kind->KeyList()->Add(u"2"_S);
    Show();
    G->SetCol(2);
    const QImage img = Grab();
    Save(img, "cells.png");
    const TRect cur = G->CellRect(2, 1);
    EXPECT_EQ(img.pixel(cur.Left + 2, cur.Bottom - 3), Rgb(clHighlight));
    const TRect other = G->CellRect(2, 2);
    EXPECT_EQ(img.pixel(other.Left + 2, other.Bottom - 3), Rgb(clWindow));
    EXPECT_EQ(G->AxisBars()->AxisBar(2)->DisplayText(), u"1,50"_S);
    // Kind 1 is checked, 7 is in neither key: grayed, drawn unlike the checked box.
    const TRect c1 = G->CellRect(4, 1), c3 = G->CellRect(4, 3);
    EXPECT_NE(img.copy(c1.Left, c1.Top, c1.Width(), c1.Height()), img.copy(c3.Left, c3.Top, c3.Width(), c3.Height()));
    T->Last();
    EXPECT_EQ(kind->CheckboxState(), cbGrayed);
}

TEST_F(AxisGrid, APictureIsFittedIntoItsCellKeepingItsProportionsAndABadOneIsShownAsText) {
    TOwned<TMemTableVz> pics = PictureTable(clRed, 64, 64);
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(pics.get());
    G->SetDrawGraphicData(true);
    G->SetDataSource(src.get());
    TAxisBarVz* bar = G->AxisBars()->AxisBar(0);
    EXPECT_EQ(bar->GetBarType(), ctGraphicData);
    EXPECT_TRUE(bar->UseInCellEditButtons());  // no text editing: its buttons would sit in the cell

    TBitmap cell;
    cell.SetSize(32, 48);
    cell.Canvas()->Brush()->SetColor(clWhite);
    G->DrawGraphicCellData(cell.Canvas(), bar, TRect(0, 0, 32, 48), clWhite, true, 1.0);
    QImage img = cell.ToImage();
    EXPECT_EQ(img.pixel(16, 7), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(16, 8), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(16, 39), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(16, 40), qRgb(255, 255, 255));

    pics->Edit();
    pics->FieldByName(u"Pic"_S)->SetAsBytes(TBytes{'t', 'e', 'x', 't', ' ', 'b', 'y', 't', 'e', 's'});
    pics->Post();
    cell.SetSize(200, 60);
    EXPECT_NO_THROW(G->DrawGraphicCellData(cell.Canvas(), bar, TRect(0, 0, 200, 60), clWhite, true, 1.0));
    EXPECT_THROW(G->LoadPictureFromBlobField(bar), EInvalidGraphic);
    G->SetDataSource(nullptr);
}

// The system menu of a bar: the editing items only where the field can change; Paste only with
// what the bar takes on the clipboard (a text for a text, a bitmap for a picture); Load and Save
// only on a picture bar, Save only with a value. A read-only grid leaves Copy (and Save).
TEST_F(AxisGrid, ABarsSystemMenuOffersWhatTheFieldAndTheClipboardAllow) {
    TOwned<TMemTableVz> pics = PictureTable(clRed, 8, 8);
    TOwned<TDataSource> picSrc = NewOwned<TDataSource>(nullptr);
    picSrc->SetDataSet(pics.get());
    auto* P = New<TTestAxisGridVz>(Form);
    P->SetParent(Form);
    P->SetDrawGraphicData(true);
    P->SetDataSource(picSrc.get());
    TAxisBarVz* picture = P->AxisBars()->AxisBar(0);
    ASSERT_EQ(picture->GetBarType(), ctGraphicData);

    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* price = G->FindFieldColumn(u"Price"_S);
    auto captions = [&](TAxisBarVz* Bar) {
        std::vector<String> r;
        TPopupMenu* m = Bar->GetSystemPopupMenu();
        for (int i = 0; i < m->Items()->Count(); ++i) r.push_back(m->Items()->Items(i)->Caption());
        return r;
    };
    const String cut = u"Cut"_S, copy = u"Copy"_S, paste = u"Paste"_S, del = u"Delete"_S, line = u"-"_S;
    const String load = u"Load..."_S, save = u"Save..."_S;
    TBitmap bmp;
    bmp.SetSize(4, 4);
    auto putText = [] { Clipboard()->SetAsText(u"x"_S); };
    auto putPicture = [&] { Clipboard()->Assign(&bmp); };
    auto writable = [&] {
        G->SetReadOnly(false);
        P->SetReadOnly(false);
    };
    auto readOnly = [&] {
        G->SetReadOnly(true);
        P->SetReadOnly(true);
    };
    struct Case {
        const char* Name;
        std::function<void()> Clip, Grids;
        TAxisBarVz* Bar;
        std::vector<String> Items;
    } cases[] = {
        {"text, a text", putText, writable, price, {cut, copy, paste, del}},
        {"text, a picture alone", putPicture, writable, price, {cut, copy, del}},
        {"text, read-only", putText, readOnly, price, {copy}},
        {"picture, a text", putText, writable, picture, {cut, copy, del, line, load, save}},
        {"picture, a picture", putPicture, writable, picture, {cut, copy, paste, del, line, load, save}},
        {"picture, read-only", putPicture, readOnly, picture, {copy, line, save}},
    };
    for (const Case& c : cases) {
        c.Clip();
        c.Grids();
        EXPECT_EQ(captions(c.Bar), c.Items) << c.Name;
    }
    writable();
    T->Next();  // a null price
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopInsertVz});
    EXPECT_EQ(captions(price), (std::vector<String>{copy}));
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopInsertVz, alopUpdateVz, alopDeleteVz, alopAppendVz});
    T->First();

    // A paste into a text bar with only a picture on the clipboard writes nothing and leaves the
    // record as it was.
    putPicture();
    const Variant before = T->FieldByName(u"Price"_S)->AsVariant();
    price->PasteValueFromClipboard();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsVariant(), before);

    // Copy from the menu puts the cell's edit text on the clipboard.
    TPopupMenu* m = price->GetSystemPopupMenu();
    m->Items()->Items(1)->Click();
    EXPECT_EQ(Clipboard()->AsText(), price->EditText());
    P->SetDataSource(nullptr);
}

// A bar that shows a text for a key takes a pasted text as typing does: the key of the item or of
// the list record that shows the text is written, so what was copied from one cell pastes into
// another as the same value. A text that names no item or record is refused: the key stays and
// the record is not put into edit mode.
TEST_F(AxisGrid, AKeyPickListOrLookupBarPastesTheKeyOfThePastedText) {
    TOwned<TMemTableVz> kinds = NewOwned<TMemTableVz>(nullptr);
    kinds->FieldDefs()->Add(u"Code"_S, ftString, 5);
    kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    kinds->CreateDataSet();
    kinds->AppendRecord({Variant(u"1"_S), Variant(u"Резка"_S)});
    kinds->AppendRecord({Variant(u"2"_S), Variant(u"Сварка"_S)});
    kinds->First();
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* kind = G->FindFieldColumn(u"Kind"_S);
    ASSERT_TRUE(kind);
    TField* key = T->FieldByName(u"Kind"_S);
    struct Case {
        const char* Name;
        std::function<void()> Setup;
        TAxisBarVzType Type;
    } cases[] = {
        {"key pick list",
         [&] {
             kind->KeyList()->Add(u"1"_S);
             kind->KeyList()->Add(u"2"_S);
             kind->PickList()->Add(u"Резка"_S);
             kind->PickList()->Add(u"Сварка"_S);
         },
         ctKeyPickList},
        {"lookup",
         [&] {
             kind->SetKeyList(nullptr);
             kind->SetPickList(nullptr);
             kind->LookupParams()->SetKeyFieldNames(u"Kind"_S);
             kind->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
             kind->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
             kind->LookupParams()->SetLookupDataSet(kinds.get());
         },
         ctLookupField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Setup();
        ASSERT_EQ(kind->GetBarType(), c.Type);
        T->First();  // kind 1
        kind->CopyValueToClipboard();
        EXPECT_EQ(Clipboard()->AsText(), u"Резка"_S);
        T->Next();  // kind 2
        kind->PasteValueFromClipboard();
        EXPECT_EQ(key->AsString(), u"1"_S);
        T->Post();
        T->Edit();
        key->SetAsString(u"2"_S);
        T->Post();
        Clipboard()->SetAsText(u"Покраска"_S);
        kind->PasteValueFromClipboard();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(key->AsString(), u"2"_S);
    }
    kind->LookupParams()->SetLookupDataSet(nullptr);
}

// A picture bar copies its picture and pastes only a bitmap: a text on the clipboard leaves the
// picture as it was (it is no picture). The picture its ellipsis' editor accepts is written.
TEST_F(AxisGrid, APictureBarTakesOnlyPicturesFromTheClipboardAndItsPictureEditor) {
    TOwned<TMemTableVz> pics = PictureTable(clRed, 8, 8);
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(pics.get());
    G->SetDrawGraphicData(true);
    G->SetDataSource(src.get());
    TAxisBarVz* bar = G->AxisBars()->AxisBar(0);
    ASSERT_EQ(bar->GetBarType(), ctGraphicData);
    const TBytes before = pics->FieldByName(u"Pic"_S)->AsBytes();

    Clipboard()->SetAsText(u"not a picture"_S);
    bar->PasteValueFromClipboard();
    EXPECT_EQ(pics->FieldByName(u"Pic"_S)->AsBytes(), before);

    bar->CopyValueToClipboard();
    ASSERT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    TBitmap blue;
    blue.SetSize(6, 3);
    blue.Canvas()->Brush()->SetColor(clBlue);
    blue.Canvas()->FillRect(TRect(0, 0, 6, 3));
    Clipboard()->Assign(&blue);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_FALSE(bar->CanModify(false));  // its text cannot be edited, its picture can be replaced
    bar->PasteValueFromClipboard();
    EXPECT_EQ(pics->State(), dsEdit);
    pics->Post();
    TOwned<TPicture> now = G->LoadPictureFromBlobField(bar);
    ASSERT_TRUE(now->Graphic());
    EXPECT_EQ(now->Width(), 6);
    EXPECT_EQ(now->Height(), 3);
    // The bar reads its picture through its grid; a bar of no grid has none.
    now = bar->GetPictureFromBlobField();
    ASSERT_TRUE(now && now->Graphic());
    EXPECT_EQ(now->Width(), 6);
    {
        auto loose = NewOwned<TGridAxisBarsVz>(nullptr, TAxisBarVz::StaticClass());
        EXPECT_EQ(static_cast<TAxisBarVz*>(loose->Add())->GetPictureFromBlobField(), nullptr);
    }

    // Without a picture editor installed the ellipsis is not handled here and the picture stays.
    bar->EditButton()->SetStyle(ebsEllipsisVz);
    EditPictureRoutine() = nullptr;
    bool handled = false;
    G->EditButtonDefaultAction(bar, bar->EditButton(), nullptr, false, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(pics->State(), dsBrowse);

    // The ellipsis' picture editor: what it accepts goes into the field.
    EditPictureRoutine() = [](TPicture* Picture) {
        TBitmap five;
        five.SetSize(5, 5);
        Picture->Assign(&five);
        return true;
    };
    G->EditButtonDefaultAction(bar, bar->EditButton(), nullptr, false, handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(pics->State(), dsEdit);
    pics->Post();
    now = G->LoadPictureFromBlobField(bar);
    EXPECT_EQ(now->Width(), 5);
    G->SetDataSource(nullptr);
}

// A damaged picture file chosen through the bar's "Load...", or a pasted picture, a picture
// editor's result or a memo text the field refuses, leaves the record as it was: the edit begun for
// it is taken back and nothing is left pending, so the record is not written with the cell's text
// later.
TEST_F(AxisGrid, ABarsOwnWriteThatFailsTakesBackTheEditItBegan) {
    TOwned<TMemTableVz> pics = PictureTable(clRed, 8, 8);
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(pics.get());
    G->SetDrawGraphicData(true);
    G->SetDataSource(src.get());
    Show();
    TAxisBarVz* bar = G->AxisBars()->AxisBar(0);
    ASSERT_EQ(bar->GetBarType(), ctGraphicData);
    const TBytes before = pics->FieldByName(u"Pic"_S)->AsBytes();
    const QString damaged = QDir::temp().filePath(QStringLiteral("sdelka-axisgrid-damaged.bmp"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BMgarbage, not a bitmap at all");
    }
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    TBitmap blue;
    blue.SetSize(6, 3);
    struct Case {
        const char* Name;
        std::function<void()> Run;
    } cases[] = {
        {"a damaged file",
         [&] {
             resp.AnswerDialog([&](TCommonDialog* D) {
                 static_cast<TOpenDialog*>(D)->SetFileName(damaged);
                 return true;
             });
             bar->LoadFromFileDialog();
         }},
        {"a refused paste",
         [&] {
             Clipboard()->Assign(&blue);
             pics->FieldByName(u"Pic"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Снимок не принят"_S); };
             bar->PasteValueFromClipboard();
         }},
        {"a refused picture from the picture editor",
         [&] {
             bar->EditButton()->SetStyle(ebsEllipsisVz);
             EditPictureRoutine() = [&](TPicture* Picture) {
                 Picture->Assign(&blue);
                 return true;
             };
             pics->FieldByName(u"Pic"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Снимок не принят"_S); };
             bool handled = false;
             G->EditButtonDefaultAction(bar, bar->EditButton(), nullptr, false, handled);
         }},
    };
    for (const Case& c : cases)
        for (const bool userEdit : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (userEdit ? " in the user's edit" : ""));
            pics->First();
            ASSERT_EQ(pics->State(), dsBrowse);
            if (userEdit) pics->Edit();
            EXPECT_ANY_THROW(c.Run());
            pics->FieldByName(u"Pic"_S)->OnValidate = nullptr;
            // The user's own edit stays; one begun for the write is taken back.
            EXPECT_EQ(pics->State(), userEdit ? dsEdit : dsBrowse);
            EXPECT_FALSE(G->DataLink()->Modified());
            if (pics->State() != dsBrowse) pics->Post();
            EXPECT_EQ(pics->FieldByName(u"Pic"_S)->AsBytes(), before);
        }
    EditPictureRoutine() = nullptr;
    QFile::remove(damaged);

    // A memo text the field refuses, written without the cell's editor, the same way.
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    ASSERT_NE(name, nullptr);
    name->SetButtonStyle(cbsEllipsis);
    EditMemoRoutine() = [](String& Text, const TRect&, bool) {
        Text = u"Болт М8"_S;
        return true;
    };
    T->FieldByName(u"Name"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Имя не принято"_S); };
    T->First();
    bool handled = false;
    EXPECT_ANY_THROW(G->EditButtonDefaultAction(name, name->EditButton(), nullptr, false, handled));
    T->FieldByName(u"Name"_S)->OnValidate = nullptr;
    EditMemoRoutine() = nullptr;
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_FALSE(G->DataLink()->Modified());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    G->SetDataSource(nullptr);
}

TEST_F(AxisGrid, ScalingScalesABarsOwnFontByItsOwnSize) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    G->Font()->SetSize(8);
    TAxisBarVz* b = G->AxisBars()->AxisBar(0);
    b->Font()->SetSize(12);
    TAxisBarVz* follower = G->AxisBars()->AxisBar(1);
    b->Title()->Font()->SetSize(10);  // a title font of its own scales too
    G->ChangeScale(2, 1);
    EXPECT_EQ(b->Font()->Size(), 24);
    EXPECT_EQ(G->Font()->Size(), 16);
    EXPECT_EQ(follower->Font()->Size(), 16);
    EXPECT_EQ(b->Title()->Font()->Size(), 20);
    EXPECT_EQ(follower->Title()->Font()->Size(), 16);  // follows the bar's font
}

TEST_F(AxisGrid, FlatGridsSpaceLinesMoreTightly) {
    EXPECT_EQ(G->Interlinear(), 4);
    G->SetFlat(true);
    EXPECT_EQ(G->Interlinear(), 2);
}

// The frame around the cells, over the border's options: with its extended drawing off a grid of
// the single border style has the client edge (two pixels of the system's sunken edge); with it on
// (by default a flat grid's when it is 3D, coloured or not on every edge) each named edge takes one
// pixel, a sunken outer edge for the default colour (one-coloured without 3D) or a line in the
// colour. The client area is what is left, and cells keep their client coordinates.
TEST_F(AxisGrid, TheFrameFollowsTheBordersOptions) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    const TRect cell = G->CellRect(1, 1);
    auto sys = [](int Index) { return QColor(ColorToQColor(static_cast<TColor>(GetSysColor(Index)))).rgb() & 0xFFFFFF; };
    const QRgb shadow = sys(COLOR_BTNSHADOW), dark = sys(COLOR_3DDKSHADOW), light = sys(COLOR_3DLIGHT),
               highlight = sys(COLOR_BTNHIGHLIGHT), frame = sys(COLOR_WINDOWFRAME), red = qRgb(255, 0, 0) & 0xFFFFFF;
    const TEdgeBorders all{ebLeft, ebTop, ebRight, ebBottom};
    const QRgb none = 0x1000000;  // a client pixel: not checked
    struct Case {
        const char* Name;
        bool Flat, Ctl3D;
        TColor Color;
        TEdgeBorders Edges;
        int Stored;  // -1: ExtendedDraw not stored; 0 or 1: stored so
        TFormBorderStyle Style;
        TRect Frame;        // the widths on the left, top, right and bottom
        QRgb Left[2], Top[2], Right[2], Bottom[2];  // the outer pixel of each side, then the next
    };
    const Case cases[] = {
        {"raised", false, true, clDefault, all, -1, bsSingle, {2, 2, 2, 2},
         {shadow, dark}, {shadow, dark}, {highlight, light}, {highlight, light}},
        {"flat 3D", true, true, clDefault, all, -1, bsSingle, {1, 1, 1, 1},
         {shadow, none}, {shadow, none}, {highlight, none}, {highlight, none}},
        {"flat without 3D", true, false, clDefault, all, -1, bsSingle, {2, 2, 2, 2},
         {shadow, dark}, {shadow, dark}, {highlight, light}, {highlight, light}},
        {"flat without 3D, drawn", true, false, clDefault, all, 1, bsSingle, {1, 1, 1, 1},
         {frame, none}, {frame, none}, {frame, none}, {frame, none}},
        {"red on the left and top", true, true, clRed, TEdgeBorders{ebLeft, ebTop}, -1, bsSingle, {1, 1, 0, 0},
         {red, none}, {red, none}, {none, none}, {none, none}},
        {"raised, drawn, bottom only", false, true, clDefault, TEdgeBorders{ebBottom}, 1, bsSingle, {0, 0, 0, 1},
         {none, none}, {none, none}, {none, none}, {highlight, none}},
        {"flat, not drawn", true, true, clRed, all, 0, bsSingle, {2, 2, 2, 2},
         {shadow, dark}, {shadow, dark}, {highlight, light}, {highlight, light}},
        {"no border style", false, true, clDefault, all, -1, bsNone, {0, 0, 0, 0},
         {none, none}, {none, none}, {none, none}, {none, none}},
        {"flat, no border style", true, true, clRed, all, -1, bsNone, {0, 0, 0, 0},
         {none, none}, {none, none}, {none, none}, {none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        G->SetBorderStyle(c.Style);
        G->SetFlat(c.Flat);
        G->Border()->SetCtl3D(c.Ctl3D);
        G->Border()->SetColor(c.Color);
        G->Border()->SetEdgeBorders(c.Edges);
        if (c.Stored < 0) G->Border()->SetExtendedDrawStored(false);
        else G->Border()->SetExtendedDraw(c.Stored == 1);
        Application->ProcessMessages();
        const TRect& f = c.Frame;
        EXPECT_EQ(G->ClientEdge(), f.Left == 2);
        EXPECT_EQ(G->ClientRect(), TRect(0, 0, 560 - f.Left - f.Right, 300 - f.Top - f.Bottom));
        EXPECT_EQ(G->ClientToScreen(TPoint(0, 0)),
                  TPoint::FromQPoint(G->Handle()->mapToGlobal(QPoint(f.Left, f.Top))));
        EXPECT_EQ(G->CellRect(1, 1), cell);
        const QImage img = GrabWindow();
        ASSERT_EQ(img.size(), QSize(560, 300));
        for (int i = 0; i < 2; ++i) {
            auto expect = [&](int X, int Y, QRgb Color) {
                if (Color != none) {
                    EXPECT_EQ(img.pixel(X, Y) & 0xFFFFFF, Color) << X << "," << Y;
                }
            };
            expect(i, 150, c.Left[i]);
            expect(280, i, c.Top[i]);
            expect(559 - i, 150, c.Right[i]);
            expect(280, 299 - i, c.Bottom[i]);
        }
    }
}

TEST_F(AxisGrid, AHintShowsOnlyForATextThatDoesNotFit) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    TDBAxisGridDataHintParamsVz p;
    const TRect r = G->CellRect(2, 1);
    G->DefaultFillDataHintShowInfo(TPoint(r.Left + 5, r.Top + 5), TGridCoord{2, 1}, G->AxisBars()->AxisBar(1), &p);
    EXPECT_TRUE(p.HintStr.isEmpty());
    G->SetColWidths(2, 20);
    TDBAxisGridDataHintParamsVz q;
    G->DefaultFillDataHintShowInfo(TPoint(r.Left + 5, r.Top + 5), TGridCoord{2, 1}, G->AxisBars()->AxisBar(1), &q);
    EXPECT_EQ(q.HintStr, u"Болт"_S);

    // A text that fits beside an edit button shown at all times: a right-aligned one ends under
    // the button and gets its hint, a left-aligned one does not.
    G->SetColWidths(2, 110);
    TAxisBarVz* name = G->AxisBars()->AxisBar(1);
    name->SetAlwaysShowEditButton(true);
    name->EditButtons()->Add()->SetWidth(20);
    ASSERT_GT(name->EditButtonsWidth(), 2);
    for (TAlignment al : {taRightJustify, taLeftJustify}) {
        name->SetAlignment(al);
        TDBAxisGridDataHintParamsVz h;
        G->DefaultFillDataHintShowInfo(TPoint(r.Left + 5, r.Top + 5), TGridCoord{2, 1}, name, &h);
        EXPECT_EQ(h.HintStr, al == taRightJustify ? u"Болт"_S : String()) << int(al);
        if (al == taRightJustify) {
            EXPECT_LT(h.CursorRect.Right, G->CellRect(2, 1).Right - 2);
        }
    }
}

// Read right to left the grid mirrors its cells: a cut text's hint stands over the cell where it
// shows, the mirror of where it stands read left to right, and the hint stays while the pointer is
// over the mirrored cell.
TEST_F(AxisGrid, ReadRightToLeftADataHintStandsMirroredOverItsCell) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    G->SetColWidths(2, 20);
    TAxisBarVz* name = G->AxisBars()->AxisBar(1);
    THintWindow* window = HintWindow();
    TFont saved;
    saved.Assign(window->Font());
    for (const TAlignment al : {taLeftJustify, taRightJustify, taCenter}) {
        SCOPED_TRACE(int(al));
        name->SetAlignment(al);
        auto hint = [&](bool Rtl) {
            G->SetBiDiMode(Rtl ? bdRightToLeft : bdLeftToRight);
            Application->ProcessMessages();
            EXPECT_EQ(G->UseRightToLeftAlignment(), Rtl);
            const TRect r = G->CellRect(2, 1);
            TDBAxisGridDataHintParamsVz p;
            p.HintMaxWidth = 300;
            G->DefaultFillDataHintShowInfo(TPoint((r.Left + r.Right) / 2, r.Top + 5), TGridCoord{2, 1}, name, &p);
            EXPECT_EQ(p.HintStr, u"Болт"_S);
            EXPECT_TRUE(p.CursorRect.Contains(TPoint((r.Left + r.Right) / 2, r.Top + 5)));
            if (p.HintFont) window->Font()->Assign(p.HintFont);
            const int width = window->CalcHintRect(p.HintMaxWidth, p.HintStr).Width();
            window->Font()->Assign(&saved);
            return std::pair<TDBAxisGridDataHintParamsVz, int>(p, width);
        };
        const auto [ltr, ltrWidth] = hint(false);
        const auto [rtl, rtlWidth] = hint(true);
        G->SetBiDiMode(bdLeftToRight);
        EXPECT_EQ(rtl.HintPos.Y, ltr.HintPos.Y);
        EXPECT_EQ(rtl.HintPos.X, G->ClientWidth() - ltr.HintPos.X - ltrWidth);
        EXPECT_EQ(rtl.CursorRect.Left, G->ClientWidth() - ltr.CursorRect.Right);
        EXPECT_EQ(rtl.CursorRect.Right, G->ClientWidth() - ltr.CursorRect.Left);
    }
}

// A right-aligned cell scrolled partly out of view hides the end of its text: it gets its hint, as
// long as the cell's right edge is cut off; a left-aligned cell cut the same way shows all its text.
TEST_F(AxisGrid, ARightAlignedCellCutAtTheGridsEdgeShowsItsHint) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    TAxisBarVz* price = G->FindFieldColumn(u"Price"_S);
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    ASSERT_EQ(price->Alignment(), taRightJustify);
    const int col = price->Index() + 1;
    auto hintAt = [&](TAxisBarVz* Bar, int Col) {
        const TRect r = G->CellRect(Col, 1);
        TDBAxisGridDataHintParamsVz p;
        G->DefaultFillDataHintShowInfo(TPoint(r.Left + 5, r.Top + 5), TGridCoord{Col, 1}, Bar, &p);
        return p;
    };
    T->First();
    EXPECT_TRUE(hintAt(price, col).HintStr.isEmpty());  // whole and fitting: no hint

    G->SetColWidths(col, G->ClientWidth());  // its right part, where the text is, lies past the edge
    ASSERT_LT(G->CellRect(col, 1).Right, G->CellRectAbs(col, 1).Right - 2);
    const TDBAxisGridDataHintParamsVz cut = hintAt(price, col);
    EXPECT_EQ(cut.HintStr, T->FieldByName(u"Price"_S)->DisplayText());
    EXPECT_LE(cut.CursorRect.Right, G->CellRect(col, 1).Right);

    // The same cut, left-aligned: its short text is in view.
    price->SetAlignment(taLeftJustify);
    EXPECT_TRUE(hintAt(price, col).HintStr.isEmpty());
    // A left-aligned name cut the same way: no hint either.
    G->SetColWidths(col, 110);
    G->SetColWidths(name->Index() + 1, G->ClientWidth());
    EXPECT_TRUE(hintAt(name, name->Index() + 1).HintStr.isEmpty());
}

// ---- editing -----------------------------------------------------------------------------------

TEST_F(AxisGrid, AllowedOperationsDecideWhetherARecordMayBeEdited) {
    G->SetDataSource(Src);
    EXPECT_TRUE(G->OperationsAllowEdit());
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopInsertVz, alopAppendVz, alopDeleteVz});
    EXPECT_FALSE(G->OperationsAllowEdit());
    T->Append();
    EXPECT_TRUE(G->OperationsAllowEdit());
    T->Cancel();
    G->SetAllowedOperations(TDBGridVzAllowedOperations{alopUpdateVz});
    T->EmptyTable();
    EXPECT_FALSE(G->OperationsAllowEdit());
}

TEST_F(AxisGrid, ThePressTimeIsHandedOutOnce) {
    G->SetDataSource(Src);
    Show();
    Click(G, QPointF(60, 30));
    TPoint p;
    unsigned t1 = 0, t2 = 0;
    G->TakeMouseDownPoint(p, t1);
    G->TakeMouseDownPoint(p, t2);
    EXPECT_NE(t1, 0u);
    EXPECT_EQ(t2, 0u);
}

TEST_F(AxisGrid, TypingIntoACellAndMovingOffWritesTheRecord) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    G->SetCol(2);
    ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
    EXPECT_EQ(G->InplaceEditor()->Text(), u"Болт"_S);
    QWidget* w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr);
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : u"Винт"_S) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(c));
    EXPECT_EQ(G->InplaceEditor()->Text(), u"Винт"_S);
    EXPECT_EQ(T->State(), dsEdit);
    SendKey(w, Qt::Key_Down);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecNo(), 2);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
}

// A press outside the cells (below the last row, on a title) closes the editor and shows it again
// over its cell: it shows the text typed, and leaving the record writes that text, not the old
// value. A value the program gives the field meanwhile is shown as it comes.
TEST_F(AxisGrid, TextTypedBeforeAPressOutsideTheCellsStaysAndIsWritten) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    struct TCase {
        const char* Where;
        bool Always;
        QPointF At;
    };
    const TRect title = G->CellRect(3, 0);
    const QPointF below(100, G->CellRect(2, G->RowCount() - 1).Bottom + 30);
    const QPointF onTitle((title.Left + title.Right) / 2.0, (title.Top + title.Bottom) / 2.0);
    for (const TCase& c : {TCase{"below", true, below}, TCase{"below", false, below}, TCase{"title", true, onTitle},
                           TCase{"title", false, onTitle}}) {
        SCOPED_TRACE(testing::Message() << c.Where << (c.Always ? " always shown" : ""));
        G->SetOptions(c.Always ? G->Options() + goAlwaysShowEditorVz : G->Options() - goAlwaysShowEditorVz);
        T->SetRecNo(2);
        G->SetCol(2);
        G->ShowEditor();
        Application->ProcessMessages();
        QWidget* w = QApplication::focusWidget();
        ASSERT_TRUE(G->IsEditorVisible());
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : u"Винт"_S) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        ASSERT_EQ(T->State(), dsEdit);
        sdelka::test::Click(G, c.At);
        Application->ProcessMessages();
        ASSERT_EQ(G->Row(), 2);
        G->ShowEditor();
        EXPECT_EQ(G->InplaceEditorText(), u"Винт"_S);
        SendKey(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(T->State(), dsBrowse);
        T->SetRecNo(2);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"Гайка"_S);
        T->Post();
    }
    // Typed, then the program writes the field: the editor shows the field's new value.
    T->SetRecNo(2);
    G->SetCol(2);
    G->ShowEditor();
    Application->ProcessMessages();
    QWidget* w = QApplication::focusWidget();
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar ch : u"Винт"_S) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    T->FieldByName(u"Name"_S)->SetAsString(u"Шуруп"_S);
    EXPECT_EQ(G->InplaceEditorText(), u"Шуруп"_S);
    T->Cancel();
}

// The grid's OnEnter or OnExit handler frees it (its window closed by it) as the focus comes in or
// goes to another control, with the editor closed or open, or as a field asks for the focus (a
// message about its value): the focus change ends there.
TEST_F(AxisGrid, AGridFreedByItsFocusHandlerEndsTheFocusChange) {
    struct TCase {
        const char* Name;
        bool Enter;
        bool EditorOpen;
        bool ByField = false;
    };
    const TCase cases[] = {{"enter", true, false},
                           {"enter with the editor", true, true},
                           {"enter as a field asks for the focus", true, false, true},
                           {"exit", false, false},
                           {"exit from the editor", false, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        if (!c.EditorOpen) G->SetOptions(G->Options() - TGridOptionsVz{goAlwaysShowEditorVz});
        auto* other = New<TEdit>(Form);
        other->SetBounds(0, 270, 100, 24);
        other->SetParent(Form);
        Show();
        G->SetCol(2);
        Application->ProcessMessages();
        ASSERT_EQ(c.EditorOpen, G->InplaceEditor() && G->InplaceEditor()->Visible());
        if (c.Enter) {
            other->SetFocus();
            Application->ProcessMessages();
            ASSERT_EQ(Form->ActiveControl(), other);
        }
        const TWeakRef<TTestAxisGridVz> alive(G);
        (c.Enter ? G->OnEnter : G->OnExit) = [this](TObject*) { std::exchange(G, nullptr)->Free(); };
        if (c.ByField) T->FieldByName(u"Price"_S)->FocusControl();
        else if (c.Enter) G->SetFocus();
        else other->SetFocus();
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
    }
}

// A bar whose cells of one record take no typed text (a per-cell hook turns text editing off while
// the bar itself allows it).
class TNoTextOnOneRecordBarVz : public TAxisBarVz {
    SDELKA_CLASS(TNoTextOnOneRecordBarVz, TAxisBarVz)
public:
    explicit TNoTextOnOneRecordBarVz(TCollection* Collection) : TAxisBarVz(Collection) {}
    void GetColCellParams(bool EditMode, TAxisColCellParamsVz* Params) override {
        TAxisBarVz::GetColCellParams(EditMode, Params);
        TField* id = Field() ? Field()->DataSet()->FindField(u"ID"_S) : nullptr;
        if (NoTextID && id && id->AsInteger() == NoTextID) Params->FTextEditing = false;
    }
    static inline int NoTextID = 0;
};

// A character typed where no editor opens over the cell (rows selected whole, a cell a hook keeps
// from text editing), or one the cell refuses on the record after an edited one, writes nothing:
// the record stays as it was and is not edited, where the text of the record edited before was
// written into it as the user moved on.
TEST_F(AxisGrid, AKeyThatOpensNoEditorWritesNoOtherRecordsTextIntoTheRecord) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    G->AxisBars()->Clear();
    for (const char16_t* f : {u"ID", u"Name", u"Price"}) {
        auto* b = New<TNoTextOnOneRecordBarVz>(G->AxisBars());
        b->SetStored(true);
        b->SetFieldName(String::fromUtf16(f));
    }
    Show();
    struct Case {
        const char* Name;
        int Col;  // Name, or Price that takes no letter
        bool RowSelect;
        int NoTextID;
    };
    for (const Case& c : {Case{"rows selected whole", 2, true, 0}, Case{"a refused key", 3, false, 0},
                          Case{"a cell kept from text editing", 2, false, 2}}) {
        SCOPED_TRACE(c.Name);
        TNoTextOnOneRecordBarVz::NoTextID = 0;
        T->First();
        G->SetOptions(G->Options() - goAlwaysShowEditorVz - goRowSelectVz);
        G->SetCol(c.Col);
        G->ShowEditor();
        Application->ProcessMessages();
        ASSERT_TRUE(G->IsEditorVisible());
        QWidget* w = QApplication::focusWidget();
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        SendKey(w, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("7"));
        if (c.RowSelect) G->SetOptions(G->Options() + goRowSelectVz);
        TNoTextOnOneRecordBarVz::NoTextID = c.NoTextID;
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(T->RecNo(), 2);
        ASSERT_EQ(T->State(), dsBrowse);
        SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QStringLiteral("q"));
        if (c.Col == 2) {  // no editor opened: the record is not edited
            EXPECT_FALSE(G->IsEditorVisible());
            EXPECT_EQ(T->State(), dsBrowse);
        }
        SendKey(QApplication::focusWidget(), Qt::Key_Down);
        if (T->State() != dsBrowse) T->Post();
        T->SetRecNo(2);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Гайка"_S);
        EXPECT_TRUE(T->FieldByName(u"Price"_S)->IsNull());
        T->First();
        EXPECT_EQ(T->FieldByName(c.Col == 2 ? u"Name"_S : u"Price"_S)->AsString(), u"7"_S);
        if (c.Col == 2) {  // the next case starts from the record as it was
            T->Edit();
            T->FieldByName(u"Name"_S)->SetAsString(u"Болт"_S);
            T->Post();
        }
    }
    TNoTextOnOneRecordBarVz::NoTextID = 0;
}

TEST_F(AxisGrid, EscapeBelongsToTheGridWhileTheRecordHasUnsavedChanges) {
    G->SetDataSource(Src);
    G->HandleNeeded();
    EXPECT_EQ(G->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 0);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"Винт"_S);
    EXPECT_EQ(G->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0), 1);
    T->Cancel();
}

TEST_F(AxisGrid, WhileALayoutLevelIsHeldTheEditorNeverShows) {
    G->SetDataSource(Src);
    Show();
    G->BeginLayout();
    G->ShowEditor();
    EXPECT_FALSE(G->IsEditorVisible());
    G->EndLayout();
}

TEST_F(AxisGrid, APickListBarFiresNotInListOnceAndStillWritesTheText) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* name = G->AxisBars()->AxisBar(1);
    name->PickList()->Add(u"Болт"_S);
    name->PickList()->Add(u"Гайка"_S);
    int fired = 0;
    name->OnNotInList = [&](TObject*, const String&, bool&) { ++fired; };
    G->SetCol(2);
    T->Edit();
    G->EditText() = u"Заклёпка"_S;
    G->UpdateData();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Заклёпка"_S);
    T->Cancel();
}

TEST_F(AxisGrid, AKeyPickListRefusesATextThatIsNotInTheListAndKeepsTheKey) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* kind = G->AxisBars()->AxisBar(3);
    kind->KeyList()->Add(u"1"_S);
    kind->KeyList()->Add(u"2"_S);
    kind->PickList()->Add(u"Да"_S);
    kind->PickList()->Add(u"Нет"_S);
    int fired = 0;
    kind->OnNotInList = [&](TObject*, const String&, bool&) { ++fired; };
    kind->SetLimitTextToListValues(false);
    G->SetCol(4);
    T->Edit();
    G->EditText() = u"Может быть"_S;
    G->EditKeyValue() = Null();
    G->UpdateData();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
    G->EditText() = u"нет"_S;
    G->UpdateData();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
    T->Cancel();
}

// A not-in-list handler that takes the bars away (the columns rebuilt from it) ends the write there:
// the typed text goes into no field.
TEST_F(AxisGrid, ANotInListHandlerThatFreesItsBarEndsTheWriteThere) {
    G->SetDataSource(Src);
    for (const int index : {1, 3}) {
        SCOPED_TRACE(index);
        G->AxisBars()->Clear();
        G->AxisBars()->AddAllBars(true);
        TAxisBarVz* bar = G->AxisBars()->AxisBar(index);
        if (index == 3) {
            bar->KeyList()->Add(u"1"_S);
            bar->SetLimitTextToListValues(false);
        }
        bar->PickList()->Add(u"Да"_S);
        bar->OnNotInList = [&](TObject*, const String&, bool& Recheck) {
            Recheck = true;
            G->AxisBars()->Clear();
        };
        G->SetCol(index + 1);
        const String name = T->FieldByName(u"Name"_S)->AsString();
        const String kind = T->FieldByName(u"Kind"_S)->AsString();
        T->Edit();
        G->EditText() = u"Заклёпка"_S;
        G->EditKeyValue() = Null();
        G->UpdateData();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), name);
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), kind);
        T->Cancel();
    }
}

// A handler the grid's write reaches (the field's text, validation or change handler, or a post
// such a handler starts) may free the grid with its link: the write ends there and neither the grid
// nor its link is touched after it, whether the grid writes by itself or for the dataset's post.
TEST_F(AxisGrid, AFieldHandlerThatFreesTheGridInItsWriteEndsTheWriteThere) {
    enum class How { SetText, Validate, Change, PostFromChange };
    for (const How how : {How::SetText, How::Validate, How::Change, How::PostFromChange}) {
        for (const bool viaPost : {false, true}) {
            SCOPED_TRACE(int(how) * 2 + int(viaPost));
            G = New<TTestAxisGridVz>(Form);
            G->SetBounds(0, 0, 560, 300);
            G->SetParent(Form);
            G->SetDataSource(Src);
            G->AxisBars()->AddAllBars(true);
            TField* name = T->FieldByName(u"Name"_S);
            const auto freeGrid = [this] {
                if (G) G->Free();
                G = nullptr;
            };
            name->OnSetText = nullptr;
            name->OnValidate = nullptr;
            name->OnChange = nullptr;
            T->BeforePost = nullptr;
            switch (how) {
            case How::SetText:
                name->OnSetText = [&](TField* Sender, const String& Text) {
                    Sender->SetAsString(Text);
                    freeGrid();
                };
                break;
            case How::Validate: name->OnValidate = [&](TField*) { freeGrid(); }; break;
            case How::Change: name->OnChange = [&](TField*) { freeGrid(); }; break;
            case How::PostFromChange:
                T->BeforePost = [&](TDataSet*) { freeGrid(); };
                name->OnChange = [&](TField* Sender) { Sender->DataSet()->Post(); };
                break;
            }
            G->SetCol(2);
            T->First();
            T->Edit();
            G->EditText() = u"Заклёпка"_S;
            G->DataLink()->SetModified();
            if (viaPost) T->Post();
            else G->UpdateData();
            EXPECT_EQ(G, nullptr);
            if (T->State() != dsBrowse) T->Post();
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Заклёпка"_S);
            name->OnSetText = nullptr;
            name->OnValidate = nullptr;
            name->OnChange = nullptr;
            T->BeforePost = nullptr;
            T->Edit();
            name->SetAsString(u"Болт"_S);
            T->Post();
        }
    }
}

// ---- place boxes and hot-tracking --------------------------------------------------------------

TEST_F(AxisGrid, APlaceBoxPutsLeftButtonsBeforeTheTextAndEditButtonsAfterIt) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    G->SetFlat(true);
    TAxisBarVz* b = G->AxisBars()->AxisBar(1);
    b->SetAlwaysShowEditButton(true);
    b->EditButton()->SetVisible(false);
    for (int i = 0; i < 2; ++i) b->EditButtons()->Add()->SetWidth(i == 0 ? 0 : 20);
    TCellButtonVz* left = static_cast<TCellButtonVz*>(b->CellButtons()->Add());
    left->SetHorzPlacement(ebhpLeftVz);
    left->SetWidth(10);
    TInCellPlaceBoxVz box;
    G->BuildCellPlaceBox(2, 1, TRect(0, 0, 100, 18), b, &box);
    // Children: the text area, the edit buttons, then the cell buttons; laid out left to right as
    // the left cell button, the text, the edit buttons.
    ASSERT_EQ(box.ChildCount(), 4);
    EXPECT_EQ(box.ChildItems(0)->Control(), nullptr);
    EXPECT_EQ(box.ChildItems(1)->Control(), b->EditButtons()->Items(0));
    EXPECT_EQ(box.ChildItems(3)->Control(), left);
    EXPECT_EQ(box.ChildItems(3)->CtrlClientRect().Left, 0);
    EXPECT_EQ(box.ChildItems(0)->CtrlClientRect().Left, 12);
    const int w0 = G->InplaceEditorButtonWidth() + 1;
    EXPECT_EQ(box.ChildItems(1)->CtrlClientRect().Width(), w0);
    EXPECT_EQ(box.ChildItems(1)->CtrlClientRect().Left, box.ChildItems(0)->CtrlClientRect().Right);
    EXPECT_EQ(box.ChildItems(2)->CtrlClientRect().Width(), 22);
    EXPECT_EQ(box.ChildItems(2)->CtrlClientRect().Right, 100);
    EXPECT_EQ(box.AreaRect(), TRect(0, 0, 100, 18));
    EXPECT_EQ(box.GetChildAtPos(5, 5), box.ChildItems(3));
    TInCellPlaceBoxVz narrow;
    G->BuildCellPlaceBox(2, 1, TRect(0, 0, 30, 18), b, &narrow);
    EXPECT_EQ(narrow.ChildItems(0)->CtrlClientRect().Width(), 0);
}

TEST_F(AxisGrid, AMainButtonWithoutAHandlerRunsTheDefaultActionAndAHandlerThatHandlesStopsIt) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* b = G->AxisBars()->AxisBar(2);
    b->SetButtonStyle(cbsEllipsis);
    b->EditButton()->SetDefaultAction(true);
    int gridClicks = 0;
    G->OnEditButtonClick = [&](TObject*) { ++gridClicks; };
    b->CellEditButtonClick(b->EditButton(), nullptr);
    EXPECT_EQ(G->DefaultActions, 1);
    EXPECT_EQ(gridClicks, 1);
    b->EditButton()->OnEditButtonClick = [](TObject*, bool& Handled) { Handled = true; };
    b->CellEditButtonClick(b->EditButton(), nullptr);
    EXPECT_EQ(G->DefaultActions, 1);
    EXPECT_EQ(gridClicks, 2);
    // An up/down press steps the value by the bar's increment through the default action.
    b->SetButtonStyle(cbsUpDown);
    b->SetIncrement(0.5);
    bool repeat = false, handled = false;
    b->CellEditButtonDown(b->EditButton(), nullptr, true, repeat, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 2.0);
    T->Cancel();
}

TEST_F(AxisGrid, ALookupFieldBarShowsTheListTextAndRefusesATextThatNamesNoRow) {
    TOwned<TMemTableVz> depts = NewOwned<TMemTableVz>(nullptr);
    depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
    depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    depts->CreateDataSet();
    depts->AppendRecord({Variant(u"1"_S), Variant(u"Резка"_S)});
    depts->AppendRecord({Variant(u"2"_S), Variant(u"Сварка"_S)});
    T->Close();
    for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T);
    TField* look = New<TWideStringField>(T);
    look->SetFieldName(u"KindTitle"_S);
    look->SetFieldKind(fkLookup);
    look->SetSize(20);
    look->SetKeyFields(u"Kind"_S);
    look->SetLookupDataSet(depts.get());
    look->SetLookupKeyFields(u"Code"_S);
    look->SetLookupResultField(u"Title"_S);
    look->SetDataSet(T);
    T->Open();
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* bar = G->FindFieldColumn(u"KindTitle"_S);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetBarType(), ctLookupField);
    EXPECT_TRUE(bar->LimitTextToListValues());
    T->First();  // Kind 1
    EXPECT_EQ(bar->DisplayText(), u"Резка"_S);
    bar->SetLimitTextToListValues(false);
    G->SetCol(bar->Index() + 1);
    T->Edit();
    G->EditText() = u"Покраска"_S;
    G->EditKeyValue() = Null();
    G->UpdateData();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
    G->EditText() = u"сварка"_S;
    G->UpdateData();
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
    T->Cancel();
    G->SetDataSource(nullptr);
}

// The key a lookup bar writes puts the record into edit first: a handler of that edit that frees
// the grid ends the write there.
TEST_F(AxisGrid, AnEditHandlerThatFreesTheGridBeforeALookupKeyIsWrittenEndsTheWriteThere) {
    TOwned<TMemTableVz> depts = NewOwned<TMemTableVz>(nullptr);
    depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
    depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    depts->CreateDataSet();
    depts->AppendRecord({Variant(u"1"_S), Variant(u"Резка"_S)});
    depts->AppendRecord({Variant(u"2"_S), Variant(u"Сварка"_S)});
    T->FieldByName(u"Kind"_S)->SetVisible(true);
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* bar = G->FindFieldColumn(u"Kind"_S);
    ASSERT_NE(bar, nullptr);
    bar->LookupParams()->SetKeyFieldNames(u"Kind"_S);
    bar->LookupParams()->SetLookupDataSet(depts.get());
    bar->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
    bar->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
    ASSERT_TRUE(bar->LookupParams()->LookupActive());
    G->SetCol(bar->Index() + 1);
    T->First();
    T->AfterEdit = [this](TDataSet*) {
        G->Free();
        G = nullptr;
    };
    G->EditText() = u"Сварка"_S;
    G->EditKeyValue() = Null();
    G->UpdateData();
    EXPECT_EQ(G, nullptr);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
    T->AfterEdit = nullptr;
    T->Cancel();
}

// A list table freed while closed (its form freed first) is forgotten as one freed open: the
// column is no lookup column any more and shows and takes its own field's text, where typed text
// went nowhere.
TEST_F(AxisGrid, ALookupListFreedWhileClosedIsForgottenAndItsColumnTakesItsOwnText) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        TMemTableVz* depts = New<TMemTableVz>(nullptr);
        depts->FieldDefs()->Add(u"Code"_S, ftString, 5);
        depts->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        depts->CreateDataSet();
        depts->AppendRecord({Variant(u"1"_S), Variant(u"Резка"_S)});
        T->FieldByName(u"Kind"_S)->SetVisible(true);
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        TAxisBarVz* bar = G->FindFieldColumn(u"Kind"_S);
        ASSERT_NE(bar, nullptr);
        bar->LookupParams()->SetKeyFieldNames(u"Kind"_S);
        bar->LookupParams()->SetLookupDataSet(depts);
        bar->LookupParams()->SetLookupKeyFieldNames(u"Code"_S);
        bar->LookupParams()->SetLookupDisplayFieldName(u"Title"_S);
        T->First();
        ASSERT_EQ(bar->DisplayText(), u"Резка"_S);
        if (!open) depts->Close();
        ASSERT_EQ(bar->GetBarType(), ctLookupField);
        depts->Free();
        EXPECT_EQ(bar->LookupParams()->LookupDataSet(), nullptr);
        EXPECT_FALSE(bar->LookupParams()->LookupIsSetUp());
        EXPECT_EQ(bar->GetBarType(), ctCommon);
        EXPECT_EQ(bar->DisplayText(), u"1"_S);
        G->SetCol(bar->Index() + 1);
        G->EditText() = u"5"_S;
        G->EditKeyValue() = Null();
        T->Edit();
        G->UpdateData();
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"5"_S);
        T->Cancel();
        G->AxisBars()->Clear();
    }
}

// A step or a paste of a bar that the field refuses while the user edits the record leaves the
// link with nothing pending: the record's post writes no text held by the grid into the field.
TEST_F(AxisGrid, AStepOrPasteRefusedInTheUsersEditLeavesNothingPending) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    TAxisBarVz* price = G->FindFieldColumn(u"Price"_S);
    ASSERT_NE(price, nullptr);
    G->SetCol(price->Index() + 1);
    G->HideInplaceEditor();
    struct Case {
        const char* Name;
        std::function<void()> Run;
    } cases[] = {
        {"step", [&] { price->SetNextFieldValue(1); }},
        {"paste",
         [&] {
             Clipboard()->SetAsText(u"7"_S);
             price->PasteValueFromClipboard();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->First();
        T->Edit();
        T->FieldByName(u"Price"_S)->SetAsFloat(1.5);
        G->DataLink()->ResetModified();
        T->FieldByName(u"Price"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Цена не принята"_S); };
        EXPECT_ANY_THROW(c.Run());
        T->FieldByName(u"Price"_S)->OnValidate = nullptr;
        EXPECT_EQ(T->State(), dsEdit);
        EXPECT_FALSE(G->DataLink()->Modified());
        G->EditText() = String();  // whatever the grid holds is not written
        T->Post();
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
        EXPECT_FALSE(T->FieldByName(u"Price"_S)->IsNull());
    }
    G->SetDataSource(nullptr);
}

// A step, a check that puts the record into edit, or the grid's own try at editing: an edit handler
// that frees the grid ends each there, with nothing to modify.
TEST_F(AxisGrid, AnEditHandlerThatFreesTheGridEndsAStepOrATryAtEditing) {
    enum class How { Step, CanModify, TryEdit };
    for (const How how : {How::Step, How::CanModify, How::TryEdit}) {
        SCOPED_TRACE(int(how));
        if (!G) {
            G = New<TTestAxisGridVz>(Form);
            G->SetBounds(0, 0, 560, 300);
            G->SetParent(Form);
        }
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        TAxisBarVz* price = G->FindFieldColumn(u"Price"_S);
        ASSERT_NE(price, nullptr);
        G->SetCol(price->Index() + 1);
        T->First();
        T->AfterEdit = [this](TDataSet*) {
            if (G) G->Free();
            G = nullptr;
        };
        bool modifiable = true;
        switch (how) {
        case How::Step: price->SetNextFieldValue(1); break;
        case How::CanModify: modifiable = price->CanModify(true); break;
        case How::TryEdit: modifiable = G->TryEditSelectedField(); break;
        }
        EXPECT_EQ(G, nullptr);
        EXPECT_FALSE(modifiable && how != How::Step);
        EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
        T->AfterEdit = nullptr;
        T->Cancel();
    }
}

TEST_F(AxisGrid, ARightAlignedLinkIsHotOnlyOverItsText) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* b = G->AxisBars()->AxisBar(1);
    b->SetAlignment(taRightJustify);
    b->SetCellDataIsLink(true);
    Show();
    const TRect r = G->CellRect(2, 2);
    SendMouse(G, QEvent::MouseMove, QPointF(r.Right - 8, r.Top + 8));
    EXPECT_TRUE(G->IsHotTrackTextLink());
    SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 4, r.Top + 8));
    EXPECT_FALSE(G->IsHotTrackTextLink());
}

// A value written while the pointer rests in its cell: the link follows the new text's extent as
// soon as the pointer moves, without leaving the cell first.
TEST_F(AxisGrid, ALinkCellRepaintedUnderThePointerIsHotOverItsNewText) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    G->AxisBars()->AxisBar(1)->SetCellDataIsLink(true);  // Name
    Show();
    const TRect r = G->CellRect(2, 1);  // the current record, "Болт"
    SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 6, r.Top + 8));
    ASSERT_TRUE(G->IsHotTrackTextLink());
    SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 80, r.Top + 8));
    ASSERT_FALSE(G->IsHotTrackTextLink());
    struct Case {
        const char16_t* Name;
        bool HotAt80;
    };
    for (const Case& c : {Case{u"Болт с шестигранной головкой", true}, Case{u"Б", false}}) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(String::fromUtf16(c.Name));
        T->Post();
        Application->ProcessMessages();
        SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 80, r.Top + 9));
        EXPECT_EQ(G->IsHotTrackTextLink(), c.HotAt80);
        SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 5, r.Top + 8));
        EXPECT_TRUE(G->IsHotTrackTextLink());
    }
}

// The link under the pointer goes with its bar: the bar that takes its place is no link until the
// pointer finds it.
TEST_F(AxisGrid, ALinkBarDeletedUnderThePointerLeavesNoLinkBehind) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    G->AxisBars()->AxisBar(1)->SetCellDataIsLink(true);  // Name
    Show();
    const TRect r = G->CellRect(2, 2);
    SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 6, r.Top + 8));
    ASSERT_TRUE(G->IsHotTrackTextLink());
    G->AxisBars()->Delete(1);  // Price stands in the column now
    EXPECT_FALSE(G->IsHotTrackLink());
    SendMouse(G, QEvent::MouseMove, QPointF(r.Left + 7, r.Top + 8));
    EXPECT_FALSE(G->IsHotTrackLink());
}

// The grid bound to its table with every field a bar, its editor shown only on demand, and the
// name's bar a link.
TAxisBarVz* NameBarAsLink(TTestAxisGridVz* G, TDataSource* Src) {
    G->SetOptions(G->Options() - TGridOptionsVz{goAlwaysShowEditorVz});
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* name = G->AxisBars()->AxisBar(1);
    name->SetCellDataIsLink(true);
    return name;
}

// A link is clicked by a left press and release on its text in one cell: the bar's event fires
// once, and not for a release elsewhere in the cell, on another cell, with another button, or for
// the press on the current cell that opens its editor.
TEST_F(AxisGrid, AClickLetGoOverALinkTextFiresItsBarsLinkClickOnce) {
    TAxisBarVz* name = NameBarAsLink(G, Src);
    std::vector<std::pair<TComponent*, TAxisBarVz*>> clicks;
    name->OnCellDataLinkClick = [&](TComponent* Grid, TAxisBarVz* Bar) { clicks.emplace_back(Grid, Bar); };
    Show();
    auto at = [this](int Row, int Dx) {
        const TRect r = G->CellRect(2, Row);
        return QPointF(r.Left + Dx, r.Top + 8);
    };
    struct Case {
        const char* Name;
        QPointF Press, Release;
        Qt::MouseButton Button;
        bool OnCurrentCell;
        size_t Clicks;
    };
    const Case cases[] = {
        {"over the link text", at(2, 6), at(2, 6), Qt::LeftButton, false, 1},
        {"pressed on the empty part, let go over the text", at(2, 80), at(2, 6), Qt::LeftButton, false, 1},
        {"over the empty part of the cell", at(2, 6), at(2, 80), Qt::LeftButton, false, 0},
        {"let go over another cell's link", at(3, 6), at(2, 6), Qt::LeftButton, false, 0},
        {"with the right button", at(2, 6), at(2, 6), Qt::RightButton, false, 0},
        {"on the current cell, opening its editor", at(1, 6), at(1, 6), Qt::LeftButton, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->First();
        G->SetCol(c.OnCurrentCell ? 2 : 1);
        Application->ProcessMessages();
        clicks.clear();
        SendMouse(G, QEvent::MouseMove, c.Press);
        SendMouse(G, QEvent::MouseButtonPress, c.Press, c.Button);
        SendMouse(G, QEvent::MouseMove, c.Release);
        SendMouse(G, QEvent::MouseButtonRelease, c.Release, c.Button);
        ASSERT_EQ(clicks.size(), c.Clicks);
        for (const auto& [grid, bar] : clicks) {
            EXPECT_EQ(grid, G);
            EXPECT_EQ(bar, name);
        }
        if (c.OnCurrentCell) {
            EXPECT_TRUE(G->IsEditorVisible());
        }
    }
}

// A link handler that closes the grid's window ends the release there, before the cell's click.
TEST_F(AxisGrid, ALinkClickHandlerThatFreesTheGridEndsTheReleaseThere) {
    TAxisBarVz* name = NameBarAsLink(G, Src);
    int cellClicks = 0;
    G->OnCellMouseClick = [&](TCustomGridVz*, const TGridCoord&, TMouseButton, TShiftState, int, int, bool&) { ++cellClicks; };
    // The handler goes with its bar: it reads nothing of itself after the grid is freed.
    name->OnCellDataLinkClick = [this](TComponent*, TAxisBarVz*) { std::exchange(G, nullptr)->Free(); };
    Show();
    const TRect r = G->CellRect(2, 2);
    Click(G, QPointF(r.Left + 6, r.Top + 8));
    EXPECT_EQ(G, nullptr);
    EXPECT_EQ(cellClicks, 0);
}

// The memo and picture routines run modal windows, but the data may move or go meanwhile: what
// was edited for one record is written into no other, and nothing is left in edit.
TEST_F(AxisGrid, AnEllipsisRoutinesResultLandsOnlyInTheRecordItWasOpenedFor) {
    struct Case {
        const char* Name;
        std::function<void(TDataSet*)> Meanwhile;
    };
    const Case cases[] = {
        {"the next record", [](TDataSet* D) { D->Next(); }},
        {"the data set closed", [](TDataSet* D) { D->Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->First();
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
        name->SetButtonStyle(cbsEllipsis);
        EditMemoRoutine() = [&](String& Text, const TRect&, bool) {
            c.Meanwhile(T);
            Text = u"чужое"_S;
            return true;
        };
        bool handled = false;
        EXPECT_NO_THROW(G->EditButtonDefaultAction(name, name->EditButton(), nullptr, false, handled));
        EXPECT_TRUE(handled);
        G->SetDataSource(nullptr);
        if (!T->Active()) {
            T->Open();
            continue;
        }
        EXPECT_EQ(T->State(), dsBrowse);
        for (T->First(); !T->Eof(); T->Next()) EXPECT_NE(T->FieldByName(u"Name"_S)->AsString(), u"чужое"_S);
    }

    TearDown();
    SetUp();
    TOwned<TMemTableVz> pics = PictureTable(clRed, 8, 8);
    pics->AppendRecord({Null()});
    pics->First();
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(pics.get());
    G->SetDrawGraphicData(true);
    G->SetDataSource(src.get());
    TAxisBarVz* bar = G->AxisBars()->AxisBar(0);
    bar->EditButton()->SetStyle(ebsEllipsisVz);
    const TBytes before = pics->FieldByName(u"Pic"_S)->AsBytes();
    EditPictureRoutine() = [&pics](TPicture* Picture) {
        pics->Next();
        Picture->Bitmap()->SetSize(5, 5);
        return true;
    };
    bool handled = false;
    G->EditButtonDefaultAction(bar, bar->EditButton(), nullptr, false, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(pics->State(), dsBrowse);
    EXPECT_TRUE(pics->FieldByName(u"Pic"_S)->IsNull());
    pics->First();
    EXPECT_EQ(pics->FieldByName(u"Pic"_S)->AsBytes(), before);
    G->SetDataSource(nullptr);
}

// The bar whose button opened the memo or picture window may go meanwhile, or the editor may move
// to another bar: the text taken in the window goes into no other bar's field, and a bar that went
// writes nothing.
TEST_F(AxisGrid, AnEllipsisRoutinesResultGoesNowhereElseWhenItsBarGoesOrTheEditorMoves) {
    G->SetDataSource(Src);
    Show();
    struct Case {
        const char* Name;
        bool Editor;
        std::function<void(TAxisBarVz*)> Meanwhile;
        const char16_t* Written;  // into Name, or nothing
    };
    const Case cases[] = {
        {"the bar freed", false, [](TAxisBarVz* B) { B->Free(); }, nullptr},
        {"the bar freed under the editor", true, [](TAxisBarVz* B) { B->Free(); }, nullptr},
        {"the bars cleared", true, [this](TAxisBarVz*) { G->AxisBars()->Clear(); }, nullptr},
        {"the editor moved to another bar", true, [this](TAxisBarVz*) { G->SetCol(G->Col() + 1); }, u"Болт М8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
        G->AxisBars()->AddAllBars(true);
        TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
        ASSERT_NE(name, nullptr);
        name->SetButtonStyle(cbsEllipsis);
        G->SetCol(name->Index() + 1);
        if (c.Editor) {
            G->ShowEditor();
            Application->ProcessMessages();
            ASSERT_TRUE(G->IsEditorVisible());
            ASSERT_EQ(G->SelectedBar(), name);
        }
        EditMemoRoutine() = [&](String& Text, const TRect&, bool) {
            c.Meanwhile(name);
            Application->ProcessMessages();
            Text = u"Болт М8"_S;
            return true;
        };
        bool handled = false;
        EXPECT_NO_THROW(G->EditButtonDefaultAction(name, name->EditButton(), nullptr, false, handled));
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), c.Written ? String::fromUtf16(c.Written) : u"Болт"_S);
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"1"_S);
        EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 1);
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"Болт"_S);
        T->Post();
    }
    EditMemoRoutine() = nullptr;

    TOwned<TMemTableVz> pics = PictureTable(clRed, 8, 8);
    TOwned<TDataSource> src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(pics.get());
    G->SetDrawGraphicData(true);
    G->SetDataSource(src.get());
    TAxisBarVz* bar = G->AxisBars()->AxisBar(0);
    bar->EditButton()->SetStyle(ebsEllipsisVz);
    const TBytes before = pics->FieldByName(u"Pic"_S)->AsBytes();
    EditPictureRoutine() = [&](TPicture* Picture) {
        bar->Free();
        Picture->Bitmap()->SetSize(5, 5);
        return true;
    };
    bool handled = false;
    EXPECT_NO_THROW(G->EditButtonDefaultAction(bar, bar->EditButton(), nullptr, false, handled));
    EXPECT_EQ(pics->State(), dsBrowse);
    EXPECT_EQ(pics->FieldByName(u"Pic"_S)->AsBytes(), before);
    EditPictureRoutine() = nullptr;

    // The file dialog of the bar's "Load..." the same way: a bar gone, or the record moved on,
    // takes no picture from the file chosen.
    const QString file = QDir::temp().filePath(QStringLiteral("sdelka-axisgrid-load.bmp"));
    {
        TBitmap bmp;
        bmp.SetSize(5, 5);
        bmp.SaveToFile(file);
    }
    pics->AppendRecord({Null()});
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    for (const bool barGoes : {true, false}) {
        SCOPED_TRACE(barGoes ? "the bar freed" : "the next record");
        G->AxisBars()->RebuildBars();
        pics->First();
        TAxisBarVz* picBar = G->AxisBars()->AxisBar(0);
        resp.AnswerDialog([&](TCommonDialog* D) {
            static_cast<TOpenDialog*>(D)->SetFileName(file);
            if (barGoes) picBar->Free();
            else pics->Next();
            return true;
        });
        EXPECT_NO_THROW(picBar->LoadFromFileDialog());
        EXPECT_EQ(pics->State(), dsBrowse);
        pics->First();
        EXPECT_EQ(pics->FieldByName(u"Pic"_S)->AsBytes(), before);
        pics->Next();
        EXPECT_TRUE(pics->FieldByName(u"Pic"_S)->IsNull());
    }
    QFile::remove(file);
    G->SetDataSource(nullptr);
}

TEST_F(AxisGrid, AnEllipsisEditsATextThroughTheMemoRoutineOnlyWhenOneIsInstalled) {
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    ASSERT_NE(name, nullptr);
    name->SetButtonStyle(cbsEllipsis);
    TEditButtonVz* button = name->EditButton();
    bool handled = false;
    EditMemoRoutine() = nullptr;
    EXPECT_NO_THROW(G->EditButtonDefaultAction(name, button, nullptr, false, handled));
    EXPECT_FALSE(handled);

    String seen;
    bool accept = false;
    EditMemoRoutine() = [&](String& Text, const TRect&, bool ReadOnly) {
        seen = Text;
        EXPECT_FALSE(ReadOnly);
        Text = u"Болт М8"_S;
        return accept;
    };
    G->EditButtonDefaultAction(name, button, nullptr, false, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(seen, u"Болт"_S);
    EXPECT_EQ(T->State(), dsBrowse);  // cancelled: nothing written
    accept = true;
    handled = false;
    G->EditButtonDefaultAction(name, button, nullptr, false, handled);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт М8"_S);
    T->Cancel();
    // A number bar is not edited as text.
    handled = false;
    TAxisBarVz* price = G->FindFieldColumn(u"Price"_S);
    price->SetButtonStyle(cbsEllipsis);
    G->EditButtonDefaultAction(price, price->EditButton(), nullptr, false, handled);
    EXPECT_FALSE(handled);
    G->SetDataSource(nullptr);
}

TEST(AxisGridRoutines, TheCalculatorOpensWithZeroUntilTheTextIsANumber) {
    const String sep(FormatSettings.DecimalSeparator);
    const std::vector<std::pair<String, double>> cases = {
        {String(), 0}, {u"-"_S, 0}, {u" "_S, 0}, {sep, 0}, {u"1e"_S, 0}, {u"-"_S + sep, 0}, {u"абв"_S, 0},
        {u"12"_S, 12}, {u"-7"_S, -7}, {u"2"_S + sep + u"5"_S, 2.5}, {u" 3 "_S, 3}};
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(CalculatorStartValueVz(text), value) << text.toStdString();
}

TEST(AxisGridRoutines, MixingBlackAndWhiteLightensToTheSameGreyAndUngrayPushesItFurther) {
    EXPECT_EQ(MixAndLightenColor(clBlack, clWhite, false), static_cast<TColor>(186 * 65536 + 186 * 256 + 186));
    EXPECT_EQ(MixAndLightenColor(clBlack, clWhite, true), static_cast<TColor>(202 * 65536 + 202 * 256 + 202));
    // Channels keep their places: pure red mixed with itself stays reddest.
    const TColor red = MixAndLightenColor(clRed, clRed, false);
    EXPECT_GT(red & 0xFF, (red >> 16) & 0xFF);
}

TEST(AxisGridRoutines, AFieldGivesItsIntegerOnlyWhenItsTypeHoldsOneThatFits) {
    TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"I"_S, ftInteger);
    t->FieldDefs()->Add(u"L"_S, ftLargeint);
    t->FieldDefs()->Add(u"F"_S, ftFloat);
    t->FieldDefs()->Add(u"S"_S, ftWideString, 10);
    t->CreateDataSet();
    t->AppendRecord({Variant(7), Variant(Int64(5000000000LL)), Variant(3.0), Variant(u"4"_S)});
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"I"_S), -1), 7);
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"L"_S), -1), -1);  // out of range
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"F"_S), -1), 3);
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"S"_S), -1), -1);  // a text is no integer
    t->Edit();
    t->FieldByName(u"L"_S)->SetAsLargeInt(-12);
    t->FieldByName(u"F"_S)->SetAsFloat(1e12);
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"L"_S), -1), -12);
    EXPECT_EQ(GetFieldIntegerValueVz(t->FieldByName(u"F"_S), -1), -1);
    t->Cancel();
    EXPECT_EQ(GetFieldIntegerValueVz(nullptr, 9), 9);
}

TEST(AxisGridRoutines, AFontGoesIntoItsDataAndBackAndAnEqualFontHearsNoChange) {
    TOwned<TFont> a = NewOwned<TFont>();
    a->SetName(u"DejaVu Serif"_S);
    a->SetHeight(-17);
    a->SetPitch(fpFixed);
    a->SetStyle(TFontStyles{fsBold, fsItalic});
    a->SetCharset(RUSSIAN_CHARSET);
    a->SetColor(clMaroon);
    TFontDataVz data;
    AssignFontToFontData(a.get(), data);
    TOwned<TFont> b = NewOwned<TFont>();
    int changes = 0;
    b->OnChange = [&](TObject*) { ++changes; };
    AssignFontDataToFont(data, b.get());
    EXPECT_EQ(b->Name(), a->Name());
    EXPECT_EQ(b->Height(), -17);
    EXPECT_EQ(b->Pitch(), fpFixed);
    EXPECT_EQ(b->Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(b->Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(b->Color(), clMaroon);
    EXPECT_GT(changes, 0);
    changes = 0;
    AssignFontDataToFont(data, b.get());
    EXPECT_EQ(changes, 0);
}

// A lookup field is read-only by its own flag, else by its key fields: all of them read-only (or no
// data set to find them in) makes it read-only.
TEST(AxisGridRoutines, ALookupFieldIsReadOnlyWhenEveryKeyFieldIs) {
    TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
    auto field = [&](TField* f, const String& Name) {
        f->SetFieldName(Name);
        f->SetDataSet(t.get());
        return f;
    };
    TField* a = field(New<TIntegerField>(t.get()), u"A"_S);
    TField* b = field(New<TIntegerField>(t.get()), u"B"_S);
    TField* look = field(New<TWideStringField>(t.get()), u"Look"_S);
    look->SetFieldKind(fkLookup);
    look->SetKeyFields(u"A;B"_S);
    struct Case {
        bool LookRO, ARO, BRO, Expected;
    };
    for (const Case& c : std::vector<Case>{{false, false, false, false},
                                           {false, true, false, false},
                                           {false, true, true, true},
                                           {true, false, false, true}}) {
        look->SetReadOnly(c.LookRO);
        a->SetReadOnly(c.ARO);
        b->SetReadOnly(c.BRO);
        EXPECT_EQ(IsFieldReadOnlyVz(look), c.Expected) << c.LookRO << c.ARO << c.BRO;
    }
    a->SetReadOnly(true);
    EXPECT_TRUE(IsFieldReadOnlyVz(a));
    EXPECT_FALSE(IsFieldReadOnlyVz(b));
    // Without key fields a lookup field is as its own flag says; without a data set it is read-only.
    look->SetReadOnly(false);
    look->SetKeyFields(String());
    EXPECT_FALSE(IsFieldReadOnlyVz(look));
    TOwned<TWideStringField> loose = NewOwned<TWideStringField>(nullptr);
    loose->SetFieldKind(fkLookup);
    loose->SetKeyFields(u"A"_S);
    EXPECT_TRUE(IsFieldReadOnlyVz(loose.get()));
}

TEST(AxisGridCursors, ArrowsTakeOneSlotEachAndKeepIt) {
    const TCursor down = DownCursorVz();
    EXPECT_GT(down, 0);
    EXPECT_EQ(DownCursorVz(), down);
    EXPECT_NE(RightCursorVz(), down);
    EXPECT_NE(LeftCursorVz(), RightCursorVz());
    for (TCursor c : {down, RightCursorVz(), LeftCursorVz()}) {
        EXPECT_NE(Screen->Cursors(c), Screen->Cursors(0));
        EXPECT_FALSE(CursorHandleToQCursor(Screen->Cursors(c)).pixmap().isNull());
    }
    EXPECT_FALSE(DragWinNoDoubleBuffering);
}

// A cell button in the Price column: where it lies in row R, in grid coordinates.
class AxisCellButtons : public AxisGrid {
protected:
    void SetUp() override {
        AxisGrid::SetUp();
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        Price = G->FindFieldColumn(u"Price"_S);
        B = static_cast<TCellButtonVz*>(Price->CellButtons()->Add());
        B->SetWidth(16);
        B->SetDefaultAction(true);
        Show();
    }
    TRect ButtonRect(int Row) {
        const int col = Price->Index() + 1;
        TRect r;
        if (!G->CellButtonRect(TGridCoord{col, Row}, B, r)) {
            ADD_FAILURE() << "no cell button";
            return TRect();
        }
        const TRect cr = G->CellRect(col, Row);
        r.Offset(cr.Left, cr.Top);
        return r;
    }
    void Press(const TPoint& P) { SendMouse(G, QEvent::MouseButtonPress, QPointF(P.X, P.Y)); }
    void Release(const TPoint& P) { SendMouse(G, QEvent::MouseButtonRelease, QPointF(P.X, P.Y)); }
    double Value() { return T->FieldByName(u"Price"_S)->AsFloat(); }

    TAxisBarVz* Price = nullptr;
    TCellButtonVz* B = nullptr;
};

// The upper half steps up at the press, again when the 400 ms delay ends and at every 100 ms tick;
// the release stops it. The lower half and the middle band step down.
TEST_F(AxisCellButtons, HoldingAnUpDownCellButtonStepsAtThePressThenRepeatsUntilReleased) {
    B->SetStyle(ebsUpDownVz);
    const TRect r = ButtonRect(1);
    const int h = r.Height(), half = h / 2;
    struct Case {
        int Y;
        double Step;
    };
    for (const Case& c : {Case{1, 1.0}, Case{h - 1, -1.0}, Case{half, h % 2 ? -1.0 : 1.0}}) {
        SCOPED_TRACE(c.Y);
        const double start = Value();
        const TPoint p(r.Left + 4, r.Top + c.Y);
        Press(p);
        EXPECT_EQ(G->MouseDownCellButton(), B);
        EXPECT_DOUBLE_EQ(Value(), start + c.Step);
        ASSERT_TRUE(B->Timer());
        EXPECT_TRUE(B->Timer()->Enabled());
        EXPECT_EQ(B->Timer()->Interval(), 400u);
        B->RepeatTimerTick(B->Timer());
        EXPECT_EQ(B->Timer()->Interval(), 100u);
        B->RepeatTimerTick(B->Timer());
        EXPECT_DOUBLE_EQ(Value(), start + 3 * c.Step);
        Release(p);
        EXPECT_FALSE(B->Timer()->Enabled());
        EXPECT_EQ(B->UpDownButtonNum(), 0);
        EXPECT_EQ(G->MouseDownCellButton(), nullptr);
        T->Post();
    }
}

// The step of the press itself fails: its error is told, and the grid holds no button, so that the
// release of the next click elsewhere does not come to the button as its own.
TEST_F(AxisCellButtons, APressWhoseStepFailsLeavesNoButtonHeld) {
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    B->SetStyle(ebsUpDownVz);
    int clicks = 0;
    B->OnClick = [&](TObject*, bool&) { ++clicks; };
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 4, r.Top + 1);
    const double start = Value();
    TField* price = T->FieldByName(u"Price"_S);
    price->OnValidate = [&](TField*) { throw Exception(u"слишком много"_S); };
    Press(p);
    price->OnValidate = nullptr;
    EXPECT_EQ(resp.CallCount(), 1);
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    EXPECT_FALSE(B->Timer() && B->Timer()->Enabled());
    EXPECT_EQ(B->UpDownButtonNum(), 0);
    Release(p);
    EXPECT_EQ(clicks, 0);
    EXPECT_DOUBLE_EQ(Value(), start);
    if (T->State() != dsBrowse) T->Cancel();
}

// A step that fails while the button is held stops the repeat with its error: the release may
// never come (the error's box takes it), and the timer would raise again every 100 ms.
TEST_F(AxisCellButtons, AStepThatFailsWhileHeldStopsTheRepeat) {
    B->SetStyle(ebsUpDownVz);
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 4, r.Top + 1);
    const double start = Value();
    TField* price = T->FieldByName(u"Price"_S);
    price->OnValidate = [&](TField* F) {
        if (F->AsFloat() > start + 1) throw Exception(u"слишком много"_S);
    };
    Press(p);
    EXPECT_DOUBLE_EQ(Value(), start + 1);
    ASSERT_TRUE(B->Timer() && B->Timer()->Enabled());
    EXPECT_THROW(B->RepeatTimerTick(B->Timer()), Exception);
    EXPECT_FALSE(B->Timer()->Enabled());
    EXPECT_DOUBLE_EQ(Value(), start + 1);
    Release(p);
    price->OnValidate = nullptr;
    T->Cancel();
}

// The click comes with a release over the button; OnMouseDown that handles the press keeps the
// default action from stepping; without an active data link the button takes no press.
TEST_F(AxisCellButtons, ACellButtonClicksOnReleaseOverItAndIsDeadWithoutData) {
    B->SetStyle(ebsUpDownVz);
    int clicks = 0, downs = 0;
    B->OnClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    B->OnMouseDown = [&](TObject* Grid, TAxisBarVz* Bar, TCellButtonVz* Button, TMouseButton, TShiftState, TPoint,
                         const TCellButtonMouseParamsVz& P, bool& Handled) {
        EXPECT_EQ(Grid, G);
        EXPECT_EQ(Bar, Price);
        EXPECT_EQ(Button, B);
        EXPECT_EQ(P.Cell.Y, 2);
        ++downs;
        Handled = true;
    };
    const TRect r = ButtonRect(2);
    Press(TPoint(r.Left + 3, r.Top + 3));
    Release(TPoint(r.Left + 3, r.Top + 3));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(T->FieldByName(u"Price"_S)->IsNull());  // the second record: not stepped
    Press(TPoint(r.Left + 3, r.Top + 3));
    Release(TPoint(r.Right + 30, r.Top + 3));  // dragged off
    EXPECT_EQ(clicks, 1);

    T->Close();
    EXPECT_FALSE(B->GetEnabledState());
    bool handled = false;
    B->InCellMouseDown(TCellButtonMouseParamsVz{TGridCoord{3, 1}, r, r, false, true}, mbLeft, TShiftState(), 3, 3, handled);
    EXPECT_EQ(downs, 2);  // not a third time
    EXPECT_FALSE(handled);
}

// A held button that the application deletes leaves the grid holding nothing: the release, the
// paint and a taken-away press find no button, whether it went between press and release or from
// its own press handler. A press taken away stops the repeat that the release would have stopped.
TEST_F(AxisCellButtons, AHeldCellButtonDeletedOrTakenAwayLeavesNothingBehind) {
    B->SetStyle(ebsUpDownVz);
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 3, r.Top + 2);
    Press(p);
    ASSERT_EQ(G->MouseDownCellButton(), B);
    Price->CellButtons()->Delete(0);
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    G->Repaint();
    Release(p);
    G->Perform(WM_CANCELMODE, 0, 0);

    B = static_cast<TCellButtonVz*>(Price->CellButtons()->Add());
    B->SetWidth(16);
    B->OnMouseDown = [&](TObject*, TAxisBarVz*, TCellButtonVz* Button, TMouseButton, TShiftState, TPoint,
                         const TCellButtonMouseParamsVz&, bool&) { Button->Free(); };
    Press(p);
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    EXPECT_EQ(Price->CellButtons()->Count(), 0);
    Release(p);

    B = static_cast<TCellButtonVz*>(Price->CellButtons()->Add());
    B->SetWidth(16);
    B->SetStyle(ebsUpDownVz);
    B->SetDefaultAction(true);
    const double start = Value();
    Press(p);
    ASSERT_TRUE(B->Timer() && B->Timer()->Enabled());
    G->Perform(WM_CANCELMODE, 0, 0);
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    EXPECT_FALSE(B->Timer()->Enabled());
    EXPECT_EQ(B->UpDownButtonNum(), 0);
    EXPECT_DOUBLE_EQ(Value(), start + 1);  // the step of the press only
    T->Cancel();
}

// The step a held up-down button writes may reach a handler of the field that takes the button
// away (the columns laid out anew on a change): the press or the repeat tick that made the step
// ends with it, and the grid holds no button; whether it went at the press or at a later tick.
TEST_F(AxisCellButtons, AnUpDownCellButtonTakenAwayByItsOwnStepEndsThePressOrRepeat) {
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 3, r.Top + 1);
    TField* price = T->FieldByName(u"Price"_S);
    Price->CellButtons()->Clear();
    for (int stepThatTakes : {1, 2, 3}) {
        SCOPED_TRACE(stepThatTakes);
        B = static_cast<TCellButtonVz*>(Price->CellButtons()->Add());
        B->SetWidth(16);
        B->SetStyle(ebsUpDownVz);
        B->SetDefaultAction(true);
        int steps = 0;
        price->OnChange = [&](TField*) {
            if (++steps == stepThatTakes) Price->CellButtons()->Clear();
        };
        const double start = Value();
        Press(p);
        TTimer* timer = Price->CellButtons()->Count() ? B->Timer() : nullptr;
        if (timer) B->RepeatTimerTick(timer);
        if (Price->CellButtons()->Count()) B->RepeatTimerTick(B->Timer());
        EXPECT_EQ(Price->CellButtons()->Count(), 0);
        EXPECT_EQ(G->MouseDownCellButton(), nullptr);
        EXPECT_DOUBLE_EQ(Value(), start + stepThatTakes);
        Release(p);
        price->OnChange = nullptr;
        T->Cancel();
    }
}

// The default action of a cell button's click may run a dialog (the memo window of a text
// column), while which the application takes the button away: the release ends with the action.
TEST_F(AxisCellButtons, ACellButtonTakenAwayWhileItsClickActionRunsIsNotTouchedAfterIt) {
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    auto* b = static_cast<TCellButtonVz*>(name->CellButtons()->Add());
    b->SetWidth(16);
    b->SetStyle(ebsEllipsisVz);
    b->SetDefaultAction(true);
    Application->ProcessMessages();
    const TGridCoord cell{name->Index() + 1, 1};
    TRect r;
    ASSERT_TRUE(G->CellButtonRect(cell, b, r));
    const TRect cr = G->CellRect(cell.X, cell.Y);
    const TPoint p(cr.Left + r.Left + 3, cr.Top + r.Top + 3);
    int shown = 0;
    EditMemoRoutine() = [&](String&, const TRect&, bool) {
        ++shown;
        name->CellButtons()->Clear();
        return false;
    };
    Press(p);
    Release(p);
    EditMemoRoutine() = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(name->CellButtons()->Count(), 0);
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
}

// A menu item of a cell button's menu that raises: the error comes through, and the button is
// not left drawn pressed on the current row for good.
TEST_F(AxisCellButtons, AMenuItemThatRaisesLeavesTheCellButtonUp) {
    TPopupMenu* menu = New<TPopupMenu>(Form);
    TMenuItem* item = New<TMenuItem>(menu);
    menu->Items()->Add(item);
    item->OnClick = [](TObject*) { throw Exception(u"нет доступа"_S); };
    B->SetDropdownMenu(menu);
    const TPopupMenuHook old = TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int, int) {
        EXPECT_TRUE(B->PersistentDown());  // drawn pressed while the menu is open
        return item;
    });
    const TRect r = ButtonRect(1);
    bool handled = false;
    EXPECT_THROW(B->InCellMouseDown(TCellButtonMouseParamsVz{TGridCoord{Price->Index() + 1, 1}, r, TRect(0, 0, r.Width(), r.Height()), false, true},
                                    mbLeft, TShiftState(), 3, 3, handled),
                 Exception);
    TCustomPopupMenu::SetPopupHook(old);
    EXPECT_FALSE(B->PersistentDown());
}

// A drop-down form that keeps what it was given and closes when the test says so.
class TProbeCellDropDownForm : public TForm, public IDropDownFormVz {
    SDELKA_CLASS(TProbeCellDropDownForm, TForm)
protected:
    explicit TProbeCellDropDownForm(TComponent* AOwner) : TForm(AOwner) { SetBounds(0, 0, 100, 60); }
    ~TProbeCellDropDownForm() override = default;

public:
    bool GetReadOnly() override { return false; }
    void ExecuteNomodal(const TRect& R, TControl*, TDropDownAlign, TDynVarsVz* D, TDropDownFormSysParams* S,
                        TDropDownFormCallbackProcVz C) override {
        if (FailToStart) throw Exception(u"форма не открылась"_S);
        PosRect = R;
        Params = D;
        Sys = S;
        Callback = std::move(C);
        ++Opened;
    }
    void Close() override { Finish(false); }
    void SetReadOnly(bool) override {}
    void SetKeepFormVisible(bool) override {}
    void Finish(bool Accept) {
        auto c = std::move(Callback);
        Callback = nullptr;
        if (c) c(this, Accept, Params, Sys);
    }
    TRect PosRect;
    TDynVarsVz* Params = nullptr;
    TDropDownFormSysParams* Sys = nullptr;
    TDropDownFormCallbackProcVz Callback;
    int Opened = 0;
    bool FailToStart = false;
};

// A cell button's form that fails to start leaves the button up: it was drawn pressed on the
// current row for good, as if the form were open.
TEST_F(AxisCellButtons, ACellButtonsFormThatFailsToStartLeavesTheButtonUp) {
    TOwned<TProbeCellDropDownForm> form = NewOwned<TProbeCellDropDownForm>(nullptr);
    form->FailToStart = true;
    B->SetStyle(ebsDropDownVz);
    B->DropDownFormParams()->SetDropDownForm(form.get());
    const TRect r = ButtonRect(1);
    bool handled = false;
    EXPECT_THROW(B->InCellMouseDown(TCellButtonMouseParamsVz{TGridCoord{Price->Index() + 1, 1}, r,
                                                             TRect(0, 0, r.Width(), r.Height()), false, true},
                                    mbLeft, TShiftState(), 3, 3, handled),
                 Exception);
    EXPECT_FALSE(B->PersistentDown());
    EXPECT_EQ(form->Opened, 0);
}

// The form of a cell button drops below the cell with the field's value; the button is drawn down
// on the current row while it is open; the accepted value goes into the field and the bar hears
// of the opening and the closing; the press that closed the form (queued behind the close) does
// not open it again, a later one does.
TEST_F(AxisCellButtons, ACellButtonDropsItsFormBelowTheCellAndTheClosingPressDoesNotReopenIt) {
    TOwned<TProbeCellDropDownForm> form = NewOwned<TProbeCellDropDownForm>(nullptr);
    B->SetStyle(ebsDropDownVz);
    B->DropDownFormParams()->SetDropDownForm(form.get());
    int opened = 0, closed = 0;
    bool accepted = false;
    Price->OnOpenDropDownForm = [&](TComponent* Grid, TAxisBarVz* Bar, TEditButtonVz* Button, TCustomForm*& F,
                                    TDynVarsVz*) {
        EXPECT_EQ(Grid, G);
        EXPECT_EQ(Bar, Price);
        EXPECT_EQ(Button, B);
        EXPECT_EQ(F, form.get());
        ++opened;
    };
    Price->OnCloseDropDownForm = [&](TComponent*, TAxisBarVz*, TEditButtonVz*, bool Accept, TCustomForm*, TDynVarsVz*) {
        accepted = Accept;
        ++closed;
    };
    T->Edit();
    T->FieldByName(u"Price"_S)->SetAsFloat(12.5);
    T->Post();
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 2, r.Top + 2);
    Press(p);
    Release(p);
    ASSERT_EQ(form->Opened, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(B->PersistentDown());
    const TRect cell = G->CellRect(Price->Index() + 1, 1);
    EXPECT_EQ(form->PosRect.Top, G->ClientToScreen(TPoint(0, cell.Top)).Y);
    EXPECT_DOUBLE_EQ(form->Params->GetItem(0)->Value().AsDouble(), 12.5);
    form->Params->GetItem(0)->SetValue(Variant(30.0));
    form->Finish(true);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(B->PersistentDown());
    EXPECT_DOUBLE_EQ(Value(), 30.0);
    Press(p);  // the press that closed the form: its mark is still queued
    Release(p);
    EXPECT_EQ(form->Opened, 1);
    Application->ProcessMessages();
    Press(p);
    Release(p);
    EXPECT_EQ(form->Opened, 2);
    form->Finish(false);
    PurgeMessages(WM_USER);
}

// The bar's own handler frees the grid, and the bar, the button and its form parameters with it,
// as the cell button's form opens or as it closes: the opening or the closing ends there.
TEST_F(AxisCellButtons, ABarHandlerThatFreesTheGridAsACellButtonsFormOpensOrClosesEndsItThere) {
    for (bool atOpen : {true, false}) {
        SCOPED_TRACE(atOpen ? "open" : "close");
        TearDown();
        SetUp();
        TOwned<TProbeCellDropDownForm> form = NewOwned<TProbeCellDropDownForm>(nullptr);
        B->SetStyle(ebsDropDownVz);
        B->DropDownFormParams()->SetDropDownForm(form.get());
        const TWeakRef<TTestAxisGridVz> alive(G);
        auto freeGrid = [&] { std::exchange(G, nullptr)->Free(); };
        if (atOpen)
            Price->OnOpenDropDownForm = [&](TComponent*, TAxisBarVz*, TEditButtonVz*, TCustomForm*&, TDynVarsVz*) {
                freeGrid();
            };
        else
            Price->OnCloseDropDownForm = [&](TComponent*, TAxisBarVz*, TEditButtonVz*, bool, TCustomForm*,
                                             TDynVarsVz*) { freeGrid(); };
        const TRect r = ButtonRect(1);
        const TPoint p(r.Left + 2, r.Top + 2);
        Press(p);
        if (G) Release(p);
        if (!atOpen) {
            ASSERT_EQ(form->Opened, 1);
            form->Finish(true);
        }
        EXPECT_FALSE(alive);
        EXPECT_EQ(form->Opened, atOpen ? 0 : 1);
        Application->ProcessMessages();
        PurgeMessages(WM_USER);
    }
}

// A drop-down cell button of a text bar without a form of its own opens the bar's default form by
// its default action, below the cell and held down like a form of its own; the press that closed
// the form does not open it again, a later one does.
TEST_F(AxisCellButtons, ATextBarsCellButtonOpensTheDefaultFormAndTheClosingPressDoesNotReopenIt) {
    TOwned<TProbeCellDropDownForm> form = NewOwned<TProbeCellDropDownForm>(nullptr);
    struct TRestore {
        TClass Class = AxisBarDefaultDropDownFormClassVz();
        TDropDownFormGlobalRefVz Ref = DropDownFormGlobalRefVz();
        ~TRestore() {
            AxisBarDefaultDropDownFormClassVz() = Class;
            DropDownFormGlobalRefVz() = Ref;
        }
    } restore;
    AxisBarDefaultDropDownFormClassVz() = TProbeCellDropDownForm::StaticClass();
    DropDownFormGlobalRefVz() = [&](TClass) -> TCustomForm* { return form.get(); };
    TAxisBarVz* name = G->FindFieldColumn(u"Name"_S);
    auto* b = static_cast<TCellButtonVz*>(name->CellButtons()->Add());
    b->SetWidth(16);
    b->SetStyle(ebsDropDownVz);
    b->SetDefaultAction(true);
    Application->ProcessMessages();
    const int col = name->Index() + 1;
    TRect r;
    ASSERT_TRUE(G->CellButtonRect(TGridCoord{col, 1}, b, r));
    const TRect cell = G->CellRect(col, 1);
    const TPoint p(cell.Left + r.Left + 2, cell.Top + r.Top + 2);
    Press(p);
    Release(p);
    ASSERT_EQ(form->Opened, 1);
    EXPECT_EQ(form->PosRect.Top, G->ClientToScreen(TPoint(0, cell.Top)).Y);
    EXPECT_TRUE(b->PersistentDown());
    form->Params->GetItem(0)->SetValue(Variant(u"Болт М8"_S));
    form->Finish(true);
    EXPECT_FALSE(b->PersistentDown());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт М8"_S);
    Press(p);  // the press that closed the form: its mark is still queued
    Release(p);
    EXPECT_EQ(form->Opened, 1);
    Application->ProcessMessages();
    Press(p);
    Release(p);
    EXPECT_EQ(form->Opened, 2);
    form->Finish(false);
    PurgeMessages(WM_USER);
}

// A cell button deleted while its form is open: the form closes when it will, and nothing of the
// gone button runs (no value written, no close event of the bar).
TEST_F(AxisCellButtons, ACellButtonDeletedWhileItsFormIsOpenLeavesTheFormToCloseAlone) {
    TOwned<TProbeCellDropDownForm> form = NewOwned<TProbeCellDropDownForm>(nullptr);
    B->SetStyle(ebsDropDownVz);
    B->DropDownFormParams()->SetDropDownForm(form.get());
    int closed = 0;
    Price->OnCloseDropDownForm = [&](TComponent*, TAxisBarVz*, TEditButtonVz*, bool, TCustomForm*, TDynVarsVz*) {
        ++closed;
    };
    const double before = Value();
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 2, r.Top + 2);
    Press(p);
    Release(p);
    ASSERT_EQ(form->Opened, 1);
    Price->CellButtons()->Delete(0);
    B = nullptr;
    form->Params->GetItem(0)->SetValue(Variant(30.0));
    form->Finish(true);
    EXPECT_EQ(closed, 0);
    EXPECT_DOUBLE_EQ(Value(), before);
    EXPECT_FALSE(form->Visible());
    PurgeMessages(WM_USER);
}

// What a cell button is drawn with: pressed where the press is, on the current row while it is held
// down for its form, never down when it is not Pressable (though reported pressed); OnDraw sees the
// parameters and may draw the button itself.
TEST_F(AxisCellButtons, ACellButtonIsDrawnFromItsParametersAndOnDrawMayDrawItItself) {
    const int col = Price->Index() + 1;
    std::vector<std::pair<int, TCellButtonDrawParamsVz>> seen;
    bool handle = false;
    B->OnDraw = [&](TObject* Grid, TAxisBarVz* Bar, TCellButtonVz*, TCanvas*, const TGridCoord& Cell, const TGridCoord&,
                    const TRect& R, TCellButtonDrawParamsVz& P, bool& Handled) {
        EXPECT_EQ(Grid, G);
        EXPECT_EQ(Bar, Price);
        EXPECT_GE(R.Left, P.MasterRect.Left);
        seen.emplace_back(Cell.Y, P);
        Handled = handle;
    };
    auto paintRow = [&](int Row) -> TCellButtonDrawParamsVz {
        seen.clear();
        G->Repaint();
        for (auto& [row, p] : seen)
            if (row == Row) return p;
        ADD_FAILURE() << "row " << Row << " not drawn";
        return {};
    };
    EXPECT_EQ(paintRow(2).DownButton, 0);
    EXPECT_TRUE(paintRow(2).Enabled);
    B->SetPersistentDown(true);
    EXPECT_EQ(paintRow(1).DownButton, 1);  // the current row
    EXPECT_EQ(paintRow(2).DownButton, 0);
    B->SetPressable(false);
    EXPECT_EQ(paintRow(1).DownButton, 0);
    EXPECT_TRUE(paintRow(1).Pressed);
    B->SetPersistentDown(false);
    B->SetPressable(true);
    B->OnGetEnabledState = [](TObject*, TAxisBarVz*, TCellButtonVz*, bool& Enabled) { Enabled = false; };
    EXPECT_FALSE(paintRow(2).Enabled);

    // Handled: the grid paints no button face there (the cell keeps its background).
    B->OnGetEnabledState = nullptr;
    const TRect r = ButtonRect(2);
    handle = true;
    QImage img = sdelka::test::GrabClient(G);
    G->Repaint();
    img = sdelka::test::GrabClient(G);
    const QRgb back = img.pixel(G->CellRect(col, 2).Left + 20, r.Top + r.Height() / 2);
    int differing = 0;
    for (int x = r.Left + 1; x < r.Right - 1; ++x)
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y) differing += img.pixel(x, y) != back;
    EXPECT_EQ(differing, 0);
    handle = false;
    G->Repaint();
    img = sdelka::test::GrabClient(G);
    differing = 0;
    for (int x = r.Left + 1; x < r.Right - 1; ++x)
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y) differing += img.pixel(x, y) != back;
    EXPECT_GT(differing, 0);
}

// A cell button's short-cut runs it on the current cell as a press and a release at its corner.
TEST_F(AxisCellButtons, TheDownUpActionPressesAndReleasesTheButtonOfTheCurrentCell) {
    B->SetStyle(ebsUpDownVz);
    int clicks = 0;
    B->OnClick = [&](TObject*, bool&) { ++clicks; };
    G->SetCol(Price->Index() + 1);
    const double start = Value();
    B->DoDownUpAction();
    EXPECT_EQ(clicks, 1);
    EXPECT_DOUBLE_EQ(Value(), start + 1);  // the upper half at (0, 0)
    EXPECT_FALSE(B->Timer()->Enabled());
    G->SetCol(1);
    B->DoDownUpAction();  // not the button's column: nothing
    EXPECT_EQ(clicks, 1);
    T->Cancel();
}

// A cell button that is disabled (by its own Enabled, or by its OnGetEnabledState) is drawn
// disabled and takes no press: neither the release over it nor its short-cut clicks it or runs its
// action.
TEST_F(AxisCellButtons, ADisabledCellButtonIsClickedNeitherByTheMouseNorByItsShortCut) {
    B->SetStyle(ebsUpDownVz);
    int clicks = 0;
    B->OnClick = [&](TObject*, bool&) { ++clicks; };
    const TRect r = ButtonRect(1);
    const TPoint p(r.Left + 3, r.Top + 2);
    G->SetCol(Price->Index() + 1);
    const double start = Value();
    for (bool byHandler : {false, true}) {
        SCOPED_TRACE(byHandler ? "OnGetEnabledState" : "Enabled");
        if (byHandler) B->OnGetEnabledState = [](TObject*, TAxisBarVz*, TCellButtonVz*, bool& Enabled) { Enabled = false; };
        else B->SetEnabled(false);
        Press(p);
        Release(p);
        EXPECT_EQ(G->MouseDownCellButton(), nullptr);
        B->DoDownUpAction();
        EXPECT_EQ(clicks, 0);
        EXPECT_DOUBLE_EQ(Value(), start);
        B->OnGetEnabledState = nullptr;
        B->SetEnabled(true);
    }
    // Enabled again, both click.
    Press(p);
    Release(p);
    B->DoDownUpAction();
    EXPECT_EQ(clicks, 2);
    T->Cancel();
}

// The grid lays out the place boxes of the cells on screen once: hit tests and painting read them
// until the grid scrolls; then the boxes follow the cells now on screen, a cell scrolled off gets a
// box laid out on the spot, and a deleted button is never found again.
// A press on a cell button of another row makes that cell current first, which writes the record
// edited in the current row. A handler of that write may close the window and free the grid: the
// press ends there, pressing no button of the grid that went.
TEST_F(AxisCellButtons, AHandlerThatFreesTheGridAsAPressOnAnotherRowWritesTheRecordEndsThePress) {
    B->SetStyle(ebsPlusVz);
    const TRect r = ButtonRect(2);
    const TPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"Винт"_S);
    const TWeakRef<TTestAxisGridVz> alive(G);
    int posts = 0;
    T->AfterPost = [&](TDataSet*) {
        ++posts;
        std::exchange(G, nullptr)->Free();
    };
    bool pressed = false;
    B->OnDown = [&](TObject*, bool, bool&, bool&) { pressed = true; };
    alive->PressCellButton(mbLeft, TShiftState(), p.X, p.Y, true);
    T->AfterPost = nullptr;
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(pressed);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
}

TEST_F(AxisCellButtons, ThePlaceBoxesOfTheCellsOnScreenAreKeptUntilTheGridScrolls) {
    for (int i = 0; i < 40; ++i)
        T->AppendRecord({Variant(10 + i), Variant(u"Винт"_S), Variant(1.0), Variant(u"1"_S)});
    T->First();
    Application->ProcessMessages();
    const int col = Price->Index() + 1;
    TGridAxisDataVz* v = G->VertAxis();
    ASSERT_GT(G->RowCount(), v->FixedCelCount() + v->RolLastVisCel() + 5);
    const TRect inFirst = ButtonRect(1);
    TRect inCell;
    ASSERT_TRUE(G->CellButtonRect(TGridCoord{col, 1}, B, inCell));
    G->PlaceBoxFills = 0;
    const TPoint mid((inFirst.Left + inFirst.Right) / 2, (inFirst.Top + inFirst.Bottom) / 2);
    for (int r = 1; r < 5; ++r) {
        const TRect cr = G->CellRect(col, r);
        EXPECT_EQ(G->GetInCellButtonAtPos(col, r, Price, mid.X - cr.Left, inCell.Top + 1), B);
        EXPECT_EQ(ButtonRect(r).Left, inFirst.Left);
    }
    G->Handle()->repaint();  // a paint that nothing invalidated lays out nothing
    EXPECT_EQ(G->PlaceBoxFills, 0);

    v->SafeSetRolStartVisCel(10, sstByCellVz);
    Application->ProcessMessages();  // paints the rows now on screen
    const int top = v->FixedCelCount() + v->RolStartVisCel();
    ASSERT_EQ(top, 11);
    TInCellPlaceBoxVz* box = G->GetCellPlaceBox(col, top);
    ASSERT_TRUE(box);
    const int perScroll = G->PlaceBoxFills;
    auto onScreen = [](TGridAxisDataVz* A) {
        return A->FixedCelCount() + A->RolLastVisCel() - A->RolStartVisCel() + 1 + A->ContraCelCount();
    };
    EXPECT_EQ(perScroll, onScreen(G->HorzAxis()) * onScreen(v));  // every cell on screen, once since the scroll
    ASSERT_TRUE(box->FindChildBoxByControl(B));
    EXPECT_EQ(box->FindChildBoxByControl(B)->CtrlClientRect(), inCell);
    EXPECT_EQ(G->GetInCellButtonAtPos(col, top, Price, mid.X - G->CellRect(col, top).Left, inCell.Top + 1), B);
    EXPECT_EQ(G->PlaceBoxFills, perScroll);
    // Row 1 is off the screen now: no kept box, but its button is still where it was in its cell.
    EXPECT_EQ(G->GetCellPlaceBox(col, 1), nullptr);
    TRect offScreen;
    ASSERT_TRUE(G->CellButtonRect(TGridCoord{col, 1}, B, offScreen));
    EXPECT_EQ(offScreen, inCell);

    B->Free();
    B = nullptr;
    EXPECT_EQ(G->GetInCellButtonAtPos(col, top, Price, mid.X - G->CellRect(col, top).Left, inCell.Top + 1), nullptr);
    EXPECT_EQ(G->GetCellPlaceBox(col, top)->ChildCount(), 1);  // the text area alone
}

// Children are reused after a clear; the search runs depth first over the used ones only, and a
// point on a child's right or bottom edge is outside it.
TEST(AxisPlaceBox, ChildrenAreReusedAndFoundByControlAndPosition) {
    // Other boxes stand in for the controls.
    TOwned<TInCellPlaceBoxVz> owner = NewOwned<TInCellPlaceBoxVz>(), ca = NewOwned<TInCellPlaceBoxVz>(),
                              cb = NewOwned<TInCellPlaceBoxVz>(), ci = NewOwned<TInCellPlaceBoxVz>();
    TInCellPlaceBoxVz& box = *owner;
    TObject *a = ca.get(), *b = cb.get(), *inner = ci.get();
    TInCellPlaceBoxVz* c0 = box.AddChild();
    c0->SetControl(a);
    c0->SetCtrlClientRect(TRect(0, 0, 10, 10));
    TInCellPlaceBoxVz* c1 = box.AddChild();
    c1->SetControl(b);
    c1->SetCtrlClientRect(TRect(10, 0, 20, 10));
    c1->AddChild()->SetControl(inner);
    EXPECT_EQ(box.FindChildBoxByControl(inner), c1->ChildItems(0));
    EXPECT_EQ(box.GetChildAtPos(9, 9), c0);
    EXPECT_EQ(box.GetChildAtPos(10, 0), c1);
    EXPECT_EQ(box.GetChildAtPos(20, 5), nullptr);
    EXPECT_EQ(box.GetChildAtPos(5, 10), nullptr);

    box.ClearChildList();
    EXPECT_EQ(box.ChildCount(), 0);
    EXPECT_EQ(box.FindChildBoxByControl(a), nullptr);  // kept, but not in use
    EXPECT_EQ(box.GetChildAtPos(5, 5), nullptr);
    EXPECT_EQ(box.AddChild(), c0);  // the same box again, cleared
    EXPECT_EQ(c0->Control(), nullptr);
    EXPECT_EQ(c1->ChildCount(), 0);
}

// One fixed column, visible rolling columns from the sixth rolling one, and a contra column: every
// visible cell's box is filled once, found again through its grid position; outside is nil.
TEST_F(AxisGrid, ThePlaceBoxBufferHoldsOneBoxPerVisibleCellInFixedRollingAndContraParts) {
    G->SetColCount(40);
    G->SetRowCount(4);
    G->SetContraColCount(1);
    G->SetDefaultColWidth(100);
    G->SetColWidths(0, 14);
    Show();
    G->HorzAxis()->SafeSetRolStartVisCel(5, sstByCellVz);
    Application->ProcessMessages();
    TGridAxisDataVz* h = G->HorzAxis();
    ASSERT_EQ(h->RolStartVisCel(), 5);
    const int f = h->FixedCelCount(), s = h->RolStartVisCel(), l = h->RolLastVisCel(), n = h->CelCount();
    ASSERT_GT(l, s);
    G->MarkPlaceBoxes = true;
    G->PlaceBoxFills = 0;
    TOwned<TCellPlaceBoxVisibleListVz> owned = NewOwned<TCellPlaceBoxVisibleListVz>(G);
    TCellPlaceBoxVisibleListVz& list = *owned;
    EXPECT_FALSE(list.BufferValid());
    list.ValidateBuffer();
    EXPECT_TRUE(list.BufferValid());
    const int visibleCols = f + (l - s + 1) + 1;
    EXPECT_EQ(G->PlaceBoxFills, visibleCols * G->RowCount());
    std::vector<int> cols;
    for (int c = 0; c < f; ++c) cols.push_back(c);
    for (int c = f + s; c <= f + l; ++c) cols.push_back(c);
    cols.push_back(n);
    for (int c : cols)
        for (int r = 0; r < G->RowCount(); ++r) {
            const TGridCoord at = list.GridToPlaceBoxArrayCoord(TGridCoord{c, r});
            TInCellPlaceBoxVz* b = list.GetPlaceBox(at.X, at.Y);
            ASSERT_TRUE(b) << c << ',' << r;
            EXPECT_EQ(b->AreaRect().Left, c);
            EXPECT_EQ(b->AreaRect().Top, r);
        }
    EXPECT_EQ(list.GridToPlaceBoxArrayCoord(TGridCoord{n, 0}).X, f + l - s + 1);
    EXPECT_EQ(list.GetPlaceBox(visibleCols, 0), nullptr);
    EXPECT_EQ(list.GetPlaceBox(0, -1), nullptr);
    list.Invalidate();
    list.ValidateBuffer();
    EXPECT_EQ(G->PlaceBoxFills, 2 * visibleCols * G->RowCount());
}

// The bars moved, one put before the edited one, the bars rebuilt or the edited bar freed while a
// cell's editor holds typed text: the text goes into the field of the bar it was typed in, the
// record stays edited, and the editor then shows the value of the field under it.
TEST_F(AxisGrid, TextTypedBeforeTheBarsChangeGoesIntoItsOwnField) {
    G->SetDataSource(Src);
    struct TCase {
        const char* Name;
        std::function<void()> Change;
    };
    auto bar = [this](const String& Field) {
        for (int i = 0; i < G->AxisBars()->Count(); ++i)
            if (G->AxisBars()->AxisBar(i)->FieldName() == Field) return G->AxisBars()->AxisBar(i);
        return static_cast<TAxisBarVz*>(nullptr);
    };
    const TCase cases[] = {
        {"the bar moved", [&] { bar(u"Name"_S)->SetIndex(2); }},
        {"a bar moved onto its place", [&] { bar(u"Price"_S)->SetIndex(1); }},
        {"a bar put before it", [&] { static_cast<TAxisBarVz*>(G->AxisBars()->Insert(0))->SetFieldName(u"ID"_S); }},
        {"the bars rebuilt", [&] { G->AxisBars()->AddAllBars(true); }},
        {"the bars cleared", [&] { G->AxisBars()->Clear(); }},
        {"the bar freed", [&] { bar(u"Name"_S)->Free(); }},
    };
    Show();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (T->State() != dsBrowse) T->Cancel();
        G->AxisBars()->AddAllBars(true);
        ASSERT_EQ(BarFields(), (std::vector<String>{u"ID"_S, u"Name"_S, u"Price"_S, u"Kind"_S}));
        T->SetRecNo(2);
        G->SetCol(2);
        G->ShowEditor();
        Application->ProcessMessages();
        ASSERT_TRUE(G->IsEditorVisible());
        QWidget* w = QApplication::focusWidget();
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : u"Винт"_S) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        ASSERT_EQ(T->State(), dsEdit);
        c.Change();
        Application->ProcessMessages();
        EXPECT_EQ(T->State(), dsEdit);
        EXPECT_EQ(T->RecNo(), 2);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Винт"_S);
        EXPECT_TRUE(T->FieldByName(u"Price"_S)->IsNull());
        EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsString(), u"2"_S);
        EXPECT_EQ(T->FieldByName(u"ID"_S)->AsInteger(), 2);
        TAxisBarVz* under = G->SelectedBar();
        if (G->IsEditorVisible() && under && under->Field()) {
            EXPECT_EQ(G->InplaceEditorText(), under->Field()->Text());
        }
        T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Гайка"_S);
    }
}

}  // namespace

// The bar a refused text was typed under is freed: the refusal is told once, the bar goes all the
// same, nothing of the text lands in any field and the record stays edited as it was.
TEST_F(AxisGrid, ATextRefusedWhileItsBarIsFreedIsToldAndTheBarGoes) {
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    G->SetDataSource(Src);
    G->AxisBars()->AddAllBars(true);
    Show();
    T->SetRecNo(1);
    G->SetCol(3);
    G->ShowEditor();
    Application->ProcessMessages();
    ASSERT_TRUE(G->IsEditorVisible());
    ASSERT_EQ(G->SelectedBar()->FieldName(), u"Price"_S);
    QWidget* w = QApplication::focusWidget();
    SendKey(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar ch : u"99"_S) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    ASSERT_EQ(T->State(), dsEdit);
    TAxisBarVz* price = G->SelectedBar();
    const int before = G->AxisBars()->Count();
    T->FieldByName(u"Price"_S)->OnValidate = [](TField*) { throw Exception(u"слишком дорого"_S); };
    price->Free();
    T->FieldByName(u"Price"_S)->OnValidate = nullptr;
    Application->ProcessMessages();
    EXPECT_EQ(resp.MessageCount(), 1);
    EXPECT_EQ(G->AxisBars()->Count(), before - 1);
    EXPECT_EQ(BarFields(), (std::vector<String>{u"ID"_S, u"Name"_S, u"Kind"_S}));
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 1.5);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
    T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Болт"_S);
}

// The data grid's search panel over an in-memory table of parts, to look at and drive under a real
// X server. F10 prints lines on standard output, so that a script driving the window can check them:
//   current ID NAME      the current record
//   count TEXT           what the panel's count box shows ("" while nothing is counted)
//   expect N             the cells holding the panel's text (case-insensitive), counted directly
//   records N            the records the grid shows
// F9 prints where the navigator beside the horizontal scroll bar has its buttons, one line each:
//   button INDEX X Y     the middle of navigation button INDEX (0 first .. 9 refresh), on screen
// and every press of a navigation button prints, once its action is done (or refused):
//   nav INDEX current ID records N box TEXT state STATE
//                        STATE: browse, insert or edit; TEXT what the navigator's records box shows
// Once the panel's count of matching cells is done (it runs in the background), a line says so:
//   found TEXT N         the panel's text and the count it shows
// and whenever no count runs, what the count box shows then ("" once a count was ended early):
//   idle TEXT N
// With --rows N the table holds N parts (200 by default).
// A new record gets the next number and the name "Новая деталь".
// With --shot FILE, F12 saves a screenshot of the whole screen to FILE (PNG).
#include "grid/addons/hitcountvz.h"
#include "grid/addons/navigatorvz.h"
#include "grid/addons/scrollbarpanelvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Print(const String& Line) {
    std::printf("%s\n", Line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    Application->OnException = [](TObject*, const Exception& E) { Print(u"error "_S + E.Message()); };
    RegisterDBGridSearchPanelControlVz();
    RegisterDBGridVzScrollBarPanelVz();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption(QStringLiteral("Search demo"));
    form->SetBounds(0, 0, 560, 360);

    auto* parts = New<TMemTableVz>(form);
    parts->FieldDefs()->Add(u"Id"_S, ftInteger);
    parts->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    parts->FieldDefs()->Add(u"Group"_S, ftWideString, 30);
    parts->CreateDataSet();
    const char16_t* names[] = {u"Гайка М%1", u"Болт М%1", u"Шайба %1", u"Винт М%1", u"Шпилька М%1"};
    const char16_t* groups[] = {u"крепёж", u"крепёж под болт", u"метизы"};
    int rows = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
    for (int i = 1; i <= rows; ++i)
        parts->AppendRecord({Variant(i), Variant(String::fromUtf16(names[i % 5]).arg(4 + i % 9)),
                             Variant(String::fromUtf16(groups[i % 3]))});
    parts->First();
    parts->OnNewRecord = [](TDataSet* D) {
        D->FieldByName(u"Id"_S)->SetAsInteger(D->RecordCount() + 1);
        D->FieldByName(u"Name"_S)->SetAsString(u"Новая деталь"_S);
    };
    auto* src = New<TDataSource>(form);
    src->SetDataSet(parts);
    auto* grid = New<TDBGridVz>(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(src);
    grid->Columns()->Items(1)->SetWidth(200);
    grid->Columns()->Items(2)->SetWidth(200);
    grid->SearchPanel()->SetEnabled(true);
    grid->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    auto* navigator = dynamic_cast<TDBGridVzScrollBarPanelControl*>(grid->HorzScrollBarPanelControl())->ExtraPanel();
    navigator->OnNavClick = [parts, navigator](TObject*, TNavigateBtnVz Button) {
        const TDataSetState st = parts->State();
        Print(u"nav "_S + IntToStr(Button) + u" current "_S + parts->FieldByName(u"Id"_S)->AsString() + u" records "_S +
              IntToStr(parts->RecordCount()) + u" box "_S + navigator->RecordsInfoText() + u" state "_S +
              (st == dsInsert ? u"insert"_S : st == dsEdit ? u"edit"_S : u"browse"_S));
    };

    form->SetKeyPreview(true);
    QString shot;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) shot = QString::fromLocal8Bit(argv[i + 1]);
    form->OnKeyDown = [=](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F10) {
            Key = 0;
            auto* panel = dynamic_cast<TDBGridSearchPanelControlVz*>(grid->SearchPanelControl());
            Print(u"current "_S + parts->FieldByName(u"Id"_S)->AsString() + u' ' +
                  parts->FieldByName(u"Name"_S)->AsString());
            Print(u"count "_S + panel->GetFoundInfoText());
            // The same count a server's ILIKE '%text%' over the three columns gives.
            const String text = grid->SearchPanel()->SearchingText().toUpper();
            int expect = 0;
            const TBookmark bm = parts->GetBookmark();
            parts->DisableControls();
            for (parts->First(); !parts->Eof(); parts->Next())
                for (int f = 0; f < parts->Fields()->Count(); ++f)
                    expect += parts->Fields()->Fields(f)->AsString().toUpper().contains(text) ? 1 : 0;
            parts->GotoBookmark(bm);
            parts->EnableControls();
            Print(u"expect "_S + IntToStr(expect));
            Print(u"records "_S + IntToStr(parts->RecordCount()));
        } else if (Key == VK_F9) {
            Key = 0;
            for (int i = 0; i < NavButtonCountVz; ++i) {
                TNavButtonVz* b = navigator->NavButtons(i);
                const TPoint p = b->ClientToScreen(TPoint(b->Width() / 2, b->Height() / 2));
                Print(u"button "_S + IntToStr(i) + u' ' + IntToStr(p.X) + u' ' + IntToStr(p.Y));
            }
        } else if (Key == VK_F12 && !shot.isEmpty()) {
            Key = 0;
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
            Print(u"shot "_S + shot);
        }
    };
    // Says when the count of matching cells is done (it runs in the background): the text searched
    // and the figure the panel shows.
    auto* watch = New<TTimer>(form);
    watch->SetInterval(50);
    String found, idle;
    watch->OnTimer = [&found, &idle, grid](TObject*) {
        auto* panel = dynamic_cast<TDBGridSearchPanelControlVz*>(grid->SearchPanelControl());
        const String info = panel ? panel->GetFoundInfoText() : String();
        TSearchResultThread* counting = panel ? panel->SearchResultThread() : nullptr;
        if (!counting || counting->Finished()) {
            const String line = u"idle "_S + grid->SearchPanel()->SearchingText() + u' ' + info;
            if (line != idle) Print(line);
            idle = line;
        }
        const String line = u"found "_S + grid->SearchPanel()->SearchingText() + u' ' + info;
        if (line == found) return;
        found = line;
        if (!info.isEmpty() && !info.startsWith(u'(')) Print(line);
    };
    watch->SetEnabled(true);
    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    Application->Run();
    DoneApplication();
    return 0;
}

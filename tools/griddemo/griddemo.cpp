// A base grid on a form, to look at and drive under a real X server:
//   griddemo [--cols N] [--rows N] [--fixed-cols N] [--frozen-cols N] [--contra-cols N]
//            [--contra-rows N] [--width W] [--height H] [--range-select] [--tabs] [--smooth]
// Cells show "col:row" until edited; each edit, current-cell move and column or row move is
// printed on standard output, one line each, so a script that drives the window can check it:
//   cell C R            the current cell
//   edit C R TEXT       a cell received TEXT from the editor
//   widths W0 W1 ...    the column widths after a column was sized
//   drag col FROM TO x X  a dragged column title would go to TO (X: the pointer in the grid)
//   moved col FROM TO   a column was moved
//   bars vert W on|off horz H on|off top R   (F8) the scroll bars as shown: their panels'
//                       thickness and whether the bar widget shows; the top rolling row
//   wheel N             (F7) N small wheel turns of 15 (an eighth of a notch each, as a touchpad
//                       or a high-resolution wheel sends them) were given to the grid: X sends a
//                       wheel only as whole notches (buttons 4 and 5), so they come from here
//   origin X Y          (F9) the screen point of the grid's client area's top-left corner
// With --shot FILE, F12 saves a screenshot of the whole screen to FILE (PNG).
#include "grid/base/gridsvz.h"
#include "platform/gui/forms.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

class TDemoGrid : public TCustomGridVz {
    SDELKA_CLASS(TDemoGrid, TCustomGridVz)
public:
    explicit TDemoGrid(TComponent* AOwner) : TCustomGridVz(AOwner) {}

protected:
    // Columns keep their identity through moves: texts are kept by the column's original number.
    String GetCellEditText(int ACol, int ARow) override { return CellText(ACol, ARow); }
    void SetCellEditText(int ACol, int ARow, const String& Value) override {
        if (CellText(ACol, ARow) == Value) return;
        FTexts[{Ident(ACol), ARow}] = Value;
        std::printf("edit %d %d %s\n", ACol, ARow, Value.toUtf8().constData());
        std::fflush(stdout);
    }
    void DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) override {
        TCanvas* c = Canvas();
        const bool fixed = ACol < FixedColCount() - FrozenColCount() || ARow < FixedRowCount() - FrozenRowCount();
        c->Font()->SetColor(clWindowText);
        c->Brush()->SetColor(fixed ? clBtnFace : clWindow);
        if (State.Contains(gdSelected)) {
            c->Font()->SetColor(clHighlightText);
            c->Brush()->SetColor(IsActiveControl() ? clHighlight : clBtnShadow);
        }
        c->FillRect(ARect);
        c->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, CellText(ACol, ARow));
    }
    void CurrentCellMoved(const TGridCoord&) override {
        std::printf("cell %d %d\n", Col(), Row());
        std::fflush(stdout);
    }
    void ApplyColSizing(int Index, int Len) override {
        TCustomGridVz::ApplyColSizing(Index, Len);
        std::printf("widths");
        for (int i = 0; i < FullColCount(); ++i) std::printf(" %d", ColWidths(i));
        std::printf("\n");
        std::fflush(stdout);
    }
    bool CheckColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) override {
        std::printf("drag col %d %d x %d\n", Origin, Destination, MousePt.X);
        std::fflush(stdout);
        return TCustomGridVz::CheckColumnDrag(Origin, Destination, MousePt);
    }
    void NotifyColumnMoved(int FromIndex, int ToIndex) override {
        TCustomGridVz::NotifyColumnMoved(FromIndex, ToIndex);
        int id = FIdent.count(FromIndex) ? FIdent[FromIndex] : FromIndex;
        std::map<int, int> next;
        for (int i = 0; i < ColCount(); ++i) {
            int src = i;  // where column i was before the move
            if (i == ToIndex) src = FromIndex;
            else if (FromIndex < ToIndex && i >= FromIndex && i < ToIndex) src = i + 1;
            else if (ToIndex < FromIndex && i > ToIndex && i <= FromIndex) src = i - 1;
            next[i] = Ident(src);
        }
        FIdent = next;
        std::printf("moved col %d %d (column %d)\n", FromIndex, ToIndex, id);
        std::fflush(stdout);
    }

private:
    int Ident(int ACol) { return FIdent.count(ACol) ? FIdent[ACol] : ACol; }
    String CellText(int ACol, int ARow) {
        auto it = FTexts.find({Ident(ACol), ARow});
        if (it != FTexts.end()) return it->second;
        return QString::number(Ident(ACol)) + QLatin1Char(':') + QString::number(ARow);
    }
    std::map<std::pair<int, int>, String> FTexts;
    std::map<int, int> FIdent;
};

int Arg(int argc, char** argv, const char* Name, int Default) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], Name) == 0) return std::atoi(argv[i + 1]);
    return Default;
}

bool Flag(int argc, char** argv, const char* Name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], Name) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption(QStringLiteral("Grid"));
    form->SetBounds(0, 0, Arg(argc, argv, "--width", 640), Arg(argc, argv, "--height", 400));
    auto* grid = New<TDemoGrid>(form);
    grid->SetName(QStringLiteral("Grid"));
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetFixedColCount(Arg(argc, argv, "--fixed-cols", 1));
    grid->SetFrozenColCount(Arg(argc, argv, "--frozen-cols", 0));
    grid->SetColCount(grid->FixedColCount() + Arg(argc, argv, "--cols", 12));
    grid->SetRowCount(grid->FixedRowCount() + Arg(argc, argv, "--rows", 100));
    grid->SetContraColCount(Arg(argc, argv, "--contra-cols", 0));
    grid->SetContraRowCount(Arg(argc, argv, "--contra-rows", 0));
    TGridOptionsVz o = grid->Options();
    if (Flag(argc, argv, "--range-select")) o += goRangeSelectVz;
    if (Flag(argc, argv, "--tabs")) o += goTabsVz;
    grid->SetOptions(o);
    grid->VertScrollBar()->SetSmoothStep(Flag(argc, argv, "--smooth"));
    form->OnActivate = [grid](TObject*) { grid->SetFocus(); };
    QString file;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) file = QString::fromLocal8Bit(argv[i + 1]);
    form->SetKeyPreview(true);
    form->OnKeyDown = [file, grid](TObject*, Word& Key, TShiftState) {
        if (Key == VK_F8) {
            Key = 0;
            auto shows = [](TGridScrollBarPanelControlVz* P) {
                const QWidget* bar = P->ScrollBar()->Handle();
                return P->Handle()->isVisible() && bar->isVisible() && bar->width() > 0 && bar->height() > 0;
            };
            TGridScrollBarPanelControlVz* v = grid->VertScrollBarPanelControl();
            TGridScrollBarPanelControlVz* h = grid->HorzScrollBarPanelControl();
            std::printf("bars vert %d %s horz %d %s top %d\n", v->Width(), shows(v) ? "on" : "off", h->Height(),
                        shows(h) ? "on" : "off", grid->TopRow());
            std::fflush(stdout);
            return;
        }
        if (Key == VK_F9) {
            Key = 0;
            const TPoint o = grid->ClientToScreen(TPoint(0, 0));
            std::printf("origin %d %d\n", o.X, o.Y);
            std::fflush(stdout);
            return;
        }
        if (Key == VK_F7) {
            Key = 0;
            QWidget* w = grid->Handle();
            const QPointF at(w->width() / 2, w->height() / 2);
            const int n = 8;
            for (int i = 0; i < n; ++i) {
                QWheelEvent e(at, w->mapToGlobal(at), QPoint(0, -2), QPoint(0, -15), Qt::NoButton, Qt::NoModifier,
                              Qt::ScrollUpdate, false);
                QCoreApplication::sendEvent(w, &e);
            }
            std::printf("wheel %d\n", n);
            std::fflush(stdout);
            return;
        }
        if (file.isEmpty() || Key != VK_F12) return;
        Key = 0;
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        std::printf("shot %s\n", file.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    std::printf("cell %d %d\n", grid->Col(), grid->Row());
    std::fflush(stdout);
    Application->Run();
    DoneApplication();
    return 0;
}

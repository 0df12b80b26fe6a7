// What the data grid demo's windows share: the window itself and its run, the lines they report
// to their driving script and the screenshot they save on F12.
#pragma once

#include "grid/dbgrid/dbgridvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/rtl/system.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>

// One line of a report, out at once.
inline void Print(const String& Line) {
    std::printf("%s\n", Line.toUtf8().constData());
    std::fflush(stdout);
}

// The whole screen saved to Shot (PNG), said by "shot FILE".
inline void SaveShot(const QString& Shot) {
    QGuiApplication::primaryScreen()->grabWindow(0).save(Shot);
    Print(u"shot "_S + Shot);
}

// The file named after --shot on the command line, or none.
inline QString ShotArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0) return QString::fromLocal8Bit(argv[i + 1]);
    return QString();
}

// The demo's main window, titled Caption, at the screen's corner.
inline TForm* NewDemoForm(const QString& Caption, int Width, int Height) {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption(Caption);
    form->SetBounds(0, 0, Width, Height);
    return form;
}

// Runs the windows until the last one closes; the program's exit code.
inline int RunDemo() {
    Application->Run();
    DoneApplication();
    return 0;
}

// The demo's grid "Grid" filling the window over Table (put on its first record) through a data
// source of the window's; Setup sets its options before it is bound.
template <class F>
TDBGridVz* NewDemoGrid(TForm* Form, TDataSet* Table, F&& Setup) {
    Table->First();
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(Table);
    auto* grid = New<TDBGridVz>(Form);
    grid->SetName(u"Grid"_S);
    grid->SetParent(Form);
    grid->SetAlign(alClient);
    Setup(grid);
    grid->SetDataSource(src);
    return grid;
}

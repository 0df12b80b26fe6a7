// The rich-text editor window on its own, for files dropped on it from other programs: it prints
// "text <the editor's first line>" whenever the editor's text changes.
#include "grid/editors/richeditformvz.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/richedit.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    Application->Initialize(argc, argv);
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    win->SetCaption(u"Rich text"_S);
    win->SetBounds(300, 60, 460, 380);
    win->Show();

    // The editor's text, reported when it changes (the window's own change handler stays its own).
    String last;
    bool first = true;
    auto* poll = New<TTimer>(win);
    poll->SetInterval(100);
    poll->OnTimer = [&](TObject*) {
        const String text = win->Editor()->Lines()->Text();
        if (!first && text == last) return;
        first = false;
        last = text;
        std::printf("text %s\n", text.section(u'\n', 0, 0).trimmed().toUtf8().constData());
        std::fflush(stdout);
    };
    const int rc = QApplication::exec();
    DoneApplication();
    return rc;
}

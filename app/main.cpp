// The client's entry point: sdelka DBNAME SERVER.
#include "app/datamodule.h"
#include "app/startup.h"
#include "platform/gui/forms.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Reads only the environment and tries no display. A variable set to an empty string counts as
// unset, so DISPLAY="" with the other two absent gives false.
bool HasDisplay() {
    auto set = [](const char* Name) {
        const char* v = std::getenv(Name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before Initialize, so that a start without a display ends with this message and exit
    // code 1.
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "sdelka: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it under Xvfb "
                     "(xvfb-run -a scripts/run.sh) or with QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
    Application->Initialize(argc, argv);
    // A Russian program: Qt's own dialogs and buttons speak Russian too, and its boxes bear its name.
    Application->LoadQtTranslations(QStringLiteral("ru"));
    Application->SetTitle(QStringLiteral("Сделка"));
    std::vector<String> args;
    // The program's own name stays at index 0, so DBNAME is argument 1 and SERVER argument 2.
    for (int i = 0; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]));
    SetCommandLineArguments(std::move(args));

    try {
        try {
            Application->SetMainFormOnTaskBar(true);
            CreateApplicationForms();
            Application->Run();
        } catch (const Exception&) {
            // A bare throw keeps the exception's derived type for the outer handler.
            throw;
        } catch (...) {
            // Anything else thrown is replaced, so the outer handler meets only Exception and its
            // descendants.
            throw Exception(String());
        }
    } catch (...) {
        Application->HandleException(Application);
    }
    // Reached after a failed start too; an error while freeing is dropped so that DoneApplication
    // still runs.
    try {
        FreeApplicationForms();
    } catch (...) {
    }
    DoneApplication();
    return 0;
}

// Whole form streams: the form the whole-form targets read into, and the seeds, forms holding a
// control, an editor, a grid and a report band of every kind the project streams, with a pop-up menu
// and its items, an in-memory table with field definitions and records, data sources, and events
// bound to the form's declared methods, as the project's writer writes them.
#pragma once

#include "platform/gui/forms.h"

#include <QByteArray>

#include <vector>

// The root of a form stream: a form that declares the handlers the seeds' events name.
class TFuzzForm : public TForm {
    SDELKA_CLASS(TFuzzForm, TForm)
protected:
    explicit TFuzzForm(TComponent* AOwner);
    ~TFuzzForm() override;

public:
    void Clicked(TObject*) {}
    void Changed(TObject*) {}
};

// Registers the form and every class a seed holds, once.
void RegisterFuzzFormClasses();
// The seeds in the binary form.
std::vector<QByteArray> FuzzFormStreams();
// Reads a binary stream into a fresh form, which then lays out and paints.
void ReadFuzzForm(const QByteArray& Binary);

// A component through a component stream as a test looks at it: written out, the stream's text
// form to search, and read back into another component.
#pragma once

#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

#include <QByteArray>

namespace sdelka::test {

struct TStreamedComponent {
    TOwned<TMemoryStream> Binary;
    // The stream as text ("Color = clInfoBk" ...).
    QByteArray Text;

    // Reads the stream into Copy.
    void ReadInto(TComponent* Copy) const {
        Binary->SetPosition(0);
        ReadComponentFromStream(Binary.get(), Copy);
    }
};

// Reads a stream given in its text form into Root (nil: a root made from the stream's class): the
// text itself, or with Binary the binary stream that the text stands for.
inline TComponent* ReadStreamText(const String& Text, TComponent* Root, bool Binary) {
    if (!Binary) return TextToComponent(Text, Root);
    TStringStream In(Text);
    TMemoryStream Bin;
    ObjectTextToBinary(&In, &Bin);
    Bin.SetPosition(0);
    return ReadComponentFromStream(&Bin, Root);
}

inline TStreamedComponent StreamComponent(TComponent* Instance) {
    TStreamedComponent S{NewOwned<TMemoryStream>(), {}};
    WriteComponentToStream(S.Binary.get(), Instance);
    auto Text = NewOwned<TMemoryStream>();
    S.Binary->SetPosition(0);
    ObjectBinaryToText(S.Binary.get(), Text.get());
    S.Text = QByteArray(static_cast<const char*>(Text->Memory()), int(Text->Size()));
    return S;
}

}  // namespace sdelka::test

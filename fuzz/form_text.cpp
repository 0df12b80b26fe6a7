// Whole form streams in the text form: parsed to the binary form, then read as the binary target
// reads it.
#include "fuzz/fuzz_target.h"

#include "fuzz/fuzz_form.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

namespace {

QByteArray Converted(const QByteArray& From, bool ToText) {
    auto in = NewOwned<TMemoryStream>();
    if (!From.isEmpty()) in->WriteBuffer(From.constData(), Integer(From.size()));
    in->SetPosition(0);
    auto out = NewOwned<TMemoryStream>();
    if (ToText) ObjectBinaryToText(in.get(), out.get());
    else ObjectTextToBinary(in.get(), out.get());
    return QByteArray(static_cast<const char*>(out->Memory()), qsizetype(out->Size()));
}

void RunFormText(const std::uint8_t* Data, std::size_t Size) {
    ReadFuzzForm(Converted(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)), false));
}

std::vector<QByteArray> FormTextSeeds() {
    std::vector<QByteArray> seeds;
    for (const QByteArray& binary : FuzzFormStreams()) seeds.push_back(Converted(binary, true));
    return seeds;
}

}  // namespace

SDELKA_FUZZ_TARGET("form-text", RunFormText, FormTextSeeds)

// Whole form streams in the binary form: every control, editor, grid and report band the project
// streams, with menus, an in-memory table and events, read into a form that then paints.
#include "fuzz/fuzz_target.h"

#include "fuzz/fuzz_form.h"

namespace {

void RunFormBinary(const std::uint8_t* Data, std::size_t Size) {
    ReadFuzzForm(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
}

}  // namespace

SDELKA_FUZZ_TARGET("form-binary", RunFormBinary, FuzzFormStreams)

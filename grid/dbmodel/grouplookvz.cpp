// The grouping models' colours and their flags, and the colour names of their streams.
#include "grid/dbmodel/grouplookvz.h"

#include "grid/core/gridenvvz.h"

TGroupColorNamesVz& GroupColorNamesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TGroupColorNamesVz>>();
}

void GroupModelColorIdentsVz(TPropBuilder Builder) {
    Builder.Idents(
        [](Int64 V, String& S) {
            // The routines are looked up at each conversion, so names the data grid supplies after
            // the property was published still count; without them the answer is False.
            const TGroupColorNamesVz& N = GroupColorNamesVz();
            return N.ToIdent && N.ToIdent(V, S);
        },
        [](const String& S, Int64& V) {
            const TGroupColorNamesVz& N = GroupColorNamesVz();
            return N.ToColor && N.ToColor(S, V);
        });
}

void TGroupLookVz::SetColor(TColor Value) {
    // There is no test for an equal colour: storing the colour already held still has to clear
    // ParentColor.
    FColor = Value;
    FParentColor = false;
    Invalidate();
}

void TGroupLookVz::SetParentColor(bool Value) {
    if (FParentColor == Value) return;
    FParentColor = Value;
    Invalidate();
}

void TGroupLookVz::SetParentFont(bool Value, TFont* Default) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    // The flag is set first because a look with fonts copies Default only while ParentFont.
    if (Value) Font(Default);
    Invalidate();
}

void TGroupLookVz::Assign(const TGroupLookVz& Source) {
    FColor = Source.FColor;
    FParentColor = Source.FParentColor;
    FParentFont = Source.FParentFont;
}

// The grid's default values for its bars and their titles, their copies and their stream.
#include "grid/axis/axisbardefvaluesvz.h"

#include "grid/core/gridenvvz.h"
#include "platform/gui/colorprops.h"

// ---- the grid's title defaults ------------------------------------------------------------------

void TAxisBarCaptionDefValuesVz::Assign(TPersistent* Source) {
    // A null source or one of another class fails the cast and is left to the base class.
    auto* s = dynamic_cast<TAxisBarCaptionDefValuesVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // An unset alignment or colour in the source is skipped, not cleared here: a target already
    // set to clRed keeps clRed when the source still follows its grid.
    if (s->FAlignmentAssigned) SetAlignment(s->FAlignment);
    if (s->FColorAssigned) SetColor(s->FColor);
    SetEndEllipsis(s->FEndEllipsis);
    // These two go straight to their fields, as their setters tell nobody either. A copy that
    // differs only in them does not fire OnChanged.
    FTitleButton = s->FTitleButton;
    FToolTips = s->FToolTips;
    SetOrientation(s->FOrientation);
}

void TAxisBarCaptionDefValuesVz::SetOrientation(TTextOrientationVz Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    Changed();
}

void TAxisBarCaptionDefValuesVz::SetAlignment(TAlignment Value) {
    // The flag is tested along with the value. A fresh object already holds taLeftJustify, yet
    // setting taLeftJustify must still mark it assigned, or the stream would leave it out.
    if (FAlignmentAssigned && FAlignment == Value) return;
    FAlignment = Value;
    FAlignmentAssigned = true;
    Changed();
}

void TAxisBarCaptionDefValuesVz::SetColor(TColor Value) {
    // As with the alignment: a fresh FColor is clBtnFace, and setting clBtnFace must get through
    // so that Color() stops answering the grid's title colour.
    if (FColorAssigned && FColor == Value) return;
    FColor = Value;
    FColorAssigned = true;
    Changed();
}

void TAxisBarCaptionDefValuesVz::SetEndEllipsis(bool Value) {
    if (FEndEllipsis == Value) return;
    FEndEllipsis = Value;
    Changed();
}

void TAxisBarCaptionDefValuesVz::Published(TPublished<TAxisBarCaptionDefValuesVz>& P) {
    using T = TAxisBarCaptionDefValuesVz;
    // Alignment and colour are written once set: unset, they follow the grid that reads them.
    P.Enum("Alignment", &T::Alignment, &T::SetAlignment, AlignmentNames)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->AlignmentAssigned(); }));
    // Reads the raw field because Color() needs the grid's title colour as an argument, which a
    // stream cannot supply.
    P.Integer("Color", [](T* t) { return t->FColor; }, &T::SetColor)
        .Idents(ColorIntToIdent, IdentToColorInt)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->ColorAssigned(); }));
    // The defaults here must equal the fields' initialisers: a value left out of the stream comes
    // back as whatever a fresh object holds.
    P.Boolean("EndEllipsis", &T::EndEllipsis, &T::SetEndEllipsis).Default(0);
    P.Enum("Orientation", &T::Orientation, &T::SetOrientation, TextOrientationNamesVz)
        .Default(tohHorizontal);
    P.Boolean("TitleButton", &T::TitleButton, &T::SetTitleButton).Default(0);
    P.Boolean("ToolTips", &T::ToolTips, &T::SetToolTips).Default(0);
}

// ---- the grid's bar defaults --------------------------------------------------------------------

TAxisBarDefValuesVz::~TAxisBarDefValuesVz() {
    if (FTitle) FTitle->Free();
}

// Called from Title() and not from a constructor, where a derived class's override would not be
// reached yet.
TAxisBarCaptionDefValuesVz* TAxisBarDefValuesVz::CreateTitleDefValues() { return New<TAxisBarCaptionDefValuesVz>(); }

TAxisBarCaptionDefValuesVz* TAxisBarDefValuesVz::Title() {
    if (!FTitle) {
        FTitle = CreateTitleDefValues();
        // OnChanged is looked up at each call, so a handler installed after the title defaults
        // were made is still told.
        FTitle->OnChanged = [this](TObject* Sender) {
            if (OnChanged) OnChanged(Sender);
        };
    }
    return FTitle;
}

void TAxisBarDefValuesVz::SetTitle(TAxisBarCaptionDefValuesVz* Value) {
    // Copies the values; the caller keeps its object. Null and the own title defaults change
    // nothing.
    if (Value && Value != Title()) Title()->Assign(Value);
}

void TAxisBarDefValuesVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TAxisBarDefValuesVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The look a copy takes; HighlightRequired, Layout and EditButtonDrawBackTime stay this one's.
    Title()->Assign(s->Title());
    // The setters notify for each value that differs, while the fields below are written directly
    // and rely on the closing call. With both setter values different, OnChanged fires three times
    // with this object as sender.
    SetAlwaysShowEditButton(s->FAlwaysShowEditButton);
    SetEndEllipsis(s->FEndEllipsis);
    FAutoDropDown = s->FAutoDropDown;
    FDblClickNextVal = s->FDblClickNextVal;
    FToolTips = s->FToolTips;
    FDropDownSizing = s->FDropDownSizing;
    FDropDownShowTitles = s->FDropDownShowTitles;
    // Fires even when the copy changed nothing.
    if (OnChanged) OnChanged(this);
}

void TAxisBarDefValuesVz::Published(TPublished<TAxisBarDefValuesVz>& P) {
    using T = TAxisBarDefValuesVz;
    P.Boolean("AlwaysShowEditButton", &T::AlwaysShowEditButton, &T::SetAlwaysShowEditButton).Default(0);
    P.Boolean("AutoDropDown", &T::AutoDropDown, &T::SetAutoDropDown).Default(0);
    P.Boolean("DblClickNextVal", &T::DblClickNextVal, &T::SetDblClickNextVal).Default(0);
    P.Boolean("DropDownShowTitles", &T::DropDownShowTitles, &T::SetDropDownShowTitles).Default(0);
    P.Boolean("DropDownSizing", &T::DropDownSizing, &T::SetDropDownSizing).Default(0);
    P.Enum("EditButtonDrawBackTime", &T::EditButtonDrawBackTime, &T::SetEditButtonDrawBackTime,
           EditButtonDrawBackTimeNamesVz)
        .Default(edbtAlwaysVz);
    P.Boolean("EndEllipsis", &T::EndEllipsis, &T::SetEndEllipsis).Default(0);
    P.Boolean("HighlightRequired", &T::HighlightRequired, &T::SetHighlightRequired).Default(0);
    P.Enum("Layout", &T::Layout, &T::SetLayout, TextLayoutNames).Default(tlTop);
    // The getter makes the title defaults on demand, so a reader finds an object to fill.
    P.Object("Title", &T::Title, &T::SetTitle);
    P.Boolean("ToolTips", &T::ToolTips, &T::SetToolTips).Default(0);
}

namespace {
// A type of its own, so that the environment can find this factory by type.
struct TDropDownListColumnDefValuesVz {
    TAxisBarDefValuesFactoryVz Factory;
};
}  // namespace

TAxisBarDefValuesFactoryVz& DropDownListColumnDefValuesFactory() {
    // Answers a reference so that an add-on can assign its factory in place. It starts empty, and
    // calling an empty std::function throws, so test it first.
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDropDownListColumnDefValuesVz>>().Factory;
}

/*
 * Keeps the state of one special row and tells its owner's code of changes through OnChanged. The
 * setters defined here store a value and call Changed, which stays silent while the update count
 * is not zero; EndUpdate reports when the count is back at zero. Colour and font each carry an
 * assigned flag: until it is set, reads follow the owner and the stream leaves them out. The font
 * object reports edits by itself, so FontChanged has to tell a real edit from a refresh made by
 * Font().
 */
#include "grid/base/specrowvz.h"

#include "grid/core/valueutilsvz.h"
#include "platform/gui/colorprops.h"
#include "platform/gui/controls.h"
#include "platform/gui/messages.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

#include <functional>

TSpecRowVz::TSpecRowVz(TPersistent* AOwner)
    : FCellsStrings(NewOwned<TStringList>()), FFont(NewOwned<TFont>()), FOwner(AOwner),
      FShortCut(::ShortCut(VK_DELETE, TShiftState{ssAlt})), FValue(Null()) {
    // The owner's font is copied before OnChange is connected, so this first copy does not mark
    // the font as the row's own. DefaultFont returns FFont itself when the owner is no control,
    // and there is then nothing to copy.
    if (TFont* d = DefaultFont(); d != FFont.get()) FFont->Assign(d);
    FFont->OnChange = TNotifyEvent(this, &TSpecRowVz::FontChanged);
}

TSpecRowVz::~TSpecRowVz() = default;

void TSpecRowVz::Published(TPublished<TSpecRowVz>& P) {
    using T = TSpecRowVz;
    using S = std::function<bool(TObject*)>;
    P.String("CellsText", &T::CellsText, &T::SetCellsText);
    // Colour and font are written once the row has its own: unset, they follow the owner.
    P.Integer("Color", &T::Color, &T::SetColor).Idents(ColorIntToIdent, IdentToColorInt).NoDefault().Stored(S([](TObject* O) {
        return static_cast<T*>(O)->ColorAssigned();
    }));
    P.Object("Font", &T::Font, &T::SetFont).Stored(S([](TObject* O) { return static_cast<T*>(O)->FontAssigned(); }));
    // The defaults given from here on repeat the values a new row starts with; change them
    // together with the constructor and the field initialisers.
    P.Integer("ShortCut", &T::ShortCut, &T::SetShortCut).Default(::ShortCut(VK_DELETE, TShiftState{ssAlt}));
    P.Boolean("ShowIfNotInKeyList", &T::ShowIfNotInKeyList, &T::SetShowIfNotInKeyList).Default(1);
    P.Boolean("Visible", &T::Visible, &T::SetVisible).Default(0);
}

void TSpecRowVz::DefineProperties(TFiler* Filer) {
    TPersistent::DefineProperties(Filer);
    Filer->DefineProperty(
        u"Value"_S, [this](TReader* R) { SetValue(R->ReadVariant()); },
        [this](TWriter* W) { W->WriteVariant(FValue); },
        // a key of several fields (an array) has no form in the stream and stays unwritten
        !VarIsNull(FValue) && !VarIsEmpty(FValue) && !VarIsArray(FValue));
}

// Pairs with one BeginUpdate. In nested updates the outermost call reports, and it does so even
// when no value changed. A surplus call takes the count to -1, which keeps Changed silent.
void TSpecRowVz::EndUpdate() {
    --FUpdateCount;
    Changed();
}

void TSpecRowVz::Changed() {
    if (FUpdateCount == 0 && OnChanged) OnChanged(this);
}

void TSpecRowVz::FontChanged(TObject*) {
    // A notification caused by Font() copying the owner's font must not turn that font into the
    // row's own.
    if (FRefreshingFont) return;
    FFontAssigned = true;
    Changed();
}

TFont* TSpecRowVz::DefaultFont() const {
    if (auto* c = dynamic_cast<TControl*>(FOwner)) return c->Font();
    return FFont.get();
}

TColor TSpecRowVz::DefaultColor() const {
    if (auto* c = dynamic_cast<TCustomControl*>(FOwner)) return c->Color();
    return FColor;
}

// Brings the copy up to date on reading, and copies only when the font data or colour differ. The
// caller gets the row's own object, so an edit made through it reaches FontChanged and ends the
// following of the owner.
TFont* TSpecRowVz::Font() {
    if (!FFontAssigned) {
        TFont* d = DefaultFont();
        if (d != FFont.get() && !(d->LogFont() == FFont->LogFont() && d->Color() == FFont->Color())) {
            FRefreshingFont = true;
            try {
                FFont->Assign(d);
            } catch (...) {
                // Left raised, the flag would make FontChanged ignore later edits.
                FRefreshingFont = false;
                throw;
            }
            FRefreshingFont = false;
        }
    }
    return FFont.get();
}

void TSpecRowVz::SetCellsText(const String& Value) {
    if (Value == FCellsText) return;
    FCellsText = Value;
    TStrings* cells = FCellsStrings.get();
    cells->BeginUpdate();
    try {
        cells->Clear();
        // The text ends at its first #0, as a character string would.
        const qsizetype zero = Value.indexOf(QChar(0));
        const qsizetype n = zero < 0 ? Value.size() : zero;
        qsizetype i = 0;
        while (i < n && Value[i].unicode() >= 1 && Value[i].unicode() <= 32) ++i;
        // For a;"b;c";d the items are a, then b;c, then d. An empty place between two separators
        // gives an empty item, while a separator at the very end adds none. Control characters end
        // an unquoted item too, so a line break also separates. Blanks are skipped before the
        // first item only: "a; b" gives "a" and " b".
        while (i < n) {
            if (Value[i] == u'"') {
                // A quoted item: doubled quotes inside stand for one.
                String rest = Value.mid(i, n - i);
                // The extraction shortens rest, so the loss in length is the number of characters
                // to step over, quotes included.
                const qsizetype before = rest.size();
                cells->Add(AnsiExtractQuotedStr(rest, u'"'));
                i += before - rest.size();
                if (before == rest.size()) ++i;  // nothing taken: never loop on the same place
            } else {
                qsizetype j = i;
                while (j < n && Value[j] != u';' && Value[j].unicode() >= 32) ++j;
                cells->Add(Value.mid(i, j - i));
                i = j;
            }
            while (i < n && Value[i].unicode() >= 1 && Value[i].unicode() < 32) ++i;
            if (i < n && Value[i] == u';') {
                ++i;
                while (i < n && Value[i].unicode() >= 1 && Value[i].unicode() < 32) ++i;
            }
        }
    } catch (...) {
        cells->EndUpdate();
        throw;
    }
    cells->EndUpdate();
    Changed();
}

String TSpecRowVz::GetCellText(int Index) const {
    return Index >= 0 && Index < FCellsStrings->Count() ? FCellsStrings->Strings(Index) : String();
}

void TSpecRowVz::SetColor(TColor Value) {
    // Compared with the colour shown so far, which may be the owner's: fixing that same colour
    // sets the flag but reports nothing.
    const bool differs = Value != Color();
    FColor = Value;
    FColorAssigned = true;
    if (differs) Changed();
}

void TSpecRowVz::SetShowIfNotInKeyList(bool Value) {
    if (Value == FShowIfNotInKeyList) return;
    FShowIfNotInKeyList = Value;
    Changed();
}

void TSpecRowVz::SetValue(const Variant& Value) {
    // The type is compared as well, so a value that compares equal but has another type still
    // replaces the old one.
    if (VarEqualsVz(Value, FValue) && VarType(Value) == VarType(FValue)) return;
    FValue = Value;
    Changed();
}

void TSpecRowVz::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    Changed();
}

bool TSpecRowVz::LocateKey(const Variant& KeyValue) const { return FVisible && VarEqualsVz(FValue, KeyValue); }

void TSpecRowVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TSpecRowVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // Holds back the setters' reports so that the copy ends in one OnChanged; the error path
    // closes the update too, which keeps the count balanced.
    BeginUpdate();
    try {
        SetCellsText(s->CellsText());
        // This takes the colour the source shows and makes it the target's own, whereas the font
        // is taken only if the source has its own.
        SetColor(s->Color());
        if (s->FontAssigned()) SetFont(s->Font());
        SetShortCut(s->ShortCut());
        SetShowIfNotInKeyList(s->ShowIfNotInKeyList());
        SetValue(s->Value());
        SetVisible(s->Visible());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

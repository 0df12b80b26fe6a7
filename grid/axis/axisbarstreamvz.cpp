// The axis bars in a component stream: the published properties of a bar (an assignable setting
// is written only when the bar assigns it) and the stream of a whole bar collection, whose root is
// a wrapper component that publishes the collection as "AxisBars".
#include "grid/axis/axisbarsvz.h"
#include "platform/gui/colorprops.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/specrowvz.h"

#include "platform/db/db.h"
#include "platform/gui/graphics.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"

#include <functional>

namespace {

// The root component of a bar stream.
class TColumnsWrapper : public TComponent {
    SDELKA_CLASS(TColumnsWrapper, TComponent)
protected:
    explicit TColumnsWrapper(TComponent* AOwner) : TComponent(AOwner) {}
    ~TColumnsWrapper() override = default;

public:
    static void Published(TPublished<TColumnsWrapper>& P) {
        P.Object("AxisBars", &TColumnsWrapper::AxisBars, &TColumnsWrapper::SetAxisBars);
    }
    TGridAxisBarsVz* AxisBars() const { return FBars; }
    void SetAxisBars(TGridAxisBarsVz* Value) {
        if (Value != FBars) FBars->Assign(Value);
    }
    TGridAxisBarsVz* FBars = nullptr;
};

struct TColumnsWrapperRegistration {
    TColumnsWrapperRegistration() { RegisterClass(TColumnsWrapper::StaticClass()); }
} gColumnsWrapperRegistration;

}  // namespace

void TAxisBarVz::Published(TPublished<TAxisBarVz>& P) {
    auto has = [](TAxisBarVzValue V) {
        return [V](TObject* o) { return static_cast<TAxisBarVz*>(o)->AssignedValues().Contains(V); };
    };
    auto differs = [](TAxisBarVzValue V, auto Get, auto Default) {
        return [V, Get, Default](TObject* o) {
            auto* b = static_cast<TAxisBarVz*>(o);
            if (!b->AssignedValues().Contains(V)) return false;
            TAxisBarVzValues saved = b->FAssignedValues;
            b->FAssignedValues.Exclude(V);
            const auto fallback = std::invoke(Default, b);
            b->FAssignedValues = saved;
            return std::invoke(Get, b) != fallback;
        };
    };
    P.String("FieldName", &TAxisBarVz::FieldName, &TAxisBarVz::SetFieldName);
    P.Integer("Color", &TAxisBarVz::Color, &TAxisBarVz::SetColor)
        .Idents(ColorIntToIdent, IdentToColorInt)
        .Stored(differs(cvColor, &TAxisBarVz::Color, &TAxisBarVz::DefaultColor));
    P.Enum("Alignment", &TAxisBarVz::Alignment, &TAxisBarVz::SetAlignment, AlignmentNames)
        .Stored(has(cvAlignment));
    P.Object("Font", &TAxisBarVz::Font, &TAxisBarVz::SetFont).Stored(has(cvFont));
    P.Boolean("ReadOnly", &TAxisBarVz::ReadOnly, &TAxisBarVz::SetReadOnly)
        .Stored(differs(cvReadOnly, &TAxisBarVz::ReadOnly, &TAxisBarVz::DefaultReadOnly));
    P.Boolean("WordWrap", &TAxisBarVz::WordWrap, &TAxisBarVz::SetWordWrap).Stored(has(cvWordWrap));
    P.String("LookupDisplayFields", &TAxisBarVz::LookupDisplayFields, &TAxisBarVz::SetLookupDisplayFields)
        .Stored(has(cvLookupDisplayFields));
    P.Boolean("Checkboxes", &TAxisBarVz::Checkboxes, &TAxisBarVz::SetCheckboxes).Stored(has(cvCheckboxes));
    auto flag = [&](const char* Name, bool (TAxisBarVz::*Get)(), void (TAxisBarVz::*Set)(bool), TAxisBarVzValue V) {
        P.Boolean(Name, Get, Set).Stored([V, Get](TObject* o) {
            auto* b = static_cast<TAxisBarVz*>(o);
            if (!b->AssignedValues().Contains(V)) return false;
            TAxisBarVzValues saved = b->FAssignedValues;
            b->FAssignedValues.Exclude(V);
            const bool fallback = (b->*Get)();
            b->FAssignedValues = saved;
            return (b->*Get)() != fallback;
        });
    };
    flag("AlwaysShowEditButton", &TAxisBarVz::AlwaysShowEditButton, &TAxisBarVz::SetAlwaysShowEditButton,
         cvAlwaysShowEditButton);
    flag("EndEllipsis", &TAxisBarVz::EndEllipsis, &TAxisBarVz::SetEndEllipsis, cvEndEllipsis);
    flag("AutoDropDown", &TAxisBarVz::AutoDropDown, &TAxisBarVz::SetAutoDropDown, cvAutoDropDown);
    flag("DblClickNextVal", &TAxisBarVz::DblClickNextVal, &TAxisBarVz::SetDblClickNextVal, cvDblClickNextVal);
    flag("ToolTips", &TAxisBarVz::ToolTips, &TAxisBarVz::SetToolTips, cvToolTips);
    flag("DropDownSizing", &TAxisBarVz::DropDownSizing, &TAxisBarVz::SetDropDownSizing, cvDropDownSizing);
    flag("DropDownShowTitles", &TAxisBarVz::DropDownShowTitles, &TAxisBarVz::SetDropDownShowTitles,
         cvDropDownShowTitles);
    flag("HighlightRequired", &TAxisBarVz::HighlightRequired, &TAxisBarVz::SetHighlightRequired, cvHighlightRequired);
    flag("TextEditing", &TAxisBarVz::TextEditing, &TAxisBarVz::SetTextEditing, cvTextEditing);
    P.Enum("Layout", &TAxisBarVz::Layout, &TAxisBarVz::SetLayout, TextLayoutNames)
        .Stored(differs(cvLayout, &TAxisBarVz::Layout, &TAxisBarVz::Layout));
    P.Boolean("Visible", &TAxisBarVz::Visible, &TAxisBarVz::SetVisible).Default(1);
    P.String("DisplayFormat", &TAxisBarVz::DisplayFormat, &TAxisBarVz::SetDisplayFormat);
    P.String("EditMask", &TAxisBarVz::EditMask, &TAxisBarVz::SetEditMask);
    P.Object("PickList", &TAxisBarVz::PickList, &TAxisBarVz::SetPickList)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<TAxisBarVz*>(o)->HasPickListItems(); }));
    P.Object("KeyList", &TAxisBarVz::KeyList, &TAxisBarVz::SetKeyList)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<TAxisBarVz*>(o)->HasKeyListItems(); }));
    P.Integer("NotInKeyListIndex", &TAxisBarVz::NotInKeyListIndex, &TAxisBarVz::SetNotInKeyListIndex).Default(-1);
    P.Integer("Tag", &TAxisBarVz::Tag, &TAxisBarVz::SetTag).Default(0);
    P.Integer("DropDownRows", &TAxisBarVz::DropDownRows, &TAxisBarVz::SetDropDownRows).Default(7);
    P.Integer("DropDownWidth", &TAxisBarVz::DropDownWidth, &TAxisBarVz::SetDropDownWidth).Default(0);
    P.Extended("Increment", &TAxisBarVz::Increment, &TAxisBarVz::SetIncrement)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<TAxisBarVz*>(o)->Increment() != 1.0L; }));
    P.Boolean("CaseInsensitiveTextSearch", &TAxisBarVz::CaseInsensitiveTextSearch,
              &TAxisBarVz::SetCaseInsensitiveTextSearch)
        .Default(1);
    P.Boolean("ShowImageAndText", &TAxisBarVz::ShowImageAndText, &TAxisBarVz::SetShowImageAndText).Default(0);
    P.Boolean("CellDataIsLink", &TAxisBarVz::CellDataIsLink, &TAxisBarVz::SetCellDataIsLink).Default(0);
    P.Object("Title", &TAxisBarVz::Title);
    P.Object("DropDownBox", &TAxisBarVz::DropDownBox, &TAxisBarVz::SetDropDownBox);
    // The lookup, the buttons and the lists a bar offers travel with it too: a layout read back
    // shows the same names for keys and the same buttons in its cells.
    P.Object("LookupParams", &TAxisBarVz::LookupParams)
        .Stored(std::function<bool(TObject*)>(
            [](TObject* o) { return static_cast<TAxisBarVz*>(o)->LookupParams()->LookupDataIsStored(); }));
    P.Enum("ButtonStyle", &TAxisBarVz::ButtonStyle, &TAxisBarVz::SetButtonStyle,
           {"cbsAuto", "cbsEllipsis", "cbsNone", "cbsUpDown", "cbsDropDown", "cbsAltUpDown", "cbsAltDropDown"})
        .Default(cbsAuto);
    // The main button's own look and keys (its glyph, hint, short-cut, width); its style and
    // visibility come with ButtonStyle above and agree with it.
    P.Object("EditButton", &TAxisBarVz::EditButton);
    P.Object("EditButtons", &TAxisBarVz::EditButtons);
    P.Object("CellButtons", &TAxisBarVz::CellButtons);
    P.Object("MRUList", &TAxisBarVz::MRUList);
    P.Object("DropDownSpecRow", &TAxisBarVz::DropDownSpecRow);
    P.Boolean("LimitTextToListValues", &TAxisBarVz::LimitTextToListValues, &TAxisBarVz::SetLimitTextToListValues)
        .NoDefault()
        .Stored(std::function<bool(TObject*)>(
            [](TObject* o) { return static_cast<TAxisBarVz*>(o)->LimitTextToListValuesStored(); }));
    P.Enum("BiDiMode", &TAxisBarVz::BiDiMode, &TAxisBarVz::SetBiDiMode,
           {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"})
        .NoDefault()
        .Stored(has(cvBiDiMode));
    P.Component("ImageList", &TAxisBarVz::ImageList, &TAxisBarVz::SetImageList);
    P.Component("PopupMenu", &TAxisBarVz::PopupMenu, &TAxisBarVz::SetPopupMenu);
    // The handlers, by the names the form that holds the grid declares.
    P.Event("OnNotInList", &TAxisBarVz::OnNotInList);
    P.Event("OnUpdateData", &TAxisBarVz::OnUpdateData);
    P.Event("OnCellDataLinkClick", &TAxisBarVz::OnCellDataLinkClick);
    P.Event("OnOpenDropDownForm", &TAxisBarVz::OnOpenDropDownForm);
    P.Event("OnCloseDropDownForm", &TAxisBarVz::OnCloseDropDownForm);
}

void TAxisBarMainEditButtonVz::Published(TPublished<TAxisBarMainEditButtonVz>& P) {
    using T = TAxisBarMainEditButtonVz;
    P.Boolean("Visible", &T::Visible, &T::SetVisible)
        .NoDefault()
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->VisibleStored(); }));
    P.Boolean("VisibleStored", &T::VisibleStored, &T::SetVisibleStored).Default(0);
}

// The definition's own settings; one taken from the bar's lookup field is not written (the bar
// does not write the definition then), and a bar that reads back bound to a lookup field keeps
// the field's definition rather than refusing the whole stream.
void TDBLookupDataVz::Published(TPublished<TDBLookupDataVz>& P) {
    using T = TDBLookupDataVz;
    auto text = [](void (T::*Set)(const String&)) {
        return [Set](T* t, const String& Value) {
            if (!t->LookupInDataField()) (t->*Set)(Value);
        };
    };
    P.String("KeyFieldNames", &T::KeyFieldNames, text(&T::SetKeyFieldNames));
    P.Boolean("LookupCache", &T::LookupCache, &T::SetLookupCache).Default(1);
    P.Component("LookupDataSet", &T::LookupDataSet, [](T* t, TDataSet* Value) {
        if (!t->LookupInDataField()) t->SetLookupDataSet(Value);
    });
    P.String("LookupDisplayFieldName", &T::LookupDisplayFieldName, text(&T::SetLookupDisplayFieldName));
    P.String("LookupKeyFieldNames", &T::LookupKeyFieldNames, text(&T::SetLookupKeyFieldNames));
}

namespace {
// What a copy of an edit button leaves out but its stream holds: the drop-down form settings, and
// the default action and button back once set.
void TakeButtonStreamSettings(TEditButtonVz* To, TEditButtonVz* From) {
    TDropDownFormCallParamsVz* to = To->DropDownFormParams();
    TDropDownFormCallParamsVz* from = From->DropDownFormParams();
    if (to && from) {
        to->SetAlign(from->Align());
        to->SetAssignBackFieldNames(from->AssignBackFieldNames());
        to->SetDropDownFormClassName(from->DropDownFormClassName());
        to->SetFormHeight(from->FormHeight());
        to->SetFormWidth(from->FormWidth());
        to->SetPassFieldNames(from->PassFieldNames());
        to->SetPassParams(from->PassParams());
        to->SetSaveFormSize(from->SaveFormSize());
    }
    if (From->DefaultActionStored()) To->SetDefaultAction(From->DefaultAction());
    if (From->DrawBackTimeStored()) To->SetDrawBackTime(From->DrawBackTime());
}
}  // namespace

void TGridAxisBarsVz::SaveToStream(TStream* S) {
    TOwned<TColumnsWrapper> w = NewOwned<TColumnsWrapper>(nullptr);
    w->FBars = this;
    WriteComponentToStream(S, w.get());
}

void TGridAxisBarsVz::LoadFromStream(TStream* S) {
    // Read into a fresh collection first: a stream that fails to read leaves these bars as they were.
    TOwned<TGridAxisBarsVz> fresh(FGrid ? FGrid->CreateAxisBars() : New<TGridAxisBarsVz>(nullptr, ItemClass()));
    TOwned<TColumnsWrapper> w = NewOwned<TColumnsWrapper>(nullptr);
    w->FBars = fresh.get();
    ReadComponentFromStream(S, w.get());
    Assign(fresh.get());
    // A copy of a bar leaves out some of what the stream holds: the layout read takes them too.
    for (int i = 0; i < Count() && i < fresh->Count(); ++i) {
        TAxisBarVz* to = AxisBar(i);
        TAxisBarVz* from = fresh->AxisBar(i);
        const TAxisBarVzValues assigned = from->AssignedValues();
        if (assigned.Contains(cvHighlightRequired)) to->SetHighlightRequired(from->HighlightRequired());
        if (assigned.Contains(cvTextEditing)) to->SetTextEditing(from->TextEditing());
        if (assigned.Contains(cvBiDiMode)) to->SetBiDiMode(from->BiDiMode());
        to->SetCellDataIsLink(from->CellDataIsLink());
        to->EditButton()->Assign(from->EditButton());
        TakeButtonStreamSettings(to->EditButton(), from->EditButton());
        for (int b = 0; b < to->EditButtons()->Count() && b < from->EditButtons()->Count(); ++b)
            TakeButtonStreamSettings(to->EditButtons()->Items(b), from->EditButtons()->Items(b));
        to->CellButtons()->Assign(from->CellButtons());
        for (int b = 0; b < to->CellButtons()->Count() && b < from->CellButtons()->Count(); ++b)
            TakeButtonStreamSettings(to->CellButtons()->Items(b), from->CellButtons()->Items(b));
        to->DropDownSpecRow()->Assign(from->DropDownSpecRow());
        TColumnDropDownBoxVz* box = to->DropDownBox();
        box->SetListFieldNames(from->DropDownBox()->ListFieldNames());
        box->SetListSourceAutoFilter(from->DropDownBox()->ListSourceAutoFilter());
        box->SetListSourceAutoFilterType(from->DropDownBox()->ListSourceAutoFilterType());
        box->SetSortLocal(from->DropDownBox()->SortLocal());
        to->MRUList()->SetAutoAdd(from->MRUList()->AutoAdd());
        to->MRUList()->SetListSourceKind(from->MRUList()->ListSourceKind());
    }
}

// Written whole or not at all: a save that fails leaves the file it was to replace as it was.
void TGridAxisBarsVz::SaveToFile(const String& FileName) {
    TSafeFileStream s(FileName);
    SaveToStream(&s);
    s.Commit();
}

void TGridAxisBarsVz::LoadFromFile(const String& FileName) {
    TFileStream s(FileName, fmOpenRead);
    LoadFromStream(&s);
}

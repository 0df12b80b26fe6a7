#include "grid/axis/columndropdownboxvz.h"

#include "grid/base/specrowvz.h"
#include "platform/db/datasource.h"

TColumnDropDownBoxVz::TColumnDropDownBoxVz(TAxisBarVz* AOwner) : FOwner(AOwner) {
    FSpecRow = New<TSpecRowVz>(this);
}

TColumnDropDownBoxVz::~TColumnDropDownBoxVz() {
    if (FSpecRow) FSpecRow->Free();
}

TPersistent* TColumnDropDownBoxVz::GetOwner() { return FOwner; }

String TColumnDropDownBoxVz::GetNamePath() {
    const String owner = FOwner ? FOwner->GetNamePath() : String();
    return owner.isEmpty() ? u"DropDownBox"_S : owner + u".DropDownBox"_S;
}

void TColumnDropDownBoxVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TColumnDropDownBoxVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FAlign = s->FAlign;
    FAutoDrop = s->FAutoDrop;
    FAutoFitColWidths = s->FAutoFitColWidths;
    FRows = s->FRows;
    FWidth = s->FWidth;
    FSizable = s->FSizable;
    FShowTitles = s->FShowTitles;
    FUseMultiTitle = s->FUseMultiTitle;
    FOptions = s->FOptions;
    SetListSource(s->FListSource);
}

void TColumnDropDownBoxVz::SetListFieldNames(const String& Value) {
    if (FListFieldNames == Value) return;
    FListFieldNames = Value;
    if (FOwner) FOwner->NotifyChanged(false);
}

void TColumnDropDownBoxVz::SetListSource(TDataSource* Value) {
    if (FListSource == Value) return;
    FListSource = Value;
    if (!FOwner) return;
    IAxisBarsGridVz* g = FOwner->Grid();
    if (Value && g && g->AxisGridComponent()) Value->FreeNotification(g->AxisGridComponent());
    FOwner->NotifyChanged(false);
}

String TColumnDropDownBoxVz::GetActualListField() {
    const int i = FListFieldNames.indexOf(u';');
    return (i < 0 ? FListFieldNames : FListFieldNames.left(i)).trimmed();
}

void TColumnDropDownBoxVz::Published(TPublished<TColumnDropDownBoxVz>& P) {
    using T = TColumnDropDownBoxVz;
    P.Boolean("AutoFitColWidths", &T::AutoFitColWidths, &T::SetAutoFitColWidths).Default(1);
    P.String("ListFieldNames", &T::ListFieldNames, &T::SetListFieldNames);
    P.Boolean("ListSourceAutoFilter", &T::ListSourceAutoFilter, &T::SetListSourceAutoFilter).Default(0);
    P.Enum("ListSourceAutoFilterType", &T::ListSourceAutoFilterType, &T::SetListSourceAutoFilterType,
           {"lsftBeginsWithVz", "lsftContainsVz"})
        .Default(lsftBeginsWithVz);
    P.Component("ListSource", &T::ListSource, &T::SetListSource);
    P.Set("Options", &T::Options, &T::SetOptions,
          {"dlgColumnResizeVz", "dlgColLinesVz", "dlgRowLinesVz", "dlgAutoSortMarkingVz", "dlgMultiSortMarkingVz",
           "dlgAutoFitRowHeightVz"})
        .Default(static_cast<::Int64>(TDBLookupGridVzOptions{dlgColLinesVz}.ToBits()));
    P.Boolean("SortLocal", &T::SortLocal, &T::SetSortLocal).Default(0);
    P.Boolean("UseMultiTitle", &T::UseMultiTitle, &T::SetUseMultiTitle).Default(0);
}

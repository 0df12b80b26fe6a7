/*
 * Keeps a list of recently used texts, oldest first, and picks from it those that start with a
 * typed text. Adding a text, lowering the limit or assigning another list all end in the same
 * trimming from the front. Filtering reads either the stored items or a second list filled by an
 * event, and can stop early for a waiting key or because a handler freed the list.
 */
#include "grid/base/mrulistvz.h"

#include "grid/base/toolsvz.h"
#include "platform/gui/messages.h"
#include "platform/rtl/sysutils.h"

#include <optional>

TMRUListVz::TMRUListVz(TPersistent* AOwner)
    : FAutogenItems(NewOwned<TStringList>()), FItems(NewOwned<TStringList>()), FOwner(AOwner) {}

// A filter pass still on the stack holds its own reference to this flag, so it can see the change
// after the object is gone.
TMRUListVz::~TMRUListVz() { *FAlive = false; }

// Each default given here equals the field's initial value in the header; change the two together.
void TMRUListVz::Published(TPublished<TMRUListVz>& P) {
    P.Boolean("Active", &TMRUListVz::Active, &TMRUListVz::SetActive).Default(0);
    P.Boolean("AutoAdd", &TMRUListVz::AutoAdd, &TMRUListVz::SetAutoAdd).Default(1);
    P.Boolean("CaseSensitive", &TMRUListVz::CaseSensitive, &TMRUListVz::SetCaseSensitive).Default(0);
    P.Object("Items", &TMRUListVz::Items, &TMRUListVz::SetItems);
    P.Integer("Limit", &TMRUListVz::Limit, &TMRUListVz::SetLimit).Default(100);
    P.Enum("ListSourceKind", &TMRUListVz::ListSourceKind, &TMRUListVz::SetListSourceKind,
           {"lskMRUListItemsVz", "lskDataSetFieldValuesVz"}).Default(0);
    P.Integer("Rows", &TMRUListVz::Rows, &TMRUListVz::SetRows).Default(7);
}

void TMRUListVz::Assign(TPersistent* Source) {
    if (auto* src = dynamic_cast<TMRUListVz*>(Source)) {
        SetActive(src->Active());
        SetItems(src->Items());
        // Comes after the items because SetItems does not trim: the copied items are cut to the
        // new limit here.
        SetLimit(src->Limit());
        SetRows(src->Rows());
        SetCaseSensitive(src->CaseSensitive());
        return;
    }
    TPersistent::Assign(Source);
}

// With a limit of 3, adding "d" to a, b, c leaves b, c, d. Adding "B" without case sensitivity
// gives a, c, b: the stored spelling stays.
void TMRUListVz::Add(const String& S) {
    if (Trim(S).isEmpty()) return;
    for (int i = 0; i < FItems->Count(); ++i) {
        const String item = FItems->Strings(i);
        const bool same = FCaseSensitive ? item == S : AnsiCompareText(item, S) == 0;
        if (same) {
            FItems->Move(i, FItems->Count() - 1);
            return;
        }
    }
    FItems->Add(S);
    TrimToLimit();
}

void TMRUListVz::TrimToLimit() {
    // A negative limit keeps nothing rather than failing on an empty list.
    while (FItems->Count() > 0 && FItems->Count() > FLimit) FItems->Delete(0);
}

void TMRUListVz::SetLimit(int Value) {
    FLimit = Value;
    TrimToLimit();
}

void TMRUListVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (OnActiveChanged) OnActiveChanged(this);
}

TStrings* TMRUListVz::ActiveItems() const {
    return FListSourceKind == lskMRUListItemsVz ? static_cast<TStrings*>(FItems.get()) : FAutogenItems.get();
}

bool TMRUListVz::FilterItemsTo(TStrings* FilteredItems, const String& MaskText) {
    return FilterItemsTo(FilteredItems, MaskText, nullptr);
}

bool TMRUListVz::FilterItemsTo(TStrings* FilteredItems, const String& MaskText, const TItemFilter& ItemFilter) {
    // A key the user presses while a long list is filtered waits in the queue, where the pass
    // sees it and stops: the key brings a new text to filter by.
    std::optional<TKeyWatch> watch;
    if (FCancelIfKeyInQueue) watch.emplace();
    FilteredItems->BeginUpdate();
    // The local copy keeps the flag readable even if a handler frees this object.
    const std::shared_ptr<bool> alive = FAlive;
    bool result = true;
    try {
        FilteredItems->Clear();
        TStrings* items = ActiveItems();
        const int len = static_cast<int>(MaskText.size());
        for (int i = 0; i < items->Count(); ++i) {
            const String item = items->Strings(i);
            const String head = item.left(len);
            // An item shorter than the mask is compared whole and so fails; an empty mask accepts
            // every item. The handler below receives this result and may reverse it.
            bool accept = FCaseSensitive ? AnsiCompareStr(head, MaskText) == 0 : AnsiCompareText(head, MaskText) == 0;
            if (ItemFilter) ItemFilter(item, accept);
            else if (OnFilterItem) OnFilterItem(this, accept);
            // Must come before any further use of a field or of items, which may be gone with the
            // list.
            if (!*alive) {
                result = false;
                break;
            }
            if (accept) FilteredItems->Add(item);
            // Looks at the queue at items 0, 100, 200 and so on; the key is left there for normal
            // handling. Matches found so far stay in FilteredItems.
            if (i % 100 == 0 && FCancelIfKeyInQueue) {
                TMsg msg;
                if (PeekKeyDown(msg, nullptr, 0, PM_NOREMOVE)) {
                    result = false;
                    break;
                }
            }
        }
    } catch (...) {
        FilteredItems->EndUpdate();
        throw;
    }
    FilteredItems->EndUpdate();
    return result;
}

void TMRUListVz::CloseUp(bool Accept) {
    if (OnSetCloseUp) OnSetCloseUp(this, Accept);
}

void TMRUListVz::DropDown() {
    if (OnSetDropDown) OnSetDropDown(this);
}

// Filtering does not call this itself, so with the data-set kind it has to run first for fresh
// values.
void TMRUListVz::PrepareActiveItems() {
    if (FListSourceKind == lskDataSetFieldValuesVz && OnFillAutogenItems) OnFillAutogenItems(this, FAutogenItems.get());
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TStringListVz::~TStringListVz() = default;

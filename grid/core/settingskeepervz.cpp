/*
 * Stores named values as a tree: a node passes its calls to a dictionary that keeps the entries in
 * a vector, with a hash from key to position beside it. Both must change together, since a lookup
 * goes through the hash and then indexes the vector. Freeing a node frees its dictionary and with
 * it the values, child nodes included. The comparer orders child nodes by a number read through
 * the same typed lookup.
 */
#include "grid/core/settingskeepervz.h"

#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

// ---- values -------------------------------------------------------------------------------------

String TIntegerObject::ToString() const {
    return IntToStr(Value);
}

// ---- TSettingsKeeperDicVz -----------------------------------------------------------------------

TSettingsKeeperDicVz::~TSettingsKeeperDicVz() {
    Clear();
}

void TSettingsKeeperDicVz::CheckNewKey(const String& Key) const {
    if (FIndex.contains(Key)) throw EListError(QStringLiteral("Duplicates not allowed"));
}

void TSettingsKeeperDicVz::Add(const String& Key, TObject* Value) {
    CheckNewKey(Key);
    FIndex.insert(Key, static_cast<int>(FItems.size()));
    FItems.push_back({Key, Value});
}

// A stored null still returns true, which is why the typed lookups test the object as well.
bool TSettingsKeeperDicVz::TryGetValue(const String& Key, TObject*& Value) const {
    auto it = FIndex.constFind(Key);
    if (it == FIndex.constEnd()) {
        Value = nullptr;
        return false;
    }
    Value = FItems[static_cast<std::size_t>(it.value())].Value;
    return true;
}

// Erasing shifts the later entries down: with A, B, C at 0, 1, 2, taking out A leaves B at 0 and C
// at 1. The positions are therefore rebuilt, at a cost that grows with the number of entries.
void TSettingsKeeperDicVz::Reindex() {
    FIndex.clear();
    for (std::size_t i = 0; i < FItems.size(); ++i) FIndex.insert(FItems[i].Key, static_cast<int>(i));
}

TObject* TSettingsKeeperDicVz::Extract(const String& Key) {
    auto it = FIndex.constFind(Key);
    if (it == FIndex.constEnd()) return nullptr;
    const auto at = static_cast<std::size_t>(it.value());
    TObject* value = FItems[at].Value;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(at));
    Reindex();
    return value;
}

void TSettingsKeeperDicVz::Remove(const String& Key) {
    if (TObject* value = Extract(Key)) value->Free();
}

void TSettingsKeeperDicVz::Clear() {
    // The dictionary is emptied before any value is freed, so code run by a value's destructor
    // finds no entry pointing to a freed object.
    std::vector<TSettingsPairVz> items;
    items.swap(FItems);
    FIndex.clear();
    for (auto& p : items)
        if (p.Value) p.Value->Free();
}

// ---- TSettingsKeeperVz --------------------------------------------------------------------------

TSettingsKeeperVz::TSettingsKeeperVz() : FDic(New<TSettingsKeeperDicVz>()) {}

TSettingsKeeperVz::~TSettingsKeeperVz() {
    FDic->Free();
}

void TSettingsKeeperVz::Add(const String& Key, const String& Value) {
    // The value object is made only for a new key, so a refused Add leaves nothing behind.
    FDic->CheckNewKey(Key);
    FDic->Add(Key, New<TStringObject>(Value));
}

void TSettingsKeeperVz::Add(const String& Key, Integer Value) {
    FDic->CheckNewKey(Key);
    FDic->Add(Key, New<TIntegerObject>(Value));
}

void TSettingsKeeperVz::Add(const String& Key, TSettingsKeeperVz* Value) {
    FDic->Add(Key, Value);
}

bool TSettingsKeeperVz::TryGetValue(const String& Key, TObject*& Value) const {
    return FDic->TryGetValue(Key, Value);
}

bool TSettingsKeeperVz::TryGetStringValue(const String& Key, String& Value) const {
    // Cleared before the lookup, so a failed call leaves an empty text rather than the caller's
    // old one.
    Value.clear();
    TObject* o = nullptr;
    if (!FDic->TryGetValue(Key, o) || !o || !o->Is<TStringObject>()) return false;
    Value = static_cast<TStringObject*>(o)->Value;
    return true;
}

bool TSettingsKeeperVz::TryGetIntegerValue(const String& Key, Integer& Value) const {
    TObject* o = nullptr;
    if (!FDic->TryGetValue(Key, o) || !o) return false;
    if (o->Is<TIntegerObject>()) {
        Value = static_cast<TIntegerObject*>(o)->Value;
        return true;
    }
    if (o->Is<TStringObject>()) return TryStrToInt(static_cast<TStringObject*>(o)->Value, Value);
    return false;
}

bool TSettingsKeeperVz::TryGetSubsettingsValue(const String& Key, TSettingsKeeperVz*& Value) const {
    TObject* o = nullptr;
    if (!FDic->TryGetValue(Key, o) || !o || !o->Is<TSettingsKeeperVz>()) return false;
    Value = static_cast<TSettingsKeeperVz*>(o);
    return true;
}

// ---- comparer -----------------------------------------------------------------------------------

TSettingsKeeperVzCollectionByIndexComparer* TSettingsKeeperVzCollectionByIndexComparer::Ordinal() {
    // Made on the first call and shared; the static pointer keeps ownership, so callers must not
    // free it.
    static const auto instance = std::make_unique<TSettingsKeeperVzCollectionByIndexComparer>();
    return instance.get();
}

namespace {
Integer ColIndexOf(const TSettingsPairVz& Pair) {
    TSettingsKeeperVz* node = As<TSettingsKeeperVz>(Pair.Value);
    Integer index = 0;
    // Reset on failure, so the result does not depend on what a failed text conversion leaves in
    // index. A text "3" counts as 3.
    if (!node || !node->TryGetIntegerValue(QStringLiteral("ColIndex"), index)) index = 0;
    return index;
}
}  // namespace

int TSettingsKeeperVzCollectionByIndexComparer::Compare(const TSettingsPairVz& Left, const TSettingsPairVz& Right) const {
    // The indexes come from stored layouts (a damaged file may hold any number): the difference is
    // taken wide and kept within range, so its sign stays right.
    const long long d = static_cast<long long>(ColIndexOf(Left)) - ColIndexOf(Right);
    // With 2147483647 against -1 the difference is 2147483648, one above the int range; it is
    // clamped to 2147483647 and stays positive.
    return static_cast<int>(std::clamp<long long>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Pairs with different keys are equal when their indexes match, two child nodes without a
// "ColIndex" included.
bool TSettingsKeeperVzCollectionByIndexComparer::Equals(const TSettingsPairVz& Left, const TSettingsPairVz& Right) const {
    return Compare(Left, Right) == 0;
}

// Pairs that compare equal must share a hash, and one constant for all of them guarantees that.
int TSettingsKeeperVzCollectionByIndexComparer::GetHashCode(const TSettingsPairVz&) const {
    return 0;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TIntegerObject::~TIntegerObject() = default;
TStringObject::~TStringObject() = default;

/*
 * Implements pointer lists and string lists over std::vector. TList reports non-nil items entering
 * or leaving through the virtual Notify, and TObjectList uses that hook to free what it owns.
 * TStrings builds text, name/value, delimited and stream handling on a few virtual primitives
 * (Get, GetCount, Insert, Delete, Clear), so a descendant supplies the storage and inherits the
 * rest. TStringList is such a storage: it brackets its edits with Changing and Changed, and can
 * keep itself sorted, in which case positions come from Find instead of the caller. Bulk
 * operations run between BeginUpdate and EndUpdate, which must stay paired even when an exception
 * passes through.
 */
#include "platform/rtl/lists.h"

#include "platform/rtl/filer.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QStringDecoder>

#include <algorithm>
#include <numeric>

namespace {

const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SListCapacityError = "List capacity out of bounds (%d)";
const char* const SListCountError = "List count out of bounds (%d)";
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted list";

// Characters that separate unquoted items when the delimiter is not strict: controls and space.
bool IsBlank(QChar c) { return c.unicode() <= u' '; }

}  // namespace

// ---- TList -------------------------------------------------------------------------------------

TList::~TList() = default;

// Clear has to run here and not in ~TList: by then the derived part is gone, and a virtual Notify
// would reach only TList's empty version.
void TList::BeforeDestruction() {
    Clear();
    TObject::BeforeDestruction();
}

void TList::Error(const String& Msg, int Data) { throw EListError(Msg, {Data}); }

void TList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) Error(QString::fromLatin1(SListIndexError), Index);
}

// The index is taken before the push, and Notify runs once the item is stored, so an override
// already finds it in the list.
int TList::Add(void* Item) {
    int result = Count();
    FList.push_back(Item);
    if (Item) Notify(Item, lnAdded);
    return result;
}

// Index may equal Count, which appends; CheckIndex would refuse that value, hence the separate
// test.
void TList::Insert(int Index, void* Item) {
    if (Index < 0 || Index > Count()) Error(QString::fromLatin1(SListIndexError), Index);
    FList.insert(FList.begin() + Index, Item);
    if (Item) Notify(Item, lnAdded);
}

// The slot is erased before Notify, so an override that frees the item never leaves a dangling
// pointer in the list.
void TList::Delete(int Index) {
    CheckIndex(Index);
    void* temp = FList[static_cast<std::size_t>(Index)];
    FList.erase(FList.begin() + Index);
    if (temp) Notify(temp, lnDeleted);
}

int TList::Remove(void* Item) {
    int result = IndexOf(Item);
    if (result >= 0) Delete(result);
    return result;
}

void* TList::Extract(void* Item) {
    int i = IndexOf(Item);
    if (i < 0) return nullptr;
    void* result = FList[static_cast<std::size_t>(i)];
    FList.erase(FList.begin() + i);
    Notify(result, lnExtracted);
    return result;
}

int TList::IndexOf(void* Item) const {
    auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

void TList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
}

// NewIndex is the item's place after the removal: in A B C D, Move(0, 2) first gives B C D and
// then B C A D. No Notify runs, because the item does not leave the list. Equal indexes return
// before the range checks.
void TList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(NewIndex);
    CheckIndex(CurIndex);
    void* item = FList[static_cast<std::size_t>(CurIndex)];
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, item);
}

// Only a negative result counts as "before", so items that compare equal keep their present order.
void TList::Sort(const TListSortCompare& Compare) {
    std::stable_sort(FList.begin(), FList.end(), [&Compare](void* a, void* b) { return Compare(a, b) < 0; });
}

// Nil items were not announced on entry, so they are dropped without Notify. The other items keep
// their order.
void TList::Pack() {
    FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end());
}

// SetCount(0) sends each item through Delete and so Notify; swapping with an empty vector then
// releases the memory, which shrinking alone would keep.
void TList::Clear() {
    SetCount(0);
    std::vector<void*>().swap(FList);
}

void TList::SetCount(int NewCount) {
    if (NewCount < 0) Error(QString::fromLatin1(SListCountError), NewCount);
    if (NewCount > Count()) {
        FList.resize(static_cast<std::size_t>(NewCount), nullptr);
        return;
    }
    // Working from the end keeps the remaining indexes valid and avoids shifting items on each
    // Delete.
    for (int i = Count() - 1; i >= NewCount; --i) Delete(i);
}

// Asking for less than the present capacity copies the vector to shed its spare room, so the
// result follows Count and not NewCapacity: with 3 items and room for 100, SetCapacity(10) leaves
// room for about 3.
void TList::SetCapacity(int NewCapacity) {
    if (NewCapacity < Count()) Error(QString::fromLatin1(SListCapacityError), NewCapacity);
    if (NewCapacity > Capacity()) FList.reserve(static_cast<std::size_t>(NewCapacity));
    else if (NewCapacity < Capacity()) std::vector<void*>(FList).swap(FList);
}

void* TList::First() const { return Get(0); }

// On an empty list this asks for index -1, so CheckIndex raises the index error; First does the
// same with index 0.
void* TList::Last() const { return Get(Count() - 1); }

void* TList::Get(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<std::size_t>(Index)];
}

void TList::Put(int Index, void* Item) {
    CheckIndex(Index);
    void* temp = FList[static_cast<std::size_t>(Index)];
    // Storing the same pointer again must do nothing: the lnDeleted below would make an owning
    // list free the object it still holds.
    if (Item == temp) return;
    FList[static_cast<std::size_t>(Index)] = Item;
    // The new item is already in its slot when the old one is reported as deleted, so an override
    // does not find the old pointer there.
    if (temp) Notify(temp, lnDeleted);
    if (Item) Notify(Item, lnAdded);
}

// ---- TObjectList -------------------------------------------------------------------------------

TObjectList::~TObjectList() { Clear(); }

// Only lnDeleted frees. lnExtracted leaves the object alive, so whoever calls Extract takes over
// its ownership.
void TObjectList::Notify(void* Ptr, TListNotification Action) {
    if (FOwnsObjects && Action == lnDeleted) static_cast<TObject*>(Ptr)->Free();
    TList::Notify(Ptr, Action);
}

// ---- TStrings ----------------------------------------------------------------------------------

void TStrings::Error(const String& Msg, int Data) const { throw EStringListError(Msg, {Data}); }

int TStrings::Add(const String& S) {
    int result = GetCount();
    Insert(result, S);
    return result;
}

// The object goes to the index that Add returned, not to the last one, since an overriding Add may
// put the string elsewhere.
int TStrings::AddObject(const String& S, TObject* AObject) {
    int result = Add(S);
    PutObject(result, AObject);
    return result;
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

// Replaces by deleting and inserting again, so the object must be read first. A descendant whose
// Delete frees objects needs its own Put, as TStringList has, or the object put back would already
// be freed.
void TStrings::Put(int Index, const String& S) {
    TObject* obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

// The first string and object are saved before their slot is overwritten. The catch block closes
// the update bracket before rethrowing; otherwise the count would stay above zero and silence
// later change events.
void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    try {
        String temp = Get(Index1);
        TObject* tempObj = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, temp);
        PutObject(Index2, tempObj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    try {
        String temp = Get(CurIndex);
        TObject* tempObj = GetObject(CurIndex);
        // From here on indexes refer to the shortened list, so NewIndex is the final position, as
        // in TList::Move.
        Delete(CurIndex);
        InsertObject(NewIndex, temp, tempObj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Linear search for the first match. Equality is what CompareStrings says, so by default case is
// ignored.
int TStrings::IndexOf(const String& S) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

// The name is what stands before the first separator: "a=b=c" has the name "a" and the value
// "b=c". Strings without a separator are skipped, and an empty Name matches "=x".
int TStrings::IndexOfName(const String& Name) const {
    for (int i = 0, n = GetCount(); i < n; ++i) {
        String s = Get(i);
        int p = static_cast<int>(s.indexOf(FNameValueSeparator));
        if (p >= 0 && CompareStrings(s.left(p), Name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const {
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::AddStrings(TStrings* Strings) {
    BeginUpdate();
    try {
        // The count is read once up front, so adding an unsorted list to itself doubles it and
        // stops instead of chasing its own growth.
        for (int i = 0, n = Strings->Count(); i < n; ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// A source that is not a TStrings goes to the inherited Assign and leaves this list's lines alone.
// Objects are copied as pointers, so afterwards both lists refer to the same ones.
void TStrings::Assign(TPersistent* Source) {
    if (Source == this) return;  // clearing first would lose what is to be copied
    auto* src = dynamic_cast<TStrings*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    BeginUpdate();
    try {
        Clear();
        FNameValueSeparator = src->FNameValueSeparator;
        FQuoteChar = src->FQuoteChar;
        FDelimiter = src->FDelimiter;
        FLineBreak = src->FLineBreak;
        FStrictDelimiter = src->FStrictDelimiter;
        AddStrings(src);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Uses the strings' own inequality and not CompareStrings, so a list that searches without regard
// to case still compares exactly here. Objects and settings play no part.
bool TStrings::Equals(const TStrings* Strings) const {
    int n = GetCount();
    if (n != Strings->GetCount()) return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != Strings->Get(i)) return false;
    return true;
}

// The state call comes before the increment, so TStringList::Changing still sees a count of zero
// and can fire OnChanging. If a handler throws, the count is untouched and no EndUpdate is due;
// that is why callers open the bracket outside their try block.
void TStrings::BeginUpdate() {
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

// The decrement comes before the state call, so Changed sees zero and fires OnChange once for the
// whole bracket. A call without a matching BeginUpdate is ignored.
void TStrings::EndUpdate() {
    if (FUpdateCount <= 0) return;
    --FUpdateCount;
    if (FUpdateCount == 0) SetUpdateState(false);
}

String TStrings::Names(int Index) const {
    String s = Get(Index);
    int p = static_cast<int>(s.indexOf(FNameValueSeparator));
    return p >= 0 ? s.left(p) : String();
}

// A missing name and a pair with an empty value both give an empty string; use IndexOfName to tell
// them apart.
String TStrings::Values(const String& Name) const {
    int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : String();
}

// The pair is rebuilt from the Name passed in, so its spelling replaces the stored one: with case
// ignored, setting "color" to "Blue" turns "Color=Red" into "color=Blue".
void TStrings::SetValues(const String& Name, const String& Value) {
    int i = IndexOfName(Name);
    if (!Value.isEmpty()) {
        if (i < 0) i = Add(String());
        Put(i, Name + FNameValueSeparator + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

// A negative index gives an empty string instead of an error, so the result of IndexOfName can be
// passed straight in.
String TStrings::ValueFromIndex(int Index) const {
    if (Index < 0) return String();
    String s = Get(Index);
    int p = static_cast<int>(s.indexOf(FNameValueSeparator));
    return p >= 0 ? s.mid(p + 1) : String();
}

void TStrings::SetValueFromIndex(int Index, const String& Value) {
    if (!Value.isEmpty()) {
        if (Index < 0) Index = Add(String());
        Put(Index, Names(Index) + FNameValueSeparator + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

// The last string gets a line break too: "a" and "b" give "a", break, "b", break. SetTextStr makes
// no extra item of that final break, so the count survives the round trip.
String TStrings::GetTextStr() const {
    String result;
    for (int i = 0, n = GetCount(); i < n; ++i) {
        result += Get(i);
        result += FLineBreak;
    }
    return result;
}

void TStrings::SetTextStr(const String& Value) {
    BeginUpdate();
    try {
        Clear();
        const int n = static_cast<int>(Value.size());
        int p = 0;
        // An empty LineBreak must take this branch: the search in the other one would find it at p
        // every time and never advance.
        if (FLineBreak == QStringLiteral("\r\n") || FLineBreak.isEmpty()) {
            // A line ends at CR, LF or CR LF; the text's last line break makes no empty line.
            while (p < n) {
                int start = p;
                while (p < n && Value[p] != u'\r' && Value[p] != u'\n') ++p;
                Add(Value.mid(start, p - start));
                // CR and then LF are each skipped at most once, so CR LF is one break while LF LF
                // is two: "a", LF, LF, "b" gives "a", an empty string and "b".
                if (p < n && Value[p] == u'\r') ++p;
                if (p < n && Value[p] == u'\n') ++p;
            }
        } else {
            const int lb = static_cast<int>(FLineBreak.size());
            while (p < n) {
                int q = static_cast<int>(Value.indexOf(FLineBreak, p));
                // Without a further break the rest of the text is the last item. With "|" as the
                // break, "a||b|" gives "a", an empty string and "b".
                if (q < 0) q = n;
                Add(Value.mid(p, q - p));
                p = q < n ? q + lb : n;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TStrings::CommaText() const { return GetDelimitedText(u',', u'"'); }

void TStrings::SetCommaText(const String& Value) { SetDelimitedText(Value, u',', u'"'); }

String TStrings::DelimitedText() const { return GetDelimitedText(FDelimiter, FQuoteChar); }

void TStrings::SetDelimitedText(const String& Value) { SetDelimitedText(Value, FDelimiter, FQuoteChar); }

String TStrings::GetDelimitedText(Char Delim, Char Quote) const {
    const int n = GetCount();
    // A single empty string is written as a pair of quotes, because empty text would read back as
    // a list with no items.
    if (n == 1 && Get(0).isEmpty()) return String(Quote) + Quote;
    String result;
    for (int i = 0; i < n; ++i) {
        String s = Get(i);
        // An item is quoted when it holds something the parser would act on: the quote, the
        // delimiter or, unless strict, a blank. So "a b" is quoted by default but written bare
        // with StrictDelimiter set.
        bool quote = std::any_of(s.cbegin(), s.cend(), [&](QChar c) {
            return c == Quote || c == Delim || c.unicode() == 0 || (!FStrictDelimiter && IsBlank(c));
        });
        if (i > 0) result += Delim;
        result += quote ? AnsiQuotedStr(s, Quote) : s;
    }
    return result;
}

// Splits Value into items, where blanks also separate items unless the delimiter is strict: a b,c
// gives three items by default, but "a b" and "c" when strict. Quoted items may hold delimiters
// and blanks.
void TStrings::SetDelimitedText(const String& Value, Char Delim, Char Quote) {
    BeginUpdate();
    try {
        Clear();
        const int n = static_cast<int>(Value.size());
        const bool strict = FStrictDelimiter;
        int p = 0;
        auto skipBlanks = [&] {
            if (!strict)
                while (p < n && IsBlank(Value[p])) ++p;
        };
        // Leading blanks have to go before the loop, since the unquoted branch stops at a blank at
        // once and would add an empty item for them.
        skipBlanks();
        while (p < n) {
            String s;
            if (Value[p] == Quote) {
                // Quoted item: doubled quotes stand for one; an unclosed quote takes the rest.
                ++p;
                while (p < n) {
                    if (Value[p] == Quote) {
                        // A quote followed by another is data, and both are consumed: "b ""c"""
                        // yields b "c". A quote on its own closes the item.
                        if (p + 1 < n && Value[p + 1] == Quote) {
                            s += Quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    s += Value[p++];
                }
            } else {
                int start = p;
                while (p < n && Value[p] != Delim && (strict || !IsBlank(Value[p]))) ++p;
                s = Value.mid(start, p - start);
            }
            Add(s);
            // Blanks before a delimiter are dropped, so a , b gives two items and not an empty one
            // in between. If no delimiter follows, the next turn of the loop starts a new item
            // right here.
            skipBlanks();
            if (p < n && Value[p] == Delim) {
                // A delimiter that ends the text stands before one more, empty, item.
                if (p + 1 == n) Add(String());
                ++p;
                skipBlanks();
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The bytes are read and decoded before SetTextStr clears anything, so an exception from the read
// leaves the old lines in place. DecodeTextFile is given FEncoding to fill in, and SaveToStream
// later encodes with it.
void TStrings::LoadFromStream(TStream* Stream) {
    Int64 size = Stream->Size() - Stream->Position();
    QByteArray bytes;
    if (size > 0) {
        bytes.resize(static_cast<qsizetype>(size));
        Stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
    }
    const String text = DecodeTextFile(bytes, &FEncoding);
    BeginUpdate();
    try {
        SetTextStr(text);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::SaveToStream(TStream* Stream) {
    const QByteArray bytes = EncodeTextFile(GetTextStr(), FEncoding);
    Stream->WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
}

void TStrings::LoadFromFile(const String& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TStrings::SaveToFile(const String& FileName) {
    TSafeFileStream stream(FileName);
    SaveToStream(&stream);
    // Reached only when SaveToStream returned normally; an exception leaves the stream
    // uncommitted.
    stream.Commit();
}

int TStrings::CompareStrings(const String& S1, const String& S2) const { return AnsiCompareText(S1, S2); }

// ---- TStringList -------------------------------------------------------------------------------

TStringList::TStringList() = default;
TStringList::TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}

// The events are cleared first and Clear is not used, so no handler is called with a
// half-destroyed list. The items are swapped out before their objects are freed, so an object that
// reaches back while being destroyed finds an empty list.
TStringList::~TStringList() {
    OnChange.Clear();
    OnChanging.Clear();
    std::vector<TStringItem> items;
    items.swap(FList);
    if (FOwnsObjects)
        for (auto& item : items)
            if (item.FObject) item.FObject->Free();
}

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= GetCount()) Error(QString::fromLatin1(SListIndexError), Index);
}

// The stamp moves even while events are held back. Changing moves it too, so a single insert adds
// two and even an empty update bracket alters it; compare stamps for equality only and do not
// count changes with them.
void TStringList::Changed() {
    ++FChangeStamp;
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    ++FChangeStamp;
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating) Changing();
    else Changed();
}

int TStringList::Add(const String& S) { return AddObject(S, nullptr); }

// On a sorted list Find sets result whether or not it finds S, so it already holds the insertion
// place when the switch is skipped or left by dupAccept.
int TStringList::AddObject(const String& S, TObject* AObject) {
    int result;
    if (!FSorted) {
        result = GetCount();
    } else if (Find(S, result)) {
        switch (FDuplicates) {
            // The index of the existing string is returned and AObject is neither stored nor
            // freed, so it stays with the caller.
            case dupIgnore: return result;
            case dupError: throw EStringListError(QString::fromLatin1(SDuplicateString));
            case dupAccept: break;
        }
    }
    InsertItem(result, S, AObject);
    return result;
}

void TStringList::Insert(int Index, const String& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const String& S, TObject* AObject) {
    // A position chosen by the caller could break the order that Find relies on; AddObject gets
    // past this check by calling InsertItem directly.
    if (FSorted) throw EStringListError(QString::fromLatin1(SSortedListError));
    if (Index < 0 || Index > GetCount()) Error(QString::fromLatin1(SListIndexError), Index);
    InsertItem(Index, S, AObject);
}

// Does not check Index, so callers must pass 0 to Count. OnChanging runs while the list still has
// its old content, and OnChange once the item is in.
void TStringList::InsertItem(int Index, const String& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    TObject* obj = FList[static_cast<std::size_t>(Index)].FObject;
    FList.erase(FList.begin() + Index);
    // Freed only after the slot is gone, so the object's destructor cannot meet its own pointer in
    // the list.
    if (FOwnsObjects && obj) obj->Free();
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no events and leaves the change stamp alone.
    if (FList.empty()) return;
    Changing();
    std::vector<TStringItem> items;
    items.swap(FList);
    if (FOwnsObjects)
        for (auto& item : items)
            if (item.FObject) item.FObject->Free();
    Changed();
}

// Swaps whole items, so each string keeps its object and nothing passes through Delete, which
// would free owned objects.
void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
    Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    if (FSorted) throw EStringListError(QString::fromLatin1(SSortedListError));
    Changing();
    TStringItem item = std::move(FList[static_cast<std::size_t>(CurIndex)]);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(item));
    Changed();
}

// A sorted list is searched by halving. With dupAccept the result is the first of several equal
// strings; under the other settings it may be any of them.
int TStringList::IndexOf(const String& S) const {
    if (!FSorted) return TStrings::IndexOf(S);
    int result;
    return Find(S, result) ? result : -1;
}

// Needs the list in CompareStrings order. When the loop ends, l is the first place whose string is
// not less than S: in a, b, b, c, looking for "bb" gives false and 3. An empty list gives false
// and 0.
bool TStringList::Find(const String& S, int& Index) const {
    bool result = false;
    int l = 0, h = GetCount() - 1;
    while (l <= h) {
        int i = (l + h) >> 1;
        int c = CompareStrings(FList[static_cast<std::size_t>(i)].FString, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                result = true;
                // Setting l to i ends the loop at this match. With dupAccept the search goes on to
                // the left instead, so in a, b, b, c, "b" is found at 1, the first of the two.
                if (FDuplicates != dupAccept) l = i;
            }
        }
    }
    Index = l;
    return result;
}

void TStringList::Sort() {
    CustomSort([](TStringList* List, int Index1, int Index2) {
        return List->CompareStrings(List->FList[static_cast<std::size_t>(Index1)].FString,
                                    List->FList[static_cast<std::size_t>(Index2)].FString);
    });
}

// Does nothing on a sorted list, so a custom order cannot displace the one Find needs. Indexes are
// sorted instead of items, because Compare looks strings up by position and they must not move
// meanwhile: c, a, b gives the order 1, 2, 0 and then a, b, c.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    if (FSorted || GetCount() <= 1) return;
    Changing();
    // The comparer sees the list as it was before sorting; the new order is applied at the end.
    std::vector<int> order(FList.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order) sorted.push_back(std::move(FList[static_cast<std::size_t>(i)]));
    FList.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    // Must come before the flag is set, since CustomSort returns at once on a sorted list. Equal
    // strings already present are kept, whatever Duplicates says.
    if (Value) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    // The old order may not hold under the new comparison, and Find would then miss strings. The
    // flag is lowered for the sort because CustomSort skips sorted lists.
    if (FSorted) {
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

String TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<std::size_t>(Index)].FObject;
}

// Changes the string in place, so the object stays attached. Refused on a sorted list, where new
// text could belong elsewhere.
void TStringList::Put(int Index, const String& S) {
    if (FSorted) throw EStringListError(QString::fromLatin1(SSortedListError));
    CheckIndex(Index);
    Changing();
    FList[static_cast<std::size_t>(Index)].FString = S;
    Changed();
}

// Allowed on a sorted list, since objects do not affect the order. The object replaced is not
// freed, even when the list owns its objects, so the caller must see to it.
void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FList[static_cast<std::size_t>(Index)].FObject = AObject;
    Changed();
}

// Only grows the storage: reserve ignores a value below the present capacity, and one below the
// count is an error.
void TStringList::DoSetCapacity(int NewCapacity) {
    if (NewCapacity < GetCount()) Error(QString::fromLatin1(SListCapacityError), NewCapacity);
    FList.reserve(static_cast<std::size_t>(NewCapacity));
}

// The one comparison behind IndexOf, IndexOfName, Find and Sort, so searching and ordering agree
// on which strings are equal.
int TStringList::CompareStrings(const String& S1, const String& S2) const {
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

TStrings::TStrings() = default;

// Registers a reader and a writer that mirror each other: list begin, the strings, list end.
// Reading replaces the present lines inside one update bracket. Objects and text settings are not
// written. Both lambdas hold this, so the list must be alive when the filer calls them.
void TStrings::DefineProperties(TFiler* Filer) {
    Filer->DefineProperty(
        QStringLiteral("Strings"),
        [this](TReader* R) {
            R->ReadListBegin();
            BeginUpdate();
            try {
                Clear();
                while (!R->EndOfList()) Add(R->ReadString());
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
            R->ReadListEnd();
        },
        [this](TWriter* W) {
            W->WriteListBegin();
            for (int i = 0; i < Count(); ++i) W->WriteString(Strings(i));
            W->WriteListEnd();
        },
        Count() > 0);
}

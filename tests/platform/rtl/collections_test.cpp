/*
 * Checks how a collection keeps the order, IDs and change notices of its items through adding,
 * moving, copying, clearing and freeing. TLoggingCollection overrides Notify and Update and pushes
 * each call into a log owned by the test. The tests empty that log after their setup, run the
 * steps of interest and then examine what was recorded. The log must outlive the collection,
 * because notices also arrive while it is being freed.
 */
#include "platform/rtl/collections.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct TLogEntry {
    String What;
    // The caption at the moment of the notice, or "*" when the notice names no single item.
    String Item;
};

class TNamedItem : public TCollectionItem {
    SDELKA_CLASS(TNamedItem, TCollectionItem)
protected:
    explicit TNamedItem(TCollection* C) : TCollectionItem(C) {}
    ~TNamedItem() override = default;

public:
    const String& Caption() const { return FCaption; }
    // Changed(false) reports this item alone, so Update receives the item; a move reports null
    // instead.
    void SetCaption(const String& v) {
        FCaption = v;
        Changed(false);
    }
    // Writes the field directly instead of calling SetCaption, so copying an item raises no notice
    // of its own. A source of another class is left to the base.
    void Assign(TPersistent* Source) override {
        if (auto* s = dynamic_cast<TNamedItem*>(Source)) {
            FCaption = s->FCaption;
            return;
        }
        TCollectionItem::Assign(Source);
    }

protected:
    String GetDisplayName() override { return FCaption.isEmpty() ? TCollectionItem::GetDisplayName() : FCaption; }

private:
    String FCaption;
};

class TLoggingCollection : public TOwnedCollection {
    SDELKA_CLASS(TLoggingCollection, TOwnedCollection)
protected:
    // Fixes the item class to TNamedItem, which is what makes the unchecked casts in NameOf and in
    // the tests valid.
    TLoggingCollection(TPersistent* AOwner, std::vector<TLogEntry>* log)
        : TOwnedCollection(AOwner, TNamedItem::StaticClass()), Log(log) {}
    ~TLoggingCollection() override = default;

public:
    // Not owned and must not be null: Update and Notify write to it without a check.
    std::vector<TLogEntry>* Log;
    // Run after each notice is logged.
    std::function<void(TCollectionItem*, TCollectionNotification)> OnNotify;

protected:
    static String NameOf(TCollectionItem* i) { return i ? static_cast<TNamedItem*>(i)->Caption() : u"*"_S; }
    void Update(TCollectionItem* Item) override { Log->push_back({"update", NameOf(Item)}); }
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
        static const char* names[] = {"added", "extracting", "deleting"};
        // Action is the index, so the words must stay in the order of the TCollectionNotification
        // values.
        Log->push_back({names[Action], NameOf(Item)});
        // Must stay the last step: the handler may free this collection, after which no member may
        // be touched.
        if (OnNotify) OnNotify(Item, Action);
    }
};

std::vector<String> Captions(TCollection* c) {
    std::vector<String> v;
    for (int i = 0; i < c->Count(); ++i) v.push_back(c->ItemsAs<TNamedItem>(i)->Caption());
    return v;
}

}  // namespace

TEST(Collection, ReorderInsideUpdateBracketsFiresOneChange) {
    std::vector<TLogEntry> log;
    auto* owner = New<TComponent>(nullptr);
    owner->SetName("Grid");
    auto* c = New<TLoggingCollection>(owner, &log);
    c->SetPropName("Columns");
    for (const char* n : {"A", "B", "C"}) static_cast<TNamedItem*>(c->Add())->SetCaption(n);
    log.clear();

    c->BeginUpdate();
    c->BeginUpdate();  // nested
    // Starting from A, B, C, this move gives B, C, A and the next gives C, B, A; the item then in
    // front, C, becomes C2.
    c->Items(0)->SetIndex(2);
    c->Items(0)->SetIndex(1);
    static_cast<TNamedItem*>(c->Items(0))->SetCaption("C2");
    // Closes only the inner bracket, so the changes are still held back.
    c->EndUpdate();
    EXPECT_TRUE(log.empty());
    c->EndUpdate();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].What, "update");
    EXPECT_EQ(log[0].Item, "*");  // nullptr: every item may have changed
    EXPECT_EQ(Captions(c), (std::vector<String>{"C2", "B", "A"}));

    // Outside brackets: a move is a change of all items, a caption a change of one item.
    log.clear();
    // A goes from last to first, giving A, C2, B, and is then renamed A1.
    c->Items(2)->SetIndex(0);
    static_cast<TNamedItem*>(c->Items(0))->SetCaption("A1");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Item, "*");
    EXPECT_EQ(log[1].Item, "A1");
    // A move needs an existing position; three items leave 0 to 2.
    EXPECT_THROW(c->Items(0)->SetIndex(3), EListError);

    EXPECT_EQ(c->GetNamePath(), "Grid.Columns");
    EXPECT_EQ(c->Items(1)->GetNamePath(), "Grid.Columns[1]");
    EXPECT_EQ(c->Items(1)->DisplayName(), "C2");
    EXPECT_EQ(c->Items(1)->GetOwner(), c);
    // The collection is not a component, so owner does not free it; it goes first, while its owner
    // is still alive.
    c->Free();
    owner->Free();
}

TEST(Collection, AddInsertDeleteClearNotifyAndIDs) {
    std::vector<TLogEntry> log;
    auto* c = New<TLoggingCollection>(nullptr, &log);
    auto* a = static_cast<TNamedItem*>(c->Add());
    a->SetCaption("a");
    auto* b = static_cast<TNamedItem*>(c->Insert(0));
    b->SetCaption("b");
    EXPECT_EQ(Captions(c), (std::vector<String>{"b", "a"}));
    // IDs follow the order of creation, not the position: b stands in front of a and yet has ID 1.
    EXPECT_EQ(a->ID(), 0);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(c->FindItemID(1), b);
    EXPECT_EQ(c->FindItemID(7), nullptr);

    log.clear();
    c->Delete(1);  // "a"
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].What, "deleting");
    EXPECT_EQ(log[1].What, "extracting");
    EXPECT_EQ(log[2].What, "update");
    EXPECT_THROW(c->Delete(5), EListError);

    // A new item never reuses an ID.
    EXPECT_EQ(c->Add()->ID(), 2);

    // Moving an item to another collection.
    std::vector<TLogEntry> log2;
    auto* d = New<TLoggingCollection>(nullptr, &log2);
    b->SetCollection(d);
    // Only the unnamed item with ID 2 is left in c; b is the same object, now in d.
    EXPECT_EQ(c->Count(), 1);
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(b->Collection(), d);

    log.clear();
    c->Add();
    c->Clear();  // one update for the whole clearing
    int updates = 0;
    for (auto& e : log) updates += e.What == "update";
    // c holds two items when it is cleared, and still reports the clearing once.
    EXPECT_EQ(updates, 2);  // the add, then the clear
    EXPECT_EQ(c->Count(), 0);

    // Freeing an item directly takes it out of its collection.
    b->Free();
    EXPECT_EQ(d->Count(), 0);
    c->Free();
    d->Free();
}

TEST(Collection, AssignCopiesItemsAndRefusesOtherClasses) {
    std::vector<TLogEntry> log;
    auto* src = New<TLoggingCollection>(nullptr, &log);
    auto* dst = New<TLoggingCollection>(nullptr, &log);
    for (const char* n : {"x", "y"}) static_cast<TNamedItem*>(src->Add())->SetCaption(n);
    // An item already present shows that Assign replaces the contents instead of adding to them.
    dst->Add();
    log.clear();
    dst->Assign(src);
    EXPECT_EQ(Captions(dst), (std::vector<String>{"x", "y"}));
    int updates = 0;
    for (auto& e : log) updates += e.What == "update";
    // Both collections write to this log, but src is only read, so the single update comes from
    // dst.
    EXPECT_EQ(updates, 1);
    TPersistent other;
    EXPECT_THROW(dst->Assign(&other), EConvertError);
    src->Free();
    dst->Free();
}

// A handler told of an item's going frees the whole collection (its window closed) or clears it:
// the item freed on its own or deleted ends its removal, and every other item goes, instead of
// the collection freeing the leaving item again without end.
TEST(Collection, AHandlerFreeingOrClearingTheCollectionAsAnItemLeavesEndsTheRemoval) {
    for (const bool deleted : {false, true})
        for (const bool clears : {false, true}) {
            SCOPED_TRACE(std::string(deleted ? "deleted" : "freed") + (clears ? ", cleared" : ", collection freed"));
            std::vector<TLogEntry> log;
            auto* c = New<TLoggingCollection>(nullptr, &log);
            for (const char* n : {"A", "B", "C"}) static_cast<TNamedItem*>(c->Add())->SetCaption(n);
            int told = 0;
            c->OnNotify = [&](TCollectionItem*, TCollectionNotification Action) {
                // told counts extractions, and only the first one acts. B leaves first and takes
                // it from 0 to 1; clearing or freeing then sends A and C out, and their notices,
                // which are just counted, bring it to 3.
                if (Action != cnExtracting || told++ > 0) return;
                if (clears) c->Clear();
                else c->Free();
            };
            log.clear();
            if (deleted) c->Delete(1);
            else c->Items(1)->Free();
            EXPECT_EQ(told, 3) << "each item told once as it left";
            if (clears) {
                EXPECT_EQ(c->Count(), 0);
                c->OnNotify = nullptr;
                c->Add();
                EXPECT_EQ(c->Count(), 1);
                c->Free();
            } else {
                // c is gone in this branch, so only the log, which the test owns, may still be
                // read.
                for (const TLogEntry& e : log) EXPECT_NE(e.What, "update") << "no change told by a freed collection";
            }
        }
}

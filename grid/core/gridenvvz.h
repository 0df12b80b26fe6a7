// The grid library's process-wide state in one home: the routine variables, the data grid's
// behaviour centre and draw style, the registries and the settings every grid shares. Each
// library of the grid keeps its share as a part of the one environment object, made on first use
// and freed at exit; a library above names its own part, so this home knows none of their types.
//
// Save takes the whole state as it is; Restore puts it back: every part made since gets the state
// it is made with, every other part the state it had. The test entry point does this around every
// test, so a test that changes a routine or a setting and then fails leaves the next one as it was.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

class TGridEnvironmentVz;

// One library's share of the environment.
class TGridEnvironmentPartVz {
public:
    virtual ~TGridEnvironmentPartVz();
    // A copy of the part's state (empty: nothing that Restore would put back).
    virtual std::any Save() const = 0;
    // Puts a state Save gave back in place; an empty one: the state the part is made with.
    // Objects of the part keep their identity (grids hold them); only their values change.
    virtual void Restore(const std::any& Saved) = 0;
};

// A part that is a plain copyable set of values (routines and settings): the values struct's
// default member initialisers are the state it is made with.
template <class TValues>
class TGridEnvironmentValuesVz : public TGridEnvironmentPartVz, public TValues {
public:
    std::any Save() const override { return static_cast<const TValues&>(*this); }
    void Restore(const std::any& Saved) override {
        static_cast<TValues&>(*this) = Saved.has_value() ? std::any_cast<const TValues&>(Saved) : TValues();
    }
};

class TGridEnvironmentVz {
public:
    TGridEnvironmentVz() = default;
    ~TGridEnvironmentVz();
    TGridEnvironmentVz(const TGridEnvironmentVz&) = delete;
    TGridEnvironmentVz& operator=(const TGridEnvironmentVz&) = delete;

    // The part of type P, made on first use (P is default-constructible and a part).
    template <class P>
    P& Part() {
        TGridEnvironmentPartVz* p = Find(typeid(P));
        if (!p) p = Add(typeid(P), std::make_unique<P>());
        return static_cast<P&>(*p);
    }
    // The part of type P when it is made, else nullptr.
    template <class P>
    P* FindPart() {
        return static_cast<P*>(Find(typeid(P)));
    }

    // The whole state at one moment.
    class TSavedVz {
        friend class TGridEnvironmentVz;
        std::map<std::type_index, std::any> FParts;
    };
    TSavedVz Save() const;
    void Restore(const TSavedVz& Saved);

private:
    TGridEnvironmentPartVz* Find(std::type_index Type) const;
    TGridEnvironmentPartVz* Add(std::type_index Type, std::unique_ptr<TGridEnvironmentPartVz> Part);

    // in the order they were made (freed in the reverse order)
    std::vector<std::pair<std::type_index, std::unique_ptr<TGridEnvironmentPartVz>>> FParts;
};

// The one environment of the process, made on first use and freed at exit.
TGridEnvironmentVz& GridEnvironmentVz();

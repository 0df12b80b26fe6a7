// A reference to a sum definition of the sum list (sumlistvz.h) that clears itself, kept apart
// so that a header holding one need not bring in the sum list.
#pragma once

class TDBSum;

// A sum definition kept by one who does not own its collection (a footer its own definition): it
// reads nil from the moment the definition is freed, as when the collection is assigned another's
// items or cleared.
class TDBSumRefVz {
public:
    TDBSumRefVz() = default;
    ~TDBSumRefVz() { Set(nullptr); }
    TDBSumRefVz(const TDBSumRefVz&) = delete;
    TDBSumRefVz& operator=(const TDBSumRefVz&) = delete;
    TDBSum* Get() const { return FSum; }
    operator TDBSum*() const { return FSum; }
    TDBSum* operator->() const { return FSum; }
    void Set(TDBSum* Value);

private:
    friend class TDBSum;
    TDBSum* FSum = nullptr;  // for as long as it stands: the definition clears the reference as it goes
};

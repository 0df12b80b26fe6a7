#include "grid/core/gridenvvz.h"

TGridEnvironmentVz::~TGridEnvironmentVz() {
    while (!FParts.empty()) FParts.pop_back();
}

TGridEnvironmentPartVz* TGridEnvironmentVz::Find(std::type_index Type) const {
    for (const auto& [t, p] : FParts)
        if (t == Type) return p.get();
    return nullptr;
}

TGridEnvironmentPartVz* TGridEnvironmentVz::Add(std::type_index Type, std::unique_ptr<TGridEnvironmentPartVz> Part) {
    // a part whose making asked for itself again is already in
    if (TGridEnvironmentPartVz* p = Find(Type)) return p;
    FParts.emplace_back(Type, std::move(Part));
    return FParts.back().second.get();
}

TGridEnvironmentVz::TSavedVz TGridEnvironmentVz::Save() const {
    TSavedVz s;
    for (const auto& [t, p] : FParts) s.FParts.emplace(t, p->Save());
    return s;
}

void TGridEnvironmentVz::Restore(const TSavedVz& Saved) {
    // an index, since putting a part back may make another one
    for (size_t i = 0; i < FParts.size(); ++i) {
        const auto it = Saved.FParts.find(FParts[i].first);
        FParts[i].second->Restore(it == Saved.FParts.end() ? std::any() : it->second);
    }
}

TGridEnvironmentVz& GridEnvironmentVz() {
    static TGridEnvironmentVz environment;
    return environment;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TGridEnvironmentPartVz::~TGridEnvironmentPartVz() = default;

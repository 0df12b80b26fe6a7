// The data grid's option rules as a feature of the grid: the base grid's options derived from the
// grid's Options, OptionsVz, RowSizingAllowed and the grid-line settings' boundaries, and the rule
// that keeps dgColumnResize of Options and the pair dghColumnResize + dghColumnMove of OptionsVz
// together, moving one side only when the other changes. The grid owns one and forwards its
// members here; the feature sees the grid only through the host the grid gives it
// (IDBGridOptionRulesHostVz, implemented in dbgridvz.cpp).
#pragma once

#include "grid/base/gridsvz.h"

#include <memory>

class TCustomDBGridVz;

class IDBGridOptionRulesHostVz {
public:
    virtual ~IDBGridOptionRulesHostVz();

    // ---- the grid's stored options that the base grid's follow
    virtual bool RowLines() = 0;
    virtual bool ColLines() = 0;
    virtual bool Tabs() = 0;
    virtual bool RowSelect() = 0;
    virtual bool Editing() = 0;
    virtual bool AlwaysShowEditor() = 0;
    virtual bool ExtendVertLines() = 0;
    virtual bool RowSizingAllowed() = 0;
    // The grid-line settings draw the grid's boundaries.
    virtual bool GridBoundaries() = 0;
    virtual void SetEngineOptions(TGridOptionsVz Options) = 0;

    // ---- column sizing and moving as stored: dgColumnResize, and dghColumnResize and dghColumnMove
    virtual bool ColumnResize() = 0;
    virtual void SetColumnResize(bool Value) = 0;
    virtual bool ColumnResizeVz() = 0;
    virtual bool ColumnMove() = 0;
    // Both dghColumnResize and dghColumnMove included or excluded.
    virtual void SetColumnResizeAndMove(bool Value) = 0;
};

// The host a grid gives its option rules (dbgridvz.cpp).
std::unique_ptr<IDBGridOptionRulesHostVz> NewDBGridOptionRulesHostVz(TCustomDBGridVz& Grid);

class TDBGridOptionRulesVz {
public:
    explicit TDBGridOptionRulesVz(std::unique_ptr<IDBGridOptionRulesHostVz> Host);
    ~TDBGridOptionRulesVz();
    TDBGridOptionRulesVz(const TDBGridOptionRulesVz&) = delete;
    TDBGridOptionRulesVz& operator=(const TDBGridOptionRulesVz&) = delete;

    // The base grid's options from the stored ones: thumb tracking always; the lines, the contra
    // boundary lines (also with the grid's boundaries), row sizing, extended vertical lines, tabs,
    // row select, editing and the editor always shown, column sizing and moving as the grid's.
    void UpdateEngineOptions();
    // Options about to take dgColumnResize as Resize, or OptionsVz the pair as ResizeVz and MoveVz:
    // dgColumnResize turned on or off takes the pair with it; else the pair, now both or no longer
    // both, takes dgColumnResize with it.
    void ApplyColumnResizeRule(bool Resize, bool ResizeVz, bool MoveVz);

private:
    std::unique_ptr<IDBGridOptionRulesHostVz> FHost;
    IDBGridOptionRulesHostVz& H() { return *FHost; }
};

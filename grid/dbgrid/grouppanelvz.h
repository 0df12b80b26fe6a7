// The grouping panel above the data grid's titles: one box per active grouping level, joined by
// connector lines. This header holds the panel's settings object; the panel at work is a feature
// of the grid (grouppanelfeaturevz.h, grouppanelvz.cpp).
#pragma once

#include "platform/gui/graphics.h"
#include "platform/rtl/classes.h"

class TDBGridVzDataGroupsVz;

// The panel's own settings: its colour (clDefault: the style's panel colour).
class TDBGridVzGroupingPanelVz : public TPersistent {
    SDELKA_CLASS(TDBGridVzGroupingPanelVz, TPersistent)
public:
    explicit TDBGridVzGroupingPanelVz(TDBGridVzDataGroupsVz* ADataGroups) : FDataGroups(ADataGroups) {}
    static void Published(TPublished<TDBGridVzGroupingPanelVz>& P);
    void Assign(TPersistent* Source) override;

    TDBGridVzDataGroupsVz* DataGroups() const { return FDataGroups; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The colour the panel is painted in.
    virtual TColor GetColor();

private:
    TDBGridVzDataGroupsVz* FDataGroups;
    TColor FColor = clDefault;
};

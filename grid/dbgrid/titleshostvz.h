// What the title tree sees of a data grid: its columns' captions, widths and sort markers and the
// title row's lines and height, answered for the time of one build of the tree.
#pragma once

#include "grid/dbmodel/titlesvz.h"

class TCustomDBGridVz;

class TDBGridTitlesHostVz : public IMultiTitleGridVz {
public:
    explicit TDBGridTitlesHostVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    TDBGridTitlesHostVz(const TDBGridTitlesHostVz&) = delete;
    TDBGridTitlesHostVz& operator=(const TDBGridTitlesHostVz&) = delete;

    int MultiTitleColumnCount() override;
    TColumnVz* MultiTitleColumn(int Index) override;
    String MultiTitleCaption(int Index) override;
    bool MultiTitleColumnVisible(int Index) override;
    int MultiTitleColumnWidth(int Index) override;
    bool MultiTitleSorted(int Index) override;
    bool MultiTitleColLines() override;
    bool MultiTitleVertLines() override;
    int MultiTitleRowHeight() override;

private:
    TCustomDBGridVz* FGrid;
};

// The grid fixture with its columns stored and helpers to place a column inside the row panel.
#pragma once

#include "dbgridfixture.h"

class RowPanelFixture : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    // Width, first line and number of lines of column I, shown or hidden.
    void Place(int I, int Width, int Pos, int Height, bool Visible = true) {
        Col(I)->SetWidth(Width);
        Col(I)->SetInRowLinePos(Pos);
        Col(I)->SetInRowLineHeight(Height);
        Col(I)->SetVisible(Visible);
    }
};

// The cells of a grid as numbers: a cell and a range of cells. Plain values with no window behind
// them, so a model of a grid's data can name the cells it covers without the window framework.
#pragma once

// A cell: X the column, Y the row; (-1, -1) stands for no cell.
struct TGridCoord {
    int X = 0;
    int Y = 0;
    constexpr bool operator==(const TGridCoord& o) const { return X == o.X && Y == o.Y; }
    constexpr bool operator!=(const TGridCoord& o) const { return !(*this == o); }
};

// A range of cells, bounds included.
struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr TGridCoord TopLeft() const { return {Left, Top}; }
    constexpr TGridCoord BottomRight() const { return {Right, Bottom}; }
    constexpr bool Contains(int ACol, int ARow) const {
        return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom;
    }
    constexpr bool operator==(const TGridRect& o) const {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
    constexpr bool operator!=(const TGridRect& o) const { return !(*this == o); }
};

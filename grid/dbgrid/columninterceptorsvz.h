// What a property store keeps of the data grid's columns in their place: a column's width (the
// initial width while the grid fits its columns to its width) and the columns' order by field name.
// Both are registered for their targets when the grid library is loaded (columnsvz.cpp).
#pragma once

#include "grid/base/propstorevz.h"

class TColumnVz;
class TDBGridColumnsVz;

class TColumnVzPropertyInterceptor : public TStoragePropertyInterceptor {
    SDELKA_CLASS(TColumnVzPropertyInterceptor, TStoragePropertyInterceptor)
public:
    ~TColumnVzPropertyInterceptor() override;
    explicit TColumnVzPropertyInterceptor(TObject* ATarget) : TStoragePropertyInterceptor(ATarget) {}
    static void Published(TPublished<TColumnVzPropertyInterceptor>& P);
    TColumnVz* Column() const;
    int Width() const;
    // While the grid fits its columns to its width the value is the column's initial width (its
    // weight in the fitting), else its width.
    void SetWidth(int Value);
};

class TColumnsVzPropertyInterceptor : public TStoragePropertyInterceptor {
    SDELKA_CLASS(TColumnsVzPropertyInterceptor, TStoragePropertyInterceptor)
public:
    ~TColumnsVzPropertyInterceptor() override;
    explicit TColumnsVzPropertyInterceptor(TObject* ATarget) : TStoragePropertyInterceptor(ATarget) {}
    static void Published(TPublished<TColumnsVzPropertyInterceptor>& P);
    TDBGridColumnsVz* Columns() const;
    // Every column's field name in double quotes, in the collection's order, separated by commas.
    String ColumnsIndex() const;
    // Gives the first column of the i-th field name the index i (names compared as texts).
    void SetColumnsIndex(const String& Value);

private:
    String FColumnsIndex;
};

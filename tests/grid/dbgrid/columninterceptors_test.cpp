// The property interceptors a property store makes for the data grid's columns, found through the
// registry of the grid library and driven through their published properties by name.
#include "dbgridfixture.h"

#include "grid/dbgrid/columninterceptorsvz.h"

namespace {

class ColumnInterceptors : public DBGridFixture {
protected:
    // The interceptor registered for the target's class (or a parent class), made for the target.
    static TOwned<TObject> InterceptorFor(TObject* Target) {
        TClass found = nullptr;
        for (const auto& [target, interceptor] : RegisteredClassPropertyInterceptorsVz())
            if (Target->ClassType()->InheritsFrom(target)) found = interceptor;
        return found ? TOwned<TObject>(found->CreateObject(Target)) : TOwned<TObject>();
    }
};

// While the grid fits its columns the stored width is the column's weight, else its width.
TEST_F(ColumnInterceptors, ColumnWidthOrWeight) {
    Customise(G);
    TColumnVz* c = G->Columns()->Items(2);
    TOwned<TObject> i = InterceptorFor(c);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->ClassName(), u"TColumnVzPropertyInterceptor"_S);
    SetOrdProp(i.get(), u"Width"_S, 90);
    EXPECT_EQ(c->Width(), 90);
    EXPECT_EQ(GetOrdProp(i.get(), u"Width"_S), 90);
    G->SetAutoFitColWidths(true);
    const int fitted = c->Width();
    SetOrdProp(i.get(), u"Width"_S, 300);
    EXPECT_EQ(c->InitWidth(), 300);
    EXPECT_EQ(c->Width(), fitted);
}

// The columns' order as quoted field names, written back by name; names the grid lacks are skipped.
TEST_F(ColumnInterceptors, ColumnsIndexByFieldName) {
    Customise(G);
    TOwned<TObject> i = InterceptorFor(G->Columns());
    ASSERT_TRUE(i);
    EXPECT_EQ(GetStrProp(i.get(), u"ColumnsIndex"_S),
              u"\"C0\",\"C1\",\"C2\",\"C3\",\"C4\",\"C5\",\"C6\",\"C7\",\"C8\",\"C9\""_S);
    SetStrProp(i.get(), u"ColumnsIndex"_S, u"\"C3\",\"Gone\",\"C0\""_S);
    String order;
    for (int k = 0; k < 4; ++k) order += G->Columns()->Items(k)->FieldName() + u' ';
    EXPECT_EQ(order, u"C3 C1 C0 C2 "_S);
    // A whole order stored when the grid had a column more: the columns still there come back in
    // the order stored.
    SetStrProp(i.get(), u"ColumnsIndex"_S, u"\"C9\",\"Gone\",\"C0\",\"C1\",\"C2\",\"C3\",\"C4\",\"C5\",\"C6\",\"C7\",\"C8\""_S);
    order.clear();
    for (int k = 0; k < 10; ++k) order += G->Columns()->Items(k)->FieldName() + u' ';
    EXPECT_EQ(order, u"C9 C0 C1 C2 C3 C4 C5 C6 C7 C8 "_S);
}

}  // namespace

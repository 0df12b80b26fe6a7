// A data set that deletes several records as one change.
#pragma once

#include "platform/db/db.h"

#include <vector>

// All of the records, or on a failure none: the data set's writes go to the database in one
// transaction, and its records stay as they were when it is refused. A list of marked records is
// deleted through it where the data set offers it.
class IBatchDelete {
public:
    virtual void DeleteBookmarkedRecords(const std::vector<TBookmark>& Bookmarks) = 0;

protected:
    virtual ~IBatchDelete();
};

// Before the database sees any of the deletes: each bookmark's record in turn is made current and
// the data set's BeforeDelete runs for it; one that refuses (an Abort) refuses them all. The cursor
// goes back where it stood either way, the controls held meanwhile.
void CheckBookmarkedDeletes(TDataSet* DataSet, const std::vector<TBookmark>& Bookmarks);

// Once the database holds the deletes: the bookmarks' records leave the data set one by one, each
// with its AfterDelete but not its BeforeDelete again (CheckBookmarkedDeletes ran it), its controls
// held meanwhile, with Written set while they go (the data set's sign not to write them again) and
// given back its value after, also on a failure.
void DeleteWrittenRecords(TDataSet* DataSet, const std::vector<TBookmark>& Bookmarks, bool& Written);

// The three states of a check box, also answered by models that know no controls (a group of
// records: none, all or some of them selected).
#pragma once

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

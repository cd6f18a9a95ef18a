#pragma once
// The program's lists as assistive technology sees them: a list whose children are its rows,
// child i being row i (UniformListView tells its events by that number), each row named by its
// text. Selecting a row from outside, by the row's action or the list's row selection, is a
// click on it: the row becomes current and the one selected.

class QAbstractItemView;
class QAccessibleInterface;

QAccessibleInterface *newListAccessible(QAbstractItemView *view);

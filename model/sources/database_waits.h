#pragma once
// What the user sees while the program waits on a database: from the
// first tenth of a second of a wait on, the progress window (loading,
// looping), and Esc stops the wait. The window shows only within an
// operation of a data source (TOperacjaNaBazie) and goes when the
// outermost one ends, also by an exception.

// The abort check of the sources' connections: shows the window within an
// operation, lets the screen redraw and answers whether the user pressed
// Esc.
bool PrzerwanieOczekiwaniaNaBaze();

class TOperacjaNaBazie {
public:
    TOperacjaNaBazie();
    ~TOperacjaNaBazie();
    TOperacjaNaBazie(const TOperacjaNaBazie&) = delete;
    TOperacjaNaBazie& operator=(const TOperacjaNaBazie&) = delete;
};

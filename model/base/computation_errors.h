#pragma once
// Errors of a computation over many records reach the user once: a
// TBledyObliczen scope collects them and shows the first when it ends, so a
// formula that fails for every record does not open one box per record.
#include <string>

// Collects the evaluation errors of a computation over records and shows
// the first one, once, when the outermost scope ends. Without a scope an
// error is shown at once.
class TBledyObliczen {
public:
    TBledyObliczen();
    ~TBledyObliczen();
    TBledyObliczen(const TBledyObliczen&) = delete;
    TBledyObliczen& operator=(const TBledyObliczen&) = delete;

    static void Zglos(const std::string& tekst);
    // The first error collected by the scope now open; empty when none.
    static std::string PierwszyBlad();

private:
    bool wlasciciel_;
};

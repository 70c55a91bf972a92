#pragma once
// The hourglass over the whole application for the life of a scope. Guards
// nest: each one puts back exactly the cursor that was showing when it was
// made, also when the scope is left by an exception.
class TKursorKlepsydry {
public:
    TKursorKlepsydry();
    ~TKursorKlepsydry();
    TKursorKlepsydry(const TKursorKlepsydry&) = delete;
    TKursorKlepsydry& operator=(const TKursorKlepsydry&) = delete;

private:
    bool set_;
};

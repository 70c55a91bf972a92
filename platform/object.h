#pragma once
// The common base of kernel objects that are passed around as an event's
// sender or kept in lists of mixed classes.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
};

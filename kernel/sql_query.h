#pragma once
// The attribute query language: WHERE-like expressions over attribute values
// that layers use to filter and classify shapes. An expression is compiled
// once into a list of items and evaluated per shape by an operator-precedence
// machine; values come from the layer through callbacks, with field
// positions cached between shapes.
//
// The precedence of the operators is their code below, lowest first. Stored
// queries depend on it, odd as parts of it are: OR binds tighter than AND,
// NOT binds looser than comparisons, and unary minus looser than + and *
// (-a + 1 is -(a + 1)).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"

class TGIS_Shape;
class T_SqlParser;

enum T_SqlOperator : std::uint8_t {
    opUNKNOWN = 0,
    opBEG = 1,
    opEND = 2,
    opCLS = 3,
    opOPN = 4,
    opBETWEEN = 5,
    opAND = 6,
    opOR = 7,
    opNOT = 8,
    opEQ = 9,
    opNE = 10,
    opLT = 11,
    opLE = 12,
    opGT = 13,
    opGE = 14,
    opLIKE = 15,
    opUADD = 16,
    opUSUB = 17,
    opADD = 18,
    opSUB = 19,
    opMUL = 20,
    opDIV = 21,
    opIN = 22,
};

class TGIS_SqlQuery {
public:
    // The attribute value of the shape at a field position; an unassigned
    // Variant means that the shape has no such field.
    using ValueCallback = std::function<Variant(TGIS_Shape* shape, int position)>;
    // The position of a field by its name.
    using PositionCallback = std::function<int(const std::string& name)>;
    // Replaces the two above for callers that know shapes by uid only.
    using UidCallback = std::function<Variant(std::int32_t uid, const std::string& name)>;

    TGIS_SqlQuery();
    ~TGIS_SqlQuery();
    TGIS_SqlQuery(const TGIS_SqlQuery&) = delete;
    TGIS_SqlQuery& operator=(const TGIS_SqlQuery&) = delete;

    // Stores and compiles the text. Never reports an error: the text is
    // taken up to the first character that starts no token.
    void Prepare(const std::string& expression);
    const std::string& Expression() const { return expression_; }

    // Makes the next evaluation look the field positions up again; needed
    // before the query is used with another layer.
    void ResetFieldCache();

    // The result as a Boolean: the default when the result is Null or the
    // evaluation fails; False when a field value is unassigned.
    bool EvaluateBoolean(TGIS_Shape* shape, bool defaultValue, const ValueCallback& values,
                         const PositionCallback& positions);
    bool EvaluateBoolean(std::int32_t uid, bool defaultValue, const UidCallback& values);
    // The result as a double: the default when the result is Null or the
    // evaluation fails; 0 when a field value is unassigned.
    double EvaluateFloat(TGIS_Shape* shape, double defaultValue, const ValueCallback& values,
                         const PositionCallback& positions);
    double EvaluateFloat(std::int32_t uid, double defaultValue, const UidCallback& values);

    // The fields the expression names, each once, in the order of their
    // first use.
    std::vector<std::string> FieldNames() const;
    // Sets `value` to the value of the k-th of FieldNames.
    using FieldReader = std::function<void(std::size_t k, Variant& value)>;
    // EvaluateBoolean with the default False, for callers that read the
    // fields' values themselves, each at most once and only as far as the
    // result needs: the parts joined by the outermost ANDs are tried one by
    // one, and the first that is False (or Null, or fails) decides False
    // before the fields of the others are read, as it decides the whole.
    bool MatchesFields(const FieldReader& read);

private:
    std::unique_ptr<T_SqlParser> parser_;
    std::string expression_;
};

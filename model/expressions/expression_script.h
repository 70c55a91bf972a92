#pragma once
// The compiled form of a formula: a flat byte array that the parser walks once
// per record. Its layout is fixed because callers may keep and copy scripts:
//
//   script      = result slot (double) | total length (int32) | N (int32)
//                 | N offsets (int32, from the script's start) | terms
//   term        = term length (int32) | negative (0 or -1) | type index | instructions
//   instruction = opcode (int32) | operands
//
// All integers are 32-bit little-endian and numbers 8-byte IEEE doubles.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using TScript = std::vector<std::uint8_t>;

// Every compile error and every malformed script met while evaluating.
class EParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace expression_script {

enum Opcode : std::int32_t {
    opConstant = 0,
    opCall = 1,
    opText = 2,
    opSubExpression = 3,
    opParameterList = 4,
};

constexpr std::int32_t kResultSlotOffset = 0;
constexpr std::int32_t kTotalLengthOffset = 8;
constexpr std::int32_t kSubScriptCountOffset = 12;
constexpr std::int32_t kHeaderSize = 16; // without the offset list
constexpr std::int32_t kTermHeaderSize = 12;
// One term holding one constant: the shape of a script that is a plain number.
constexpr std::int32_t kConstantScriptLength = kHeaderSize + kTermHeaderSize + 4 + 8;

// A string literal keeps at most this many characters.
constexpr int kMaxTextLength = 255;

// Scripts are little-endian, as is every machine the program runs on; the
// evaluator reads them on every record, so these stay inline.
inline std::int32_t ReadInt(const std::uint8_t* at)
{
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline double ReadDouble(const std::uint8_t* at)
{
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void WriteInt(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

inline void WriteDouble(std::uint8_t* at, double value) { std::memcpy(at, &value, sizeof value); }

// Builds one script: terms are opened, filled with instructions and closed;
// Finish assembles the header with the offsets of the nested sub-expressions.
class TScriptWriter {
public:
    void BeginTerm(bool negative, std::int32_t typeIndex);
    void EndTerm();
    void Constant(double value);
    void Call(std::int32_t position);
    void Text(const std::string& text);
    void SubExpression(const TScript& script);
    void ParameterList(const TScript& script);
    // Copies one instruction verbatim (the optimizer keeps what it cannot fold).
    void Raw(const std::uint8_t* from, std::size_t length);
    TScript Finish() const;

private:
    void Int(std::int32_t value);
    std::vector<std::uint8_t> terms_;
    std::vector<std::int32_t> subOffsets_; // relative to the start of the terms
    std::size_t termStart_ = 0;
};

} // namespace expression_script

// One parameter of a call: numbers and texts share the place, so a text
// parameter's number is meaningless and a numeric one's text is empty.
struct TParameter {
    std::int32_t TypeIndex = 0;
    double Number = 0.0;
    std::string Text;
    bool IsText = false;
};
using TParameters = std::vector<TParameter>;

// The host's event, asked for every call before the parser's own evaluation;
// Value starts equal to RValue and Done false; a handler that answers sets
// Done. It holds any handler with this signature and copies like
// std::function, but passes the numbers by value: the evaluator calls it for
// every call of every record, and std::function's call would send each of
// them through memory.
class TFunctionEvent {
public:
    TFunctionEvent() noexcept = default;
    TFunctionEvent(std::nullptr_t) noexcept {}
    template <
        typename Handler, typename Stored = std::decay_t<Handler>,
        typename = std::enable_if_t<!std::is_same_v<Stored, TFunctionEvent> && !std::is_same_v<Stored, std::nullptr_t>>>
    TFunctionEvent(Handler&& handler)
    {
        if constexpr (std::is_pointer_v<Stored> || IsStdFunction<Stored>::value) {
            if (!handler)
                return; // an empty one is no handler, as for std::function
        }
        handler_ = new Stored(std::forward<Handler>(handler));
        kind_ = &kKindOf<Stored>;
    }
    TFunctionEvent(const TFunctionEvent& other)
        : handler_(other.kind_ ? other.kind_->copy(other.handler_) : nullptr), kind_(other.kind_)
    {
    }
    TFunctionEvent(TFunctionEvent&& other) noexcept
        : handler_(std::exchange(other.handler_, nullptr)), kind_(std::exchange(other.kind_, nullptr))
    {
    }
    TFunctionEvent& operator=(TFunctionEvent other) noexcept
    {
        std::swap(handler_, other.handler_);
        std::swap(kind_, other.kind_);
        return *this;
    }
    ~TFunctionEvent()
    {
        if (kind_)
            kind_->destroy(handler_);
    }

    explicit operator bool() const noexcept { return kind_ != nullptr; }

    void operator()(std::int32_t FunctionIndex, std::int32_t TypeIndex, double& Value, double LValue, double RValue,
                    const TParameters& Parameters, bool& Done) const
    {
        if (!kind_)
            throw std::bad_function_call();
        kind_->call(handler_, FunctionIndex, TypeIndex, Value, LValue, RValue, Parameters, Done);
    }

private:
    template <typename T>
    struct IsStdFunction : std::false_type {
    };
    template <typename Signature>
    struct IsStdFunction<std::function<Signature>> : std::true_type {
    };

    struct Kind {
        void (*call)(void* handler, std::int32_t FunctionIndex, std::int32_t TypeIndex, double& Value, double LValue,
                     double RValue, const TParameters& Parameters, bool& Done);
        void* (*copy)(const void* handler);
        void (*destroy)(void* handler) noexcept;
    };
    template <typename Handler>
    static constexpr Kind kKindOf{
        [](void* handler, std::int32_t FunctionIndex, std::int32_t TypeIndex, double& Value, double LValue,
           double RValue, const TParameters& Parameters, bool& Done) {
            (*static_cast<Handler*>(handler))(FunctionIndex, TypeIndex, Value, LValue, RValue, Parameters, Done);
        },
        [](const void* handler) -> void* { return new Handler(*static_cast<const Handler*>(handler)); },
        [](void* handler) noexcept { delete static_cast<Handler*>(handler); },
    };

    void* handler_ = nullptr;
    const Kind* kind_ = nullptr;
};

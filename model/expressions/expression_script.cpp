/*
 * Builds the byte array of one compiled script. Terms collect in one buffer between BeginTerm and
 * EndTerm, and Finish puts the header and the offset list in front of them. A writer tracks a
 * single open term, so a nested script is finished by its own writer before it is copied in.
 */
#include "model/expressions/expression_script.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "scripts are read by copying bytes");

namespace expression_script {

void TScriptWriter::Int(std::int32_t value)
{
    const auto at = terms_.size();
    terms_.resize(at + sizeof value);
    WriteInt(terms_.data() + at, value);
}

void TScriptWriter::BeginTerm(bool negative, std::int32_t typeIndex)
{
    termStart_ = terms_.size();
    Int(0);
    Int(negative ? -1 : 0);
    Int(typeIndex);
}

void TScriptWriter::EndTerm()
{
    // The length counts the term's own 12-byte header: a term with one constant stores 12 + 4 + 8
    // = 24.
    WriteInt(terms_.data() + termStart_, static_cast<std::int32_t>(terms_.size() - termStart_));
}

void TScriptWriter::Constant(double value)
{
    Int(opConstant);
    const auto at = terms_.size();
    terms_.resize(at + sizeof value);
    WriteDouble(terms_.data() + at, value);
}

void TScriptWriter::Call(std::int32_t position)
{
    Int(opCall);
    Int(position);
}

void TScriptWriter::Text(const std::string& text)
{
    Int(opText);
    Int(static_cast<std::int32_t>(text.size()));
    terms_.insert(terms_.end(), text.begin(), text.end());
}

void TScriptWriter::SubExpression(const TScript& script)
{
    Int(opSubExpression);
    // Taken after the opcode, so it points at the nested script's first byte; the header's size is
    // unknown until Finish.
    subOffsets_.push_back(static_cast<std::int32_t>(terms_.size()));
    terms_.insert(terms_.end(), script.begin(), script.end());
}

void TScriptWriter::ParameterList(const TScript& script)
{
    // Unlike a sub-expression, a list gets no entry in the offset list.
    Int(opParameterList);
    terms_.insert(terms_.end(), script.begin(), script.end());
}

void TScriptWriter::Raw(const std::uint8_t* from, std::size_t length)
{
    terms_.insert(terms_.end(), from, from + length);
}

TScript TScriptWriter::Finish() const
{
    const auto count = static_cast<std::int32_t>(subOffsets_.size());
    const std::int32_t header = kHeaderSize + 4 * count;
    TScript script(static_cast<std::size_t>(header) + terms_.size(), 0);
    WriteInt(script.data() + kTotalLengthOffset, static_cast<std::int32_t>(script.size()));
    WriteInt(script.data() + kSubScriptCountOffset, count);
    // With two sub-expressions the header takes 16 + 8 = 24 bytes, so one recorded at 16 is stored
    // as 40.
    for (std::int32_t i = 0; i < count; ++i)
        WriteInt(script.data() + kHeaderSize + 4 * i, header + subOffsets_[static_cast<std::size_t>(i)]);
    if (!terms_.empty())
        std::memcpy(script.data() + header, terms_.data(), terms_.size());
    return script;
}

} // namespace expression_script

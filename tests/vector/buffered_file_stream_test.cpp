/*
 * Runs the buffered stream against a simple model: the file's bytes in memory and a position
 * counted by the test. Sequences of seeks and reads are replayed on a plain file and on a
 * scrambled one that a read hook restores, with position, end of file and hook calls compared
 * along the way. The other tests cover new streams, writing through a hook, hooks that throw and
 * errors on opening. The scrambling depends on the file offset alone, so it shows whether a hook
 * got the right offset however the data was split.
 */
#include "vector/buffered_file_stream.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A positional cipher: each byte is mixed with a key taken from its offset,
// so a hook that gets a wrong offset produces wrong bytes.
uint8_t KeyAt(int32_t offset)
{
    // Unsigned arithmetic wraps around instead of overflowing, which keeps the product defined for
    // large offsets.
    uint32_t x = static_cast<uint32_t>(offset) * 2654435761u;
    // The constant keeps the key from being zero at the start of the file: offset 0 gives x = 0
    // and the key 0x5A.
    return static_cast<uint8_t>((x >> 13) ^ (x >> 24) ^ 0x5A);
}

// XOR undoes itself, so this one function serves as cipher when writing and as decipher when
// reading. The stream argument is there for the hook's signature and is not used, which lets tests
// pass nullptr.
void Scramble(TGIS_StreamAbstract*, int32_t offset, void* buffer, int32_t count)
{
    auto* b = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i)
        b[i] ^= KeyAt(offset + i);
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    std::mt19937 gen(7);
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// A seek value may be negative when counted from the current position or the end. A Read value may
// be zero or negative too, to check that such a request returns nothing.
struct Step {
    enum Kind { SeekBegin, SeekCurrent, SeekEnd, Read } kind;
    int64_t value; // offset, or bytes to read
};

// The steps of a case run in order on one freshly opened stream; the name marks failures in the
// log.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Reading straight through grows the block; stepping back inside it, or
// jumping out of it and reading on, must still give the file's bytes.
std::vector<Step> LongWalk()
{
    // Positions reached: 200 reads of 1083 end at 216600, the step back leads to 186600 and the
    // long read to 226600. The next step back leads to 76600, and 150 reads of 997 end at 226150.
    // All of it stays below the 300000 bytes of the test file, so no read here is cut short.
    std::vector<Step> steps;
    for (int i = 0; i < 200; ++i)
        steps.push_back({Step::Read, 1083});
    steps.push_back({Step::SeekCurrent, -30000});
    steps.push_back({Step::Read, 40000});
    steps.push_back({Step::SeekCurrent, -150000});
    for (int i = 0; i < 150; ++i)
        steps.push_back({Step::Read, 997});
    steps.push_back({Step::SeekBegin, 5});
    steps.push_back({Step::Read, 70000});
    return steps;
}

const std::vector<Case>& Cases()
{
    // In "short at end" the position becomes 299995, so a read of 50 gives 5 bytes and the next
    // read gives 0. In "zero and negative counts" the first two reads must not move the position,
    // so the read of 7 starts at byte 0.
    static const std::vector<Case> cases = {
        {"small pieces", {{Step::Read, 4}, {Step::Read, 4}, {Step::Read, 8}, {Step::Read, 100}}},
        {"across blocks", {{Step::SeekBegin, 4090}, {Step::Read, 12}, {Step::Read, 5000}, {Step::Read, 3}}},
        {"step back in block",
         {{Step::Read, 10}, {Step::SeekCurrent, -3}, {Step::Read, 6}, {Step::SeekCurrent, -6}, {Step::Read, 6}}},
        {"back past block start", {{Step::SeekBegin, 8200}, {Step::Read, 4}, {Step::SeekBegin, 100}, {Step::Read, 40}}},
        {"forward jump", {{Step::Read, 1}, {Step::SeekBegin, 12000}, {Step::Read, 9000}}},
        {"short at end", {{Step::SeekEnd, 0}, {Step::SeekCurrent, -5}, {Step::Read, 50}, {Step::Read, 10}}},
        {"zero and negative counts", {{Step::Read, 0}, {Step::Read, -4}, {Step::Read, 7}}},
        {"whole file", {{Step::Read, 20000}}},
        {"long walk, steps back within and past the grown block", LongWalk()},
    };
    return cases;
}

// The parameter tells whether the file is stored scrambled and read through a hook.
class StreamReadTest : public ::testing::TestWithParam<bool> {};

TEST_P(StreamReadTest, SeekReadSequencesMatchPlainBytes)
{
    const bool hooked = GetParam();
    testsupport::TempDir dir;
    const std::string plain = Pattern(300000);
    std::string stored = plain;
    if (hooked)
        Scramble(nullptr, 0, stored.data(), static_cast<int32_t>(stored.size()));
    const std::string path = dir.file("data.bin");
    testsupport::WriteFile(path, stored);

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Declared before the stream, because the hook keeps a reference to it for as long as the
        // stream lives.
        std::vector<std::pair<int32_t, int32_t>> hookCalls;
        TGIS_ReadWriteEvent hook;
        if (hooked)
            hook = [&](TGIS_StreamAbstract* s, int32_t offset, void* buffer, int32_t count) {
                hookCalls.emplace_back(offset, count);
                Scramble(s, offset, buffer, count);
            };
        TGIS_BufferedFileStream stream(path, false, hook);
        // The model's position, changed by the test alone and compared with the stream's after
        // each step.
        int64_t pos = 0;
        size_t reads = 0;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::SeekBegin:
                pos = s.value;
                EXPECT_EQ(stream.Seek(s.value, TSeekOrigin::soBeginning), pos);
                break;
            case Step::SeekCurrent:
                pos += s.value;
                EXPECT_EQ(stream.Seek(s.value, TSeekOrigin::soCurrent), pos);
                break;
            case Step::SeekEnd:
                pos = int64_t(plain.size()) + s.value;
                EXPECT_EQ(stream.Seek(s.value, TSeekOrigin::soEnd), pos);
                break;
            case Step::Read: {
                const int32_t want = static_cast<int32_t>(s.value);
                // A negative count gets an empty buffer here but is still passed to Read as it is.
                std::string got(std::max(want, 0), '\0');
                const int32_t n = stream.Read(got.data(), want);
                // What is left of the file limits the result and zero is its floor: at 299995 a
                // request for 50 expects min(50, 5) = 5, and a request for -4 expects 0.
                const int64_t expectN = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(plain.size()) - pos));
                // Has to stop the test on a mismatch, since n is used as a length below.
                ASSERT_EQ(n, expectN);
                EXPECT_EQ(got.substr(0, n), plain.substr(pos, n));
                if (hooked) {
                    // One call per Read, with the offset of the first byte,
                    // also for reads cut short by the end of the file.
                    ASSERT_EQ(hookCalls.size(), ++reads);
                    // The hook must see the position before the read, so pos moves on only after
                    // this check. Reads of 0 and -4 bytes count as calls as well, with a count of
                    // 0.
                    EXPECT_EQ(hookCalls.back(), std::make_pair(int32_t(pos), n));
                }
                pos += n;
                break;
            }
            }
            EXPECT_EQ(stream.Position(), pos);
            // The end is reported as soon as the position reaches it, without a failed read first,
            // unlike feof in C.
            EXPECT_EQ(stream.Eof(), pos >= int64_t(plain.size()));
        }
    }
}

// Bool() runs the test with false and true; the lambda turns the value into the last part of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Hook, StreamReadTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Scrambled" : "Plain"; });

TEST(BufferedFileStream, NewStreamReportsSizeAndEof)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("six"), "abcdef");
    testsupport::WriteFile(dir.file("empty"), "");
    TGIS_BufferedFileStream six(dir.file("six"), false);
    EXPECT_EQ(six.Position(), 0);
    EXPECT_EQ(six.Size(), 6);
    EXPECT_FALSE(six.Eof());
    TGIS_BufferedFileStream empty(dir.file("empty"), false);
    EXPECT_TRUE(empty.Eof());
    char buf[10];
    // A request beyond the end returns the bytes there are, 6 of 10, and is no error.
    EXPECT_EQ(six.Read(buf, 10), 6);
    six.Rewind();
    EXPECT_EQ(six.Position(), 0);
    EXPECT_EQ(six.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
}

TEST(BufferedFileStream, WriteThroughHookLeavesCallerBufferAndStoresTransformedBytes)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("out.bin");
    std::vector<std::pair<int32_t, int32_t>> calls;
    const std::string plain = Pattern(9000);
    {
        // The read hook is left empty and the write hook is given. The block closes the stream
        // before the file is read back.
        TGIS_BufferedFileStream stream(path, true, {}, [&](TGIS_StreamAbstract* s, int32_t offset, void* b, int32_t n) {
            calls.emplace_back(offset, n);
            Scramble(s, offset, b, n);
        });
        EXPECT_EQ(stream.Size(), 0);
        std::string piece = plain.substr(0, 100);
        EXPECT_EQ(stream.Write(piece.data(), 100), 100);
        // The hook scrambles its buffer in place, so the stream has to hand it a copy; otherwise
        // the caller's text would come back changed.
        EXPECT_EQ(piece, plain.substr(0, 100));
        EXPECT_EQ(stream.Write(plain.data() + 100, 8900), 8900);
        EXPECT_EQ(stream.Size(), 9000);
        EXPECT_TRUE(stream.Eof());
        // Rewrite a piece in the middle: size stays, hook gets the new offset.
        stream.SetPosition(50);
        EXPECT_EQ(stream.Write(plain.data() + 50, 10), 10);
        EXPECT_EQ(stream.Size(), 9000);
        EXPECT_EQ(stream.Position(), 60);
    }
    // One call for one Write, even for the 8900 bytes, so a hook sees the data in the pieces the
    // caller wrote.
    EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {100, 8900}, {50, 10}}));
    std::string expected = plain;
    // Scrambling the whole text in one go gives the same bytes as the three separate writes,
    // because the key depends on the offset alone.
    Scramble(nullptr, 0, expected.data(), 9000);
    EXPECT_EQ(testsupport::ReadFile(path), expected);
}

TEST(BufferedFileStream, HookErrorsLeaveTheStreamConsistent)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("f.bin");
    {
        TGIS_BufferedFileStream stream(path, true, {}, [](TGIS_StreamAbstract*, int32_t, void*, int32_t) {
            throw std::runtime_error("cipher failed");
        });
        // The write hook runs before anything is stored, so a failure leaves size and position at
        // 0 and the file empty.
        EXPECT_THROW(stream.Write("abc", 3), std::runtime_error);
        EXPECT_EQ(stream.Size(), 0);
        EXPECT_EQ(stream.Position(), 0);
    }
    EXPECT_EQ(testsupport::ReadFile(path), "");
    testsupport::WriteFile(path, "0123456789");
    TGIS_BufferedFileStream reader(path, false, [](TGIS_StreamAbstract*, int32_t, void*, int32_t) {
        throw std::runtime_error("decipher failed");
    });
    char buf[4];
    EXPECT_THROW(reader.Read(buf, 4), std::runtime_error);
    // Reading differs from writing: the position has already moved past the four bytes when the
    // hook throws, so a further read would go on from byte 4.
    EXPECT_EQ(reader.Position(), 4);
}

TEST(BufferedFileStream, OpenErrorsCarryKernelTextThenSystemText)
{
    testsupport::TempDir dir;
    // A '%' in the path must come through as it stands.
    const std::string missing = dir.file("no%sfile%d.shp");
    try {
        TGIS_BufferedFileStream stream(missing, false);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        // The expected text is the kernel's message with path and error code, followed by the
        // system's own words for that code.
        const std::string expected = "0030 Error during mapping file \"" + missing + "\" (code " +
                                     std::to_string(ENOENT) + "), " + std::strerror(ENOENT);
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }
    // Opening for writing creates a file but not the directory it should lie in.
    EXPECT_THROW(TGIS_BufferedFileStream(dir.file("nodir/x.shp"), true), EFOpenError);
}

} // namespace

/*
 * Checks FormatDateTime, which writes a day count by a letter pattern, against a table and against
 * Python's datetime. Day 0 is 1899-12-30 and the fraction is the time of day, so 45000.75 is
 * 2023-03-15 18:00. Month and day names are Polish.
 */
#include "platform/date_time_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>

#include "platform/errors.h"
#include "support/test_support.h"

TEST(FormatDateTime, PatternsOfTheOriginalRuntime)
{
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // For a negative value the fraction still runs forward within the day: -1.25 is day -1,
    // 1899-12-29, plus a quarter of a day, hence 06:00.
    const Case cases[] = {
        {"", 0, "1899-12-30"},
        {"c", 45000.75, "2023-03-15 18:00:00"},
        {"yyyy-mm-dd hh:nn:ss", 45000.5, "2023-03-15 12:00:00"},
        {"yy/m/d", 36526, "00-1-1"},
        {"d mmmm yyyy, dddd", 45000, "15 marzec 2023, środa"},
        {"ddd d mmm", 36526, "So 1 sty"},
        {"ddddd", 2, "1900-01-01"},
        {"dddddd", 2, "1 styczeń 1900"},
        {"t|tt", 45000.123456, "02:57|02:57:46"},
        {"h:mm am/pm", 45000.75, "6:00 pm"},
        {"hh:mm A/P", 45000.25, "06:00 A"},
        {"h AM/PM", 45000, "12 AM"},
        {"hh mm", 45000.75, "18 00"},   // minutes after an hour
        {"hh'h'mm", 45000.75, "18h00"}, // a literal is no letter token
        {"hhdmm", 45000.75, "181503"},  // a day in between: month again
        {"'rok' yyyy \"mm\"", 45000, "rok 2023 mm"},
        {"hh:nn:ss.zzz", 45000.123456, "02:57:46.598"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"x'unclosed", 45000, "xunclosed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format << " " << c.value;

    EXPECT_THROW(FormatDateTime("yyyy", 1e10), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST(FormatDateTime, CalendarAgreesWithPython)
{
    std::mt19937 random(8);
    // 2958465 is 9999-12-31, and Python's datetime ends with that year. Staying positive also
    // makes int() in the script the same as floor here.
    std::uniform_real_distribution<double> days(1, 2958465);
    std::ostringstream values;
    // 17 digits are enough for Python to read back exactly the same double.
    values.precision(17);
    std::string ours;
    for (int i = 0; i < 300; ++i) {
        // Whole seconds keep both sides clear of rounding at the millisecond.
        const double v = std::floor(days(random)) + std::floor(days(random)) / 2958465.0 * 86399 / 86400;
        // Rounds the time to a whole second. The factor 86399/86400 above keeps it at 23:59:59 or
        // earlier, so rounding cannot carry into the next day.
        const double secondsExact = std::nearbyint((v - std::floor(v)) * 86400) / 86400;
        const double value = std::floor(v) + secondsExact;
        values << value << "\n";
        ours += FormatDateTime("yyyy-mm-dd hh:nn:ss dddd", value) + "\n";
    }
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("values.txt"), values.str());
    // weekday() counts from Monday as 0, so the names start with poniedziałek.
    const std::string script = "import sys\n"
                               "from datetime import datetime, timedelta\n"
                               "names=['poniedziałek','wtorek','środa','czwartek','piątek','sobota','niedziela']\n"
                               "for line in open(sys.argv[1]):\n"
                               "    v=float(line); whole=int(v); s=round((v-whole)*86400)\n"
                               "    d=datetime(1899,12,30)+timedelta(days=whole,seconds=s)\n"
                               "    print(d.strftime('%Y-%m-%d %H:%M:%S')+' '+names[d.weekday()])\n";
    testsupport::WriteFile(dir.file("oracle.py"), script);
    std::string out;
    ASSERT_EQ(
        testsupport::Run(testsupport::Python() + " " + dir.file("oracle.py") + " " + dir.file("values.txt"), &out), 0);
    EXPECT_EQ(ours, out);
}

// Records on a log with a Java stack trace: every row's record found from
// the row itself, up and down.
#include <gtest/gtest.h>

#include "stamp_fixture.h"
#include "timestamp/records.h"
#include "timestamp/stamp_detect.h"
#include "timestamp/stamp_parser.h"

TEST(Records, AStackTraceStaysWithItsError)
{
    const std::vector<std::string_view> lines = Lines(
        "Starting the service\n"
        "2026-12-01 10:00:00,001 INFO  [main] c.e.App - started\n"
        "2026-12-01 10:00:01,002 ERROR [main] c.e.App - request failed\n"
        "java.lang.IllegalStateException: boom\n"
        "\tat com.example.App.handle(App.java:42)\n"
        "\tat com.example.App.main(App.java:10)\n"
        "Caused by: java.io.IOException: disk full\n"
        "\tat com.example.Store.write(Store.java:7)\n"
        "\t... 2 more\n"
        "2026-12-01 10:00:02,003 INFO  [main] c.e.App - recovered\n"
        "\tafter one retry\n");
    CStampParser parser(DetectStampFormat(lines));
    // Parses the row afresh on each call and holds parser and lines by reference, so both must
    // outlive it.
    const RowStampFn stampOf = [&](int row) { return parser.Parse(lines[row]); };
    const int rows = static_cast<int>(lines.size());
    // For each row, the row its record starts at and the row just past its end. Row 0 has no stamp
    // but still starts a record, as nothing precedes it. Rows 3 to 8 carry no stamp and belong to
    // the error on row 2, whose record ends at 9; the last record ends at 11, the row count.
    const int firstRow[] = {0, 1, 2, 2, 2, 2, 2, 2, 2, 9, 9};
    const int endRow[] = {1, 2, 9, 9, 9, 9, 9, 9, 9, 11, 11};
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RecordFirstRow(row, stampOf), firstRow[row]);
        EXPECT_EQ(RecordEndRow(row, rows, stampOf), endRow[row]);
        EXPECT_EQ(StartsRecord(row, stampOf(row)), firstRow[row] == row);
    }
}

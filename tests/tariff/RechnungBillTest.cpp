/*
 * Checks the bill that GetRechnung writes as an HTML page from the cost log, in its chronological
 * layout and grouped by provider. Each test writes a log of stored records, asks for the bill of a
 * period and searches the page for the expected pieces, many of them taken from the program's own
 * strings through BuiltinString. The BillTest fixture adds the reading of the page and a record of
 * the launches that would show it. Further tests cover rounding, escaping, damaged and cut-off
 * logs, and a bill that no program opens.
 */
#include <string>
#include <vector>

#include "foundation/KelpoStrings.h"
#include "platform/Shell.h"
#include "tests/tariff/RechnungTestSupport.h"

using namespace rechnungtest;

namespace {

// The period is one whole day to its last second, so a record at 3/6/2006 0:0:0 is the first one
// outside it.
const COleDateTime kFrom(2006, 3, 5, 0, 0, 0);
const COleDateTime kTo(2006, 3, 5, 23, 59, 59);
constexpr char kBom[] = "\xEF\xBB\xBF";

// Counts without overlaps, moving on by the length of what was found; the searched text must
// therefore not be empty, or the loop would stay in place.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Hour, minute and second go in without leading zeros, as in the log's other starts; the page
// shows them with two digits.
std::string Start(int hour, int minute, int second)
{
    return "3/5/2006 " + std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second);
}

class BillTest : public CostLogTest {
protected:
    void SetUp() override
    {
        CostLogTest::SetUp();
        // Launches are recorded instead of made.
        testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
    }

    // The page without its byte-order mark.
    std::string Page() const
    {
        std::string page = testsupport::ReadFile(m_data / "rechnung.html");
        EXPECT_EQ(page.rfind(kBom, 0), 0u) << "the page starts with the UTF-8 byte-order mark";
        // substr throws when its position lies beyond the end, and the check above does not stop
        // the test, so an empty page is returned as it is.
        return page.size() >= 3 ? page.substr(3) : page;
    }

    // The total together with the end of its table, so that an equal amount in a row cannot match.
    std::string TotalText(const std::string& amount) const
    {
        return BuiltinString(5128) + amount + "&nbsp; &nbsp;EUR&nbsp;</TD></TR></TABLE>";
    }
};

}  // namespace

TEST_F(BillTest, ChronologicalBillShowsThePeriodsRecordsAndItsTotal)
{
    // The name is in the log's single-byte form and must come out as UTF-8. Its literal is split
    // because the d of the next part would otherwise be read as a further hex digit. The two
    // records inside the period add up to 0.075, shown as 0.08; the 5.000 of the next midnight
    // must not count.
    WriteLog(StoredRecord("3/5/2006 14:7:3", "0.044", "S\xFC"
                                                      "dnetz",
                          "0191011") +
             StoredRecord("3/6/2006 0:0:0", "5.000") + StoredRecord("3/5/2006 9:0:0", "0.031", "Nord", "0192"));
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));

    std::string page = Page();
    // This layout shows the end of the period as 23:59:00 although kTo ends at second 59; the
    // layout by provider shows 23:59:59.
    EXPECT_EQ(page.rfind(BuiltinString(5503) + BuiltinString(112) +
                             " 05.03.2006   00:00:00 bis  05.03.2006   23:59:00</B></TD></TR>" + BuiltinString(107) +
                             BuiltinString(108) + BuiltinString(109) + BuiltinString(110) + BuiltinString(104),
                         0),
              0u);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    const std::string cell = BuiltinString(105);
    EXPECT_NE(page.find("<TR>" + BuiltinString(5501) + "05.03.2006 14:07:03" + cell + "00:01:00" + cell + "60" + cell +
                        "1.00 Ct" + cell + "0.00 Ct" + BuiltinString(5129) + "Südnetz" + cell + "0191011" + cell +
                        "0.044 EUR" + BuiltinString(103)),
              std::string::npos);
    EXPECT_NE(page.find("05.03.2006 09:00:00"), std::string::npos);
    EXPECT_EQ(page.find("06.03.2006"), std::string::npos);  // outside the period
    EXPECT_NE(page.find(TotalText("0.08")), std::string::npos);
    EXPECT_NE(page.find("Anfallende Grundgeb&uuml;hren werden nicht mit aufgef&uuml;hrt"), std::string::npos);
    // 14 is the length of the two closing tags, so this proves that nothing follows them.
    EXPECT_EQ(page.substr(page.size() - BuiltinString(5605).size() - 14), BuiltinString(5605) + "</BODY></HTML>");

    EXPECT_EQ(testsupport::ReadFile(m_data / "screen.css"), BuiltinString(5555));
    EXPECT_EQ(testsupport::ReadFile(m_data / "print.css"), BuiltinString(5556));
    EXPECT_EQ(platform::ReadShellLaunchLog(), std::vector<std::string>{(m_data / "rechnung.html").string()});
}

TEST_F(BillTest, LongBillRepeatsItsHeadingsForEveryPrintedPage)
{
    std::string log;
    // One record a minute from 10:00 to 11:59, all inside the period; 120 times 0.010 gives the
    // total of 1.20.
    for (int i = 0; i < 120; ++i)
        log += StoredRecord(Start(10 + i / 60, i % 60, 0), "0.010");
    WriteLog(log);
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));

    std::string page = Page();
    const std::string line = BuiltinString(104);
    EXPECT_EQ(Count(page, line), 119u + 2u);  // between the rows, after the headings and before the total
    EXPECT_EQ(Count(page, BuiltinString(5552) + BuiltinString(5553) + BuiltinString(5554)), 2u);
    const std::string rowStart = "<TR>" + BuiltinString(5501);
    // For each repeated heading, the number of rows anywhere before it. 55 and 111 mean 55 rows on
    // the first printed page, 56 on the second and the last 9 on the third.
    std::vector<size_t> rowsBeforeBreak;
    for (size_t at = page.find(BuiltinString(5552)); at != std::string::npos; at = page.find(BuiltinString(5552), at + 1))
        rowsBeforeBreak.push_back(Count(page.substr(0, at), rowStart));
    EXPECT_EQ(rowsBeforeBreak, (std::vector<size_t>{55, 111}));
    EXPECT_NE(page.find(TotalText("1.20")), std::string::npos);
}

TEST_F(BillTest, TotalsAreRoundedForShowing)
{
    // The sum is rounded to whole cents, half a cent upwards: 0.003 and 0.022 make 0.025 and show
    // as 0.03. A sum above zero never vanishes in these cases, so 0.004 shows as 0.01 and not as
    // 0.00; only the empty log gives 0.00.
    struct Case {
        std::vector<std::string> costs;
        const char* shown;
    } cases[] = {
        {{}, "0.00"},
        {{"0.004"}, "0.01"},
        {{"1.234"}, "1.23"},
        {{"1.235"}, "1.24"},
        {{"0.003", "0.022"}, "0.03"},
    };
    for (const Case& c : cases) {
        std::string log;
        for (const std::string& cost : c.costs)
            log += StoredRecord("3/5/2006 12:0:0", cost);
        WriteLog(log);
        ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));
        EXPECT_NE(Page().find(TotalText(c.shown)), std::string::npos) << c.shown;
    }
}

TEST_F(BillTest, ByProviderGroupsInNameOrderAndAddsTheShownSubTotals)
{
    // Provider B comes first in the log and has a record on either side of A's, so the groups can
    // only come out right if the records are really regrouped by name.
    WriteLog(StoredRecord(Start(8, 0, 0), "0.003", "B", "0191") + StoredRecord(Start(9, 0, 0), "0.004", "A", "0192") +
             StoredRecord(Start(10, 0, 0), "0.002", "B", "0193"));
    m_log->SetSortByProvider(true);
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));

    std::string page = Page();
    EXPECT_EQ(page.rfind(BuiltinString(5503) + BuiltinString(112) + " 05.03.2006 00:00:00 bis 05.03.2006 23:59:59", 0),
              0u);
    size_t a = page.find("Tarifname : <B>A</B>");
    size_t b = page.find("Tarifname : <B>B</B>");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(Count(page, "Tarifname : "), 2u);
    EXPECT_EQ(Count(page, BuiltinString(5583) + BuiltinString(5584) + BuiltinString(5585)), 2u);
    size_t rowA = page.find("05.03.2006 09:00:00");
    size_t rowB1 = page.find("05.03.2006 08:00:00");
    size_t rowB2 = page.find("05.03.2006 10:00:00");
    // A's only row lies between the two headings, and B's rows follow their own heading with 8:00
    // before 10:00.
    EXPECT_TRUE(a < rowA && rowA < b && b < rowB1 && rowB1 < rowB2);
    const std::string cell = BuiltinString(105);
    EXPECT_NE(page.find("1.00 Ct &nbsp;" + cell + "0.00 Ct &nbsp;" + cell + "0191" + cell + "0.003 EUR&nbsp;"),
              std::string::npos);
    // 0.004 shows as 0.01 and 0.005 as 0.01: the grand total adds what is shown.
    EXPECT_EQ(Count(page, "<B>Summe:</B></TD><TD align=\"right\" nowrap><B>0.01 EUR</B>"), 2u);
    EXPECT_NE(page.find("<B>Gesamtsumme:</B></TD><TD align=\"right\" width=\"15%\" nowrap><B>0.02 EUR</B>"),
              std::string::npos);

    // Same log, other layout: here the exact costs are added before rounding, 0.003 + 0.004 +
    // 0.002 = 0.009, which shows as 0.01 instead of the 0.02 above. The sort setting stays in the
    // log object until it is changed, hence the explicit false.
    m_log->SetSortByProvider(false);
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));
    EXPECT_NE(Page().find(TotalText("0.01")), std::string::npos);
}

TEST_F(BillTest, ByProviderWithoutRowsGivesTheShortPage)
{
    // The only record lies a day after the period, so the log is not empty but no row is left to
    // group.
    WriteLog(StoredRecord("3/6/2006 12:0:0", "1.000"));
    m_log->SetSortByProvider(true);
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));

    std::string page = Page();
    EXPECT_EQ(page.find("stylesheet"), std::string::npos);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("<IMG src=\"rechnung.gif\""), std::string::npos);
    EXPECT_NE(page.find("Kosten vom 05.03.2006 00:00:00 bis 05.03.2006 23:59:59"), std::string::npos);
    EXPECT_NE(page.find("Grundgeb&uuml;hren"), std::string::npos);
    EXPECT_NE(page.find(BuiltinString(5605)), std::string::npos);
    EXPECT_EQ(page.find("Summe:"), std::string::npos);
}

TEST_F(BillTest, EveryFieldFromTheLogIsEscaped)
{
    // Start and cost stay well formed, because a record that cannot be read would stop the bill
    // before anything was escaped. The other texts carry markup or quotes.
    BillRecord record;
    record.tag = kBillRecordTag;
    record.start = "3/5/2006 12:0:0";
    record.duration = "<b>00:01:00</b>";
    record.hasBillCode = true;
    record.billCode = "0";
    record.name = "<script>alert('x')</script>&Co";
    record.interval = "60\"";
    record.price = "1.00<i>";
    record.fee = "0.00>";
    record.cost = "0.010";
    record.number = "\"><img src=x onerror=alert(1)>";
    // The record is put together in clear and scrambled afterwards, the form in which the log
    // holds it.
    std::string stored = FormatBillRecord(record);
    ScrambleBillRecord(stored);
    WriteLog(stored);

    for (bool byProvider : {false, true}) {
        SCOPED_TRACE(byProvider ? "by provider" : "chronological");
        m_log->SetSortByProvider(byProvider);
        ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));
        std::string page = Page();
        // The page has tags of its own such as <B> and <IMG>, in capitals; the search minds case,
        // so these lower-case pieces can only come from the record.
        for (const char* raw : {"<script", "<img", "<b>00", "<i>", "60\""})
            EXPECT_EQ(page.find(raw), std::string::npos) << raw;
        EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;Co"), std::string::npos);
        EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
        EXPECT_NE(page.find("&lt;b&gt;00:01:00&lt;/b&gt;"), std::string::npos);
    }
}

TEST_F(BillTest, DamagedRecordStopsTheBillAndShowsNothing)
{
    // A good bill comes first, so that there is an earlier page and one launch to compare with.
    WriteLog(StoredRecord("3/5/2006 10:0:0", "0.100"));
    ASSERT_TRUE(m_log->GetRechnung(kFrom, kTo));
    ASSERT_FALSE(Page().empty());

    // The comma makes the second cost unreadable. Its record lies two days after the period and
    // still stops the whole bill.
    WriteLog(StoredRecord("3/5/2006 10:0:0", "0.100") + StoredRecord("3/7/2006 10:0:0", "0,100"));
    EXPECT_FALSE(m_log->GetRechnung(kFrom, kTo));
    EXPECT_EQ(testsupport::ReadFile(m_data / "rechnung.html"), "");  // the earlier bill is gone too
    // Still the launch of the first bill; the failed one opened nothing.
    EXPECT_EQ(platform::ReadShellLaunchLog().size(), 1u);
}

TEST_F(BillTest, CutOffLogStillGivesTheBillOfItsCompleteRecords)
{
    WriteLog(Fixture("cut-off.log"));
    ASSERT_TRUE(m_log->GetRechnung(COleDateTime(2006, 3, 1, 0, 0, 0), COleDateTime(2006, 3, 31, 0, 0, 0)));
    std::string page = Page();
    EXPECT_NE(page.find("04.03.2006 09:05:00"), std::string::npos);
    EXPECT_NE(page.find("05.03.2006 14:07:03"), std::string::npos);
    EXPECT_NE(page.find(TotalText("0.14")), std::string::npos);
    // Making a bill only reads the log: the incomplete end is still there, byte for byte.
    EXPECT_EQ(testsupport::ReadFile(LogFile()), Fixture("cut-off.log"));
}

TEST_F(BillTest, NoProgramForTheBillStillWritesIt)
{
    // With the launch log in place a launch is just written down; without it the handler below is
    // asked, and its false stands for a launch that failed.
    std::filesystem::remove(platform::ShellLaunchLogFile());
    std::vector<std::string> asked;
    platform::SetShellOpenHandler([&](const std::string& target) {
        asked.push_back(target);
        return false;
    });
    WriteLog(StoredRecord("3/5/2006 10:0:0", "0.100"));
    // The result is kept and checked only after the handler is taken back. The handler refers to
    // the local list asked, so it must not outlive this test, and nothing in between may leave the
    // test early.
    bool written = m_log->GetRechnung(kFrom, kTo);
    platform::SetShellOpenHandler(nullptr);

    EXPECT_TRUE(written);
    EXPECT_EQ(asked, std::vector<std::string>{(m_data / "rechnung.html").string()});
    EXPECT_NE(Page().find("05.03.2006 10:00:00"), std::string::npos);
}

// The HTML bill of a period, built from the cost log.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/KelpoStrings.h"
#include "foundation/StructuredException.h"
#include "foundation/Trace.h"
#include "platform/Folders.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Rechnungsprotokoll.h"

namespace {

// Ids of the page fragments, which GetString of KelpoStrings supplies as text. An id is of use
// only if kAllPieces lists it too, because BuildRechnung loads just the ids in that array into
// m_pieces.
enum BillPiece : int {
    kRowEnd = 103,
    kLineRow = 104,
    kCell = 105,
    kChronoHeadings1 = 107,
    kChronoHeadings2 = 108,
    kChronoHeadings3 = 109,
    kChronoHeadings4 = 110,
    kBannerEnd = 112,
    kTotalRow = 5128,
    kNameCell = 5129,
    kRowStart = 5501,
    kPageHead = 5503,
    kPrintHeadings1 = 5552,
    kPrintHeadings2 = 5553,
    kPrintHeadings3 = 5554,
    kScreenCss = 5555,
    kPrintCss = 5556,
    kProviderHeadings1 = 5583,
    kProviderHeadings2 = 5584,
    kProviderHeadings3 = 5585,
    kClosingNotice = 5605,
};

// BuildRechnung walks this array to fill m_pieces before any Add method runs. A new BillPiece must
// be entered here as well, or the page gets no loaded text for it.
constexpr int kAllPieces[] = {
    kRowEnd,          kLineRow,         kCell,           kChronoHeadings1,   kChronoHeadings2,
    kChronoHeadings3, kChronoHeadings4, kBannerEnd,      kTotalRow,          kNameCell,
    kRowStart,        kPageHead,        kPrintHeadings1, kPrintHeadings2,    kPrintHeadings3,
    kScreenCss,       kPrintCss,        kProviderHeadings1, kProviderHeadings2, kProviderHeadings3,
    kClosingNotice,
};

// The printed page repeats its column headings before every 56th row.
constexpr int kRowsPerPrintedPage = 56;

// The page is UTF-8 and says so in its head; the byte-order mark makes it
// hold even when a language file replaces the head with one of its own.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// Finished markup with entities, so it is appended as it stands. Passed through HtmlEscape, its
// &uuml; would become &amp;uuml; and show as literal text.
constexpr char kBasicFeeNote[] =
    "<TABLE width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><TR><TD><B>Anfallende "
    "Grundgeb&uuml;hren werden nicht mit aufgef&uuml;hrt</B></TD></TR></TABLE>";

// Replaces the five characters that have a meaning in markup or attribute values. Going byte by
// byte is sound for UTF-8, since the bytes of a multi-byte character are all 0x80 or above and
// cannot equal one of the five. For example A&B <1> becomes A&amp;B &lt;1&gt;.
std::string HtmlEscape(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A field of the log (Windows-1252) as page text.
std::string Html(std::string_view cp1252)
{
    // Conversion comes first because HtmlEscape expects UTF-8. Byte 0xFC, for instance, becomes
    // the two bytes C3 BC, which then pass the escape unchanged.
    return HtmlEscape(platform::Cp1252ToUtf8(cp1252));
}

// "dd.mm.yyyy   hh:mm:00": the period heading of the chronological bill.
std::string HeadingDate(const COleDateTime& date)
{
    char text[64];
    // The seconds are a fixed 00, so a bound of 23:59:59 reads 23:59:00 here. Only the text is
    // affected; InPeriod compares with the full value.
    std::snprintf(text, sizeof text, "%02d.%02d.%d   %02d:%02d:00", date.GetDay(), date.GetMonth(), date.GetYear(),
                  date.GetHour(), date.GetMinute());
    return text;
}

// "dd.mm.yyyy hh:mm:ss", as the rows show their start.
std::string ShownDate(const COleDateTime& date)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%d %02d:%02d:%02d", date.GetDay(), date.GetMonth(), date.GetYear(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
    return text;
}

// Both ends belong to the period: a call that starts exactly at from or exactly at to is billed.
// The caller checks the status of start beforehand, so only valid starts are compared.
bool InPeriod(const COleDateTime& start, const COleDateTime& from, const COleDateTime& to)
{
    return from <= start && start <= to;
}

}  // namespace

// The folder callback is optional, and without a folder the path becomes empty. GetBillFailureText
// knows that case and names plain rechnung.html instead. The path is worked out anew for each
// bill.
void CRechnungsprotokoll::SetHtmlPath()
{
    std::string folder = m_dataFolder ? m_dataFolder() : std::string();
    m_htmlPath = folder.empty() ? std::string() : folder + "/rechnung.html";
}

// Ends the B, TD and TR that the text before it has to leave open, so it must directly follow the
// kBannerEnd piece. Unlike the heading in AddProviderRows it does not close the table, which runs
// on through the column headings and rows until BuildRechnung adds the total.
void CRechnungsprotokoll::AddBillPeriodHeading(const COleDateTime& from, const COleDateTime& to)
{
    m_html += " " + HeadingDate(from) + " bis " + " " + HeadingDate(to) + "</B></TD></TR>";
}

void CRechnungsprotokoll::AddColumnHeadings()
{
    for (int id : {kChronoHeadings1, kChronoHeadings2, kChronoHeadings3, kChronoHeadings4})
        m_html += m_pieces[id];
}

// Opens a table that AddProviderTotalRow closes, so the two must be called in turn, once each per
// provider. The name comes from the log and therefore goes through Html.
void CRechnungsprotokoll::AddProviderHeading(const std::string& name)
{
    m_html += "<TABLE class=\"anbieter\" width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
              "<TR><TD colspan=\"7\">Tarifname : <B>" +
              Html(name) + "</B></TD></TR>";
    m_html += m_pieces[kLineRow];
    for (int id : {kProviderHeadings1, kProviderHeadings2, kProviderHeadings3})
        m_html += m_pieces[id];
}

// rowNumber counts the billed rows from 1, not the records of the log. Records outside the period
// do not use up a number.
void CRechnungsprotokoll::AddChronologicalRow(const Rechnungssortierung& row, int rowNumber)
{
    // Row 1 needs no line of its own here, since BuildRechnung has already put one under the
    // column headings.
    if (rowNumber > 1)
        m_html += m_pieces[kLineRow];
    // True for rows 56, 112, 168 and so on. Rows 1 to 55 stand under the headings at the top of
    // the bill.
    if (rowNumber % kRowsPerPrintedPage == 0) {
        for (int id : {kPrintHeadings1, kPrintHeadings2, kPrintHeadings3})
            m_html += m_pieces[id];
    }
    const std::string& cell = m_pieces[kCell];
    // The log fields are printed as text and escaped one by one, while the pieces between them are
    // markup and go in raw. The cell order has to match the kChronoHeadings and kPrintHeadings
    // pieces.
    m_html += "<TR>" + m_pieces[kRowStart] + Html(row.start) + cell + Html(row.duration) + cell +
              Html(row.interval) + cell + Html(row.price) + " Ct" + cell + Html(row.fee) + " Ct" +
              m_pieces[kNameCell] + Html(row.name) + cell + Html(row.number) + cell + Html(row.cost) + " EUR" +
              m_pieces[kRowEnd];
}

// Label and amount are inserted without escaping, so callers may pass only text that is already
// fit for the page, as closeProvider does with a fixed label and a formatted sum. The row also
// ends the provider's table.
void CRechnungsprotokoll::AddProviderTotalRow(const std::string& label, const std::string& amount)
{
    m_html += "<TR class=\"summe\"><TD colspan=\"6\" align=\"right\"><B>" + label +
              "</B></TD><TD align=\"right\" nowrap><B>" + amount + " EUR</B>&nbsp;</TD></TR></TABLE>";
}

// Ends BODY and HTML, so nothing may be appended to m_html afterwards. All three forms of the bill
// finish through here.
void CRechnungsprotokoll::AddClosingNotes()
{
    m_html += kBasicFeeNote;
    m_html += m_pieces[kClosingNotice];
    m_html += "</BODY></HTML>";
}

// Needs m_sortRows to be non-empty and grouped by name. With no rows the final closeProvider would
// end a table that was never opened, which is why BuildRechnung sends that case to
// AddEmptyProviderPage.
void CRechnungsprotokoll::AddProviderRows(const COleDateTime& from, const COleDateTime& to)
{
    int64_t subTotal = 0;
    int64_t grandTotal = 0;
    // The grand total adds what the sub-totals show, so that the page adds up
    // for a reader who checks it.
    auto closeProvider = [&] {
        // The sum is formatted first and then parsed back, so grandTotal receives exactly the
        // printed amount, with any rounding the format applies.
        std::string shown = FormatBillTotal(subTotal);
        AddProviderTotalRow("Summe:", shown);
        grandTotal = AddBillCosts(grandTotal, ParseBillCost(shown).value_or(0));
    };
    const std::string& cell = m_pieces[kCell];
    for (size_t i = 0; i < m_sortRows.size(); ++i) {
        const Rechnungssortierung& row = m_sortRows[i];
        // The page head is written together with the first row, because the empty page brings a
        // head of its own and BuildRechnung adds one only for the chronological form.
        if (i == 0) {
            m_html += m_pieces[kPageHead] + m_pieces[kBannerEnd] + " " + ShownDate(from) + " bis " +
                      ShownDate(to) + "</B></TD></TR></TABLE>";
            AddProviderHeading(row.name);
            subTotal = 0;
        } else if (row.name != m_sortRows[i - 1].name) {
            // A change of name between neighbours marks a new provider. With the names A, A, B the
            // heading for A comes at index 0, and index 2 closes A's table and opens B's. This
            // works only because equal names stand together.
            closeProvider();
            AddProviderHeading(row.name);
            subTotal = 0;
        }
        m_html += "<TR>" + m_pieces[kRowStart] + Html(row.start) + cell + Html(row.duration) + cell +
                  Html(row.interval) + cell + Html(row.price) + " Ct &nbsp;" + cell + Html(row.fee) +
                  " Ct &nbsp;" + cell + Html(row.number) + cell + Html(row.cost) + " EUR&nbsp;" +
                  m_pieces[kRowEnd] + m_pieces[kLineRow];
        // BuildRechnung has already parsed this same cost text and gives up on a record where that
        // fails, so the fallback of 0 does not hide a bad amount.
        subTotal = AddBillCosts(subTotal, ParseBillCost(row.cost).value_or(0));
    }
    // The last provider has no following row whose name could close it.
    closeProvider();
    m_html += "<TABLE class=\"gesamt\" width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\"><TR><TD "
              "align=\"right\"><B>Gesamtsumme:</B></TD><TD align=\"right\" width=\"15%\" nowrap><B>" +
              FormatBillTotal(grandTotal) + " EUR</B>&nbsp;</TD></TR></TABLE>";
    AddClosingNotes();
}

// Used when the provider form finds no record in the period. It writes a complete head itself
// instead of taking kPageHead, then ends the page through AddClosingNotes.
void CRechnungsprotokoll::AddEmptyProviderPage(const COleDateTime& from, const COleDateTime& to)
{
    m_html += "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
              "<TITLE>Kosten </TITLE></HEAD><BODY><TABLE width=\"100%\" border=\"0\"><TR>"
              "<TD align=\"left\"><IMG src=\"logo.gif\" alt=\"\"></TD>"
              "<TD align=\"center\"><IMG src=\"rechnung.gif\" alt=\"\"></TD>"
              "<TD align=\"right\"><IMG src=\"brisko.gif\" alt=\"\"></TD></TR>"
              "<TR><TD colspan=\"3\"><B>Kosten vom " +
              ShownDate(from) + " bis " + ShownDate(to) + "</B></TD></TR></TABLE>";
    AddClosingNotes();
}

// Builds the whole page in m_html and writes it only at the end. Each return sets m_billFailure
// first, and GetRechnung relies on that. The pieces must be loaded before the first Add method is
// called.
bool CRechnungsprotokoll::BuildRechnung(const COleDateTime& from, const COleDateTime& to)
{
    if (!UseLogPath()) {
        m_billFailure = BillFailure::kBillUnwritable;
        return false;
    }
    SetHtmlPath();
    m_html.clear();
    m_sortRows.clear();
    KelpoStrings strings;
    m_pieces.clear();
    for (int id : kAllPieces)
        m_pieces[id] = strings.GetString(id);

    // The style files go beside the bill. Failing to write them is only traced, because the bill
    // can still be read without them.
    std::filesystem::path folder = std::filesystem::path(m_htmlPath).parent_path();
    if (!platform::WriteFileAtomically(folder / "print.css", m_pieces[kPrintCss]) ||
        !platform::WriteFileAtomically(folder / "screen.css", m_pieces[kScreenCss]))
        TraceMessage("GetRechnung: the style files could not be written");
    // The bill of an earlier call must not pass for this one if this one fails.
    if (!platform::WriteFileAtomically(m_htmlPath, std::string())) {
        TraceMessage("GetRechnung: rechnung.html cannot be written");
        m_billFailure = BillFailure::kBillUnwritable;
        return false;
    }

    const bool chronological = !m_sortByProvider;
    // The provider form gets no head yet, since its head depends on whether any row is found.
    if (chronological) {
        m_html += m_pieces[kPageHead] + m_pieces[kBannerEnd];
        AddBillPeriodHeading(from, to);
        AddColumnHeadings();
    }

    // A failed first read is not final: if EnsureExists succeeds, the log is read once more, and
    // only a second failure ends the bill as kLogUnreadable.
    std::optional<std::string> log = platform::ReadWholeFile(m_filePath);
    if (!log && EnsureExists())
        log = platform::ReadWholeFile(m_filePath);
    if (!log) {
        TraceMessage("GetRechnung: rechnung.log cannot be read");
        m_html.clear();
        m_billFailure = BillFailure::kLogUnreadable;
        return false;
    }
    if (chronological)
        m_html += m_pieces[kLineRow];

    BillLogReader reader(*log);
    BillRecord record;
    int64_t total = 0;
    int rows = 0;
    while (reader.Next(record)) {
        COleDateTime start = ParseBillStart(record.start);
        std::optional<int64_t> cost = ParseBillCost(record.cost);
        // Checked before the period, so a damaged record spoils the bill even if it lies outside
        // the requested dates. No partial sum is ever shown.
        if (!cost || start.GetStatus() != COleDateTime::valid) {
            TraceMessage("GetRechnung: damaged record at byte %zu", record.offset);
            m_html.clear();
            m_sortRows.clear();
            m_billFailure = BillFailure::kDamagedRecord;
            return false;
        }
        if (!InPeriod(start, from, to))
            continue;
        // This total feeds the chronological form only. AddProviderRows sums again from the rows
        // it prints.
        total = AddBillCosts(total, *cost);
        Rechnungssortierung row{ShowBillStart(record.start), record.duration, record.interval, record.price,
                                record.fee,                  record.name,     record.number,   record.cost};
        if (chronological) {
            AddChronologicalRow(row, ++rows);
        } else {
            // Before the first row with a greater name: one provider's rows
            // keep their log order, providers come in byte order of names.
            auto at = std::upper_bound(m_sortRows.begin(), m_sortRows.end(), row,
                                       [](const Rechnungssortierung& a, const Rechnungssortierung& b) {
                                           // Names compare by byte value, so capitals come before
                                           // small letters and "Zeta" precedes "alpha". A leading
                                           // ä (0xE4 in Windows-1252) sorts after z (0x7A).
                                           return a.name < b.name;
                                       });
            m_sortRows.insert(at, std::move(row));
        }
    }
    // A record cut off at the end of the log is left out and traced, but the bill is still made,
    // unlike with a damaged record.
    if (reader.IsCutOff())
        TraceMessage("GetRechnung: the last record is cut off after %zu bytes and left out", reader.CutOffBytes());

    if (chronological) {
        // Closes the table that has been open since the banner, so it has to come before the
        // closing notes.
        m_html += m_pieces[kLineRow] + m_pieces[kTotalRow] + FormatBillTotal(total) +
                  "&nbsp; &nbsp;EUR&nbsp;</TD></TR></TABLE>";
        AddClosingNotes();
    } else if (m_sortRows.empty()) {
        AddEmptyProviderPage(from, to);
    } else {
        AddProviderRows(from, to);
    }

    // Replaces the empty file written at the start. If this write fails, the caller gets false and
    // no bill of an earlier call has been left in its place.
    bool written = platform::WriteFileAtomically(m_htmlPath, kUtf8Bom + m_html);
    m_sortRows.clear();
    if (!written) {
        TraceMessage("GetRechnung: rechnung.html cannot be written");
        m_billFailure = BillFailure::kBillUnwritable;
        return false;
    }
    // The bill counts as made once it is on disk. A missing viewer is traced and still returns
    // true.
    if (!platform::ShellOpen(m_htmlPath))
        TraceMessage("GetRechnung: no program shows rechnung.html");
    m_billFailure = BillFailure::kNone;
    return true;
}

// Entry point for a bill. BuildRechnung overwrites the preset reason on every return of its own,
// so the preset stays only when it is left in another way.
bool CRechnungsprotokoll::GetRechnung(const COleDateTime& from, const COleDateTime& to)
{
    // A fault in the middle is told as a damaged log, as it always was.
    m_billFailure = BillFailure::kDamagedRecord;
    return GuardedOperation("GetRechnung", false, [&] { return BuildRechnung(from, to); });
}

// The text is empty for kDamagedRecord as well as for kNone, so an empty result does not prove
// success. Callers must go by the return value of GetRechnung.
std::string CRechnungsprotokoll::GetBillFailureText() const
{
    switch (m_billFailure) {
    case BillFailure::kLogUnreadable:
        return "Das Rechnungsprotokoll " + m_filePath + " kann nicht gelesen werden.";
    case BillFailure::kBillUnwritable:
        return "Die Rechnung " + (m_htmlPath.empty() ? std::string("rechnung.html") : m_htmlPath) +
               " kann nicht geschrieben werden. Überprüfen Sie Bitte Ihre Nutzerrechte und den freien "
               "Speicherplatz.";
    default:
        return {};
    }
}

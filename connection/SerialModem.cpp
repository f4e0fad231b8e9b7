#include "connection/SerialModem.h"

#include <algorithm>
#include <cstring>

#include "connection/DeviceCheckPage.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Text.h"

namespace {

constexpr int kModemCount = 25;
constexpr unsigned kReplyLimitMs = 10000;
constexpr platform::DWORD kWriteTimeoutMs = 3000;
constexpr int kSlowModemWaitMs = 35000;
constexpr int kDefaultWaitMs = 5000;
constexpr platform::DWORD kEventMask = 0x1FD;
// Blocks read per data event: a port that never stops sending is read on
// at the next event rather than holding the page here.
constexpr int kMaxBlocksPerEvent = 64;

int NearestRate(int bps)
{
    static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,   14400,
                                     19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return std::find(std::begin(kRates), std::end(kRates), bps) != std::end(kRates) ? bps : 9600;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

SerialModem::SerialModem() = default;

SerialModem::~SerialModem()
{
    TraceMessage("before ~SerialModem");
    m_modems.clear();
    ClosePort();
    TraceMessage("after ~SerialModem");
}

void SerialModem::SetSettings(CSettings* settings)
{
    m_pSettings = settings;
    if (settings)
        LoadSlowModems();
}

void SerialModem::LoadSlowModems()
{
    m_slowModems = {"Creatix SG 2834", "Courier", "Acer Modem 56 Surf"};
    const platform::IniFile ini = platform::IniFile::FromFile(m_pSettings->GetProgramFolder() + "/modem.ini");
    for (int i = 1;; ++i) {
        std::string value = ini.getString("Modems", "Modem" + std::to_string(i), "");
        if (value.size() > 512)
            value.resize(512);
        if (value.empty())
            break;
        m_slowModems.push_back(value);
    }
}

int SerialModem::ComputeWaitTime(const std::string& modemName) const
{
    for (const std::string& slow : m_slowModems)
        if (!slow.empty() && Contains(modemName, slow.c_str()))
            return kSlowModemWaitMs;
    return m_pSettings ? m_pSettings->GetModemTimeout() : kDefaultWaitMs;
}

void SerialModem::CollectSerialModems(std::vector<std::string>& candidates, std::vector<std::string>& result)
{
    m_modems.clear();
    for (int i = 0; i < kModemCount; ++i) {
        char name[1024] = {};
        m_modemInfo.GetModemNameExt(i, name, sizeof name);
        if (!name[0] || std::strstr(name, "IP Virtual Modem"))
            continue;
        const auto it = std::find(candidates.begin(), candidates.end(), name);
        if (it == candidates.end())
            continue;
        TraceMessage("Add Serial Modem 1: %s", name);
        m_modems.emplace_back(name);
        candidates.erase(it);
    }
    result.insert(result.end(), m_modems.begin(), m_modems.end());
}

int SerialModem::StartCheck(DeviceCheckPage* page)
{
    m_position = 0;
    m_step = 0;
    return CheckNext(page);
}

int SerialModem::CheckNext(DeviceCheckPage* page)
{
    int result = CheckCurrent(page);
    while (result != 0 && m_position < m_modems.size()) {
        ReportFailure(page, result);
        result = CheckCurrent(page);
    }
    if (result == devicecheck::kNoModemLeft || (result != 0 && m_position >= m_modems.size())) {
        TraceMessage("ALL_MODEMS_CHECKED");
        ReportFailure(page, result);
        if (page)
            page->PostMessage(devicecheck::WM_CHECK_FINISHED, devicecheck::ALL_MODEMS_CHECKED, 0);
    }
    return result;
}

void SerialModem::ClosePort()
{
    if (m_open || m_serial.IsOpen())
        m_serial.Close();
    m_open = false;
}

int SerialModem::CheckCurrent(DeviceCheckPage* page)
{
    m_receiveBuffer.clear();
    if (!page)
        return devicecheck::kNoPage;
    if (m_position >= m_modems.size())
        return devicecheck::kNoModemLeft;
    m_modemName = m_modems[m_position];
    SetCheckStatusText(page, m_pSettings, m_modemName, 7);
    char port[51] = {};
    m_modemInfo.GetModemComPort(m_modemName.c_str(), port, sizeof port);
    ClosePort();
    SetCheckStatusText(page, m_pSettings, m_modemName, 8);
    m_processKiller.CloseProgram("rnaapp.exe");
    const std::string devicePath = std::string("\\\\.\\") + port;
    int result = m_serial.Open(devicePath.c_str(), page->GetSafeHwnd());
    TraceMessage("m_serialMFC.Open 1 %s: result = %d", devicePath.c_str(), result);
    if (result == 2) {
        result = m_serial.Open(port, page->GetSafeHwnd());
        TraceMessage("m_serialMFC.Open 2 %s: result = %d", port, result);
    }
    if (result == 0) {
        m_open = true;
        ++m_portGeneration;
        result = SetupPort();
        if (result == 0)
            result = SendStep(page, 1);
        if (result != 0)
            ClosePort();
    }
    ++m_position;
    return result;
}

int SerialModem::SetupPort()
{
    const int rate = NearestRate(m_modemInfo.GetModemBps(m_modemName.c_str()));
    int result = m_serial.Setup(rate, CSerial::EData8, CSerial::EParNone, CSerial::EStop1);
    if (result == 0)
        result = m_serial.SetupHandshaking(CSerial::EHandshakeHardware);
    if (result == 0)
        result = m_serial.SetMask(kEventMask);
    return result;
}

int SerialModem::SendStep(DeviceCheckPage* page, int step)
{
    page->KillTimer(devicecheck::TIMER_SERIAL);
    m_step = step;
    int result = 0;
    switch (step) {
    case 1:
        SetCheckStatusText(page, m_pSettings, m_modemName, 9);
        result = SendToModem("ATE0\r\n");
        break;
    case 2:
        result = SendToModem("ATM0\r\n");
        break;
    case 3:
        SetCheckStatusText(page, m_pSettings, m_modemName, 10);
        result = SendToModem("ATX3\r\n");
        break;
    default:
        break;
    }
    if (result != 0)
        return result;
    page->SetTimer(devicecheck::TIMER_SERIAL, kReplyLimitMs);
    return 0;
}

int SerialModem::SendToModem(const char* command)
{
    std::string shown = command;
    std::erase_if(shown, [](char c) { return c == '\r' || c == '\n'; });
    TraceMessage("SendToModem: %s", shown.c_str());
    platform::DWORD written = 0;
    const int result = m_serial.Write(command, std::strlen(command), &written, kWriteTimeoutMs);
    m_lastCommand = platform::AsciiLower(platform::TrimBlanks(command));
    return result;
}

void SerialModem::DisplayEvent(const char* text) { TraceMessage("DisplayEvent: %s", text); }

void SerialModem::DisplayEventSetting(const char* text, const char* name, bool on)
{
    char line[201];
    std::snprintf(line, sizeof line, "%s (%s=%s)", text, name, on ? "on" : "off");
    TraceMessage("DisplayEventSetting: %s", line);
}

void SerialModem::DisplayData(const std::string& text) { TraceMessage("DisplayData: %s", text.c_str()); }

void SerialModem::OnSerialEvent(DeviceCheckPage* page, platform::DWORD flags)
{
    if (flags > 0xFFFF)
        DisplayEvent("An internal error occurred.");
    if (flags & CSerial::EEventBreak)
        DisplayEvent("Break detected on input.");
    if (flags & CSerial::EEventError)
        DisplayEvent("A line-status error occurred.");
    if (flags & CSerial::EEventRcvEv)
        DisplayEvent("Event character has been received.");
    if (flags & CSerial::EEventRing)
        DisplayEvent("Ring detected");
    if (flags & CSerial::EEventSend)
        DisplayEvent("All data is send");
    if (flags & CSerial::EEventCTS)
        DisplayEventSetting("CTS signal change", "CTS", m_serial.GetCTS());
    if (flags & CSerial::EEventDSR)
        DisplayEventSetting("DSR signal change", "DSR", m_serial.GetDSR());
    if (flags & CSerial::EEventRLSD)
        DisplayEventSetting("RLSD signal change", "RLSD", m_serial.GetRLSD());
    if (!(flags & CSerial::EEventRecv) || !m_serial.IsOpen())
        return;

    for (int block = 0; block < kMaxBlocksPerEvent; ++block) {
        char data[100];
        platform::DWORD read = 0;
        if (m_serial.Read(data, sizeof data, &read) != 0)
            break;
        for (platform::DWORD i = 0; i < read; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            if (c < 0x80 && (std::isprint(c) || std::isspace(c) || std::isdigit(c)))
                m_receiveBuffer += static_cast<char>(c);
        }
        if (read < sizeof data)
            break;
    }
    if (m_receiveBuffer.size() > kMaxReceiveBuffer)
        m_receiveBuffer.erase(0, m_receiveBuffer.size() - kMaxReceiveBuffer);

    const unsigned generation = m_portGeneration;
    for (;;) {
        const size_t end = m_receiveBuffer.find_first_of("\r\n");
        if (end == std::string::npos)
            break;
        const std::string line(platform::TrimBlanks(std::string_view(m_receiveBuffer).substr(0, end)));
        m_receiveBuffer.erase(0, end + 1);
        if (line.empty() || (line.size() == 1 && !std::isdigit(static_cast<unsigned char>(line[0]))))
            continue;
        HandleAnswer(page, line);
        // The answer ended this modem's probe: what is left was its port's.
        if (generation != m_portGeneration || !m_open)
            break;
    }
}

void SerialModem::HandleAnswer(DeviceCheckPage* page, const std::string& answer)
{
    const std::string line = platform::AsciiLower(answer);
    if (line == m_lastCommand || line.rfind("at", 0) == 0)
        return;
    page->KillTimer(devicecheck::TIMER_SERIAL);
    DisplayData(line);
    m_waitMs = ComputeWaitTime(m_modemName);
    enum class Outcome { Answered, NoAnswer, Failed } outcome;
    const bool ok = Contains(line, "ok");
    const bool error = Contains(line, "error");
    switch (m_step) {
    case 1:
        if (ok) {
            if (SendStep(page, 2) == 0)
                return;
            outcome = Outcome::NoAnswer;
        } else {
            outcome = error ? Outcome::Failed : Outcome::NoAnswer;
        }
        break;
    case 2:
        if (ok || error) {
            if (SendStep(page, 3) == 0)
                return;
        }
        outcome = Outcome::NoAnswer;
        break;
    case 3:
        outcome = ok ? Outcome::Answered : error ? Outcome::Failed : Outcome::NoAnswer;
        break;
    default:
        outcome = Outcome::Failed;
        break;
    }
    platform::clock::Sleep(500);
    ClosePort();
    switch (outcome) {
    case Outcome::Answered:
        page->KillTimer(devicecheck::TIMER_DIAL);
        page->SetTimer(devicecheck::TIMER_DIAL, static_cast<unsigned>(m_waitMs));
        break;
    case Outcome::NoAnswer:
        ReportFailure(page, devicecheck::kModemNoAnswer);
        CheckNext(page);
        break;
    case Outcome::Failed:
        ReportFailure(page, devicecheck::kModemError);
        CheckNext(page);
        break;
    }
}

void SerialModem::ReportFailure(DeviceCheckPage* page, int code)
{
    const std::string text = devicecheck::ResultText(m_pSettings, code);
    TraceMessage("Fehler an Modem: %s: Error: %s", m_modemName.c_str(), text.c_str());
    SetCheckStatusText(page, m_pSettings, m_modemName, 12);
}

void SerialModem::OnReplyTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_SERIAL1");
    ClosePort();
    TraceMessage("TIMER_SERIAL2");
    ReportFailure(page, devicecheck::kModemTimeout);
    CheckNext(page);
}

void SerialModem::OnDialTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_DIAL");
    if (page)
        page->KillTimer(devicecheck::TIMER_SERIAL);
    ClosePort();
    TraceMessage("TIMER_DIAL1");
    SetCheckStatusText(page, m_pSettings, m_modemName, 11);
}

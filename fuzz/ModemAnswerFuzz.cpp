// Answers of a modem to the setup wizard's modem probe, over a
// pseudo-terminal as the fake modem of the tests gives them: the input's
// pieces (cut at 0x01) are written by the modem one after another, the
// first as the port opens, each further one after the page has served what
// came. The first byte says how: bit 0 the probe is told of every byte on
// its own (answers split at every byte), bit 1 the modem echoes what it was
// sent before each piece. The probe must end (usable or given up, not both),
// keep its buffer bounded and send nothing but its three commands in turn.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "brindlcomm/SerialMFC.h"
#include "connection/DeviceCheckPage.h"
#include "connection/SerialModem.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Messages.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace devicecheck;

fs::path g_modems;

class Page : public DeviceCheckPage {
public:
    void SetStatusLine(const std::string&) override {}
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) override
    {
        if (msg == platform::WM_TIMER) {
            KillTimer(wParam);
            if (wParam == TIMER_SERIAL)
                probe->OnReplyTimer(this);
            if (wParam == TIMER_DIAL) {
                probe->OnDialTimer(this);
                ++usable;
            }
        } else if (msg == CSerialWnd::mg_nDefaultComMsg) {
            probe->OnSerialEvent(this, static_cast<platform::DWORD>(wParam));
        } else if (msg == WM_CHECK_FINISHED && wParam == ALL_MODEMS_CHECKED) {
            ++givenUp;
        }
        return 0;
    }
    SerialModem* probe = nullptr;
    int usable = 0;
    int givenUp = 0;
};

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

std::string ReadAvailable(int fd)
{
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

void Pump(SerialModem& probe, Page& page, milliseconds during)
{
    const auto until = steady_clock::now() + during;
    do {
        platform::PumpWaitingMessages();
        Check(probe.GetReceiveBufferSize() <= SerialModem::kMaxReceiveBuffer);
        std::this_thread::sleep_for(milliseconds(1));
    } while (steady_clock::now() < until && page.usable + page.givenUp == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path machine = fuzzsupport::MakeMachine("modemfuzz");
    g_modems = machine / "root" / "comm" / "modems";
    fs::create_directories(g_modems.parent_path());
    // The reply limit of ten seconds and the wait after each answer.
    platform::clock::SetTimeScaleForTest(0.002);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const uint8_t how = data[0];
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0x01)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }

    int master = -1, slave = -1;
    char name[256] = {};
    Check(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);  // the probe opens it by name
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::ofstream(g_modems) << "Fuzzmodem;" << name << ";57600;0;\n";

    std::string sent;
    {
        SerialModem probe;
        Page page;
        page.probe = &probe;
        std::vector<std::string> candidates = {"Fuzzmodem"}, found;
        probe.CollectSerialModems(candidates, found);
        Check(found.size() == 1);
        if (probe.StartCheck(&page) == 0) {
            for (const std::string& piece : pieces) {
                const std::string asked = ReadAvailable(master);
                sent += asked;
                if (how & 2)
                    (void)!::write(master, asked.data(), asked.size());
                if (how & 1) {
                    for (char c : piece) {
                        (void)!::write(master, &c, 1);
                        ::tcdrain(master);
                        probe.OnSerialEvent(&page, CSerial::EEventRecv);
                        Check(probe.GetReceiveBufferSize() <= SerialModem::kMaxReceiveBuffer);
                    }
                } else {
                    for (size_t done = 0; done < piece.size();) {
                        const ssize_t n = ::write(master, piece.data() + done, piece.size() - done);
                        if (n <= 0) {
                            Pump(probe, page, milliseconds(2));  // the terminal's buffer is full
                            continue;
                        }
                        done += static_cast<size_t>(n);
                    }
                }
                Pump(probe, page, milliseconds(5));
            }
            // Every answer is in: the probe ends within its reply limit.
            Pump(probe, page, milliseconds(3000));
            Check(page.usable + page.givenUp == 1);
        }
        sent += ReadAvailable(master);
    }
    ::close(master);
    Check(std::string("ATE0\r\nATM0\r\nATX3\r\n").rfind(sent, 0) == 0);
    return 0;
}

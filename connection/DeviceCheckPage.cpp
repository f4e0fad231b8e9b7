/*
 * Judges RAS errors and turns the codes of a device check into text for the page. Both text
 * lookups go from code to string number to the settings' string table. For a code without an entry
 * the result lookup falls back to the system's text, the status lookup to an empty line.
 */
#include "connection/DeviceCheckPage.h"

#include <cstdio>
#include <map>

#include "foundation/Settings.h"
#include "foundation/WindowsVersion.h"

namespace devicecheck {

bool IsUsableDeviceError(int rasError)
{
    // The ranges include both ends: 628 and 631 count, 627 and 632 do not.
    return (rasError >= 628 && rasError <= 631) || rasError == 651 || (rasError >= 676 && rasError <= 680);
}

std::string ResultText(CSettings* settings, int code)
{
    static const std::map<int, int> kTexts = {
        {kRasErrorWithoutText, 5680}, {kNoDevice, 5739},      {kRasCheckCancelled, 5679},
        {kRasTimeout, 5678},          {kTapiTimeout, 5675},   {kTapiError, 5677},
        {kTapiCallEnded, 5676},       {kModemNoAnswer, 5674}, {kModemError, 5673},
        {kModemTimeout, 5672},
    };
    const auto it = kTexts.find(code);
    // Without settings even a listed code gets the system's text.
    if (it != kTexts.end() && settings)
        return settings->GetStrings().GetString(it->second);
    return GetSystemErrorText(static_cast<unsigned long>(code));
}

}  // namespace devicecheck

void SetCheckStatusText(DeviceCheckPage* page, CSettings* settings, const std::string& deviceName, int code)
{
    if (!settings || !page)
        return;
    // Code 23 (connected) takes 5708, 24 and 25 the two before it.
    static const std::map<int, int> kTexts = {
        {1, 5681},  {2, 5682},  {3, 5683},  {4, 5684},  {5, 5685},  {6, 5686},  {7, 5687},
        {8, 5688},  {9, 5689},  {10, 5690}, {11, 5691}, {12, 5692}, {13, 5693}, {14, 5694},
        {15, 5695}, {16, 5696}, {17, 5697}, {18, 5701}, {19, 5702}, {20, 5703}, {21, 5704},
        {22, 5705}, {23, 5708}, {24, 5706}, {25, 5707},
    };
    const auto it = kTexts.find(code);
    if (it == kTexts.end()) {
        page->SetStatusLine("");
        return;
    }
    const std::string pattern = settings->GetStrings().GetString(it->second);
    // The texts carry one "%s"; replace it ourselves so a stray "%" in a
    // device name or a changed text cannot reach a format routine.
    std::string text = pattern;
    const size_t at = text.find("%s");
    // A text without the mark is shown unchanged. Only the first mark is replaced, and the
    // inserted name is not searched again.
    if (at != std::string::npos)
        text.replace(at, 2, deviceName);
    page->SetStatusLine(text);
}

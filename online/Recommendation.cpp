#include "online/Recommendation.h"

#include "foundation/Rc4.h"
#include "foundation/Registry.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "online/XaldoInternetSession.h"
#include "platform/Text.h"

namespace {

constexpr const char* kCount = "RecommendationCount";
constexpr const char* kFields[4] = {"senderName", "senderEmail", "recipientName", "recipientEmail"};
// Nobody queues this many between two connects: a count beyond it is damage.
// Such a queue is not read (the strings of entries sent long ago stay in the
// registry), and the next recommendation starts it anew.
constexpr uint32_t kMostQueued = 1000;

CRegistry UserRegistry()
{
    CRegistry registry;
    registry.SetRootKey(platform::HKEY_CURRENT_USER);
    return registry;
}

std::string FieldName(int field, int n)
{
    return kFields[field] + std::to_string(n);
}

Recommendation ReadQueued(const CRegistry& registry, int n)
{
    const std::string key = CSettings::UserKey();
    return {registry.GetString(key, FieldName(0, n), ""), registry.GetString(key, FieldName(1, n), ""),
            registry.GetString(key, FieldName(2, n), ""), registry.GetString(key, FieldName(3, n), "")};
}

void WriteQueued(const CRegistry& registry, int n, const Recommendation& r)
{
    const std::string key = CSettings::UserKey();
    registry.WriteString(key, FieldName(0, n), r.senderName);
    registry.WriteString(key, FieldName(1, n), r.senderEmail);
    registry.WriteString(key, FieldName(2, n), r.recipientName);
    registry.WriteString(key, FieldName(3, n), r.recipientEmail);
}

// The panel queues none with an empty field: an entry with one is not the user's.
bool IsComplete(const Recommendation& r)
{
    return !r.senderName.empty() && !r.senderEmail.empty() && !r.recipientName.empty() && !r.recipientEmail.empty();
}

// The service reads the fields as Windows-1252 bytes.
std::string WireField(const std::string& utf8)
{
    return PercentEncode(platform::Utf8ToCp1252(utf8));
}

}  // namespace

void QueueRecommendation(CSettings* /*settings*/, const std::string& senderName, const std::string& senderEmail,
                         const std::string& recipientName, const std::string& recipientEmail)
{
    const CRegistry registry = UserRegistry();
    uint32_t queued = registry.GetDword(CSettings::UserKey(), kCount, 0);
    if (queued >= kMostQueued) {
        TraceMessage("Recommendations | RecommendationCount %u is damaged; the queue starts anew", queued);
        queued = 0;
    }
    const int n = static_cast<int>(queued) + 1;
    WriteQueued(registry, n, {senderName, senderEmail, recipientName, recipientEmail});
    registry.WriteDword(CSettings::UserKey(), kCount, static_cast<uint32_t>(n));
}

bool SendQueuedRecommendations(CSettings* settings)
{
    if (!settings)
        return false;
    const CRegistry registry = UserRegistry();
    const uint32_t stored = registry.GetDword(CSettings::UserKey(), kCount, 0);
    if (stored > kMostQueued) {
        TraceMessage("Recommendations | RecommendationCount %u is damaged; the queue is emptied unsent", stored);
        registry.WriteDword(CSettings::UserKey(), kCount, 0);
        return false;
    }
    const int count = static_cast<int>(stored);
    const std::string url = settings->GetUrlRecommendation();
    int dropped = 0;
    auto traceDropped = [&] {
        if (dropped > 0)
            TraceMessage("Recommendations | %d incomplete entries dropped unsent", dropped);
    };
    for (int n = 1; n <= count; ++n) {
        const Recommendation r = ReadQueued(registry, n);
        if (!IsComplete(r)) {
            ++dropped;
            continue;
        }
        if (SendRecommendation(settings, url, r))
            continue;
        // What went out leaves the queue, so no friend gets a mail twice;
        // so does what was dropped.
        int to = 1;
        for (int from = n; from <= count; ++from) {
            const Recommendation queued = from == n ? r : ReadQueued(registry, from);
            if (!IsComplete(queued)) {
                ++dropped;
                continue;
            }
            if (from != to)
                WriteQueued(registry, to, queued);
            ++to;
        }
        registry.WriteDword(CSettings::UserKey(), kCount, static_cast<uint32_t>(to - 1));
        traceDropped();
        return false;
    }
    registry.WriteDword(CSettings::UserKey(), kCount, 0);
    traceDropped();
    return true;
}

std::string RecommendationValCode(CSettings* settings, const std::string& name, const std::string& email)
{
    const std::string number = settings->GetConfig().GetSecret("Recommendation", "ValidationNumber");
    if (number.empty())
        return {};
    const std::string passPhrase = platform::Utf8ToCp1252(name) + number;
    std::string code;
    if (EncryptToBase64(passPhrase.c_str(), platform::Utf8ToCp1252(email), &code) < 0)
        return {};
    return code;
}

bool SendRecommendation(CSettings* settings, const std::string& url, const Recommendation& r)
{
    if (url.empty()) {
        TraceMessage("Recommendations | Request failed.");
        return false;
    }
    const std::string request = url + "?SenderName=" + WireField(r.senderName) +
                                "&SenderEmail=" + WireField(r.senderEmail) +
                                "&RecipientName=" + WireField(r.recipientName) +
                                "&RecipientEmail=" + WireField(r.recipientEmail) +
                                "&SenderValCode=" + RecommendationValCode(settings, r.senderName, r.senderEmail) +
                                "&RecipientValCode=" +
                                RecommendationValCode(settings, r.recipientName, r.recipientEmail);
    CXaldoInternetSession session("Vorlando Recommendation");
    session.SetTimeouts(3000);
    TraceMessage("Recommendations | Sending request: %s", request.c_str());
    std::string error;
    auto file = session.OpenURL(request, CXaldoInternetSession::kFlagReload, error);
    if (!file) {
        TraceMessage("Recommendations | Sending-attempt failed: %s", error.c_str());
        return false;
    }
    if (file->Status() >= 400) {
        TraceMessage("Recommendations | Request failed.");
        return false;
    }
    file->Close();
    return true;
}

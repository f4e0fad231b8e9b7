#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/OleDateTime.h"

class CTarifValueAssign;
class CRuleList;
class CTarifRuleParam;
class CTarifSortParam;

// The built-in fallback provider, which never expires.
inline constexpr const char* kFallbackTarifId = "id-10034";

// Folds the seven German umlaut pairs of UTF-8 into their single Windows-1252
// bytes and drops every other pair led by 0xC3 (and a trailing 0xC3). Other
// bytes stay as they are.
void FoldUtf8Umlauts(std::string& text);
// The same walk, but the umlauts stay UTF-8: what the setters store, since
// text inside the program is UTF-8 and turns into Windows-1252 only where a
// file asks for it.
void FoldUtf8UmlautsKeepUtf8(std::string& text);

// One provider's tariff: identity, dial-in data, texts, the price values in
// force since the last recalculation and the counters of the current
// free-minute period. Owned by the tariff list; everyone else borrows.
class CTarif {
public:
    CTarif();
    virtual ~CTarif();
    CTarif(const CTarif&) = delete;
    CTarif& operator=(const CTarif&) = delete;

    const std::string& GetId() const { return m_id; }
    void SetId(const std::string& id);
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name);
    const std::string& GetUserName() const { return m_userName; }
    void SetUserName(const std::string& userName);
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& password);
    const std::string& GetPhoneNumber() const { return m_phoneNumber; }
    void SetPhoneNumber(const std::string& number) { m_phoneNumber = number; }
    const std::string& GetInfo() const { return m_info; }
    void AppendInfo(const std::string& line);
    const std::string& GetValidDate() const { return m_validDate; }
    void SetValidDate(const std::string& date);

    bool IsRegistrationRequired() const { return m_pLive->registrationRequired; }
    void SetRegistrationRequired(bool value)
    {
        m_pLive->registrationRequired = value;
        Restate();
    }
    bool IsRegistered() const { return m_pLive->registered; }
    void SetRegistered(bool value)
    {
        m_pLive->registered = value;
        Restate();
    }
    bool IsActive() const { return m_pLive->active; }
    void SetActive(bool value)
    {
        m_pLive->active = value;
        Restate();
    }
    bool GetSkipFirstPage() const { return m_skipFirstPage; }
    void SetSkipFirstPage(bool value) { m_skipFirstPage = value; }
    bool HasFreeMinutes() const { return m_hasFreeMinutes; }
    void SetHasFreeMinutes(bool value) { m_hasFreeMinutes = value; }
    bool GetCountsCalls() const { return m_countsCalls; }
    void SetCountsCalls(bool value) { m_countsCalls = value; }
    bool GetExpiredNoticeShown() const { return m_expiredNoticeShown; }
    void SetExpiredNoticeShown(bool value) { m_expiredNoticeShown = value; }

    float GetPrice() const { return m_pValues->price; }
    void SetPrice(float value) { m_pValues->price = value; }
    float GetBasicFee() const { return m_pValues->basicFee; }
    void SetBasicFee(float value) { m_pValues->basicFee = value; }
    int32_t GetFreeMinutes() const { return m_pValues->freeMinutes; }
    void SetFreeMinutes(int32_t value) { m_pValues->freeMinutes = value; }
    int32_t GetPulse() const { return m_pValues->pulse; }
    void SetPulse(int32_t value) { m_pValues->pulse = value; }
    float GetDialInFee() const { return m_pValues->dialInFee; }
    void SetDialInFee(float value) { m_pValues->dialInFee = value; }

    int32_t GetResetDay() const { return m_resetDay; }
    void SetResetDay(int32_t day) { m_resetDay = day; }
    // 0 none, 1 month, 2 week, 3 day.
    int32_t GetPeriodKind() const { return m_periodKind; }
    void SetPeriodKind(int32_t kind) { m_periodKind = kind; }
    int32_t GetOnlineMinutes() const { return m_pLive->onlineMinutes; }
    void SetOnlineMinutes(int32_t minutes)
    {
        m_pLive->onlineMinutes = minutes;
        Restate();
    }
    int32_t GetCalls() const { return m_pLive->calls; }
    void SetCalls(int32_t calls)
    {
        m_pLive->calls = calls;
        Restate();
    }
    // The value 0 means "no registration" / "period end not yet set".
    const COleDateTime& GetRegistrationDate() const { return m_pLive->registrationDate; }
    void SetRegistrationDate(const COleDateTime& date)
    {
        m_pLive->registrationDate = date;
        Restate();
    }
    const COleDateTime& GetPeriodEnd() const { return m_pLive->periodEnd; }
    void SetPeriodEnd(const COleDateTime& date)
    {
        m_pLive->periodEnd = date;
        Restate();
    }

    // The record takes ownership of both. They change only through these
    // setters, so the state's kChanged tells when they did.
    void SetDefaultValues(std::unique_ptr<CTarifValueAssign> values);
    void SetRules(std::unique_ptr<CRuleList> rules);
    const CTarifValueAssign* GetDefaultValues() const { return m_pDefaultValues.get(); }
    const CRuleList* GetRules() const { return m_pRules.get(); }

    // The fields a recalculation reads or writes. A tariff list keeps them
    // for all its tariffs side by side (see TarifRankStore), so that ranking
    // many providers does not visit every record; outside a list they are
    // the record's own. A recalculation writes the price values of every
    // tariff, reads a byte of flags of every tariff and the rest only where
    // the flags say it must.
    struct Values {
        float price = 0;
        float basicFee = 0;
        int32_t freeMinutes = 0;
        int32_t pulse = 1;
        float dialInFee = 0;
    };
    struct Live {
        int32_t onlineMinutes = 0;
        int32_t calls = 0;
        bool registrationRequired = false;
        bool registered = false;
        bool active = true;
        // The value 0 means "no registration" / "period end not yet set".
        COleDateTime registrationDate;
        COleDateTime periodEnd;
    };
    enum StateFlag : uint8_t {
        kActive = 1,
        kRegistrationRequired = 2,
        kRegistered = 4,
        kHasRegistration = 8,
        // No calls, no minutes online, no registration: conditions on them
        // come out the same for every such tariff.
        kCountersUnset = 16,
        kPeriodEndUnset = 32,
        // Id, name, valid date, default values or rules changed (what a
        // recalculation works out once per load); cleared by the one that
        // lays the tariffs out again.
        kChanged = 64,
    };
    static uint8_t StateOf(const Live& live);
    struct LivePlace {
        Live* live;
        Values* values;
        uint8_t* state;
    };
    // From here on the fields are kept in the places given (copied there),
    // or with nullptr in the record again. The places must stay until then.
    void KeepLiveIn(const LivePlace* place);
    // From the valid date; invalid when it names no day.
    const COleDateTime& GetLastValidDay() const { return m_lastValidDay; }

    // Brings the price fields up to date for the moment of the parameter:
    // the provider-level set is forced in, then every matching rule in file
    // order overwrites what it gives.
    void ApplyValues(const CTarifRuleParam& param);

    // -1 when this tariff ranks before the other, 1 after, 0 a complete tie.
    int Compare(const CTarif& other, const CTarifSortParam* param) const;

    // The compared fields side by side, so that sorting many tariffs reads
    // one small record per tariff instead of three places of a large one.
    struct RankKey {
        float price;
        float dialInFee;
        float basicFee;
        int32_t pulse;
        bool registered;
        bool registrationRequired;
        COleDateTime periodEnd;
        const char* name;
    };
    RankKey GetRankKey() const;
    // Compare on two keys.
    static int CompareKeys(const RankKey& a, const RankKey& b);
    // The order of Compare over any record with the compared fields; the
    // names' order (-1, 0, 1) is asked for only when all else ties.
    template <typename Key, typename NameOrder>
    static int CompareFields(const Key& a, const Key& b, NameOrder names);

    // Whether the tariff may still be offered today (read from the program clock).
    bool IsValid() const;
    // The same for a given day at midnight: a pass over every tariff reads
    // the clock once.
    bool IsValidOn(const COleDateTime& todayMidnight) const;

private:
    void Restate() { *m_pState = static_cast<uint8_t>((*m_pState & kChanged) | StateOf(*m_pLive)); }
    void MarkChanged() { *m_pState |= kChanged; }

    Live m_ownLive;
    Values m_ownValues;
    uint8_t m_ownState = StateOf(Live{}) | kChanged;
    Live* m_pLive = &m_ownLive;
    Values* m_pValues = &m_ownValues;
    uint8_t* m_pState = &m_ownState;
    bool m_skipFirstPage = false;
    bool m_hasFreeMinutes = false;
    bool m_countsCalls = false;
    bool m_expiredNoticeShown = false;
    int32_t m_resetDay = 1;
    int32_t m_periodKind = 0;
    std::unique_ptr<CTarifValueAssign> m_pDefaultValues;
    std::unique_ptr<CRuleList> m_pRules;
    std::string m_info;
    std::string m_password;
    std::string m_userName;
    std::string m_id;
    std::string m_phoneNumber;
    std::string m_name;
    std::string m_validDate;
    COleDateTime m_lastValidDay{2004, 1, 1, 0, 0, 0};  // from m_validDate; invalid when it names no day
};

template <typename Key, typename NameOrder>
int CTarif::CompareFields(const Key& a, const Key& b, NameOrder names)
{
    auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (int o = order(a.price, b.price))
        return o;
    if (a.periodEnd.m_status != b.periodEnd.m_status || a.periodEnd.m_dt != b.periodEnd.m_dt) {
        // Anything but two valid dates in order puts this one after.
        return a.periodEnd < b.periodEnd ? -1 : 1;
    }
    if (int o = order(a.dialInFee, b.dialInFee))
        return o;
    if (int o = order(a.pulse, b.pulse))
        return o;
    if (int o = order(a.basicFee, b.basicFee))
        return o;
    if (a.registered != b.registered)
        return a.registered ? -1 : 1;
    if (a.registrationRequired != b.registrationRequired)
        return a.registrationRequired ? 1 : -1;
    return names(a, b);
}

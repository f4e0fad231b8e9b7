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

    bool IsRegistrationRequired() const { return m_registrationRequired; }
    void SetRegistrationRequired(bool value) { m_registrationRequired = value; }
    bool IsRegistered() const { return m_registered; }
    void SetRegistered(bool value) { m_registered = value; }
    bool IsActive() const { return m_active; }
    void SetActive(bool value) { m_active = value; }
    bool GetSkipFirstPage() const { return m_skipFirstPage; }
    void SetSkipFirstPage(bool value) { m_skipFirstPage = value; }
    bool HasFreeMinutes() const { return m_hasFreeMinutes; }
    void SetHasFreeMinutes(bool value) { m_hasFreeMinutes = value; }
    bool GetCountsCalls() const { return m_countsCalls; }
    void SetCountsCalls(bool value) { m_countsCalls = value; }
    bool GetExpiredNoticeShown() const { return m_expiredNoticeShown; }
    void SetExpiredNoticeShown(bool value) { m_expiredNoticeShown = value; }

    float GetPrice() const { return m_price; }
    void SetPrice(float value) { m_price = value; }
    float GetBasicFee() const { return m_basicFee; }
    void SetBasicFee(float value) { m_basicFee = value; }
    int32_t GetFreeMinutes() const { return m_freeMinutes; }
    void SetFreeMinutes(int32_t value) { m_freeMinutes = value; }
    int32_t GetPulse() const { return m_pulse; }
    void SetPulse(int32_t value) { m_pulse = value; }
    float GetDialInFee() const { return m_dialInFee; }
    void SetDialInFee(float value) { m_dialInFee = value; }

    int32_t GetResetDay() const { return m_resetDay; }
    void SetResetDay(int32_t day) { m_resetDay = day; }
    // 0 none, 1 month, 2 week, 3 day.
    int32_t GetPeriodKind() const { return m_periodKind; }
    void SetPeriodKind(int32_t kind) { m_periodKind = kind; }
    int32_t GetOnlineMinutes() const { return m_onlineMinutes; }
    void SetOnlineMinutes(int32_t minutes) { m_onlineMinutes = minutes; }
    int32_t GetCalls() const { return m_calls; }
    void SetCalls(int32_t calls) { m_calls = calls; }
    // The value 0 means "no registration" / "period end not yet set".
    const COleDateTime& GetRegistrationDate() const { return m_registrationDate; }
    void SetRegistrationDate(const COleDateTime& date) { m_registrationDate = date; }
    const COleDateTime& GetPeriodEnd() const { return m_periodEnd; }
    void SetPeriodEnd(const COleDateTime& date) { m_periodEnd = date; }

    // The record takes ownership of both.
    void SetDefaultValues(std::unique_ptr<CTarifValueAssign> values);
    void SetRules(std::unique_ptr<CRuleList> rules);
    CTarifValueAssign* GetDefaultValues() const { return m_pDefaultValues.get(); }
    CRuleList* GetRules() const { return m_pRules.get(); }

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

    // Asks the memory for the rules ahead of their use (the list object
    // first, then what it points to).
    void PrefetchRules(bool contents) const;
    // The same for what GetRankKey reads.
    void PrefetchRankKey() const
    {
        __builtin_prefetch(&m_price);
        __builtin_prefetch(&m_periodEnd);
        __builtin_prefetch(m_name.data());
    }

    // Whether the tariff may still be offered today (read from the program clock).
    bool IsValid() const;
    // The same for a given day at midnight: a pass over every tariff reads
    // the clock once.
    bool IsValidOn(const COleDateTime& todayMidnight) const;

private:
    bool m_countsCalls = false;
    std::string m_info;
    std::string m_password;
    std::string m_userName;
    std::string m_id;
    std::string m_phoneNumber;
    std::string m_name;
    std::unique_ptr<CTarifValueAssign> m_pDefaultValues;
    std::unique_ptr<CRuleList> m_pRules;
    bool m_registrationRequired = false;
    bool m_registered = false;
    bool m_active = true;
    bool m_skipFirstPage = false;
    bool m_hasFreeMinutes = false;
    float m_price = 0;
    float m_basicFee = 0;
    int32_t m_freeMinutes = 0;
    int32_t m_pulse = 1;
    float m_dialInFee = 0;
    int32_t m_resetDay = 1;
    COleDateTime m_registrationDate;
    COleDateTime m_periodEnd;
    int32_t m_onlineMinutes = 0;
    int32_t m_calls = 0;
    int32_t m_periodKind = 0;
    std::string m_validDate;
    COleDateTime m_lastValidDay{2004, 1, 1, 0, 0, 0};  // from m_validDate; invalid when it names no day
    bool m_expiredNoticeShown = false;
};

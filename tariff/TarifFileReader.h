#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tariff/Tarif.h"

// Tariffs in the order of the file; a later provider with an id seen before
// takes the earlier one's place.
using TarifCollection = std::vector<std::unique_ptr<CTarif>>;

// Reads the tariff file: an XML document (scrambled on disk) of providers
// with their dial-in data, texts, value sets and rules.
//
// A file that does not parse to its end yields no tariffs at all, so the
// caller keeps what it had: the file comes from a server and half a list
// must never replace a whole one.
class CTarifFileReader {
public:
    CTarifFileReader();
    ~CTarifFileReader();
    CTarifFileReader(const CTarifFileReader&) = delete;
    CTarifFileReader& operator=(const CTarifFileReader&) = delete;

    // Reads, descrambles and parses a file.
    bool LoadScrambled(const std::filesystem::path& file);
    // Reads and parses a file that is not scrambled (our own sources).
    bool LoadPlain(const std::filesystem::path& file);
    // Parses the plain bytes of a whole document.
    bool Parse(std::string_view xml);

    // Why the last load failed (English, for traces and tools).
    const std::string& GetError() const { return m_error; }
    // The date of the tariff data (the root's "date" attribute); the caller
    // stores it as the setting "CurrentTarif" once the file has loaded.
    const std::string& GetTariffDate() const { return m_tariffDate; }
    // The providers of the last successful parse, handed over.
    TarifCollection TakeTariffs();

    struct State;

private:
    bool LoadFile(const std::filesystem::path& file, bool scrambled);

    std::string m_error;
    std::string m_tariffDate;
    TarifCollection m_tariffs;
};

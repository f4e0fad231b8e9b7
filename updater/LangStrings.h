#pragma once

#include <string>

// The updater's texts by base id and language: German (7) adds 500 to the
// id, French (12) 1000; every other language reads the English base row.
std::string LoadLangString(int baseId, int language);
// A row of the table as it stands, without language offset (2021, the tray tip).
std::string LoadString(int id);

constexpr int kLangGerman = 7;
constexpr int kLangEnglish = 9;
constexpr int kLangFrench = 12;

/*
 * Finds the German text of a Win32 error code by binary search in a constant table and copies it
 * out; a code without a row gives no value.
 */
#include "platform/SystemMessages.h"

#include <algorithm>
#include <iterator>

namespace platform {
namespace {

// The text points at a string literal, so a row owns nothing.
struct Row {
    uint32_t code;
    const char* text;
};

// Sorted by code. Windows ends each text with a line break.
constexpr Row kRows[] = {
    {0, "Der Vorgang wurde erfolgreich beendet.\r\n"},
    {1, "Unzulässige Funktion.\r\n"},
    {2, "Das System kann die angegebene Datei nicht finden.\r\n"},
    {3, "Das System kann den angegebenen Pfad nicht finden.\r\n"},
    {5, "Zugriff verweigert\r\n"},
    {6, "Das Handle ist ungültig.\r\n"},
    {8, "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten.\r\n"},
    {14, "Nicht genügend Speicher verfügbar, um diesen Vorgang abzuschließen.\r\n"},
    {87, "Falscher Parameter.\r\n"},
    {120, "Diese Funktion wird auf diesem System nicht unterstützt.\r\n"},
    {122, "Der an einen Systemaufruf übergebene Datenbereich ist zu klein.\r\n"},
    {123, "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch.\r\n"},
    {126, "Das angegebene Modul wurde nicht gefunden.\r\n"},
    {127, "Die angegebene Prozedur wurde nicht gefunden.\r\n"},
    {183, "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist.\r\n"},
    {234, "Weitere Daten sind verfügbar.\r\n"},
    {259, "Es sind keine weiteren Daten vorhanden.\r\n"},
    {1223, "Der Vorgang wurde vom Benutzer abgebrochen.\r\n"},
    {1460, "Dieser Vorgang wurde wegen Zeitüberschreitung beendet.\r\n"},
};

}  // namespace

std::optional<std::string> SystemMessageText(uint32_t code)
{
    // Finds the first row whose code is not smaller, which works just as long as the rows stay in
    // ascending order. Code 4 lands on the row of 5 and is turned away by the comparison below;
    // code 5000 lands on the end, which must be tested before the row is read.
    auto it = std::lower_bound(std::begin(kRows), std::end(kRows), code,
                               [](const Row& r, uint32_t c) { return r.code < c; });
    if (it == std::end(kRows) || it->code != code)
        return std::nullopt;
    // The copy keeps the closing line break.
    return std::string(it->text);
}

}  // namespace platform

#pragma once

#include <string>

class CTarif;
class CZuordnung;
class TarifSettings;

// The tariff engine's view of the live connection: the tariff it bills and
// its running price. The connection's own thread reads both, so the
// implementation takes the connection's lock in each call.
class TarifConnection {
public:
    virtual ~TarifConnection() = default;
    virtual CTarif* GetTarif() const = 0;
    // The engine hands over a fresh pointer whenever it replaces the tariffs.
    virtual void SetTarif(CTarif* tarif) = 0;
    // Cents per minute that the running connection costs now.
    virtual double GetRunningPrice() const = 0;
};

// The tariff engine's view of the dial controller and the main window.
class TarifHost {
public:
    virtual ~TarifHost() = default;
    virtual TarifSettings& GetSettings() = 0;
    // The dial controller's assignment store; may be null.
    virtual CZuordnung* GetZuordnung() = 0;
    // The live connection, null while none is up.
    virtual TarifConnection* GetConnection() = 0;
    // After a reload the connected tariff costs more than the connection's
    // running price did before it.
    virtual void OnCurrentTarifPriceRose(double oldPrice, double oldDialInFee, const std::string& id) = 0;
    // The tariffs were replaced: every tariff pointer the host keeps must be
    // looked up again by id (CTarifModul::FindTarif). Called while the old
    // records still exist; they are freed right after.
    virtual void OnTarifsReplaced() {}
};

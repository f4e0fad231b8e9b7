#pragma once

#include "platform/OleDateTime.h"

class CActiveProvider;
class CTarif;

// What the live connection and the dial controller tell the usage report
// about a connection. The report keeps its own copy of each line's times and
// tariff, so every change of them goes through here.
class ConnectionReport {
public:
    virtual ~ConnectionReport() = default;

    virtual void SetActiveProvider(CActiveProvider* provider) = 0;
    virtual void SetTarif(CTarif* tarif) = 0;
    // The line came up at this time.
    virtual void SetStartTime(int line, const COleDateTime& time) = 0;
    // The line's start was corrected to this time (the clock was wrong).
    virtual void SetAdjustedTime(int line, const COleDateTime& time) = 0;
    // The line's times were shifted by a clock jump.
    virtual void TimesChanged(int line) = 0;
    // Asks the report to correct its stored times of the line to this time:
    // 0 nothing changed, 1 the start changed, 2 the end changed too.
    virtual int AdjustTimes(int line, const COleDateTime& time) = 0;

    // The end of a connection, line by line: its end time, then the line's
    // data with whether the connection was still up, then the line is done.
    virtual void SetEndTime(int line, const COleDateTime& time) = 0;
    virtual void SendConnectionData(int line, bool connected) = 0;
    virtual void ResetLine(int line) = 0;
    virtual void Reset() = 0;
    // The end report that the line's last SendConnectionData began is still
    // on its way to the server.
    virtual bool EndReportUnderWay(int /*line*/) { return false; }

    // What the post-connect work tells the report; a report that only
    // watches the times may leave them alone.
    // The line's times were shifted by this span (after TimesChanged).
    virtual void TimesShifted(int /*line*/, const COleDateTimeSpan& /*span*/) {}
    virtual void AddRate() {}
    virtual void UpdateFirstRate() {}
    virtual void SetNtpSync(int /*value*/) {}
    virtual void RecalculateLine(int /*line*/) {}
    // Both may throw CHttpTransferException when the server cannot be reached.
    // The line's end report still pending from an earlier connection.
    virtual void ReportDataConnectionEnd(int /*line*/) {}
    virtual void ReportDataConnectionStart(int /*line*/) {}
};

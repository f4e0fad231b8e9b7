#pragma once

#include <string>

// The base of the program's own log files: one file, appended to record by
// record. Every append is one write, so a crash loses at most the record in
// flight and never leaves half of it between two others.
class CProtokoll {
public:
    CProtokoll() = default;
    virtual ~CProtokoll() = default;
    CProtokoll(const CProtokoll&) = delete;
    CProtokoll& operator=(const CProtokoll&) = delete;

    void SetPath(const std::string& path) { m_filePath = path; }
    const std::string& GetPath() const { return m_filePath; }

    // Appends the text in one write, creating the file when it is missing.
    // False when the file cannot be opened or the text not written whole.
    virtual bool Append(const std::string& text);
    // Reads the first byte of the file into the buffer; false when the file
    // is missing or empty.
    virtual bool Read(char* buffer);

    // Creates the file or truncates it to nothing.
    bool Clear();
    // Creates the file when it is missing; true when it exists afterwards.
    bool EnsureExists();

protected:
    std::string m_filePath;
    std::string m_text;  // kept for the derived logs; this base does not use it
};

#pragma once

class QWidget;

// A start frees much of what it allocated (the splash, the reads of the
// phone book, the registry and the tariff file, Qt's temporary lists), but
// the heap keeps those pages. Once the window has been drawn for the first
// time they are handed back to the system, once; live memory is untouched.
void TrimHeapOnceDrawn(QWidget* window);
